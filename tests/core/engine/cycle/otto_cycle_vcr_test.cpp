// Variable compression inside the engine-cycle model.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/engine/cycle/otto_cycle.hpp"
#include "cycle_test_engine.hpp"

using velmok::core::engine::thermodynamics::OttoCycle;
using velmok::test::cycleTestEngine;
using velmok::test::cycleTestEngineJson;

namespace {

// The two ratios are the map's light-load and full-load targets: with 14 and 8, a load of 0.1 asks
// for 14:1 and a load of 1.0 for 8:1. Passing the same value twice makes the target independent of
// load. The base engine starts at 11:1.
nlohmann::json loadMapEngine(double low, double high, double actuator) {
    auto doc = cycleTestEngineJson();
    doc["vcr"] = {{"enabled", true},
                  {"min_cr", 8.0},
                  {"max_cr", 14.0},
                  {"strategy", "load_map"},
                  {"actuator_speed_cr_per_sec", actuator},
                  {"load_map", {{"low_load_cr", low}, {"high_load_cr", high}, {"transition_load", 0.5}}}};
    return doc;
}

}  // namespace

TEST(OttoCycleVcr, ActuatorRateLimitsEachCycleAndClearanceVolumeFollows) {
    const OttoCycle cycle(cycleTestEngine(loadMapEngine(14.0, 8.0, 5.0)), false);
    // One cycle at 6000 rpm lasts 0.02 s: at 5 ratio units per second the ratio moves 0.1.
    cycle.calculateNetWork(6000.0, 1.0);
    EXPECT_NEAR(cycle.getCompressionRatio(), 10.9, 1e-12);
    // The controller's target is the map's full 8.0; only the ratio actually reached is rate
    // limited.
    EXPECT_DOUBLE_EQ(cycle.getVcrController()->targetCr(), 8.0);
    EXPECT_NEAR(cycle.getClearanceVolume(), cycle.getSweptVolume() / 9.9, 1e-15);
    // At 600 rpm the step is 1.0, so a target 0.5 away is reached at once.
    const OttoCycle slow(cycleTestEngine(loadMapEngine(11.5, 11.5, 5.0)), false);
    slow.calculateNetWork(600.0, 1.0);
    EXPECT_DOUBLE_EQ(slow.getCompressionRatio(), 11.5);
}

// At 3000 rpm a cycle lasts 0.04 s, so 100 units per second allows a step of 4, enough to go from
// 11 to 14 in one call. The reference work must be read before that call, because the
// operating-point call leaves its ratio behind even on a const cycle, and the call without
// arguments then uses it.
TEST(OttoCycleVcr, HigherRatioGivesMoreReferenceWork) {
    const OttoCycle cycle(cycleTestEngine(loadMapEngine(14.0, 8.0, 100.0)), false);
    const double atEleven = cycle.calculateNetWork();
    cycle.calculateNetWork(3000.0, 0.1);  // light load: 14:1
    EXPECT_DOUBLE_EQ(cycle.getCompressionRatio(), 14.0);
    EXPECT_GT(cycle.calculateNetWork(), atEleven);
}

// A change of 1e-7 reaches the controller but is too small for the cycle to rebuild its geometry,
// so the two ratios may differ slightly.
TEST(OttoCycleVcr, TinyRatioChangeLeavesGeometryAndRatioOutsideLimitsIsRefused) {
    const OttoCycle tiny(cycleTestEngine(loadMapEngine(11.0000001, 11.0000001, 5.0)), false);
    const double clearance = tiny.getClearanceVolume();
    tiny.calculateNetWork(3000.0, 1.0);
    EXPECT_DOUBLE_EQ(tiny.getVcrController()->currentCr(), 11.0000001);
    EXPECT_DOUBLE_EQ(tiny.getCompressionRatio(), 11.0);
    EXPECT_DOUBLE_EQ(tiny.getClearanceVolume(), clearance);

    auto engine = cycleTestEngine(loadMapEngine(14.0, 8.0, 5.0));
    engine.set("fuel.type", std::string("diesel"));
    engine.set("geometry.compression_ratio", 20.0);
    engine.set("vcr.max_cr", 26.0);
    engine.set("vcr.load_map.low_load_cr", 25.0);
    engine.set("vcr.load_map.high_load_cr", 25.0);
    // At 2000 rpm this allows a step of 6, so the move from 20 to 25 completes in the first call
    // and the cycle's own ratio check is what stops it.
    engine.set("vcr.actuator_speed_cr_per_sec", 100.0);
    const OttoCycle diesel(engine, false);
    try {
        diesel.calculateNetWork(2000.0, 1.0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Compression ratio out of range (got 25.000000:1)");
    }
    // The controller moves before the cycle checks the ratio, so after the exception it stands at
    // 25 while the geometry keeps 20.
    EXPECT_DOUBLE_EQ(diesel.getVcrController()->currentCr(), 25.0);
    EXPECT_DOUBLE_EQ(diesel.getCompressionRatio(), 20.0);
}

// The linkage ties stroke to ratio in reverse: the lowest ratio gets the longest stroke. Swept
// volume therefore changes too, and the clearance must be derived from the current swept volume,
// here divided by 14 - 1.
TEST(OttoCycleVcr, MultiLinkMechanismSetsStrokeFromRatio) {
    auto doc = loadMapEngine(14.0, 8.0, 1000.0);
    doc["vcr"]["mechanism"] = "multi_link";
    doc["vcr"]["min_stroke_mm"] = 80.0;
    doc["vcr"]["max_stroke_mm"] = 92.0;
    const OttoCycle cycle(cycleTestEngine(doc), false);
    cycle.calculateNetWork(3000.0, 1.0);  // full load: ratio 8, the long stroke
    EXPECT_DOUBLE_EQ(cycle.getCompressionRatio(), 8.0);
    EXPECT_NEAR(cycle.getStroke(), 0.092, 1e-12);
    cycle.calculateNetWork(3000.0, 0.0);  // no load: ratio 14, the short stroke
    EXPECT_NEAR(cycle.getStroke(), 0.080, 1e-12);
    EXPECT_NEAR(cycle.getClearanceVolume(), cycle.getSweptVolume() / 13.0, 1e-15);

    // Without a stroke range (the rules refuse one at load time; a later edit can
    // still remove it) the linkage keeps the engine's stroke.
    auto noRange = cycleTestEngine(loadMapEngine(14.0, 8.0, 100.0));
    noRange.set("vcr.mechanism", std::string("multi_link"));
    const OttoCycle kept(noRange, false);
    kept.calculateNetWork(3000.0, 1.0);
    EXPECT_NEAR(kept.getStroke(), 0.086, 1e-12);
    EXPECT_GT(kept.calculateNetWork(), 0.0);
}

// With the second constructor argument true the cycle owns a detailed simulation, which must
// receive each new ratio as well.
TEST(OttoCycleVcr, DetailedSimulationFollowsTheRatio) {
    const OttoCycle cycle(cycleTestEngine(loadMapEngine(14.0, 8.0, 100.0)), true);
    cycle.calculateNetWork(3000.0, 0.1);
    EXPECT_DOUBLE_EQ(cycle.getDetailedSimulation()->getCompressionRatio(), 14.0);
}
