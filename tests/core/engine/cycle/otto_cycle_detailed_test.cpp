// Detailed (crank-angle-resolved) mode of the engine-cycle model: knock
// estimate, spark override and every shipped engine over its speed range.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/cycle/otto_cycle.hpp"
#include "cycle_test_engine.hpp"

using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;
using velmok::core::engine::thermodynamics::OttoCycle;
using velmok::test::cycleTestEngine;
using velmok::test::cycleTestEngineJson;
namespace fs = std::filesystem;

namespace {

EngineConfig shippedEngine(const std::string& relativePath) {
    // Fuel files named inside a configuration are relative to the project folder.
    fs::current_path(VELMOK_SOURCE_DIR);
    return velmok::core::engine::loadEngineConfigFile(relativePath);
}

double rpmOf(double radPerSec) { return radPerSec / 0.104719755; }

// Compression 12.5:1 on 91 RON with 32 degrees of advance: knock-prone enough
// to sit on the steep part of the logistic at 2000 rpm.
nlohmann::json knockProneJson() {
    auto doc = cycleTestEngineJson();
    doc["geometry"]["compression_ratio"] = 12.5;
    doc["combustion"]["ignition_timing_btdc"] = 32.0;
    doc["knock"]["fuel_ron"] = 91.0;
    return doc;
}

// Holds the spark at the configured timing (no retard for knock), so the
// figures show how knock itself responds to the engine's state.
void holdBaseTiming(OttoCycle& cycle) {
    cycle.sparkOverrideActive = true;
    cycle.sparkAdvanceOverride = cycle.getDetailedSimulation()->getConfig().sparkTiming;
    cycle.maxSparkRetard = 0.0;
}

double knockAt(const nlohmann::json& doc, double rpm) {
    OttoCycle cycle(cycleTestEngine(doc), true);
    holdBaseTiming(cycle);
    return cycle.getCycleResult(rpm, 1.0).knockProbability;
}

}  // namespace

// The knock probability of a work query is that of the timing it ran: an overriding
// advance that knocks is retarded to the limit when retard is allowed, and still knocks
// when the timing is fixed (no retard allowed).
TEST(OttoCycleDetailed, KnockOfTheLastRunFollowsTheTimingRun) {
    const OttoCycle cycle(cycleTestEngine(knockProneJson()), true);
    const double rpm = 2000.0;
    EXPECT_FALSE(cycle.knockProbabilityOfLastRun(rpm, 1.0).has_value());
    auto& inputs = const_cast<OttoCycle&>(cycle);
    inputs.sparkOverrideActive = true;
    inputs.sparkAdvanceOverride = 40.0;
    inputs.maxSparkRetard = 0.0;
    cycle.calculateNetWork(rpm, 1.0);
    const auto fixedTiming = cycle.knockProbabilityOfLastRun(rpm, 1.0);
    ASSERT_TRUE(fixedTiming.has_value());
    EXPECT_GT(*fixedTiming, 0.8);
    EXPECT_FALSE(cycle.knockProbabilityOfLastRun(rpm + 1.0, 1.0).has_value());

    // With retard allowed the search settles on a clean timing, or knocks at its limit: the
    // probability says which.
    inputs.sparkAdvanceOverride = 22.0;
    inputs.maxSparkRetard = 30.0;
    cycle.calculateNetWork(rpm, 1.0);
    const double retarded = *cycle.knockProbabilityOfLastRun(rpm, 1.0);
    EXPECT_EQ(retarded >= 0.5, cycle.knockAtMaxRetardOfLastRun(rpm, 1.0).has_value()) << retarded;
    EXPECT_LT(retarded, 0.5) << "the example's retard range no longer cures 22 deg at " << rpm;
}

