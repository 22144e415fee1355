/*
 * Draws the demo plot in a GUI window under the dark, light and high contrast themes, takes a
 * screenshot of each and compares one pixel of the data area with the theme's panel colour. Each
 * pass first draws frames without a pointer, because the data area can only be looked up once the
 * plot has been drawn. It then aims the pointer inside that area and draws again before the
 * capture.
 */
#include "ui/plot/plot.hpp"

#include "fixtures/demo_plot.hpp"
#include "fixtures/gui_pointer.hpp"
#include "fixtures/gui_window.hpp"
#include "ui/shell/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace plot = velmok::ui::plot;
using velmok::ui::Theme;

namespace {

// Colour of the framebuffer at a screen position, as 0..1 floats.
ImVec4 pixelAt(const velmok::test::GuiWindow& window, ImVec2 at) {
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    // Rows of four bytes per pixel: with a pixelWidth of 1280, position (3, 2) starts at byte (2 *
    // 1280 + 3) * 4 = 10252. Nothing is bounds-checked, so the position must lie inside the
    // framebuffer.
    const unsigned char* p = window.pixels().data() + (static_cast<std::size_t>(y) * window.pixelWidth() + x) * 4u;
    return ImVec4(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

bool near(const ImVec4& a, const ImVec4& b) {
    // 0.02 allows about five steps of an 8-bit channel (0.02 * 255 = 5.1). Alpha is not compared.
    return std::abs(a.x - b.x) < 0.02f && std::abs(a.y - b.y) < 0.02f && std::abs(a.z - b.z) < 0.02f;
}

}  // namespace

TEST(PlotGui, DemoPlotInEachTheme) {
    velmok::test::GuiWindow window(1280, 720);
    VELMOK_REQUIRE_GUI(window);
    const auto runs = velmok::test::makeDemoRuns(2, 24);
    struct Look {
        const char* screenshot;
        void (*apply)(const velmok::ui::TypographySettings&);
    };
    const Look looks[] = {{"plot_demo_dark", &Theme::applyDarkTheme},
                          {"plot_demo_light", &Theme::applyLightTheme},
                          {"plot_demo_high_contrast", &Theme::applyHighContrastTheme}};
    for (const Look& look : looks) {
        look.apply(Theme::currentTypography_);
        Theme::applyPlotTheme();
        // The draw lambda captures aim and target by reference, so setting them after the first
        // three frames changes what the next three do.
        bool aim = false;
        ImVec2 target;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("Demo Plot", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (aim) velmok::test::pointAt(target, "Demo Plot");
            velmok::test::drawDemoPlot(runs);
            ImGui::End();
        };
        window.frames(3, draw);
        ImVec2 lo, hi;
        ASSERT_TRUE(plot::findPlotArea("Power and Torque", &lo, &hi));
        target = ImVec2(lo.x + 0.52f * (hi.x - lo.x), lo.y + 0.45f * (hi.y - lo.y));
        aim = true;
        window.frames(3, draw);
        EXPECT_TRUE(window.screenshot(look.screenshot));
        // The data area shows the theme's plot background next to its top-left corner.
        EXPECT_TRUE(near(pixelAt(window, ImVec2(lo.x + 3.0f, lo.y + 3.0f)), Theme::currentPalette_.panelBg))
            << look.screenshot;
    }
}
