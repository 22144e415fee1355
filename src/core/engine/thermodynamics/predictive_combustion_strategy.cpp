#include "core/engine/thermodynamics/predictive_combustion_strategy.hpp"

#include <algorithm>
#include <cmath>

#include "core/engine/thermodynamics/cycle_fast_math.hpp"
#include "utils/physics/dry_air.hpp"

namespace velmok::core::engine::thermodynamics::predictive {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kR = utils::physics::dry_air::kGasConstant;
constexpr double kCpAir = 1005.0;
constexpr double kKernelTemperatureRise = 2200.0;  // K, spark kernel above the charge
constexpr double kFinishedFraction = 0.995;
constexpr int kSlices = 20;

// Area of the overlap of a circle of radius rho centred x from the bore axis with the
// bore circle of radius R.
double circleOverlap(double rho, double x, double radius) {
    if (radius >= rho + x) return kPi * rho * rho;
    if (x >= rho + radius) return 0.0;
    if (radius + x <= rho) return kPi * radius * radius;
    const double a1 = std::acos(std::clamp((rho * rho + x * x - radius * radius) / (2.0 * rho * x), -1.0, 1.0));
    const double a2 = std::acos(std::clamp((x * x + radius * radius - rho * rho) / (2.0 * x * radius), -1.0, 1.0));
    const double k = (x - rho + radius) * (rho + x - radius) * (rho - x + radius) * (rho + x + radius);
    return rho * rho * a1 + radius * radius * a2 - 0.5 * std::sqrt(std::max(0.0, k));
}
}  // namespace

PredictiveCombustionStrategy::PredictiveCombustionStrategy(
    double bore, double stroke, double tumbleRatio, double swirlRatio, double sparkEnergy,
    double sparkOffset, double sparkDepth, double zimontA, double productionConstant,
    double egrFraction, double sparkTimingBTDC)
    : bore_(bore),
      stroke_(stroke),
      sparkOffset_(sparkOffset),
      sparkDepth_(sparkDepth),
      tumbleRatio_(tumbleRatio),
      swirlRatio_(swirlRatio),
      sparkEnergy_(sparkEnergy),
      sparkTiming_(sparkTimingBTDC),
      zimontA_(zimontA),
      productionConstant_(productionConstant),
      egrFraction_(egrFraction),
      turbulence_(bore, stroke, productionConstant),
      cylinderRadius_(bore / 2.0),
      ignitionAngle_(360.0 - sparkTimingBTDC),
      pistonArea_(kPi * bore * bore / 4.0) {}

void PredictiveCombustionStrategy::setSparkTiming(double sparkTimingBTDC) {
    sparkTiming_ = sparkTimingBTDC;
    ignitionAngle_ = 360.0 - sparkTimingBTDC;
}

void PredictiveCombustionStrategy::initializeCycle(double rpm, double ivcPressure,
                                                   double ivcTemperature, double phi,
                                                   double residualFraction, double trappedMass,
                                                   double fuelMass) {
    ivcPressure_ = ivcPressure;
    ivcTemperature_ = ivcTemperature;
    rpm_ = rpm;
    phi_ = phi;
    residualFraction_ = residualFraction;
    ignitionAngle_ = 360.0 - sparkTiming_;
    trappedMassCap_ = trappedMass;
    fuelMass_ = fuelMass;
    turbulence_.initialize(rpm, tumbleRatio_);
    trappedMass_ = trappedMass;
    entrainedMass_ = burnedMass_ = kernelRadius_ = 0.0;
    kernelActive_ = ignited_ = finished_ = false;
    burnUpRate_ = flameRadius_ = burnedFraction_ = burnRate_ = 0.0;
    laminarSpeed_ = turbulentSpeed_ = stepShare_ = flameFraction_ = stepBurning_ = 0.0;
    stepDecay_ = 1.0;
}

void PredictiveCombustionStrategy::resetCycle() {
    turbulence_.reset();
    kernelRadius_ = 0.0;
    kernelActive_ = ignited_ = finished_ = false;
    entrainedMass_ = burnedMass_ = burnUpRate_ = flameRadius_ = 0.0;
    burnedFraction_ = burnRate_ = laminarSpeed_ = turbulentSpeed_ = stepShare_ = flameFraction_ = 0.0;
    stepBurning_ = 0.0;
    stepDecay_ = 1.0;
    trappedMass_ = 1.0;
}

