/*
 * Treats a turbine as one orifice and inverts its flow: searchExhaustPressure calls
 * turbineNozzleFlow repeatedly until the flow is within 2 % of the wanted one or the steps run
 * out. turbineNozzleArea gives the effective area both take. Nothing is kept between calls.
 */
#include "dyno/exhaust_back_pressure.hpp"

#include <algorithm>
#include <cmath>

#include "exhaust/exhaust_gas.hpp"

namespace velmok::dyno {

namespace {
using namespace exhaust::gas;
// sqrt(g) (2/(g+1))^((g+1)/(2(g-1))): the flow function once choked.
constexpr double kChokedFlowFunction = 0.6726284075267153;
constexpr int kMaxNewtonSteps = 8;
}  // namespace

double turbineNozzleArea(double arRatio, double wheelDiameter_m, double trim,
                         double dischargeCoefficient) {
    return 0.018 * arRatio * wheelDiameter_m * trim * dischargeCoefficient;
}

double turbineNozzleFlow(double p, double t, double pa, double area) {
    if (p <= pa || p <= 0.0 || t <= 0.0) {
        return 0.0;
    }
    const double r = pa / p;
    double psi = 0.0;
    if (r <= kCriticalPressureRatio) {
        psi = kChokedFlowFunction;
    } else {
        const double bracket = std::pow(r, kTwoOverGamma) - std::pow(r, kGammaPlusOneOverGamma);
        // Rounding near r = 1 could make the bracket negative, and its root would not be a number.
        psi = bracket > 0.0 ? std::sqrt(kTwoGammaOverGammaMinusOne * bracket) : 0.0;
    }
    return area * p / std::sqrt(kGasConstant * t) * psi;
}

double searchExhaustPressure(double m, double t, double pa, double area, long* evaluations) {
    long count = 0;
    double p = 1.5 * pa;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        const double flow = turbineNozzleFlow(p, t, pa, area);
        ++count;
        const double f = flow - m;
        if (std::abs(f) < 0.02 * m) {
            break;
        }
        const double p2 = 1.001 * p;
        const double d = (turbineNozzleFlow(p2, t, pa, area) - m - f) / (p2 - p);
        ++count;
        if (std::abs(d) < 1e-12) {
            // Dividing by a flat slope would throw the estimate far off, so the pressure is scaled
            // instead: half the wanted flow gives 1.5 p, and no flow doubles p.
            p = flow > 1e-6 ? (0.5 * m / flow + 0.5) * p : 2.0 * p;
        } else {
            p = p - f / d;
        }
        // At or below ambient the flow is zero and has no slope to follow, so the estimate is held
        // above it.
        p = std::max(p, 1.01 * pa);
    }
    if (evaluations != nullptr) {
        *evaluations += count;
    }
    return p;
}

}  // namespace velmok::dyno
