// The window's plots follow the runs they show: the Results plots fit a
// later, larger run, and the live plot spans a high-revving run's band with
// its legend clear of the curves. One screenshot each.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "database/catalogue_test_support.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"

namespace {

namespace plot = velmok::ui::plot;
using velmok::ui::MainWindow;
using velmok::ui::Theme;

constexpr double kWattsPerHp = 745.69987;
constexpr double kNmPerLbFt = 1.3558179;

class RunCurvesFit : public ::testing::Test {
protected:
    void SetUp() override { savedTypography_ = Theme::currentTypography_; }
    void TearDown() override { Theme::currentTypography_ = savedTypography_; }
    velmok::test::MainWindowHome home_{"velmok_curves_fit_gui"};
    velmok::ui::TypographySettings savedTypography_;
};

plot::PlotRange limits(const char* title, plot::Axis axis) {
    plot::PlotRange r{0.0, 0.0};
    EXPECT_TRUE(plot::findAxisLimits(title, axis, &r)) << title;
    return r;
}

TEST_F(RunCurvesFit, TheResultsPlotsFitALaterLargerRun) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    Theme::applyDarkTheme(Theme::currentTypography_);
    Theme::applyPlotTheme();
    MainWindow main(velmok::test::noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    const auto runStatic = [&](const char* path) {
        main.loadConfigFromPath(path);
        auto& setup = main.simulationConfigDialog->setup;
        setup.simulationMode = 1;  // a static run: the same results, sooner
        setup.startRpm = 2000.0f;
        setup.endRpm = 6000.0f;
        main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
        while (main.run.isRunning() || main.run.hasWorker()) window.frames(1, draw);
        window.frames(3, draw);
        ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;
    };
    runStatic("data/examples/exhaust_tuned_inline4.json");
    const double smallPeakHp = main.currentResults.peakCorrectedPower_W / kWattsPerHp;
    runStatic("data/engines/ls3_stock.json");
    const velmok::dyno::DynoResults& ls3 = main.currentResults;
    ASSERT_GT(ls3.peakPower_W / kWattsPerHp, 1.5 * smallPeakHp);
    double topHp = 0.0;
    double topLbFt = 0.0;
    for (const auto& p : ls3.dataPoints) {
        topHp = std::max({topHp, p.power_W / kWattsPerHp, p.correctedPower_W / kWattsPerHp});
        topLbFt = std::max({topLbFt, p.torque_Nm / kNmPerLbFt, p.correctedTorque_Nm / kNmPerLbFt});
    }
    // Every point of both runs lies inside both plots.
    EXPECT_GE(limits("Power Curve", plot::Axis_Y1).max, topHp);
    EXPECT_GE(limits("Torque Curve", plot::Axis_Y1).max, topLbFt);
    EXPECT_LE(limits("Power Curve", plot::Axis_X1).min, 2000.0);
    EXPECT_GE(limits("Torque Curve", plot::Axis_X1).max, 6000.0);
    EXPECT_TRUE(window.screenshot("results_fit_after_a_larger_run_1920x1080"));
}

TEST_F(RunCurvesFit, TheLiveCurveSpansAHighRevvingRunAtTheAccessibilityPreset) {
    Theme::currentTypography_.uiScale = 1.5f;
    Theme::currentTypography_.fontSize = 20.0f;
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    Theme::applyHighContrastTheme(Theme::currentTypography_);
    Theme::applyPlotTheme();
    MainWindow main(velmok::test::noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/examples/honda_k20a.json");
    main.actionRunSimulation();  // presets the band from the redline
    auto& setup = main.simulationConfigDialog->setup;
    main.simulationConfigDialog->open = false;
    ASSERT_GT(setup.endRpm, 7500.0f);
    setup.startRpm = 6000.0f;  // the top of the band is what a fixed axis would hide
    main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
    main.togglePause();
    // Step the held pull one point at a time until its curve passes 7,500 rpm:
    // it cannot end while held, and each step lets exactly one point through.
    const auto pointsSoFar = [&] { return main.run.liveCurvesSnapshot().rpm.size(); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    double reached = 0.0;
    while (reached < 7500.0 && main.run.isRunning() && std::chrono::steady_clock::now() < until) {
        const std::size_t before = pointsSoFar();
        main.run.releaseOnePoint();
        while (main.run.isRunning() && !(pointsSoFar() > before && main.run.isHeldByPause())) {
            std::this_thread::yield();
        }
        const auto live = main.run.liveCurvesSnapshot();
        ASSERT_LE(live.rpm.size(), before + 1) << "more than one point got through a step";
        reached = live.rpm.empty() ? 0.0 : live.rpm.back();
    }
    ASSERT_TRUE(main.run.isRunning()) << main.statusText;
    main.simulationPaused = false;  // drawn as a running run while the worker stays held
    window.frames(3, draw);
    const auto live = main.run.liveCurvesSnapshot();
    ASSERT_FALSE(live.rpm.empty());
    const double topHp = *std::max_element(live.power_hp.begin(), live.power_hp.end());
    const double topLbFt = *std::max_element(live.torque_lbft.begin(), live.torque_lbft.end());
    // The speed axis spans the whole band of the run; each value axis its curve.
    EXPECT_LE(limits("", plot::Axis_X1).min, 5500.0);
    EXPECT_GE(limits("", plot::Axis_X1).max, setup.endRpm);
    EXPECT_GE(limits("", plot::Axis_Y1).max, topHp);
    EXPECT_LE(limits("", plot::Axis_Y1).max, 2.0 * topHp);
    EXPECT_GE(limits("", plot::Axis_Y2).max, topLbFt);
    EXPECT_LE(limits("", plot::Axis_Y2).max, 2.0 * topLbFt);
    // The legend sits above the data area, not over it.
    plot::LegendView legend;
    ImVec2 lo;
    ImVec2 hi;
    ASSERT_TRUE(plot::findLegend("", &legend));
    ASSERT_TRUE(plot::findPlotArea("", &lo, &hi));
    EXPECT_LE(legend.max.y, lo.y);
    EXPECT_EQ(legend.visibleRows, legend.rows);
    EXPECT_TRUE(window.screenshot("live_curve_k20a_1366x768_accessibility"));
    main.cancelSimulation();
}

}  // namespace