double PredictiveCombustionStrategy::computeUnburnedTemp(double pressure) const {
    const double gamma = std::clamp(1.4 - 5e-5 * (ivcTemperature_ - 300.0), 1.2, 1.4);
    if (ivcPressure_ > 0.0) {
        const double tu = ivcTemperature_ *
                          fastmath::fastPow(pressure / ivcPressure_, (gamma - 1.0) / gamma);
        if (std::isfinite(tu)) return std::clamp(tu, 300.0, 1200.0);
    }
    return std::clamp(ivcTemperature_, 300.0, 1200.0);
}

double PredictiveCombustionStrategy::turbulentSpeed(double zimontA, double sl, double uPrime,
                                                    double length, double diffusivity) {
    if (uPrime < 1e-6) return sl;
    double zimont = sl;
    if (!(diffusivity < 1e-12 || length < 1e-8)) {
        zimont = zimontA * fastmath::fastPow(uPrime, 0.75) * std::sqrt(sl) *
                 fastmath::fastPow(diffusivity, -0.25) * fastmath::fastPow(length, 0.25);
    }
    const double thickness = diffusivity / sl;
    if (thickness >= 1e-10 && length >= 1e-10) {
        const double ka = fastmath::fastPow(uPrime / sl, 1.5) * std::sqrt(thickness / length);
        if (ka > 100.0) return sl;  // flamelets quenched: no turbulent gain
        if (ka > 1.0) return std::max(zimont / (1.0 + 0.2 * ka), sl);
        return std::max(zimont, sl);
    }
    return std::max(zimont, sl);
}

double PredictiveCombustionStrategy::flameVolume(double r, double radius, double x, double d,
                                                 double h) {
    if (r <= 0.0 || h <= 0.0) return 0.0;
    const double chamber = h * kPi * radius * radius;
    double v = 0.0;
    if (r <= d && r <= h - d) {
        v = 4.0 / 3.0 * kPi * r * r * r;
        if (r > radius - x) {
            const double c = r - (radius - x);
            v -= (c >= 2.0 * r) ? v : kPi / 3.0 * c * c * (3.0 * r - c);
        }
        v = std::max(v, 0.0);
    } else {
        const double zLo = std::max(d - r, 0.0);
        const double zHi = std::min(r + d, h);
        const double dz = (zHi - zLo) / kSlices;
        for (int i = 0; i < kSlices; ++i) {
            const double s = zLo + (i + 0.5) * dz - d;
            if (s * s < r * r) v += circleOverlap(std::sqrt(r * r - s * s), x, radius) * dz;
        }
        v = std::max(v, 0.0);
    }
    return std::min(v, chamber);
}

