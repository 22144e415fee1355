// Every window of the main window readable on the screens people use, at the
// default interface scale and at the accessibility preset's: the dialogs'
// buttons, the dashboard's cards, the status bar's text and the progress
// window's curve and "Cancel" lie inside their windows, and no dialog needs
// its own scrollbar to reach them.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "fixtures/drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/shell/theme.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;
using velmok::ui::Theme;

const fs::path kSource = VELMOK_SOURCE_DIR;
const std::string kLs3 = (kSource / "data" / "engines" / "ls3_stock.json").string();

struct Screen {
    ImVec2 size;
    float scale;
    std::string name() const {
        return std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y)) + " at " +
               std::to_string(scale).substr(0, 3);
    }
};

const Screen kScreens[] = {
    {ImVec2(1366, 768), 1.0f}, {ImVec2(1366, 768), 1.5f}, {ImVec2(1600, 900), 1.0f},
    {ImVec2(1600, 900), 1.5f}, {ImVec2(1920, 1080), 1.0f}, {ImVec2(1920, 1080), 1.5f},
};

using velmok::test::noCatalogue;

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override { savedTypography_ = Theme::currentTypography_; }
    void TearDown() override { Theme::currentTypography_ = savedTypography_; }
    // The dark theme at the case's interface scale, in the case's context.
    static void applyScale(float scale) {
        Theme::currentTypography_.uiScale = scale;
        Theme::applyDarkTheme(Theme::currentTypography_);
    }
    velmok::test::MainWindowHome home_{"velmok_window_fit"};
    velmok::ui::TypographySettings savedTypography_;
};

// A label or text drawn whole and inside its window.
void expectReadable(const char* window, const std::string& text, bool whole, const std::string& where) {
    const velmok::test::TextSighting seen = velmok::test::findDrawnText(window, text, whole);
    EXPECT_GE(seen.found, 1) << where << ": \"" << text << "\" not drawn in " << window;
    EXPECT_EQ(seen.visible, seen.found) << where << ": \"" << text << "\" cut off in " << window;
}

// The window lies on the display and shows all it holds without scrolling.
void expectFits(const char* name, const std::string& where) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    ASSERT_NE(w, nullptr) << where << ": " << name;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_GE(w->Pos.x, 0.0f) << where << ": " << name;
    EXPECT_GE(w->Pos.y, 0.0f) << where << ": " << name;
    EXPECT_LE(w->Pos.x + w->Size.x, display.x) << where << ": " << name;
    EXPECT_LE(w->Pos.y + w->Size.y, display.y) << where << ": " << name;
    EXPECT_EQ(w->ScrollMax.y, 0.0f) << where << ": " << name << " needs its scrollbar";
}

const ImGuiWindow* childWindow(const char* parent, const char* child) {
    const std::string prefix = std::string(parent) + "/" + child + "_";
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).rfind(prefix, 0) == 0) return w;
    }
    return nullptr;
}

