/*
 * Tracks gas leaking past the piston rings, one crank degree per step call. The constructor turns
 * ring gaps into orifice areas and starts both lands and the crankcase at intake pressure. A step
 * finds the flows, integrates the pressures they change and adds to running totals, so calls must
 * follow crank order. Mode 1 chains three orifices through two land volumes; other modes use one
 * equivalent orifice and leave the land pressures untouched.
 */
#include "core/engine/thermodynamics/blowby_model.hpp"
#include "utils/physics/dry_air.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kR = utils::physics::dry_air::kGasConstant;
constexpr double kLandTemperature = 425.0;
constexpr double kMinLandPressure = 5e4;
constexpr double kMinCrankcasePressure = 80000.0;
constexpr double kMaxCrankcasePressure = 150000.0;
}  // namespace

BlowbyModel::BlowbyModel(const BlowbyConfig& config, double bore, double intakePressure)
    : config_(config), p1_(intakePressure), p2_(intakePressure), pcc_(intakePressure), bore_(bore) {
    // Clamped because rings and area_ hold three entries; a larger count would index past them.
    const int n = std::clamp(config_.ringCount, 0, 3);
    for (int i = 0; i < n; ++i) {
        const BlowbyRing& r = config_.rings[static_cast<std::size_t>(i)];
        // Linear in wear: the default first ring at wear 0.5 has a gap of 0.00575 of the bore.
        const double gap = r.gapPerBoreNew + (r.gapPerBoreWorn - r.gapPerBoreNew) * config_.wear;
        area_[static_cast<std::size_t>(i)] = gap * bore_ * r.axialWidth * r.dischargeCoefficient;
    }
}

double BlowbyModel::psiCompressible(double r, double gamma) {
    if (r >= 1.0) return 0.0;
    r = std::max(r, 0.0);
    const double critical = std::pow(2.0 / (gamma + 1.0), gamma / (gamma - 1.0));
    // At or below the critical ratio the flow is choked and no longer depends on downstream
    // pressure. For gamma 1.4 that ratio is 0.528 and the result stays near 0.685.
    if (r <= critical) {
        return std::sqrt(gamma * std::pow(2.0 / (gamma + 1.0), (gamma + 1.0) / (gamma - 1.0)));
    }
    const double v = 2.0 * gamma / (gamma - 1.0) *
                     (std::pow(r, 2.0 / gamma) - std::pow(r, (gamma + 1.0) / gamma));
    return std::sqrt(std::max(0.0, v));
}

// Signed flow from side a to side b through one orifice; the upstream side's pressure
// drives it, the given temperature sets the density.
double BlowbyModel::orifice(double area, double pA, double t, double pB, double gamma) const {
    if (!(area > 0.0) || !(t > 0.0)) return 0.0;
    const double s = std::sqrt(kR * t);
    if (pA > pB && pA > 0.0) return area * pA / s * psiCompressible(pB / pA, gamma);
    if (pB > pA && pB > 0.0) return -area * pB / s * psiCompressible(pA / pB, gamma);
    return 0.0;
}

double BlowbyModel::crankcaseUpdate(double inflow, double intakePressure, double dt) {
    if (!config_.dynamicCrankcase) return pcc_;
    double vent = 0.0;
    if (config_.ventEnabled && pcc_ > intakePressure) {
        // With the default coefficient, 10000 Pa of excess vents 2.5e-4 kg/s; the default cap is
        // reached at 20000 Pa.
        vent = std::min(config_.ventMaximum, (pcc_ - intakePressure) * config_.ventCoefficient);
        ventedMass_ += vent * dt;
    }
    pcc_ = std::clamp(pcc_ + kR * config_.crankcaseTemperature / config_.crankcaseVolume *
                                 (inflow - vent) * dt,
                      kMinCrankcasePressure, kMaxCrankcasePressure);
    return pcc_;
}

double BlowbyModel::step(double p, double t, double intakePressure, double gamma, double rpm,
                         int crankIndex) {
    // One crank degree lasts 1 / (6 rpm) seconds, about 27.8 microseconds at 6000 rpm, so rpm must
    // be positive.
    const double dt = 1.0 / (6.0 * rpm);
    double flow = 0.0;
    if (config_.mode == 1) {
        const double tLand =
            config_.dynamicCrankcase ? config_.crankcaseTemperature : kLandTemperature;
        // The three flows all use the pressures from the start of the step, so they must be
        // computed before p1_, p2_ or pcc_ changes.
        const double m1 = (p > 0.0 && t > 0.0) ? orifice(area_[0], p, t, p1_, gamma) : 0.0;
        const double m2 = orifice(area_[1], p1_, tLand, p2_, gamma);
        const double m3 = orifice(area_[2], p2_, tLand, pcc_, gamma);
        p1_ = std::min(2.0 * std::max(pcc_, p),
                       std::max(kMinLandPressure, p1_ + kR * tLand / config_.landVolume1 * (m1 - m2) * dt));
        // This cap sees the p1_ just updated above, while m2 and m3 still come from the old
        // pressures.
        p2_ = std::min(2.0 * std::max(pcc_, p1_),
                       std::max(kMinLandPressure, p2_ + kR * tLand / config_.landVolume2 * (m2 - m3) * dt));
        crankcaseUpdate(m3, intakePressure, dt);
        flow = m1;
    } else {
        if (p > pcc_ && t > 0.0) {
            double inverseSquares = 0.0;
            const int n = std::clamp(config_.ringCount, 0, 3);
            for (int i = 0; i < n; ++i) {
                const double a = area_[static_cast<std::size_t>(i)];
                if (a > 0.0) inverseSquares += 1.0 / (a * a);
            }
            // Orifices in series combine as 1/A^2 = sum of 1/a^2: two equal areas a act as 0.707
            // a.
            const double aEff = inverseSquares > 0.0 ? 1.0 / std::sqrt(inverseSquares) : 0.0;
            flow = aEff * p / std::sqrt(kR * t) * psiCompressible(pcc_ / p, gamma);
        }
        crankcaseUpdate(flow, intakePressure, dt);
    }
    const double mass = flow * dt;
    // Back-flow is left out of the total but still counts towards the peak through its magnitude.
    if (mass > 0.0) cumulativeMass_ += mass;
    if (std::abs(flow) > peakMassFlow_) {
        peakMassFlow_ = std::abs(flow);
        peakCrankIndex_ = crankIndex;
    }
    pressureSum_ += pcc_;
    ++stepCount_;
    return mass;
}

double BlowbyModel::meanCrankcasePressure() const {
    return stepCount_ > 0 ? pressureSum_ / stepCount_ : config_.crankcasePressure;
}

}  // namespace velmok::core::engine::thermodynamics
