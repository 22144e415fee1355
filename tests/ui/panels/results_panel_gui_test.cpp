/*
 * Draws the results panel in a real GUI window and keeps screenshots of it, once with simulated
 * LS3 runs and once with hand-made points at two text sizes. Both tests render through drawPanel,
 * which pins the window to the corner and can aim the pointer into a plot. Layout is known only
 * after frames have been drawn, so frames come before a plot is located, the panel is scrolled or
 * text is looked up.
 */
#include "ui/panels/results_panel.hpp"

#include "app/simulation_run_controller.hpp"
#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_pointer.hpp"
#include "fixtures/gui_window.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"
#include "utils/units/conversions.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

namespace plot = velmok::ui::plot;
using velmok::dyno::DynoResults;
using velmok::ui::panels::ResultsPanel;

namespace {

// A real static dyno run of the stock LS3 in the given air, through the
// same controller the window uses.
DynoResults ls3Run(float pressureKPa, float temperatureC) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    const auto engine = velmok::core::engine::loadEngineConfigFile(path);
    velmok::app::SimulationSetup setup;
    // The engine gives its redline in rad/s; dividing by rad/s per rpm yields rpm, so about 628.3
    // rad/s becomes 6000 rpm.
    setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
#ifdef VELMOK_SANITIZED
    // Assigned after the preset so that this shorter band is the one that is run.
    setup.startRpm = 2000.0f;  // memory checking needs the code paths, not the whole band
    setup.endRpm = 4500.0f;
#endif
    setup.simulationMode = 1;  // static
    setup.pressureKPa = pressureKPa;
    setup.temperatureC = temperatureC;
    velmok::app::SimulationRunController controller;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns results.
    EXPECT_TRUE(controller.start(engine, setup.buildDynoConfig()));
    const auto outcome = controller.waitFinished();
    EXPECT_TRUE(outcome && outcome->succeeded) << (outcome ? outcome->error : "no outcome");
    // Without an outcome the caller gets empty results, which the first test catches by checking
    // dataPoints before it draws.
    return outcome ? outcome->results : DynoResults{};
}

void drawPanel(ResultsPanel& panel, bool aim, ImVec2 target) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    if (aim) velmok::test::pointAt(target, "Results/GraphsColumn");
    panel.render();
}

}  // namespace

TEST(ResultsPanelGui, OneRealRunAndThreeOverlaidRuns) {
    velmok::test::GuiWindow window(1000, 700);  // the window's own first size
    VELMOK_REQUIRE_GUI(window);
    DynoResults current = ls3Run(101.3f, 25.0f);
    ASSERT_FALSE(current.dataPoints.empty());
    // The panel reads the results through this pointer, so they are declared first and outlive it.
    ResultsPanel panel(&current);
    ImVec2 target;
    bool aim = false;
    // Captures by reference, so later changes to aim and target reach the next frames without a
    // new callback.
    const auto draw = [&] { drawPanel(panel, aim, target); };
    window.frames(3, draw);
    ImVec2 lo, hi;
    ASSERT_TRUE(plot::findPlotArea("Power Curve", &lo, &hi));
    // A point 60 % across and 40 % down the plot: an area from x 100 to 600 gives x = 400.
    target = ImVec2(lo.x + 0.6f * (hi.x - lo.x), lo.y + 0.4f * (hi.y - lo.y));
    aim = true;
    window.frames(3, draw);
    EXPECT_FALSE(panel.hoverReadout().empty());
    EXPECT_TRUE(window.screenshot("results_panel_ls3"));

    // Two more real runs in thinner, hotter air overlaid on the first.
    const DynoResults altitude = ls3Run(85.0f, 30.0f);
    const DynoResults desert = ls3Run(95.0f, 45.0f);
    // The entry holds a pointer to the run, so altitude and desert must stay alive while the panel
    // is drawn.
    panel.comparisonConfigs["Run #1 (85 kPa, 30 C)"] = {"Run #1 (85 kPa, 30 C)", &altitude};
    panel.comparisonConfigs["Run #2 (95 kPa, 45 C)"] = {"Run #2 (95 kPa, 45 C)", &desert};
    // Curves are copied at a rebuild, and without this flag plotArrays would still hold the first
    // run alone.
    panel.dirty = true;
    aim = false;
    window.frames(3, draw);
    ASSERT_EQ(panel.plotArrays.size(), 3u);
    EXPECT_TRUE(window.screenshot("results_panel_three_runs"));
}

// Values stand clear of their labels at the largest text: glyphs that ran
// into the label would read as one word with it.
TEST(ResultsPanelGui, MetricValuesStandClearOfTheirLabelsAtLargeText) {
    velmok::test::GuiWindow window(1000, 700);
    VELMOK_REQUIRE_GUI(window);
    DynoResults run;
    for (int i = 0; i < 3; ++i) {
        velmok::dyno::DynoDataPoint p;
        p.time_s = i;
        p.rpm = 2000.0 + 1000.0 * i;
        p.torque_Nm = p.correctedTorque_Nm = 400.0;
        // Power is torque times angular speed, with rpm turned into rad/s: 400 Nm at 4000 rpm
        // gives about 167.6 kW.
        p.power_W = p.correctedPower_W = 400.0 * p.rpm * 0.10472;
        run.dataPoints.push_back(p);
    }
    // Must differ from 1.0, since the panel leaves out the correction factor line at exactly 1.0.
    run.correctionFactor = 1.0234;
    run.correctionStandard = "SAE";
    ResultsPanel panel(&run);
    // Typography is static and shared with other tests in the process, hence the copy that is put
    // back after the loop.
    const velmok::ui::TypographySettings saved = velmok::ui::Theme::currentTypography_;
    for (const float size : {14.0f, 20.0f}) {
        SCOPED_TRACE(size);
        velmok::ui::Theme::currentTypography_.fontSize = size;
        velmok::ui::Theme::currentTypography_.uiScale = 1.0f;
        window.frames(3, [&] { drawPanel(panel, false, ImVec2()); });
        // At large text the figures follow the plots: scrolled down to them.
        ImGuiWindow* results = ImGui::FindWindowByName("Results");
        ASSERT_NE(results, nullptr);
        // ScrollMax comes from the frames just drawn at this text size; the two frames that follow
        // draw the panel at the new position.
        results->Scroll.y = results->ScrollMax.y;
        window.frames(2, [&] { drawPanel(panel, false, ImVec2()); });
        for (const char* pair : {"Correction Factor: 1.0234", "Peak Power: ", "RPM Range: 2000 - 4000"}) {
            EXPECT_GT(velmok::test::findDrawnText("Results", pair, false).visible, 0) << pair;
        }
        if (size == 20.0f) {
            EXPECT_TRUE(window.screenshot("results_panel_20px"));
        }
    }
    velmok::ui::Theme::currentTypography_ = saved;
    window.frames(1, {});
}
