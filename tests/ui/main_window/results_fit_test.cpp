// The Results plots on the screens people use: the legends, the room the
// curves keep beside them, the labels of both axes and the power plot whole
// in view at large text.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "curve_room.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "ui/plot/plot.hpp"
#include "window_fit_support.hpp"

namespace {

using namespace velmok::test::window_fit;

// On the smallest screen at the default text, the legends of one run and of
// two (four entries a plot) show every entry without scrolling; with eleven
// runs the curves keep their room in each plot and the legend scrolls.
TEST_F(WindowFitTest, TheLegendsOfOneOrTwoRunsShowEveryEntryOnTheSmallestScreen) {
    for (const int runs : {1, 2, 11}) {
        const std::string where = "1366x768 at the default text, " + std::to_string(runs) + " run(s)";
        HeadlessImGui gui(ImVec2(1366, 768));
        useTypography({1.0f, 14.0f, false});
        MainWindow window(noCatalogue());
        showMadeUpRuns(gui, window, runs);
        for (const char* title : {"Power Curve", "Torque Curve"}) {
            velmok::ui::plot::LegendView legend;
            ImVec2 areaMin;
            ImVec2 areaMax;
            ASSERT_TRUE(velmok::ui::plot::findLegend(title, &legend)) << where << ": " << title;
            ASSERT_TRUE(velmok::ui::plot::findPlotArea(title, &areaMin, &areaMax)) << where << ": " << title;
            EXPECT_GE(legend.rows * legend.columns, 2 * runs) << where << ": " << title;
            if (runs <= 2) {
                EXPECT_EQ(legend.visibleRows, legend.rows) << where << ": " << title << " legend scrolls";
            } else {
                EXPECT_LT(legend.visibleRows, legend.rows) << where << ": " << title;
            }
            EXPECT_TRUE(velmok::test::curvesKeepTheirRoom(legend, areaMax.y - areaMin.y, false))
                << where << ": " << title << ", " << areaMax.y - areaMin.y << " of " << legend.plotHeight << " px";
        }
    }
}

namespace {

// The numbers drawn in `window` inside `box`: an axis's tick labels.
std::vector<velmok::test::DrawnPiece> numbersIn(const char* window, ImVec2 min, ImVec2 max) {
    std::vector<velmok::test::DrawnPiece> found;
    for (const auto& piece : velmok::test::drawnPieces(window)) {
        const bool number = piece.text.find_first_not_of("-0123456789.") == std::string::npos;
        if (number && piece.min.x >= min.x && piece.max.x <= max.x && piece.min.y >= min.y && piece.max.y <= max.y) {
            found.push_back(piece);
        }
    }
    return found;
}

}  // namespace

// On the smallest screen at the accessibility preset (and at 24 px) the power
// plot stands whole at the top of the Results view with up to eleven runs,
// unscrolled: its legend, a data area of at least 150 px and its labelled
// speed axis. Neither plot is taller than the view, so one scroll shows the
// torque plot whole, and each value axis carries at least three labels.
TEST_F(WindowFitTest, ThePowerPlotStandsWholeAtTheTopOfTheResultsAtThePreset) {
    for (const float px : {18.0f, 24.0f}) {
        for (const int runs : {2, 4, 11}) {
            const std::string where = "1366x768 at the preset at " + std::to_string(static_cast<int>(px)) + " px, " +
                                      std::to_string(runs) + " runs";
            HeadlessImGui gui(ImVec2(1366, 768));
            useTypography({1.5f, px, true});
            MainWindow window(noCatalogue());
            showMadeUpRuns(gui, window, runs);
            ImGuiWindow* results = ImGui::FindWindowByName("Results");
            ASSERT_NE(results, nullptr) << where;
            EXPECT_EQ(results->Scroll.y, 0.0f) << where;
            const float lineH = ImGui::GetTextLineHeight();
            for (const char* title : {"Power Curve", "Torque Curve"}) {
                const bool power = std::string(title) == "Power Curve";
                if (!power) {
                    // One scroll: down by the power plot's height.
                    velmok::ui::plot::LegendView above;
                    velmok::ui::plot::findLegend("Power Curve", &above);
                    results->Scroll.y = std::min(results->ScrollMax.y, above.plotHeight);
                    gui.frames(2, [&] { window.render(); });
                }
                const ImRect view = results->InnerClipRect;
                velmok::ui::plot::LegendView legend;
                ImVec2 areaMin;
                ImVec2 areaMax;
                if (!velmok::ui::plot::findLegend(title, &legend) ||
                    !velmok::ui::plot::findPlotArea(title, &areaMin, &areaMax)) {
                    ADD_FAILURE() << where << ": " << title << " or its legend not drawn";
                    continue;
                }
                EXPECT_LE(legend.plotHeight, view.GetHeight()) << where << ": " << title << " taller than the view";
                EXPECT_GE(legend.min.y, view.Min.y) << where << ": " << title << "'s legend above the view";
                const auto values = numbersIn("Results", ImVec2(view.Min.x, areaMin.y - lineH),
                                              ImVec2(areaMin.x, areaMax.y + lineH));
                EXPECT_GE(values.size(), 3u) << where << ": " << title << " value labels";
                // The speed axis: its labels and its name under the data area, in view.
                const auto speeds = numbersIn("Results", ImVec2(areaMin.x - lineH * 2.0f, areaMax.y),
                                              ImVec2(areaMax.x + lineH * 2.0f, areaMax.y + 1.5f * lineH));
                EXPECT_GE(speeds.size(), 3u) << where << ": " << title << " speed labels";
                for (const auto& s : speeds) {
                    EXPECT_TRUE(s.visible && s.max.y <= view.Max.y) << where << ": " << title << " " << s.text;
                }
                bool named = false;
                for (const auto& piece : velmok::test::drawnPieces("Results")) {
                    named |= piece.text == "RPM" && piece.visible && piece.min.y > areaMax.y &&
                             piece.max.y <= view.Max.y && piece.min.y < areaMax.y + 3.0f * lineH;
                }
                EXPECT_TRUE(named) << where << ": " << title << "'s speed axis name is out of view";
                if (power) {
                    EXPECT_GE(areaMax.y - areaMin.y, 150.0f) << where << ": the data area";
                }
            }
        }
    }
}

// Where the screen has room, the legend of more than two runs shows every
// row: on a full-HD screen at the default text, with four and with six runs.
TEST_F(WindowFitTest, TheLegendOfMoreRunsShowsEveryRowWhereThereIsRoom) {
    for (const int runs : {4, 6}) {
        const std::string where = "1920x1080 at the default text, " + std::to_string(runs) + " runs";
        HeadlessImGui gui(ImVec2(1920, 1080));
        useTypography({1.0f, 14.0f, false});
        MainWindow window(noCatalogue());
        showMadeUpRuns(gui, window, runs);
        for (const char* title : {"Power Curve", "Torque Curve"}) {
            velmok::ui::plot::LegendView legend;
            ImVec2 areaMin;
            ImVec2 areaMax;
            ASSERT_TRUE(velmok::ui::plot::findLegend(title, &legend)) << where << ": " << title;
            ASSERT_TRUE(velmok::ui::plot::findPlotArea(title, &areaMin, &areaMax)) << where << ": " << title;
            EXPECT_GT(legend.rows, 2) << where << ": " << title << " needs no more rows than it always showed";
            EXPECT_EQ(legend.visibleRows, legend.rows) << where << ": " << title << " legend scrolls";
            EXPECT_TRUE(velmok::test::curvesKeepTheirRoom(legend, areaMax.y - areaMin.y, false))
                << where << ": " << title << ", " << areaMax.y - areaMin.y << " of " << legend.plotHeight << " px";
        }
    }
}

}  // namespace
