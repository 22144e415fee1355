#pragma once

#include <vector>

namespace velmok::utils::interpolation {

// Linear interpolation in a table given as an x list (ascending, equal
// neighbours allowed) and a y list. With clamp (what every caller passes) a query
// outside the table returns the end value; without it the end segments are
// extended linearly. A not-a-number query returns not-a-number.
// Throws std::invalid_argument for lists of different length, empty lists and
// unsorted (or not-a-number) x values.
double interpolate1D(const std::vector<double>& xData, const std::vector<double>& yData, double x,
                     bool clamp = true);

}  // namespace velmok::utils::interpolation
