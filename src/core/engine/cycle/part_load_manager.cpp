/*
 * Reads a grid of values over engine speed and throttle angle by bilinear interpolation. Each
 * query value is first turned into two neighbouring axis indices and a fraction; the grid is then
 * blended along angle in two speed rows, and the two results along speed. Speed is the outer grid
 * index, although angle comes first in the argument list.
 */
#include "core/engine/cycle/part_load_manager.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmok::core::engine::thermodynamics {
namespace {

struct AxisPosition {
    std::size_t lower = 0;
    std::size_t upper = 0;
    double fraction = 0.0;
};

AxisPosition locate(const std::vector<double>& axis, double value) {
    AxisPosition pos;
    if (value <= axis.front()) return pos;
    if (value >= axis.back()) {
        pos.lower = pos.upper = axis.size() - 1;
        return pos;
    }
    // For a value strictly between the ends of an ascending axis the index found is at least 1, so
    // pos.upper - 1 cannot wrap. With axis 1000, 2000, 3000 and value 2500, upper is 2, lower 1
    // and fraction 0.5.
    const auto it = std::lower_bound(axis.begin(), axis.end(), value);
    pos.upper = static_cast<std::size_t>(it - axis.begin());
    pos.lower = pos.upper - 1;
    const double span = axis[pos.upper] - axis[pos.lower];
    pos.fraction = span > 0.0 ? (value - axis[pos.lower]) / span : 0.0;
    return pos;
}

}  // namespace

double ThrottleMap::interpolate2D(const Grid& grid, double angle, double rpm) const {
    if (rpmAxis.empty()) throw std::runtime_error("ThrottleMap not built");
    if (angleAxis.empty()) throw std::runtime_error("Empty axis in ThrottleMap");
    const AxisPosition s = locate(rpmAxis, rpm);
    const AxisPosition a = locate(angleAxis, angle);
    // Checked access: a grid smaller than its axes throws std::out_of_range instead of reading
    // past a row.
    const auto at = [&](std::size_t si, std::size_t ai) { return grid.at(si).at(ai); };
    const double lowSpeed = at(s.lower, a.lower) + (at(s.lower, a.upper) - at(s.lower, a.lower)) * a.fraction;
    const double highSpeed = at(s.upper, a.lower) + (at(s.upper, a.upper) - at(s.upper, a.lower)) * a.fraction;
    return lowSpeed + (highSpeed - lowSpeed) * s.fraction;
}

}  // namespace velmok::core::engine::thermodynamics
