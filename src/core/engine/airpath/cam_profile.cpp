/*
 * Builds tables of valve lift against crank angle and reads them back. Both factories sample a
 * lobe at whole degrees from 0 to 360 by wrapping each angle relative to the centreline, then hand
 * the samples to the constructor. Its checks are what allow the lookup to search without testing
 * the table again. eventAtLift works on bare vectors, so it also serves tables that never became a
 * profile.
 */
#include "core/engine/airpath/cam_profile.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "utils/interpolation/interpolation.hpp"

namespace velmok::core::engine::airpath {

namespace {

// One point more than 360, so that 0 and 360 both exist and an angle such as 359.5 still has a
// neighbour on each side.
constexpr int kProfilePoints = 361;

// Clamped linear interpolation in a table validated at construction (the
// lift lookup runs at every crank step, so it does not re-check the table).
double clampedInterpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
    if (xs.size() == 1) return ys.front();
    // A NaN would pass both end tests and make lower_bound return index 0, so i - 1 below would
    // wrap around.
    if (std::isnan(x)) return x;
    if (x <= xs.front()) return ys.front();
    if (x >= xs.back()) return ys.back();
    // The end tests leave x strictly inside the table, so i is at least 1 and below the size.
    const auto it = std::lower_bound(xs.begin(), xs.end(), x);
    const std::size_t i = static_cast<std::size_t>(it - xs.begin());
    const double x0 = xs[i - 1];
    const double x1 = xs[i];
    // Angles less than 1e-9 apart take the earlier lift instead of dividing by a gap near zero.
    if (std::abs(x1 - x0) < 1e-9) return ys[i - 1];
    return ys[i - 1] + (x - x0) / (x1 - x0) * (ys[i] - ys[i - 1]);
}

// Wraps an angle into [-180, 180]; fmod keeps a huge or infinite centreline
// from spinning a subtraction loop (a non-finite angle stays NaN: no lift).
double wrapDegrees(double x) {
    x = std::fmod(x, 360.0);
    if (x > 180.0) x -= 360.0;
    if (x < -180.0) x += 360.0;
    return x;
}

}  // namespace

CamProfile::CamProfile(std::vector<double> angles, std::vector<double> lifts)
    : angles_(std::move(angles)), lifts_(std::move(lifts)) {
    if (angles_.empty() || lifts_.empty())
        throw std::invalid_argument("CamProfile: angles and lifts cannot be empty");
    if (angles_.size() != lifts_.size())
        throw std::invalid_argument("CamProfile: angles and lifts must have same size");
    // Equal neighbouring angles pass; a decrease is refused because the binary search in the
    // lookup needs sorted angles.
    for (std::size_t i = 1; i < angles_.size(); ++i)
        if (angles_[i] < angles_[i - 1])
            throw std::invalid_argument("CamProfile: angles must be sorted in ascending order");
    for (double l : lifts_)
        if (l < 0.0) throw std::invalid_argument("CamProfile: lifts must be non-negative");
    // A NaN passes the order and sign checks above and would poison every lookup.
    for (std::size_t i = 0; i < angles_.size(); ++i)
        if (!std::isfinite(angles_[i]) || !std::isfinite(lifts_[i]))
            throw std::invalid_argument("CamProfile: angles and lifts must be finite numbers");
}

CamProfile CamProfile::fromParameters(double duration_deg, double maxLift_m, double thresholdLift_m,
                                      double centerline_deg, double seatExtension_deg) {
    const double D = duration_deg;
    const double L = maxLift_m;
    const double t = thresholdLift_m;
    if (D <= 0.0 || D > 360.0) throw std::invalid_argument("Duration must be between 0 and 360 degrees");
    if (L <= 0.0) throw std::invalid_argument("Max lift must be positive");
    if (t <= 0.0 || t >= L) throw std::invalid_argument("Threshold must be between 0 and max lift");
    // Setting the lobe formula equal to t at a = D / 2 gives ((D / 2) / h)^n = 1 - sqrt(t / L),
    // which is b.
    const double b = 1.0 - std::sqrt(t / L);
    // Written as a negated range so that a NaN threshold or lift, which slips through the
    // comparisons above, is refused here.
    if (!(b > 0.0 && b < 1.0))
        throw std::invalid_argument("Invalid threshold/maxLift ratio for profile generation");
    const double h = (D + seatExtension_deg) / 2.0;
    // D 240, seat 60, t 1.27 mm and L 10 mm give h 150, b 0.644 and n about 1.97. A zero seat
    // extension makes the divisor log(1) = 0 and a negative one turns n negative; the range test
    // refuses both.
    const double n = std::log(b) / std::log((D / 2.0) / h);
    if (!(n > 0.0 && n <= 10.0))
        throw std::invalid_argument("Computed polynomial exponent out of valid range");

    std::vector<double> angles(kProfilePoints);
    std::vector<double> lifts(kProfilePoints);
    for (int i = 0; i < kProfilePoints; ++i) {
        // Wrapping lets a lobe run across the ends of the table: with the centreline at 10, sample
        // 350 is 340 degrees away, which becomes -20 and lies on the opening side.
        const double x = wrapDegrees(static_cast<double>(i) - centerline_deg);
        const double a = std::abs(x);
        double lift = 0.0;
        // Beyond h the term in brackets turns negative and its square would rise again, so the
        // lift there stays zero.
        if (a <= h) {
            const double s = 1.0 - std::pow(a / h, n);
            lift = L * s * s;
        }
        angles[i] = static_cast<double>(i);
        lifts[i] = lift;
    }
    return CamProfile(std::move(angles), std::move(lifts));
}

