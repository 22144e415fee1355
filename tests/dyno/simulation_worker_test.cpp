// The worker thread's body on a real engine: how each kind of failure ends,
// and what a successful static calculation leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/engine/config/engine_config.hpp"
#include "dyno/simulation_worker.hpp"
#include "fixtures/dyno_run_fixtures.hpp"

namespace velmok::dyno {
namespace {

using core::engine::EngineConfig;

EngineConfig ls3() { return core::engine::loadEngineConfigFile(VELMOK_SOURCE_DIR "/data/engines/ls3_stock.json"); }

// The K20A (redline 8400 rpm) with its ECU's fuel cut moved down to a speed
// of choice, so a band well below the redline holds points without torque.
EngineConfig k20aCutAt(double rpm) {
    EngineConfig engine = core::engine::loadEngineConfigFile(VELMOK_SOURCE_DIR "/data/examples/honda_k20a.json");
    engine.set("ecu.rev_limiter.hard_cut_rpm", rpm);
    return engine;
}

struct WorkerRun {
    std::shared_ptr<DynoResults> results = std::make_shared<DynoResults>();
    std::shared_ptr<SimulationProgress> progress = std::make_shared<SimulationProgress>();
    testing::RecordedRun recorded;

    WorkerRun() {
        progress->running = true;
        // A marker the worker must leave alone unless the run succeeds.
        results->warnings = {"earlier results"};
    }
    void run(const EngineConfig& engine, const DynoConfig& config) {
        runSimulationWorker(results, engine, config, recorded.progressRecorder(), recorded.pointRecorder(), progress);
    }
    std::string status() {
        std::lock_guard<std::mutex> lock(progress->mutex);
        return progress->statusText;
    }
};

TEST(SimulationWorker, EachFailureEndsTheRunWithItsMessageAndKeepsTheResults) {
    EngineConfig broken = ls3();
    broken.set("geometry.bore_mm", -5.0);
    DynoConfig backwardsBrake = testing::brakeSweepConfig();
    backwardsBrake.startRPM = 6000.0;
    backwardsBrake.endRPM = 3000.0;
    DynoConfig backwardsPull = testing::inertiaPullConfig();
    backwardsPull.startRPM = 6000.0;
    backwardsPull.endRPM = 3000.0;

    DynoConfig beyondRevLimit = testing::brakeSweepConfig();  // the LS3 is cut at 6600 rpm
    beyondRevLimit.startRPM = 10000.0;
    beyondRevLimit.endRPM = 12000.0;
    beyondRevLimit.recordFromRPM = 9500.0;

    // Every test over a band where the fuel is cut throughout: points, but
    // none with torque. The pull cannot turn its drum and stalls.
    auto cutBand = [](DynoConfig c, SimulationMode mode) {
        c.simulationMode = mode;
        c.startRPM = 3000.0;
        c.endRPM = 3500.0;
        c.recordFromRPM = 2500.0;
        return c;
    };
    const EngineConfig cutThroughout = k20aCutAt(2000.0);
    const std::string noTorque = "Simulation failed: No point of this run shows positive torque";

    struct Case {
        const char* name;
        EngineConfig engine;
        DynoConfig config;
        bool cancelFirst;
        std::string errorStart;
        std::string statusAfter;
        double percentAfter;
    };
    const Case cases[] = {
        {"adapter refuses", broken, testing::brakeSweepConfig(), false,
         "Simulation failed: DynoEngineAdapter: invalid engine configuration - ", "Creating engine adapter...", 5.0},
        {"brake settings", ls3(), backwardsBrake, false, "Simulation failed: BrakeDyno: Invalid configuration: ",
         "Initializing dyno...", 10.0},
        {"pull settings", ls3(), backwardsPull, false, "Simulation failed: InertiaDyno: invalid configuration - ",
         "Initializing dyno...", 10.0},
        {"band beyond the rev limit", ls3(), beyondRevLimit, false, "Simulation failed: No data point was recorded",
         "", -1.0},
        {"brake sweep without torque", cutThroughout,
         cutBand(testing::brakeSweepConfig(), SimulationMode::TIME_BASED), false,
         "Simulation failed: BrakeDyno: sweep stopped at ", "", -1.0},
        {"static calculation without torque", cutThroughout,
         cutBand(testing::inertiaPullConfig(), SimulationMode::STATIC), false, noTorque, "", -1.0},
        {"pull without torque", cutThroughout, cutBand(testing::inertiaPullConfig(), SimulationMode::TIME_BASED),
         false, "Simulation failed: InertiaDyno: pull stopped at ", "", -1.0},
        {"cancelled", ls3(), testing::brakeSweepConfig(), true,
         "Simulation failed: Simulation cancelled by user", "", -1.0},
    };
    for (const Case& c : cases) {
        WorkerRun w;
        if (c.cancelFirst) w.progress->cancelRequested = true;
        w.run(c.engine, c.config);
        EXPECT_FALSE(w.progress->running.load()) << c.name;
        ASSERT_TRUE(w.progress->hasError) << c.name;
        EXPECT_EQ(w.progress->errorMessage.rfind(c.errorStart, 0), 0u) << c.name << ": " << w.progress->errorMessage;
        if (!c.statusAfter.empty()) {
            EXPECT_EQ(w.status(), c.statusAfter) << c.name;
            ASSERT_FALSE(w.recorded.reports.empty());
            EXPECT_EQ(w.recorded.reports.back().first, c.percentAfter) << c.name;
        }
        EXPECT_EQ(w.results->warnings, std::vector<std::string>{"earlier results"}) << c.name;
        EXPECT_TRUE(w.results->dataPoints.empty()) << c.name;
    }
}

TEST(SimulationWorker, StaticCalculationDeliversResultsWithoutLivePoints) {
    DynoConfig config = testing::inertiaPullConfig();
    config.simulationMode = SimulationMode::STATIC;
    config.startRPM = 2000.0;
    config.endRPM = 3000.0;
    WorkerRun w;
    w.run(ls3(), config);
    EXPECT_FALSE(w.progress->hasError) << w.progress->errorMessage;
    EXPECT_FALSE(w.progress->running.load());
    EXPECT_EQ(w.status(), "Simulation complete!");
    ASSERT_FALSE(w.recorded.reports.empty());
    EXPECT_EQ(w.recorded.reports.back(), (std::pair<double, std::string>{100.0, "Complete!"}));
    EXPECT_TRUE(w.recorded.delivered.empty());
    EXPECT_GE(w.results->dataPoints.size(), 2u);
    EXPECT_NE(w.results->warnings, std::vector<std::string>{"earlier results"});
    EXPECT_GT(w.results->peakTorque_Nm, 0.0);
}

// The K20A with its rev limiter at 6000 rpm, far below its 8400 rpm redline:
// the sweep, like the pull, surges at the limiter between its resume speed
// (5800 rpm) and the cut, ends there by the stall rule, and names the limiter.
TEST(SimulationWorker, SweepAndPullStoppedByTheRevLimiterSaySo) {
    DynoConfig brake = testing::brakeSweepConfig();
    DynoConfig pull = testing::inertiaPullConfig();
    for (DynoConfig* c : {&brake, &pull}) {
        c->startRPM = 5000.0;
        c->endRPM = 8400.0;
        c->recordFromRPM = 4500.0;
    }
    for (const auto& [name, config] : {std::pair{"Sweep", brake}, std::pair{"Pull", pull}}) {
        WorkerRun w;
        w.run(k20aCutAt(6000.0), config);
        ASSERT_FALSE(w.progress->hasError) << name << ": " << w.progress->errorMessage;
        const auto& points = w.results->dataPoints;
        ASSERT_FALSE(points.empty()) << name;
        const double last = points.back().rpm;
        // The motoring engine slows from the cut toward the resume speed; how far
        // it carries past the cut depends on the sampling.
        EXPECT_GT(last, 5800.0 - 25.0) << name;
        EXPECT_LT(last, 6000.0 + 25.0) << name;
        const std::string& first = w.results->warnings.front();
        double endedAt = 0.0;
        ASSERT_EQ(std::sscanf(first.c_str(), (std::string(name) + " ended at %lf RPM").c_str(), &endedAt), 1) << first;
        EXPECT_GT(endedAt, 5800.0 - 25.0) << first;
        EXPECT_LT(endedAt, 6000.0 + 25.0) << first;
        EXPECT_NE(first.find("before reaching 8400 RPM: engine speed stopped rising for 2 s of simulated time "
                             "(fuel cut by the ECU's rev limiter)"),
                  std::string::npos)
            << first;
    }
}

// A static run of the K20A whose fuel cut lies below its redline: the points
// cut to nothing are counted in one warning that names their speeds.
TEST(SimulationWorker, PointsWithoutTorqueAreNamedInAWarning) {
    DynoConfig config = testing::inertiaPullConfig();
    config.simulationMode = SimulationMode::STATIC;
    config.startRPM = 6500.0;
    config.endRPM = 8000.0;
    WorkerRun w;
    w.run(k20aCutAt(7000.0), config);
    ASSERT_FALSE(w.progress->hasError) << w.progress->errorMessage;
    const auto& points = w.results->dataPoints;
    ASSERT_EQ(points.size(), 16u);
    // The cut engages at 7000 rpm and, speeds only rising, stays engaged.
    for (const DynoDataPoint& p : points) EXPECT_EQ(p.torque_Nm > 0.0, p.rpm < 7000.0) << p.rpm;
    const std::string expected = "No positive torque at 11 of 16 points, between 7000 and 8000 rpm";
    const auto& warnings = w.results->warnings;
    EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                           [&](const std::string& text) { return text.rfind(expected, 0) == 0; }),
              warnings.end());
}

