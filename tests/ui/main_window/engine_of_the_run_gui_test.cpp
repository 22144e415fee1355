// The window speaks of the engine in front of it: the dashboard judges a run
// by that engine's own redline and rev limiter, a finished run leaves its last
// point on the gauges, and the Results window names the engine and test of
// the figures it shows, marking those of an engine no longer loaded. One
// screenshot each.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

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

// The K20A (redline 8400 rpm, rev limiter cutting at 8600) run to its
// redline nears its limit but does not pass it: caution, never critical. A
// run into the limiter (its cut moved to 8300) is critical. The gauges stand on the last point of
// each run at once, whatever time the frames take.
TEST_F(EngineOfTheRun, TheRpmGaugeJudgesARunByItsEnginesRedlineAndRevLimiter) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(velmok::test::noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    // Time stands still for the gauges: only a settled card shows the last point.
    const auto frozen = std::chrono::system_clock::now();
    main.dashboardPanel->clock = [frozen] { return frozen; };
    main.loadConfigFromPath("data/examples/honda_k20a.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;

    runStatic(main, window, 7900.0f, 8400.0f);
    ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;
    const auto& rpm = main.dashboardPanel->metrics[0];
    EXPECT_EQ(worstRpmState(rpm), 1) << "a run to the redline is a caution, never critical";
    EXPECT_EQ(rpm.state, 1);
    EXPECT_FLOAT_EQ(rpm.displayValue, static_cast<float>(main.currentResults.dataPoints.back().rpm));
    for (const auto& m : main.dashboardPanel->metrics) EXPECT_EQ(m.displayValue, m.value) << m.label;
    EXPECT_EQ(main.dashboardPanel->metrics[1].state, 0) << "the K20A's power is no alert";
    EXPECT_EQ(main.dashboardPanel->metrics[2].state, 0) << "the K20A's torque is no alert";
    EXPECT_TRUE(window.screenshot("dashboard_k20a_to_its_redline"));

    // A run never goes past the redline: with the limiter's cut moved below
    // it, the same run reaches the limiter.
    main.engineConfig.set("ecu.rev_limiter.hard_cut_rpm", 8300.0);
    main.updateValidationStatus();
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    runStatic(main, window, 7900.0f, 8400.0f);
    ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;
    EXPECT_EQ(worstRpmState(main.dashboardPanel->metrics[0]), 2) << "the rev limiter was reached";
    EXPECT_NE(main.dashboardPanel->metrics[0].criticalText.find("rev limiter (8300 rpm)"), std::string::npos)
        << main.dashboardPanel->metrics[0].criticalText;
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
