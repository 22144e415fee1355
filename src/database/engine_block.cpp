/*
 * Converts an engine block between database rows, JSON and SQL parameters, and computes
 * displacement figures from bore, stroke and cylinder count. One layout table drives the
 * configuration conversions. The two outside forms differ: JSON carries the exact layout, such as
 * "v8", while the database holds only the family, "V", and needs the cylinder count beside it to
 * recover the layout. Materials are likewise stored as a reference found by name pattern, and are
 * recognised again from the name when a row is read.
 */
#include "database/engine_block.hpp"

#include "utils/text/ascii_case.hpp"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <locale>
#include <numbers>
#include <sstream>
#include <utility>

namespace velmok::database {

namespace {

// A row's position is the integer value of its EngineConfiguration enumerator, because lookups
// index the table directly and searches cast the index back. Reordering the rows without the enum
// would rename layouts.
constexpr EngineLayoutForms kConfigurations[] = {
    {"inline_3", "I3", "inline", 3}, {"inline_4", "I4", "inline", 4}, {"inline_5", "I5", "inline", 5},
    {"inline_6", "I6", "inline", 6}, {"v6", "V6", "V", 6},             {"v8", "V8", "V", 8},
    {"v10", "V10", "V", 10},         {"v12", "V12", "V", 12},          {"flat_4", "F4", "flat", 4},
    {"flat_6", "F6", "flat", 6},     {"w12", "W12", "W", 12},          {"w16", "W16", "W", 16},
};

// The catalogue stores a family word; with the cylinder count it names the
// layout (a count the family does not come in names none).
EngineConfiguration configurationFromFamily(const std::string& text, int cylinders) {
    // Separates "a family word with a count that does not fit" from "not a family word at all".
    // "V" with 8 cylinders gives the v8 row and "V" with 7 gives Unknown. Without the flag the
    // latter would reach stringToEngineConfiguration(), which turns a bare "V" into V6.
    bool familyWord = false;
    for (int i = 0; i < static_cast<int>(std::size(kConfigurations)); ++i) {
        if (text != kConfigurations[i].family) continue;
        familyWord = true;
        if (kConfigurations[i].cylinders == cylinders) return static_cast<EngineConfiguration>(i);
    }
    return familyWord ? EngineConfiguration::Unknown : stringToEngineConfiguration(text);
}

// Looks for a fragment anywhere in the name, ignoring ASCII case, so "Aluminum" and "Aluminium"
// both match "alum". Iron is tested first and wins for a name that contains several of the
// fragments.
BlockMaterial materialFromName(const std::string& text) {
    const std::string name = utils::asciiLower(text);
    if (name.find("iron") != std::string::npos) return BlockMaterial::CastIron;
    if (name.find("alum") != std::string::npos) return BlockMaterial::Aluminum;
    if (name.find("magnesium") != std::string::npos) return BlockMaterial::Magnesium;
    return BlockMaterial::Unknown;
}

}  // namespace

// Returns a pointer into the constant table, which callers must not free, or nullptr for a value
// outside it. Callers test for that to handle unknown layouts.
const EngineLayoutForms* engineLayoutForms(EngineConfiguration value) {
    const int i = static_cast<int>(value);
    if (i < 0 || i >= static_cast<int>(std::size(kConfigurations))) return nullptr;
    return &kConfigurations[i];
}

// Builds the LIKE pattern used to find the material's row: CastIron becomes "cast_iron", then
// "cast iron%". It is lower case because the SQL compares it with LOWER(name), and the trailing %
// accepts names that continue after the material.
std::string blockMaterialPattern(BlockMaterial value) {
    std::string pattern = blockMaterialToString(value);
    std::replace(pattern.begin(), pattern.end(), '_', ' ');
    return pattern + "%";
}

std::string engineConfigurationToString(EngineConfiguration value) {
    const auto* info = engineLayoutForms(value);
    return info ? info->key : "unknown";
}

EngineConfiguration stringToEngineConfiguration(const std::string& text) {
    using EC = EngineConfiguration;
    // Defaults for a family word given without a cylinder count: "inline" is read as Inline4 and
    // "V" as V6. They are tried only after the keys and short names, so "v8" and "V8" both match
    // the table first.
    static const std::pair<const char*, EC> kForms[] = {
        {"inline", EC::Inline4}, {"V", EC::V6}, {"flat", EC::Flat4}, {"W", EC::W12},
    };
    for (int i = 0; i < static_cast<int>(std::size(kConfigurations)); ++i) {
        if (text == kConfigurations[i].key || text == kConfigurations[i].shortName) {
            return static_cast<EC>(i);
        }
    }
    for (const auto& [form, value] : kForms) {
        if (text == form) return value;
    }
    return EC::Unknown;
}

std::string engineConfigurationFamily(EngineConfiguration value) {
    const auto* info = engineLayoutForms(value);
    return info ? info->family : "unknown";
}

std::string blockMaterialToString(BlockMaterial value) {
    switch (value) {
        case BlockMaterial::CastIron: return "cast_iron";
        case BlockMaterial::Aluminum: return "aluminum";
        case BlockMaterial::Magnesium: return "magnesium";
        default: return "unknown";
    }
}

BlockMaterial stringToBlockMaterial(const std::string& text) {
    if (text == "cast_iron") return BlockMaterial::CastIron;
    if (text == "aluminum") return BlockMaterial::Aluminum;
    if (text == "magnesium") return BlockMaterial::Magnesium;
    return BlockMaterial::Unknown;
}

// Cylinder volume from millimetres; dividing by 1000 turns mm³ into cc. A bore and stroke of 86 mm
// give about 499.6 cc, and four such cylinders about 1998 cc.
double EngineBlock::displacementPerCylinder() const {
    return std::numbers::pi / 4.0 * bore * bore * stroke / 1000.0;
}

double EngineBlock::totalDisplacement() const { return displacementPerCylinder() * cylinder_count; }

// A block without a stroke reports 0 instead of dividing by zero.
double EngineBlock::boreStrokeRatio() const { return stroke == 0.0 ? 0.0 : bore / stroke; }

std::string EngineBlock::engineTypeString() const {
    std::ostringstream out;
    // The classic locale keeps the decimal separator a point whatever the global locale is. A 1998
    // cc Inline4 reads "2.0L I4"; with an unknown layout the same block reads "2.0L 4-cyl".
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(1) << totalDisplacement() / 1000.0 << "L ";
    const auto* info = engineLayoutForms(configuration);
    if (info) {
        out << info->shortName;
    } else {
        out << cylinder_count << "-cyl";
    }
    return out.str();
}

std::string EngineBlock::materialPattern() const { return blockMaterialPattern(material); }

void EngineBlock::fromRow(const Row& row) {
    Part::fromRow(row);
    bore = row.getDouble("bore");
    stroke = row.getDouble("stroke");
    cylinder_count = static_cast<int>(row.getInt("cylinder_count"));
    // Needs cylinder_count to be loaded already, since the stored family word alone does not name
    // a layout.
    configuration = configurationFromFamily(row.getString("configuration"), cylinder_count);
    deck_height = extractOptionalDouble(row, "deck_height");
    material = row.isNull("material_name") ? BlockMaterial::Unknown : materialFromName(row.getString("material_name"));
    // The insert and update statements have no column for this, so loading a row resets it;
    // otherwise a reused object would keep the value of the block it held before.
    sleeved = false;
    bore_spacing = extractOptionalDouble(row, "bore_spacing");
    main_bearing_diameter = extractOptionalDouble(row, "main_bearing_diameter");
    main_bearing_count = extractOptionalInt(row, "main_bearing_count");
}

nlohmann::json EngineBlock::toJson() const {
    nlohmann::json j = Part::toJson();
    j["bore"] = bore;
    j["stroke"] = stroke;
    j["cylinder_count"] = cylinder_count;
    j["configuration"] = engineConfigurationToString(configuration);
    j["material"] = blockMaterialToString(material);
    j["sleeved"] = sleeved;
    if (deck_height) j["deck_height"] = *deck_height;
    // The member and its JSON key have different names; fromJson() reads the same
    // "cylinder_spacing" key.
    if (bore_spacing) j["cylinder_spacing"] = *bore_spacing;
    if (main_bearing_diameter) j["main_bearing_diameter"] = *main_bearing_diameter;
    if (main_bearing_count) j["main_bearing_count"] = *main_bearing_count;
    j["displacement_per_cylinder_cc"] = displacementPerCylinder();
    j["total_displacement_cc"] = totalDisplacement();
    j["bore_stroke_ratio"] = boreStrokeRatio();
    j["engine_type"] = engineTypeString();
    return j;
}

// Merges into the current object: absent keys leave their members alone, while unrecognised layout
// or material text sets Unknown.
void EngineBlock::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    if (!j.is_object()) return;
    using part_detail::readOptional;
    if (j.contains("bore")) bore = j.at("bore").get<double>();
    if (j.contains("stroke")) stroke = j.at("stroke").get<double>();
    if (j.contains("cylinder_count")) cylinder_count = part_detail::jsonToInt(j.at("cylinder_count"));
    if (j.contains("configuration")) {
        // The cylinder count plays no part here, unlike in fromRow(), so JSON should carry an
        // exact key such as "v8".
        configuration = stringToEngineConfiguration(j.at("configuration").get<std::string>());
    }
    if (j.contains("material")) material = stringToBlockMaterial(j.at("material").get<std::string>());
    if (j.contains("sleeved")) sleeved = j.at("sleeved").get<bool>();
    readOptional(j, "deck_height", deck_height);
    readOptional(j, "cylinder_spacing", bore_spacing);
    readOptional(j, "main_bearing_diameter", main_bearing_diameter);
    readOptional(j, "main_bearing_count", main_bearing_count);
}

