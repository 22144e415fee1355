/*
 * Moves an intake manifold record between database rows, JSON and bound SQL parameters, and checks
 * its figures. fromRow, fromJson, toJson and validate run the Part version first for the common
 * members and then handle the manifold's own. getInsertSQL and getUpdateSQL only return text with
 * placeholders, and the bind methods fill these by position, so column order, placeholder order
 * and binding order have to change together. Enumerators travel as text keys in both JSON and SQL,
 * converted by the four functions at the top.
 */
#include "database/intake_manifold.hpp"

#include <cstdint>
#include <numbers>

namespace velmok::database {

namespace {
// Indexed by the numeric value of ManifoldConfiguration, so the order has to follow the
// enumerators. The bound 6 in the two functions below is this array's length and has to grow with
// it.
constexpr const char* kConfigurationKeys[] = {"single_plane", "dual_plane", "tunnel_ram",
                                              "itb",          "log_style",  "sheet_metal"};
// Same rule for InjectorLocation: entry 0 is Port, 1 is ThrottleBody and 2 is Direct, and the
// bound 3 below is the length.
constexpr const char* kInjectorKeys[] = {"port", "throttle_body", "direct"};
}  // namespace

std::string manifoldConfigurationToString(ManifoldConfiguration value) {
    // Unknown has the value 6, just past the table, so it takes the fallback, as does any number
    // cast in from outside the enumeration.
    const int i = static_cast<int>(value);
    return (i >= 0 && i < 6) ? kConfigurationKeys[i] : "unknown";
}

ManifoldConfiguration stringToManifoldConfiguration(const std::string& text) {
    // The match is exact and case-sensitive: "dual_plane" gives DualPlane, while "Dual_Plane" or
    // empty text falls through to Unknown. "unknown" has no table entry either, so it still reads
    // back as Unknown.
    for (int i = 0; i < 6; ++i) {
        if (text == kConfigurationKeys[i]) return static_cast<ManifoldConfiguration>(i);
    }
    return ManifoldConfiguration::Unknown;
}

std::string injectorLocationToString(InjectorLocation value) {
    const int i = static_cast<int>(value);
    return (i >= 0 && i < 3) ? kInjectorKeys[i] : "unknown";
}

InjectorLocation stringToInjectorLocation(const std::string& text) {
    for (int i = 0; i < 3; ++i) {
        if (text == kInjectorKeys[i]) return static_cast<InjectorLocation>(i);
    }
    return InjectorLocation::Unknown;
}

// Works from runner_diameter alone; the separately stored runner_cross_section plays no part.
double IntakeManifold::calculateRunnerArea() const {
    if (!runner_diameter) return 0.0;
    const double r = 0.5 * *runner_diameter;
    // Square millimetres divided by 100 are square centimetres. A 40 mm runner has r = 20, so pi *
    // 400 / 100 is about 12.57 cm².
    return std::numbers::pi * r * r / 100.0;
}

std::string IntakeManifold::manifoldTypeDescription() const {
    using part_detail::formatNumber;
    // Starts with the configuration key, so the text is never empty, and adds only the figures
    // that are set. A single-plane manifold with 150 mm runners, a 3.5 L plenum and one 90 mm
    // throttle body gives "single_plane, 150mm runners, 3.5L plenum, 90mm TB".
    std::string text = manifoldConfigurationToString(configuration);
    if (runner_length) text += ", " + formatNumber(*runner_length) + "mm runners";
    if (plenum_volume) text += ", " + formatNumber(*plenum_volume) + "L plenum";
    if (throttle_body_size) text += ", " + formatNumber(*throttle_body_size) + "mm TB";
    // The count is shown from two bodies upwards, and it appears even when no throttle body size
    // is set.
    if (throttle_body_count > 1) text += " (" + std::to_string(throttle_body_count) + " TBs)";
    return text;
}

// Optional figures are overwritten, so a NULL column empties them. The text members, the throttle
// body count and the injector location instead keep what they held when the column is NULL, which
// on a fresh object means the defaults from the class. Reading into a reused object can therefore
// leave values from the previous row.
void IntakeManifold::fromRow(const Row& row) {
    Part::fromRow(row);
    // Read without a NULL test, unlike injector_location below.
    configuration = stringToManifoldConfiguration(row.getString("configuration"));
    runner_length = extractOptionalDouble(row, "runner_length");
    runner_diameter = extractOptionalDouble(row, "runner_diameter");
    runner_cross_section = extractOptionalDouble(row, "runner_cross_section");
    part_detail::readTextIfNotNull(row, "runner_taper", runner_taper);
    plenum_volume = extractOptionalDouble(row, "plenum_volume");
    part_detail::readTextIfNotNull(row, "plenum_shape", plenum_shape);
    throttle_body_size = extractOptionalDouble(row, "throttle_body_size");
    if (!row.isNull("throttle_body_count")) throttle_body_count = static_cast<int>(row.getInt("throttle_body_count"));
    part_detail::readTextIfNotNull(row, "injector_bung_size", injector_bung_size);
    if (!row.isNull("injector_location")) {
        injector_location = stringToInjectorLocation(row.getString("injector_location"));
    }
}

// Unset optional figures leave their key out altogether, while text members are written even when
// empty.
nlohmann::json IntakeManifold::toJson() const {
    nlohmann::json j = Part::toJson();
    j["configuration"] = manifoldConfigurationToString(configuration);
    if (runner_length) j["runner_length"] = *runner_length;
    if (runner_diameter) j["runner_diameter"] = *runner_diameter;
    if (runner_cross_section) j["runner_cross_section"] = *runner_cross_section;
    if (plenum_volume) j["plenum_volume"] = *plenum_volume;
    if (throttle_body_size) j["throttle_body_size"] = *throttle_body_size;
    j["runner_taper"] = runner_taper;
    j["plenum_shape"] = plenum_shape;
    j["injector_bung_size"] = injector_bung_size;
    j["throttle_body_count"] = throttle_body_count;
    j["injector_location"] = injectorLocationToString(injector_location);
    // The area and the description are derived on each call. fromJson does not read these two
    // keys, so editing them in the JSON changes nothing in the record.
    if (runner_diameter) j["calculated_runner_area"] = calculateRunnerArea();
    j["manifold_type_description"] = manifoldTypeDescription();
    return j;
}

// Works as a partial update: a key that is absent leaves its member alone. The library's type
// error is raised if a text key holds something other than a string, null included, and members
// assigned before that point keep their new values.
void IntakeManifold::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    // The same test in Part::fromJson only ends the base call, so it is repeated here.
    if (!j.is_object()) return;
    using part_detail::readOptional;
    if (j.contains("configuration")) {
        configuration = stringToManifoldConfiguration(j.at("configuration").get<std::string>());
    }
    readOptional(j, "runner_length", runner_length);
    readOptional(j, "runner_diameter", runner_diameter);
    readOptional(j, "runner_cross_section", runner_cross_section);
    if (j.contains("runner_taper")) runner_taper = j.at("runner_taper").get<std::string>();
    readOptional(j, "plenum_volume", plenum_volume);
    if (j.contains("plenum_shape")) plenum_shape = j.at("plenum_shape").get<std::string>();
    readOptional(j, "throttle_body_size", throttle_body_size);
    // Goes through jsonToInt, so 2.0 is accepted as 2 and a number too large for int throws.
    if (j.contains("throttle_body_count")) throttle_body_count = part_detail::jsonToInt(j.at("throttle_body_count"));
    if (j.contains("injector_bung_size")) injector_bung_size = j.at("injector_bung_size").get<std::string>();
    if (j.contains("injector_location")) {
        injector_location = stringToInjectorLocation(j.at("injector_location").get<std::string>());
    }
}

