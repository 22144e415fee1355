// A run as the window follows it: the dashboard's gauges, pause, cancel and
// the end of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fixtures/drawn_text.hpp"
#include "main_window_fixture.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/main_window/run_progress_text.hpp"

namespace {

using namespace velmok::test::main_window;

TEST_F(DrawnMainWindowTest, TheDashboardIsFedWhileARunGoes) {
    startBrakeSweep(window);
    float fedRpm = 0.0f;
    while (window.run.isRunning() && fedRpm <= 0.0f) {
        gui.frame(draw);
        fedRpm = window.dashboardPanel->metrics[0].value;
    }
    EXPECT_GT(fedRpm, 0.0f);
    window.cancelSimulation();
}

// A finished run leaves the gauges on its last point, not on zero, even when it
// ended between two frames (a short run on a slow display is never seen running).
TEST_F(DrawnMainWindowTest, TheDashboardShowsTheLastPointWhenTheRunCompletes) {
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    while (window.run.isRunning()) std::this_thread::yield();
    gui.frames(3, draw);
    ASSERT_EQ(window.dashboardPanel->runState, 2) << window.statusText;
    for (const auto& m : window.dashboardPanel->metrics) {
        EXPECT_GT(m.value, 0.0f) << m.label;
        EXPECT_GT(m.displayValue, 0.0f) << m.label;
    }
}

// Another engine loaded: the cards no longer show the engine before it.
TEST_F(MainWindowTest, LoadingAnotherEnginePutsTheGaugesBackToIdle) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.dashboardPanel->UpdateMetric(0, 6000.0f);
    window.dashboardPanel->finishRun({6000.0f, 400.0f, 420.0f});
    window.dashboardPanel->runState = 2;
    window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
    for (const auto& m : window.dashboardPanel->metrics) EXPECT_EQ(m.value, 0.0f) << m.label;
    EXPECT_EQ(window.dashboardPanel->runState, 0);
    EXPECT_FLOAT_EQ(window.dashboardPanel->metrics[0].critThreshold, 8600.0f) << "the K20A's rev limiter";
}

TEST_F(MainWindowTest, ARunIsTakenOverAndTheNextOneArchivesIt) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    EXPECT_TRUE(window.simulationRunning);
    // A second start before the join is refused.
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    EXPECT_FALSE(window.simulationRunning);
    EXPECT_EQ(window.statusText, "Complete");
    EXPECT_FALSE(window.currentResults.dataPoints.empty());
    EXPECT_TRUE(window.history.empty());  // nothing was current before
    EXPECT_GT(window.statusPeakHp, 0.0);

    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    ASSERT_EQ(window.history.size(), 1u);
    EXPECT_EQ(window.history.getHistoricalResultName(0).rfind("Run #1", 0), 0u);
}

TEST_F(MainWindowTest, ACancelledRunKeepsThePreviousResultsAndSaysWhy) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(2);
    startBrakeSweep(window);
    window.cancelSimulation();
    finishRun(window);
    EXPECT_EQ(window.currentResults.dataPoints.size(), 2u);
    // A cancel is the user's choice, not a failure: said as such, in the
    // information style, and the dashboard's card is neither red nor "Error".
    EXPECT_EQ(window.messageTitle, "Run cancelled");
    EXPECT_EQ(window.messageKind, 0);
    EXPECT_EQ(window.statusText, "Run cancelled");
    EXPECT_EQ(window.dashboardPanel->runState, 4);
    EXPECT_STREQ(window.dashboardPanel->statusCard(4).text, "Cancelled");
    EXPECT_NE(window.dashboardPanel->statusCard(4).color.x, window.dashboardPanel->criticalColor.x);
    EXPECT_FALSE(window.simulationRunning);
}

// A run in which no point shows torque (the K20A with its fuel cut below the
// band) is shown as a failure; it neither replaces the results nor reads as
// a 0.0 result in the status line.
TEST_F(MainWindowTest, ARunWithoutTorqueIsShownAsAFailure) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
    window.engineConfig.set("ecu.rev_limiter.hard_cut_rpm", 1500.0);
    window.currentResults.dataPoints.resize(2);
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    EXPECT_EQ(window.messageTitle, "Simulation Failed");
    EXPECT_NE(window.messageBody.find("No point of this run shows positive torque"), std::string::npos)
        << window.messageBody;
    EXPECT_EQ(window.currentResults.dataPoints.size(), 2u);
    EXPECT_EQ(window.statusText.rfind("Simulation failed: ", 0), 0u) << window.statusText;
    EXPECT_EQ(window.dashboardPanel->runState, 3);
}