// Both references are resolved inside the statement, the manufacturer by exact name and the
// material by pattern. LIMIT 1 settles on one row when several materials match, and a lookup that
// finds nothing stores NULL.
std::string EngineBlock::getInsertSQL() const {
    return "INSERT INTO engine_blocks (manufacturer_id, model, bore, stroke, deck_height, bore_spacing, "
           "cylinder_count, configuration, material_id, main_bearing_diameter, main_bearing_count, weight, "
           "price_new, price_used, notes) VALUES ((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, "
           "?, ?, (SELECT id FROM materials WHERE LOWER(name) LIKE ? LIMIT 1), ?, ?, ?, ?, ?, ?)";
}

// Repeats the insert's 15 placeholders in the same order, then takes the row id as the 16th.
std::string EngineBlock::getUpdateSQL() const {
    return "UPDATE engine_blocks SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "bore = ?, stroke = ?, deck_height = ?, bore_spacing = ?, cylinder_count = ?, configuration = ?, "
           "material_id = (SELECT id FROM materials WHERE LOWER(name) LIKE ? LIMIT 1), main_bearing_diameter = ?, "
           "main_bearing_count = ?, weight = ?, price_new = ?, price_used = ?, notes = ? WHERE id = ?";
}

// Binds in the order of the SQL placeholders, starting at i, and returns the next free index: 16
// when starting at 1.
int EngineBlock::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, bore);
    stmt.bindValue(i + 3, stroke);
    bindOptional(stmt, i + 4, deck_height);
    bindOptional(stmt, i + 5, bore_spacing);
    stmt.bindValue(i + 6, cylinder_count);
    // Stores the family, not the exact key. A V8 is saved as "V" next to the count of 8 bound just
    // before, and fromRow() combines the two again.
    stmt.bindValue(i + 7, engineConfigurationFamily(configuration));
    stmt.bindValue(i + 8, materialPattern());
    bindOptional(stmt, i + 9, main_bearing_diameter);
    bindOptional(stmt, i + 10, main_bearing_count);
    bindOptional(stmt, i + 11, weight);
    bindOptional(stmt, i + 12, price_new);
    bindOptional(stmt, i + 13, price_used);
    stmt.bindValue(i + 14, notes);
    return i + 15;
}

int EngineBlock::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

// Extends the base class's list, so shared and block-specific problems are returned together.
std::vector<std::string> EngineBlock::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    checkPositiveInRange(errors, bore, 40, 200, "Bore must be positive", "Bore must be between 40mm and 200mm");
    checkPositiveInRange(errors, stroke, 40, 200, "Stroke must be positive", "Stroke must be between 40mm and 200mm");
    checkPositiveInRange(errors, cylinder_count, 1, 16, "Cylinder count must be positive",
                         "Cylinder count must be between 1 and 16");
    checkPositiveIfSet(errors, deck_height, "Deck height must be positive");
    checkPositiveIfSet(errors, bore_spacing, "Cylinder spacing must be positive");
    checkPositiveIfSet(errors, main_bearing_diameter, "Main bearing diameter must be positive");
    return errors;
}

}  // namespace velmok::database
