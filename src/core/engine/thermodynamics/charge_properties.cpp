/*
 * Gives heat capacity and sensible energy of unburned mixture and combustion products as
 * closed-form functions of temperature. The constructor prepares the mixture's coefficients and
 * both reference offsets; afterwards the methods only read them. Each energy is the integral of
 * its matching cv from 0 K, less the offset, so a change to a cv formula must be carried into its
 * integral.
 */
#include "core/engine/thermodynamics/charge_properties.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::core::engine::thermodynamics {

namespace {
// Range the species polynomials are fitted for.
constexpr double kPolyLow = 200.0;
constexpr double kPolyHigh = 1000.0;
// Products: gamma - 1 = 0.35 - 5e-5 (T - 300) between 300 K and 4300 K, constant outside.
constexpr double kBurnedLow = 300.0;
constexpr double kBurnedHigh = 4300.0;
constexpr double kBurnedSlope = 5e-5;
constexpr double kBurnedG1Low = 0.35;
constexpr double kBurnedG1High = 0.15;

double poly(const std::array<double, 5>& a, double t) {
    return a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * a[4])));
}

// Antiderivative of the polynomial, zero at T = 0.
double polyIntegral(const std::array<double, 5>& a, double t) {
    return t * (a[0] + t * (a[1] / 2.0 + t * (a[2] / 3.0 + t * (a[3] / 4.0 + t * a[4] / 5.0))));
}

// At 2300 K this gives 0.25, hence a burned cv of 290.7 / 0.25 = 1162.8 J/(kg K).
double burnedG1(double t) {
    return std::clamp(kBurnedG1Low - kBurnedSlope * (t - kBurnedLow), kBurnedG1High, kBurnedG1Low);
}
}  // namespace

ChargeProperties::ChargeProperties(const UnburnedGasProperties& unburned)
    : unburnedR_(unburned.gasConstant), cvOverR_(unburned.mixtureCpOverR()) {
    // For an ideal gas cv/R = cp/R - 1, so only the constant term changes.
    cvOverR_[0] -= 1.0;
    cvOverRLow_ = poly(cvOverR_, kPolyLow);
    // Already has the antiderivative at 200 K taken off, so adding polyIntegral(T) makes the
    // energy continuous there.
    energyOverRAtLow_ = cvOverRLow_ * kPolyLow - polyIntegral(cvOverR_, kPolyLow);
    integralCoefficients_ = {cvOverR_[1] / 2.0, cvOverR_[2] / 3.0, cvOverR_[3] / 4.0};
    // Must follow the assignments above, whose results unburnedEnergyFromZero reads.
    unburnedOffset_ = unburnedEnergyFromZero(kReferenceTemperature);
    burnedOffset_ = burnedEnergyFromZero(kReferenceTemperature);
}

double ChargeProperties::unburnedCv(double t) const {
    return unburnedR_ * poly(cvOverR_, std::clamp(t, kPolyLow, kPolyHigh));
}

double ChargeProperties::unburnedEnergyFromZero(double t) const {
    const double low = cvOverRLow_;
    if (t <= kPolyLow) return unburnedR_ * low * t;
    const double atLow = energyOverRAtLow_;
    if (t <= kPolyHigh) {
        // polyIntegral with the mixture's own coefficients divided out once,
        // term for term the same arithmetic.
        const std::array<double, 3>& c = integralCoefficients_;
        // The last term stays (t * a4) / 5 because a stored a4 / 5 could round differently.
        const double integral = t * (cvOverR_[0] + t * (c[0] + t * (c[1] + t * (c[2] + t * cvOverR_[4] / 5.0))));
        return unburnedR_ * (atLow + integral);
    }
    // Above 1000 K cv is held constant, so the energy grows linearly from its value there.
    return unburnedR_ * (atLow + polyIntegral(cvOverR_, kPolyHigh) + poly(cvOverR_, kPolyHigh) * (t - kPolyHigh));
}

double ChargeProperties::unburnedEnergy(double t) const { return unburnedEnergyFromZero(t) - unburnedOffset_; }

double ChargeProperties::burnedCv(double t) const { return kBurnedGasConstant / burnedG1(t); }

double ChargeProperties::burnedEnergyFromZero(double t) const {
    constexpr double r = kBurnedGasConstant;
    if (t <= kBurnedLow) return r / kBurnedG1Low * t;
    // Integral of R / (g1(300) - c (T - 300)) dT = (R / c) ln(g1(300) / g1(T)).
    const double below = r / kBurnedG1Low * kBurnedLow;
    // The logarithm is zero at 300 K, so this joins the linear branch without a jump.
    if (t <= kBurnedHigh) return below + r / kBurnedSlope * std::log(kBurnedG1Low / burnedG1(t));
    return below + r / kBurnedSlope * std::log(kBurnedG1Low / kBurnedG1High) + r / kBurnedG1High * (t - kBurnedHigh);
}

double ChargeProperties::burnedEnergy(double t) const { return burnedEnergyFromZero(t) - burnedOffset_; }

}  // namespace velmok::core::engine::thermodynamics
