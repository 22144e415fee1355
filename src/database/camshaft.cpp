/*
 * Converts a camshaft between its database row, its JSON form and its bound SQL parameters, and
 * works out the valve overlap and a short description from its figures. Each conversion runs the
 * Part base first and then adds the camshaft's own fields, except the SQL side, which lists the
 * shared columns itself. One table of nine optional figures drives reading rows and both JSON
 * directions, while the SQL texts and the binding spell out their columns by hand and must keep
 * the same order. Loading does not validate, so a caller that needs the limits checked calls
 * validate() itself.
 */
#include "database/camshaft.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmok::database {

namespace {

// Indexed by the CamProfileType value, so the order must match the enum: 4 is both SolidRoller and
// "solid_roller". A new type needs its key here, its enumerator before Unknown, and both bounds of
// 12 below raised. These texts are also what rows and JSON hold, so renaming one makes existing
// data read as Unknown.
constexpr const char* kProfileKeys[] = {
    "hydraulic_flat", "hydraulic_roller", "mechanical_flat", "mechanical_roller", "solid_roller", "direct_acting",
    "overhead_cam",   "dohc",             "dohc_vtec",       "dohc_ivtec",        "dohc_mivec",   "dohc_tivct",
};

// A 0.050 in duration stands in for a seat duration this much longer.
constexpr double kSeatToFiftyThou = 50.0;

// Pairs each optional figure's name, used both as column and as JSON key, with a pointer to the
// member in c. A const camshaft yields pointers to const, so toJson can share the table with the
// two readers. The pointers are valid only as long as c is.
template <typename C>
auto optionalReals(C& c) {
    using Opt = std::conditional_t<std::is_const_v<C>, const std::optional<double>, std::optional<double>>;
    // The size must equal the number of entries: a larger one would leave null pointers at the
    // end, which the loops dereference.
    return std::array<std::pair<const char*, Opt*>, 9>{{
        {"intake_duration_seat", &c.intake_duration_seat},
        {"exhaust_duration_seat", &c.exhaust_duration_seat},
        {"intake_lobe_lift", &c.intake_lobe_lift},
        {"exhaust_lobe_lift", &c.exhaust_lobe_lift},
        {"intake_centerline", &c.intake_centerline},
        {"exhaust_centerline", &c.exhaust_centerline},
        {"overlap", &c.overlap},
        {"advance_built_in", &c.advance_built_in},
        {"rocker_ratio", &c.rocker_ratio},
    }};
}

}  // namespace

std::string camProfileTypeToString(CamProfileType value) {
    // Unknown is 12, just past the table, so it and any out-of-range cast give "unknown".
    const int i = static_cast<int>(value);
    return (i >= 0 && i < 12) ? kProfileKeys[i] : "unknown";
}

// The match is exact and case-sensitive: "DOHC" gives Unknown, as does "unknown" itself, so that
// value survives a round trip.
CamProfileType stringToCamProfileType(const std::string& text) {
    for (int i = 0; i < 12; ++i) {
        if (text == kProfileKeys[i]) return static_cast<CamProfileType>(i);
    }
    return CamProfileType::Unknown;
}

double Camshaft::calculateOverlap() const {
    // A recorded overlap wins whenever it is present, even at 0 or below.
    if (overlap) return *overlap;
    // The intake opens (duration/2 - centreline) before TDC and the exhaust
    // closes (duration/2 - centreline) after it; the two centrelines sum to
    // twice the lobe separation, so the LSA comes off twice.
    if (intake_duration_seat && exhaust_duration_seat) {
        // Seat durations of 280 and 290 with an LSA of 110 give 140 + 145 - 220 = 65 degrees.
        return 0.5 * *intake_duration_seat + 0.5 * *exhaust_duration_seat - 2.0 * lsa;
    }
    // With either seat duration missing, both sides fall back to the 0.050 in figures, so the two
    // measures are never mixed. Durations of 220 and 230 with an LSA of 112 give 135 + 140 - 224 =
    // 51 degrees. The result is not clamped: 180, 180 and 120 give -10, meaning the valves are
    // never open together.
    return 0.5 * (intake_duration_050 + kSeatToFiftyThou) + 0.5 * (exhaust_duration_050 + kSeatToFiftyThou) -
           2.0 * lsa;
}