void PredictiveCombustionStrategy::step(double theta, double dTheta, double p, double temperature,
                                        double volume, double dVdTheta) {
    const double dVdt = dVdTheta * 2.0 * kPi * rpm_ / 60.0;
    stepShare_ = 0.0;
    // The spark and the end of the burn fall inside a step: only the part of the step
    // between them burns, so the burn moves smoothly with timing and speed.
    if (theta + dTheta <= ignitionAngle_) {
        turbulence_.step(dTheta, rpm_, volume, dVdt, temperature, p);
        return;
    }
    if (finished_) {
        burnRate_ = 0.0;
        return;
    }
    double burning = dTheta;  // degrees of this step after the spark
    if (!ignited_) {
        ignited_ = true;
        burning = std::min(dTheta, theta + dTheta - ignitionAngle_);
        const double rhoU = p / (kR * computeUnburnedTemp(p));
        kernelRadius_ = std::cbrt(3.0 * sparkEnergy_ / (rhoU * 4.0 * kPi * kCpAir * kKernelTemperatureRise));
        kernelActive_ = true;
        flameRadius_ = kernelRadius_;
    }
    const double dt = burning / (6.0 * rpm_);

    const double tu = computeUnburnedTemp(p);
    turbulence_.step(dTheta, rpm_, volume, dVdt, tu, p);
    const double gammaU = std::min(1.4, 1.4 - 5e-5 * (tu - 300.0));
    const double rhoU = p / (kR * tu);

    const double dphi = phi_ - flame_.phiM;
    const double sl0 = flame_.bM + flame_.bPhi * dphi * dphi;
    const double alpha = flame_.alpha0 + flame_.alpha1 * (phi_ - 1.0);
    const double beta = flame_.beta0 + flame_.beta1 * (phi_ - 1.0);
    laminarSpeed_ = std::clamp(sl0 * fastmath::fastPow(tu / 298.0, alpha) *
                                   fastmath::fastPow(p / 101325.0, beta) *
                                   (1.0 - 0.9 * (residualFraction_ + egrFraction_)),
                               0.01, 4.0);

    const double uPrime = turbulence_.intensity();
    const double length = turbulence_.integralLength();
    const double diffusivity = 0.026 * fastmath::fastPow(tu / 300.0, 0.75) /
                               (kR * gammaU / (gammaU - 1.0) * rhoU);
    turbulentSpeed_ = turbulentSpeed(zimontA_, laminarSpeed_, uPrime, length, diffusivity);

    // The young kernel burns laminar; it becomes turbulent once larger than the eddies.
    double f = 0.0;
    if (length > 0.0) {
        const double q = flameRadius_ / length;
        f = fastmath::fastExp(-q * q);
    }
    const double sEff = f * laminarSpeed_ + (1.0 - f) * turbulentSpeed_;

    const double rhoB = std::max(0.1, p / ((tu + 1800.0) * 288.0));
    const double height = volume / pistonArea_;
    const double reach = std::max(height - sparkDepth_, sparkDepth_);
    const double rMax = std::sqrt((cylinderRadius_ + sparkOffset_) * (cylinderRadius_ + sparkOffset_) + reach * reach);
    // The front runs at the flame speed plus the push of the expanding burned gas behind it.
    flameRadius_ = std::min(rMax, flameRadius_ + rhoU / rhoB * sEff * dt);

    // The flame's volume holds the charge it has swept, expanded to burned-gas density; the
    // rest of the chamber holds the unswept charge at unburned density. Counting the flame's
    // volume at unburned density would let the front sweep the charge ρu/ρb times too fast.
    const double vFlame = flameVolume(flameRadius_, cylinderRadius_, sparkOffset_, sparkDepth_, height);
    const double chamber = height * kPi * cylinderRadius_ * cylinderRadius_;
    const double share = chamber > 0.0 ? std::clamp(vFlame / chamber, 0.0, 1.0) : 0.0;
    const double expansion = rhoU / rhoB;
    const double swept = share / (expansion * (1.0 - share) + share);
    entrainedMass_ = std::min(trappedMassCap_, std::max(entrainedMass_, swept * trappedMass_));

    // Burn-up of the entrained charge behind the front over the Taylor-eddy time, solved
    // exactly over the step: the unburned entrained mass decays as exp(-t / tau).
    const double tau = laminarSpeed_ > 1e-6 ? turbulence_.taylorMicroscale() / laminarSpeed_ : 1e6;
    double stepFraction = 0.0;
    stepDecay_ = 1.0;
    if (trappedMass_ > 0.0 && dt > 0.0) {
        const double unburnedEntrained = std::max(0.0, entrainedMass_ - burnedMass_);
        stepDecay_ = std::exp(-dt / std::max(1e-7, tau));
        const double burned = unburnedEntrained * (1.0 - stepDecay_);
        burnedMass_ = std::min(entrainedMass_, burnedMass_ + burned);
        stepFraction = burned / trappedMass_;
        burnUpRate_ = burned / dt;
    }
    const double previous = burnedFraction_;
    burnedFraction_ = trappedMass_ > 0.0 ? burnedMass_ / trappedMass_ : 0.0;
    flameFraction_ = burnedFraction_;
    stepShare_ = burning / dTheta;
    stepBurning_ = stepShare_;
    if (burnedFraction_ >= kFinishedFraction) {
        // The last traces of charge burn out with the flame: release them now so that
        // no fuel energy is lost to the cut-off. The flame ends where the fraction passes
        // the finishing mark inside the step.
        finished_ = true;
        const double through = (kFinishedFraction - previous) / std::max(1e-12, burnedFraction_ - previous);
        stepShare_ *= std::clamp(through, 0.0, 1.0);
        stepFraction = 1.0 - previous;
        burnedFraction_ = 1.0;
    }
    burnRate_ = dTheta > 0.0 ? stepFraction / dTheta : 0.0;
}

double PredictiveCombustionStrategy::flameShareOfStepBelow(double fraction, double start) const {
    const double end = flameFraction_;
    if (!(end > fraction)) return 1.0;
    if (!(fraction > start)) return 0.0;
    // Over the burning part of the step the burned fraction rises as start + (end - start)
    // (1 - e^(-s/tau)) / (1 - q) with q = e^(-dt/tau): solved for the time it passes
    // `fraction`. A linear share would misplace the crossing of the fast-decaying tail.
    const double q = stepDecay_;
    double part = (fraction - start) / (end - start);
    if (q > 0.0 && q < 1.0 - 1e-12) part = std::log1p(-part * (1.0 - q)) / std::log(q);
    return std::clamp(1.0 - stepBurning_ + stepBurning_ * part, 0.0, 1.0);
}

}  // namespace velmok::core::engine::thermodynamics::predictive
