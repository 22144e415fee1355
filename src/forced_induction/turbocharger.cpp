/*
 * Steps the wastegate controller and returns a turbocharger to its start-of-run state. The
 * controller carries its integral, filtered derivative and previous error from step to step, so a
 * run's reset covers it along with the rotor state.
 */
#include "forced_induction/turbocharger.hpp"

#include <algorithm>

namespace velmok::forced_induction {

double WastegateController::step(double error, double feedForward, double h) {
    // The first step has no earlier error to difference against; h must be non-zero afterwards.
    const double rawDerivative = firstStep ? 0.0 : (error - previousError) / h;
    filteredDerivative = (1.0 - derivativeFilter) * filteredDerivative + derivativeFilter * rawDerivative;
    const double trial = std::clamp(integral + h * error, integralMin, integralMax);
    const double unclamped = feedForward + kp * error + ki * trial + kd * filteredDerivative;
    // The trial integral only tests for saturation. If it is rejected, the output below is
    // computed with the old integral.
    const bool windingUp = (unclamped > outputMax && error > 0.0) || (unclamped < outputMin && error < 0.0);
    if (!windingUp && !integralHeld) integral = trial;
    lastOutput = std::clamp(feedForward + kp * error + ki * integral + kd * filteredDerivative, outputMin, outputMax);
    previousError = error;
    firstStep = false;
    return lastOutput;
}

void Turbocharger::resetTransientState() {
    shaftSpeed = 0.0;
    pressureRatio = 1.0;
    compressorEfficiency = 0.6;
    turbineEfficiency = 0.7;
    wastegatePosition = 0.0;
    boostPressure_Pa = 0.0;
    exhaustTemperature_K = 800.0;
    compressorOutletTemperature_K = 300.0;
    chargeTemperature_K = 300.0;
    airMassFlow_kgps = 0.0;
    surgeState = 3;
    // Vanes start closed, as an actuator parks them for spool-up; a fixed housing keeps its own A/R.
    vanePosition = 0.0;
    // Taking the smaller limit gives the closed position whichever way round the two are set.
    currentArRatio = variableGeometry ? std::min(vgtMinAR, vgtMaxAR) : baseArRatio;
    turbine.arRatio = currentArRatio;
    aimSpeed_rpm = -1.0;
    wastegateController.reset();
}

}  // namespace velmok::forced_induction
