/*
 * Holds calibration tables over one or two axes and interpolates linearly in them. The
 * constructors taking data refuse anything the lookups could not divide by or index, so lookup
 * does no such checks itself and only handles the empty, default-constructed map and NaN queries.
 * Queries outside an axis get the value at its nearest end.
 */
#include "core/engine/ecu/calibration_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmok::core::engine::ecu {

namespace {

bool strictlyAscending(const std::vector<double>& a) {
    // Written as i + 1 < size because size() - 1 would wrap around for an empty vector.
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        // Equal neighbours fail too, since lookup divides by the distance between them.
        if (!(a[i] < a[i + 1])) return false;
    }
    return true;
}

bool allFinite(const std::vector<double>& a) {
    return std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); });
}

// First index whose axis value is not less than x, kept in [1, size-1].
std::size_t upperIndex(const std::vector<double>& a, double x) {
    // The clamp keeps both i - 1 and i valid: an x equal to the first axis point finds index 0,
    // which is raised to 1. It needs at least 2 points, or the upper limit would fall below the
    // lower one.
    auto i = static_cast<std::size_t>(std::lower_bound(a.begin(), a.end(), x) - a.begin());
    return std::clamp<std::size_t>(i, 1, a.size() - 1);
}

}  // namespace

CalibrationMap1D::CalibrationMap1D(std::vector<double> axis, std::vector<double> values)
    : axis_(std::move(axis)), values_(std::move(values)) {
    // The checks read the members, because the parameters have already been moved from.
    if (axis_.size() != values_.size()) {
        throw std::invalid_argument("CalibrationMap1D: axis and values must have same size");
    }
    if (axis_.size() < 2) {
        throw std::invalid_argument("CalibrationMap1D: need at least 2 points");
    }
    // A NaN entry would defeat the ordering test and poison every lookup.
    if (!allFinite(axis_) || !allFinite(values_)) {
        throw std::invalid_argument("CalibrationMap1D: axis and values must be finite numbers");
    }
    if (!strictlyAscending(axis_)) {
        throw std::invalid_argument("CalibrationMap1D: axis must be sorted ascending");
    }
}

double CalibrationMap1D::lookup(double x) const {
    if (axis_.empty()) return 0.0;
    // NaN fails both end comparisons below, so it is answered before the search.
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x <= axis_.front()) return values_.front();
    if (x >= axis_.back()) return values_.back();
    // With axis 1000, 2000, values 10, 20 and x = 1500, i is 1 and the result is 10 + 0.5 * 10 =
    // 15.
    const std::size_t i = upperIndex(axis_, x);
    return values_[i - 1] +
           (x - axis_[i - 1]) / (axis_[i] - axis_[i - 1]) * (values_[i] - values_[i - 1]);
}

CalibrationMap2D::CalibrationMap2D(std::vector<double> rpmAxis, std::vector<double> secondAxis,
                                   std::vector<std::vector<double>> rows)
    : rpm_axis_(std::move(rpmAxis)), second_axis_(std::move(secondAxis)), rows_(std::move(rows)) {
    if (rpm_axis_.size() < 2 || second_axis_.size() < 2) {
        throw std::invalid_argument("CalibrationMap2D: need at least 2 points per axis");
    }
    if (rows_.size() != rpm_axis_.size()) {
        throw std::invalid_argument("CalibrationMap2D: values row count must match rpm axis size");
    }
    // Every row must have the full width, as lookup indexes rows_ with positions found on
    // second_axis_.
    for (const auto& row : rows_) {
        if (row.size() != second_axis_.size()) {
            throw std::invalid_argument(
                "CalibrationMap2D: values column count must match load axis size");
        }
    }
    bool finite = allFinite(rpm_axis_) && allFinite(second_axis_);
    for (const auto& row : rows_) finite = finite && allFinite(row);
    if (!finite) {
        throw std::invalid_argument("CalibrationMap2D: axes and values must be finite numbers");
    }
    if (!strictlyAscending(rpm_axis_)) {
        throw std::invalid_argument("CalibrationMap2D: rpm axis must be sorted ascending");
    }
    if (!strictlyAscending(second_axis_)) {
        throw std::invalid_argument("CalibrationMap2D: load axis must be sorted ascending");
    }
}

double CalibrationMap2D::lookup(double rpm, double second) const {
    if (rpm_axis_.empty() || second_axis_.empty()) return 0.0;
    if (std::isnan(rpm) || std::isnan(second)) return std::numeric_limits<double>::quiet_NaN();
    // Clamping the query instead of returning early lets one axis be out of range while the other
    // still interpolates. It also keeps both blend fractions within 0 to 1.
    const double r = std::clamp(rpm, rpm_axis_.front(), rpm_axis_.back());
    const double s = std::clamp(second, second_axis_.front(), second_axis_.back());
    const std::size_t i = upperIndex(rpm_axis_, r);
    const std::size_t j = upperIndex(second_axis_, s);
    const double t = (s - second_axis_[j - 1]) / (second_axis_[j] - second_axis_[j - 1]);
    const auto& lo = rows_[i - 1];
    const auto& hi = rows_[i];
    // Both rows are blended with the same t, as they share the second axis; speed then decides
    // between u and w.
    const double u = lo[j - 1] + (lo[j] - lo[j - 1]) * t;
    const double w = hi[j - 1] + (hi[j] - hi[j - 1]) * t;
    return u + (w - u) * (r - rpm_axis_[i - 1]) / (rpm_axis_[i] - rpm_axis_[i - 1]);
}

}  // namespace velmok::core::engine::ecu
