#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "cycle_test_support.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

using namespace testing;

// A 10:1 engine with 35 degrees of base advance: part-throttle points knock at base
// timing and find a knock-free timing within the 15 degrees of retard.
DetailedCycleConfig knockingConfig() {
    DetailedCycleConfig cfg;
    cfg.sparkTiming = 35.0;
    cfg.knockOctaneNumber = 91.0;
    return cfg;
}

std::unique_ptr<DetailedCycleSimulation> knockingSimulation() {
    auto sim = makeSimulation(knockingConfig());
    sim->setVolumetricEfficiency(0.9);
    return sim;
}

constexpr double kRpm = 3000.0;
constexpr double kLoad = 0.9;
constexpr double kIntakeT = 300.0;
constexpr double kKnockingIntake = 65000.0;

// Every figure a caller reads of a whole cycle, bit for bit.
void expectSameCycle(const DetailedCycleResult& a, const DetailedCycleResult& b, double timing) {
    EXPECT_EQ(a.sparkTiming, b.sparkTiming) << timing;
    EXPECT_EQ(a.knockDetected, b.knockDetected) << timing;
    EXPECT_EQ(a.knockIntegral, b.knockIntegral) << timing;
    EXPECT_EQ(a.indicatedWork, b.indicatedWork) << timing;
    EXPECT_EQ(a.peakPressure, b.peakPressure) << timing;
    EXPECT_EQ(a.pressureTrace, b.pressureTrace) << timing;
    EXPECT_EQ(a.temperatureTrace, b.temperatureTrace) << timing;
    EXPECT_EQ(a.volumeTrace, b.volumeTrace) << timing;
    EXPECT_EQ(a.unburnedTemperatureTrace, b.unburnedTemperatureTrace) << timing;
    EXPECT_EQ(a.burnedTemperatureTrace, b.burnedTemperatureTrace) << timing;
    ASSERT_EQ(a.burnedZoneHistory.size(), b.burnedZoneHistory.size()) << timing;
    for (std::size_t i = 0; i < a.burnedZoneHistory.size(); ++i) {
        EXPECT_EQ(a.burnedZoneHistory[i].temperature, b.burnedZoneHistory[i].temperature) << timing;
        EXPECT_EQ(a.burnedZoneHistory[i].pressure, b.burnedZoneHistory[i].pressure) << timing;
    }
}

// The result carries the knock figures of the timing it returns, and that timing is the
// knock limit: one grid step later knocks.
TEST(DetailedCycleSparkSearch, ReturnsKnockFieldsOfTheReturnedTiming) {
    auto sim = knockingSimulation();
    const auto r = sim->simulate(kRpm, kLoad, kKnockingIntake, kIntakeT);
    ASSERT_FALSE(r.knockAtMaxRetard);
    ASSERT_GT(r.sparkRetard, 0.0);
    EXPECT_DOUBLE_EQ(r.sparkTiming, r.knockLimitedTiming);
    EXPECT_DOUBLE_EQ(r.sparkRetard, 35.0 - r.knockLimitedTiming);
    EXPECT_FALSE(r.knockDetected);

    auto reference = knockingSimulation();
    const auto same = reference->simulateAtTiming(kRpm, kLoad, r.knockLimitedTiming, kKnockingIntake, kIntakeT);
    EXPECT_FALSE(same.knockDetected);
    EXPECT_DOUBLE_EQ(same.knockIntegral, r.knockIntegral);
    EXPECT_DOUBLE_EQ(same.indicatedWork, r.indicatedWork);
    const double step = 15.0 / DetailedCycleSimulation::kSearchGridSteps;
    EXPECT_TRUE(reference->simulateAtTiming(kRpm, kLoad, r.knockLimitedTiming + step, kKnockingIntake, kIntakeT)
                    .knockDetected);
}

