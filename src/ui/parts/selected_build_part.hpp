#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmok::ui::panels {

// One part of the build (and of a saved profile): copies of the part's
// summary at the moment it was added, so it outlives catalogue reloads.
struct SelectedBuildPart {
    std::string part_id;   // decimal catalogue id
    std::string category;  // browser category key
    std::string name;
    std::string specs;
    float cost = 0.0f;
};

// A cost as a finite float: beyond the float range it is clamped to the
// largest float of its sign, and not-a-number is 0. JSON has no infinity,
// so an infinite cost could be written but never read back.
inline float finiteCost(double value) {
    if (std::isnan(value)) return 0.0f;
    constexpr double kTop = std::numeric_limits<float>::max();
    if (value > kTop) return std::numeric_limits<float>::max();
    if (value < -kTop) return std::numeric_limits<float>::lowest();
    return static_cast<float>(value);
}

// The estimated cost: the parts' costs summed in list order in single
// precision, kept finite at every step.
inline float buildCostOf(const std::vector<SelectedBuildPart>& parts) {
    float total = 0.0f;
    for (const auto& p : parts) total = finiteCost(total + p.cost);
    return total;
}

// The build summary's cost line: the sum of new prices, naming the parts
// it could not count for want of one ("Est. Cost (new prices):  $1200").
std::string buildCostText(const std::vector<SelectedBuildPart>& parts, float total);

}  // namespace velmok::ui::panels
