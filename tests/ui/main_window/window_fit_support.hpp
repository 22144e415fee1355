#pragma once

// What the window-fitting tests share: the typographies the settings offer,
// set as the program sets them, the main window opened on a headless screen
// and a made-up run to fill its plots. In a named namespace, so that every
// file of a batched build sees one and the same fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"

namespace velmok::test::window_fit {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;
using velmok::ui::Theme;

inline const fs::path kFitSource = VELMOK_SOURCE_DIR;
inline const std::string kFitLs3 = (kFitSource / "data" / "engines" / "ls3_stock.json").string();

// The typographies the settings offer, drawn as the program draws them
// (scale at most 1.5, font at most 20 px), and the accessibility preset.
struct Typography {
    float scale;
    float fontPx;
    bool accessibility;
    std::string name() const {
        std::ostringstream out;
        out << "scale " << scale << ", " << fontPx << " px" << (accessibility ? ", accessibility mode" : "");
        return out.str();
    }
};

// The typography on the theme and the plot style, and the interface font
// loaded at its size, as the program sets them; call between frames.
inline void useTypography(const Typography& t) {
    Theme::currentTypography_.uiScale = t.scale;
    Theme::currentTypography_.fontSize = t.fontPx;
    if (t.accessibility) Theme::applyHighContrastTheme(Theme::currentTypography_);
    else Theme::applyDarkTheme(Theme::currentTypography_);
    Theme::applyPlotTheme();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    std::ostringstream ignored;
    velmok::ui::loadInterfaceFont(*io.Fonts, ignored, velmok::ui::interfaceFontPixels(Theme::currentTypography_));
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

inline std::string caseName(ImVec2 screen, const Typography& t) {
    return std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)) + " at " +
           t.name();
}

// The main window's first frames on `gui`, the first-run tour ended and
// `engine` loaded, as a user who has just opened it.
inline void openWith(HeadlessImGui& gui, MainWindow& window, const std::string& engine) {
    gui.frames(2, [&] { window.render(); });
    window.walkthroughTutorial->active = false;
    window.loadConfigFromPath(engine);
}

using velmok::test::noCatalogue;

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTypography_ = Theme::currentTypography_;
        savedPalette_ = Theme::currentPalette_;
    }
    void TearDown() override {
        Theme::currentTypography_ = savedTypography_;
        Theme::currentPalette_ = savedPalette_;
    }
    // The dark theme at the case's interface scale, in the case's context.
    static void applyScale(float scale) {
        Theme::currentTypography_.uiScale = scale;
        Theme::applyDarkTheme(Theme::currentTypography_);
    }
    velmok::test::MainWindowHome home_{"velmok_window_fit"};
    velmok::ui::TypographySettings savedTypography_;
    velmok::ui::ThemePalette savedPalette_;
};

// A run of a made-up engine: points every 250 rpm, power rising with speed.
inline velmok::dyno::DynoResults madeUpRun(double scale) {
    velmok::dyno::DynoResults r;
    for (double rpm = 1500.0; rpm <= 7000.0; rpm += 250.0) {
        velmok::dyno::DynoDataPoint p;
        p.rpm = rpm;
        p.time_s = rpm / 1000.0;
        p.torque_Nm = scale * (300.0 - 0.000004 * (rpm - 4500.0) * (rpm - 4500.0));
        p.correctedTorque_Nm = 1.02 * p.torque_Nm;
        p.power_W = p.torque_Nm * rpm * 0.10471976;
        p.correctedPower_W = 1.02 * p.power_W;
        r.dataPoints.push_back(p);
    }
    r.calculatePeakMetrics();
    r.correctionFactor = 1.02;
    r.correctionStandard = "SAE J1349";
    return r;
}

// The LS3 opened with a made-up current run and `runs - 1` kept ones beside
// it, drawn until the layout settles.
inline void showMadeUpRuns(HeadlessImGui& gui, MainWindow& window, int runs) {
    openWith(gui, window, kFitLs3);
    window.currentResults = madeUpRun(1.0);
    for (int i = 1; i < runs; ++i) window.history.addByName(madeUpRun(0.6 + 0.03 * i), "Run #" + std::to_string(i));
    window.rebuildComparisonConfigs();
    gui.frames(6, [&] { window.render(); });
}

}  // namespace velmok::test::window_fit
