/*
 * Converts a cylinder head between its in-memory form and three outside ones: database rows, JSON
 * and SQL parameters. Enum values pass through text on the way, and the readers accept more
 * spellings than the writers produce, so a value that is loaded and saved comes out in its
 * standard key. The derived figures (valve split, valve area, display label) are computed on
 * demand from the stored fields and go into the JSON as extras. The SQL texts and the binding
 * method depend on one shared parameter order and have to change together.
 */
#include "database/cylinder_head.hpp"

#include <utility>

namespace velmok::database {

namespace {

// The position of each key is the integer value of its ValveConfiguration enumerator: "dohc_4v"
// sits at index 4 and Dohc4v is 4. Both conversions rely on this, and they spell out the length 7
// themselves, so a new layout means changing the enum, this table and both bounds.
constexpr const char* kValveKeys[] = {"sohc_2v", "sohc_3v", "sohc_4v", "dohc_2v", "dohc_4v", "dohc_5v", "ohv_2v"};
// Indexed by CombustionChamberType in the same way, with the length 5 repeated in the two chamber
// conversions.
constexpr const char* kChamberKeys[] = {"hemi", "wedge", "pent_roof", "bathtub", "squish"};
constexpr double kPi = 3.141592653589793;

}  // namespace

std::string valveConfigurationToString(ValveConfiguration value) {
    const int i = static_cast<int>(value);
    // Unknown is 7, one past the last key, so it fails the range test and yields "unknown", as
    // does any other integer cast to the enum from outside the table.
    return (i >= 0 && i < 7) ? kValveKeys[i] : "unknown";
}

ValveConfiguration stringToValveConfiguration(const std::string& text) {
    using VC = ValveConfiguration;
    // Extra spellings accepted on input only. A bare "DOHC" counts as four valves per cylinder,
    // and "OHV" and "pushrod" both mean Ohv2v. Matching is exact and case-sensitive, so "dohc" is
    // not recognised.
    static const std::pair<const char*, VC> kForms[] = {
        {"SOHC 2V", VC::Sohc2v}, {"SOHC 3V", VC::Sohc3v}, {"SOHC 4V", VC::Sohc4v}, {"DOHC 2V", VC::Dohc2v},
        {"DOHC 4V", VC::Dohc4v}, {"DOHC", VC::Dohc4v},    {"DOHC 5V", VC::Dohc5v}, {"OHV", VC::Ohv2v},
        {"pushrod", VC::Ohv2v},
    };
    for (int i = 0; i < 7; ++i) {
        if (text == kValveKeys[i]) return static_cast<VC>(i);
    }
    for (const auto& [form, value] : kForms) {
        if (text == form) return value;
    }
    // The text "unknown" also ends up here, so an Unknown value survives being written and read
    // back.
    return VC::Unknown;
}

std::string combustionChamberTypeToString(CombustionChamberType value) {
    const int i = static_cast<int>(value);
    return (i >= 0 && i < 5) ? kChamberKeys[i] : "unknown";
}

CombustionChamberType stringToCombustionChamberType(const std::string& text) {
    for (int i = 0; i < 5; ++i) {
        if (text == kChamberKeys[i]) return static_cast<CombustionChamberType>(i);
    }
    // These two spellings are read but not written: "pent-roof" with a hyphen is stored again as
    // "pent_roof".
    if (text == "hemispherical") return CombustionChamberType::Hemi;
    if (text == "pent-roof") return CombustionChamberType::PentRoof;
    return CombustionChamberType::Unknown;
}

// For a known layout the count comes from the layout alone and valves_per_cylinder is not
// consulted. Only the default branch divides the total, rounding down, so an unknown layout with 5
// valves gets 2 intake valves and leaves 3 for the exhaust side.
int CylinderHead::intakeValvesPerCylinder() const {
    switch (valve_configuration) {
        case ValveConfiguration::Sohc2v:
        case ValveConfiguration::Dohc2v:
        case ValveConfiguration::Ohv2v: return 1;
        case ValveConfiguration::Sohc3v:
        case ValveConfiguration::Sohc4v:
        case ValveConfiguration::Dohc4v: return 2;
        case ValveConfiguration::Dohc5v: return 3;
        default: return valves_per_cylinder / 2;
    }
}

// Takes what the intake side leaves over, so valves_per_cylinder has to agree with the layout.
// Dohc5v with a total of 5 gives 3 intake and 2 exhaust valves.
int CylinderHead::exhaustValvesPerCylinder() const { return valves_per_cylinder - intakeValvesPerCylinder(); }

// Adds up the circular face areas of one cylinder's valves. Two 32 mm intake and two 28 mm exhaust
// valves give about 1608.5 + 1231.5 = 2840 mm². A side whose diameter is unset adds nothing, so
// the result may cover one side only, or be 0.
double CylinderHead::totalValveArea() const {
    double area = 0.0;
    if (intake_valve_diameter) {
        const double r = *intake_valve_diameter / 2.0;
        area += intakeValvesPerCylinder() * kPi * r * r;
    }
    if (exhaust_valve_diameter) {
        const double r = *exhaust_valve_diameter / 2.0;
        area += exhaustValvesPerCylinder() * kPi * r * r;
    }
    return area;
}

std::string CylinderHead::valveConfigString() const {
    std::string text;
    switch (valve_configuration) {
        case ValveConfiguration::Sohc2v:
        case ValveConfiguration::Sohc3v:
        case ValveConfiguration::Sohc4v: text = "SOHC"; break;
        case ValveConfiguration::Ohv2v: text = "OHV"; break;
        default: text = "DOHC"; break;
    }
    // The number is taken from the field, not from the layout, and is left off when it is not
    // positive. Sohc3v with 3 valves reads "SOHC 3v/cyl", a label for display that
    // stringToValveConfiguration does not accept.
    if (valves_per_cylinder > 0) text += " " + std::to_string(valves_per_cylinder) + "v/cyl";
    return text;
}

void CylinderHead::fromRow(const Row& row) {
    Part::fromRow(row);
    // Without a stored total, the total is built from the separate counts, each taken as 1 when
    // NULL: a NULL intake count with 2 exhaust valves gives 3, and two NULLs give 2.
    if (row.isNull("valves_per_cylinder")) {
        const int intake = row.isNull("intake_valve_count") ? 1 : static_cast<int>(row.getInt("intake_valve_count"));
        const int exhaust =
            row.isNull("exhaust_valve_count") ? 1 : static_cast<int>(row.getInt("exhaust_valve_count"));
        valves_per_cylinder = intake + exhaust;
    } else {
        valves_per_cylinder = static_cast<int>(row.getInt("valves_per_cylinder"));
    }
    // This tests whether a value is present, not whether it is non-zero, so a stored 0 still wins
    // over combustion_chamber_cc. With neither column set the volume becomes 0, which validate()
    // reports.
    if (auto volume = extractOptionalDouble(row, "combustion_chamber_volume")) {
        combustion_chamber_volume = *volume;
    } else {
        combustion_chamber_volume = extractOptionalDouble(row, "combustion_chamber_cc").value_or(0.0);
    }
    valve_configuration = stringToValveConfiguration(row.getString("valve_configuration"));
    // A NULL leaves chamber_type as it was, which is Unknown on a newly constructed object.
    if (!row.isNull("chamber_type")) chamber_type = stringToCombustionChamberType(row.getString("chamber_type"));
    intake_valve_diameter = extractOptionalDouble(row, "intake_valve_diameter");
    exhaust_valve_diameter = extractOptionalDouble(row, "exhaust_valve_diameter");
    valve_angle = extractOptionalDouble(row, "valve_angle");
    intake_port_volume = extractOptionalDouble(row, "intake_port_volume");
    exhaust_port_volume = extractOptionalDouble(row, "exhaust_port_volume");
    max_lift = extractOptionalDouble(row, "max_lift");
    // An empty string stands for "no flow data"; toJson() then leaves the key out.
    flow_data_json = row.isNull("flow_data_json") ? std::string() : row.getString("flow_data_json");
    compatible_bore = extractOptionalDouble(row, "compatible_bore");
    compatible_spacing = extractOptionalDouble(row, "compatible_spacing");
}

nlohmann::json CylinderHead::toJson() const {
    nlohmann::json j = Part::toJson();
    j["valve_configuration"] = valveConfigurationToString(valve_configuration);
    j["chamber_type"] = combustionChamberTypeToString(chamber_type);
    j["valves_per_cylinder"] = valves_per_cylinder;
    j["combustion_chamber_volume"] = combustion_chamber_volume;
    // Pointers to the optional members let one loop handle them all. In the loop the first
    // dereference reaches the optional and the second its number; unset members get no key rather
    // than a null.
    const std::pair<const char*, const std::optional<double>*> optionals[] = {
        {"intake_valve_diameter", &intake_valve_diameter},
        {"exhaust_valve_diameter", &exhaust_valve_diameter},
        {"valve_angle", &valve_angle},
        {"intake_port_volume", &intake_port_volume},
        {"exhaust_port_volume", &exhaust_port_volume},
        {"max_lift", &max_lift},
        {"compatible_bore", &compatible_bore},
        {"compatible_spacing", &compatible_spacing},
    };
    for (const auto& [key, value] : optionals) {
        if (*value) j[key] = **value;
    }
    if (!flow_data_json.empty()) j["flow_data_json"] = flow_data_json;
    // These four values are derived. fromJson() below does not read them back, so editing them in
    // the JSON does not change the head.
    j["intake_valves_per_cylinder"] = intakeValvesPerCylinder();
    j["exhaust_valves_per_cylinder"] = exhaustValvesPerCylinder();
    j["total_valve_area_mm2"] = totalValveArea();
    j["valve_config_string"] = valveConfigString();
    return j;
}

// Works as a merge: a key that is absent leaves its member unchanged. A value of the wrong type
// makes the JSON library throw, and the members assigned before that point keep their new values.
void CylinderHead::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    if (!j.is_object()) return;
    using part_detail::readOptional;
    if (j.contains("valves_per_cylinder")) valves_per_cylinder = part_detail::jsonToInt(j.at("valves_per_cylinder"));
    if (j.contains("combustion_chamber_volume")) {
        combustion_chamber_volume = j.at("combustion_chamber_volume").get<double>();
    }
    if (j.contains("valve_configuration")) {
        // Text that is present but not recognised replaces the old layout with Unknown; it does
        // not keep it.
        valve_configuration = stringToValveConfiguration(j.at("valve_configuration").get<std::string>());
    }
    if (j.contains("chamber_type")) {
        chamber_type = stringToCombustionChamberType(j.at("chamber_type").get<std::string>());
    }
    readOptional(j, "intake_valve_diameter", intake_valve_diameter);
    readOptional(j, "exhaust_valve_diameter", exhaust_valve_diameter);
    readOptional(j, "valve_angle", valve_angle);
    readOptional(j, "intake_port_volume", intake_port_volume);
    readOptional(j, "exhaust_port_volume", exhaust_port_volume);
    readOptional(j, "max_lift", max_lift);
    // Converting a JSON null to a string would throw, so null is treated like a missing key and
    // the old text stays.
    if (j.contains("flow_data_json") && !j.at("flow_data_json").is_null()) {
        flow_data_json = j.at("flow_data_json").get<std::string>();
    }
    readOptional(j, "compatible_bore", compatible_bore);
    readOptional(j, "compatible_spacing", compatible_spacing);
}