CamProfile CamProfile::fromLobeTable(const std::vector<double>& tableAngles,
                                     const std::vector<double>& tableLifts, double centerline_deg,
                                     double targetMaxLift_m) {
    if (tableAngles.empty() || tableLifts.empty())
        throw std::invalid_argument("fromLobeTable: angles and lifts cannot be empty");
    if (tableAngles.size() != tableLifts.size())
        throw std::invalid_argument("fromLobeTable: angles and lifts must have same size");
    for (std::size_t i = 1; i < tableAngles.size(); ++i)
        if (tableAngles[i] < tableAngles[i - 1])
            throw std::invalid_argument("fromLobeTable: angles must be sorted ascending");
    // These limits match the range of wrapDegrees; a point outside them could not be reached by a
    // sample.
    if (tableAngles.front() < -180.0 || tableAngles.back() > 180.0)
        throw std::invalid_argument("fromLobeTable: angles must lie within [-180, 180]");
    double largest = 0.0;
    for (double l : tableLifts) {
        if (l < 0.0) throw std::invalid_argument("fromLobeTable: lifts must be non-negative");
        largest = std::max(largest, l);
    }
    // An all-zero table would make the scale below divide by zero.
    if (largest <= 0.0) throw std::invalid_argument("fromLobeTable: table has no positive lift");

    // A largest lift of 8 and a target of 10 scale by 1.25; without a positive target the lifts
    // keep their measured size.
    const double scale = targetMaxLift_m > 0.0 ? targetMaxLift_m / largest : 1.0;
    std::vector<double> angles(kProfilePoints);
    std::vector<double> lifts(kProfilePoints);
    for (int i = 0; i < kProfilePoints; ++i) {
        const double x = wrapDegrees(static_cast<double>(i) - centerline_deg);
        double lift = 0.0;
        // Outside the measured span the lift is zero, even when the table ends on a positive lift.
        if (x >= tableAngles.front() && x <= tableAngles.back())
            lift = std::max(0.0, utils::interpolation::interpolate1D(tableAngles, tableLifts, x, true) * scale);
        angles[i] = static_cast<double>(i);
        lifts[i] = lift;
    }
    return CamProfile(std::move(angles), std::move(lifts));
}

double CamProfile::liftAt(double angle_deg) const { return clampedInterpolate(angles_, lifts_, angle_deg); }

// Finds the first and last samples at or above the lift, then interpolates towards the neighbour
// just outside each. Angles 0, 10, 20, 30 with lifts 0, 2, 2, 0 and a lift of 1 open at 5 and
// close at 25. A dip below the lift between those samples still counts as part of the span.
LiftEvent eventAtLift(const std::vector<double>& angles, const std::vector<double>& lifts, double lift) {
    LiftEvent e;
    const std::size_t n = std::min(angles.size(), lifts.size());
    // The value n means that no sample has reached the lift yet.
    std::size_t first = n;
    std::size_t last = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (lifts[i] >= lift) {
            if (first == n) first = i;
            last = i;
        }
    }
    if (first == n) return e;
    auto crossing = [&](std::size_t below, std::size_t above) {
        const double span = lifts[above] - lifts[below];
        const double t = span != 0.0 ? (lift - lifts[below]) / span : 1.0;
        return angles[below] + t * (angles[above] - angles[below]);
    };
    // A table that already starts or ends at or above the lift has no neighbour to interpolate
    // with, so its edge angle is used.
    e.opening_deg = first > 0 ? crossing(first - 1, first) : angles[first];
    e.closing_deg = last + 1 < n ? crossing(last + 1, last) : angles[last];
    e.found = true;
    return e;
}

}  // namespace velmok::core::engine::airpath