// A low-compression diesel in thin, cold air: at high speed the charge expands before it
// ignites, and in thinner air nowhere ignites at all. Both texts name the charge that did
// not burn, not a fuel cut or the friction.
TEST(SimulationWorker, ChargeThatDoesNotBurnIsNamedAsTheCause) {
    EngineConfig engine = core::engine::loadEngineConfigFile(VELMOK_SOURCE_DIR "/data/examples/na_diesel_inline4.json");
    engine.set("geometry.compression_ratio", 14.0);
    DynoConfig config = testing::inertiaPullConfig();
    config.simulationMode = SimulationMode::STATIC;
    config.startRPM = 3000.0;
    config.endRPM = 4400.0;
    config.ambientPressure_Pa = 80000.0;
    config.ambientTemperature_K = 273.15;
    WorkerRun partly;
    partly.run(engine, config);
    ASSERT_FALSE(partly.progress->hasError) << partly.progress->errorMessage;
    const auto& warnings = partly.results->warnings;
    const auto without = std::find_if(warnings.begin(), warnings.end(), [](const std::string& text) {
        return text.rfind("No positive torque at", 0) == 0;
    });
    ASSERT_NE(without, warnings.end());
    EXPECT_NE(without->find(": the charge did not burn (combustion never started"), std::string::npos) << *without;
    EXPECT_EQ(without->find("fuel cut"), std::string::npos) << *without;

    config.ambientPressure_Pa = 50000.0;
    config.ambientTemperature_K = 243.15;
    WorkerRun never;
    never.run(engine, config);
    ASSERT_TRUE(never.progress->hasError);
    EXPECT_EQ(never.progress->errorMessage.rfind("Simulation failed: No point of this run shows positive torque: the "
                                                 "charge never burned (combustion never started",
                                                 0),
              0u)
        << never.progress->errorMessage;
}

