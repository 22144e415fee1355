#pragma once

namespace velmok::forced_induction {

// Turbine efficiency from the blade-speed ratio (wheel tip speed over the
// isentropic spouting velocity): a parabola about the optimal ratio.
struct TurbineModel {
    double arRatio = 0.0;
    double wheelDiameter_m = 0.0;
    double trim = 0.0;
    double peakEfficiency = 0.0;
    double optimalVelocityRatio = 0.0;
    double curvature = 4.0;
    double dischargeCoefficient = 0.0;

    // Efficiency (fraction) within [0.25, 1] times the peak.
    double calculateEfficiency(double shaftSpeed_rpm, double inletTemperature_K, double inletPressure_Pa,
                               double outletPressure_Pa) const;
};

}  // namespace velmok::forced_induction