// The manufacturer is bound by name and looked up by the subquery, which yields NULL when no name
// matches. The 19 placeholders follow the order of bindInsertParameters().
std::string CylinderHead::getInsertSQL() const {
    return "INSERT INTO cylinder_heads (manufacturer_id, model, valves_per_cylinder, combustion_chamber_volume, "
           "valve_configuration, chamber_type, intake_valve_diameter, exhaust_valve_diameter, valve_angle, "
           "intake_port_volume, exhaust_port_volume, max_lift, flow_data_json, compatible_bore, compatible_spacing, "
           "weight, price_new, price_used, notes) VALUES ((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, "
           "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

// Keeps the insert order for the first 19 placeholders so the same binding code can serve both
// statements; the row id comes last, as the 20th.
std::string CylinderHead::getUpdateSQL() const {
    return "UPDATE cylinder_heads SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "valves_per_cylinder = ?, combustion_chamber_volume = ?, valve_configuration = ?, chamber_type = ?, "
           "intake_valve_diameter = ?, exhaust_valve_diameter = ?, valve_angle = ?, intake_port_volume = ?, "
           "exhaust_port_volume = ?, max_lift = ?, flow_data_json = ?, compatible_bore = ?, compatible_spacing = ?, "
           "weight = ?, price_new = ?, price_used = ?, notes = ? WHERE id = ?";
}

// The parameter i is the index of the first placeholder, and the return value is the next free
// one. Starting at 1, intake_valve_diameter goes to 7, notes to 19, and 20 is returned.
int CylinderHead::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, valves_per_cylinder);
    stmt.bindValue(i + 3, combustion_chamber_volume);
    stmt.bindValue(i + 4, valveConfigurationToString(valve_configuration));
    stmt.bindValue(i + 5, combustionChamberTypeToString(chamber_type));
    bindOptional(stmt, i + 6, intake_valve_diameter);
    bindOptional(stmt, i + 7, exhaust_valve_diameter);
    bindOptional(stmt, i + 8, valve_angle);
    bindOptional(stmt, i + 9, intake_port_volume);
    bindOptional(stmt, i + 10, exhaust_port_volume);
    bindOptional(stmt, i + 11, max_lift);
    part_detail::bindTextOrNull(stmt, i + 12, flow_data_json);
    bindOptional(stmt, i + 13, compatible_bore);
    bindOptional(stmt, i + 14, compatible_spacing);
    bindOptional(stmt, i + 15, weight);
    bindOptional(stmt, i + 16, price_new);
    bindOptional(stmt, i + 17, price_used);
    stmt.bindValue(i + 18, notes);
    return i + 19;
}

int CylinderHead::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

// Collects every problem found instead of stopping at the first, starting from the list the base
// class returns.
std::vector<std::string> CylinderHead::validate() const {
    auto errors = Part::validate();
    if (valves_per_cylinder < 1 || valves_per_cylinder > 6) {
        errors.emplace_back("Valves per cylinder must be between 1 and 6");
    }
    // Zero is excluded and 200 is allowed, so a head whose volume was never set is reported.
    if (combustion_chamber_volume <= 0 || combustion_chamber_volume > 200) {
        errors.emplace_back("Combustion chamber volume must be between 0 and 200 cc");
    }
    if (intake_valve_diameter && (*intake_valve_diameter <= 0 || *intake_valve_diameter > 100)) {
        errors.emplace_back("Intake valve diameter must be between 0 and 100 mm");
    }
    if (exhaust_valve_diameter && (*exhaust_valve_diameter <= 0 || *exhaust_valve_diameter > 100)) {
        errors.emplace_back("Exhaust valve diameter must be between 0 and 100 mm");
    }
    part_detail::checkInRangeIfSet(errors, valve_angle, 0, 180,
                                   "Valve included angle must be between 0 and 180 degrees");
    return errors;
}

}  // namespace velmok::database
