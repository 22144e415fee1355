#include "systems/fuel/charge_evaporation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmok::systems::fuel::evaporationEquilibrium;
using velmok::systems::fuel::FuelComposition;
using velmok::systems::fuel::FuelProperties;
using velmok::systems::fuel::FuelTemperatureData;
using velmok::systems::fuel::volatilityFromData;
using velmok::systems::fuel::referenceVolatility;
using velmok::systems::fuel::saturationPressure_Pa;

// Vapour pressures at 25 C from the CRC Handbook of Chemistry and Physics
// (methanol 16.9 kPa, ethanol 7.87 kPa, 2,2,4-trimethylpentane 6.58 kPa, the
// gasoline presets' surrogate).
TEST(FuelVolatility, ReferenceFuelsBoilAsPublished) {
    struct Case {
        const char* type;
        double pressure_kPa;
    };
    for (const Case& c : {Case{"methanol", 16.9}, Case{"e85", 7.87}, Case{"gasoline93", 6.58}}) {
        EXPECT_NEAR(saturationPressure_Pa(referenceVolatility(c.type, false), 298.15) / 1000.0, c.pressure_kPa,
                    0.03 * c.pressure_kPa)
            << c.type;
    }
    // Methanol boils at 337.8 K under one atmosphere.
    EXPECT_NEAR(saturationPressure_Pa(referenceVolatility("methanol", false), 337.8), 101325.0, 1500.0);
    EXPECT_EQ(saturationPressure_Pa(referenceVolatility("methanol", false), 0.0), 0.0);
}

TEST(ChargeEvaporation, StoichiometricMethanolStopsAtItsVapourPressure) {
    // Hand figures of the adiabatic equilibrium of air with stoichiometric
    // methanol (1.1 MJ/kg): about a quarter evaporates from 25 C air and the
    // mixture settles near -4 C; colder air holds less vapour and cools less.
    const auto methanol = referenceVolatility("methanol", false);
    struct Case {
        double air_K, cooling_K;
    };
    for (const Case& c : {Case{298.15, 29.0}, Case{283.15, 19.0}, Case{273.15, 14.0}}) {
        const auto e = evaporationEquilibrium(c.air_K, 101325.0, 6.46, 1.1e6, methanol);
        EXPECT_NEAR(e.cooling_K, c.cooling_K, 2.0) << c.air_K;
        EXPECT_GT(e.evaporatedShare, 0.0);
        EXPECT_LT(e.evaporatedShare, 0.5);
    }
    EXPECT_NEAR(evaporationEquilibrium(298.15, 101325.0, 6.46, 1.1e6, methanol).evaporatedShare, 0.25, 0.05);
    // Twice the pressure holds half the vapour's mole fraction.
    EXPECT_LT(evaporationEquilibrium(298.15, 202650.0, 6.46, 1.1e6, methanol).cooling_K,
              evaporationEquilibrium(298.15, 101325.0, 6.46, 1.1e6, methanol).cooling_K - 5.0);
}

TEST(ChargeEvaporation, VolatileFuelEvaporatesWhole) {
    // Gasoline from 25 C air: all of it evaporates, and its heat comes from the
    // air and the vapour: 350 kJ/kg / 14.7 over 1005 + cp_vapour / 14.7.
    const auto gasoline = referenceVolatility("gasoline93", false);
    const auto e = evaporationEquilibrium(298.15, 101325.0, 14.7, 350000.0, gasoline);
    EXPECT_EQ(e.evaporatedShare, 1.0);
    const double cp = 1005.0 + gasoline.vapourHeatCapacity_J_per_kgK / 14.7;
    EXPECT_NEAR(e.cooling_K, 350000.0 / 14.7 / cp, 1e-9);
    EXPECT_GT(gasoline.vapourHeatCapacity_J_per_kgK, 1300.0);
    EXPECT_LT(gasoline.vapourHeatCapacity_J_per_kgK, 1800.0);
    // Diesel hardly evaporates at room temperature.
    EXPECT_LT(evaporationEquilibrium(298.15, 101325.0, 14.5, 270000.0, referenceVolatility("", true)).cooling_K, 1.0);
    // Nothing to evaporate, nothing cools.
    EXPECT_EQ(evaporationEquilibrium(298.15, 101325.0, 0.0, 350000.0, gasoline).cooling_K, 0.0);
}

TEST(FuelVolatility, AFuelWithItsOwnVapourDataUsesThem) {
    // Methanol written as a fuel file would: Antoine figures in mmHg and degC
    // (log10(750.06) above the bar form) and its atoms, CH4O, 32.04 g/mol.
    FuelProperties fuel("methanol file", 0.79, 6.46, 19.9e6, 100);
    EXPECT_FALSE(volatilityFromData(fuel, referenceVolatility("", false)).has_value());
    FuelTemperatureData t;
    t.antoine = {8.07919, 1581.341, 239.65, 288.0, 357.0};
    fuel.temperature_data = t;
    EXPECT_FALSE(volatilityFromData(fuel, referenceVolatility("", false)).has_value());  // no molar mass
    fuel.composition = FuelComposition{1.0, 4.0, 1.0, 0.0};
    const auto own = volatilityFromData(fuel, referenceVolatility("methanol", false));
    ASSERT_TRUE(own.has_value());
    EXPECT_NEAR(own->molarMass_kg_per_mol, 0.03204, 1e-5);
    EXPECT_NE(own->source.find("methanol file"), std::string::npos);
    EXPECT_NEAR(evaporationEquilibrium(298.15, 101325.0, 6.46, 1.1e6, *own).cooling_K,
                evaporationEquilibrium(298.15, 101325.0, 6.46, 1.1e6, referenceVolatility("methanol", false)).cooling_K,
                0.05);
}

}  // namespace
