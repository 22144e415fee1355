/*
 * Maps a connecting rod between its in-memory object, a row of the connecting_rods table and a
 * JSON object. Each conversion calls the Part version first and then handles the rod's own
 * members, so shared part data goes through the base class. Optional measurements stay empty when
 * unknown and are left out of the JSON. The beam type is held as an enum but stored and exported
 * as text, through the two converters at the top. Both SQL statements and the binder depend on one
 * shared column order, so a new column has to be added to all three together.
 */
#include "database/connecting_rod.hpp"

#include <utility>

namespace velmok::database {

namespace {
// Canonical texts, indexed by the numeric value of BeamType. The order must match the enumerators
// from IBeam (0) to PowderMetal (4), since both converters cast between index and enum.
constexpr const char* kBeamKeys[] = {"I-beam", "H-beam", "A-beam", "billet", "powder_metal"};
}

// The range check keeps Unknown (5), or a value cast from a bad integer, from reading past the
// five keys. HBeam is 1 and gives "H-beam"; Unknown gives "unknown".
std::string beamTypeToString(BeamType value) {
    const int i = static_cast<int>(value);
    return (i >= 0 && i < 5) ? kBeamKeys[i] : "unknown";
}

// Tries the canonical keys first and then the alternative spellings. Matching is exact and
// case-sensitive: "H-beam" matches key 1, "H" matches an alternative, and "h-beam" matches neither
// and becomes Unknown. The text "unknown" also ends there, so an Unknown value survives being
// written and read back.
BeamType stringToBeamType(const std::string& text) {
    // Accepted on input only. beamTypeToString writes the canonical key, so a rod read with "PM"
    // is written back as "powder_metal".
    static const std::pair<const char*, BeamType> kForms[] = {
        {"i_beam", BeamType::IBeam}, {"I", BeamType::IBeam},      {"h_beam", BeamType::HBeam},
        {"H", BeamType::HBeam},      {"a_beam", BeamType::ABeam}, {"A", BeamType::ABeam},
        {"Billet", BeamType::Billet}, {"PM", BeamType::PowderMetal},
    };
    for (int i = 0; i < 5; ++i) {
        if (text == kBeamKeys[i]) return static_cast<BeamType>(i);
    }
    for (const auto& [form, value] : kForms) {
        if (text == form) return value;
    }
    return BeamType::Unknown;
}

// Column names differ from member names for the two bores: big_end_diameter fills big_end_bore and
// small_end_diameter fills small_end_bore. The JSON uses the member names instead.
void ConnectingRod::fromRow(const Row& row) {
    Part::fromRow(row);
    center_to_center_length = row.getDouble("center_to_center_length");
    big_end_bore = row.getDouble("big_end_diameter");
    small_end_bore = row.getDouble("small_end_diameter");
    beam_type = stringToBeamType(row.getString("beam_type"));
    big_end_width = extractOptionalDouble(row, "big_end_width");
    small_end_width = extractOptionalDouble(row, "small_end_width");
    beam_width = extractOptionalDouble(row, "beam_width");
    beam_thickness = extractOptionalDouble(row, "beam_thickness");
    bolt_diameter = extractOptionalDouble(row, "bolt_diameter");
    max_rpm_rating = extractOptionalInt(row, "max_rpm_rating");
    max_horsepower_rating = extractOptionalDouble(row, "max_horsepower_rating");
    part_detail::readTextIfNotNull(row, "bolt_type", bolt_type);
}

// Plain members are written even at their defaults, while an empty optional produces no key at
// all. A reader can therefore tell an unspecified width from one of 0.
nlohmann::json ConnectingRod::toJson() const {
    nlohmann::json j = Part::toJson();
    j["center_to_center_length"] = center_to_center_length;
    j["big_end_bore"] = big_end_bore;
    j["small_end_bore"] = small_end_bore;
    j["beam_type"] = beamTypeToString(beam_type);
    j["bolt_type"] = bolt_type;
    if (big_end_width) j["big_end_width"] = *big_end_width;
    if (small_end_width) j["small_end_width"] = *small_end_width;
    if (beam_width) j["beam_width"] = *beam_width;
    if (beam_thickness) j["beam_thickness"] = *beam_thickness;
    if (bolt_diameter) j["bolt_diameter"] = *bolt_diameter;
    if (max_horsepower_rating) j["max_horsepower_rating"] = *max_horsepower_rating;
    if (max_rpm_rating) j["max_rpm_rating"] = *max_rpm_rating;
    return j;
}

// Works as a partial update: a rod member whose key is absent keeps its current value. A required
// number given as null or as a string makes get throw, and members assigned before that point keep
// their new values.
void ConnectingRod::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    // Calling contains and at is only meaningful on an object, so any other JSON kind leaves the
    // rod's own members untouched.
    if (!j.is_object()) return;
    using part_detail::readOptional;
    if (j.contains("center_to_center_length")) {
        center_to_center_length = j.at("center_to_center_length").get<double>();
    }
    if (j.contains("big_end_bore")) big_end_bore = j.at("big_end_bore").get<double>();
    if (j.contains("small_end_bore")) small_end_bore = j.at("small_end_bore").get<double>();
    // An unrecognised text doesn't fail here; it turns into Unknown, which is then saved as
    // "unknown".
    if (j.contains("beam_type")) beam_type = stringToBeamType(j.at("beam_type").get<std::string>());
    if (j.contains("bolt_type")) bolt_type = j.at("bolt_type").get<std::string>();
    readOptional(j, "big_end_width", big_end_width);
    readOptional(j, "small_end_width", small_end_width);
    readOptional(j, "beam_width", beam_width);
    readOptional(j, "beam_thickness", beam_thickness);
    readOptional(j, "bolt_diameter", bolt_diameter);
    readOptional(j, "max_rpm_rating", max_rpm_rating);
    readOptional(j, "max_horsepower_rating", max_horsepower_rating);
}

