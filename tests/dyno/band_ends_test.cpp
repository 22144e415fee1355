#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/dyno_cli.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_run_support.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_progress.hpp"
#include "dyno/simulation_worker.hpp"
#include "fixtures/dyno_run_fixtures.hpp"
#include "fixtures/test_engine_source.hpp"
#include "fixtures/thrown_message.hpp"

// Where each of the three tests ends a band: all reach its end, or all stop at
// the redline and say so, and none runs a band from the redline up.
namespace {

using namespace velmok::dyno;
using velmok::testing::TestEngineSource;

constexpr double kRedline = 7500.0;

enum class Bench { Brake, Pull, Static };
const char* name(Bench t) { return t == Bench::Brake ? "brake" : t == Bench::Pull ? "pull" : "static"; }

DynoResults run(Bench test, double start, double end) {
    DynoConfig c = velmok::testing::inertiaPullConfig(5.0, 0.2);  // a light drum: a short pull
    if (test == Bench::Brake) {
        c.setBrakeDynoEnabled(true);
        c.rampRate_RPMPerS = 2000.0;
    }
    if (test == Bench::Static) c.simulationMode = SimulationMode::STATIC;
    c.startRPM = start;
    c.endRPM = end;
    c.recordFromRPM = start - 500.0;
    auto source = std::make_shared<TestEngineSource>(TestEngineSource::defaultCurve(), kRedline);
    std::atomic<bool> cancel{false};
    if (test == Bench::Brake) {
        BrakeDyno dyno(c);
        dyno.setEngineSource(source);
        return dyno.runSweepSimulation(start, end, {}, {}, &cancel);
    }
    InertiaDyno dyno(c);
    dyno.setEngineSource(source);
    return dyno.runPull({}, {}, &cancel);
}

// The speed the run's data reach: a static point's own, a sample's end speed.
double reached(const DynoResults& r, double dt) {
    double top = 0.0;
    for (const DynoDataPoint& p : r.dataPoints) {
        top = std::max(top, (p.omega_rad_s + dt * p.alpha_rad_s2) * 30.0 / std::numbers::pi);
    }
    return top;
}

}  // namespace

TEST(BandEnds, EveryTestReachesTheEndOrStopsAtTheRedlineSayingSo) {
    struct Case {
        double start, end;
        double last;  // the speed every test's data end at
        bool revLimit;
    };
    const Case cases[] = {
        {1050.0, 7000.0, 7000.0, false},  // not a whole number of 100-rpm steps
        {1000.0, 7000.0, 7000.0, false},
        {6950.0, 7010.0, 7010.0, false},  // narrower than one step
        {1050.0, 7550.0, kRedline, true},  // past the redline
        {7450.0, 8000.0, kRedline, true},
    };
    for (const Case& k : cases) {
        for (const Bench t : {Bench::Brake, Bench::Pull, Bench::Static}) {
            const std::string what = std::string(name(t)) + " " + std::to_string(k.start) + "-" + std::to_string(k.end);
            const DynoResults r = run(t, k.start, k.end);
            ASSERT_FALSE(r.dataPoints.empty()) << what;
            // The pull ends with the sample that crosses its end; the others within 1 rpm of it.
            const double top = reached(r, t == Bench::Static ? 0.0 : 0.01);
            EXPECT_GE(top, k.last - 1.0) << what;
            for (const DynoDataPoint& p : r.dataPoints) ASSERT_LE(p.rpm, k.last) << what;
            if (t == Bench::Static) {
                EXPECT_EQ(r.dataPoints.back().rpm, k.last) << what;
            }
            bool said = false;
            for (const std::string& w : r.warnings) said = said || w.rfind("Rev limiter: the test ended at ", 0) == 0;
            EXPECT_EQ(said, k.revLimit) << what;
        }
    }
}

