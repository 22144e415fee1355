#pragma once

#include "systems/fuel/fuel_properties.hpp"

#include <optional>
#include <string>

namespace velmok::systems::fuel {

// What limits how far a fuel's evaporation can cool the air it is sprayed
// into: its vapour pressure (Antoine form log10(p / mmHg) = A - B / (C + t / degC),
// the form of the fuel presets' and files' data) and the heat capacities of
// its liquid and vapour.
struct FuelVolatility {
    double antoineA = 0.0;
    double antoineB = 0.0;
    double antoineC = 0.0;
    double molarMass_kg_per_mol = 0.0;
    double liquidHeatCapacity_J_per_kgK = 0.0;
    double vapourHeatCapacity_J_per_kgK = 0.0;
    std::string source;  // where the vapour-pressure figures come from, for the run's notes
};

// The fuel's own vapour-pressure data: a fuel with Antoine figures and a molar
// mass (its vapour thermodynamics or its composition). Heat capacities it does
// not carry come from `fallback`.
std::optional<FuelVolatility> volatilityFromData(const FuelProperties& fuel, const FuelVolatility& fallback);

// Reference data for a fuel known only by its type name: the gasoline presets'
// own figures for gasolines and for any name not listed, the diesel preset's
// for a diesel, and published figures for methanol and for ethanol ("e85",
// "ethanol"; the blend's lighter gasoline share is left out).
FuelVolatility referenceVolatility(const std::string& fuelType, bool diesel);

// Saturation pressure (Pa) at a temperature (K); 0 below the Antoine form's pole.
double saturationPressure_Pa(const FuelVolatility& fuel, double temperature_K);

// Adiabatic equilibrium of dry air at `air_K` and `pressure_Pa` with liquid fuel
// (injected at the air's temperature, `airFuelRatio` kg of air per kg of fuel):
// the fuel evaporates until its vapour's partial pressure reaches the saturation
// pressure at the cooled mixture's temperature, or until all of it is vapour; the
// latent heat comes from the air, the vapour and the liquid left.
struct EvaporationEquilibrium {
    double cooling_K = 0.0;
    double evaporatedShare = 0.0;  // of the fuel, 0..1
};
EvaporationEquilibrium evaporationEquilibrium(double air_K, double pressure_Pa, double airFuelRatio,
                                              double latentHeat_J_per_kg, const FuelVolatility& fuel);

// The floor of the charge that any fuel's data can ask for: the cooling that
// methanol, of the liquid fuels engines burn the one whose evaporation cools
// the charge most, gives the same air at the same pressure and ratio, with the
// largest latent heat the loader takes (its published vapour pressure, as
// referenceVolatility gives it). No fuel's cooling goes past it.
double coolingFloor_K(double air_K, double pressure_Pa, double airFuelRatio);

// The coldest charge a run can meet: the coldest air the configuration takes,
// at its lowest pressure, cooled down to the floor.
double coldestCharge_K();

// Why a vapour-pressure set in the Antoine form above describes no liquid fuel
// a charge can meet (naming the member at fault: "B must be above 0 ..."),
// or empty when it does. Its pole, t = -C, lies below the coldest charge, B is
// above 0, and its normal boiling point (where p = 760 mmHg) lies among those
// of liquid fuels.
std::string antoineSetProblem(double a, double b, double c);

}  // namespace velmok::systems::fuel