// Has nineteen placeholders, one per listed column, in the order bindInsertParameters fills them.
// The manufacturer is given by name and turned into its id by the subselect, which yields NULL
// when no row has that name.
std::string ConnectingRod::getInsertSQL() const {
    return "INSERT INTO connecting_rods (manufacturer_id, model, part_number, center_to_center_length, "
           "big_end_diameter, big_end_width, small_end_diameter, small_end_width, beam_type, beam_width, "
           "beam_thickness, bolt_type, bolt_diameter, weight, max_rpm_rating, max_horsepower_rating, price_new, "
           "price_used, notes) VALUES ((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?, ?, ?, ?, ?, ?, ?, ?)";
}

// Assigns the same nineteen columns in the same order as the insert, then takes the row id as the
// twentieth placeholder. That shared order is what lets the update reuse the insert's binding.
std::string ConnectingRod::getUpdateSQL() const {
    return "UPDATE connecting_rods SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, center_to_center_length = ?, big_end_diameter = ?, big_end_width = ?, "
           "small_end_diameter = ?, small_end_width = ?, beam_type = ?, beam_width = ?, beam_thickness = ?, "
           "bolt_type = ?, bolt_diameter = ?, weight = ?, max_rpm_rating = ?, max_horsepower_rating = ?, "
           "price_new = ?, price_used = ?, notes = ? WHERE id = ?";
}

// Offsets from i follow the column list of getInsertSQL, so moving one line here without moving
// its column stores values in the wrong place.
int ConnectingRod::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, center_to_center_length);
    stmt.bindValue(i + 4, big_end_bore);
    bindOptional(stmt, i + 5, big_end_width);
    stmt.bindValue(i + 6, small_end_bore);
    bindOptional(stmt, i + 7, small_end_width);
    stmt.bindValue(i + 8, beamTypeToString(beam_type));
    bindOptional(stmt, i + 9, beam_width);
    bindOptional(stmt, i + 10, beam_thickness);
    stmt.bindValue(i + 11, bolt_type);
    bindOptional(stmt, i + 12, bolt_diameter);
    bindOptional(stmt, i + 13, weight);
    bindOptional(stmt, i + 14, max_rpm_rating);
    bindOptional(stmt, i + 15, max_horsepower_rating);
    bindOptional(stmt, i + 16, price_new);
    bindOptional(stmt, i + 17, price_used);
    stmt.bindValue(i + 18, notes);
    // Returns the first index not yet used. Starting at 1, the values take 1 to 19 and the result
    // is 20, the place of the id in the update statement.
    return i + 19;
}

int ConnectingRod::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

// Collects messages instead of stopping at the first, with those of Part ahead of the rod's own.
// Lengths and bores are in millimetres. A newly constructed rod has 0.0 for all three required
// dimensions, so they count as not positive until filled.
std::vector<std::string> ConnectingRod::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    checkPositiveInRange(errors, center_to_center_length, 100, 250, "Center-to-center length must be positive",
                         "Center-to-center length must be between 100mm and 250mm");
    checkPositiveInRange(errors, big_end_bore, 30, 80, "Big end bore must be positive",
                         "Big end bore must be between 30mm and 80mm");
    checkPositiveInRange(errors, small_end_bore, 15, 40, "Small end bore must be positive",
                         "Small end bore must be between 15mm and 40mm");
    // Holds pointers to the members, so the optionals aren't copied. Only double optionals fit
    // this table; max_rpm_rating holds an int and needs its own call.
    const std::pair<const std::optional<double>*, const char*> positives[] = {
        {&big_end_width, "Big end width must be positive if specified"},
        {&small_end_width, "Small end width must be positive if specified"},
        {&beam_width, "Beam width must be positive if specified"},
        {&beam_thickness, "Beam thickness must be positive if specified"},
        {&bolt_diameter, "Bolt diameter must be positive if specified"},
    };
    // The star dereferences the table's pointer, not the optional, so an empty measurement is
    // passed on as empty.
    for (const auto& [value, message] : positives) checkPositiveIfSet(errors, *value, message);
    checkPositiveIfSet(errors, max_rpm_rating, "Maximum RPM rating must be positive if specified");
    checkPositiveIfSet(errors, max_horsepower_rating, "Maximum horsepower rating must be positive if specified");
    return errors;
}

}  // namespace velmok::database