std::string Camshaft::camDescriptionString() const {
    using part_detail::formatNumber;
    return formatNumber(intake_duration_050) + "/" + formatNumber(exhaust_duration_050) + " @ 0.050\", " +
           formatNumber(lsa) + "° LSA";
}

void Camshaft::fromRow(const Row& row) {
    Part::fromRow(row);
    intake_duration_050 = row.getDouble("intake_duration_050");
    exhaust_duration_050 = row.getDouble("exhaust_duration_050");
    intake_lift = row.getDouble("intake_lift");
    exhaust_lift = row.getDouble("exhaust_lift");
    lsa = row.getDouble("lsa");
    profile_type = stringToCamProfileType(row.getString("profile_type"));
    // Each pointer leads into this object, so the assignment replaces the member, clearing it when
    // the column yields no value.
    for (auto& [column, member] : optionalReals(*this)) *member = extractOptionalDouble(row, column);
    max_rpm_safe = extractOptionalInt(row, "max_rpm_safe");
    part_detail::readTextIfNotNull(row, "lift_curve_data_json", lift_curve_data_json);
}

nlohmann::json Camshaft::toJson() const {
    nlohmann::json j = Part::toJson();
    j["intake_duration_050"] = intake_duration_050;
    j["exhaust_duration_050"] = exhaust_duration_050;
    j["intake_lift"] = intake_lift;
    j["exhaust_lift"] = exhaust_lift;
    j["lsa"] = lsa;
    j["profile_type"] = camProfileTypeToString(profile_type);
    // An unset figure is left out rather than written as null. The stored overlap appears here
    // only if recorded, while calculated_overlap below is written every time.
    for (const auto& [key, member] : optionalReals(*this)) {
        if (*member) j[key] = **member;
    }
    if (max_rpm_safe) j["max_rpm_safe"] = *max_rpm_safe;
    if (!lift_curve_data_json.empty()) j["lift_curve_data"] = part_detail::parsedOrString(lift_curve_data_json);
    j["calculated_overlap"] = calculateOverlap();
    j["cam_description"] = camDescriptionString();
    return j;
}

// Works as a partial update: a key that is absent leaves its member as it was. For the required
// figures and the profile type, a present key of the wrong type, null included, makes get throw,
// and members assigned before that keep their new values.
void Camshaft::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    if (!j.is_object()) return;
    if (j.contains("intake_duration_050")) intake_duration_050 = j.at("intake_duration_050").get<double>();
    if (j.contains("exhaust_duration_050")) exhaust_duration_050 = j.at("exhaust_duration_050").get<double>();
    if (j.contains("intake_lift")) intake_lift = j.at("intake_lift").get<double>();
    if (j.contains("exhaust_lift")) exhaust_lift = j.at("exhaust_lift").get<double>();
    if (j.contains("lsa")) lsa = j.at("lsa").get<double>();
    if (j.contains("profile_type")) profile_type = stringToCamProfileType(j.at("profile_type").get<std::string>());
    for (auto& [key, member] : optionalReals(*this)) part_detail::readOptional(j, key, *member);
    part_detail::readOptional(j, "max_rpm_safe", max_rpm_safe);
    if (j.contains("lift_curve_data")) lift_curve_data_json = part_detail::storedJsonText(j.at("lift_curve_data"));
}

// The manufacturer is stored by id but bound by name. A name with no row makes the subquery NULL,
// and the table's constraints then decide whether the insert succeeds.
std::string Camshaft::getInsertSQL() const {
    return "INSERT INTO camshafts (manufacturer_id, model, part_number, intake_duration_050, exhaust_duration_050, "
           "intake_duration_seat, exhaust_duration_seat, intake_lift, exhaust_lift, intake_lobe_lift, "
           "exhaust_lobe_lift, lsa, intake_centerline, exhaust_centerline, overlap, advance_built_in, profile_type, "
           "lift_curve_data_json, rocker_ratio, max_rpm_safe, weight, price_new, price_used, notes) VALUES ((SELECT "
           "id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?)";
}

