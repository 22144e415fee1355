// The whole main window in a real window: screenshots with a real run of the
// LS3 in each theme, without a catalogue, and its panels after the window was
// shrunk to a corner of the screen.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <stdlib.h>

#include "database/database_probe.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/layout/layout.hpp"
#include "ui/program_entry.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::MainWindow;

class MainWindowScreens : public ::testing::Test {
protected:
    velmok::test::MainWindowHome home_{"velmok_main_gui"};
};

using velmok::test::demoCatalogue;

TEST_F(MainWindowScreens, AfterARunOfTheLs3InEachTheme) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(demoCatalogue());
    ASSERT_TRUE(main.partsSelectionPanel);
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    main.actionRunSimulation();
    main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (main.run.isRunning() && std::chrono::steady_clock::now() < limit) window.frames(1, draw);
    window.frames(3, draw);
    ASSERT_FALSE(main.simulationRunning);
    ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;

    const char* names[] = {"main_window_dark", "main_window_light", "main_window_high_contrast"};
    for (int theme = 0; theme < 3; ++theme) {
        velmok::ui::program_entry::applyThemeIndex(theme, velmok::ui::Theme::currentTypography_);
        window.frames(3, draw);
        EXPECT_TRUE(window.screenshot(names[theme]));
    }
    velmok::ui::program_entry::applyThemeIndex(0, velmok::ui::Theme::currentTypography_);

    // The largest font size the settings draw at, for a look beside the 14 px one.
    velmok::ui::Theme::currentTypography_.fontSize = 20.0f;
    window.frames(3, draw);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 20.0f);
    EXPECT_TRUE(window.screenshot("main_window_font_20px"));
    velmok::ui::Theme::currentTypography_.fontSize = 14.0f;
    window.frames(1, draw);
}

TEST_F(MainWindowScreens, WithoutACatalogue) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeNotFound;
    probe.message = "Parts database not found (looked in: build/velmok.db, data/database/velmok.db)";
    MainWindow main(probe);
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.showPartsDatabaseUnavailable();
    window.frames(4, draw);
    EXPECT_TRUE(window.screenshot("main_window_no_catalogue"));
}

// The panels of the main window and the areas they belong in.
struct Panel {
    const char* title;
    velmok::ui::layout::Area area;
};
constexpr Panel kPanels[] = {
    {"Engine Configuration", velmok::ui::layout::Area::Left},
    {"Results", velmok::ui::layout::Area::Center},
    {"Dashboard", velmok::ui::layout::Area::Bottom},
    {"Parts Selection", velmok::ui::layout::Area::RightTop},
    {"Comparison", velmok::ui::layout::Area::RightBottom},
};

void expectPanelsFillTheirAreas(const MainWindow& main, const std::string& when) {
    for (const Panel& panel : kPanels) {
        const ImGuiWindow* w = ImGui::FindWindowByName(panel.title);
        ASSERT_NE(w, nullptr) << when << ": " << panel.title;
        const velmok::ui::layout::Rect& area = main.windowLayout.areas().of(panel.area);
        EXPECT_TRUE(velmok::ui::layout::sameRect(velmok::ui::layout::Rect{w->Pos, w->Size}, area))
            << when << ": " << panel.title << " at " << w->Pos.x << "," << w->Pos.y << " size " << w->Size.x << "x"
            << w->Size.y << ", its area at " << area.pos.x << "," << area.pos.y << " size " << area.size.x << "x"
            << area.size.y;
    }
}

// Frames until the window has taken the size asked for (the display server
// answers a resize in its own time), at most a few hundred.
void resizeTo(velmok::test::GuiWindow& window, int width, int height, const std::function<void()>& draw) {
    glfwSetWindowSize(window.application().getWindow(), width, height);
    for (int i = 0; i < 300; ++i) {
        window.frames(1, draw);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        if (static_cast<int>(display.x) == width && static_cast<int>(display.y) == height) break;
    }
    window.frames(3, draw);
    ASSERT_EQ(static_cast<int>(ImGui::GetIO().DisplaySize.x), width);
    ASSERT_EQ(static_cast<int>(ImGui::GetIO().DisplaySize.y), height);
}

// Shrunk to 200 x 150 and restored, every panel fills its area again; and a
// start on the layout file such a shrink leaves behind lays the panels out
// afresh instead of keeping them tiny in the corner.
TEST_F(MainWindowScreens, PanelsFillTheirAreasAfterAShrinkAndOnTheLayoutFileItLeft) {
    {
        velmok::test::GuiWindow window(1366, 768);
        VELMOK_REQUIRE_GUI(window);
        MainWindow main(demoCatalogue());
        const auto draw = [&] { main.render(); };
        window.frames(2, draw);
        main.walkthroughTutorial->active = false;
        window.frames(3, draw);
        expectPanelsFillTheirAreas(main, "at start");
        resizeTo(window, 200, 150, draw);
        EXPECT_TRUE(window.screenshot("layout_shrunk_to_200x150"));
        resizeTo(window, 1366, 768, draw);
        EXPECT_TRUE(window.screenshot("layout_restored_after_shrink"));
        expectPanelsFillTheirAreas(main, "shrunk to 200x150 and restored");
    }
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    std::ifstream in(fs::path(VELMOK_SOURCE_DIR) / "tests" / "fixtures" / "imgui_after_shrink_to_200x150.ini");
    const std::string ini{std::istreambuf_iterator<char>(in), {}};
    ASSERT_NE(ini.find("[Window][Results]"), std::string::npos);
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    MainWindow main(demoCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("layout_started_on_a_shrunk_layout_file"));
    expectPanelsFillTheirAreas(main, "started on the layout file of a shrunk window");
}

}  // namespace
