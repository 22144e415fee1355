/*
 * Works out the molar make-up of an unburned charge of fuel vapour, air and residual burned gas,
 * and from it the mixture's molar mass, gas constant, cp/R polynomial and heat-capacity ratio. The
 * balance is drawn up per mole of fresh fuel and then divided by the total moles. init() stores
 * the mole fractions and fuel coefficients that mixtureCpOverR() and gamma() read, so it has to
 * run before either of them.
 */
#include "core/engine/thermodynamics/unburned_gas_properties.hpp"

#include <algorithm>

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kUniversalGasConstant = 8.31446;  // J/(mol K)
constexpr double kNitrogenPerOxygen = 3.761904761904762;  // 79/21 in air
constexpr double kMO2 = 0.032;
constexpr double kMN2 = 0.02802;
constexpr double kMCO2 = 0.04401;
constexpr double kMH2O = 0.01802;
constexpr double kMaxResidual = 0.25;

// Low-temperature cp/R polynomials a0..a4.
constexpr std::array<double, 5> kO2{3.78246, -0.00299673, 9.8473e-06, -9.6813e-09, 3.24373e-12};
constexpr std::array<double, 5> kN2{3.53101, -1.23661e-04, -5.02999e-07, 2.43531e-09, -1.40881e-12};
constexpr std::array<double, 5> kCO2{2.35677, 0.00898459, -7.12356e-06, 2.45919e-09, -1.437e-13};
constexpr std::array<double, 5> kH2O{4.19864, -0.00203643, 6.5204e-06, -5.48797e-09, 1.77198e-12};

double poly(const std::array<double, 5>& a, double t) {
    return a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * a[4])));
}
}  // namespace

UnburnedGasProperties& UnburnedGasProperties::init(double phi, double residualFraction,
                                                   const systems::fuel::FuelComposition& comp,
                                                   const systems::fuel::FuelVaporThermo& thermo) {
    const double c = comp.carbon_atoms;
    const double h = comp.hydrogen_atoms;
    const double o = comp.oxygen_atoms;
    const double n = comp.nitrogen_atoms;

    fuelMolarMass = (1.008 * h + 12.011 * c + 15.999 * o + 14.007 * n) / 1000.0;
    // A formula without atoms gives zero mass; the negated test also catches NaN, so the isooctane
    // value steps in for both.
    if (!(fuelMolarMass > 0.0)) fuelMolarMass = ISOOCTANE_THERMO.molar_mass_kg_per_mol;
    fuelCpCoeffs = thermo.cp_over_R_coeffs;
    fuelThermoMolarMass = thermo.molar_mass_kg_per_mol;

    // Moles of O2 that burn one mole of fuel completely, less the oxygen the fuel carries: C8H18
    // needs 8 + 18/4 = 12.5.
    const double nSt = c + h / 4.0 - o / 2.0;
    // A lean charge holds more oxygen, 12.5 / 0.8 = 15.625 at phi 0.8; a phi of zero or below
    // counts as stoichiometric.
    const double nO2 = nSt / (phi > 0.0 ? phi : 1.0);
    const double nN2 = kNitrogenPerOxygen * nO2;
    const double nFresh = nO2 + 1.0 + nN2;

    // Residual as stoichiometric products, counted in "moles of fuel burned" so that
    // the species below carry exactly the residual mass fraction asked for.
    const double productMoles = c + h / 2.0 + kNitrogenPerOxygen * nSt;
    double burnedFuelEquivalent = 0.0;
    // The cap also keeps 1 - f below well away from zero.
    const double f = std::min(residualFraction, kMaxResidual);
    if (f > 0.0 && productMoles > 0.0) {
        const double freshMass = kMO2 * nO2 + fuelMolarMass + kMN2 * nN2;  // per mole of fuel
        const double productMass = kMCO2 * c + kMH2O * h / 2.0 + kMN2 * kNitrogenPerOxygen * nSt;
        // Solves f = residual / (residual + fresh) for the residual: f = 0.2 gives a quarter of
        // the fresh mass.
        const double residualMass = f / (1.0 - f) * freshMass;
        burnedFuelEquivalent = residualMass / productMass;
    }

    const double total = nFresh + burnedFuelEquivalent * productMoles;
    xN2 = (nN2 + kNitrogenPerOxygen * nSt * burnedFuelEquivalent) / total;
    xO2 = nO2 / total;
    xFuel = 1.0 / total;
    xCO2 = c * burnedFuelEquivalent / total;
    xH2O = h / 2.0 * burnedFuelEquivalent / total;

    molarMass = kMO2 * xO2 + kMN2 * xN2 + fuelMolarMass * xFuel + kMCO2 * xCO2 + kMH2O * xH2O;
    gasConstant = kUniversalGasConstant / molarMass;
    return *this;
}

// cp/R mixes linearly by mole fraction, so blending coefficients gives the same polynomial that
// gamma() sums species by species.
std::array<double, 5> UnburnedGasProperties::mixtureCpOverR() const {
    std::array<double, 5> a{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = xFuel * fuelCpCoeffs[i] + xO2 * kO2[i] + xN2 * kN2[i] + xCO2 * kCO2[i] + xH2O * kH2O[i];
    }
    return a;
}

double UnburnedGasProperties::gamma(double temperatureK) const {
    const double t = temperatureK;
    const double cpOverR = xFuel * poly(fuelCpCoeffs, t) + xO2 * poly(kO2, t) +
                           xN2 * poly(kN2, t) + xCO2 * poly(kCO2, t) + xH2O * poly(kH2O, t);
    // Molar cp becomes cp per kilogram here, to match gasConstant in the subtraction that follows.
    const double cp = cpOverR * kUniversalGasConstant / molarMass;
    const double cv = cp - gasConstant;
    return cv > 0.0 ? cp / cv : 1.4;
}

}  // namespace velmok::core::engine::thermodynamics
