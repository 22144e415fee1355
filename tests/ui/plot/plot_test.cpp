/*
 * Drives the plot widget through a headless ImGui and checks what it reports: axis limits, mouse
 * position in data units, legend layout, tick labels and vertex counts. A typical test sets the
 * mouse, draws a frame whose body calls the plot API, and reads the values that body stored. Input
 * set between frames acts on the next frame, so tests often draw one more frame before checking a
 * result. Limits and zoom live in the plot context and carry over from frame to frame, which is
 * why each test builds its own harness.
 */
#include "ui/plot/plot.hpp"

#include "fixtures/drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "ui/plot/plot_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plot = velmok::ui::plot;

namespace {

// A plot context over the headless GUI; every frame draws inside one fixed
// host window filling the display.
class PlotHarness {
public:
    PlotHarness() : context_(plot::createContext()) {}
    ~PlotHarness() { plot::destroyContext(context_); }

    // Runs body between Begin and End of the host window and passes on the number the headless GUI
    // returns, which the live curve test compares as a vertex count.
    int frame(const std::function<void()>& body) {
        return gui_.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(900.0f, 600.0f));
            ImGui::Begin("Host", nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
        });
    }
    // Takes effect in the next frame(). The wheel is written on each call, so a call that leaves
    // it out sets it back to 0 and a zoom is not repeated.
    void mouse(ImVec2 at, bool down = false, float wheel = 0.0f) {
        gui_.setMouse(at, down);
        ImGui::GetIO().MouseWheel = wheel;
    }

private:
    // Must stay declared before context_: members are built in this order, so the GUI exists when
    // createContext runs. The destructor body destroys the plot context first, and only then is
    // the GUI torn down.
    velmok::test::HeadlessImGui gui_{ImVec2(900.0f, 600.0f)};
    plot::Context* context_;
};

// What a plot reported in its last drawn frame. If beginPlot returns false the old values stay, or
// zeros if it never drew.
struct Seen {
    plot::PlotRange x, y1, y2;
    ImVec2 pos, size;
    plot::PlotPoint mouse, mouseY2;
    bool hovered = false;
};

// 1000..7000 rpm, a power-like rise.
struct Curve {
    std::vector<double> rpm, hp;
    // Gives 61 points with power from 0.05 * 1000 = 50 to 0.05 * 7000 = 350. The fit test and the
    // literal count 61 in the legend tests depend on these numbers.
    Curve() {
        for (int r = 1000; r <= 7000; r += 100) {
            rpm.push_back(r);
            hp.push_back(0.05 * r);
        }
    }
};

// The setup calls come before the first plotLine, and the getters run before endPlot while the
// plot is still current. With the default Cond_Once the limits are only a starting point that zoom
// and pan may change; Cond_Always sets them again in each frame.
void drawPowerPlot(const Curve& c, Seen& seen, plot::Cond cond = plot::Cond_Once) {
    if (!plot::beginPlot("Power##test", ImVec2(-1.0f, 400.0f), plot::PlotFlags_Crosshairs)) return;
    plot::setupAxes("RPM", "Power (HP)");
    plot::setupAxis(plot::Axis_Y2, "Torque (lb-ft)", plot::AxisFlags_NoGridLines);
    plot::setupAxesLimits(0.0, 8000.0, 0.0, 500.0, cond);
    plot::setupAxisLimits(plot::Axis_Y2, -100.0, 300.0, cond);
    plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
    plot::plotLine("Power", c.rpm.data(), c.hp.data(), static_cast<int>(c.rpm.size()));
    seen.x = plot::getAxisLimits(plot::Axis_X1);
    seen.y1 = plot::getAxisLimits(plot::Axis_Y1);
    seen.y2 = plot::getAxisLimits(plot::Axis_Y2);
    seen.pos = plot::getPlotPos();
    seen.size = plot::getPlotSize();
    seen.hovered = plot::isPlotHovered();
    seen.mouse = plot::getPlotMousePos(plot::Axis_Y1);
    seen.mouseY2 = plot::getPlotMousePos(plot::Axis_Y2);
    plot::endPlot();
}

