// In a real window, with screenshots: a restart on a larger screen and two
// resizes with the panels' layout file, the run set-up in the loaded file's
// air, and the Results window's whole list of warnings.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::test::noCatalogue;
using velmok::ui::MainWindow;
namespace layout = velmok::ui::layout;

class ScreenAirAndWarnings : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each has its own home_, which outlives the
    // windows made in the test body.
    velmok::test::MainWindowHome home_{"velmok_screen_air_gui"};
};

layout::Rect rectOf(const char* title) {
    const ImGuiWindow* w = ImGui::FindWindowByName(title);
    // A window ImGui does not know gives a default rectangle instead of a null access.
    return w != nullptr ? layout::Rect{w->Pos, w->Size} : layout::Rect{};
}

// The main window at a new size, as the desktop's resize gives it.
void resize(velmok::test::GuiWindow& window, const std::function<void()>& draw, int width, int height) {
    glfwSetWindowSize(window.application().getWindow(), width, height);
    // The new size takes effect only as frames run, so the panels are not measured until these are
    // drawn.
    window.frames(4, draw);
}

TEST_F(ScreenAirAndWarnings, ARestartOnALargerScreenAndTwoResizesKeepEveryPanelInItsArea) {
    std::string file;
    {
        velmok::test::GuiWindow window(1366, 768);
        VELMOK_REQUIRE_GUI(window);
        MainWindow main(noCatalogue());
        const auto draw = [&] { main.render(); };
        window.frames(2, draw);
        main.walkthroughTutorial->active = false;
        window.frames(2, draw);
        // Copied into a string outside the block, because ImGui's text belongs to the context of
        // this first window.
        file = ImGui::SaveIniSettingsToMemory();
    }
    // Without a Results entry the second half would start from no saved layout and prove nothing.
    ASSERT_NE(file.find("[Window][Results]"), std::string::npos);

    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(noCatalogue());
    // Loaded before the first frame, so the places saved at 1366x768 are already there when the
    // panels are first created on the larger screen.
    ImGui::LoadIniSettingsFromMemory(file.c_str(), file.size());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    window.frames(4, draw);
    const auto expectInAreas = [&](const std::string& when) {
        // Read afresh on each call, so the panels are compared with the areas for the current
        // size, not those of the restart.
        const layout::Areas& a = main.windowLayout.areas();
        EXPECT_TRUE(layout::sameRect(rectOf("Engine Configuration"), a.left)) << when;
        EXPECT_TRUE(layout::sameRect(rectOf("Results"), a.center)) << when;
        EXPECT_TRUE(layout::sameRect(rectOf("Dashboard"), a.bottom)) << when;
        EXPECT_TRUE(layout::sameRect(rectOf("Comparison"), a.rightBottom)) << when;
        const layout::Rect editor = rectOf("Engine Configuration");
        // One pixel of tolerance allows for rounding where the two panels meet.
        EXPECT_LE(editor.pos.x + editor.size.x, rectOf("Results").pos.x + 1.0f) << when << ": panels overlap";
    };
    expectInAreas("restarted at 1920x1080");
    EXPECT_TRUE(window.screenshot("layout_restart_1920x1080"));
    // First smaller than the screen the layout was saved on, then larger again, so the panels must
    // follow in both directions.
    resize(window, draw, 1200, 700);
    expectInAreas("resized to 1200x700");
    EXPECT_TRUE(window.screenshot("layout_resized_1200x700"));
    resize(window, draw, 1900, 1040);
    expectInAreas("resized to 1900x1040");
    EXPECT_TRUE(window.screenshot("layout_resized_1900x1040"));
}

TEST_F(ScreenAirAndWarnings, TheRunSetUpOpensInTheFilesAirAndTheWarningsListOpensFromItsCount) {
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/examples/honda_k20a.json");
    // These are the figures looked for in the dialog: 95000 Pa reads 95.0 kPa, 308.15 K is 35.0
    // degrees Celsius, and 0.5 is 50 %.
    main.engineConfig.set("environment.ambient_pressure_Pa", 95000.0);
    main.engineConfig.set("environment.ambient_temperature_K", 308.15);
    main.engineConfig.set("environment.relative_humidity", 0.5);
    main.engineConfig.set("environment.correction_standard", std::string("DIN 70020"));
    const fs::path hot = home_.root() / "k20a_hot_air.json";
    // Saved and loaded again, so the dialog gets its air from a file and not from values set in
    // memory.
    main.engineConfig.saveToFile(hot.string());
    main.loadConfigFromPath(hot.string());
    main.actionRunSimulation();
    window.frames(4, draw);
    const char* dialog = velmok::ui::dialogs::SimulationConfigDialog::kTitle;
    ASSERT_TRUE(HeadlessImGui::windowShown(dialog));
    for (const char* text : {"Air from the configuration", "95.0 kPa", "35.0", "50 %", "DIN 70020"}) {
        EXPECT_GE(velmok::test::findDrawnText(dialog, text, false).visible, 1) << text;
    }
    EXPECT_TRUE(window.screenshot("run_dialog_air_from_configuration"));
    // Cancelled without starting a run, so the results below are the ones put in by hand.
    main.simulationConfigDialog->cancel();
    window.frames(2, draw);

    velmok::dyno::DynoDataPoint point;
    point.rpm = 6000.0;
    point.power_W = 150000.0;
    point.torque_Nm = 240.0;
    // One point and two warnings stand in for a finished run; the long first warning is there to
    // test the wrapping.
    main.currentResults.dataPoints = {point};
    main.currentResults.warnings = {
        "Knock at the spark retard limit from 7800 to 8400 rpm: the knock model still predicts knock with 8.0 deg "
        "of retard, strongest at 8400 rpm, so these points' figures are out of reach on this fuel",
        "Spark retarded for knock from 1000 to 8397 rpm, up to 6.5 deg at 1000 rpm"};
    // The results were changed directly, so the panel has to be marked for an update by hand.
    main.resultsPanel->dirty = true;
    window.frames(3, draw);
    // While the list is closed the second warning is not drawn at all, not merely scrolled out of
    // view.
    EXPECT_EQ(velmok::test::findDrawnText("Results", "Spark retarded for knock", false).found, 0);
    EXPECT_TRUE(window.screenshot("results_warnings_closed"));
    // The count opens the list, as a click does.
    const ImGuiID count = HeadlessImGui::itemId("Results", {"##warnings"});
    window.frames(1, [&] {
        draw();
        // ImGui queues the activation and acts on it when the item is next drawn, so the list can
        // open only in the frames that follow.
        ImGui::ActivateItem(count);
    });
    window.frames(3, draw);
    EXPECT_TRUE(main.resultsPanel->warningsListOpen);
    EXPECT_GE(velmok::test::findDrawnText("Results", "Spark retarded for knock", false).visible, 1);
    // Each warning wraps at the window's edge instead of widening it.
    EXPECT_EQ(ImGui::FindWindowByName("Results")->ScrollMax.x, 0.0f);
    EXPECT_TRUE(window.screenshot("results_warnings_open"));
}

}  // namespace
