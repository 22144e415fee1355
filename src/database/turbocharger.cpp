/*
 * Converts a turbocharger between database row, JSON and members, builds its SQL with the matching
 * parameters, and checks its dimensions and limits. Part handles the shared fields first in each
 * conversion. JSON output also carries figures worked out from the wheel diameters and the cooling
 * flags; these are recomputed at each call and not read back. The insert text, the update text and
 * bindInsertParameters rely on one column order. Map data is held as text in the object and
 * converted only where JSON is written or read.
 */
#include "database/turbocharger.hpp"

#include <cstdint>

namespace velmok::database {

namespace {

// The position is cast to and from the enumerator's number, so both conversions below rely on this
// order.
constexpr const char* kBearingKeys[] = {"journal", "ball_bearing", "ceramic_ball"};

void bindOptionalInt64(Statement& stmt, int index, const std::optional<int>& value) {
    // An empty optional is bound as NULL, which keeps a missing value apart from a stored 0.
    if (value) {
        stmt.bindValue(index, static_cast<std::int64_t>(*value));
    } else {
        stmt.bindValue(index, nullptr);
    }
}

}  // namespace

std::string bearingTypeToString(BearingType value) {
    const int i = static_cast<int>(value);
    // A number outside 0 to 2 has no key, so the bounds test guards the array access.
    return (i >= 0 && i < 3) ? kBearingKeys[i] : "unknown";
}

BearingType stringToBearingType(const std::string& text) {
    for (int i = 0; i < 3; ++i) {
        if (text == kBearingKeys[i]) return static_cast<BearingType>(i);
    }
    // A second spelling accepted on input only; bearingTypeToString writes names from the table,
    // where the short form does not occur.
    if (text == "ball") return BearingType::BallBearing;
    return BearingType::Unknown;
}

double Turbocharger::calculateCompressorTrim() const {
    // Trim is the square of the diameter ratio times 100: an inducer of 50 and an exducer of 70
    // give 2500 / 4900 * 100, about 51. A zero or negative exducer gives 0.0, which also avoids a
    // division by zero.
    if (compressor_exducer <= 0) return 0.0;
    return compressor_inducer * compressor_inducer / (compressor_exducer * compressor_exducer) * 100.0;
}

double Turbocharger::calculateTurbineTrim() const {
    // On the turbine the exhaust enters at the larger wheel (the inducer), so
    // the exducer is the smaller diameter and the trim stays below 100.
    if (turbine_inducer <= 0) return 0.0;
    // With an inducer of 60 and an exducer of 50 this gives 2500 / 3600 * 100, about 69.4.
    return turbine_exducer * turbine_exducer / (turbine_inducer * turbine_inducer) * 100.0;
}

std::string Turbocharger::coolingConfigString() const {
    // The combined case has to come first, or a unit with both would be reported as oil cooled
    // only.
    if (oil_cooled && water_cooled) return "Oil and Water Cooled";
    if (oil_cooled) return "Oil Cooled";
    if (water_cooled) return "Water Cooled";
    return "Unknown Cooling";
}

void Turbocharger::fromRow(const Row& row) {
    Part::fromRow(row);
    compressor_inducer = row.getDouble("compressor_inducer");
    compressor_exducer = row.getDouble("compressor_exducer");
    turbine_inducer = row.getDouble("turbine_inducer");
    turbine_exducer = row.getDouble("turbine_exducer");
    compressor_trim = extractOptionalInt(row, "compressor_trim");
    compressor_housing_ar = extractOptionalDouble(row, "compressor_housing_ar");
    turbine_trim = extractOptionalInt(row, "turbine_trim");
    turbine_housing_ar = extractOptionalDouble(row, "turbine_housing_ar");
    part_detail::readTextIfNotNull(row, "compressor_map_data_json", compressor_map_data_json);
    part_detail::readTextIfNotNull(row, "turbine_map_data_json", turbine_map_data_json);
    bearing_type = stringToBearingType(row.getString("bearing_type"));
    // NULL leaves the flag at its present value; a non-zero integer turns it on.
    if (!row.isNull("oil_cooled")) oil_cooled = row.getInt("oil_cooled") != 0;
    if (!row.isNull("water_cooled")) water_cooled = row.getInt("water_cooled") != 0;
    max_rpm = extractOptionalInt(row, "max_rpm");
    max_boost = extractOptionalDouble(row, "max_boost");
    max_flow = extractOptionalDouble(row, "max_flow");
}

nlohmann::json Turbocharger::toJson() const {
    nlohmann::json j = Part::toJson();
    j["compressor_inducer"] = compressor_inducer;
    j["compressor_exducer"] = compressor_exducer;
    j["turbine_inducer"] = turbine_inducer;
    j["turbine_exducer"] = turbine_exducer;
    if (compressor_trim) j["compressor_trim"] = *compressor_trim;
    if (turbine_trim) j["turbine_trim"] = *turbine_trim;
    if (compressor_housing_ar) j["compressor_housing_ar"] = *compressor_housing_ar;
    if (turbine_housing_ar) j["turbine_housing_ar"] = *turbine_housing_ar;
    if (!compressor_map_data_json.empty()) {
        // The JSON key drops the _json ending of the member and column. Empty text leaves the key
        // out.
        j["compressor_map_data"] = part_detail::parsedOrString(compressor_map_data_json);
    }
    if (!turbine_map_data_json.empty()) j["turbine_map_data"] = part_detail::parsedOrString(turbine_map_data_json);
    j["bearing_type"] = bearingTypeToString(bearing_type);
    j["oil_cooled"] = oil_cooled;
    j["water_cooled"] = water_cooled;
    if (max_rpm) j["max_rpm"] = *max_rpm;
    if (max_boost) j["max_boost"] = *max_boost;
    if (max_flow) j["max_flow"] = *max_flow;
    // Named apart from the stored compressor_trim and turbine_trim, so that a given trim and a
    // computed one can appear side by side.
    j["calculated_compressor_trim"] = calculateCompressorTrim();
    j["calculated_turbine_trim"] = calculateTurbineTrim();
    j["cooling_config"] = coolingConfigString();
    return j;
}

void Turbocharger::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    if (!j.is_object()) return;
    using part_detail::readOptional;
    // Absent keys keep their values, so a partial object changes only what it names. The four
    // diameters may not be null, since get<double> throws on it, possibly after earlier members
    // have changed.
    if (j.contains("compressor_inducer")) compressor_inducer = j.at("compressor_inducer").get<double>();
    if (j.contains("compressor_exducer")) compressor_exducer = j.at("compressor_exducer").get<double>();
    if (j.contains("turbine_inducer")) turbine_inducer = j.at("turbine_inducer").get<double>();
    if (j.contains("turbine_exducer")) turbine_exducer = j.at("turbine_exducer").get<double>();
    readOptional(j, "compressor_trim", compressor_trim);
    readOptional(j, "compressor_housing_ar", compressor_housing_ar);
    readOptional(j, "turbine_trim", turbine_trim);
    readOptional(j, "turbine_housing_ar", turbine_housing_ar);
    if (j.contains("compressor_map_data")) {
        compressor_map_data_json = part_detail::storedJsonText(j.at("compressor_map_data"));
    }
    if (j.contains("turbine_map_data")) turbine_map_data_json = part_detail::storedJsonText(j.at("turbine_map_data"));
    // An unrecognised name replaces the present type with Unknown rather than being refused.
    if (j.contains("bearing_type")) bearing_type = stringToBearingType(j.at("bearing_type").get<std::string>());
    // Only a JSON true or false is accepted: a 1, as the database stores it, makes get throw.
    if (j.contains("oil_cooled")) oil_cooled = j.at("oil_cooled").get<bool>();
    if (j.contains("water_cooled")) water_cooled = j.at("water_cooled").get<bool>();
    readOptional(j, "max_rpm", max_rpm);
    readOptional(j, "max_boost", max_boost);
    readOptional(j, "max_flow", max_flow);
}

