#include "systems/fuel/charge_evaporation.hpp"

#include "utils/physics/dry_air.hpp"
#include "utils/text/number_text.hpp"
#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmok::systems::fuel {

namespace {

namespace air = utils::physics::dry_air;

constexpr double kUniversalGasConstant = 8.314462618;  // J/(mol K)
constexpr double kPascalPerMmHg = 133.322368;
constexpr double kZeroCelsius_K = 273.15;
// Heat capacities are taken at room temperature: the charge stays within a few
// tens of kelvin of it.
constexpr double kHeatCapacityTemperature_K = 298.15;
// The largest latent heat a run takes (fuel.latent_heat_J_per_kg and a fuel
// file's figure are limited to it).
constexpr double kLargestLatentHeat_J_per_kg = 1.2e6;
// The coldest and thinnest air the configuration takes
// (environment.ambient_temperature_K, environment.ambient_pressure_Pa), and
// its leanest stoichiometric ratio: the least liquid left to cool.
constexpr double kColdestAir_K = 223.15;
constexpr double kThinnestAir_Pa = 50000.0;
constexpr double kLeanestRatio = 35.0;
// Normal boiling points of the liquids engines burn: from propane's 231.05 K
// (-42.1 C; CRC Handbook of Chemistry and Physics), the lightest fuel injected
// as a liquid, to 360 C, by which 95 % of a diesel fuel has distilled (EN 590).
constexpr double kLightestFuelBoiling_K = 231.05;
constexpr double kHeaviestFuelBoiling_K = 633.15;
constexpr double kOneAtmosphere_mmHg = 760.0;

double vapourHeatCapacity(const FuelVaporThermo& v, double t) {
    const auto& a = v.cp_over_R_coeffs;
    const double cpOverR = a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * a[4])));
    return cpOverR * kUniversalGasConstant / v.molar_mass_kg_per_mol;
}

// Molar mass from the atoms of one molecule (standard atomic weights).
double molarMassOf(const FuelComposition& c) {
    return (12.011 * c.carbon_atoms + 1.008 * c.hydrogen_atoms + 15.999 * c.oxygen_atoms +
            14.007 * c.nitrogen_atoms) /
           1000.0;
}

// An Antoine set published for p in bar and T in kelvin, in the presets' form.
FuelVolatility fromBarKelvin(double a, double b, double c, double molarMass, double liquidCp_J_per_molK,
                             double vapourCp_J_per_molK, const char* source) {
    FuelVolatility v;
    v.antoineA = a + std::log10(1.0e5 / kPascalPerMmHg);
    v.antoineB = b;
    v.antoineC = c + kZeroCelsius_K;
    v.molarMass_kg_per_mol = molarMass;
    v.liquidHeatCapacity_J_per_kgK = liquidCp_J_per_molK / molarMass;
    v.vapourHeatCapacity_J_per_kgK = vapourCp_J_per_molK / molarMass;
    v.source = source;
    return v;
}

std::string celsiusText(double t_K) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f °C", t_K - kZeroCelsius_K);
    return text;
}

}  // namespace

std::optional<FuelVolatility> volatilityFromData(const FuelProperties& fuel, const FuelVolatility& fallback) {
    if (!fuel.temperature_data || !(fuel.temperature_data->antoine.B > 0.0)) return std::nullopt;
    double molarMass = 0.0;
    if (fuel.vapor_thermo && fuel.vapor_thermo->molar_mass_kg_per_mol > 0.0) {
        molarMass = fuel.vapor_thermo->molar_mass_kg_per_mol;
    } else if (fuel.composition) {
        molarMass = molarMassOf(*fuel.composition);
    }
    if (!(molarMass > 0.0) || !std::isfinite(molarMass)) return std::nullopt;
    const auto& t = *fuel.temperature_data;
    FuelVolatility v = fallback;
    v.antoineA = t.antoine.A;
    v.antoineB = t.antoine.B;
    v.antoineC = t.antoine.C;
    v.molarMass_kg_per_mol = molarMass;
    const double tc = kHeatCapacityTemperature_K;
    const double liquid = t.cp_liquid.c0 + tc * (t.cp_liquid.c1 + tc * t.cp_liquid.c2);
    if (liquid > 0.0 && std::isfinite(liquid)) v.liquidHeatCapacity_J_per_kgK = liquid;
    if (fuel.vapor_thermo && fuel.vapor_thermo->molar_mass_kg_per_mol > 0.0) {
        const double vapour = vapourHeatCapacity(*fuel.vapor_thermo, tc);
        if (vapour > 0.0 && std::isfinite(vapour)) v.vapourHeatCapacity_J_per_kgK = vapour;
    }
    v.source = "the vapour pressure of " + utils::text::boundedText(fuel.name);
    return v;
}