ImVec2 centreOf(const Seen& s) { return ImVec2(s.pos.x + s.size.x * 0.5f, s.pos.y + s.size.y * 0.5f); }

// ImGui's draw data is valid from the end of one frame to the start of the next, so call this
// between frames, not inside a frame body.
bool allVerticesFinite() {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) return false;
        }
    }
    return true;
}

}  // namespace

TEST(Plot, HoverReadsPlotCoordinatesOfBothYAxes) {
    PlotHarness h;
    const Curve c;
    Seen s;
    // Outside the display, so the first two frames lay out the plot with nothing hovered.
    h.mouse(ImVec2(-100.0f, -100.0f));
    h.frame([&] { drawPowerPlot(c, s); });
    h.frame([&] { drawPowerPlot(c, s); });  // the outside legend takes its room from the second frame
    EXPECT_FALSE(s.hovered);
    // Stops here if the plot was skipped or squeezed, since the pointer positions below are
    // derived from its size.
    ASSERT_GT(s.size.x, 300.0f);
    ASSERT_GT(s.size.y, 200.0f);

    h.mouse(centreOf(s));
    h.frame([&] { drawPowerPlot(c, s); });
    EXPECT_TRUE(s.hovered);
    // The centre pixel maps to the middle of each range: (0 + 8000) / 2 = 4000, (0 + 500) / 2 =
    // 250 and (-100 + 300) / 2 = 100.
    EXPECT_NEAR(s.mouse.x, 4000.0, 1e-6);
    EXPECT_NEAR(s.mouse.y, 250.0, 1e-6);
    EXPECT_NEAR(s.mouseY2.y, 100.0, 1e-6);

    // Top right corner of the data area: the upper limits of X and both Y axes.
    h.mouse(ImVec2(s.pos.x + s.size.x, s.pos.y));
    h.frame([&] { drawPowerPlot(c, s); });
    EXPECT_NEAR(s.mouse.x, 8000.0, 1e-6);
    EXPECT_NEAR(s.mouse.y, 500.0, 1e-6);
    EXPECT_NEAR(s.mouseY2.y, 300.0, 1e-6);
}

TEST(Plot, WheelZoomsAroundTheCursorAndOnceLimitsDoNotUndoIt) {
    PlotHarness h;
    const Curve c;
    Seen s;
    h.frame([&] { drawPowerPlot(c, s); });
    h.frame([&] { drawPowerPlot(c, s); });
    // Off centre on purpose of the check: a zoom around the middle would move this point. Pixels
    // grow downwards, so 0.7 of the height is 0.3 of the range: 2400 on X, 150 on Y1 and 20 on Y2.
    const ImVec2 at(s.pos.x + s.size.x * 0.3f, s.pos.y + s.size.y * 0.7f);
    h.mouse(at);
    h.frame([&] { drawPowerPlot(c, s); });
    // A copy, because the following frames overwrite s.
    const Seen before = s;

    h.mouse(at, false, 2.0f);
    h.frame([&] { drawPowerPlot(c, s); });
    // One more frame without wheel, so the values read below include the zoom whether it is
    // applied before or after the getters run in the wheel frame.
    h.mouse(at);
    h.frame([&] { drawPowerPlot(c, s); });
    EXPECT_LT(s.x.size(), before.x.size() * 0.9);
    EXPECT_LT(s.y1.size(), before.y1.size() * 0.9);
    EXPECT_LT(s.y2.size(), before.y2.size() * 0.9);
    // The point under the cursor stays under it on every axis.
    EXPECT_NEAR(s.mouse.x, before.mouse.x, 1e-6 * 8000.0);
    // Tolerances are a millionth of each axis's starting span, here 0.0005 for a span of 500.
    EXPECT_NEAR(s.mouse.y, before.mouse.y, 1e-6 * 500.0);
    EXPECT_NEAR(s.mouseY2.y, before.mouseY2.y, 1e-6 * 400.0);

    // Wheel out by the same amount restores the span.
    h.mouse(at, false, -2.0f);
    h.frame([&] { drawPowerPlot(c, s); });
    h.mouse(at);
    h.frame([&] { drawPowerPlot(c, s); });
    EXPECT_NEAR(s.x.size(), 8000.0, 1e-6);
    EXPECT_NEAR(s.mouse.x, before.mouse.x, 1e-6 * 8000.0);

    // Limits set on every frame win over the user's zoom.
    h.mouse(at, false, 2.0f);
    h.frame([&] { drawPowerPlot(c, s); });
    h.mouse(at);
    // The wheel frame before this one still ran with Cond_Once, so there is a changed zoom for
    // Cond_Always to override.
    h.frame([&] { drawPowerPlot(c, s, plot::Cond_Always); });
    EXPECT_DOUBLE_EQ(s.x.max, 8000.0);
    EXPECT_DOUBLE_EQ(s.y2.min, -100.0);
}