// A base spark timing past the cycle's best torque: where knock forces a retard, the retard
// raises the torque, and the run says so. The knock-limited example's 30 deg base lies past
// best torque; the supercharged example's 20 deg base is at it.
TEST(SimulationWorker, SparkBasePastBestTorqueIsNamed) {
    DynoConfig config = testing::inertiaPullConfig();
    config.simulationMode = SimulationMode::STATIC;
    config.startRPM = 1000.0;
    config.endRPM = 6000.0;
    const auto pastBest = [&](const char* file) -> std::string {
        WorkerRun w;
        w.run(core::engine::loadEngineConfigFile(std::string(VELMOK_SOURCE_DIR "/data/examples/") + file), config);
        EXPECT_FALSE(w.progress->hasError) << file << ": " << w.progress->errorMessage;
        for (const std::string& text : w.results->warnings) {
            if (text.rfind("Spark base past best torque ", 0) == 0) return text;
        }
        return {};
    };
    const std::string knockLimited = pastBest("knock_limited_regular_fuel.json");
    EXPECT_NE(knockLimited.find(": the knock retard raised torque by up to "), std::string::npos) << knockLimited;
    EXPECT_NE(knockLimited.find(" %; a lower base timing would give more"), std::string::npos) << knockLimited;
    EXPECT_EQ(pastBest("supercharged_inline4.json"), "");
}

// Each knocking point's own line follows the run's warnings, which name the
// whole span: the first warning is the run's summary, not one speed's.
TEST(SimulationWorker, KnockRiskLinesFollowTheRunsOwnWarnings) {
    DynoConfig config = testing::inertiaPullConfig();
    config.simulationMode = SimulationMode::STATIC;
    config.startRPM = 1000.0;
    config.endRPM = 2500.0;
    WorkerRun w;
    w.run(core::engine::loadEngineConfigFile(std::string(VELMOK_SOURCE_DIR "/data/examples/knock_limited_regular_fuel.json")),
          config);
    ASSERT_FALSE(w.progress->hasError) << w.progress->errorMessage;
    const auto& warnings = w.results->warnings;
    const auto isKnockRisk = [](const std::string& t) { return t.rfind("Knock risk at ", 0) == 0; };
    const auto firstRisk = std::find_if(warnings.begin(), warnings.end(), isKnockRisk);
    ASSERT_NE(firstRisk, warnings.end()) << "the example knocks at low speed";
    ASSERT_NE(firstRisk, warnings.begin());
    EXPECT_EQ(warnings.front().rfind("Knock at the spark retard limit ", 0), 0u) << warnings.front();
    EXPECT_TRUE(std::all_of(firstRisk, warnings.end(), isKnockRisk));
}

}  // namespace
}  // namespace velmok::dyno
