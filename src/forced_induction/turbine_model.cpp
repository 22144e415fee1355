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
    const double d = r - optimalVelocityRatio;
    const double eta = peakEfficiency * (1.0 - curvature * d * d);
    // min/max rather than clamp: a negative peak must not make the bounds cross.
    return std::min(std::max(eta, 0.25 * peakEfficiency), peakEfficiency);
}

}  // namespace velmok::forced_induction