// The cycle result describes the cycle the work came from: on the engine built to run
// knock-limited, the cycle its spark search settled on, not one at the base timing.
TEST(OttoCycleDetailed, CycleResultReportsTheKnockLimitedCycleThatRan) {
    const EngineConfig engine = shippedEngine("data/examples/knock_limited_regular_fuel.json");
    const double rpm = 2000.0;
    const OttoCycle cycle(engine, true);
    const auto r = cycle.getCycleResult(rpm, 1.0);

    const OttoCycle reference(engine, true);
    auto* sim = const_cast<OttoCycle&>(reference).getDetailedSimulation();
    sim->setVolumetricEfficiency(reference.volumetricEfficiency().calculate(rpm));
    const double p = reference.getAmbientPressure(), t = reference.getAmbientTemperature();
    const auto limited = sim->simulate(rpm, 1.0, p, t);
    ASSERT_GT(limited.sparkRetard, 0.0) << "the example no longer runs knock-limited at " << rpm;
    const auto atBase = sim->simulateAtTiming(rpm, 1.0, sim->getConfig().sparkTiming, p, t);
    ASSERT_TRUE(atBase.knockDetected);

    EXPECT_DOUBLE_EQ(r.netWork, limited.indicatedWork);
    EXPECT_DOUBLE_EQ(r.peakPressure, limited.peakPressure);
    ASSERT_EQ(limited.peakUnburnedTemperature, 0.0);  // one zone: the charge's own peak
    EXPECT_DOUBLE_EQ(r.peakTemperature, limited.peakTemperature);
    EXPECT_LT(r.peakPressure, atBase.peakPressure);
    // Its knock probability is that cycle's own verdict: at 2000 rpm it knocks even at the
    // full retard.
    ASSERT_TRUE(limited.knockDetected);
    EXPECT_GE(r.knockProbability, 0.5);
    EXPECT_NEAR(cycle.knockRetardOfLastRun(rpm, 1.0), limited.sparkRetard, 1e-9);
    EXPECT_EQ(cycle.knockRetardOfLastRun(rpm + 1.0, 1.0), 0.0);
}

// Both spark searches say when knock outlasts their whole retard range: the base-timing
// search (15 degrees of retard) and the ECU's search below its mapped advance. Each case
// is checked against the most retarded timing run directly, without a search, and the
// knock intensity reported is that cycle's.
TEST(OttoCycleDetailed, KnockAtTheRetardLimitIsReportedWhereTheMostRetardedTimingKnocks) {
    struct Case {
        double compressionRatio;
        bool knockEnabled;
        bool ecu;            // the ECU's advance (below) instead of the base timing
        double advance;      // ECU's mapped advance, degrees
        double retardLimit;  // ECU's retard range, degrees (within the cycle's own 15)
        bool expectAtLimit;
    };
    const Case cases[] = {
        {10.0, true, false, 0.0, 0.0, false},  // retarding cures it
        {18.0, true, false, 0.0, 0.0, true},   // 17 degrees before top centre at 18:1 still knocks
        {18.0, false, false, 0.0, 0.0, false},
        {12.5, true, true, 40.0, 0.0, true},   // no retard range: the mapped advance knocks
        {10.0, true, true, 30.0, 12.0, false},
        {18.0, true, true, 40.0, 2.0, true},
        {18.0, false, true, 40.0, 2.0, false},
    };
    const double rpm = 4000.0;
    for (const Case& c : cases) {
        auto doc = knockProneJson();
        doc["geometry"]["compression_ratio"] = c.compressionRatio;
        doc["knock"]["enabled"] = c.knockEnabled;
        const std::string label = std::to_string(c.compressionRatio) + (c.ecu ? " ecu " : " base ") +
                                  std::to_string(c.retardLimit) + (c.knockEnabled ? "" : " knock off");
        OttoCycle cycle(cycleTestEngine(doc), true);
        if (c.ecu) {
            cycle.sparkOverrideActive = true;
            cycle.sparkAdvanceOverride = c.advance;
            cycle.maxSparkRetard = c.retardLimit;
        }
        cycle.calculateNetWork(rpm, 1.0);
        const auto atLimit = cycle.knockAtMaxRetardOfLastRun(rpm, 1.0);
        EXPECT_EQ(atLimit.has_value(), c.expectAtLimit) << label;
        EXPECT_FALSE(cycle.knockAtMaxRetardOfLastRun(rpm + 1.0, 1.0).has_value()) << label;

        const OttoCycle reference(cycleTestEngine(doc), true);
        auto* sim = const_cast<OttoCycle&>(reference).getDetailedSimulation();
        sim->setVolumetricEfficiency(reference.volumetricEfficiency().calculate(rpm));
        const double mostRetarded = c.ecu ? c.advance - c.retardLimit
                                          : sim->getConfig().sparkTiming - sim->getConfig().maxSparkRetard;
        const auto probe = sim->simulateAtTiming(rpm, 1.0, mostRetarded, reference.getAmbientPressure(),
                                                 reference.getAmbientTemperature());
        EXPECT_EQ(atLimit.has_value(), c.knockEnabled && probe.knockDetected) << label;
        if (atLimit) {
            EXPECT_DOUBLE_EQ(*atLimit, probe.knockIntensity) << label;
            EXPECT_GT(*atLimit, 0.0) << label;
            EXPECT_NEAR(cycle.knockRetardOfLastRun(rpm, 1.0), c.ecu ? c.retardLimit : 15.0, 1e-9) << label;
        }
    }
}

