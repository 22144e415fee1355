#include "core/engine/thermodynamics/diesel_combustion_strategy.hpp"

#include <algorithm>
#include <cmath>

#include "core/engine/thermodynamics/cycle_fast_math.hpp"

namespace velmok::core::engine::thermodynamics::diesel {

namespace {
constexpr double kUniversalGasConstant = 8.314;
constexpr double kInjectionRate = 0.025;  // kg/s of the injector
// 1/17190 mol/J: reference of the Arrhenius term of the delay correlation.
constexpr double kDelayReference = 5.817335660267598e-05;
constexpr double kMinDelayMs = 1e-3;
// Pressure exponent of the ignition delay measured in constant-volume bombs, and the
// pressure (bar) at which the fitted relation's own sensitivity, 0.63 p / (p - 12.4), equals it.
constexpr double kDelayPressureExponent = 1.19;
constexpr double kDelayPowerLawJoint = kDelayPressureExponent * 12.4 / (kDelayPressureExponent - 0.63);
}  // namespace

DieselCombustionStrategy::DieselCombustionStrategy(double bore, double stroke,
                                                   double compressionRatio, double cetaneNumber,
                                                   double redlineRpm, double injectionBTDC,
                                                   double combustionEfficiency, double egrRate,
                                                   double watsonA, double watsonB, double watsonC,
                                                   double premixedShape, double diffusionShape)
    : bore_(bore),
      stroke_(stroke),
      compressionRatio_(compressionRatio),
      cetaneNumber_(cetaneNumber),
      redlineRpm_(redlineRpm),
      injectionBTDC_(injectionBTDC),
      watsonA_(watsonA),
      watsonB_(watsonB),
      watsonC_(watsonC),
      premixedShape_(premixedShape),
      diffusionShape_(diffusionShape),
      egrRate_(egrRate),
      combustionEfficiency_(combustionEfficiency),
      activationEnergy_(618840.0 / (cetaneNumber + 25.0)),
      injectionAngle_(360.0 - injectionBTDC) {}

double DieselCombustionStrategy::premixedFraction(double a, double b, double c, double phi,
                                                  double delayMs) {
    const double beta = 1.0 - a * std::pow(std::max(phi, 0.0), b) /
                                  std::pow(std::max(delayMs, kMinDelayMs), c);
    return std::clamp(beta, 0.04, 0.95);
}

void DieselCombustionStrategy::initializeCycle(double rpm, double, double, double phi, double,
                                               double trappedMass, double fuelMass) {
    rpm_ = rpm;
    phi_ = phi;
    fuelMass_ = fuelMass;
    airMass_ = trappedMass - fuelMass;
    phase_ = kBeforeInjection;
    burnedFraction_ = burnRate_ = startOfCombustion_ = ignitionDelay_ = 0.0;
    delayIntegral_ = 0.0;
    stepShare_ = 0.0;
    beta_ = 0.3;
    injectionDuration_ = std::clamp(rpm * 6.0 * fuelMass / kInjectionRate, 3.0, 60.0);
    meanPistonSpeed_ = 2.0 * stroke_ * rpm / 60.0;
}

void DieselCombustionStrategy::resetCycle() {
    phase_ = kBeforeInjection;
    stepShare_ = 0.0;
    delayIntegral_ = 0.0;
    burnedFraction_ = burnRate_ = 0.0;
}

void DieselCombustionStrategy::integrateDelay(double from, double span, double p, double t) {
    if (span <= 0.0) return;
    const double gain = span / std::max(0.1, ignitionDelayDegrees(p, t));
    if (delayIntegral_ + gain < 1.0) {
        delayIntegral_ += gain;
        return;
    }
    // Combustion starts where the integral reaches 1 inside the step: taking the step's
    // own angle would move the start in whole steps as the speed changes, and the torque
    // with it.
    startOfCombustion_ = from + span * (1.0 - delayIntegral_) / gain;
    stepShare_ = (from + span - startOfCombustion_) / span;
    delayIntegral_ = 1.0;
    ignitionDelay_ = startOfCombustion_ - injectionAngle_;
    const double delayMs = ignitionDelay_ / (6.0 * rpm_) * 1000.0;
    beta_ = premixedFraction(watsonA_, watsonB_, watsonC_, phi_, delayMs);
    premixedDuration_ = std::max(4.0, 0.8 * ignitionDelay_);
    diffusionDuration_ = std::clamp(1.5 * injectionDuration_ + 15.0, 30.0, 90.0);
    phase_ = kBurning;
}

double DieselCombustionStrategy::delayPressureFactor(double pBar) {
    if (pBar >= kDelayPowerLawJoint) return std::pow(21.2 / (pBar - 12.4), 0.63);
    // The fitted pressure term has a pole at 12.4 bar, where the delay of a low-compression
    // charge would become endless. Below the pressure where this factor's own logarithmic
    // slope reaches the delay's exponent measured in constant-volume bombs (-1.19), the factor
    // carries on as p^-1.19, matched in value and slope: a lower pressure still gives a finite
    // delay (a charge that expands first may still never ignite).
    static const double joint = std::pow(21.2 / (kDelayPowerLawJoint - 12.4), 0.63);
    return joint * std::pow(kDelayPowerLawJoint / std::max(pBar, 1e-3), kDelayPressureExponent);
}

double DieselCombustionStrategy::ignitionDelayDegrees(double p, double t) const {
    return (0.36 + 0.22 * meanPistonSpeed_) *
           std::exp(activationEnergy_ * (1.0 / (kUniversalGasConstant * t) - kDelayReference) *
                    delayPressureFactor(p / 1e5)) *
           (1.0 + egrDelayFactor_ * egrRate_);
}

void DieselCombustionStrategy::step(double theta, double dTheta, double p, double t, double,
                                    double) {
    stepShare_ = phase_ == kBurning ? 1.0 : 0.0;
    switch (phase_) {
        case kBeforeInjection: {
            burnRate_ = 0.0;
            if (theta + dTheta <= injectionAngle_) return;
            // The delay runs from the injection angle itself, not from the next step.
            phase_ = kIgnitionDelay;
            delayIntegral_ = 0.0;
            const double from = std::max(theta, injectionAngle_);
            integrateDelay(from, theta + dTheta - from, p, t);
            return;
        }
        case kIgnitionDelay:
            burnRate_ = 0.0;
            integrateDelay(theta, dTheta, p, t);
            return;
        case kBurning: {
            const double tSoc = theta - startOfCombustion_;
            if (tSoc <= 0.0) {
                burnRate_ = 0.0;
                return;
            }
            double fraction = 0.0;
            double rate = 0.0;
            const double c = wiebeC_;
            if (premixedDuration_ > 0.0) {
                const double x = tSoc / premixedDuration_;
                const double xm = fastmath::fastPow(x, premixedShape_);
                const double e = fastmath::fastExp(-c * xm * x);
                fraction += beta_ * (1.0 - e);
                rate += beta_ * c * (premixedShape_ + 1.0) / premixedDuration_ * xm * e;
            }
            if (diffusionDuration_ > 0.0) {
                const double x = tSoc / diffusionDuration_;
                const double xm = fastmath::fastPow(x, diffusionShape_);
                const double e = fastmath::fastExp(-c * xm * x);
                fraction += (1.0 - beta_) * (1.0 - e);
                rate += (1.0 - beta_) * c * (diffusionShape_ + 1.0) / diffusionDuration_ * xm * e;
            }
            const double previous = burnedFraction_;
            burnedFraction_ = std::clamp(fraction, 0.0, 1.0);
            burnRate_ = std::max(0.0, rate);
            if (burnedFraction_ >= 0.999) {
                // The burn ends inside this step, where the fraction passes 0.999.
                stepShare_ = std::clamp((0.999 - previous) / std::max(1e-12, burnedFraction_ - previous), 0.0, 1.0);
                phase_ = kFinished;
                burnedFraction_ = 1.0;
                burnRate_ = 0.0;
            }
            return;
        }
        default:
            burnRate_ = 0.0;
            return;
    }
}

}  // namespace velmok::core::engine::thermodynamics::diesel
