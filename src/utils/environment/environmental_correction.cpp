/*
 * Computes a multiplier that relates measured air conditions to a dry reference state. Both
 * calculations validate humidity and temperature first and throw std::invalid_argument naming the
 * function; the correction then subtracts the water vapour's partial pressure from the total
 * pressure before forming its ratios.
 */
#include "utils/environment/environmental_correction.hpp"

#include "utils/text/number_text.hpp"
#include "utils/units/conversions.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace velmok::utils {

namespace {

// Written so that NaN fails too: a NaN humidity would silently count as dry air.
void checkHumidity(const char* function, double rh) {
    if (!(rh >= 0.0 && rh <= 1.0)) {
        throw std::invalid_argument(std::string(function) +
                                    ": relativeHumidity must be in [0, 1], got " +
                                    streamText(rh));
    }
}

void checkTemperature(const char* function, double kelvin) {
    // The finite test is needed because positive infinity would pass the comparison alone.
    if (!(std::isfinite(kelvin) && kelvin > 0.0)) {
        throw std::invalid_argument(std::string(function) +
                                    ": temperature must be a positive number of kelvin, got " +
                                    streamText(kelvin));
    }
}

}  // namespace

double EnvironmentalCorrection::calculateVaporPressure(units::Temperature temperature,
                                                       double relativeHumidity) {
    checkHumidity("calculateVaporPressure", relativeHumidity);
    checkTemperature("calculateVaporPressure", temperature.value());
    const double t = units::toCelsius(temperature);
    // Saturation pressure from Celsius: 25 gives about 3.17 kPa, so at humidity 0.5 the result is
    // about 1584 Pa.
    const double saturation_kPa = 0.61078 * std::pow(10.0, 7.5 * t / (t + 237.3));
    return saturation_kPa * 1000.0 / 1000.0 * relativeHumidity * 1000.0;
}

double EnvironmentalCorrection::calculateSAEJ1349Correction(units::Pressure pressure,
                                                            units::Temperature temperature,
                                                            double relativeHumidity) {
    checkHumidity("calculateSAEJ1349Correction", relativeHumidity);
    checkTemperature("calculateSAEJ1349Correction", temperature.value());
    double dry_kPa = units::toKilopascals(pressure);
    if (relativeHumidity > 0.0) {
        // The vapour pressure arrives in pascals, hence the division to match dry_kPa.
        dry_kPa -= calculateVaporPressure(temperature, relativeHumidity) / 1000.0;
    }
    // Checked after the subtraction, since vapour can use up a low total pressure; a zero here
    // would divide by zero below.
    if (!(std::isfinite(dry_kPa) && dry_kPa > 0.0)) {
        throw std::invalid_argument(
            "calculateSAEJ1349Correction: dry-air pressure must be positive, got " +
            streamText(dry_kPa) + " kPa");
    }
    // At reference conditions both ratios are 1, giving 1.18 - 0.18 = 1; dry pressure 1% lower
    // gives about 1.012.
    return (kReferenceDryPressure_kPa / dry_kPa) *
               std::sqrt(temperature.value() / kReferenceTemperature_K) * 1.18 -
           0.18;
}

}  // namespace velmok::utils