TEST(Plot, DragPansSoTheGrabbedPointFollowsTheMouse) {
    PlotHarness h;
    const Curve c;
    Seen s;
    h.frame([&] { drawPowerPlot(c, s); });
    h.frame([&] { drawPowerPlot(c, s); });
    const ImVec2 from = centreOf(s);
    h.mouse(from);
    h.frame([&] { drawPowerPlot(c, s); });
    // The data point under the cursor before the button goes down; the drag has to keep it there.
    const plot::PlotPoint grabbed = s.mouse;
    // The press gets a frame of its own without movement, so the drag starts exactly at the
    // grabbed point.
    h.mouse(from, true);
    h.frame([&] { drawPowerPlot(c, s); });
    // Two small steps: the first below the drag threshold must not be lost.
    h.mouse(ImVec2(from.x + 4.0f, from.y + 3.0f), true);
    h.frame([&] { drawPowerPlot(c, s); });
    // Measured from the press point, not from the small step, so a pan that dropped those first
    // pixels would end up 4 px and 3 px off.
    const ImVec2 to(from.x + 120.0f, from.y - 60.0f);
    h.mouse(to, true);
    h.frame([&] { drawPowerPlot(c, s); });
    h.mouse(to, false);
    h.frame([&] { drawPowerPlot(c, s); });
    EXPECT_NEAR(s.mouse.x, grabbed.x, 1e-6 * 8000.0);
    EXPECT_NEAR(s.mouse.y, grabbed.y, 1e-6 * 500.0);
    EXPECT_NEAR(s.x.size(), 8000.0, 1e-6);  // panning keeps the span
    // The data area is narrower than the 900 px host, so 120 px is worth more than 120 * 8000 /
    // 900, about 1067 rpm, and the lower limit falls from 0 to below -1000.
    EXPECT_LT(s.x.min, -1000.0);            // dragged right: lower values come into view
}

TEST(Plot, DoubleClickFitsTheDataOfEachAxis) {
    PlotHarness h;
    const Curve c;
    Seen s;
    h.frame([&] { drawPowerPlot(c, s); });
    // Taken from the first frame, before the outside legend claims its room, so it need not be the
    // exact centre later. It only has to lie inside the data area.
    const ImVec2 at = centreOf(s);
    h.mouse(at);
    h.frame([&] { drawPowerPlot(c, s); });
    h.mouse(at, false, 3.0f);  // zoom somewhere first
    h.frame([&] { drawPowerPlot(c, s); });
    // Press, release, press, release at one spot, each in its own frame so that ImGui sees
    // separate clicks and counts a double click.
    for (bool down : {true, false, true, false}) {
        h.mouse(at, down);
        h.frame([&] { drawPowerPlot(c, s); });
    }
    // Reads the limits once more after the fit has been applied.
    h.frame([&] { drawPowerPlot(c, s); });
    const double pad = plot::getStyle().fitPadding;
    // Padding is a share of the data span on each side. With a fitPadding of 0.05, X would run
    // from 700 to 7300 and Y1 from 35 to 365.
    EXPECT_NEAR(s.x.min, 1000.0 - pad * 6000.0, 1e-6);
    EXPECT_NEAR(s.x.max, 7000.0 + pad * 6000.0, 1e-6);
    EXPECT_NEAR(s.y1.min, 50.0 - pad * 300.0, 1e-6);
    EXPECT_NEAR(s.y1.max, 350.0 + pad * 300.0, 1e-6);
    // No series on the second axis: it keeps its limits (zoomed, not NaN).
    EXPECT_TRUE(std::isfinite(s.y2.min) && std::isfinite(s.y2.max));
    // The three wheel steps shrank its starting span of 400, and the fit must leave that as it is.
    EXPECT_LT(s.y2.size(), 400.0);
}

