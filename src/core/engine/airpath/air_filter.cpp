/*
 * Turns a mass flow into a pressure loss from the measured table when there is one, otherwise from
 * the quadratic law, and caps the result.
 */
#include "core/engine/airpath/air_filter.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::systems::airpath {

double AirFilter::pressureDrop(double massFlow_kgps, double upstreamPressure_Pa) const {
    // Reverse flow loses as much as forward flow.
    const double q = std::abs(massFlow_kgps);
    // A NaN fails both end tests, so lower_bound would return begin() and it - 1 would point
    // before the table.
    if (std::isnan(q)) return q;
    const double cap = upstreamPressure_Pa / 2.0;
    double drop = 0.0;
    if (!table.empty()) {
        if (q <= table.front().first) {
            drop = table.front().second;
        } else if (q >= table.back().first) {
            drop = table.back().second;
        } else {
            const auto it = std::lower_bound(table.begin(), table.end(), q,
                                             [](const auto& entry, double v) { return entry.first < v; });
            const auto& hi = *it;
            const auto& lo = *(it - 1);
            // With points (0.1, 200) and (0.2, 600), a flow of 0.15 gives 400 Pa.
            drop = hi.first == lo.first ? lo.second
                                        : lo.second + (q - lo.first) / (hi.first - lo.first) * (hi.second - lo.second);
        }
        drop = std::max(drop, 0.0);
    } else if (coefficient > 0.0) {
        drop = coefficient * q * q;
    }
    if (cap > 0.0) drop = std::min(drop, cap);
    return drop;
}

}  // namespace velmok::systems::airpath