// Identical inputs give identical answers whatever was searched before; the remembered
// timing only shortens the search.
TEST(DetailedCycleSparkSearch, ResultDoesNotDependOnCallHistory) {
    auto fresh = knockingSimulation();
    const auto first = fresh->simulate(kRpm, kLoad, kKnockingIntake, kIntakeT);
    const auto fullCycles = fresh->getCycleCount();
    const auto second = fresh->simulate(kRpm, kLoad, kKnockingIntake, kIntakeT);
    const auto cachedCycles = fresh->getCycleCount() - fullCycles;
    EXPECT_LE(fullCycles, 11u);
    EXPECT_EQ(cachedCycles, 0u);  // an identical search is answered from memory
    EXPECT_TRUE(fresh->getSparkCache().valid);

    auto travelled = knockingSimulation();
    travelled->simulate(kRpm, kLoad, 45000.0, kIntakeT);
    travelled->simulate(5000.0, kLoad, 60000.0, kIntakeT);
    const auto third = travelled->simulate(kRpm, kLoad, kKnockingIntake, kIntakeT);

    for (const auto* r : {&second, &third}) {
        EXPECT_DOUBLE_EQ(r->knockLimitedTiming, first.knockLimitedTiming);
        EXPECT_DOUBLE_EQ(r->sparkRetard, first.sparkRetard);
        EXPECT_EQ(r->knockDetected, first.knockDetected);
        EXPECT_DOUBLE_EQ(r->knockIntegral, first.knockIntegral);
        EXPECT_DOUBLE_EQ(r->indicatedWork, first.indicatedWork);
    }
}

// A search that starts from the limit of a neighbouring point (a sweep moves by a few rpm)
// finds the same limit as a fresh search, in a handful of cycles; so does one that starts
// far away, on either side of the limit.
TEST(DetailedCycleSparkSearch, WarmStartFindsTheSameLimitAsAFreshSearch) {
    const double rpms[] = {3000.0, 3001.0, 3002.0, 2500.0, 3700.0, 3003.0};
    auto warm = knockingSimulation();
    for (const double rpm : rpms) {
        const auto before = warm->getCycleCount();
        const auto r = warm->simulate(rpm, kLoad, kKnockingIntake, kIntakeT);
        const auto used = warm->getCycleCount() - before;
        auto fresh = knockingSimulation();
        const auto expected = fresh->simulate(rpm, kLoad, kKnockingIntake, kIntakeT);
        ASSERT_FALSE(expected.knockAtMaxRetard) << rpm;
        EXPECT_DOUBLE_EQ(r.knockLimitedTiming, expected.knockLimitedTiming) << rpm;
        EXPECT_DOUBLE_EQ(r.indicatedWork, expected.indicatedWork) << rpm;
        EXPECT_DOUBLE_EQ(r.knockIntegral, expected.knockIntegral) << rpm;
        EXPECT_EQ(r.knockDetected, expected.knockDetected) << rpm;
        if (rpm == 3001.0 || rpm == 3002.0) {
            EXPECT_LE(used, 5u) << rpm;
        }
        EXPECT_LE(used, 2u + 2u * 10u) << rpm;
    }
}

// Next to a knock-limited point the search never runs the base timing: a knocking probe
// at the remembered limit proves it knocks. Asking afterwards runs it afresh, and it knocks.
TEST(DetailedCycleSparkSearch, NeighbourOfAKnockLimitedPointSkipsTheBaseTiming) {
    auto sim = knockingSimulation();
    const double base = knockingConfig().sparkTiming;
    ASSERT_GT(sim->simulate(3000.0, kLoad, kKnockingIntake, kIntakeT).sparkRetard, 0.0);
    const auto r = sim->simulate(3001.0, kLoad, kKnockingIntake, kIntakeT);
    ASSERT_GT(r.sparkRetard, 0.0);
    const auto before = sim->getCycleCount();
    EXPECT_TRUE(sim->knocksAtTiming(3001.0, kLoad, base, kKnockingIntake, kIntakeT));
    EXPECT_EQ(sim->getCycleCount(), before + 1);  // not remembered: never run by the search
}

// Memory answers only identical requests: any input the cycle reads makes a new cycle.
TEST(DetailedCycleSparkSearch, RememberedCyclesFollowEveryInput) {
    auto sim = knockingSimulation();
    sim->setResidualGasFractionCallback([](double) { return 0.05; });
    const auto a = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    auto count = sim->getCycleCount();
    const auto same = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount(), count);
    EXPECT_EQ(same.pressureTrace, a.pressureTrace);

    sim->setVolumetricEfficiency(0.8);
    const auto lessAir = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount(), ++count);
    EXPECT_LT(lessAir.trappedMass, a.trappedMass);

    double residual = 0.05;
    sim->setVolumetricEfficiency(0.9);
    sim->setResidualGasFractionCallback([&residual](double) { return residual; });
    sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);  // answered from memory
    EXPECT_EQ(sim->getCycleCount(), ++count);  // a new callback forgets
    residual = 0.15;
    const auto moreResidual = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount(), ++count);
    EXPECT_GT(moreResidual.residualMass, a.residualMass);

    sim->setCompressionRatio(11.0);
    const auto higher = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount(), ++count);
    EXPECT_GT(higher.peakPressure, moreResidual.peakPressure);
    sim->simulateAtTiming(kRpm, kLoad, 20.5, 80000.0, kIntakeT);
    sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT, 1.1);
    EXPECT_EQ(sim->getCycleCount(), count + 2);
}

