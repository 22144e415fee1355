#pragma once

namespace velmok::core::engine::thermodynamics {

// Knock probability of a cycle from its Livengood-Wu integral: the end gas
// autoignites when the integral of dt / tau reaches the threshold, so the
// probability is one half there and follows a logistic in the decade
// logarithm of integral / threshold (35 per decade, the slope of the
// correlation this replaces). 0 for a non-positive integral or threshold.
double knockProbabilityFromIntegral(double integral, double threshold);

// Autoignition delay (s) of the fixed-constant correlation at temperature T
// (K), pressure p (Pa) and octane number.
double douaudEyzatDelay(double temperature, double pressure, double octane);

// Livengood-Wu integral over an isentropic compression from bottom dead
// centre (volume vBdc, state pBdc, tBdc) to top dead centre, at rpm, for
// the cylinder volumes volumes[180..360] of the 721-point crank grid.
double compressionKnockIntegral(const double* volumes, double pBdc, double tBdc, double gamma,
                                double rpm, double octane);

}  // namespace velmok::core::engine::thermodynamics
