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

}  // namespace velmok::dyno::charge_air
