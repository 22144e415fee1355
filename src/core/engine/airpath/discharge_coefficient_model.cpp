/*
 * Gives the discharge coefficient for a lift over diameter, from a constant, a fitted curve or a
 * table. The curve and table models check their data when constructed, so calculate, which may run
 * for many crank steps, does not. clone builds an equal model through the same constructor,
 * letting an owner that holds the base type copy it. The built-in head tables become ordinary
 * table models.
 */
#include "core/engine/airpath/discharge_coefficient_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velmok::core::engine::airpath {

namespace {

void checkPeak(double peakCd) {
    if (peakCd < 0.3 || peakCd > 0.8) throw std::invalid_argument("Peak Cd must be in range [0.3, 0.8]");
}

}  // namespace

std::unique_ptr<DischargeCoefficientModel> ConstantCdModel::clone() const {
    return std::make_unique<ConstantCdModel>(cd_);
}

EmpiricalCdModel::EmpiricalCdModel(double peakCd) : peakCd_(peakCd) { checkPeak(peakCd_); }

double EmpiricalCdModel::calculate(double x) const {
    const double p = peakCd_;
    // The curve's fixed numbers belong to a peak of 0.65, and k rescales them to the requested
    // one; at a peak of 0.65 k is 1.
    const double k = p / 0.65;
    const double c = 0.6 * k;
    if (x < 0.0) x = 0.0;
    // A straight line from 0.35 k at zero lift to c at 0.05.
    if (x < 0.05) return 0.35 * k + (c - 0.35 * k) / 0.05 * x;
    if (x < 0.25) {
        // z is 0 at L/D 0.15, where the exponential is 1 and the result is exactly the peak.
        const double z = (x - 0.15) / 0.1;
        return c + (p - c) * std::exp(-z * z);
    }
    // Starts at 0.62 k at L/D 0.25 and decays towards c without reaching a negative value.
    return c + (0.62 * k - c) * std::exp(-(x - 0.25) / 0.15);
}

std::unique_ptr<DischargeCoefficientModel> EmpiricalCdModel::clone() const {
    return std::make_unique<EmpiricalCdModel>(peakCd_);
}

InterpolatedCdModel::InterpolatedCdModel(std::vector<double> liftOverDiameter, std::vector<double> cd)
    : ld_(std::move(liftOverDiameter)), cd_(std::move(cd)) {
    if (ld_.size() != cd_.size()) throw std::invalid_argument("L/D ratios and Cd values must have same size");
    if (ld_.size() < 2) throw std::invalid_argument("At least 2 data points required for interpolation");
    // Strictly rising points keep the divisor in calculate above zero, and the negated test also
    // refuses a NaN.
    for (std::size_t i = 1; i < ld_.size(); ++i)
        if (!(ld_[i] > ld_[i - 1]))
            throw std::invalid_argument("L/D ratios must be sorted in ascending order and unique");
    if (ld_.front() < 0.0) throw std::invalid_argument("L/D ratios must be non-negative");
    for (double v : cd_)
        if (v < 0.0 || v > 0.9) throw std::invalid_argument("Cd values must be in range [0.0, 0.9]");
}

double InterpolatedCdModel::calculate(double x) const {
    // A NaN would pass the range tests and reach index 0, where i - 1 wraps around.
    if (std::isnan(x)) return x;
    if (x < 0.0) x = 0.0;
    // Returning here for the first point guarantees that i below is at least 1.
    if (x <= ld_.front()) return cd_.front();
    // Past its last point the port, not the valve curtain, limits the flow:
    // curtain area times Cd stays at the last point's, so more lift adds none.
    if (x > ld_.back()) return cd_.back() * ld_.back() / x;
    if (x == ld_.back()) return cd_.back();
    const auto it = std::lower_bound(ld_.begin(), ld_.end(), x);
    const std::size_t i = static_cast<std::size_t>(it - ld_.begin());
    // An exact hit returns the table value without rounding from the interpolation.
    if (ld_[i] == x) return cd_[i];
    return cd_[i - 1] + (x - ld_[i - 1]) / (ld_[i] - ld_[i - 1]) * (cd_[i] - cd_[i - 1]);
}

std::unique_ptr<DischargeCoefficientModel> InterpolatedCdModel::clone() const {
    return std::make_unique<InterpolatedCdModel>(ld_, cd_);
}

// The enumerator's value is the row number in kCd, so the rows must stay in the order of HeadType
// and a new type needs a row of its own.
std::unique_ptr<DischargeCoefficientModel> createCdModelForHeadType(HeadType type) {
    static constexpr std::array<double, 7> kLd{0.0, 0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
    static constexpr std::array<std::array<double, 7>, 5> kCd{{
        {0.0, 0.18, 0.32, 0.40, 0.44, 0.44, 0.42},  // economy_2v
        {0.0, 0.22, 0.38, 0.47, 0.52, 0.52, 0.50},  // performance_2v
        {0.0, 0.20, 0.36, 0.45, 0.50, 0.50, 0.48},  // economy_4v
        {0.0, 0.23, 0.39, 0.49, 0.54, 0.54, 0.52},  // performance_4v
        {0.0, 0.26, 0.43, 0.54, 0.60, 0.60, 0.58},  // high_port_4v
    }};
    const auto index = static_cast<std::int32_t>(type);
    // Stays empty for an unknown type, so the constructor sees 7 ratios against 0 coefficients and
    // throws.
    std::vector<double> cd;
    if (index >= 0 && index < static_cast<std::int32_t>(kCd.size()))
        cd.assign(kCd[static_cast<std::size_t>(index)].begin(), kCd[static_cast<std::size_t>(index)].end());
    // An unknown type has no Cd column, which the table model refuses.
    return std::make_unique<InterpolatedCdModel>(std::vector<double>(kLd.begin(), kLd.end()), std::move(cd));
}

}  // namespace velmok::core::engine::airpath
