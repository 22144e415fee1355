// A build from the demo catalogue applied to the template engine, then
// driven through the engine adapter and a static dyno calculation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

#include <nlohmann/json.hpp>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "fixtures/demo_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;
using dyno::DynoConfig;
using dyno::DynoDataPoint;
using dyno::DynoResults;

DynoResults staticRun(const EngineConfig& engine, double startRpm, double endRpm) {
    auto adapter = std::make_shared<dyno::DynoEngineAdapter>(engine, true);
    DynoConfig config;
    config.setDAQ(20.0, startRpm, endRpm, startRpm);
    config.setDrumProperties(dyno::DrumProperties(60.0, 0.3));
    config.simulationMode = dyno::SimulationMode::STATIC;
    dyno::InertiaDyno calc(config);
    calc.setEngineSource(adapter);
    std::atomic<bool> cancel{false};
    return calc.runPull({}, {}, &cancel);
}

struct BuiltEngineCase {
    const char* name;
    int turbocharger;  // 0: naturally aspirated
    int supercharger;
};

class BuiltEngineDyno : public ::testing::TestWithParam<BuiltEngineCase> {};

TEST_P(BuiltEngineDyno, RunsAStaticCalculationToTheEnd) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    EngineConfig engine = testing::loadEngine("data/examples/honda_k20a.json");

    BuildSelection build = velmok::testing::demoK20Build(parts, GetParam().turbocharger, GetParam().supercharger);
    ApplyOptions options;
    options.gasketThicknessMm = 1.0;
    const ApplyResult applied = applyBuild(engine, build, options);
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_TRUE(engine.findKey("geometry.compression_ratio_from_parts") != nullptr);

    const double start = 2000.0, end = 7000.0;
    const DynoResults r = staticRun(engine, start, end);
    ASSERT_GE(r.dataPoints.size(), 2u);
    EXPECT_NEAR(r.dataPoints.front().rpm, start, 1e-9);
    EXPECT_NEAR(r.dataPoints.back().rpm, end, 100.0);
    for (const DynoDataPoint& p : r.dataPoints) {
        ASSERT_TRUE(std::isfinite(p.torque_Nm) && std::isfinite(p.power_W)) << p.rpm;
        EXPECT_GT(p.torque_Nm, 0.0) << p.rpm;
        EXPECT_NEAR(p.power_W, p.torque_Nm * p.rpm * std::numbers::pi / 30.0, 1e-6 * std::abs(p.power_W)) << p.rpm;
    }

    // Brake mean effective pressure 4π·T/Vd of a spark-ignition engine on
    // 1.998 L: roughly 10-14 bar without boost. With boost it must clearly
    // pass that (a charger that adds nothing is a fault), yet stay below the
    // naturally aspirated figure times the largest pressure ratio these
    // parts allow (about 2.5).
    const double displacement_m3 = 0.7853981633974483 * 0.086 * 0.086 * 0.086 * 4;
    const double bmep_bar = 4.0 * std::numbers::pi * r.peakTorque_Nm / displacement_m3 / 1e5;
    const bool boosted = GetParam().turbocharger || GetParam().supercharger;
    EXPECT_GT(bmep_bar, boosted ? 15.0 : 8.0) << GetParam().name;
    EXPECT_LT(bmep_bar, boosted ? 40.0 : 16.0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Builds, BuiltEngineDyno,
                         ::testing::Values(BuiltEngineCase{"naturally aspirated", 0, 0},
                                           BuiltEngineCase{"turbocharged", 12, 0},
                                           BuiltEngineCase{"supercharged", 0, 7}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n) {
                                 if (c == ' ') c = '_';
                             }
                             return n;
                         });

