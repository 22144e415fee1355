/*
 * Applies the engine editor's changes to an engine definition, one numeric field or one fuel
 * preset at a time. Both paths check what they can before touching the definition, then write
 * their keys inside changeOrRestore, which validates the whole and rolls back on any throw. A
 * caller therefore sees either the complete change or the definition as it was, along with the
 * exception. Fields are found by position, so the enum's order and the key table's order must stay
 * the same.
 */
#include "ui/panels/config_field.hpp"

#include "systems/fuel/fuel_properties.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace velmok::ui::panels {

namespace {

using core::engine::EngineConfig;
using systems::fuel::FuelProperties;
using utils::config::ConfigException;

// The key each field edits. The editor has no ranges of its own: a typed
// value goes to the loader's rules as typed, and their refusal is shown.
constexpr std::array<const char*, kConfigFieldCount> kFieldKeys{{
    "geometry.bore_mm",
    "geometry.stroke_mm",
    "geometry.compression_ratio",
    "combustion.ignition_timing_btdc",
    "valvetrain.intake_cam_duration_deg",
    "valvetrain.exhaust_cam_duration_deg",
    "valvetrain.lobe_separation_angle_deg",
    "valvetrain.intake_centerline_deg",
    "operating_limits.idle_rpm",
    "operating_limits.redline_rpm",
    "forced_induction.turbo.wastegate_spring_psi",
    "forced_induction.turbo.max_pressure_ratio",
    "forced_induction.supercharger.drive_ratio",
    "forced_induction.supercharger.bypass_target_psi",
    "forced_induction.intercooler.effectiveness",
}};

// Stated displacement depends on bore and stroke, so applyConfigField rewrites it along with them,
// but only where the definition already has it.
constexpr const char* kDisplacementKey = "geometry.displacement_L";

std::optional<std::size_t> tableIndex(ConfigField field) {
    const int i = static_cast<int>(field);
    // An enum can hold a value cast from any int, so -1 or 15 must be caught here before it
    // indexes the table.
    if (i < 0 || i >= kConfigFieldCount) return std::nullopt;
    return static_cast<std::size_t>(i);
}

// Matching is exact and case-sensitive. A name added to fuelPresetNames needs a branch here too,
// or choosing it throws.
FuelProperties presetByName(const std::string& name) {
    if (name == "gasoline87") return FuelProperties::gasoline87();
    if (name == "gasoline89") return FuelProperties::gasoline89();
    if (name == "gasoline91") return FuelProperties::gasoline91();
    if (name == "gasoline93") return FuelProperties::gasoline93();
    if (name == "e85") return FuelProperties::e85();
    throw std::invalid_argument("unknown fuel preset '" + name + "'");
}

// Runs a change and the whole-definition validation; any throw puts the
// definition back exactly (keys the change created are gone again, parents too).
template <typename Change>
void changeOrRestore(EngineConfig& config, Change&& change) {
    // A full copy is taken because a change may write several keys and create parents; copying it
    // back undoes them all without tracking which were touched.
    const EngineConfig before = config;
    try {
        change();
        config.validate();
    } catch (...) {
        config = before;
        throw;
    }
}

}  // namespace

const char* configFieldKey(ConfigField field) {
    const auto i = tableIndex(field);
    return kFieldKeys[i.value_or(0)];
}

bool isForcedInductionField(ConfigField field) {
    const int i = static_cast<int>(field);
    // Relies on the boost fields being the last block of the enum, 10 to 14; a field of another
    // kind appended after them would count as boost.
    return i >= static_cast<int>(ConfigField::WastegateSpring) && i < kConfigFieldCount;
}

double roundedDisplacementLitres(const EngineConfig& config) {
    const double bore = config.getBore();
    const double stroke = config.getStroke();
    // Bore and stroke are in metres here, though their keys are in millimetres. Four cylinders of
    // 0.086 by 0.086 give about 0.0019982 m³, or 1998.2 ml, which rounds to 1998 and returns
    // 1.998.
    const double sweptM3 = std::numbers::pi / 4.0 * bore * bore * stroke * config.getCylinderCount();
    // Whole millilitres, half away from zero, back to litres.
    return std::round(sweptM3 / 0.001 * 1000.0) / 1000.0;
}

void applyConfigField(EngineConfig& config, ConfigField field, double value) {
    const std::string key = configFieldKey(field);
    // Needed because createNestedKey below would otherwise add the missing key, giving the engine
    // a boost setting it never had.
    if (isForcedInductionField(field) && config.findKey(key) == nullptr) {
        throw ConfigException(key + " is not present in this config");
    }
    const bool derived = (field == ConfigField::Bore || field == ConfigField::Stroke) &&
                         config.findKey(kDisplacementKey) != nullptr;
    changeOrRestore(config, [&] {
        config.createNestedKey(key, nlohmann::json(value));
        // Must follow the write above, since the displacement is computed from the bore and stroke
        // now in the definition.
        if (derived) config.set<double>(kDisplacementKey, roundedDisplacementLitres(config));
    });
}

bool hasEngineGeometry(const EngineConfig& config) {
    return config.findKey("geometry.bore_mm") != nullptr;
}

const std::vector<std::string>& fuelPresetNames() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<std::string> names{"gasoline87", "gasoline89", "gasoline91",
                                                "gasoline93", "e85"};
    return names;
}

void applyFuelPreset(EngineConfig& config, const std::string& presetName) {
    if (config.isDiesel()) {
        throw std::invalid_argument("a diesel config cannot be switched to a spark-ignition fuel");
    }
    // Looked up before changeOrRestore, so an unknown name throws with the definition untouched.
    const FuelProperties fuel = presetByName(presetName);
    // A preset without a RON figure uses its AKI number instead, and the same value goes to both
    // RON keys below.
    const double ron = fuel.octane_ron.value_or(fuel.octane_aki);
    changeOrRestore(config, [&] {
        config.set<std::string>("fuel.type", presetName);
        config.createNestedKey("fuel.density_kg_per_L", nlohmann::json(fuel.density_kg_per_L));
        config.createNestedKey("fuel.stoichiometric_ratio", nlohmann::json(fuel.stoich_afr));
        config.createNestedKey("fuel.lower_heating_value_J_per_kg",
                               nlohmann::json(fuel.lower_heating_value_J_per_kg));
        config.createNestedKey("fuel.octane_aki", nlohmann::json(fuel.octane_aki));
        config.createNestedKey("fuel.octane_ron", nlohmann::json(ron));
        // The knock model reads this key before the fuel type.
        config.createNestedKey("knock.fuel_ron", nlohmann::json(ron));
    });
}

}  // namespace velmok::ui::panels