// A band from the redline up has no speed to run at: no test records a point,
// and the command line refuses it before the run, as it refuses a start above
// the redline with no end given.
TEST(BandEnds, ABandFromTheRedlineUpIsRefused) {
    for (const Bench t : {Bench::Brake, Bench::Pull, Bench::Static}) {
        EXPECT_TRUE(run(t, kRedline, kRedline + 50.0).dataPoints.empty()) << name(t);
    }
    for (const char* test : {"brake", "pull", "static"}) {
        for (const double start : {8400.0, 8500.0, 8399.0}) {
            velmok::app::DynoCliRequest request;
            request.test = test;
            request.configPath = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
            request.startRpm = start;
            request.endRpm = 8450.0;
            velmok::app::PreparedRun prepared;
            const std::optional<std::string> refused = velmok::app::prepareDynoRun(request, prepared);
            if (start < 8400.0) {
                EXPECT_FALSE(refused) << test << " " << start << ": " << refused.value_or("");
            } else {
                ASSERT_TRUE(refused) << test << " " << start;
                EXPECT_EQ(refused->rfind("Start RPM " + std::to_string(static_cast<int>(start)) +
                                             " is at or above the engine's redline of 8400 RPM",
                                         0),
                          0u)
                    << *refused;
            }
        }
    }
}

// The speed a run ended at is rounded, as the speed spans beside it are.
TEST(BandEnds, EndedEarlySpeedIsRounded) {
    DynoResults r;
    DynoDataPoint p;
    p.torque_Nm = 10.0;
    r.dataPoints.push_back(p);
    detail::reportEndedEarly(r, "BrakeDyno", "sweep", 7600.7, 8400.0, "why");
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front(), "Sweep ended at 7601 RPM before reaching 8400 RPM: why");
    EXPECT_EQ(velmok::testing::thrownMessage([] {
                  DynoResults none;
                  detail::reportEndedEarly(none, "InertiaDyno", "pull", 2999.5, 6999.6, "why");
              }),
              "InertiaDyno: pull stopped at 3000 RPM before reaching 7000 RPM with no usable data point: why");
}

// An end within 1 rpm of the redline is the redline; one further above it is
// cut there, and every test says so alike. The K20A's redline (8400 rpm) comes
// back from its angular speed a hair low, and a pull's sample may carry the
// speed past the redline and the end at once: neither may change the note.
TEST(BandEnds, EveryTestNotesTheRedlineByOneRule) {
    const struct {
        double pastRedline;
        bool noted;
    } cases[] = {{0.5, false}, {1.0, false}, {1.5, true}, {2.0, true}, {5.0, true}};
    for (const auto& k : cases) {
        for (const char* test : {"static", "brake", "pull"}) {
            const std::string what = std::string(test) + " to redline + " + std::to_string(k.pastRedline);
            velmok::app::DynoCliRequest request;
            request.test = test;
            request.configPath = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
            request.startRpm = 8100.0;
            request.endRpm = 8400.0 + k.pastRedline;
            velmok::app::PreparedRun prepared;
            ASSERT_FALSE(velmok::app::prepareDynoRun(request, prepared)) << what;
            auto results = std::make_shared<DynoResults>();
            auto progress = std::make_shared<SimulationProgress>();
            progress->running = true;
            runSimulationWorker(results, prepared.engine, prepared.dynoConfig, {}, {}, progress,
                                prepared.configurationFolder);
            ASSERT_FALSE(progress->hasError) << what << ": " << progress->errorMessage;
            std::vector<std::string> notes;
            for (const std::string& w : results->warnings) {
                if (w.find("Rev limiter") != std::string::npos || w.find("redline") != std::string::npos) {
                    notes.push_back(w);
                }
            }
            if (!k.noted) {
                EXPECT_TRUE(notes.empty()) << what << ": " << (notes.empty() ? "" : notes.front());
                continue;
            }
            ASSERT_EQ(notes.size(), 1u) << what;
            EXPECT_EQ(notes.front().rfind("Rev limiter: the test ended at ", 0), 0u) << what << ": " << notes.front();
            EXPECT_NE(notes.front().find(", at the engine's redline of 8400 rpm, below the requested end speed of 840"),
                      std::string::npos)
                << what << ": " << notes.front();
        }
    }
}
