#pragma once

#include <array>

#include "systems/fuel/fuel_properties.hpp"

namespace velmok::core::engine::thermodynamics {

// Isooctane, the fallback fuel when a fuel carries no composition or vapour data.
inline const systems::fuel::FuelComposition ISOOCTANE_COMP{8.0, 18.0, 0.0, 0.0};
inline const systems::fuel::FuelVaporThermo ISOOCTANE_THERMO{
    {-1.26836, 0.0854356, -5.25347e-05, 1.62946e-08, -2.02395e-12}, 0.11423};

// Composition, gas constant and heat-capacity ratio of the unburned charge
// (fresh air, fuel vapour and stoichiometric residual products).
struct UnburnedGasProperties {
    double xN2 = 0.0;
    double xO2 = 0.0;
    double xFuel = 0.0;
    double xCO2 = 0.0;
    double xH2O = 0.0;
    double molarMass = 0.0;      // kg/mol
    double gasConstant = 0.0;    // J/(kg K)
    std::array<double, 5> fuelCpCoeffs{};
    double fuelThermoMolarMass = 0.0;  // copied, not used
    double fuelMolarMass = 0.0;        // from the composition, kg/mol

    // Fills the record for equivalence ratio phi and residual mass fraction (limited to 0.25).
    UnburnedGasProperties& init(double phi, double residualFraction,
                                const systems::fuel::FuelComposition& composition,
                                const systems::fuel::FuelVaporThermo& thermo);

    // Heat-capacity ratio of the mixture at temperature (K).
    double gamma(double temperatureK) const;
    // cp / R_universal of one mole of the mixture as polynomial coefficients a0..a4 in T (K).
    std::array<double, 5> mixtureCpOverR() const;
};

}  // namespace velmok::core::engine::thermodynamics