// A probe that stops at knock onset gives the knock answer of the whole cycle, and a
// cycle it stopped is never handed out where the whole cycle is asked for.
TEST(DetailedCycleSparkSearch, KnockProbesAnswerAsWholeCyclesAndNeverStandInForThem) {
    int knocking = 0;
    int clean = 0;
    for (double timing = 19.0; timing <= 35.0; timing += 2.0) {
        auto probed = knockingSimulation();
        const bool knocks = probed->knocksAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        EXPECT_EQ(probed->getCycleCount(), 1u) << timing;
        const auto whole = probed->simulateAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        // A clean probe ran to the end and serves the whole cycle; a stopped one does not.
        EXPECT_EQ(probed->getCycleCount(), knocks ? 2u : 1u) << timing;
        // A remembered whole cycle answers the probe.
        EXPECT_EQ(probed->knocksAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT), knocks);
        EXPECT_EQ(probed->getCycleCount(), knocks ? 2u : 1u) << timing;

        auto fresh = knockingSimulation();
        const auto expected = fresh->simulateAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        EXPECT_EQ(knocks, expected.knockDetected) << timing;
        ASSERT_EQ(whole.pressureTrace.size(), 721u) << timing;
        expectSameCycle(whole, expected, timing);
        (knocks ? knocking : clean) += 1;
    }
    // The table spans the knock limit.
    EXPECT_GT(knocking, 0);
    EXPECT_GT(clean, 0);
}

// Trace storage passes from cycle to cycle (the remembered cycles make way for new ones
// many times over here, knock probes among them): nothing of an earlier cycle shows in a
// later one, two-zone traces and burned-zone history included.
TEST(DetailedCycleSparkSearch, ReusedTraceStorageCarriesNothingOver) {
    DetailedCycleConfig cfg = knockingConfig();
    cfg.twoZoneModel = true;
    auto sim = makeSimulation(cfg);
    sim->setVolumetricEfficiency(0.9);
    for (int i = 0; i < 40; ++i) {
        const double timing = 10.0 + 0.5 * (i % 2 == 0 ? i : 79 - i);  // early and late in turn
        if (i % 3 == 0) sim->knocksAtTiming(kRpm, kLoad, timing + 0.25, kKnockingIntake, kIntakeT);
        const auto& held = sim->simulateAtTimingInPlace(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        auto fresh = makeSimulation(cfg);
        fresh->setVolumetricEfficiency(0.9);
        const auto expected = fresh->simulateAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        ASSERT_EQ(expected.unburnedTemperatureTrace.size(), 721u);
        ASSERT_FALSE(expected.burnedZoneHistory.empty());
        expectSameCycle(held, expected, timing);
    }
}

// Without memory the search keeps the cycles it may answer with: it returns the whole
// cycle of the limit it found (knock-free, at that timing), or the knocking cycle at the
// most retarded timing.
TEST(DetailedCycleSparkSearch, WallNetworkSearchReturnsTheCycleOfItsLimit) {
    DetailedCycleConfig cfg = knockingConfig();
    cfg.enhancedHeatTransfer.model.enabled = true;
    cfg.enhancedHeatTransfer.network.enabled = true;
    auto sim = makeSimulation(cfg);
    sim->setVolumetricEfficiency(0.9);
    for (const double intake : {kKnockingIntake, 60000.0, 101325.0}) {
        const auto r = sim->simulate(kRpm, kLoad, intake, kIntakeT);
        ASSERT_EQ(r.pressureTrace.size(), 721u) << intake;
        EXPECT_EQ(r.sparkTiming, r.knockLimitedTiming) << intake;
        EXPECT_EQ(r.knockDetected, r.knockAtMaxRetard) << intake;
        EXPECT_EQ(r.peakPressure, *std::max_element(r.pressureTrace.begin(), r.pressureTrace.end()))
            << intake;
        if (intake == 101325.0) {
            EXPECT_TRUE(r.knockAtMaxRetard);
            EXPECT_DOUBLE_EQ(r.sparkTiming, 20.0);
        } else {
            EXPECT_FALSE(r.knockAtMaxRetard) << intake;
            EXPECT_GT(r.sparkRetard, 0.0) << intake;
        }
    }
}

// With the wall network on, the walls may have moved between two requests: nothing is
// reused. A cycle itself leaves them as it found them.
TEST(DetailedCycleSparkSearch, WallNetworkCyclesAreAlwaysSimulated) {
    DetailedCycleConfig cfg = knockingConfig();
    cfg.enhancedHeatTransfer.model.enabled = true;
    cfg.enhancedHeatTransfer.network.enabled = true;
    auto sim = makeSimulation(cfg);
    sim->setVolumetricEfficiency(0.9);
    const double cold = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT).indicatedWork;
    const auto walls = sim->getWallNodeTemperatures();
    const auto again = sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount(), 2u);
    EXPECT_EQ(sim->getWallNodeTemperatures(), walls);
    EXPECT_EQ(again.indicatedWork, cold);
    sim->advanceWallNodes(again.wallGasTemperature, 1.0);
    EXPECT_NE(sim->simulateAtTiming(kRpm, kLoad, 20.0, 80000.0, kIntakeT).indicatedWork, cold);

    // A knock probe that stops early leaves the walls as a whole cycle does.
    auto twin = makeSimulation(cfg);
    twin->setVolumetricEfficiency(0.9);
    twin->advanceWallNodes(again.wallGasTemperature, 1.0);
    for (double timing : {35.0, 20.0}) {
        const bool knocks = sim->knocksAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        const auto whole = twin->simulateAtTiming(kRpm, kLoad, timing, kKnockingIntake, kIntakeT);
        EXPECT_EQ(knocks, whole.knockDetected) << timing;
        EXPECT_EQ(sim->getWallNodeTemperatures(), twin->getWallNodeTemperatures()) << timing;
    }
}

