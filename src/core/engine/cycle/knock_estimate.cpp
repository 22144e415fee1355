/*
 * Estimates knock by summing crank-degree steps divided by the autoignition delay, then mapping
 * the sum to a probability.
 */
#include "core/engine/cycle/knock_estimate.hpp"

#include <cmath>

namespace velmok::core::engine::thermodynamics {

double knockProbabilityFromIntegral(double integral, double threshold) {
    // The negated comparisons also catch NaN.
    if (!(integral > 0.0) || !(threshold > 0.0)) return 0.0;
    // An integral 10% over the threshold gives k = -1.45 and a probability of about 0.81.
    const double k = -35.0 * std::log10(integral / threshold);
    if (k > 50.0) return 0.0;
    if (k < -50.0) return 1.0;
    return 1.0 / (1.0 + std::exp(k));
}

double douaudEyzatDelay(double temperature, double pressure, double octane) {
    return 0.01768 * std::pow(octane / 100.0, 3.402) * std::pow(pressure / 101325.0, -1.7) *
           std::exp(3800.0 / temperature);
}

double compressionKnockIntegral(const double* volumes, double pBdc, double tBdc, double gamma,
                                double rpm, double octane) {
    if (!(rpm > 0.0) || !(octane > 0.0) || !(pBdc > 0.0) || !(tBdc > 0.0)) return 0.0;
    const double dt = 1.0 / (6.0 * rpm);  // seconds per crank degree
    const double vBdc = volumes[180];
    double integral = 0.0;
    // Each one-degree step uses the state at its end, so the sum starts at 181 and has 180 terms.
    for (int k = 181; k <= 360; ++k) {
        const double ratio = vBdc / volumes[k];
        const double p = pBdc * std::pow(ratio, gamma);
        const double t = tBdc * std::pow(ratio, gamma - 1.0);
        integral += dt / douaudEyzatDelay(t, p, octane);
    }
    return integral;
}

}  // namespace velmok::core::engine::thermodynamics