TEST_F(MainWindowTest, ASecondStartBeforeTheJoinIsRefused) {
    MainWindow window(noCatalogue());
    startBrakeSweep(window);
    const auto config = window.simulationConfigDialog->buildDynoConfig();
    const auto firstProgress = window.run.progress();
    window.simulationConfigDialog->open = true;
    testing::internal::CaptureStderr();
    window.runDynoSimulation(config);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Simulation already running"), std::string::npos);
    EXPECT_FALSE(window.simulationConfigDialog->open);
    EXPECT_EQ(window.run.progress(), firstProgress);
    window.cancelSimulation();
}

TEST_F(MainWindowTest, PauseThenCancelEndsTheRunAndKeepsThePreviousResults) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(4);
    startBrakeSweep(window);
    window.togglePause();
    EXPECT_TRUE(window.simulationPaused);
    EXPECT_EQ(window.statusText, "Paused");
    window.cancelSimulation();
    finishRun(window);
    EXPECT_EQ(window.currentResults.dataPoints.size(), 4u);
    EXPECT_EQ(window.messageTitle, "Run cancelled");
    EXPECT_EQ(window.dashboardPanel->runState, 4);
}

TEST_F(MainWindowTest, DestroyingTheWindowDuringARunCancelsAndJoinsIt) {
    auto window = std::make_unique<MainWindow>(noCatalogue());
    startBrakeSweep(*window);
    const auto progress = window->run.progress();
    testing::internal::CaptureStdout();
    window.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Simulation thread cleaned up in destructor"), std::string::npos);
    EXPECT_TRUE(progress->cancelRequested.load());
    EXPECT_FALSE(progress->running.load());
}

TEST_F(DrawnMainWindowTest, EscapeClosesAPopupOrTheWalkthroughBeforeItCancelsARun) {
    startBrakeSweep(window);

    window.showMessage(0, "Note", "A message over the run");
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Note###VelmokMessageModal"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown("Note###VelmokMessageModal"));
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());

    window.walkthroughTutorial->start();
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());
    window.walkthroughTutorial->active = false;

    // Settings closes; the question whether to cancel is answered "No, Continue".
    window.showSettings = true;
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Settings"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(window.showSettings);
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());
    window.cancelConfirmRequested = true;
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Cancel Simulation?"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown("Cancel Simulation?"));
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());

    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_TRUE(window.run.progress()->cancelRequested.load());
}

// The figures are marked as not the loaded engine's once the engine in the
// editor is no longer the one run, even under the same name.
TEST_F(DrawnMainWindowTest, ResultsOfTheEngineBeforeAnEditAreMarked) {
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    gui.frames(2, draw);
    ASSERT_FALSE(window.currentResults.dataPoints.empty()) << window.statusText;
    EXPECT_EQ(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 0);

    window.engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::Bore, 104.0);
    ASSERT_TRUE(window.unsavedChanges) << window.engineConfigPanel->lastError;
    gui.frames(2, draw);
    EXPECT_GE(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 1);
}

// Held, the progress line says where the run's latest point stands, where the
// gauges and the live curve stand, not the dyno's last report, which lags it.
TEST_F(DrawnMainWindowTest, APausedRunSaysWhereItsLatestPointStands) {
    startBrakeSweep(window);
    const auto progress = window.run.progress();
    ASSERT_TRUE(progress);
    while (window.run.isRunning() && progress->dataPointCount.load() < 40) gui.frame(draw);
    ASSERT_TRUE(window.run.isRunning()) << "the sweep ended before it could be paused";
    window.togglePause();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!window.run.isHeldByPause() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(window.run.isHeldByPause());
    gui.frames(3, draw);
    double latest = 0.0;
    {
        std::lock_guard<std::mutex> lock(progress->mutex);
        latest = progress->lastDataPoint.rpm;
    }
    namespace text = velmok::ui::run_progress_text;
    const std::string expected = "Paused at " + text::wholeRpm(latest) + "/" + text::wholeRpm(window.liveBandToRpm) + " RPM";
    EXPECT_GE(velmok::test::findDrawnText("##SimulationProgress", expected, true).visible, 1) << expected;
    EXPECT_NEAR(window.dashboardPanel->metrics[0].value, latest, 0.5) << "the RPM card stands elsewhere";
    window.cancelSimulation();
    finishRun(window);
}

}  // namespace