TEST(Plot, ZeroRangesEmptySeriesAndBrokenPointsDrawFinite) {
    PlotHarness h;
    const std::vector<double> zeros(50, 0.0);
    // The same array serves as X and Y below, so the second and fourth points are broken in both
    // coordinates and split the line into lone points.
    const std::vector<double> gaps{0.0, NAN, 2.0, INFINITY, 4.0};
    Seen s;
    const auto draw = [&] {
        if (!plot::beginPlot("Flat", ImVec2(-1.0f, 300.0f))) return;
        plot::setupAxes("RPM", "Power (HP)");
        // Both ranges have zero size in each frame. The plot must widen them, or mapping data to
        // pixels would divide by zero.
        plot::setupAxesLimits(0.0, 0.0, 0.0, 0.0, plot::Cond_Always);
        plot::plotLine("Zero", zeros.data(), zeros.data(), 50);
        plot::plotLine("Empty", nullptr, nullptr, 0);
        plot::plotLine("Gaps", gaps.data(), gaps.data(), 5);
        s.y1 = plot::getAxisLimits(plot::Axis_Y1);
        s.mouse = plot::getPlotMousePos();
        plot::endPlot();
    };
    // Over the plot, so that getPlotMousePos also has to convert a pixel through the widened
    // range.
    h.mouse(ImVec2(400.0f, 200.0f));
    h.frame(draw);
    h.frame(draw);
    EXPECT_TRUE(allVerticesFinite());
    EXPECT_LT(s.y1.min, 0.0);
    EXPECT_GT(s.y1.max, 0.0);
    EXPECT_TRUE(std::isfinite(s.mouse.x) && std::isfinite(s.mouse.y));
}

TEST(Plot, LimitsAndZoomAreKeptPerPlotId) {
    PlotHarness h;
    Seen a, b;
    const Curve c;
    const auto draw = [&] {
        // Both plots use the label "Power##test"; only the pushed ID tells them apart, so limits
        // stored by label alone would be shared.
        ImGui::PushID("A");
        drawPowerPlot(c, a);
        ImGui::PopID();
        ImGui::PushID("B");
        drawPowerPlot(c, b);
        ImGui::PopID();
    };
    h.frame(draw);
    // The second plot must start below the first, so the wheel over the first cannot also hit it.
    // A second plot that was not drawn fails here too, as its position would still be zero.
    ASSERT_GT(b.pos.y, a.pos.y + a.size.y);
    h.mouse(centreOf(a));
    h.frame(draw);
    h.mouse(centreOf(a), false, 2.0f);
    h.frame(draw);
    h.mouse(centreOf(a));
    h.frame(draw);
    EXPECT_LT(a.x.size(), 8000.0 * 0.9);
    // Exact comparison: the untouched plot's limits must not change at all.
    EXPECT_DOUBLE_EQ(b.x.size(), 8000.0);
}

