#pragma once

#include "core/engine/config/engine_config.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velmok::ui::panels {

// The numeric fields the engine editor offers, in the order its rows use.
enum class ConfigField : int {
    Bore = 0,
    Stroke = 1,
    CompressionRatio = 2,
    IgnitionTiming = 3,
    IntakeDuration = 4,
    ExhaustDuration = 5,
    LobeSeparation = 6,
    IntakeCenterline = 7,
    IdleRpm = 8,
    RedlineRpm = 9,
    WastegateSpring = 10,
    MaxPressureRatio = 11,
    DriveRatio = 12,
    BypassTarget = 13,
    IntercoolerEffectiveness = 14,
};

inline constexpr int kConfigFieldCount = 15;

// Dotted key a field edits (the bore key for values outside the table).
const char* configFieldKey(ConfigField field);

// Boost fields are shown and editable only when the engine already has their key.
bool isForcedInductionField(ConfigField field);

// Writes one value as given into the definition (with the rounded displacement
// for bore and stroke), validates the whole definition and restores it exactly as it was
// when anything throws; the exception is rethrown unchanged.
void applyConfigField(core::engine::EngineConfig& config, ConfigField field, double value);

// True when the document has an engine at all (the bore key).
bool hasEngineGeometry(const core::engine::EngineConfig& config);

// Names of the fuel presets the editor offers, in menu order.
const std::vector<std::string>& fuelPresetNames();

// Switches every key that describes the fuel to the named preset, validates
// and restores the definition when that fails. Throws std::invalid_argument
// for a diesel engine or an unknown name, or what validation throws.
void applyFuelPreset(core::engine::EngineConfig& config, const std::string& presetName);

// Swept volume in litres rounded to three decimals, from the definition's own bore,
// stroke and cylinder count.
double roundedDisplacementLitres(const core::engine::EngineConfig& config);

}  // namespace velmok::ui::panels