TEST_F(WindowFitTest, DialogButtonsDashboardCardsAndStatusTextLieInsideTheirWindows) {
    for (const Screen& screen : kScreens) {
        const std::string where = screen.name();
        HeadlessImGui gui(screen.size);
        applyScale(screen.scale);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        gui.frames(2, draw);
        window.walkthroughTutorial->active = false;
        window.loadConfigFromPath(kLs3);
        for (int i = 0; i < 5; ++i) {
            window.dashboardPanel->UpdateMetric(0, 3000.0f + 500.0f * static_cast<float>(i));
            window.dashboardPanel->UpdateMetric(1, 200.0f + 40.0f * static_cast<float>(i));
            window.dashboardPanel->UpdateMetric(2, 300.0f + 10.0f * static_cast<float>(i));
        }
        gui.frames(3, draw);

        for (const char* unit : {"rpm", "hp", "lb-ft"}) expectReadable("Dashboard", unit, true, where);
        const ImGuiWindow* strip = childWindow("Dashboard", "Dashboard");
        ASSERT_NE(strip, nullptr) << where;
        // The cards' bottom edge with its outline, and so the sparklines above it.
        EXPECT_LE(strip->DC.CursorMaxPos.y + 1.0f, strip->InnerClipRect.Max.y) << where;
        expectReadable("##StatusBar", "Idle", false, where);
        expectReadable("##StatusBar", "ls3_stock.json", false, where);

        struct Dialog {
            void (*open)(MainWindow&);
            const char* title;
            std::vector<const char*> buttons;
        };
        const Dialog dialogs[] = {
            {[](MainWindow& w) { w.actionSaveAsConfig(); }, "Save Configuration", {"Save", "Cancel"}},
            {[](MainWindow& w) { w.actionOpenConfig(); }, "Load Configuration", {"Load", "Cancel"}},
            {[](MainWindow& w) { w.actionRunSimulation(); }, "Run Simulation", {"Cancel"}},
            {[](MainWindow& w) { w.actionShowCompatibilityReport(); }, "Compatibility Report", {"Close"}},
        };
        for (const Dialog& dialog : dialogs) {
            dialog.open(window);
            gui.frames(3, draw);
            ASSERT_TRUE(HeadlessImGui::windowShown(dialog.title)) << where << ": " << dialog.title;
            for (const char* button : dialog.buttons) expectReadable(dialog.title, button, true, where);
            expectFits(dialog.title, where);
            window.saveConfigDialog->isOpen = false;
            window.loadConfigDialog->isOpen = false;
            window.simulationConfigDialog->open = false;
            window.compatibilityReportDialog->open = false;
            gui.frame([&] {
                window.render();
                ImGui::ClosePopupsOverWindow(nullptr, false);
            });
            gui.frame(draw);
        }
    }
}

// The status bar's right-hand texts end inside the bar even with the largest
// text on a narrow screen, dropping what has no room beside the left text.
TEST_F(WindowFitTest, TheStatusBarKeepsItsRightHandTextsInsideTheWindow) {
    struct Case {
        float fontPx;
        float scale;
        bool versionShown;
    };
    const Case cases[] = {{13.0f, 1.0f, true}, {20.0f, 1.5f, false}};
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.fontPx) + " px at " + std::to_string(c.scale);
        HeadlessImGui gui(ImVec2(1366, 768));
        applyScale(c.scale);
        velmok::test::useDefaultFontAt(c.fontPx * c.scale);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        gui.frames(2, draw);
        window.walkthroughTutorial->active = false;
        window.loadConfigFromPath(kLs3);
        window.statusPeakHp = 431.7;
        window.statusPeakHpRpm = 5900.0;
        window.statusPeakTorque = 424.2;
        window.statusPeakTorqueRpm = 4600.0;
        gui.frames(3, draw);
        expectReadable("##StatusBar", "ls3_stock.json", false, where);
        expectReadable("##StatusBar", "| Peak HP: 432 @5900 RPM", false, where);
        const auto version = velmok::test::findDrawnText("##StatusBar", "| v", false);
        EXPECT_EQ(version.found, c.versionShown ? 1 : 0) << where;
        EXPECT_EQ(version.visible, version.found) << where;
    }
}

TEST_F(WindowFitTest, TheProgressWindowShowsItsWholeCurveAndCancel) {
    for (const Screen& screen : kScreens) {
        const std::string where = screen.name();
        HeadlessImGui gui(screen.size);
        applyScale(screen.scale);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        gui.frames(2, draw);
        window.walkthroughTutorial->active = false;
        window.loadConfigFromPath(kLs3);
        window.simulationConfigDialog->setup.dynoType = 1;  // a brake sweep lasts while it is drawn
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
        window.togglePause();
        gui.frames(3, draw);
        ASSERT_TRUE(window.run.isRunning()) << where << ": " << window.statusText;
        ASSERT_TRUE(HeadlessImGui::windowShown("##SimulationProgress")) << where;
        expectReadable("##SimulationProgress", "Cancel", true, where);
        expectReadable("##SimulationProgress", "Live Dyno Curve", true, where);
        expectFits("##SimulationProgress", where);
        EXPECT_FLOAT_EQ(ImGui::FindWindowByName("##SimulationProgress")->Size.x, 500.0f) << where;
        window.cancelSimulation();
    }
}

}  // namespace
