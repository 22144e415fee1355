#pragma once

#include <algorithm>

namespace velmok::core::math {

// Gains, limits and memory of a proportional-integral-derivative controller
// with a clamped integral, a first-order filtered derivative and a clamped
// output. The derivative is zero on the first step after a reset, so a
// controller switched on away from its target does not kick.
struct PidState {
    double kp = 0.1;
    double ki = 0.01;
    double kd = 0.05;
    double integral = 0.0;
    double previousError = 0.0;
    double filteredDerivative = 0.0;
    double lastOutput = 0.0;
    bool firstStep = true;
    double integralMin = -100.0;
    double integralMax = 100.0;
    double outputMin = 0.0;
    double outputMax = 1.0;
    double derivativeFilter = 1.0;  // 1 passes the raw derivative unfiltered

    // Clears the controller memory, keeping gains and limits.
    void reset() {
        integral = 0.0;
        previousError = 0.0;
        filteredDerivative = 0.0;
        lastOutput = 0.0;
        firstStep = true;
    }

    // Advances the controller by a step of h seconds (h > 0) with the given
    // error and returns the new, clamped output (also kept as lastOutput).
    double update(double error, double h) {
        integral = std::clamp(integral + h * error, integralMin, integralMax);
        const double rawDerivative = firstStep ? 0.0 : (error - previousError) / h;
        filteredDerivative = (1.0 - derivativeFilter) * filteredDerivative + derivativeFilter * rawDerivative;
        lastOutput = std::clamp(kp * error + ki * integral + kd * filteredDerivative, outputMin, outputMax);
        previousError = error;
        firstStep = false;
        return lastOutput;
    }
};

}  // namespace velmok::core::math
