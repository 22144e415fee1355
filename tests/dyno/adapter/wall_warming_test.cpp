#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

// The cylinder walls of a timed test warm by the test's own clock: once per sample,
// by the time that passed, whatever the spark search computed in between; a sweep
// starts from the walls of an engine warmed up at its start speed.
namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;
using velmok::core::engine::thermodynamics::OttoCycle;

const fs::path kExamples = fs::path(VELMOK_SOURCE_DIR) / "data/examples";

EngineConfig withWallNetwork(const char* name, bool knock) {
    EngineConfig engine = velmok::core::engine::loadEngineConfigFile((kExamples / name).string());
    engine.set("heat_transfer.enhanced", true);
    engine.set("heat_transfer.thermal_network", true);
    engine.set("knock.enabled", knock);
    return engine;
}

std::uint64_t cyclesRun(const OttoCycle& model) { return model.getDetailedSimulation()->getCycleCount(); }

// Two engines sampled alike, one of whose spark search starts from nothing: the
// searches run different numbers of cycles to the same answer, and the walls and
// torque after the sample agree.
TEST(WallWarming, WallsAfterASampleDoNotDependOnTheTrialCycles) {
    const EngineConfig engine = withWallNetwork("knock_limited_regular_fuel.json", true);
    OttoCycle warm(engine, true);
    OttoCycle cold(engine, true);
    constexpr double kSample_s = 0.01;
    OperatingState first = warm.ambientState();
    first.elapsed_s = 0.0;
    OperatingState sample = warm.ambientState();
    sample.elapsed_s = kSample_s;
    for (OttoCycle* model : {&warm, &cold}) {
        model->calculateBrakeTorqueAtRPM(5900.0, 1.0, first);
        model->calculateBrakeTorqueAtRPM(6000.0, 1.0, sample);
    }
    cold.forgetSparkSearches();
    const std::uint64_t warmBefore = cyclesRun(warm);
    const std::uint64_t coldBefore = cyclesRun(cold);
    const double warmTorque = warm.calculateBrakeTorqueAtRPM(6000.0, 1.0, sample);
    const double coldTorque = cold.calculateBrakeTorqueAtRPM(6000.0, 1.0, sample);
    EXPECT_LE(cyclesRun(warm) - warmBefore, 3u);
    EXPECT_GE(cyclesRun(cold) - coldBefore, 6u);
    EXPECT_EQ(warmTorque, coldTorque);
    // The next sample's walls have moved by the sample's time from these.
    warm.calculateBrakeTorqueAtRPM(6000.0, 1.0, sample);
    cold.calculateBrakeTorqueAtRPM(6000.0, 1.0, sample);
    const auto a = warm.getDetailedSimulation()->getWallNodeTemperatures();
    const auto b = cold.getDetailedSimulation()->getWallNodeTemperatures();
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

// The first point of a brake sweep and of a pull is the static point at its speed:
// the walls start at their steady state there, with and without the knock search.
TEST(WallWarming, ASweepStartsWithTheWallsOfAWarmEngine) {
    for (const bool knock : {false, true}) {
        const EngineConfig engine = withWallNetwork("knock_limited_regular_fuel.json", knock);
        DynoEngineAdapter steady(engine, true, kExamples);
        const double settled = steady.getSettledTorqueAtRPM(1000.0, 1.0);
        DynoConfig c;
        c.startRPM = 1000.0;
        c.endRPM = 1050.0;
        c.recordFromRPM = 0.0;
        std::atomic<bool> cancel{false};
        c.setBrakeDynoEnabled(true);
        BrakeDyno brake(c);
        brake.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, kExamples));
        const DynoResults swept = brake.runSweepSimulation(c.startRPM, c.endRPM, {}, {}, &cancel);
        c.setBrakeDynoEnabled(false);
        c.setDrumProperties(DrumProperties(1000.0, 0.5));
        InertiaDyno inertia(c);
        inertia.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, kExamples));
        const DynoResults pulled = inertia.runPull({}, {}, &cancel);
        for (const DynoResults* r : {&swept, &pulled}) {
            ASSERT_FALSE(r->dataPoints.empty());
            const DynoDataPoint& first = r->dataPoints.front();
            ASSERT_EQ(first.rpm, 1000.0);
            EXPECT_NEAR(first.torque_Nm, settled, 0.0005 * settled)
                << (r == &swept ? "brake" : "pull") << ", knock " << knock;
        }
    }
}

// Held at 5000 rpm after warming at 3000, each node moves 1 - 1/e of the way to its
// steady state there in one time constant: its metal's heat capacity over the
// 300 W/K of its two resistances (1/0.01 + 1/0.005 W/K). Worked by hand for one
// cylinder of the K20A (86 x 86 mm, 499.6 cm^3): a head share of 3.0 kg of
// aluminium, 9.0 s; a 318 g piston, 0.96 s; a 1.26 kg iron liner, 1.87 s
// (aluminium 903, iron 447 J/(kg K)). The samples' gas follows the walls a
// little, hence the tolerance.
TEST(WallWarming, AHeldPointMovesEachNodeByItsTimeConstant) {
    const EngineConfig engine = withWallNetwork("honda_k20a.json", false);
    const double tau[3] = {2.997 * 903.0 / 300.0, 0.318 * 903.0 / 300.0, 1.258 * 447.0 / 300.0};
    DynoEngineAdapter steady(engine, true, kExamples);
    steady.getSettledTorqueAtRPM(5000.0, 1.0);
    const auto hot = steady.cycleModel()->getDetailedSimulation()->getWallNodeTemperatures();
    for (std::size_t node = 0; node < 3; ++node) {
        DynoEngineAdapter held(engine, true, kExamples);
        const auto walls = [&] { return held.cycleModel()->getDetailedSimulation()->getWallNodeTemperatures(); };
        held.passTime(0.0);
        held.getTorqueAtRPM(3000.0, 1.0);
        held.getTorqueAtRPM(5000.0, 1.0);  // no time yet: the walls of 3000 rpm
        const double start = walls()[node];
        ASSERT_GT(hot[node] - start, 4.0) << node;
        for (int i = 0; i < 20; ++i) {
            held.passTime(tau[node] / 20.0);
            held.getTorqueAtRPM(5000.0, 1.0);
        }
        EXPECT_NEAR((walls()[node] - start) / (hot[node] - start), 1.0 - std::exp(-1.0), 0.01)
            << "node " << node << ", time constant " << tau[node] << " s";
    }
}

}  // namespace
