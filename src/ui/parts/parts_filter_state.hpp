#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "database/part_filter.hpp"

namespace velmok::ui::panels {

// The advanced-filter inputs as typed. Zero (or empty) sets no criterion;
// nothing is clamped and a minimum above its maximum is passed on as it is.
struct PartsFilterState {
    std::string manufacturer;
    float minPrice = 0.0f;  // dollars, new or used
    float maxPrice = 0.0f;
    float minDuration = 0.0f;  // intake degrees at 0.050 in lift
    float maxDuration = 0.0f;
    float minLsa = 0.0f;  // degrees
    float maxLsa = 0.0f;
    float minChamberCc = 0.0f;
    float maxChamberCc = 0.0f;
    std::int32_t valvesPerCylinder = 0;
    float minBore = 0.0f;  // mm
    float maxBore = 0.0f;
    float minStroke = 0.0f;  // mm
    float maxStroke = 0.0f;
    std::int32_t cylinders = 0;
    float minDisplacementCc = 0.0f;
    float maxDisplacementCc = 0.0f;
    float minRodLength = 0.0f;  // mm, centre to centre
    float maxRodLength = 0.0f;
    float minPistonBore = 0.0f;  // mm
    float maxPistonBore = 0.0f;
    float minBoostPsi = 0.0f;
    float maxBoostPsi = 0.0f;
};

// Whether "Apply Filters" counts the filters as active: a maker chosen or any
// number not zero (negative numbers count, though they set no criterion).
bool filterStateHasInput(const PartsFilterState& state);

// The catalogue filter for one browser category key: the maker and price
// bounds for every key, then the bounds that belong to that category; empty
// when no criterion is set. Only values above zero become criteria.
std::optional<database::PartFilter> filterForCategory(const PartsFilterState& state, const std::string& categoryKey);

}  // namespace velmok::ui::panels
