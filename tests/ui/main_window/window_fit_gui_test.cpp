// The main window on a small laptop screen, a common laptop screen and a
// full-HD screen, at the default interface scale and the accessibility
// preset's, with the save dialog, the run dialog, the progress window and the
// compatibility report of a stock engine open: one screenshot each, and each
// window's buttons drawn whole.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

#include "database/database_probe.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "curve_room.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::MainWindow;
using velmok::ui::Theme;

class WindowFitScreens : public ::testing::Test {
protected:
    void SetUp() override { savedTypography_ = Theme::currentTypography_; }
    void TearDown() override { Theme::currentTypography_ = savedTypography_; }
    velmok::test::MainWindowHome home_{"velmok_fit_gui"};
    velmok::ui::TypographySettings savedTypography_;
};

using velmok::test::demoCatalogue;

void expectButton(const char* window, const char* label, const std::string& shot) {
    const velmok::test::TextSighting seen = velmok::test::findDrawnText(window, label, true);
    EXPECT_GE(seen.found, 1) << shot << ": \"" << label << "\" not drawn";
    EXPECT_EQ(seen.visible, seen.found) << shot << ": \"" << label << "\" cut off";
}

TEST_F(WindowFitScreens, DialogsAndTheProgressWindowOnEachScreenAndScale) {
    struct Case {
        int width, height;
        float scale;
        const char* tag;
    };
    const Case cases[] = {
        {1366, 768, 1.0f, "1366x768_s10"},  {1366, 768, 1.5f, "1366x768_s15"},
        {1600, 900, 1.0f, "1600x900_s10"},  {1600, 900, 1.5f, "1600x900_s15"},
        {1920, 1080, 1.0f, "1920x1080_s10"}, {1920, 1080, 1.5f, "1920x1080_s15"},
    };
    for (const Case& c : cases) {
        velmok::test::GuiWindow window(c.width, c.height);
        VELMOK_REQUIRE_GUI(window);
        Theme::currentTypography_.uiScale = c.scale;
        Theme::applyDarkTheme(Theme::currentTypography_);
        Theme::applyPlotTheme();
        MainWindow main(demoCatalogue());
        const auto draw = [&] { main.render(); };
        window.frames(2, draw);
        main.walkthroughTutorial->active = false;
        main.loadConfigFromPath("data/engines/ls3_stock.json");
        ASSERT_TRUE(main.configValid) << main.validationMessage;
        const auto closeAll = [&] {
            main.saveConfigDialog->isOpen = false;
            main.simulationConfigDialog->open = false;
            main.compatibilityReportDialog->open = false;
            window.frames(1, [&] {
                main.render();
                ImGui::ClosePopupsOverWindow(nullptr, false);
            });
        };
        const std::string tag = c.tag;

        main.actionSaveAsConfig();
        window.frames(3, draw);
        expectButton("Save Configuration", "Save", tag);
        expectButton("Save Configuration", "Cancel", tag);
        EXPECT_TRUE(window.screenshot("fit_save_dialog_" + tag));
        closeAll();

        main.actionRunSimulation();
        window.frames(3, draw);
        expectButton("Run Simulation", "Cancel", tag);
        EXPECT_TRUE(window.screenshot("fit_run_dialog_" + tag));
        closeAll();

        main.actionShowCompatibilityReport();
        window.frames(3, draw);
        expectButton("Compatibility Report", "Close", tag);
        EXPECT_TRUE(window.screenshot("fit_compatibility_" + tag));
        closeAll();

        // A brake sweep, paused after its first points, keeps the progress window up.
        main.simulationConfigDialog->setup.dynoType = 1;
        main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
        while (main.run.isRunning() && main.run.progress()->dataPointCount.load() < 300) window.frames(1, draw);
        main.togglePause();
        window.frames(3, draw);
        ASSERT_TRUE(main.run.isRunning()) << tag << ": " << main.statusText;
        expectButton("##SimulationProgress", "Cancel", tag);
        EXPECT_TRUE(window.screenshot("fit_progress_" + tag));
        main.cancelSimulation();
    }
}

// The current run and ten archived runs at the largest text on the smallest
// screen in accessibility mode, and at the default text on a full-HD screen:
// one screenshot each, "Add to Comparison" drawn whole and both plots
// keeping most of their height beside their legends.
TEST_F(WindowFitScreens, ElevenRunsAtTheLargestTextAndOnAFullHdScreen) {
    struct Case {
        int width, height;
        float scale, fontPx;
        bool accessibility;
        const char* tag;
    };
    const Case cases[] = {{1366, 768, 1.5f, 20.0f, true, "1366x768_s15_20px_accessibility"},
                          {1920, 1080, 1.0f, 14.0f, false, "1920x1080_s10_14px"}};
    for (const Case& c : cases) {
        Theme::currentTypography_.uiScale = c.scale;
        Theme::currentTypography_.fontSize = c.fontPx;
        velmok::test::GuiWindow window(c.width, c.height);
        VELMOK_REQUIRE_GUI(window);
        if (c.accessibility) Theme::applyHighContrastTheme(Theme::currentTypography_);
        Theme::applyPlotTheme();
        MainWindow main(demoCatalogue());
        const auto draw = [&] { main.render(); };
        window.frames(2, draw);
        main.walkthroughTutorial->active = false;
        main.loadConfigFromPath("data/engines/ls3_stock.json");
        // A short inertia run gives the current curve; ten copies scaled down stand for the archived runs.
        main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
        while (main.run.isRunning()) window.frames(1, draw);
        window.frames(2, draw);
        ASSERT_FALSE(main.currentResults.dataPoints.empty()) << c.tag << ": " << main.statusText;
        for (int i = 0; i < 10; ++i) {
            velmok::dyno::DynoResults copy = main.currentResults;
            for (velmok::dyno::DynoDataPoint& p : copy.dataPoints) {
                const double f = 0.55 + 0.04 * i;
                p.power_W *= f;
                p.correctedPower_W *= f;
                p.torque_Nm *= f;
                p.correctedTorque_Nm *= f;
            }
            main.history.addByName(copy, "Kept run " + std::to_string(i + 1));
        }
        main.rebuildComparisonConfigs();
        window.frames(4, draw);
        const std::string tag = c.tag;
        // At large text it sits in the menu bar, beside the other menus.
        const velmok::test::TextSighting add = velmok::test::findDrawnText("Results", "Add to Comparison", false);
        EXPECT_GE(add.found, 1) << tag << ": \"Add to Comparison\" not drawn";
        EXPECT_EQ(add.visible, add.found) << tag << ": \"Add to Comparison\" cut off";
        velmok::ui::plot::LegendView legend;
        ImVec2 areaMin;
        ImVec2 areaMax;
        ASSERT_TRUE(velmok::ui::plot::findLegend("Power Curve", &legend)) << tag;
        ASSERT_TRUE(velmok::ui::plot::findPlotArea("Power Curve", &areaMin, &areaMax)) << tag;
        // At large text the plots come first, without the graphs' column.
        bool plotsFirst = true;
        for (const ImGuiWindow* w : GImGui->Windows) {
            if (w->Active && std::string(w->Name).rfind("Results/GraphsColumn", 0) == 0) plotsFirst = false;
        }
        EXPECT_TRUE(velmok::test::curvesKeepTheirRoom(legend, areaMax.y - areaMin.y, plotsFirst))
            << tag << ": " << areaMax.y - areaMin.y << " of " << legend.plotHeight << " px";
        EXPECT_TRUE(window.screenshot("fit_eleven_runs_" + tag));
    }
}

}  // namespace