TEST(Plot, LiveCurveIsDrawnDuringTheCallAndNeverKept) {
    PlotHarness h;
    std::mutex liveMutex;
    std::vector<double> rpm, hp;
    int vertices[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        {
            // This scope must end before the frame is drawn. The frame body locks the same mutex,
            // and a std::mutex must not be locked twice by one thread.
            std::lock_guard<std::mutex> lock(liveMutex);
            for (int i = 0; i < 40; ++i) {
                // size() is read before the push, so the speeds run 1000, 1010, 1020 and so on.
                // After three rounds the 120 points end at 2190 rpm and 219 hp, all inside the
                // axis limits set below.
                rpm.push_back(1000.0 + 10.0 * static_cast<double>(rpm.size()));
                hp.push_back(0.1 * rpm.back());
            }
        }
        vertices[f] = h.frame([&] {
            if (!plot::beginPlot("##LiveDynoCurve", ImVec2(-1.0f, 300.0f))) return;
            plot::setupAxesLimits(1000.0, 7000.0, 0.0, 800.0);
            {
                std::lock_guard<std::mutex> lock(liveMutex);
                // A copy freed before endPlot: a kept pointer would read freed memory.
                const std::vector<double> x = rpm, y = hp;
                plot::setNextLineStyle(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), 2.0f);
                plot::plotLine("Power", x.data(), y.data(), static_cast<int>(x.size()));
            }
            plot::endPlot();
        });
    }
    // Each frame adds 40 visible points, so a rising count shows that the line was drawn from the
    // data of that very frame.
    EXPECT_LT(vertices[0], vertices[1]);
    EXPECT_LT(vertices[1], vertices[2]);
}