FuelVolatility referenceVolatility(const std::string& fuelType, bool diesel) {
    if (fuelType == "methanol") {
        // NIST Chemistry WebBook, methanol: Antoine set of Ambrose and Sprake (1970),
        // 288-357 K; liquid and gas heat capacities at 298 K.
        return fromBarKelvin(5.20409, 1581.341, -33.50, 0.032042, 81.1, 44.06, "methanol's vapour pressure");
    }
    if (fuelType == "e85" || fuelType == "ethanol") {
        // NIST Chemistry WebBook, ethanol: Antoine set of Kretschmer and Wiebe (1949),
        // 273-352 K; liquid and gas heat capacities at 298 K.
        return fromBarKelvin(5.37229, 1670.409, -40.191, 0.046068, 112.4, 65.21, "ethanol's vapour pressure");
    }
    const FuelProperties preset = diesel ? FuelProperties::diesel2() : FuelProperties::gasoline87();
    FuelVolatility none;
    FuelVolatility v = *volatilityFromData(preset, none);
    v.source = diesel ? "the diesel preset's vapour pressure" : "the gasoline presets' vapour pressure";
    return v;
}

double saturationPressure_Pa(const FuelVolatility& fuel, double temperature_K) {
    const double celsiusPlusC = temperature_K - kZeroCelsius_K + fuel.antoineC;
    if (!(celsiusPlusC > 0.0) || !(temperature_K > 0.0)) return 0.0;
    return std::pow(10.0, fuel.antoineA - fuel.antoineB / celsiusPlusC) * kPascalPerMmHg;
}

EvaporationEquilibrium evaporationEquilibrium(double air_K, double pressure_Pa, double airFuelRatio,
                                              double latentHeat_J_per_kg, const FuelVolatility& fuel) {
    EvaporationEquilibrium out;
    if (!(airFuelRatio > 0.0) || !(latentHeat_J_per_kg > 0.0) || !(air_K > 0.0) || !(pressure_Pa > 0.0)) {
        return out;
    }
    // Everything per kilogram of air.
    const double f = 1.0 / airFuelRatio;
    const double cl = fuel.liquidHeatCapacity_J_per_kgK;
    const double cv = fuel.vapourHeatCapacity_J_per_kgK;
    const double massRatio = fuel.molarMass_kg_per_mol / air::kMolarMass_kg_per_mol;
    // Vapour the air holds at saturation (kg per kg of air).
    auto saturatedVapour = [&](double t) {
        const double ps = saturationPressure_Pa(fuel, t);
        if (ps >= pressure_Pa) return std::numeric_limits<double>::infinity();
        return massRatio * ps / (pressure_Pa - ps);
    };
    // Vapour whose latent heat cools the air, the vapour and the liquid left by dT.
    auto vapourForCooling = [&](double dT) {
        return (air::kCp + f * cl) * dT / (latentHeat_J_per_kg + (cl - cv) * dT);
    };
    const double allVapour_K = f * latentHeat_J_per_kg / (air::kCp + f * cv);
    if (saturatedVapour(air_K - allVapour_K) >= f) {
        out.cooling_K = allVapour_K;
        out.evaporatedShare = 1.0;
        return out;
    }
    double lo = 0.0;
    double hi = allVapour_K;
    for (int i = 0; i < 60 && hi - lo > 1e-9; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (vapourForCooling(mid) < saturatedVapour(air_K - mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    out.cooling_K = lo;
    out.evaporatedShare = std::clamp(vapourForCooling(lo) / f, 0.0, 1.0);
    return out;
}

double coolingFloor_K(double air_K, double pressure_Pa, double airFuelRatio) {
    static const FuelVolatility methanol = referenceVolatility("methanol", false);
    return evaporationEquilibrium(air_K, pressure_Pa, airFuelRatio, kLargestLatentHeat_J_per_kg, methanol).cooling_K;
}

double coldestCharge_K() {
    static const double coldest = kColdestAir_K - coolingFloor_K(kColdestAir_K, kThinnestAir_Pa, kLeanestRatio);
    return coldest;
}

std::string antoineSetProblem(double a, double b, double c) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return "A, B and C must be finite numbers";
    if (!(b > 0.0)) return "B must be above 0 (got " + utils::streamText(b) + "): the vapour pressure rises with temperature";
    // The form counts t in degC from its pole at t = -C.
    const double coldest_C = coldestCharge_K() - kZeroCelsius_K;
    if (!(c + coldest_C > 0.0)) {
        return "C must be above " + utils::streamText(-coldest_C) + " (got " + utils::streamText(c) +
               "): the form's pole, t = -C, lies inside the charge's range, which reaches down to " +
               celsiusText(coldestCharge_K());
    }
    const double log10Atmosphere = std::log10(kOneAtmosphere_mmHg);
    if (!(a > log10Atmosphere)) {
        return "A must be above log10(760) = " + utils::streamText(log10Atmosphere) + " (got " + utils::streamText(a) +
               "): the set never reaches one atmosphere, so it describes no liquid that boils";
    }
    const double boiling_K = b / (a - log10Atmosphere) - c + kZeroCelsius_K;
    if (!(boiling_K >= kLightestFuelBoiling_K && boiling_K <= kHeaviestFuelBoiling_K)) {
        return "{A " + utils::streamText(a) + ", B " + utils::streamText(b) + ", C " + utils::streamText(c) + "} boils at " +
               celsiusText(boiling_K) + " under one atmosphere, outside the boiling points of liquid fuels, from " +
               celsiusText(kLightestFuelBoiling_K) + " (propane) to " + celsiusText(kHeaviestFuelBoiling_K) +
               " (the end of a diesel fuel's distillation)";
    }
    return {};
}

}  // namespace velmok::systems::fuel