// Above the speeds where the model is conservative the stock engines' spark searches settle
// on clean cycles at full load, and their knock probability says so; at a held timing the
// probability is above one half exactly where that timing knocks.
TEST(OttoCycleDetailed, KnockProbabilityIsTheSparkSearchsVerdict) {
    for (const char* path : {"data/examples/honda_k20a.json", "data/engines/ls3_stock.json"}) {
        const EngineConfig engine = shippedEngine(path);
        const OttoCycle cycle(engine, true);
        for (double rpm = 4000.0; rpm <= rpmOf(engine.getRedlineSpeed()); rpm += 1000.0) {
            EXPECT_LT(cycle.getCycleResult(rpm, 1.0).knockProbability, 0.5) << path << " at " << rpm;
        }
    }
    int knocking = 0;
    int clean = 0;
    for (double rpm : {1500.0, 3000.0, 6000.0}) {
        OttoCycle cycle(cycleTestEngine(cycleTestEngineJson()), true);
        holdBaseTiming(cycle);
        cycle.calculateNetWork(rpm, 1.0);
        const double p = *cycle.knockProbabilityOfLastRun(rpm, 1.0);
        const bool knocked = cycle.knockAtMaxRetardOfLastRun(rpm, 1.0).has_value();
        EXPECT_EQ(p >= 0.5, knocked) << rpm << ": P " << p;
        (knocked ? knocking : clean) += 1;
    }
    EXPECT_GT(knocking, 0);
    EXPECT_GT(clean, 0);
}

// Energy balance of a full-load cycle of the shipped naturally aspirated engines against
// textbook shares of the fuel's chemical energy for spark-ignition engines at wide-open
// throttle: gross indicated work 0.32-0.42, heat to the combustion-chamber walls 0.05-0.20,
// unburned fuel of the rich full-load mixture 0.10-0.20 and the rest leaving with the
// exhaust (0.30-0.45). Peak pressure 50-100 bar.
TEST(OttoCycleDetailed, FullLoadEnergyBalanceOfShippedEnginesIsInTextbookRanges) {
    for (const char* path : {"data/examples/honda_k20a.json", "data/engines/ls3_stock.json"}) {
        const EngineConfig engine = shippedEngine(path);
        const OttoCycle cycle(engine, true);
        auto* sim = const_cast<OttoCycle&>(cycle).getDetailedSimulation();
        for (const double rpm : {3000.0, 5000.0}) {
            sim->setVolumetricEfficiency(cycle.volumetricEfficiency().calculate(rpm));
            const auto r = sim->simulate(rpm, 1.0, 101325.0, 298.15);
            const double chemical = r.fuelMass * engine.getFuelProperties().lower_heating_value_J_per_kg;
            const double work = r.indicatedWork / chemical;
            const double walls = r.heatLoss / chemical;
            const double unburned = 1.0 - r.heatReleased / chemical;
            const double exhaust = 1.0 - work - walls - unburned;
            EXPECT_GT(work, 0.32) << path << " " << rpm;
            EXPECT_LT(work, 0.42) << path << " " << rpm;
            EXPECT_GT(walls, 0.05) << path << " " << rpm;
            EXPECT_LT(walls, 0.20) << path << " " << rpm;
            EXPECT_GT(unburned, 0.10) << path << " " << rpm;
            EXPECT_LT(unburned, 0.20) << path << " " << rpm;
            EXPECT_GT(exhaust, 0.30) << path << " " << rpm;
            EXPECT_LT(exhaust, 0.45) << path << " " << rpm;
            EXPECT_GT(r.peakPressure, 50e5) << path << " " << rpm;
            EXPECT_LT(r.peakPressure, 100e5) << path << " " << rpm;
        }
    }
}

