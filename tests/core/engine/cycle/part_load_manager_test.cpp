/*
 * Checks the throttle map's two-axis interpolation and the brake torque an engine cycle reports
 * once a part-load manager is installed in it. The manager is handed over by unique_ptr, and
 * torque requests on the cycle then go through it. With no map and no cycle model it falls back on
 * fixed figures; with both it works from a manifold pressure table.
 */
#include "core/engine/cycle/part_load_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "core/engine/cycle/otto_cycle.hpp"
#include "cycle_test_engine.hpp"

namespace thermo = velmok::core::engine::thermodynamics;

TEST(ThrottleMap, BilinearLookupClampsAtTheAxesAndRefusesEmptyAxes) {
    thermo::ThrottleMap map;
    const thermo::Grid grid{{10.0, 20.0}, {30.0, 40.0}};  // [speed][angle]
    EXPECT_THROW(map.interpolate2D(grid, 45.0, 2000.0), std::runtime_error);
    map.rpmAxis = {1000.0, 3000.0};
    try {
        map.interpolate2D(grid, 45.0, 2000.0);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Empty axis in ThrottleMap");
    }
    map.angleAxis = {0.0, 90.0};
    // The grid is indexed by speed first, but the call takes angle before speed. The midpoint of
    // both axes averages all four corners: (10 + 20 + 30 + 40) / 4 = 25.
    EXPECT_DOUBLE_EQ(map.interpolate2D(grid, 45.0, 2000.0), 25.0);
    EXPECT_DOUBLE_EQ(map.interpolate2D(grid, -5.0, 500.0), 10.0);
    EXPECT_DOUBLE_EQ(map.interpolate2D(grid, 120.0, 9000.0), 40.0);
    EXPECT_DOUBLE_EQ(map.interpolate2D(grid, 90.0, 2000.0), 30.0);
}

TEST(PartLoadManager, EmptyMapWithoutCycleModelUsesTheFixedEstimate) {
    thermo::OttoCycle cycle(velmok::test::cycleTestEngine(), false);
    cycle.setPartLoadManager(std::make_unique<thermo::PartLoadManager>());
    const double rpm = 3000.0;
    // Half load: manifold 30000 + 66258.75 x 0.5 Pa.
    const double manifold = 30000.0 + 66258.75 * 0.5;
    // At half load the manifold is at 63129.375 Pa, so the pumping pressure is 4500 + 106325 -
    // 63129.375 = 47695.625 Pa.
    const double pmep = 500.0 * 9.0 + 106325.0 - manifold;
    EXPECT_NEAR(cycle.calculateBrakeTorqueAtRPM(rpm, 0.5),
                (1e6 * 0.5 - pmep - 30000.0) * 5e-4 / (4 * std::numbers::pi), 1e-9);
    // At zero load the same formula would be negative, yet the reported torque is zero.
    EXPECT_DOUBLE_EQ(cycle.calculateBrakeTorqueAtRPM(rpm, 0.0), 0.0);
}

TEST(PartLoadManager, MapPathFindsTheThrottleAngleForTheTargetPressure) {
    const auto engine = velmok::test::cycleTestEngine();
    const thermo::OttoCycle model(engine, false);
    auto manager = std::make_unique<thermo::PartLoadManager>();
    // The manager keeps plain pointers, so the engine and the model must outlive the cycle that
    // owns it; their earlier declaration ensures that.
    manager->engine = &engine;
    manager->cycle = &model;
    manager->map.rpmAxis = {1000.0, 6000.0};
    manager->map.angleAxis = {0.0, 90.0};
    // Both speed rows are equal, so pressure depends on angle alone.
    manager->manifoldPressure = {{30000.0, 96000.0}, {30000.0, 96000.0}};
    thermo::OttoCycle cycle(engine, false);
    cycle.setPartLoadManager(std::move(manager));
    const double full = cycle.calculateBrakeTorqueAtRPM(3000.0, 1.0);
    const double half = cycle.calculateBrakeTorqueAtRPM(3000.0, 0.5);
    EXPECT_GT(full, half);
    EXPECT_GT(half, 0.0);
}
