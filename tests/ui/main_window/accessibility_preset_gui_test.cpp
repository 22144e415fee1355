// The main window at the accessibility preset (high contrast, scale 1.5,
// 18 px) on the smallest screen, 1366x768: the walkthrough's callout whole on
// screen beside the window it describes, a whole plot in the Results view,
// one-line warnings, cut titles and the status bar's message ending in an
// ellipsis while the peaks stay.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "fixtures/accessibility_preset.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/plot/plot.hpp"

namespace {

using velmok::ui::MainWindow;
using velmok::ui::dialogs::WalkthroughTutorial;

velmok::dyno::DynoResults oneRun() {
    velmok::dyno::DynoResults r;
    for (double rpm = 1000.0; rpm <= 6500.0; rpm += 250.0) {
        velmok::dyno::DynoDataPoint p;
        p.rpm = rpm;
        p.time_s = rpm / 1000.0;
        p.torque_Nm = 190.0 - 0.000004 * (rpm - 4300.0) * (rpm - 4300.0);
        p.correctedTorque_Nm = 1.02 * p.torque_Nm;
        p.power_W = p.torque_Nm * rpm * 0.10471976;
        p.correctedPower_W = 1.02 * p.power_W;
        r.dataPoints.push_back(p);
    }
    r.calculatePeakMetrics();
    r.correctionFactor = 1.02;
    r.correctionStandard = "SAE J1349";
    r.warnings = {"Knock at the spark retard limit from 1000 to 6500 rpm: the figures there are those of the most "
                  "retarded spark the search allows, and the engine would knock at them",
                  "Spark retarded for knock from 1000 to 6500 rpm"};
    return r;
}

bool overlaps(const ImRect& a, const ImRect& b) {
    return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y;
}

class AccessibilityPresetGui : public velmok::test::AccessibilityPresetTest<> {
protected:
    AccessibilityPresetGui() : AccessibilityPresetTest("velmok_accessibility_gui") {}
};

// Every step's callout lies whole on the screen, its buttons included, and
// clear of the window the step describes (the dashboard's step among them).
TEST_F(AccessibilityPresetGui, TheWalkthroughCalloutIsWholeOnScreenAndBesideItsWindow) {
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    const auto opened = openAtPreset(window, velmok::test::demoCatalogue(), true);
    MainWindow& main = *opened;
    const auto draw = [&] { main.render(); };
    window.frames(1, draw);
    ASSERT_TRUE(main.walkthroughTutorial->active);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (std::size_t step = 0; step < main.walkthroughTutorial->steps.size(); ++step) {
        const std::string target = main.walkthroughTutorial->steps[step].targetWindow;
        SCOPED_TRACE(target);
        main.walkthroughTutorial->currentStep = step;
        window.frames(3, draw);  // the callout takes its new text's height in two frames
        const ImGuiWindow* callout = ImGui::FindWindowByName(WalkthroughTutorial::kCalloutWindow);
        ASSERT_NE(callout, nullptr);
        const ImRect box = callout->Rect();
        EXPECT_GE(box.Min.y, 0.0f);
        EXPECT_LE(box.Max.y, display.y) << "the callout's buttons are off the bottom";
        EXPECT_GE(box.Min.x, 0.0f);
        EXPECT_LE(box.Max.x, display.x);
        EXPECT_GE(velmok::test::findDrawnText(WalkthroughTutorial::kCalloutWindow, "Skip", true).visible, 1);
        if (target == "Dashboard" || target == "Engine Configuration") {
            const ImGuiWindow* shown = ImGui::FindWindowByName(target.c_str());
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(overlaps(box, shown->Rect())) << "the callout covers the window it describes";
        }
        if (target == "Dashboard" || step + 1 == main.walkthroughTutorial->steps.size()) {
            EXPECT_TRUE(window.screenshot("accessibility_walkthrough_step_" + std::to_string(step + 1)));
        }
    }
    main.walkthroughTutorial->active = false;
}

// A run with two warnings: unscrolled, the Results view holds the power
// plot whole (its title, legend and axis label); the warnings stay one line;
// the editor's cut title ends in an ellipsis; the status bar's message is cut
// before the peaks go.
TEST_F(AccessibilityPresetGui, AWholePlotOneWarningLineAndTextsCutWithAnEllipsis) {
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    const auto opened = openAtPreset(window, velmok::test::demoCatalogue());
    MainWindow& main = *opened;
    const auto draw = [&] { main.render(); };
    main.loadConfigFromPath("data/examples/knock_limited_regular_fuel.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    main.currentResults = oneRun();
    main.statusPeakHp = 170.0;
    main.statusPeakHpRpm = 6503.0;
    main.statusPeakTorque = 166.0;
    main.statusPeakTorqueRpm = 4354.0;
    main.comparisonNote = "Run 'Knock-limited 2.0L inline-4 (13:1 on 87 AKI) at 25 C' left the comparison list";
    main.rebuildComparisonConfigs();
    window.frames(4, draw);

    ImGuiWindow* results = ImGui::FindWindowByName("Results");
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(window.screenshot("accessibility_results"));

    velmok::ui::plot::LegendView legend;
    ASSERT_TRUE(velmok::ui::plot::findLegend("Power Curve", &legend));
    EXPECT_EQ(legend.visibleRows, legend.rows) << "the legend scrolls";
    EXPECT_LE(legend.plotHeight, results->InnerRect.GetHeight()) << "no plot can be seen whole";
    EXPECT_GE(velmok::test::findDrawnText("Results", "RPM", true).visible, 1) << "the axis label is cut";

    // Below the plots, one line: the start of the first warning, never its end or the second.
    int warningSeen = 0;
    for (float y = 0.0f; y <= results->ScrollMax.y + 1.0f && warningSeen == 0; y += 40.0f) {
        results->Scroll.y = y;
        window.frames(2, draw);
        warningSeen = velmok::test::findDrawnText("Results", "Warnings (2): Knock at the spark", false).visible;
        EXPECT_EQ(velmok::test::findDrawnText("Results", "would knock at them", false).found, 0);
        EXPECT_EQ(velmok::test::findDrawnText("Results", "Spark retarded", false).found, 0);
    }
    EXPECT_GE(warningSeen, 1);

    // "Engine Configuration" does not fit its title bar: cut, with the mark.
    EXPECT_EQ(velmok::test::findDrawnText("Engine Configuration", "Engine Configuration", true).found, 0);
    EXPECT_GE(velmok::test::findDrawnText("Engine Configuration", "Engine Config", false).visible, 1);

    EXPECT_GE(velmok::test::findDrawnText("##StatusBar", "Peak HP: 170", false).visible, 1);
    EXPECT_GE(velmok::test::findDrawnText("##StatusBar", "Peak TQ: 166", false).visible, 1);
    EXPECT_EQ(velmok::test::findDrawnText("##StatusBar", "left the comparison list", false).found, 0);
    EXPECT_TRUE(window.screenshot("accessibility_status_bar"));
}

// At large text the plots come first: unscrolled, the power plot's data area
// is at least as large as at the default scale in the same window, and its
// speed axis is in view.
TEST_F(AccessibilityPresetGui, ThePlotsComeFirstAtLargeText) {
    const auto powerArea = [](velmok::test::GuiWindow& window, MainWindow& main, const char* shot) {
        const auto draw = [&] { main.render(); };
        main.loadConfigFromPath("data/examples/knock_limited_regular_fuel.json");
        main.currentResults = oneRun();
        main.rebuildComparisonConfigs();
        window.frames(4, draw);
        EXPECT_TRUE(window.screenshot(shot));
        ImVec2 lo;
        ImVec2 hi;
        EXPECT_TRUE(velmok::ui::plot::findPlotArea("Power Curve", &lo, &hi));
        const ImGuiWindow* results = ImGui::FindWindowByName("Results");
        EXPECT_TRUE(results != nullptr && results->Scroll.y == 0.0f);
        return ImVec2(hi.x - lo.x, hi.y - lo.y);
    };
    ImVec2 usual;
    {
        velmok::test::GuiWindow window(1366, 768);
        VELMOK_REQUIRE_GUI(window);
        velmok::ui::Theme::currentTypography_ = velmok::ui::TypographySettings{};
        MainWindow main(velmok::test::demoCatalogue());
        window.frames(2, [&] { main.render(); });
        main.walkthroughTutorial->active = false;
        usual = powerArea(window, main, "results_plots_1366x768_default");
    }
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    const auto opened = openAtPreset(window, velmok::test::demoCatalogue());
    const ImVec2 large = powerArea(window, *opened, "results_plots_1366x768_accessibility");
    EXPECT_GE(large.x, usual.x) << "the power plot is narrower than at the default scale";
    EXPECT_GE(large.y, usual.y) << "the power plot is shorter than at the default scale";
    EXPECT_GE(velmok::test::findDrawnText("Results", "RPM", true).visible, 1) << "the speed axis is out of view";
}

}  // namespace
