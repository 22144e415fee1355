#pragma once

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

// The estimated cost: the parts' costs summed in list order in single precision.
inline float buildCostOf(const std::vector<SelectedBuildPart>& parts) {
    float total = 0.0f;
    for (const auto& p : parts) total += p.cost;
    return total;
}

}  // namespace velmok::ui::panels
