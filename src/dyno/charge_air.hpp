#pragma once

#include "utils/physics/dry_air.hpp"

#include <cmath>

namespace velmok::dyno::charge_air {

// The air a compressor or a blower takes in and hands to the engine: dry air
// as an ideal gas of constant heat capacity.
inline constexpr double kGasConstant = utils::physics::dry_air::kGasConstant;
inline constexpr double kCp = utils::physics::dry_air::kCp;
inline constexpr double kGamma = utils::physics::dry_air::kGamma;
inline constexpr double kIsentropicExponent = (kGamma - 1.0) / kGamma;

// T2s / T1 - 1: the temperature rise of an isentropic compression through a
// pressure ratio, per unit of inlet temperature.
inline double isentropicRise(double pressureRatio) { return std::pow(pressureRatio, kIsentropicExponent) - 1.0; }

// Density of the air at a pressure and temperature.
inline double density(double pressure_Pa, double temperature_K) { return pressure_Pa / (kGasConstant * temperature_K); }

// The standard inlet a compressor map's flows and speeds are corrected to.
inline constexpr double kStandardPressure = 101325.0;
inline constexpr double kStandardTemperature = 288.15;

// A compressor's mass flow (kg/s) corrected to the standard inlet.
inline double correctedFlow(double flow_kgps, double inletPressure_Pa, double inletTemperature_K) {
    return std::sqrt(inletTemperature_K / kStandardTemperature) * flow_kgps * kStandardPressure / inletPressure_Pa;
}

// A compressor's speed (rpm) corrected to the standard inlet.
inline double correctedSpeed(double rpm, double inletTemperature_K) {
    return rpm / std::sqrt(inletTemperature_K / kStandardTemperature);
}

}  // namespace velmok::dyno::charge_air
