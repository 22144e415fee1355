#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/thermodynamics/autoignition_delay.hpp"
#include "core/engine/thermodynamics/unburned_gas_properties.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

// Hand calculation at 800 K, 40 bar, RON 95:
// 0.01768 x 0.95^3.402 x (4e6/101325)^-1.7 x exp(3800/800)
//   = 0.01768 x 0.83988 x 1.9329e-3 x 115.58 = 3.3175e-3 s.
TEST(AutoignitionDelay, DouaudEyzatAtHandComputedState) {
    const DouaudEyzatDelay de;
    EXPECT_NEAR(de.compute(800.0, 4e6, 95.0) / 3.3175e-3, 1.0, 1e-4);
    // At octane 100 and one atmosphere only the Arrhenius term remains.
    EXPECT_NEAR(de.compute(700.0, 101325.0, 100.0), 0.01768 * std::exp(3800.0 / 700.0), 1e-12);
    // Hotter, denser and lower-octane end gas ignites sooner.
    EXPECT_LT(de.compute(900.0, 4e6, 95.0), de.compute(800.0, 4e6, 95.0));
    EXPECT_LT(de.compute(800.0, 6e6, 95.0), de.compute(800.0, 4e6, 95.0));
    EXPECT_LT(de.compute(800.0, 4e6, 87.0), de.compute(800.0, 4e6, 95.0));
}

TEST(AutoignitionDelay, FuelAwareWithGasolineCoefficientsEqualsDouaudEyzat) {
    const FuelAwareAutoignitionDelay gasoline(0.01768, 3.402, -1.7, 3800.0);
    const DouaudEyzatDelay de;
    for (double t : {600.0, 850.0, 1100.0}) {
        EXPECT_NEAR(gasoline.compute(t, 3e6, 91.0) / de.compute(t, 3e6, 91.0), 1.0, 1e-12);
    }
    const FuelAwareAutoignitionDelay e85(0.025, 3.402, -1.7, 4200.0);
    EXPECT_GT(e85.compute(850.0, 3e6, 105.0), gasoline.compute(850.0, 3e6, 105.0));
}

TEST(UnburnedGasProperties, IsooctaneStoichiometricCharge) {
    UnburnedGasProperties g;
    g.init(1.0, 0.0, ISOOCTANE_COMP, ISOOCTANE_THERMO);
    // C8H18 + 12.5 (O2 + 3.762 N2): 12.5 mol O2, 47.02 mol N2 per mole of fuel.
    EXPECT_NEAR(g.xO2 / g.xFuel, 12.5, 1e-12);
    EXPECT_NEAR(g.xN2 / g.xFuel, 47.02380952380952, 1e-9);
    EXPECT_NEAR(g.xFuel, 1.0 / 60.52380952380952, 1e-12);
    EXPECT_EQ(g.xCO2, 0.0);
    // Molar mass of the charge: about 30.3 g/mol, so R is near 274 J/(kg K).
    EXPECT_NEAR(g.molarMass, 0.03028, 2e-4);
    EXPECT_NEAR(g.gasConstant, 8.31446 / g.molarMass, 1e-9);
    // Heat-capacity ratio: about 1.35 cold, falling as the charge heats.
    EXPECT_NEAR(g.gamma(300.0), 1.35, 0.02);
    EXPECT_LT(g.gamma(800.0), g.gamma(300.0));
    EXPECT_GT(g.gamma(800.0), 1.25);
}

// The residual products, weighed from the mole fractions, are the residual mass fraction.
TEST(UnburnedGasProperties, ResidualMolesCarryTheResidualMass) {
    const systems::fuel::FuelComposition gasoline{7.0, 13.7, 0.1, 0.0};
    struct Case { double phi, f, expected; };
    for (const Case c : {Case{1.0, 0.1, 0.1}, Case{0.8, 0.05, 0.05}, Case{1.2, 0.2, 0.2}, Case{1.0, 0.4, 0.25}}) {
        UnburnedGasProperties g;
        g.init(c.phi, c.f, gasoline, ISOOCTANE_THERMO);
        const double nSt = 7.0 + 13.7 / 4.0 - 0.05;
        // Burned-fuel equivalents per mole of fuel, from the carbon dioxide.
        const double burned = g.xCO2 / g.xFuel / 7.0;
        EXPECT_NEAR(g.xH2O / g.xFuel, burned * 13.7 / 2.0, 1e-9);
        const double residualMass = burned * (7.0 * 0.04401 + 6.85 * 0.01802 + 3.761904761904762 * nSt * 0.02802);
        const double totalMass = g.molarMass / g.xFuel;
        EXPECT_NEAR(residualMass / totalMass, c.expected, 1e-9) << c.phi << " " << c.f;
    }
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