std::string IntakeManifold::getInsertSQL() const {
    // The manufacturer is given by name and looked up by the subquery. With no row of that name
    // the subquery yields NULL; it does not add a manufacturer. The lookup takes the first
    // placeholder, so there are 18 placeholders for 18 columns.
    return "INSERT INTO intake_manifolds (manufacturer_id, model, part_number, configuration, runner_length, "
           "runner_diameter, runner_cross_section, runner_taper, plenum_volume, plenum_shape, throttle_body_size, "
           "throttle_body_count, injector_bung_size, injector_location, weight, price_new, price_used, notes) "
           "VALUES ((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?)";
}

std::string IntakeManifold::getUpdateSQL() const {
    // Sets the same 18 values in the same order as the insert, followed by the id. That shared
    // order is what lets the update reuse bindInsertParameters.
    return "UPDATE intake_manifolds SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, configuration = ?, runner_length = ?, runner_diameter = ?, runner_cross_section = ?, "
           "runner_taper = ?, plenum_volume = ?, plenum_shape = ?, throttle_body_size = ?, throttle_body_count = ?, "
           "injector_bung_size = ?, injector_location = ?, weight = ?, price_new = ?, price_used = ?, notes = ? "
           "WHERE id = ?";
}

// Returns the first index not used, which bindInsertThenId relies on to place the id. Starting at
// 1, the manufacturer goes to 1, the notes to 18, and 19 is returned.
int IntakeManifold::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, manifoldConfigurationToString(configuration));
    // An unset figure is bound as NULL, so it comes back from fromRow as unset and not as 0.
    bindOptional(stmt, i + 4, runner_length);
    bindOptional(stmt, i + 5, runner_diameter);
    bindOptional(stmt, i + 6, runner_cross_section);
    stmt.bindValue(i + 7, runner_taper);
    bindOptional(stmt, i + 8, plenum_volume);
    stmt.bindValue(i + 9, plenum_shape);
    bindOptional(stmt, i + 10, throttle_body_size);
    stmt.bindValue(i + 11, static_cast<std::int64_t>(throttle_body_count));
    stmt.bindValue(i + 12, injector_bung_size);
    stmt.bindValue(i + 13, injectorLocationToString(injector_location));
    bindOptional(stmt, i + 14, weight);
    bindOptional(stmt, i + 15, price_new);
    bindOptional(stmt, i + 16, price_used);
    stmt.bindValue(i + 17, notes);
    return i + 18;
}