// Eleven runs of two lines each above plots of several heights and widths:
// the legend never takes the data area below its share of the plot, shows
// whole rows only, folds into as many columns as the width holds, and the
// wheel over it (or a click on its bar) brings every entry into view.
TEST(Plot, AnOutsideLegendOfManyEntriesLeavesTheDataAreaItsShareAndScrolls) {
    const Curve c;
    std::vector<std::string> labels;
    // Two labels per run give 22 entries. The last label, with a two-digit number and the longer
    // ending, is among the longest and serves as the width measure below.
    for (int run = 0; run < 11; ++run) {
        for (const char* line : {" - Raw Power", " - Corrected Power"}) {
            labels.push_back("Turbocharged inline four #" + std::to_string(run + 1) + line);
        }
    }
    struct Case {
        float width, height;  // height 0: the least that shows one legend row
        bool byBar;           // scroll by clicking the bar, else by the wheel
    };
    const Case cases[] = {{880.0f, 300.0f, false}, {880.0f, 560.0f, true}, {480.0f, 0.0f, false}};
    // A copy, because draw replaces a height of 0 with the computed one in its first frame and
    // later frames keep using it.
    for (Case k : cases) {
        PlotHarness h;
        Seen s;
        const auto draw = [&] {
            if (k.height == 0.0f) k.height = plot::outsideLegendPlotHeight(1);
            ImGui::SetCursorPos(ImVec2(10.0f, 10.0f));
            // The child is 20 px taller than the plot, which leaves room around it so the child
            // itself has no need to scroll.
            ImGui::BeginChild("Column", ImVec2(k.width, k.height + 20.0f));
            if (plot::beginPlot("Power Curve", ImVec2(-1.0f, k.height))) {
                plot::setupAxes("RPM", "Power (HP)");
                plot::setupAxesLimits(0.0, 8000.0, 0.0, 500.0);
                plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
                for (const std::string& label : labels) plot::plotLine(label.c_str(), c.rpm.data(), c.hp.data(), 61);
                s.pos = plot::getPlotPos();
                s.size = plot::getPlotSize();
                s.x = plot::getAxisLimits(plot::Axis_X1);
                plot::endPlot();
            }
            ImGui::EndChild();
        };
        h.mouse(ImVec2(-100.0f, -100.0f));
        h.frame(draw);
        h.frame(draw);
        const std::string where = std::to_string(static_cast<int>(k.width)) + "x" + std::to_string(static_cast<int>(k.height));
        const float floorShare = plot::getStyle().minDataShare;
        EXPECT_GE(s.size.y, floorShare * k.height) << where;
        plot::LegendView legend;
        ASSERT_TRUE(plot::findLegend("Power Curve", &legend)) << where;
        EXPECT_LT(legend.max.y, s.pos.y) << where << ": the legend sits above the data area";
        EXPECT_GE(legend.min.x, s.pos.x - 1.0f) << where;
        // Rows are the 22 entries divided by the columns, rounded up: three columns give (22 + 2)
        // / 3 = 8 rows, the last one partly filled.
        EXPECT_EQ(legend.rows, (22 + legend.columns - 1) / legend.columns) << where;
        EXPECT_LT(legend.visibleRows, legend.rows) << where << ": eleven runs cannot all show at once";
        EXPECT_GE(legend.visibleRows, 1) << where;
        // As many columns as the width holds: one more would not fit.
        const float entry = ImGui::CalcTextSize(labels.back().c_str()).x;
        // Counts bare text width without marker or spacing, with 40 px of slack. If an entry were
        // 300 px wide in the 880 px case, two columns would pass (900 > 840) but one would fail
        // (600), since a second would have fitted.
        EXPECT_GT((legend.columns + 1) * entry, k.width - 40.0f) << where << ": " << legend.columns << " columns";

        std::set<std::string> seen;
        const ImVec2 inLegend((legend.min.x + legend.max.x) * 0.5f, (legend.min.y + legend.max.y) * 0.5f);
        // Just inside the lower right corner, at the bottom end of the bar, so clicks there move
        // the legend towards its last row.
        const ImVec2 onBar(legend.max.x - 2.0f, legend.max.y - 2.0f);
        // Collects the labels in view first and scrolls afterwards, so the starting view counts
        // too. The bound allows one pass per row plus one, which ends the loop even if scrolling
        // does not work.
        for (int step = 0; step <= legend.rows && seen.size() < labels.size(); ++step) {
            for (const std::string& label : labels) {
                const velmok::test::TextSighting sight = velmok::test::findDrawnText("Host", label, true);
                EXPECT_EQ(sight.visible, sight.found) << where << ": \"" << label << "\" drawn cut";
                if (sight.visible > 0) seen.insert(label);
            }
            if (k.byBar) {
                // Hover and press get their own frames; the release is drawn by the frame call
                // shared with the wheel branch.
                h.mouse(onBar);
                h.frame(draw);
                h.mouse(onBar, true);
                h.frame(draw);
                h.mouse(onBar, false);
            } else {
                h.mouse(inLegend, false, -1.0f);
            }
            h.frame(draw);
            // Rests the pointer on the legend and draws again, so the next pass searches a settled
            // view.
            h.mouse(inLegend);
            h.frame(draw);
            EXPECT_GE(s.size.y, floorShare * k.height) << where;
        }
        EXPECT_EQ(seen.size(), labels.size()) << where << ": entries never shown";
        // The struct still holds the view from before the scrolling, so it is read again.
        ASSERT_TRUE(plot::findLegend("Power Curve", &legend));
        EXPECT_EQ(legend.firstRow, legend.rows - legend.visibleRows) << where << ": scrolled to the end";
        // The wheel the other way comes back to the first row; the plot's limits never moved.
        for (int i = 0; i < legend.rows; ++i) {
            // One step per row is more than the way back needs, so the extra steps also check that
            // scrolling stops at the first row. The pointer is over the legend, and the X limits
            // checked below show that the wheel did not zoom the plot.
            h.mouse(inLegend, false, 1.0f);
            h.frame(draw);
        }
        ASSERT_TRUE(plot::findLegend("Power Curve", &legend));
        EXPECT_EQ(legend.firstRow, 0) << where;
        EXPECT_DOUBLE_EQ(s.x.min, 0.0) << where;
        EXPECT_DOUBLE_EQ(s.x.max, 8000.0) << where;
    }
}

