#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/engine/thermodynamics/diesel_combustion_strategy.hpp"
#include "core/engine/thermodynamics/predictive_combustion_strategy.hpp"
#include "cycle_test_support.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

using namespace testing;
using diesel::DieselCombustionStrategy;
using predictive::PredictiveCombustionStrategy;

std::shared_ptr<PredictiveCombustionStrategy> predictiveStrategy(double sparkTiming = 20.0) {
    return std::make_shared<PredictiveCombustionStrategy>(kBore, kStroke, 1.5, 0.0, 0.04, 0.0, 0.002,
                                                          0.52, 0.5, 0.0, sparkTiming);
}

// Crank angle (index) at which the released heat passes half the fuel heat, found through
// the first law from the trace of an adiabatic constant-gamma cycle.
double halfBurnAngle(const DetailedCycleResult& r) {
    const double cv = kR / 0.4;
    double q = 0.0;
    for (std::size_t k = 180; k < 540; ++k) {
        q += r.trappedMass * cv * (r.temperatureTrace[k + 1] - r.temperatureTrace[k]) +
             0.5 * (r.pressureTrace[k] + r.pressureTrace[k + 1]) * (r.volumeTrace[k + 1] - r.volumeTrace[k]);
        if (q >= 0.5 * r.fuelHeat) return static_cast<double>(k + 1);
    }
    return 720.0;
}

// The simulated timing, not the strategy's own, starts the flame; all fuel heat is released.
TEST(PredictiveStrategy, HonoursSimulatedSparkTimingAndReleasesAllFuelHeat) {
    auto sim = makeSimulation(idealConfig());
    sim->setVolumetricEfficiency(0.9);
    sim->setBurnRateProvider(predictiveStrategy(20.0));
    double previous = 0.0;
    for (const double spark : {35.0, 20.0, 5.0}) {
        const auto r = sim->simulateAtTiming(3000.0, 0.8, spark, 101325.0, 300.0);
        EXPECT_NEAR(r.heatReleased, r.fuelHeat, 1e-9 * r.fuelHeat) << spark;
        const double half = halfBurnAngle(r);
        EXPECT_GT(half, 360.0 - spark) << spark;
        EXPECT_GT(half, previous) << spark;  // retarding the spark delays the burn
        previous = half;
    }
}

TEST(PredictiveStrategy, NoBurnBeforeIgnitionAndNoneAfterTheFlameFinishes) {
    auto s = predictiveStrategy(20.0);
    auto sim = makeSimulation(idealConfig());
    const auto& V = sim->getGeometry().volume;
    const double m = 5e-4;
    s->resetCycle();
    s->initializeCycle(3000.0, 1e5, 320.0, 1.0, 0.05, m, m / 15.7);
    const double kStart = s->turbulence().turbulentKineticEnergy();
    double p = 1e5;
    bool finishedSeen = false;
    for (int k = 180; k < 540; ++k) {
        p = 1e5 * std::pow(V[180] / V[static_cast<std::size_t>(k)], 1.35) * (k > 340 ? 1.5 : 1.0);
        s->step(k, 1.0, p, 320.0, V[static_cast<std::size_t>(k)],
                (V[static_cast<std::size_t>(k) + 1] - V[static_cast<std::size_t>(k)]) * 180.0 / M_PI);
        if (k < 340) {
            EXPECT_EQ(s->getMassFractionBurned(), 0.0) << k;
            EXPECT_EQ(s->getBurnRate(), 0.0) << k;
        }
        if (finishedSeen) {
            EXPECT_EQ(s->getBurnRate(), 0.0) << k;
        }
        finishedSeen = finishedSeen || s->isFinished();
    }
    EXPECT_TRUE(finishedSeen);
    EXPECT_DOUBLE_EQ(s->getMassFractionBurned(), 1.0);
    EXPECT_NE(s->turbulence().turbulentKineticEnergy(), kStart);
}

// A fast tumble flame at low speed: the most advanced timings end their burn before top
// dead centre. At this speed and mixture, once a timing knocks every more advanced one
// knocks too (the end gas is judged up to top dead centre). Knock is not monotone in
// advance for the predictive flame in general: this is one case where it is.
TEST(PredictiveStrategy, KnockPersistsWithMoreAdvanceWhenTheBurnEndsBeforeTopCentre) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    sim->setVolumetricEfficiency(0.9);
    sim->setBurnRateProvider(std::make_shared<PredictiveCombustionStrategy>(kBore, kStroke, 2.0, 0.0, 0.04, 0.0,
                                                                            0.002, 0.52, 0.5, 0.0, 20.0));
    constexpr double kRpm = 1600.0;
    // The most advanced timing's burn is over before top dead centre: the pressure peaks there.
    EXPECT_EQ(sim->simulateAtTiming(kRpm, 1.0, 45.0, 101325.0, 300.0).peakPressureAngle, 360.0);
    double firstKnock = -1.0;
    for (double timing = 0.0; timing <= 45.0; timing += 0.25) {
        const bool knocks = sim->knocksAtTiming(kRpm, 1.0, timing, 101325.0, 300.0);
        if (knocks && firstKnock < 0.0) firstKnock = timing;
        if (firstKnock >= 0.0) {
            EXPECT_TRUE(knocks) << timing << " deg is clean, " << firstKnock << " deg knocks";
        }
    }
    EXPECT_GT(firstKnock, 0.0);  // the sweep starts clean
}

