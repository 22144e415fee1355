#pragma once

#include "utils/config/config.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velmok::dyno {

// Per-cylinder volumetric-efficiency spread of a real engine (runner lengths,
// cooling, machining), as multipliers whose mean is 1.
struct CylinderBalance {
    std::vector<double> multipliers;  // index 0 = first cylinder
    double sum = 0.0;                 // sum of the multipliers
    bool uniform = true;              // every multiplier exactly 1.0
};

// The settings behind a balance, as read from the document.
struct CylinderBalanceSettings {
    double runnerVariation = 0.0;
    double thermalVariation = 0.0;
    double manufacturingTolerance = 0.0;
    std::uint32_t seed = 42;
    bool hasExplicit = false;
    std::vector<double> explicitMultipliers;
};

// Reads "cylinder_balance.*" and "cylinder_ve_variation". A custom list that
// is not a list of numbers throws the document's ConfigException.
CylinderBalanceSettings readCylinderBalanceSettings(const utils::config::Config& document);

// Deterministic tolerance noise in [-1, 1] for one cylinder.
double toleranceNoise(std::uint32_t seed, int cylinderIndex);

// Multipliers for `cylinders` cylinders of the given layout ("inline", "v",
// "flat", "single"). Throws std::invalid_argument when a multiplier comes out
// non-positive or not finite, since a cylinder cannot breathe negative air.
CylinderBalance computeCylinderBalance(const CylinderBalanceSettings& settings, int cylinders,
                                       const std::string& layout);

}  // namespace velmok::dyno
