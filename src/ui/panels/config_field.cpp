#include "ui/panels/config_field.hpp"

#include "systems/fuel/fuel_properties.hpp"
#include "utils/text/number_text.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace velmok::ui::panels {

namespace {

using core::engine::EngineConfig;
using systems::fuel::FuelProperties;
using utils::config::ConfigException;

struct FieldSpec {
    const char* key;
    double min;
    double max;
};

// The loader's range of each key, so that a value the file may hold is never
// clamped to another; where the loader's bound is open (above 0, above 1) the
// edge itself is refused by the loader with its message.
constexpr double kNoUpperBound = std::numeric_limits<double>::infinity();

constexpr std::array<FieldSpec, kConfigFieldCount> kFieldSpecs{{
    {"geometry.bore_mm", 50.0, 150.0},
    {"geometry.stroke_mm", 50.0, 150.0},
    {"geometry.compression_ratio", 6.0, 24.0},
    {"combustion.ignition_timing_btdc", -30.0, 90.0},
    {"valvetrain.intake_cam_duration_deg", 180.0, 300.0},
    {"valvetrain.exhaust_cam_duration_deg", 180.0, 300.0},
    {"valvetrain.lobe_separation_angle_deg", 100.0, 125.0},
    {"valvetrain.intake_centerline_deg", 95.0, 130.0},
    {"operating_limits.idle_rpm", 500.0, 1500.0},
    {"operating_limits.redline_rpm", 2500.0, 9000.0},
    {"forced_induction.turbo.wastegate_spring_psi", 0.0, kNoUpperBound},
    {"forced_induction.turbo.max_pressure_ratio", 1.0, 10.0},
    {"forced_induction.supercharger.drive_ratio", 0.0, kNoUpperBound},
    {"forced_induction.supercharger.bypass_target_psi", 0.0, kNoUpperBound},
    {"forced_induction.intercooler.effectiveness", 0.0, 1.0},
}};

constexpr const char* kDisplacementKey = "geometry.displacement_L";

std::optional<std::size_t> tableIndex(ConfigField field) {
    const int i = static_cast<int>(field);
    if (i < 0 || i >= kConfigFieldCount) return std::nullopt;
    return static_cast<std::size_t>(i);
}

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
    return kFieldSpecs[i.value_or(0)].key;
}

std::pair<double, double> configFieldBounds(ConfigField field) {
    const auto i = tableIndex(field);
    if (!i) return {50.0, 150.0};
    return {kFieldSpecs[*i].min, kFieldSpecs[*i].max};
}

bool isForcedInductionField(ConfigField field) {
    const int i = static_cast<int>(field);
    return i >= static_cast<int>(ConfigField::WastegateSpring) && i < kConfigFieldCount;
}

double roundedDisplacementLitres(const EngineConfig& config) {
    const double bore = config.getBore();
    const double stroke = config.getStroke();
    const double sweptM3 = std::numbers::pi / 4.0 * bore * bore * stroke * config.getCylinderCount();
    // Whole millilitres, half away from zero, back to litres.
    return std::round(sweptM3 / 0.001 * 1000.0) / 1000.0;
}

void applyConfigField(EngineConfig& config, ConfigField field, double value) {
    const std::string key = configFieldKey(field);
    // Named copies, not a structured binding: lambdas below capture them.
    const auto bounds = configFieldBounds(field);
    const double lo = bounds.first;
    const double hi = bounds.second;
    const auto outOfRange = [&] {
        return ConfigException(key + " must be within [" + utils::streamText(lo) + ", " +
                               utils::streamText(hi) + "], got " + utils::streamText(value));
    };
    if (isForcedInductionField(field)) {
        if (config.findKey(key) == nullptr) {
            throw ConfigException(key + " is not present in this config");
        }
        if (!std::isfinite(value) || value < lo || value > hi) throw outOfRange();
    }
    // A NaN survives clamping and some keys have no rule of their own; saved,
    // it would turn into null and the file would no longer load.
    if (std::isnan(value)) throw outOfRange();
    const bool derived = (field == ConfigField::Bore || field == ConfigField::Stroke) &&
                         config.findKey(kDisplacementKey) != nullptr;
    changeOrRestore(config, [&] {
        config.createNestedKey(key, nlohmann::json(value));
        if (derived) config.set<double>(kDisplacementKey, roundedDisplacementLitres(config));
    });
}

bool hasEngineGeometry(const EngineConfig& config) {
    return config.findKey("geometry.bore_mm") != nullptr;
}

const std::vector<std::string>& fuelPresetNames() {
    static const std::vector<std::string> names{"gasoline87", "gasoline89", "gasoline91",
                                                "gasoline93", "e85"};
    return names;
}

void applyFuelPreset(EngineConfig& config, const std::string& presetName) {
    if (config.isDiesel()) {
        throw std::invalid_argument("a diesel config cannot be switched to a spark-ignition fuel");
    }
    const FuelProperties fuel = presetByName(presetName);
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