// The flame driven through a fixed compression (pressure and temperature do not answer the
// burn), so only the flame's own kinematics move its burned fraction. Returns the angles
// (interpolated) at which the burned fraction passes 10, 50 and 90 %, and the share of the
// chamber the flame fills when half the mass has burned.
struct FlameRun {
    double at10 = 0.0, at50 = 0.0, at90 = 0.0, volumeShareAtHalf = 0.0;
};
FlameRun driveFlame(double sparkTiming) {
    auto s = predictiveStrategy(sparkTiming);
    auto sim = makeSimulation(idealConfig());
    const auto& V = sim->getGeometry().volume;
    const double m = 5e-4;
    s->resetCycle();
    s->initializeCycle(2000.0, 1e5, 320.0, 1.0, 0.05, m, m / 15.7);
    const double area = M_PI * kBore * kBore / 4.0;
    FlameRun out;
    double previous = 0.0;
    for (int k = 180; k < 540 && !s->isFinished(); ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double ratio = V[180] / V[i];
        s->step(k, 1.0, 1e5 * std::pow(ratio, 1.35), 320.0 * std::pow(ratio, 0.35), V[i],
                (V[i + 1] - V[i]) * 180.0 / M_PI);
        const double x = s->getMassFractionBurned();
        for (auto [mark, angle] : {std::pair{0.1, &out.at10}, {0.5, &out.at50}, {0.9, &out.at90}}) {
            if (previous < mark && x >= mark) *angle = k + (mark - previous) / (x - previous);
        }
        if (previous < 0.5 && x >= 0.5) {
            const double height = V[i + 1] / area;
            out.volumeShareAtHalf =
                PredictiveCombustionStrategy::flameVolume(s->flameRadius(), kBore / 2.0, 0.0, 0.002, height) /
                V[i + 1];
        }
        previous = x;
    }
    return out;
}

// The flame holds burned gas, at least three times lighter than the charge it came from
// (some 2400 K against 800 K at the same pressure). With half the mass burned, at least
// half is inside the flame, so the flame fills at least 3 / (3 + 1) of the chamber. And
// the spark falls inside its crank step: half a degree more advance moves the burn by half
// a degree, not by a whole step.
TEST(PredictiveStrategy, FlameHoldsBurnedGasAndStartsAtTheSpark) {
    const FlameRun base = driveFlame(20.0);
    EXPECT_GE(base.volumeShareAtHalf, 0.75);
    EXPECT_GT(base.at90 - base.at10, 2.0);
    const FlameRun earlier = driveFlame(20.5);
    EXPECT_NEAR(base.at50 - earlier.at50, 0.5, 0.15);
}

TEST(PredictiveStrategy, ChecksItsInputs) {
    EXPECT_THROW(PredictiveCombustionStrategy(0.25, kStroke, 1.5, 0, 0.04, 0, 0.002, 0.52, 0.5, 0, 20),
                 std::invalid_argument);
    EXPECT_THROW(PredictiveCombustionStrategy(kBore, 0.0, 1.5, 0, 0.04, 0, 0.002, 0.52, 0.5, 0, 20),
                 std::invalid_argument);
    auto s = predictiveStrategy();
    EXPECT_THROW(s->initializeCycle(0.0, 1e5, 320.0, 1.0, 0.0, 5e-4, 3e-5), std::invalid_argument);
}

TEST(PredictiveStrategy, FlameGeometryAndSpeedRegimes) {
    // A sphere that fits the chamber is a whole sphere.
    const double r = 0.004;
    EXPECT_NEAR(PredictiveCombustionStrategy::flameVolume(r, 0.043, 0.0, 0.01, 0.05),
                4.0 / 3.0 * M_PI * r * r * r, 1e-15);
    // A flame larger than the chamber fills it and no more.
    EXPECT_NEAR(PredictiveCombustionStrategy::flameVolume(1.0, 0.043, 0.0, 0.002, 0.01),
                M_PI * 0.043 * 0.043 * 0.01, 1e-12);
    // A centred sphere cut by the deck and piston: slices agree with the exact cylinder cut
    // within the slice error.
    const double rr = 0.02, d = 0.005, h = 0.015;
    const double zLo = 0.0, zHi = h;  // sphere reaches both faces
    const double exact = M_PI * ((rr * rr) * (zHi - zLo) -
                                 (std::pow(zHi - d, 3) - std::pow(zLo - d, 3)) / 3.0);
    EXPECT_NEAR(PredictiveCombustionStrategy::flameVolume(rr, 0.043, 0.0, d, h) / exact, 1.0, 2e-3);

    // Strongly stretched flamelets (Karlovitz above 100) burn at the laminar speed.
    EXPECT_DOUBLE_EQ(PredictiveCombustionStrategy::turbulentSpeed(0.52, 0.01, 20.0, 0.002, 1e-5), 0.01);
    // Mild turbulence speeds the flame up.
    EXPECT_GT(PredictiveCombustionStrategy::turbulentSpeed(0.52, 0.5, 2.0, 0.003, 2e-5), 0.5);
}