TEST(OttoCycleDetailed, KnockRisesWithChargeStateAndAdvanceAndFallsWithOctane) {
    // 8.5:1 on 100 RON at 3000 rpm: on the steep part of the logistic.
    const double rpm = 3000.0;
    auto base = knockProneJson();
    base["geometry"]["compression_ratio"] = 8.5;
    base["knock"]["fuel_ron"] = 100.0;
    const double p0 = knockAt(base, rpm);
    ASSERT_GT(p0, 0.01);
    ASSERT_LT(p0, 0.99);

    auto higherCr = base;
    higherCr["geometry"]["compression_ratio"] = 9.0;
    EXPECT_GT(knockAt(higherCr, rpm), p0);
    auto betterFuel = base;
    betterFuel["knock"]["fuel_ron"] = 105.0;
    EXPECT_LT(knockAt(betterFuel, rpm), p0);

    OttoCycle cycle(cycleTestEngine(base), true);
    holdBaseTiming(cycle);
    OperatingState boosted = cycle.ambientState();
    boosted.manifoldPressure_Pa = 1.15e5;
    EXPECT_GT(cycle.getCycleResult(rpm, 1.0, boosted).knockProbability, p0);
    OperatingState hot = cycle.ambientState();
    hot.chargeTemperature_K = 320.0;
    EXPECT_GT(cycle.getCycleResult(rpm, 1.0, hot).knockProbability, p0);

    cycle.sparkOverrideActive = true;
    double previous = -1.0;
    for (double advance : {24.0, 28.0, 32.0, 36.0}) {
        cycle.sparkAdvanceOverride = advance;
        const double p = cycle.getCycleResult(rpm, 1.0).knockProbability;
        EXPECT_GT(p, previous) << advance;
        previous = p;
    }
}

TEST(OttoCycleDetailed, KnockProbabilityIsZeroWhenKnockIsSwitchedOffOrForDiesel) {
    auto doc = knockProneJson();
    doc["knock"]["enabled"] = false;
    EXPECT_DOUBLE_EQ(knockAt(doc, 2000.0), 0.0);
    const OttoCycle diesel(shippedEngine("data/examples/na_diesel_inline4.json"), true);
    EXPECT_DOUBLE_EQ(diesel.getCycleResult(2000.0, 1.0).knockProbability, 0.0);
}

TEST(OttoCycleDetailed, SparkOverrideWithoutRetardRunsTheCommandedTiming) {
    const auto engine = cycleTestEngine(knockProneJson());
    OttoCycle cycle(engine, true);
    cycle.sparkOverrideActive = true;
    cycle.sparkAdvanceOverride = 40.0;
    cycle.maxSparkRetard = 0.0;
    const OttoCycle reference(engine, true);
    auto* sim = const_cast<OttoCycle&>(reference).getDetailedSimulation();
    sim->setVolumetricEfficiency(reference.volumetricEfficiency().calculate(3000.0));
    const auto direct = sim->simulateAtTiming(3000.0, 1.0, 40.0, 101325.0, 298.15);
    ASSERT_TRUE(direct.knockDetected);
    EXPECT_DOUBLE_EQ(cycle.calculateNetWork(3000.0, 1.0), direct.indicatedWork);

    // With room to retard, the search settles on a later, knock-free timing.
    cycle.maxSparkRetard = 15.0;
    const double retarded = cycle.calculateNetWork(3000.0, 1.0);
    EXPECT_GT(retarded, 0.0);
    EXPECT_NE(retarded, direct.indicatedWork);
}