int IntakeManifold::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    // Started at 1, this puts the id at 19, the update's last placeholder, and returns 20.
    return bindInsertThenId(stmt, firstIndex);
}

std::vector<std::string> IntakeManifold::validate() const {
    // Collects messages and does not stop at the first one, so a caller sees the problems
    // together. An empty list means that no check failed.
    auto errors = Part::validate();
    auto inRange = [&](const std::optional<double>& v, double high, const char* message) {
        // The lower end is excluded and the upper end included: a runner length of 0 is reported,
        // 1000 passes and 1000.5 is reported. Unset values pass.
        if (v && (*v <= 0 || *v > high)) errors.emplace_back(message);
    };
    inRange(runner_length, 1000, "Runner length must be between 0mm and 1000mm if specified");
    inRange(runner_diameter, 200, "Runner diameter must be between 0mm and 200mm if specified");
    inRange(runner_cross_section, 100, "Runner cross-section must be between 0cm² and 100cm² if specified");
    inRange(plenum_volume, 50, "Plenum volume must be between 0L and 50L if specified");
    inRange(throttle_body_size, 200, "Throttle body size must be between 0mm and 200mm if specified");
    if (throttle_body_count < 1 || throttle_body_count > 12) {
        errors.emplace_back("Throttle body count must be between 1 and 12");
    }
    // Compares with exactly 1, so a count of 0 or less gets just the range message above and not
    // two messages for one mistake.
    if (configuration == ManifoldConfiguration::Itb && throttle_body_count == 1) {
        errors.emplace_back("ITB configuration should have multiple throttle bodies");
    }
    return errors;
}

}  // namespace velmok::database