std::string Turbocharger::getInsertSQL() const {
    // An unknown maker makes the subquery yield NULL. The 23 placeholders run in the order of the
    // column list.
    return "INSERT INTO turbochargers (manufacturer_id, model, part_number, compressor_inducer, compressor_exducer, "
           "compressor_trim, compressor_housing_ar, turbine_inducer, turbine_exducer, turbine_trim, "
           "turbine_housing_ar, compressor_map_data_json, turbine_map_data_json, bearing_type, oil_cooled, "
           "water_cooled, max_rpm, max_boost, max_flow, weight, price_new, price_used, notes) VALUES ((SELECT id "
           "FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

std::string Turbocharger::getUpdateSQL() const {
    // Same order as the insert, with id added as the 24th placeholder.
    return "UPDATE turbochargers SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, compressor_inducer = ?, compressor_exducer = ?, compressor_trim = ?, "
           "compressor_housing_ar = ?, turbine_inducer = ?, turbine_exducer = ?, turbine_trim = ?, "
           "turbine_housing_ar = ?, compressor_map_data_json = ?, turbine_map_data_json = ?, bearing_type = ?, "
           "oil_cooled = ?, water_cooled = ?, max_rpm = ?, max_boost = ?, max_flow = ?, weight = ?, price_new = ?, "
           "price_used = ?, notes = ? WHERE id = ?";
}

// Each offset is the column's position in getInsertSQL counted from 0: with i = 1, turbine_inducer
// goes to parameter 8 and notes to 23. A new column in the middle shifts the later offsets and the
// returned index.
int Turbocharger::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, compressor_inducer);
    stmt.bindValue(i + 4, compressor_exducer);
    bindOptionalInt64(stmt, i + 5, compressor_trim);
    bindOptional(stmt, i + 6, compressor_housing_ar);
    stmt.bindValue(i + 7, turbine_inducer);
    stmt.bindValue(i + 8, turbine_exducer);
    bindOptional(stmt, i + 9, turbine_trim);
    bindOptional(stmt, i + 10, turbine_housing_ar);
    part_detail::bindTextOrNull(stmt, i + 11, compressor_map_data_json);
    part_detail::bindTextOrNull(stmt, i + 12, turbine_map_data_json);
    stmt.bindValue(i + 13, bearingTypeToString(bearing_type));
    // Stored as 1 or 0, matching the non-zero test in fromRow.
    stmt.bindValue(i + 14, oil_cooled ? 1 : 0);
    stmt.bindValue(i + 15, water_cooled ? 1 : 0);
    bindOptional(stmt, i + 16, max_rpm);
    bindOptional(stmt, i + 17, max_boost);
    bindOptional(stmt, i + 18, max_flow);
    bindOptional(stmt, i + 19, weight);
    bindOptional(stmt, i + 20, price_new);
    bindOptional(stmt, i + 21, price_used);
    stmt.bindValue(i + 22, notes);
    // First index after the insert's values, 24 for i = 1, where the update expects id.
    return i + 23;
}

