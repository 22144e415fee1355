#pragma once

#include <utility>
#include <vector>

namespace velmok::systems::airpath {

// Pressure lost across the intake air filter: a measured table of (mass flow
// kg/s, drop Pa) in ascending flow order, or else a quadratic law
// coefficient * q^2 (Pa per (kg/s)^2). Neither means no loss.
struct AirFilter {
    double coefficient = 0.0;
    std::vector<std::pair<double, double>> table;

    // Drop in Pa (never negative) at a mass flow; never more than half the
    // upstream pressure when that is positive.
    double pressureDrop(double massFlow_kgps, double upstreamPressure_Pa) const;
};

}  // namespace velmok::systems::airpath
