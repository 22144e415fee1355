#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// State an engine carries from sample to sample of a run: the knock-reactive
// compression controller and the lumped oil temperature.
namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

using velmok::testing::exampleFile;

DynoResults brakeSweep(const std::shared_ptr<DynoEngineAdapter>& adapter, double start, double end,
                       double samplingRate_Hz, double ramp_RPMPerS,
                       const std::function<void(const DynoDataPoint&)>& onPoint = {}) {
    DynoConfig c;
    c.setBrakeDynoEnabled(true);
    c.rampRate_RPMPerS = ramp_RPMPerS;
    c.samplingRate_Hz = samplingRate_Hz;
    c.startRPM = start;
    c.endRPM = end;
    c.recordFromRPM = start - 500.0;
    BrakeDyno dyno(c);
    dyno.setEngineSource(adapter);
    std::atomic<bool> cancel{false};
    return dyno.runSweepSimulation(start, end, {}, onPoint, &cancel);
}

// Torque of the last point at or below a speed.
double torqueAt(const DynoResults& r, double rpm) {
    double torque = 0.0;
    for (const DynoDataPoint& p : r.dataPoints) {
        if (p.rpm <= rpm) torque = p.torque_Nm;
    }
    return torque;
}

// 13:1 on regular fuel knocks at full retard below about 5000 rpm, where the
// knock-reactive controller lowers the ratio towards its minimum on every
// knocking cycle. Once the knock stops it must climb back from the minimum, not
// from however far below it the knocking stretch pushed the offset: the sweep's
// answer at 5000 rpm then does not depend on how long it knocked before.
TEST(RunState, KnockReactiveCompressionRecoversWhereTheKnockStops) {
    const fs::path file = exampleFile("knock_limited_regular_fuel");
    EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("vcr.enabled", true);
    engine.set("vcr.strategy", std::string("knock_reactive"));
    engine.set("vcr.min_cr", 9.0);
    engine.set("vcr.max_cr", 13.0);
    engine.set("vcr.load_map.high_load_cr", 13.0);
    const double rpm = 5000.0;
    auto fromLow = std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path());
    auto fromMid = std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path());
    const double low = torqueAt(brakeSweep(fromLow, 1000.0, rpm, 100.0, 400.0), rpm);
    const double mid = torqueAt(brakeSweep(fromMid, 1800.0, rpm, 100.0, 400.0), rpm);
    DynoEngineAdapter steady(engine, true, file.parent_path());
    const double settled = steady.getSettledTorqueAtRPM(rpm, 1.0);
    EXPECT_NEAR(low, mid, 0.01 * mid);
    EXPECT_NEAR(low, settled, 0.02 * settled);
    EXPECT_NEAR(mid, settled, 0.02 * settled);
}

// The oil warms by the heat of the time the sweep simulated: sampled four times
// as often, the same sweep has the same oil temperature at the same speed.
// Starting at the coldest oil the rules accept, the oil warms by a few kelvin
// over the 10 s band.
TEST(RunState, OilWarmsWithSimulatedTimeWhateverTheSamplingRate) {
    const fs::path file = exampleFile("honda_k20a");
    EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("mechanical.detailed_friction.enabled", true);
    engine.set("mechanical.detailed_friction.oil_thermal_feedback", true);
    engine.set("thermal.oil_temperature_K", 343.15);
    const double at = 3400.0;
    double oilAt[2] = {0.0, 0.0};
    const double rates[2] = {100.0, 25.0};
    for (int i = 0; i < 2; ++i) {
        auto adapter = std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path());
        const auto* cycle = adapter->cycleModel();
        ASSERT_NE(cycle, nullptr);
        brakeSweep(adapter, 2500.0, 3500.0, rates[i], 100.0, [&](const DynoDataPoint& p) {
            if (p.rpm <= at) oilAt[i] = cycle->getFrictionSetup().oilTemperature;
        });
    }
    EXPECT_GT(oilAt[0], 344.5);
    EXPECT_NEAR(oilAt[0], oilAt[1], 0.5);
}

}  // namespace
