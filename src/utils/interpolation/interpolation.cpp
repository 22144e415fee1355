#include "utils/interpolation/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmok::utils::interpolation {

namespace {

constexpr double kCoincidentX = 1e-9;

double onSegment(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t i,
                 double x) {
    const double x0 = xs[i - 1];
    const double x1 = xs[i];
    const double y0 = ys[i - 1];
    const double y1 = ys[i];
    if (std::abs(x1 - x0) < kCoincidentX) {
        return y0;
    }
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

}  // namespace

double interpolate1D(const std::vector<double>& xData, const std::vector<double>& yData, double x,
                     bool clamp) {
    if (xData.size() != yData.size()) {
        throw std::invalid_argument("xData and yData must have same size");
    }
    if (xData.empty()) {
        throw std::invalid_argument("Cannot interpolate empty data");
    }
    const std::size_t n = xData.size();
    if (n == 1) {
        return yData[0];
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Written so that a not-a-number x value counts as out of order.
        if (!(xData[i] <= xData[i + 1])) {
            throw std::invalid_argument("xData must be sorted for interpolation");
        }
    }
    if (std::isnan(x)) {
        // No position in the table answers it; searching would step outside the lists.
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x <= xData.front()) {
        return clamp ? yData.front() : onSegment(xData, yData, 1, x);
    }
    if (x >= xData.back()) {
        if (clamp || std::abs(xData[n - 1] - xData[n - 2]) < kCoincidentX) {
            return yData.back();
        }
        return onSegment(xData, yData, n - 1, x);
    }
    // First x value not less than the query; here 1 <= i <= n - 1.
    const std::size_t i =
        static_cast<std::size_t>(std::lower_bound(xData.begin(), xData.end(), x) - xData.begin());
    return onSegment(xData, yData, i, x);
}

}  // namespace velmok::utils::interpolation
