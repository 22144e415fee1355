// The parts browser where the user meets it: the whole main window at two
// common screen sizes, with a category, a selected part and a five-part
// build, then with the advanced filters open, a comparison and the two
// profile windows. Each picture is checked for what must be in sight.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include "database/database_probe.hpp"
#include "drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/shell/theme.hpp"

#include <imgui_internal.h>

namespace {

namespace fs = std::filesystem;
using velmok::test::DrawnText;
using velmok::test::findDrawnText;
using velmok::ui::MainWindow;

// A screen size and the text size chosen in the settings.
struct Screen {
    int width;
    int height;
    float fontPixels;
};

class PartsBrowserScreens : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override { savedTypography_ = velmok::ui::Theme::currentTypography_; }
    void TearDown() override { velmok::ui::Theme::currentTypography_ = savedTypography_; }
    velmok::test::MainWindowHome home_{"velmok_parts_gui"};  // parts_user.json goes here
    velmok::ui::TypographySettings savedTypography_;
};

using velmok::test::demoCatalogue;

// The text lies inside the browser window's visible area, uncut.
void expectInSight(const char* region, const std::string& text, const ImRect& visible) {
    const DrawnText drawn = findDrawnText(region, text);
    ASSERT_TRUE(drawn.found) << "\"" << text << "\" is not drawn in " << region;
    EXPECT_FALSE(drawn.clipped) << "\"" << text << "\" is cut";
    EXPECT_TRUE(visible.Contains(drawn.rect)) << "\"" << text << "\" at (" << drawn.rect.Min.x << ", "
                                              << drawn.rect.Min.y << ")-(" << drawn.rect.Max.x << ", "
                                              << drawn.rect.Max.y << ") lies outside the browser";
}

TEST_P(PartsBrowserScreens, WhatTheBrowserNeedsIsInSightWithoutMovingAnything) {
    const Screen screen = GetParam();
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" +
                             std::to_string(static_cast<int>(screen.fontPixels)) + "px";
    velmok::ui::Theme::currentTypography_.fontSize = screen.fontPixels;
    velmok::ui::Theme::currentTypography_.uiScale = 1.0f;
    velmok::test::GuiWindow window(screen.width, screen.height);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(demoCatalogue());
    ASSERT_TRUE(main.partsSelectionPanel);
    auto& panel = *main.partsSelectionPanel;
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;

    for (const char* category : {"ENGINES", "CAMSHAFTS", "PISTONS", "CONNECTING_RODS", "TURBOCHARGERS"}) {
        const auto& nodes = panel.partsByCategory[category];
        ASSERT_FALSE(nodes.empty()) << category;
        panel.addPartToBuild(nodes.front().id, category);
    }
    ASSERT_EQ(panel.buildParts.size(), 5u);
    panel.showCategory("CAMSHAFTS");
    ASSERT_FALSE(panel.currentList.empty());
    panel.selectRow(0);
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_browser_" + size));

    const ImGuiWindow* browser = ImGui::FindWindowByName("Parts Selection");
    ASSERT_NE(browser, nullptr);
    const ImRect visible = browser->InnerClipRect;
    const std::string price = velmok::ui::panels::partRowPrice(panel.currentList[0]);
    ASSERT_FALSE(price.empty());
    expectInSight("##PartsBrowserScroll", price, visible);
    expectInSight("##PartsBrowserScroll", panel.currentList[0].manufacturer, visible);
    // The part's facts start in sight and scroll in their own region above
    // the actions, which stay in sight whatever the facts' length.
    expectInSight("##PartDetails", "Name:", visible);
    expectInSight("##PartDetails", "Favorite", visible);
    expectInSight("##PartDetails", "Add to Build", visible);
    expectInSight("##BuildSummary", "Apply to Config", visible);
    expectInSight("##BuildSummary", "Est. Cost (new prices):", visible);

    panel.advancedFiltersOpen = true;
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_browser_filters_" + size));
    // The window is scrolled down half a window at a time; each label must
    // show whole at some point of that, and then within the window's width.
    const ImRect across(ImVec2(browser->InnerClipRect.Min.x, -1e9f), ImVec2(browser->InnerClipRect.Max.x, 1e9f));
    std::vector<std::string> pending{"Manufacturer",   "Min price $",    "Max price $",     "Dur min",
                                     "Dur max",        "LSA min",        "LSA max",         "Chamber min cc",
                                     "Chamber max cc", "Valves/cyl",     "Bore min",        "Bore max",
                                     "Stroke min",     "Stroke max",     "Cylinders",       "Disp min cc",
                                     "Disp max cc",    "Rod len min",    "Rod len max",     "Piston bore min",
                                     "Piston bore max", "Boost min psi", "Boost max psi"};
    ImGuiWindow* scrolled = ImGui::FindWindowByName("Parts Selection");
    for (float y = 0.0f;; y += 0.5f * scrolled->InnerClipRect.GetHeight()) {
        std::erase_if(pending, [&](const std::string& label) {
            const DrawnText drawn = findDrawnText("Parts Selection", label);
            if (!drawn.found || drawn.clipped) return false;
            expectInSight("Parts Selection", label, across);
            return true;
        });
        if (pending.empty() || y >= scrolled->ScrollMax.y) break;
        ImGui::SetScrollY(scrolled, std::min(y + 0.5f * scrolled->InnerClipRect.GetHeight(), scrolled->ScrollMax.y));
        window.frames(2, draw);
    }
    for (const auto& label : pending) expectInSight("Parts Selection", label, across);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, PartsBrowserScreens,
                         ::testing::Values(Screen{1600, 900, 14.0f}, Screen{1920, 1080, 14.0f},
                                           Screen{1600, 900, 20.0f}, Screen{1920, 1080, 20.0f}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                    std::to_string(static_cast<int>(info.param.fontPixels)) + "px";
                         });

// The dialogs the browser opens over the main window: the comparison of three
// camshafts of one maker, then the two profile windows side by side.
TEST_F(PartsBrowserScreens, ComparisonAndProfileWindowsOverTheMainWindow) {
    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(demoCatalogue());
    ASSERT_TRUE(main.partsSelectionPanel);
    auto& panel = *main.partsSelectionPanel;
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;

    const auto& cams = panel.partsByCategory["CAMSHAFTS"];
    ASSERT_GE(cams.size(), 3u);
    panel.showCategory("CAMSHAFTS");
    for (int i = 0; i < 3; ++i) panel.toggleCompareMark(cams[static_cast<std::size_t>(i)].id, "CAMSHAFTS");
    panel.openCompareDialog();
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_three_way_comparison"));
    for (const auto& header : panel.compareDialog.table.headers) {
        const DrawnText drawn = findDrawnText("Compare Parts", header);
        EXPECT_TRUE(drawn.found && !drawn.clipped) << "header \"" << header << "\" is cut";
    }
    panel.compareDialog.open = false;
    ImGui::ClosePopupsOverWindow(nullptr, false);

    panel.showProfilesWindow = true;
    panel.showSaveProfileWindow = true;
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_profile_windows"));
    const ImGuiWindow* profiles = ImGui::FindWindowByName("Build Profiles");
    const ImGuiWindow* save = ImGui::FindWindowByName("Save Build Profile");
    ASSERT_TRUE(profiles != nullptr && save != nullptr);
    EXPECT_FALSE(profiles->Rect().Overlaps(save->Rect())) << "the two windows open apart";
}

}  // namespace