// The knock limit of a mapped timing is a property of the operating point: a cycle
// model that has searched other points first (and starts from their limits) gives the
// same work, bit for bit, as a fresh one halving the whole retard range, and that work
// is a knock-free cycle whose timing is within one grid step of a knocking one.
TEST(OttoCycleDetailed, MappedTimingKnockLimitDoesNotDependOnTheQueriesBefore) {
    const auto engine = cycleTestEngine(knockProneJson());
    struct Point {
        double rpm, load, intakePressure;
    };
    const std::vector<Point> points = {{1500.0, 1.0, 0.0},    {2600.0, 1.0, 0.0},    {4100.0, 1.0, 0.0},
                                       {5600.0, 1.0, 0.0},    {2600.0, 1.0, 1.05e5},  {4100.0, 1.0, 1.1e5},
                                       {3000.0, 0.6, 0.0},    {6200.0, 1.0, 1.15e5}};
    auto prepare = [](OttoCycle& c, const Point& p) {
        c.sparkOverrideActive = true;
        c.sparkAdvanceOverride = 24.0;
        c.maxSparkRetard = 15.0;
        OperatingState state = c.ambientState();
        if (p.intakePressure > 0.0) state.manifoldPressure_Pa = p.intakePressure;
        return state;
    };
    std::vector<double> fresh;
    int limited = 0;
    for (const Point& p : points) {
        OttoCycle cycle(engine, true);
        const OperatingState state = prepare(cycle, p);
        fresh.push_back(cycle.calculateNetWork(p.rpm, p.load, state));
        // The answer's own timing is clean; one grid step later knocks (unless the
        // mapped timing is clean or even the full retard knocks).
        const OttoCycle probe(engine, true);
        auto* sim = const_cast<OttoCycle&>(probe).getDetailedSimulation();
        sim->setVolumetricEfficiency(probe.volumetricEfficiency().calculate(p.rpm));
        const double pIn = p.intakePressure > 0.0 ? p.intakePressure : probe.getAmbientPressure();
        const double pThrottled = p.load >= 1.0 ? pIn : p.load * (pIn - 30000.0) + 30000.0;
        auto run = [&](double timing) { return sim->simulateAtTiming(p.rpm, p.load, timing, pThrottled, probe.getAmbientTemperature()); };
        if (!run(24.0).knockDetected || run(24.0 - 15.0).knockDetected) continue;
        ++limited;
        const double step = 15.0 / 512.0;
        bool found = false;
        for (int i = 0; i < 512 && !found; ++i) {
            const double t = 24.0 - 15.0 + i * step;
            const auto r = run(t);
            if (std::abs(r.indicatedWork - fresh.back()) <= 1e-9 * std::abs(fresh.back())) {
                found = true;
                EXPECT_FALSE(r.knockDetected) << p.rpm;
                EXPECT_TRUE(run(t + step).knockDetected) << p.rpm;
            }
        }
        EXPECT_TRUE(found) << p.rpm << " rpm: the answer is no grid timing";
    }
    EXPECT_GE(limited, 3) << "the fixture must make the mapped timing knock at most points";

    for (const bool reverse : {false, true}) {
        OttoCycle cycle(engine, true);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const std::size_t i = reverse ? points.size() - 1 - k : k;
            const OperatingState state = prepare(cycle, points[i]);
            EXPECT_EQ(cycle.calculateNetWork(points[i].rpm, points[i].load, state), fresh[i])
                << points[i].rpm << " rpm, " << (reverse ? "descending" : "ascending");
        }
    }
}

