// Screenshots of the settings window in each theme, walkthrough steps over a
// mock main window, and the field reference with a search.
#include "ui/layout/layout.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/shell/theme.hpp"

#include "config_folder_env.hpp"
#include "fixtures/gui_window.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using velmok::test::ConfigFolderEnv;
using velmok::test::GuiWindow;
using velmok::ui::Theme;
using velmok::ui::dialogs::HelpOverlay;
using velmok::ui::dialogs::WalkthroughTutorial;
using velmok::ui::layout::Area;
using velmok::ui::panels::SettingsPanel;

// Mean brightness (0..255) of a rectangle of the last frame.
double meanBrightness(const GuiWindow& window, int x0, int y0, int x1, int y1) {
    // Four bytes are taken per pixel, and the fourth is left out of the mean. The rectangle is
    // half open and is not clipped, so callers must keep it inside the frame.
    const auto& p = window.pixels();
    double sum = 0.0;
    long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // With a pixelWidth() of 900, pixel (2, 1) starts at byte (1 * 900 + 2) * 4 = 3608.
            const std::size_t i = (static_cast<std::size_t>(y) * window.pixelWidth() + x) * 4u;
            sum += (p[i] + p[i + 1] + p[i + 2]) / 3.0;
            ++count;
        }
    }
    // An empty or inverted rectangle counts no pixels and gives 0.0 instead of a division by zero.
    return count > 0 ? sum / count : 0.0;
}

TEST(SettingsPanelGui, EachTheme) {
    ConfigFolderEnv env;
    GuiWindow window(900, 520);
    VELMOK_REQUIRE_GUI(window);
    SettingsPanel panel;
    panel.isOpen = true;
    const char* names[] = {"settings_panel_dark", "settings_panel_light", "settings_panel_high_contrast"};
    for (int theme = 0; theme < 3; ++theme) {
        panel.applyTheme(theme);
        window.frames(3, [&] {
            // The position applies to the next window begun, so it is set right before render(),
            // and ImGuiCond_Always repeats it in each frame.
            ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Always);
            panel.render();
        });
        EXPECT_TRUE(window.screenshot(names[theme]));
    }
    // The mean reaches 255 only if every pixel is pure white, so this rules out a blank white
    // frame in the last theme drawn.
    EXPECT_LT(meanBrightness(window, 0, 0, 900, 520), 255.0);

    // A failed save shows its reason in the window.
    env.makeUnusable();
    panel.applyTheme(0);
    EXPECT_FALSE(panel.saveSettings());
    window.frames(3, [&] {
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Always);
        panel.render();
    });
    EXPECT_TRUE(window.screenshot("settings_panel_save_error"));
    // currentTypography_ is static and outlives this panel, so it goes back to its defaults before
    // another test in the same process can read it.
    Theme::currentTypography_ = velmok::ui::TypographySettings{};
}

// The main window's areas with a placeholder in each.
void mockMainWindow(velmok::ui::layout::Layout& layout, bool dashboardShown) {
    layout.beginFrame();
    if (ImGui::BeginMainMenuBar()) {
        ImGui::MenuItem("File");
        ImGui::MenuItem("Simulation");
        ImGui::MenuItem("Tools");
        ImGui::MenuItem("Help");
        ImGui::EndMainMenuBar();
    }
    const std::pair<const char*, Area> windows[] = {
        {"Engine Configuration", Area::Left}, {"Results", Area::Center},        {"Dashboard", Area::Bottom},
        {"Parts Selection", Area::RightTop},  {"Comparison", Area::RightBottom},
    };
    for (const auto& [name, area] : windows) {
        // A skipped window is not submitted in that frame, which is how the tour comes to meet a
        // closed Dashboard.
        if (!dashboardShown && std::strcmp(name, "Dashboard") == 0) continue;
        layout.placeNextWindow(area);
        ImGui::Begin(name);
        ImGui::TextUnformatted("Window content for the walkthrough picture.");
        // ImGui wants End() after every Begin(), whatever it returned, while EndMainMenuBar()
        // belongs only to a BeginMainMenuBar() that returned true.
        ImGui::End();
    }
}

TEST(WalkthroughGui, StepsOverTheMainWindow) {
    ConfigFolderEnv env;
    GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::layout::Layout layout;
    WalkthroughTutorial tour;
    bool dashboardShown = true;
    // dashboardShown is captured by reference, so a change made between frames shows in the next
    // one. The tour is drawn last, after the windows it points at.
    const auto draw = [&] {
        mockMainWindow(layout, dashboardShown);
        tour.render();
    };
    tour.start();
    // Steps count from 0 while the picture names count from 1, so step 1 gives walkthrough_step2.
    tour.currentStep = 1;  // Results, in the centre
    window.frames(3, draw);
    ASSERT_TRUE(window.screenshot("walkthrough_step2_results"));
    const auto& centre = layout.areas().center;
    const auto& left = layout.areas().left;
    // The highlighted window stays bright next to the dimmed one beside it.
    const double lit = meanBrightness(window, static_cast<int>(centre.pos.x + 40), static_cast<int>(centre.pos.y + 60),
                                      static_cast<int>(centre.pos.x + 200), static_cast<int>(centre.pos.y + 200));
    // Both patches are 160 by 140 and start 40 right of and 60 below their area's corner, and both
    // windows hold the same text, so the dimming is what sets their means apart.
    const double dimmed = meanBrightness(window, static_cast<int>(left.pos.x + 40), static_cast<int>(left.pos.y + 60),
                                         static_cast<int>(left.pos.x + 200), static_cast<int>(left.pos.y + 200));
    EXPECT_GT(lit, dimmed);

    dashboardShown = false;
    tour.currentStep = 2;  // Dashboard, closed: the whole screen dims
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("walkthrough_step3_dashboard_closed"));

    dashboardShown = true;
    tour.currentStep = 6;  // the menu bar
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("walkthrough_step7_menu_bar"));
}

TEST(FieldReferenceGui, SearchForBore) {
    GuiWindow window(1000, 620);
    VELMOK_REQUIRE_GUI(window);
    HelpOverlay overlay;
    // strncpy leaves the last byte alone here, so that byte must already be zero for the text to
    // be terminated at any length.
    std::strncpy(overlay.searchText, "bore", sizeof(overlay.searchText) - 1);
    overlay.requestOpen();
    window.frames(4, [&] { overlay.render(); });
    EXPECT_TRUE(window.screenshot("field_reference_search_bore"));

    overlay.clearSearch();
    window.frames(3, [&] { overlay.render(); });
    EXPECT_TRUE(window.screenshot("field_reference_all"));
}

}  // namespace
