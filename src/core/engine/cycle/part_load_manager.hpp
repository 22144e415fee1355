#pragma once

#include <vector>

namespace velmok::core::engine {
class EngineConfig;
}

namespace velmok::core::engine::thermodynamics {

class OttoCycle;

using Grid = std::vector<std::vector<double>>;  // [speed index][angle index]

// Axes of the part-load grids: engine speeds (rpm) and throttle angles (degrees).
struct ThrottleMap {
    std::vector<double> rpmAxis;
    std::vector<double> angleAxis;

    // Bilinear lookup in grid at (throttle angle, rpm), clamped at the axes' ends.
    // Throws std::runtime_error "ThrottleMap not built" (no speeds) or
    // "Empty axis in ThrottleMap" (no angles).
    double interpolate2D(const Grid& grid, double angle, double rpm) const;
};

// Optional manifold-pressure map for part-load operation.
struct PartLoadManager {
    const EngineConfig* engine = nullptr;
    ThrottleMap map;
    Grid manifoldPressure;  // Pa
    Grid secondaryA;        // looked up but not used
    Grid secondaryB;        // looked up but not used
    const OttoCycle* cycle = nullptr;
};

}  // namespace velmok::core::engine::thermodynamics
