#include "forced_induction/turbine_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "exhaust/exhaust_gas.hpp"

namespace velmok::forced_induction {

namespace {
constexpr double kTwoCp = 2.0 * exhaust::gas::kCp;
constexpr double kExpansionExponent = exhaust::gas::kIsentropicExponent;
}  // namespace

double TurbineModel::calculateEfficiency(double shaftSpeed_rpm, double inletTemperature_K, double inletPressure_Pa,
                                         double outletPressure_Pa) const {
    double r = 0.0;
    if (inletPressure_Pa > outletPressure_Pa && inletPressure_Pa > 0.0 && inletTemperature_K > 0.0) {
        const double spouting = std::sqrt(
            kTwoCp * inletTemperature_K * (1.0 - std::pow(outletPressure_Pa / inletPressure_Pa, kExpansionExponent)));
        if (spouting >= 1.0) r = (wheelDiameter_m / 2.0) * (2.0 * std::numbers::pi * shaftSpeed_rpm / 60.0) / spouting;
    }
    // A non-finite ratio (from non-finite inputs) counts as no expansion.
    if (!std::isfinite(r)) r = 0.0;
    // The parabola's torque (efficiency / ratio, at a given expansion) peaks at the ratio
    // rTorque and falls towards slower blades. A real wheel's torque does not fall as it
    // slows: the gas enters with the swirl the volute gives it, slower blades take more of
    // it out, and Euler's equation gives a torque that grows as the blade speed falls.
    // Below rTorque the efficiency falls in proportion to the ratio (the tangent from the
    // origin), which holds the torque there; otherwise a rotor could come to rest at two
    // speeds in the same exhaust flow.
    const double rTorqueSquared = curvature > 0.0 ? optimalVelocityRatio * optimalVelocityRatio - 1.0 / curvature : 0.0;
    const double rTorque = rTorqueSquared > 0.0 ? std::sqrt(rTorqueSquared) : 0.0;
    const double d = std::max(r, rTorque) - optimalVelocityRatio;
    double eta = peakEfficiency * (1.0 - curvature * d * d);
    if (r < rTorque) eta *= r / rTorque;
    // min/max rather than clamp: a negative peak must not make the bounds cross.
    return std::min(std::max(eta, 0.25 * peakEfficiency), peakEfficiency);
}

}  // namespace velmok::forced_induction