// A cam of longer duration and more lift than stock, given with its lift
// curves, lets the engine breathe more at high speed: more peak power.
TEST(BuiltEngineDynoLs3, PerformanceCamWithLiftCurvesMakesMorePowerThanStock) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    const EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    EngineConfig cammed = stock;
    BuildSelection cam;
    cam.camshaft = parts.getCamshaft(3);
    const ApplyResult applied = applyBuild(cammed, cam, ApplyOptions{});
    ASSERT_TRUE(applied.ok) << applied.message;
    ASSERT_NE(cammed.findKey("valvetrain.intake_lift_profile"), nullptr);

    // The cam is ground advanced, which trades some peak power for low-speed
    // torque; installed straight up (centred on its lobe separation) it shows
    // what its duration and lift alone do.
    cammed.set("valvetrain.intake_centerline_deg", cam.camshaft->lsa);
    const double stockPeak = staticRun(stock, 3000.0, 6600.0).peakPower_W;
    const double cammedPeak = staticRun(cammed, 3000.0, 6600.0).peakPower_W;
    EXPECT_GT(cammedPeak, stockPeak);
}

// A catalogue cam with lift curves states one cam: where the catalogue's
// duration disagrees with its own curve (cams 5 and 11 by 3.6 and 11.5 deg),
// the apply writes the curve's, so the run has no disagreement to warn about.
TEST(BuiltEngineDynoLs3, CatalogueCamsWithLiftCurvesRunWithoutADurationWarning) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    for (const int id : {3, 5, 6, 11}) {
        EngineConfig e = testing::loadEngine("data/engines/ls3_stock.json");
        BuildSelection s;
        s.camshaft = parts.getCamshaft(id);
        ASSERT_TRUE(applyBuild(e, s, ApplyOptions{}).ok) << id;
        ASSERT_NE(e.findKey("valvetrain.intake_lift_profile"), nullptr) << id;
        const dyno::DynoEngineAdapter adapter(e, true);
        for (const auto& w : adapter.setupWarnings()) EXPECT_EQ(w.find("the profile wins"), std::string::npos) << id << ": " << w;
    }
}

// A head with measured flow is judged by that flow alone: the type key the
// replaced head or a default leaves in the file changes nothing. Flow-bench
// data are judged on the same scale as the port classes, so more flow never
// gives less power: the LS3 given a production port's flow-bench curve
// (320 cfm at 14 mm, more than its performance_2v class gives at every lift)
// makes at least what the shipped LS3 makes, and the three pushrod heads,
// each flowing less than that port at every lift, make less, the one that
// flows more making more.
TEST(BuiltEngineDynoLs3, HeadWithMeasuredFlowIsJudgedByItsOwnFlow) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    const EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    const auto withHead = [&](int id) {
        EngineConfig e = stock;
        BuildSelection s;
        s.cylinderHead = parts.getCylinderHead(id);
        const ApplyResult applied = applyBuild(e, s, ApplyOptions{});
        EXPECT_TRUE(applied.ok) << applied.message;
        EXPECT_NE(e.findKey("valvetrain.head_flow"), nullptr);
        return e;
    };
    const auto peak = [](const EngineConfig& e) { return staticRun(e, 3000.0, 6600.0).peakPower_W; };

    const EngineConfig rsIron = withHead(8);
    EngineConfig economy = rsIron;
    economy.createNestedKey("valvetrain.head_type", "economy_2v");
    EngineConfig performance = rsIron;
    performance.createNestedKey("valvetrain.head_type", "performance_2v");
    const double asApplied = peak(rsIron);
    EXPECT_DOUBLE_EQ(peak(economy), asApplied);
    EXPECT_DOUBLE_EQ(peak(performance), asApplied);

    const double stockPeak = peak(stock);
    EngineConfig production = stock;
    production.createNestedKey(
        "valvetrain.head_flow",
        nlohmann::json{{"test_pressure_inH2O", 28},
                       {"intake", {{2.4, 75}, {4.6, 136}, {7.0, 195}, {9.4, 246}, {11.6, 285}, {14.0, 320}}},
                       {"exhaust", {{2.4, 40}, {4.6, 72}, {7.0, 100}, {9.4, 122}, {11.6, 137}, {14.0, 147}}}});
    const double productionPeak = peak(production);
    EXPECT_GE(productionPeak, stockPeak);

    const double cathedral = peak(withHead(9));
    const double cnc = peak(withHead(10));
    EXPECT_LT(asApplied, cathedral);
    EXPECT_LT(cathedral, cnc);
    // Catalogue heads flow less than the production port at every lift.
    EXPECT_LT(cnc, productionPeak);
}

}  // namespace
}  // namespace velmok::database
