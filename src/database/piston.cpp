/*
 * Moves a piston between its database row, its JSON object and its members in memory, and checks
 * its measurements. In each conversion Part handles the shared fields first, then the piston's own
 * are added. Nine optional reals sit in one name-to-member table that the row and JSON methods
 * loop over, while the SQL binding is written out by hand, as its columns interleave with others.
 * The two SQL texts and the bind method must agree on placeholder order, so a new column means
 * changing all three.
 */
#include "database/piston.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace velmok::database {

namespace {

// The optional reals of a piston in column (and JSON key) order.
template <typename P>
auto optionalReals(P& p) {
    using Opt = std::conditional_t<std::is_const_v<P>, const std::optional<double>, std::optional<double>>;
    // P is const in toJson and plain in the two readers, so the pointers lead to read-only or
    // writable members to match. They point into p itself and hold only while p lives. Each name
    // serves both as column and as JSON key.
    return std::array<std::pair<const char*, Opt*>, 9>{{
        {"pin_length", &p.pin_length},
        {"dome_height", &p.dome_height},
        {"valve_relief_intake_depth", &p.valve_relief_intake_depth},
        {"valve_relief_intake_diameter", &p.valve_relief_intake_diameter},
        {"valve_relief_exhaust_depth", &p.valve_relief_exhaust_depth},
        {"valve_relief_exhaust_diameter", &p.valve_relief_exhaust_diameter},
        {"top_ring_thickness", &p.top_ring_thickness},
        {"second_ring_thickness", &p.second_ring_thickness},
        {"oil_ring_thickness", &p.oil_ring_thickness},
    }};
}

}  // namespace

// The sign of dish_dome_cc alone decides: -6.5 gives Domed, 12 gives Dished and 0 gives Flat-top.
// dome_height plays no part.
std::string Piston::pistonTypeString() const {
    if (dish_dome_cc < 0) return "Domed";
    if (dish_dome_cc > 0) return "Dished";
    return "Flat-top";
}

void Piston::fromRow(const Row& row) {
    Part::fromRow(row);
    // The four plain numbers are read directly, so a NULL becomes 0.0 and a missing column throws
    // from Row.
    bore_size = row.getDouble("bore_size");
    compression_height = row.getDouble("compression_height");
    pin_diameter = row.getDouble("pin_diameter");
    dish_dome_cc = row.getDouble("dish_dome_cc");
    for (auto& [column, member] : optionalReals(*this)) *member = extractOptionalDouble(row, column);
    max_rpm = extractOptionalInt(row, "max_rpm");
    max_boost = extractOptionalDouble(row, "max_boost");
    part_detail::readTextIfNotNull(row, "ring_pack", ring_pack);
    part_detail::readTextIfNotNull(row, "coating", coating);
    part_detail::readTextIfNotNull(row, "skirt_coating", skirt_coating);
}

nlohmann::json Piston::toJson() const {
    nlohmann::json j = Part::toJson();
    j["bore_size"] = bore_size;
    j["compression_height"] = compression_height;
    j["pin_diameter"] = pin_diameter;
    j["dish_dome_cc"] = dish_dome_cc;
    j["ring_pack"] = ring_pack;
    j["coating"] = coating;
    j["skirt_coating"] = skirt_coating;
    for (const auto& [key, member] : optionalReals(*this)) {
        // The first star follows the table's pointer and the second opens the optional. An unset
        // value leaves its key out instead of writing null.
        if (*member) j[key] = **member;
    }
    if (max_boost) j["max_boost"] = *max_boost;
    if (max_rpm) j["max_rpm"] = *max_rpm;
    // These four keys are derived from dish_dome_cc and are not read by fromJson below, so editing
    // them in the JSON does not change the shape.
    j["piston_type"] = pistonTypeString();
    j["is_domed"] = dish_dome_cc < 0;
    j["is_dished"] = dish_dome_cc > 0;
    j["is_flat_top"] = dish_dome_cc == 0;
    return j;
}

void Piston::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    // Part::fromJson has already been given j; a non-object stops here with the piston's own
    // members untouched.
    if (!j.is_object()) return;
    // An absent key keeps the present value, so a partial object can update a loaded piston. A key
    // that is present must hold a number: null or text makes get throw, and members assigned
    // earlier keep their new values.
    if (j.contains("bore_size")) bore_size = j.at("bore_size").get<double>();
    if (j.contains("compression_height")) compression_height = j.at("compression_height").get<double>();
    if (j.contains("pin_diameter")) pin_diameter = j.at("pin_diameter").get<double>();
    if (j.contains("dish_dome_cc")) dish_dome_cc = j.at("dish_dome_cc").get<double>();
    if (j.contains("ring_pack")) ring_pack = j.at("ring_pack").get<std::string>();
    if (j.contains("coating")) coating = j.at("coating").get<std::string>();
    if (j.contains("skirt_coating")) skirt_coating = j.at("skirt_coating").get<std::string>();
    for (auto& [key, member] : optionalReals(*this)) part_detail::readOptional(j, key, *member);
    part_detail::readOptional(j, "max_rpm", max_rpm);
    part_detail::readOptional(j, "max_boost", max_boost);
}