// Friction follows the peak pressure of the cycle the engine runs: moving the spark
// changes brake torque by the change of indicated work less the peak-pressure term of
// the friction law for the change of peak pressure, both taken from the cycles run at
// those timings (part load, so a full-load base-timing cycle would stand out).
TEST(OttoCycleDetailed, FrictionUsesThePeakPressureOfTheCycleThatRuns) {
    auto doc = cycleTestEngineJson();
    doc["knock"]["enabled"] = false;
    const auto engine = cycleTestEngine(doc);
    const double rpm = 3000.0;
    const double load = 0.7;
    auto brake = [&](double advance) {
        OttoCycle cycle(engine, true);
        cycle.sparkOverrideActive = true;
        cycle.sparkAdvanceOverride = advance;
        return cycle.calculateBrakeTorqueAtRPM(rpm, load);
    };
    auto direct = [&](double advance) {
        const OttoCycle probe(engine, true);
        auto* sim = const_cast<OttoCycle&>(probe).getDetailedSimulation();
        sim->setVolumetricEfficiency(probe.volumetricEfficiency().calculate(rpm));
        const double pIn = load * (probe.getAmbientPressure() - 30000.0) + 30000.0;
        return sim->simulateAtTiming(rpm, load, advance, pIn, probe.getAmbientTemperature());
    };
    const OttoCycle model(engine, true);
    const double b = model.getFrictionCoefficients().B;
    ASSERT_GT(b, 0.0);
    const auto early = direct(36.0);
    const auto late = direct(12.0);
    ASSERT_GT(early.peakPressure, late.peakPressure * 1.2);
    const double fourPi = 4.0 * std::acos(-1.0);
    const double expected = (early.indicatedWork - late.indicatedWork) / fourPi -
                            model.getFmepCoefficient() * model.getSweptVolume() * b *
                                (early.peakPressure - late.peakPressure) / fourPi;
    const double got = brake(36.0) - brake(12.0);
    EXPECT_NEAR(got, expected, 1e-9 * std::abs(early.indicatedWork / fourPi));
}

TEST(OttoCycleDetailed, KnockReactiveCompressionBacksOffAfterKnockingCycles) {
    auto doc = knockProneJson();
    doc["vcr"] = {{"enabled", true}, {"min_cr", 8.0}, {"max_cr", 14.0}, {"strategy", "knock_reactive"},
                  {"actuator_speed_cr_per_sec", 1000.0}, {"knock_cr_step", 0.5},
                  {"load_map", {{"low_load_cr", 12.5}, {"high_load_cr", 12.5}}}};
    OttoCycle cycle(cycleTestEngine(doc), true);
    cycle.sparkOverrideActive = true;
    cycle.sparkAdvanceOverride = 45.0;
    cycle.maxSparkRetard = 0.0;  // every cycle knocks
    cycle.calculateNetWork(2000.0, 1.0);
    cycle.calculateNetWork(2000.0, 1.0);
    cycle.calculateNetWork(2000.0, 1.0);
    EXPECT_DOUBLE_EQ(cycle.getVcrController()->targetCr(), 11.5);
    EXPECT_DOUBLE_EQ(cycle.getCompressionRatio(), 11.5);
}

TEST(OttoCycleDetailed, EveryShippedEngineMakesPositiveTorqueWithAPeakInsideItsRange) {
    std::vector<std::string> files;
    for (const char* dir : {"data/examples", "data/engines"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(VELMOK_SOURCE_DIR) / dir)) {
            if (entry.path().extension() == ".json") files.push_back(std::string(dir) + "/" + entry.path().filename().string());
        }
    }
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const EngineConfig engine = shippedEngine(file);
        for (bool detailed : {true, false}) {
            OttoCycle cycle(engine, detailed);
            const double idle = rpmOf(engine.getIdleSpeed());
            const double redline = rpmOf(engine.getRedlineSpeed());
            std::vector<double> torque;
            for (double rpm = idle; rpm <= redline + 1e-9; rpm += (redline - idle) / 20.0) {
                const double t = cycle.calculateBrakeTorqueAtRPM(rpm, 1.0) * cycle.getCylinderCount();
                EXPECT_TRUE(std::isfinite(t)) << file << " at " << rpm;
                EXPECT_GT(t, 0.0) << file << " at " << rpm << (detailed ? " detailed" : " simple");
                torque.push_back(t);
            }
            ASSERT_EQ(torque.size(), 21u) << file;
            const auto peak = std::max_element(torque.begin(), torque.end()) - torque.begin();
            EXPECT_GT(peak, 0) << file << (detailed ? " detailed" : " simple");
            EXPECT_LT(peak, 20) << file << (detailed ? " detailed" : " simple");
        }
    }
}