TEST(DetailedCycleSparkSearch, KnockAtMaximumRetardIsReported) {
    auto sim = knockingSimulation();
    const auto r = sim->simulate(kRpm, kLoad, 101325.0, kIntakeT);
    EXPECT_TRUE(r.knockAtMaxRetard);
    EXPECT_TRUE(r.knockDetected);  // its own figures: it still knocks there
    EXPECT_DOUBLE_EQ(r.sparkRetard, 15.0);
    EXPECT_DOUBLE_EQ(r.knockLimitedTiming, 20.0);
    EXPECT_DOUBLE_EQ(r.sparkTiming, 20.0);
}

TEST(DetailedCycleSparkSearch, CleanBaseOrDisabledKnockRunsOneCycle) {
    auto sim = knockingSimulation();
    sim->simulate(kRpm, kLoad, kKnockingIntake, kIntakeT);
    ASSERT_TRUE(sim->getSparkCache().valid);

    // A lightly loaded point is clean at base timing.
    auto before = sim->getCycleCount();
    const auto clean = sim->simulate(kRpm, kLoad, 25000.0, kIntakeT);
    EXPECT_EQ(sim->getCycleCount() - before, 1u);
    EXPECT_FALSE(clean.knockDetected);
    EXPECT_DOUBLE_EQ(clean.sparkTiming, 35.0);
    EXPECT_FALSE(sim->getSparkCache().valid);
    EXPECT_TRUE(sim->getSparkCache().hasTiming);

    DetailedCycleConfig off = knockingConfig();
    off.knockEnabled = false;
    auto quiet = makeSimulation(off);
    const auto r = quiet->simulate(kRpm, kLoad, 101325.0, kIntakeT);
    EXPECT_EQ(quiet->getCycleCount(), 1u);
    EXPECT_FALSE(r.knockDetected);
    EXPECT_FALSE(quiet->getSparkCache().valid);
}

TEST(DetailedCycleSparkSearch, DieselRunsOneCycleAtTopDeadCentre) {
    DetailedCycleConfig cfg;
    cfg.diesel = true;
    cfg.knockEnabled = false;
    auto sim = std::make_unique<DetailedCycleSimulation>(kBore, kStroke, kRod, 18.0,
                                                         systems::fuel::FuelProperties::diesel2(), cfg);
    const auto r = sim->simulate(2000.0, 0.8, 101325.0, 300.0);
    EXPECT_EQ(sim->getCycleCount(), 1u);
    EXPECT_DOUBLE_EQ(r.sparkTiming, 0.0);
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