// Takes the same 24 values in the same order as the INSERT, so one binding routine serves both,
// with the id as the 25th.
std::string Camshaft::getUpdateSQL() const {
    return "UPDATE camshafts SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, intake_duration_050 = ?, exhaust_duration_050 = ?, intake_duration_seat = ?, "
           "exhaust_duration_seat = ?, intake_lift = ?, exhaust_lift = ?, intake_lobe_lift = ?, "
           "exhaust_lobe_lift = ?, lsa = ?, intake_centerline = ?, exhaust_centerline = ?, overlap = ?, "
           "advance_built_in = ?, profile_type = ?, lift_curve_data_json = ?, rocker_ratio = ?, max_rpm_safe = ?, "
           "weight = ?, price_new = ?, price_used = ?, notes = ? WHERE id = ?";
}

// The offsets follow the column order of getInsertSQL, so a column added there shifts every later
// one here and in the UPDATE. Returns the next free index: starting at 1, the notes go to 24 and
// 25 is returned.
int Camshaft::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, intake_duration_050);
    stmt.bindValue(i + 4, exhaust_duration_050);
    bindOptional(stmt, i + 5, intake_duration_seat);
    bindOptional(stmt, i + 6, exhaust_duration_seat);
    stmt.bindValue(i + 7, intake_lift);
    stmt.bindValue(i + 8, exhaust_lift);
    bindOptional(stmt, i + 9, intake_lobe_lift);
    bindOptional(stmt, i + 10, exhaust_lobe_lift);
    stmt.bindValue(i + 11, lsa);
    bindOptional(stmt, i + 12, intake_centerline);
    bindOptional(stmt, i + 13, exhaust_centerline);
    bindOptional(stmt, i + 14, overlap);
    bindOptional(stmt, i + 15, advance_built_in);
    stmt.bindValue(i + 16, camProfileTypeToString(profile_type));
    part_detail::bindTextOrNull(stmt, i + 17, lift_curve_data_json);
    bindOptional(stmt, i + 18, rocker_ratio);
    // Both branches bind the slot, because SQLite keeps a parameter's earlier value when a
    // statement is reset and reused.
    if (max_rpm_safe) {
        stmt.bindValue(i + 19, static_cast<std::int64_t>(*max_rpm_safe));
    } else {
        stmt.bindValue(i + 19, nullptr);
    }
    bindOptional(stmt, i + 20, weight);
    bindOptional(stmt, i + 21, price_new);
    bindOptional(stmt, i + 22, price_used);
    stmt.bindValue(i + 23, notes);
    return i + 24;
}

int Camshaft::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

// Gathers messages instead of throwing, starting with the base part's. Lobe lifts, centrelines,
// overlap and built-in advance have no limits here, so a negative advance, meaning a retarded cam,
// is accepted.
std::vector<std::string> Camshaft::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    // Takes one message for a value that is not positive and another for one outside the limits;
    // durations and LSA are in degrees, lifts in mm.
    const auto ranged = [&](double v, double low, double high, const char* positive, const char* range) {
        checkPositiveInRange(errors, v, low, high, positive, range);
    };
    ranged(intake_duration_050, 180, 320, "Intake duration @ 0.050\" must be positive",
           "Intake duration @ 0.050\" must be between 180° and 320°");
    ranged(exhaust_duration_050, 180, 320, "Exhaust duration @ 0.050\" must be positive",
           "Exhaust duration @ 0.050\" must be between 180° and 320°");
    ranged(intake_lift, 5, 25, "Intake lift must be positive", "Intake lift must be between 5mm and 25mm");
    ranged(exhaust_lift, 5, 25, "Exhaust lift must be positive", "Exhaust lift must be between 5mm and 25mm");
    ranged(lsa, 100, 120, "LSA must be positive", "LSA must be between 100° and 120°");
    checkPositiveIfSet(errors, intake_duration_seat, "Intake duration @ seat must be positive if specified");
    checkPositiveIfSet(errors, exhaust_duration_seat, "Exhaust duration @ seat must be positive if specified");
    checkInRangeIfSet(errors, rocker_ratio, 1.0, 2.0, "Rocker ratio must be between 1.0 and 2.0 if specified");
    checkPositiveIfSet(errors, max_rpm_safe, "Maximum safe RPM must be positive if specified");
    return errors;
}

}  // namespace velmok::database