// The premixed share grows with the ignition delay: 1 - a phi^b / tau^c (tau in ms).
TEST(DieselStrategy, PremixedFractionGrowsWithIgnitionDelay) {
    // Hand value: 1 - 0.926 x 0.5^0.37 / 1^0.26 = 1 - 0.926 x 0.77377 = 0.28348.
    EXPECT_NEAR(DieselCombustionStrategy::premixedFraction(0.926, 0.37, 0.26, 0.5, 1.0), 0.28348, 1e-5);
    double previous = 0.0;
    for (const double delayMs : {0.8, 1.0, 1.5, 2.0, 3.0}) {
        const double beta = DieselCombustionStrategy::premixedFraction(0.926, 0.37, 0.26, 0.5, delayMs);
        EXPECT_GT(beta, previous) << delayMs;
        previous = beta;
    }
    EXPECT_DOUBLE_EQ(DieselCombustionStrategy::premixedFraction(0.926, 0.37, 0.26, 1.0, 0.01), 0.04);
    EXPECT_DOUBLE_EQ(DieselCombustionStrategy::premixedFraction(0.926, 0.37, 0.26, 0.001, 100.0), 0.95);
}

// Lower pressure delays ignition longer, smoothly and never endlessly: at high pressure the
// fitted relation (21.2 / (p - 12.4))^0.63 holds, and near and below its pole at 12.4 bar
// the delay stays finite.
TEST(DieselStrategy, DelayPressureTermGrowsAsPressureFallsWithoutPole) {
    EXPECT_DOUBLE_EQ(DieselCombustionStrategy::delayPressureFactor(60.0), std::pow(21.2 / 47.6, 0.63));
    // Steps of 0.5 % in pressure: the term grows, never by more than a steep power law would.
    double previous = DieselCombustionStrategy::delayPressureFactor(100.0);
    for (double pBar = 100.0 * 0.995; pBar >= 2.0; pBar *= 0.995) {
        const double f = DieselCombustionStrategy::delayPressureFactor(pBar);
        EXPECT_GT(f, previous) << pBar;
        EXPECT_LT(f / previous, std::pow(1.0 / 0.995, 1.5)) << pBar;
        previous = f;
    }
}

std::unique_ptr<DetailedCycleSimulation> dieselSimulation(double compressionRatio,
                                                          std::shared_ptr<DieselCombustionStrategy> s) {
    DetailedCycleConfig cfg;
    cfg.diesel = true;
    cfg.knockEnabled = false;
    auto sim = std::make_unique<DetailedCycleSimulation>(kBore, kStroke, kRod, compressionRatio,
                                                         systems::fuel::FuelProperties::diesel2(), cfg);
    sim->setBurnRateProvider(std::move(s));
    return sim;
}

TEST(DieselStrategy, CycleIgnitesAfterInjectionAndBurns) {
    auto s = std::make_shared<DieselCombustionStrategy>(kBore, kStroke, 18.0, 50.0, 4500.0, 12.0, 0.94, 0.0);
    auto sim = dieselSimulation(18.0, s);
    const auto r = sim->simulate(2000.0, 0.8, 101325.0, 300.0);
    EXPECT_GT(s->startOfCombustion(), 348.0);  // injection at 12 degrees before top dead centre
    EXPECT_GE(s->premixedDuration(), 4.0);
    EXPECT_LE(s->diffusionDuration(), 90.0);
    EXPECT_GE(s->diffusionDuration(), 30.0);
    EXPECT_EQ(s->phase(), DieselCombustionStrategy::kFinished);
    EXPECT_NEAR(r.heatReleased, r.fuelHeat, 1e-9 * r.fuelHeat);
    EXPECT_GT(r.thermalEfficiency, 0.35);
    EXPECT_LT(r.thermalEfficiency, 1.0 - std::pow(18.0, -0.4));
}

TEST(DieselStrategy, ColdChargeThatNeverIgnitesReleasesNothing) {
    auto s = std::make_shared<DieselCombustionStrategy>(kBore, kStroke, 6.0, 20.0, 4500.0, 5.0, 0.94, 0.0);
    auto sim = dieselSimulation(6.0, s);
    const auto r = sim->simulate(1000.0, 0.5, 60000.0, 250.0);
    EXPECT_FALSE(s->isCombustionActive());
    EXPECT_EQ(s->phase(), DieselCombustionStrategy::kIgnitionDelay);
    EXPECT_EQ(r.heatReleased, 0.0);
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
