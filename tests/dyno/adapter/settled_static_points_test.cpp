// A static point is the engine settled at its speed alone: the ECU's switches
// start off as in a new run, the variable-compression actuator stands where it
// settles, the oil at its heat balance and the combustion-chamber walls at the
// wall network's steady state, so a band's rows do not depend on where the
// band starts.
#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "core/engine/mechanical/friction_setup.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

using velmok::testing::staticTorqueRows;

void setVcr(EngineConfig& e, const char* strategy) {
    e.set("vcr.enabled", true);
    e.set("vcr.strategy", std::string(strategy));
    e.set("vcr.min_cr", 9.0);
    e.set("vcr.max_cr", 14.0);
}

// Knock-reactive compression whose load map asks 14:1 at full load, where the
// knock-limited example knocks even with its spark at the retard limit.
void setKnockReactiveAtFullRatio(EngineConfig& e) {
    setVcr(e, "knock_reactive");
    e.set("vcr.load_map.low_load_cr", 14.0);
    e.set("vcr.load_map.high_load_cr", 14.0);
}

void setOilThermalFeedback(EngineConfig& e) {
    e.set("mechanical.detailed_friction.enabled", true);
    e.set("mechanical.detailed_friction.oil_thermal_feedback", true);
}

// Without knock the spark search runs a single cycle, so the walls a query
// starts from show in its torque.
void setWallNetwork(EngineConfig& e) {
    e.set("knock.enabled", false);
    e.set("heat_transfer.enhanced", true);
    e.set("heat_transfer.thermal_network", true);
}

using velmok::testing::exampleFile;

TEST(SettledStaticPoints, RowsDoNotDependOnWhereTheBandStarts) {
    struct Case {
        const char* name;
        const char* example;
        std::function<void(EngineConfig&)> edit;
        std::vector<double> starts;
        double end;
        long positiveAt;  // a speed that must give torque from every start (0: none)
    };
    const std::vector<Case> cases = {
        // A boost target above the overboost cut (140 kPa, resume 120 kPa) from
        // 3900 rpm, where the compressor still reaches it; at 5000 rpm it
        // cannot, and that point runs.
        {"overboost cut",
         "turbo_inline4_ecu",
         [](EngineConfig& e) {
             e.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({40, 90, 150, 150, 150}));
             e.set("ecu.boost.max_boost_kPa", 250.0);
         },
         {1000.0, 3000.0, 4000.0},
         5000.0,
         5000},
        {"compression on a load map", "knock_limited_regular_fuel", [](EngineConfig& e) { setVcr(e, "load_map"); },
         {2450.0, 3950.0, 5450.0}, 6500.0, 6450},
        {"knock-reactive compression", "knock_limited_regular_fuel",
         [](EngineConfig& e) { setVcr(e, "knock_reactive"); }, {2450.0, 3950.0, 5450.0}, 6500.0, 6450},
        {"multi-link compression",
         "knock_limited_regular_fuel",
         [](EngineConfig& e) {
             setVcr(e, "load_map");
             e.set("vcr.mechanism", std::string("multi_link"));
             e.set("vcr.min_stroke_mm", 86.0);
             e.set("vcr.max_stroke_mm", 96.0);
         },
         {2450.0, 3950.0, 5450.0},
         6500.0,
         6450},
        // The cam switch engages at 5800 rpm and releases at 5400 rpm.
        {"cam switch", "honda_k20a", [](EngineConfig&) {}, {5000.0, 5600.0, 6000.0}, 6500.0, 6000},
        {"knock-reactive compression at the knock limit", "knock_limited_regular_fuel", setKnockReactiveAtFullRatio,
         {2000.0, 3000.0, 3500.0}, 4000.0, 3500},
        {"oil thermal feedback", "honda_k20a", setOilThermalFeedback, {2000.0, 4000.0, 5000.0}, 6000.0, 5000},
        {"wall network", "honda_k20a", setWallNetwork, {2000.0, 4000.0, 5000.0}, 6000.0, 5000},
    };
    for (const Case& c : cases) {
        const auto file = exampleFile(c.example);
        auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
        c.edit(engine);
        const auto first = staticTorqueRows(engine, file.parent_path(), c.starts.front(), c.end);
        if (c.positiveAt != 0) {
            ASSERT_TRUE(first.count(c.positiveAt)) << c.name;
            EXPECT_GT(first.at(c.positiveAt), 0.0) << c.name;
        }
        for (std::size_t i = 1; i < c.starts.size(); ++i) {
            const auto rows = staticTorqueRows(engine, file.parent_path(), c.starts[i], c.end);
            ASSERT_FALSE(rows.empty()) << c.name;
            for (const auto& [rpm, torque] : rows) {
                ASSERT_TRUE(first.count(rpm)) << c.name << " at " << rpm;
                EXPECT_EQ(torque, first.at(rpm)) << c.name << " from " << c.starts[i] << " rpm, at " << rpm << " rpm";
            }
        }
    }
}

