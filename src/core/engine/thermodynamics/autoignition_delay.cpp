/*
 * Evaluates ignition delay as a pre-factor times power laws in octane number and pressure and an
 * Arrhenius exponential in temperature, with constants either fixed or supplied at construction.
 */
#include "core/engine/thermodynamics/autoignition_delay.hpp"

#include <cmath>

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kReferencePressure = 101325.0;
}

double DouaudEyzatDelay::compute(double temperatureK, double pressurePa, double octaneNumber) const {
    // Doubling the pressure multiplies the delay by 2^-1.7, about 0.31.
    return 0.01768 * std::pow(octaneNumber / 100.0, 3.402) *
           std::pow(pressurePa / kReferencePressure, -1.7) * std::exp(3800.0 / temperatureK);
}

double FuelAwareAutoignitionDelay::compute(double temperatureK, double pressurePa,
                                           double octaneNumber) const {
    return preFactor_ * std::pow(octaneNumber / 100.0, octaneExponent_) *
           std::pow(pressurePa / kReferencePressure, pressureExponent_) *
           std::exp(activationTemperature_ / temperatureK);
}

}  // namespace velmok::core::engine::thermodynamics
