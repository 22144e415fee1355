// The window speaks of the engine in front of it: the dashboard judges every
// point of a run by that engine's own redline and rev limiter, a finished run
// leaves its highest speed and its peaks on the gauges, and the Results window names the engine and test of
// the figures it shows, marking those of an engine no longer loaded. One
// screenshot each.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "database/catalogue_test_support.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"

namespace {

using velmok::ui::MainWindow;

class EngineOfTheRun : public ::testing::Test {
protected:
    velmok::test::MainWindowHome home_{"velmok_engine_of_the_run_gui"};
};

// A static run over a narrow band of the loaded engine, drawn to its end.
void runStatic(MainWindow& main, velmok::test::GuiWindow& window, float fromRpm, float toRpm) {
    const auto draw = [&] { main.render(); };
    auto& setup = main.simulationConfigDialog->setup;
    setup.simulationMode = 1;
    setup.startRpm = fromRpm;
    setup.endRpm = toRpm;
    main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
    while (main.run.isRunning() || main.run.hasWorker()) window.frames(1, draw);
    window.frames(2, draw);
}

// The highest state any fed speed reached, judged by the gauge's thresholds.
int worstRpmState(const velmok::ui::panels::MetricData& rpm) {
    int worst = 0;
    for (const auto& [when, value] : rpm.history) worst = std::max(worst, rpm.stateFor(value));
    return worst;
}

// An inertia pull of the loaded engine from 6000 rpm to its redline, with the
// band the run dialog presets.
velmok::dyno::DynoConfig pullToRedline(MainWindow& main) {
    main.actionRunSimulation();
    main.simulationConfigDialog->open = false;
    auto& setup = main.simulationConfigDialog->setup;
    setup.simulationMode = 0;
    setup.dynoType = 0;
    setup.startRpm = 6000.0f;
    return main.simulationConfigDialog->buildDynoConfig();
}

constexpr double kRunWattsPerHp = 745.69987;
constexpr double kRunNmPerLbFt = 1.3558179;

// The K20A (redline 8400 rpm, rev limiter cutting at 8600) pulled to its
// redline nears its limit but does not pass it: caution in every frame at
// most, and the finished run's cards show its summary's peaks, not the last
// sample. With the redline at 9000 rpm the pull runs into the limiter; its
// points reach the gauges in one burst after it ended, yet the RPM card ends
// critical, naming the speed and the cut.
TEST_F(EngineOfTheRun, TheGaugesJudgeEveryPointOfARunAndKeepWhatItReached) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(velmok::test::noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/examples/honda_k20a.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    const auto& cards = main.dashboardPanel->metrics;

    main.runDynoSimulation(pullToRedline(main));
    int worstShown = 0;
    while (main.run.isRunning() || main.run.hasWorker()) {
        window.frames(1, draw);
        worstShown = std::max(worstShown, cards[0].state);
    }
    window.frames(2, draw);
    const velmok::dyno::DynoResults& shipped = main.currentResults;
    ASSERT_FALSE(shipped.dataPoints.empty()) << main.statusText;
    EXPECT_LE(worstShown, 1) << "a pull to the redline is never critical";
    EXPECT_EQ(worstRpmState(cards[0]), 1);
    EXPECT_EQ(cards[0].state, 1) << "the finished pull keeps its caution";
    EXPECT_EQ(main.dashboardPanel->runState, 2);
    EXPECT_NEAR(cards[1].displayValue, shipped.peakPower_W / kRunWattsPerHp, 0.05);
    EXPECT_NEAR(cards[2].displayValue, shipped.peakTorque_Nm / kRunNmPerLbFt, 0.05);
    EXPECT_EQ(cards[1].state, 0) << "the K20A's power is no alert";
    EXPECT_EQ(cards[2].state, 0) << "the K20A's torque is no alert";
    EXPECT_TRUE(window.screenshot("dashboard_k20a_pull_to_its_redline"));

    main.engineConfig.set("operating_limits.redline_rpm", 9000.0);
    main.updateValidationStatus();
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    main.runDynoSimulation(pullToRedline(main));
    while (main.run.isRunning()) std::this_thread::yield();  // no frame while it runs
    window.frames(3, draw);
    const velmok::dyno::DynoResults& cut = main.currentResults;
    ASSERT_FALSE(cut.dataPoints.empty()) << main.statusText;
    double topRpm = 0.0;
    for (const auto& p : cut.dataPoints) topRpm = std::max(topRpm, p.rpm);
    ASSERT_GT(topRpm, 8600.0) << "the pull reached the cut";
    ASSERT_LT(cut.dataPoints.back().rpm, 8600.0) << "and ended below it";
    EXPECT_EQ(cards[0].state, 2);
    char reached[96];
    std::snprintf(reached, sizeof reached, "reached %.0f rpm, rev limiter 8600", topRpm);
    EXPECT_EQ(cards[0].runNote, reached);
    EXPECT_FLOAT_EQ(cards[0].displayValue, static_cast<float>(topRpm));
    EXPECT_NEAR(cards[1].displayValue, cut.peakPower_W / kRunWattsPerHp, 0.05);
    EXPECT_NEAR(cards[2].displayValue, cut.peakTorque_Nm / kRunNmPerLbFt, 0.05);
    EXPECT_GE(velmok::test::findDrawnText("Dashboard", reached, false).visible, 1);
    EXPECT_TRUE(window.screenshot("dashboard_k20a_into_its_rev_limiter"));
}

// After a run of the diesel, loading the supercharged engine leaves the
// diesel's figures in view: they are headed by the diesel's name and test and
// marked as another engine's; the kept run is named by engine and test too.
TEST_F(EngineOfTheRun, ResultsNameTheirEngineAndTestAndMarkAnotherEnginesFigures) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(velmok::test::noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/examples/na_diesel_inline4.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    const std::string diesel = main.engineConfig.getName();
    runStatic(main, window, 2000.0f, 3000.0f);
    ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;
    EXPECT_GE(velmok::test::findDrawnText("Results", diesel + " | Static Dyno Calculation", false).visible, 1);
    EXPECT_EQ(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 0);

    main.loadConfigFromPath("data/examples/supercharged_inline4.json");
    ASSERT_NE(main.engineConfig.getName(), diesel);
    window.frames(3, draw);
    EXPECT_GE(velmok::test::findDrawnText("Results", "Not the loaded engine: " + diesel, false).visible, 1);
    EXPECT_TRUE(window.screenshot("results_of_another_engine"));

    // The diesel's run, kept when the next one succeeds, goes by its engine and test.
    runStatic(main, window, 2000.0f, 2500.0f);
    ASSERT_EQ(main.history.size(), 1u);
    EXPECT_EQ(main.history.getHistoricalResultName(0).rfind("Run #1: " + diesel + ", static (", 0), 0u)
        << main.history.getHistoricalResultName(0);
    EXPECT_EQ(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 0);
}

}  // namespace