std::string Piston::getInsertSQL() const {
    // The name lookup yields NULL for manufacturer_id when no maker matches. There are 25
    // placeholders, the maker's name being the first.
    return "INSERT INTO pistons (manufacturer_id, model, part_number, bore_size, compression_height, pin_diameter, "
           "pin_length, dish_dome_cc, dome_height, valve_relief_intake_depth, valve_relief_intake_diameter, "
           "valve_relief_exhaust_depth, valve_relief_exhaust_diameter, ring_pack, top_ring_thickness, "
           "second_ring_thickness, oil_ring_thickness, weight, coating, skirt_coating, max_rpm, max_boost, "
           "price_new, price_used, notes) VALUES ((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, "
           "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

std::string Piston::getUpdateSQL() const {
    // The SET list repeats the insert's column order, so the same 25 values fit, and id is the
    // 26th placeholder.
    return "UPDATE pistons SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, bore_size = ?, compression_height = ?, pin_diameter = ?, pin_length = ?, "
           "dish_dome_cc = ?, dome_height = ?, valve_relief_intake_depth = ?, valve_relief_intake_diameter = ?, "
           "valve_relief_exhaust_depth = ?, valve_relief_exhaust_diameter = ?, ring_pack = ?, "
           "top_ring_thickness = ?, second_ring_thickness = ?, oil_ring_thickness = ?, weight = ?, coating = ?, "
           "skirt_coating = ?, max_rpm = ?, max_boost = ?, price_new = ?, price_used = ?, notes = ? WHERE id = ?";
}

// Each offset is the column's place in getInsertSQL, counted from 0. With i = 1, bore_size lands
// on parameter 4 and notes on 25. Moving a column in the SQL without moving its line here would
// store values under the wrong names.
int Piston::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, bore_size);
    stmt.bindValue(i + 4, compression_height);
    stmt.bindValue(i + 5, pin_diameter);
    bindOptional(stmt, i + 6, pin_length);
    stmt.bindValue(i + 7, dish_dome_cc);
    bindOptional(stmt, i + 8, dome_height);
    bindOptional(stmt, i + 9, valve_relief_intake_depth);
    bindOptional(stmt, i + 10, valve_relief_intake_diameter);
    bindOptional(stmt, i + 11, valve_relief_exhaust_depth);
    bindOptional(stmt, i + 12, valve_relief_exhaust_diameter);
    stmt.bindValue(i + 13, ring_pack);
    bindOptional(stmt, i + 14, top_ring_thickness);
    bindOptional(stmt, i + 15, second_ring_thickness);
    bindOptional(stmt, i + 16, oil_ring_thickness);
    bindOptional(stmt, i + 17, weight);
    stmt.bindValue(i + 18, coating);
    stmt.bindValue(i + 19, skirt_coating);
    bindOptional(stmt, i + 20, max_rpm);
    bindOptional(stmt, i + 21, max_boost);
    bindOptional(stmt, i + 22, price_new);
    bindOptional(stmt, i + 23, price_used);
    stmt.bindValue(i + 24, notes);
    // The next free index: 26 when i was 1, which is the place of id in the update.
    return i + 25;
}

int Piston::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

std::vector<std::string> Piston::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    // dish_dome_cc gets no check in this method, since a negative, zero or positive value each
    // describes a piston shape.
    checkPositiveInRange(errors, bore_size, 40, 200, "Bore size must be positive",
                         "Bore size must be between 40mm and 200mm");
    checkPositiveInRange(errors, compression_height, 15, 60, "Compression height must be positive",
                         "Compression height must be between 15mm and 60mm");
    checkPositiveInRange(errors, pin_diameter, 10, 40, "Pin diameter must be positive",
                         "Pin diameter must be between 10mm and 40mm");
    const auto positive = [&](const std::optional<double>& v, const char* message) {
        checkPositiveIfSet(errors, v, message);
    };
    // Zero passes and an unset value adds nothing: a relief depth of 0 is accepted, while -0.1
    // adds the message.
    auto notNegative = [&](const std::optional<double>& v, const char* message) {
        if (v && *v < 0) errors.emplace_back(message);
    };
    positive(pin_length, "Pin length must be positive");
    notNegative(dome_height, "Dome height cannot be negative");
    notNegative(valve_relief_intake_depth, "Intake valve relief depth cannot be negative");
    positive(valve_relief_intake_diameter, "Intake valve relief diameter must be positive if specified");
    notNegative(valve_relief_exhaust_depth, "Exhaust valve relief depth cannot be negative");
    positive(valve_relief_exhaust_diameter, "Exhaust valve relief diameter must be positive if specified");
    positive(top_ring_thickness, "Top ring thickness must be positive if specified");
    positive(second_ring_thickness, "Second ring thickness must be positive if specified");
    positive(oil_ring_thickness, "Oil ring thickness must be positive if specified");
    checkPositiveIfSet(errors, max_rpm, "Maximum RPM must be positive if specified");
    notNegative(max_boost, "Maximum boost cannot be negative");
    return errors;
}

}  // namespace velmok::database