// Held at one speed, the knock-reactive controller climbs back at its recovery
// rate to the highest ratio that runs clean and drops from the one above it by
// its knock step; the static point stands at the top of that climb and runs clean.
TEST(SettledStaticPoints, KnockReactiveCompressionStandsWhereTheHeldControllerTopsOut) {
    const auto file = exampleFile("knock_limited_regular_fuel");
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    setKnockReactiveAtFullRatio(engine);
    const double rpm = 3000.0;

    DynoEngineAdapter settled(engine, true, file.parent_path());
    settled.getSettledTorqueAtRPM(rpm, 1.0);
    const auto& model = *settled.cycleModel();
    const double ratio = model.getVcrController()->currentCr();
    EXPECT_FALSE(model.knockAtMaxRetardOfLastRun(rpm, 1.0).has_value());
    EXPECT_GT(ratio, 9.0);
    EXPECT_LT(ratio, 14.0);

    DynoEngineAdapter held(engine, true, file.parent_path());
    // The actuator lags the first drops, so the offset falls far below the limit
    // and takes some 700 cycles to climb back to it.
    double topClean = 0.0;
    for (int cycle = 0; cycle < 1200; ++cycle) {
        held.getTorqueAtRPM(rpm, 1.0);
        const auto& heldModel = *held.cycleModel();
        if (cycle >= 900 && !heldModel.knockAtMaxRetardOfLastRun(rpm, 1.0)) {
            topClean = std::max(topClean, heldModel.getVcrController()->currentCr());
        }
    }
    // Both climbs step by the recovery rate (0.02) from different places.
    EXPECT_NEAR(ratio, topClean, 0.02 + 1e-9);
}

// The lumped oil of a static point stands where its heat balance holds: its
// share of the friction heat in equals what the coolant takes out.
TEST(SettledStaticPoints, OilStandsAtItsHeatBalance) {
    const auto file = exampleFile("honda_k20a");
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    setOilThermalFeedback(engine);
    DynoEngineAdapter adapter(engine, true, file.parent_path());
    double previous = 0.0;
    for (const double rpm : {2000.0, 7000.0, 3000.0}) {
        adapter.getSettledTorqueAtRPM(rpm, 1.0);
        const auto& oil = adapter.cycleModel()->getFrictionSetup();
        const double heatOut = velmok::core::engine::thermodynamics::oilCoolingConductance(oil, oil.oilTemperature, rpm) *
                               (oil.oilTemperature - oil.coolantTemp);
        EXPECT_GT(oil.heatIntoOil, 0.0) << rpm;
        EXPECT_NEAR(heatOut, oil.heatIntoOil, 1e-6 * oil.heatIntoOil) << rpm;
        EXPECT_NE(oil.oilTemperature, previous) << rpm;
        previous = oil.oilTemperature;
    }
}

// Held at its top speed at full load until the oil stops warming, a warm engine
// (coolant at 90 C) keeps its sump where sumps of engines in service run, about
// 100-130 C, and short of the 150 C at which the severe high-temperature engine
// oil test (ASTM D7320, Sequence IIIG) ages oil on purpose; this test allows up to
// 140 C, the hottest start the rules accept. The settled oil is the same whatever
// the oil started at, and the point's torque is the one of that oil held there.
TEST(SettledStaticPoints, WarmSumpAtTopSpeedSitsWhereSumpsRun) {
    const struct {
        const char* file;
        double topRpm;
    } cases[] = {{"data/examples/turbo_inline4_ecu.json", 7000.0},
                 {"data/engines/ls3_stock.json", 6600.0},
                 {"data/examples/na_diesel_inline4.json", 4400.0}};
    for (const auto& c : cases) {
        const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / c.file;
        double settledOil[2] = {0.0, 0.0};
        double settledTorque = 0.0;
        int i = 0;
        for (const double start : {343.15, 413.15}) {
            auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
            engine.set("mechanical.detailed_friction.enabled", true);
            engine.set("thermal.oil_temperature_K", start);
            DynoEngineAdapter adapter(engine, true, file.parent_path());
            settledTorque = adapter.getSettledTorqueAtRPM(c.topRpm, 1.0);
            settledOil[i++] = adapter.cycleModel()->getFrictionSetup().oilTemperature;
        }
        EXPECT_GE(settledOil[0], 373.15) << c.file;
        EXPECT_LE(settledOil[0], 413.15) << c.file;
        EXPECT_NEAR(settledOil[0], settledOil[1], 1e-6) << c.file;

        auto held = velmok::core::engine::loadEngineConfigFile(file.string());
        held.set("mechanical.detailed_friction.enabled", true);
        held.set("mechanical.detailed_friction.oil_thermal_feedback", false);
        held.set("thermal.oil_temperature_K", std::clamp(settledOil[0], 233.15, 413.15));
        DynoEngineAdapter heldAdapter(held, true, file.parent_path());
        EXPECT_NEAR(heldAdapter.getSettledTorqueAtRPM(c.topRpm, 1.0), settledTorque, 1e-3 * settledTorque) << c.file;
    }
}

// The walls of a static point are the wall network's steady state there: an
// engine held at that speed from its first cycle comes to the same walls and
// the same torque.
TEST(SettledStaticPoints, WallsStandAtTheNetworksSteadyState) {
    const auto file = exampleFile("honda_k20a");
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    setWallNetwork(engine);
    const double rpm = 4000.0;
    DynoEngineAdapter settled(engine, true, file.parent_path());
    settled.getSettledTorqueAtRPM(7000.0, 1.0);  // walls of another point first
    const double torque = settled.getSettledTorqueAtRPM(rpm, 1.0);
    const auto walls = settled.cycleModel()->getDetailedSimulation()->getWallNodeTemperatures();

    DynoEngineAdapter held(engine, true, file.parent_path());
    double heldTorque = 0.0;
    for (int cycle = 0; cycle < 30; ++cycle) heldTorque = held.getTorqueAtRPM(rpm, 1.0);
    const auto heldWalls = held.cycleModel()->getDetailedSimulation()->getWallNodeTemperatures();
    EXPECT_NEAR(torque, heldTorque, 1e-4);
    for (std::size_t i = 0; i < walls.size(); ++i) EXPECT_NEAR(walls[i], heldWalls[i], 0.01) << i;
}

}  // namespace