int Turbocharger::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

std::vector<std::string> Turbocharger::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    const auto ranged = [&](double v, double low, double high, const char* positive, const char* range) {
        checkPositiveInRange(errors, v, low, high, positive, range);
    };
    ranged(compressor_inducer, 20, 150, "Compressor inducer diameter must be positive",
           "Compressor inducer diameter must be between 20mm and 150mm");
    ranged(compressor_exducer, 30, 200, "Compressor exducer diameter must be positive",
           "Compressor exducer diameter must be between 30mm and 200mm");
    // Runs even if a range check above has failed, so an inducer of 160 with an exducer of 100
    // breaks both the 150 limit and this rule.
    if (compressor_inducer > compressor_exducer) errors.emplace_back("Compressor exducer must be larger than inducer");
    ranged(turbine_inducer, 20, 150, "Turbine inducer diameter must be positive",
           "Turbine inducer diameter must be between 20mm and 150mm");
    ranged(turbine_exducer, 20, 150, "Turbine exducer diameter must be positive",
           "Turbine exducer diameter must be between 20mm and 150mm");
    if (turbine_exducer > turbine_inducer) errors.emplace_back("Turbine inducer must be larger than exducer");
    // Concerns the stored trims, not those computed from the diameters.
    checkInRangeIfSet(errors, compressor_trim, 40, 90, "Compressor trim must be between 40 and 90 if specified");
    checkInRangeIfSet(errors, turbine_trim, 40, 90, "Turbine trim must be between 40 and 90 if specified");
    checkInRangeIfSet(errors, compressor_housing_ar, 0.3, 2.0,
                      "Compressor housing A/R must be between 0.3 and 2.0 if specified");
    checkInRangeIfSet(errors, turbine_housing_ar, 0.3, 2.0,
                      "Turbine housing A/R must be between 0.3 and 2.0 if specified");
    checkPositiveIfSet(errors, max_rpm, "Maximum RPM must be positive if specified");
    checkPositiveIfSet(errors, max_boost, "Maximum boost must be positive if specified");
    checkPositiveIfSet(errors, max_flow, "Maximum flow must be positive if specified");
    // Problems are collected instead of stopping at the first, so an empty list means that no
    // check objected.
    return errors;
}

}  // namespace velmok::database