// A plot given the height that outsideLegendPlotHeight names for a number of
// legend rows shows that many whole rows beside a data area that keeps its
// share, in a column too narrow for two entries side by side.
TEST(Plot, APlotOfTheHeightNamedForSomeLegendRowsShowsThemAll) {
    const Curve c;
    for (int rows = 1; rows <= 4; ++rows) {
        // A new context for each row count, so no legend or limits carry over from the smaller
        // plot.
        PlotHarness h;
        float height = 0.0f;
        Seen s;
        const auto draw = [&] {
            height = plot::outsideLegendPlotHeight(rows);
            // At 320 px two of these labels do not fit next to each other, so one column is forced
            // and the row count equals the number of lines.
            ImGui::BeginChild("Column", ImVec2(320.0f, height + 20.0f));
            if (plot::beginPlot("Power Curve", ImVec2(-1.0f, height))) {
                plot::setupAxes("RPM", "Power (HP)");
                plot::setupAxesLimits(0.0, 8000.0, 0.0, 500.0);
                plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
                for (int i = 0; i < rows; ++i) {
                    const std::string label = "Run #" + std::to_string(i + 1) + " - Corrected Power";
                    plot::plotLine(label.c_str(), c.rpm.data(), c.hp.data(), 61);
                }
                s.size = plot::getPlotSize();
                plot::endPlot();
            }
            ImGui::EndChild();
        };
        // The outside legend takes its room from the second frame, so the sizes are read after the
        // layout has settled.
        for (int i = 0; i < 3; ++i) h.frame(draw);
        plot::LegendView legend;
        ASSERT_TRUE(plot::findLegend("Power Curve", &legend)) << rows;
        EXPECT_EQ(legend.columns, 1) << rows;
        EXPECT_EQ(legend.rows, rows);
        EXPECT_EQ(legend.visibleRows, rows) << "of " << rows << " rows in " << height << " px";
        EXPECT_GE(s.size.y, plot::getStyle().minDataShare * height) << rows;
    }
}

// The narrowest Results plot (366 px of data at the default font) over a pull
// from 1000 to 8608 rpm labels at least three speeds, each clear of the
// next; so does a value axis 114 px high over 0-536 hp, and a wide axis keeps
// its usual spacing.
TEST(PlotTicks, ANarrowAxisStillLabelsThreeValuesThatDoNotOverlap) {
    PlotHarness h;
    // The work runs inside a frame because measuring text needs ImGui's current font. A failed
    // ASSERT in here leaves only this lambda, which skips the remaining cases.
    h.frame([] {
        struct Case {
            plot::PlotRange range;
            float pixels;
            plot::Axis axis;
            std::size_t fewest;
        };
        for (const Case& c : {Case{{1000.0, 8608.0}, 366.0f, plot::Axis_X1, 3},
                              Case{{619.6, 8988.4}, 366.0f, plot::Axis_X1, 3},
                              Case{{0.0, 535.7}, 114.0f, plot::Axis_Y1, 3},
                              Case{{1000.0, 8608.0}, 1200.0f, plot::Axis_X1, 7}}) {
            const std::string where = std::to_string(c.range.min) + "-" + std::to_string(c.range.max) + " over " +
                                      std::to_string(c.pixels) + " px";
            const plot::AxisTicks t = plot::makeAxisTicks(c.range, c.pixels, c.axis);
            ASSERT_GE(t.labels.size(), c.fewest) << where;
            // Far below any label position, so the first label always passes.
            float lastEnd = -1e9f;
            for (std::size_t i = 0; i < t.labels.size(); ++i) {
                // Pixel offset of the tick from the start of the axis: 2000 rpm in 1000 to 8608
                // over 366 px lies at 1000 / 7608 * 366, about 48 px.
                const float at = static_cast<float>((t.ticks.values[i] - c.range.min) / c.range.size()) * c.pixels;
                // Labels are centred on their tick. Along X neighbours collide by text width,
                // along Y by line height, so each axis is measured in its own direction.
                const float half = 0.5f * (c.axis == plot::Axis_X1 ? ImGui::CalcTextSize(t.labels[i].c_str()).x
                                                                  : ImGui::GetTextLineHeight());
                EXPECT_GT(at - half, lastEnd) << where << ": " << t.labels[i] << " overlaps the label before";
                lastEnd = at + half;
            }
        }
    });
}
