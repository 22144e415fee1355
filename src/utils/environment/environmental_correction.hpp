#pragma once

#include <compare>  // needed by the quantity header's defaulted comparison

#include "utils/units/quantity.hpp"

namespace velmok::utils {

// Atmospheric formulas used by the dyno correction standards: water-vapour pressure
// of moist air and the SAE J1349 power correction to 99 kPa dry air and 298 K.
class EnvironmentalCorrection {
public:
    // Reference air the standards correct to: dry-air pressure and temperature.
    static constexpr double kReferenceDryPressure_kPa = 99.0;
    static constexpr double kReferenceTemperature_K = 298.0;

    // Partial pressure of water vapour in Pa (Tetens form of the Magnus formula).
    // Throws std::invalid_argument for a humidity outside [0, 1] (or NaN) and for a
    // temperature that is not a positive finite number of kelvin.
    static double calculateVaporPressure(units::Temperature temperature, double relativeHumidity);

    // Factor by which observed power or torque is multiplied. Throws
    // std::invalid_argument for a humidity outside [0, 1] (or NaN), a temperature that
    // is not positive and finite, and a dry-air pressure that is not positive and finite.
    static double calculateSAEJ1349Correction(units::Pressure pressure,
                                              units::Temperature temperature,
                                              double relativeHumidity);
};

}  // namespace velmok::utils
