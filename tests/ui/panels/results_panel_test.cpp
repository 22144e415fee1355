#include "ui/panels/results_panel.hpp"

#include "fixtures/drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/imgui_probe.hpp"
#include "ui/plot/plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::ui::ExportKind;
using velmok::ui::panels::fillArraysFromResults;
using velmok::ui::panels::ResultsPanel;
namespace plot = velmok::ui::plot;

namespace {

constexpr double kW = 745.69987;    // W per hp
constexpr double kNm = 1.3558179;   // N·m per lb-ft

// Points every 1000 rpm from `fromRpm` to `toRpm`: raw power `hp` hp flat and
// corrected 5 % above it; torque `lbft` lb-ft, corrected 5 % above.
DynoResults run(double fromRpm, double toRpm, double hp = 300.0, double lbft = 400.0) {
    DynoResults r;
    double t = 0.0;
    for (double rpm = fromRpm; rpm <= toRpm; rpm += 1000.0) {
        DynoDataPoint p;
        p.time_s = t;
        t += 0.5;
        p.rpm = rpm;
        p.power_W = hp * kW;
        p.correctedPower_W = 1.05 * hp * kW;
        p.torque_Nm = lbft * kNm;
        p.correctedTorque_Nm = 1.05 * lbft * kNm;
        r.dataPoints.push_back(p);
    }
    r.calculatePeakMetrics();
    r.correctionFactor = 1.05;
    r.correctionStandard = "SAE J1349";
    return r;
}

// The panel over a headless GUI with a plot context; the window opens at
// the top left of a 1600 x 900 display.
struct PanelHarness {
    velmok::test::HeadlessImGui gui{ImVec2(1600.0f, 900.0f)};
    plot::Context* plotContext = plot::createContext();
    ~PanelHarness() { plot::destroyContext(plotContext); }

    std::function<void()> draw(ResultsPanel& panel) {
        return [&panel] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_FirstUseEver);
            panel.render();
        };
    }
    std::string text(ResultsPanel& panel) {
        gui.frame(draw(panel));
        return velmok::test::renderedText(gui, draw(panel));
    }
};

bool finiteDrawData() {
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l)
        for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) return false;
    return true;
}

}  // namespace

TEST(ResultsPanelArrays, ConvertToDisplayUnitsAndTrackExtremes) {
    DynoResults r;
    r.dataPoints = {DynoDataPoint{0.0, 3000.0, 0.0, 0.0, 2.0 * kNm, 100.0 * kW, 3.0 * kNm, 90.0 * kW},
                    DynoDataPoint{1.0, 2000.0, 0.0, 0.0, 5.0 * kNm, 80.0 * kW, 4.0 * kNm, 120.0 * kW}};
    ResultsPanel::PerResultArrays a;
    ASSERT_TRUE(fillArraysFromResults(r, a));
    EXPECT_NEAR(a.powerHp[0], 100.0, 1e-9);
    EXPECT_NEAR(a.correctedPowerHp[1], 120.0, 1e-9);
    EXPECT_NEAR(a.torqueLbFt[1], 5.0, 1e-9);
    EXPECT_NEAR(a.correctedTorqueLbFt[0], 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(a.minRpm, 2000.0);
    EXPECT_DOUBLE_EQ(a.maxRpm, 3000.0);
    EXPECT_NEAR(a.maxPowerHp, 120.0, 1e-9);  // the corrected peak counts too
    EXPECT_NEAR(a.maxTorqueLbFt, 5.0, 1e-9);

    ResultsPanel::PerResultArrays kept;
    kept.rpm = {1.0};
    EXPECT_FALSE(fillArraysFromResults(DynoResults{}, kept));
    EXPECT_EQ(kept.rpm.size(), 1u);
}

TEST(ResultsPanelRebuild, ColoursMarkersLabelsAndSpeedLimits) {
    DynoResults current = run(1000.0, 6000.0);
    ResultsPanel panel(&current);
    panel.rebuild();
    ASSERT_EQ(panel.plotArrays.size(), 1u);
    EXPECT_EQ(panel.plotArrays[0].label, "Current");
    EXPECT_EQ(panel.plotArrays[0].color, (std::array<float, 4>{0.2f, 0.6f, 1.0f, 1.0f}));
    EXPECT_EQ(panel.plotArrays[0].markerStyle, 0);
    EXPECT_DOUBLE_EQ(panel.xMin, 1000.0 - 250.0);
    EXPECT_DOUBLE_EQ(panel.xMax, 6000.0 + 250.0);

    // Ten comparison runs (one nameless, one empty, one null among them).
    std::vector<DynoResults> runs;
    for (int i = 0; i < 10; ++i) runs.push_back(run(2000.0, 7000.0));
    const DynoResults empty;
    const char* names[] = {"", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (int i = 0; i < 10; ++i) panel.comparisonConfigs[names[i]] = {names[i], &runs[static_cast<std::size_t>(i)]};
    panel.comparisonConfigs["Ca"] = {"Ca", &empty};   // no points: takes no colour slot
    panel.comparisonConfigs["Cb"] = {"Cb", nullptr};  // skipped
    panel.dirty = true;
    panel.rebuild();
    EXPECT_FALSE(panel.dirty);
    ASSERT_EQ(panel.plotArrays.size(), 11u);
    EXPECT_EQ(panel.plotArrays[1].label, "Run");  // the empty name, first in byte order
    EXPECT_EQ(panel.plotArrays[3].label, "C");
    EXPECT_EQ(panel.plotArrays[4].label, "D");
    // Seventh entry: first colour again, now with circles; eleventh: fifth colour, circles.
    EXPECT_EQ(panel.plotArrays[6].color, ResultsPanel::kCurveColors_[0]);
    EXPECT_EQ(panel.plotArrays[6].markerStyle, 1);
    EXPECT_EQ(panel.plotArrays[5].markerStyle, 0);
    EXPECT_EQ(panel.plotArrays[10].color, (std::array<float, 4>{0.8f, 0.4f, 1.0f, 1.0f}));
    EXPECT_EQ(panel.plotArrays[10].markerStyle, 1);
    // 1000..7000 rpm over all runs, padded by 5 % of the span.
    EXPECT_DOUBLE_EQ(panel.xMin, 700.0);
    EXPECT_DOUBLE_EQ(panel.xMax, 7300.0);

    DynoResults none;
    ResultsPanel blank(&none);
    blank.xMin = 5.0;
    blank.rebuild();
    EXPECT_TRUE(blank.plotArrays.empty());
    EXPECT_DOUBLE_EQ(blank.xMin, 0.0);
    EXPECT_DOUBLE_EQ(blank.xMax, 8000.0);
}

TEST(ResultsPanelRebuild, ValueAxesFollowTheShownSeries) {
    DynoResults current = run(1000.0, 3000.0, 300.0, 400.0);
    ResultsPanel panel(&current);
    panel.rebuild();
    EXPECT_EQ(panel.powerAxisRange().min, 0.0);
    EXPECT_NEAR(panel.powerAxisRange().max, 1.1 * 315.0, 1e-9);
    panel.showCorrectedPower = false;
    EXPECT_NEAR(panel.powerAxisRange().max, 1.1 * 300.0, 1e-9);
    EXPECT_NEAR(panel.torqueAxisRange().max, 1.1 * 420.0, 1e-9);
    panel.showRawPower = panel.showRawTorque = panel.showCorrectedTorque = false;
    EXPECT_EQ(panel.powerAxisRange().min, 0.0);
    EXPECT_EQ(panel.powerAxisRange().max, 0.0);
    EXPECT_EQ(panel.torqueAxisRange().max, 0.0);
}

// Points whose fuel is cut (a rev limiter's cut) give the motoring torque,
// below zero: the value axes reach down to them with the same headroom,
// and keep 0 inside.
TEST(ResultsPanelRebuild, ValueAxesReachBelowZeroForMotoringPoints) {
    DynoResults current = run(1000.0, 3000.0, 300.0, 400.0);
    DynoDataPoint cut = current.dataPoints.back();
    cut.rpm = 4000.0;
    cut.torque_Nm = cut.correctedTorque_Nm = -30.0 * kNm;
    cut.power_W = cut.correctedPower_W = -20.0 * kW;
    current.dataPoints.push_back(cut);
    DynoResults motoredOnly = run(1000.0, 2000.0, -10.0, -5.0);
    ResultsPanel panel(&current);
    panel.rebuild();
    EXPECT_NEAR(panel.torqueAxisRange().min, 1.1 * -30.0, 1e-9);
    EXPECT_NEAR(panel.torqueAxisRange().max, 1.1 * 420.0, 1e-9);
    EXPECT_NEAR(panel.powerAxisRange().min, 1.1 * -20.0, 1e-9);
    panel.showRawTorque = panel.showCorrectedTorque = false;
    EXPECT_EQ(panel.torqueAxisRange().min, 0.0);  // hidden curves do not count

    ResultsPanel below(&motoredOnly);
    below.rebuild();
    EXPECT_NEAR(below.torqueAxisRange().min, 1.1 * 1.05 * -5.0, 1e-9);
    EXPECT_EQ(below.torqueAxisRange().max, 0.0);

    // What the torque plot is drawn with.
    PanelHarness h;
    ResultsPanel shown(&current);
    h.gui.frames(2, h.draw(shown));
    plot::PlotRange y;
    ASSERT_TRUE(plot::findAxisLimits("Torque Curve", plot::Axis_Y1, &y));
    EXPECT_NEAR(y.min, 1.1 * -30.0, 1e-6);
    EXPECT_TRUE(y.contains(0.0));
}

TEST(ResultsPanelRender, ShowsEachStateAsText) {
    PanelHarness h;
    DynoResults current;
    ResultsPanel panel(&current);
    std::string shown = h.text(panel);
    EXPECT_NE(shown.find("No results available. Run a simulation to generate data."), std::string::npos);
    EXPECT_EQ(shown.find("Peak Performance Metrics"), std::string::npos);

    current = run(1000.0, 6000.0);
    current.warnings = {"Knock limited above 5000 rpm %s %n", "second", "third"};
    panel.dirty = true;
    shown = h.text(panel);
    // The warning is text, never a format.
    EXPECT_NE(shown.find("Warnings (3): Knock limited above 5000 rpm %s %n"), std::string::npos);
    EXPECT_EQ(shown.find("second"), std::string::npos);
    // The count opens the whole list.
    panel.warningsListOpen = true;
    shown = h.text(panel);
    EXPECT_NE(shown.find("second"), std::string::npos);
    EXPECT_NE(shown.find("third"), std::string::npos);
    panel.warningsListOpen = false;
    // A long first warning stays on the count's line, cut with an ellipsis.
    current.warnings[0] = std::string(400, 'k') + " tail";
    shown = h.text(panel);
    const std::size_t at = shown.find("Warnings (3): kkk");
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string line = shown.substr(at, shown.find('\n', at) - at);
    // The drawn text shows each glyph beyond ASCII, such as the ellipsis, as '?'.
    EXPECT_EQ(line.substr(line.size() - 2), "k?") << line;
    EXPECT_EQ(shown.find("kkk", at + line.size()), std::string::npos) << shown;
    EXPECT_EQ(shown.find("tail"), std::string::npos);
    current.warnings[0] = "Knock limited above 5000 rpm %s %n";
    EXPECT_NE(shown.find("Corrected (SAE J1349):"), std::string::npos);
    EXPECT_NE(shown.find("1.0500"), std::string::npos);
    EXPECT_NE(shown.find("1000 - 6000"), std::string::npos);
    EXPECT_NE(shown.find("2.50 s"), std::string::npos);
    EXPECT_NE(shown.find("101.3 kPa"), std::string::npos);
    EXPECT_NE(shown.find("25.0"), std::string::npos);
    EXPECT_TRUE(finiteDrawData());

    current.correctionFactor = 1.0;
    shown = h.text(panel);
    EXPECT_EQ(shown.find("Corrected ("), std::string::npos);
    EXPECT_EQ(shown.find("Correction Factor:"), std::string::npos);

    // All toggles off: no lines, value axes 0 to 0, nothing NaN.
    panel.showRawPower = panel.showCorrectedPower = panel.showRawTorque = panel.showCorrectedTorque = false;
    h.gui.frame(h.draw(panel));
    EXPECT_TRUE(finiteDrawData());
}

TEST(ResultsPanelRender, HoverReadsThePlotCoordinatesUnderTheMouse) {
    PanelHarness h;
    DynoResults current = run(1000.0, 7000.0, 200.0, 300.0);
    ResultsPanel panel(&current);
    h.gui.frame(h.draw(panel));
    h.gui.frame(h.draw(panel));
    ImVec2 lo, hi;
    ASSERT_TRUE(plot::findPlotArea("Power Curve", &lo, &hi));
    // Limits: 700..7300 rpm; 0..1.1 x 210 = 231 hp. The GUI puts the mouse
    // on whole pixels, so aim at the pixel nearest 4000 rpm and 150 hp and
    // expect the values of that pixel.
    const float px = std::round(lo.x + (4000.0f - 700.0f) / 6600.0f * (hi.x - lo.x));
    const float py = std::round(hi.y - 150.0f / 231.0f * (hi.y - lo.y));
    const double rpm = 700.0 + (px - lo.x) / (hi.x - lo.x) * 6600.0;
    const double hp = (hi.y - py) / (hi.y - lo.y) * 231.0;
    ASSERT_NEAR(rpm, 4000.0, 20.0);
    ASSERT_NEAR(hp, 150.0, 2.0);
    h.gui.setMouse(ImVec2(px, py), false);
    h.gui.frame(h.draw(panel));
    // Labelled as the pointer's place, not as the run's value there (the run
    // makes 200 hp all along; the pointer stands at 150).
    char expected[64];
    std::snprintf(expected, sizeof expected, "Pointer: %.0f rpm, %.1f hp", rpm, hp);
    EXPECT_EQ(panel.hoverReadout(), expected);
    // The tooltip shows it from its second frame on (a new tooltip sizes itself first).
    EXPECT_NE(velmok::test::renderedText(h.gui, h.draw(panel)).find(expected), std::string::npos);

    ASSERT_TRUE(plot::findPlotArea("Torque Curve", &lo, &hi));
    h.gui.setMouse(ImVec2(lo.x + 1.0f, hi.y - 1.0f), false);
    h.gui.frame(h.draw(panel));
    EXPECT_EQ(panel.hoverReadout().rfind("Pointer: ", 0), 0u) << panel.hoverReadout();
    EXPECT_NE(panel.hoverReadout().find(" lb-ft"), std::string::npos);

    h.gui.setMouse(ImVec2(-50.0f, -50.0f), false);
    h.gui.frame(h.draw(panel));
    EXPECT_TRUE(panel.hoverReadout().empty());
}

TEST(ResultsPanelRender, AddToComparisonCallsBackAndTheRebuildWaitsForDirty) {
    PanelHarness h;
    DynoResults current = run(1000.0, 3000.0);
    ResultsPanel panel(&current);
    int asked = 0;
    panel.onAddToComparison = [&] { ++asked; };
    h.gui.frames(2, h.draw(panel));
    ASSERT_TRUE(h.gui.click(velmok::test::HeadlessImGui::itemId("Results", {"Add to Comparison"}), h.draw(panel)));
    EXPECT_EQ(asked, 1);

    // The curves keep the copy of the last rebuild until dirty is set.
    current.dataPoints[0].power_W = 999.0 * kW;
    h.gui.frame(h.draw(panel));
    EXPECT_NEAR(panel.plotArrays[0].powerHp[0], 300.0, 1e-9);
    panel.dirty = true;
    h.gui.frame(h.draw(panel));
    EXPECT_NEAR(panel.plotArrays[0].powerHp[0], 999.0, 1e-9);
}

TEST(ResultsPanelRender, PlotsFitEveryShownCurveWhenRunsOrTogglesChangeAndKeepTheUsersZoomBetween) {
    PanelHarness h;
    DynoResults current = run(1000.0, 3000.0, 100.0, 150.0);
    ResultsPanel panel(&current);
    const auto limits = [](const char* title, plot::Axis axis) {
        plot::PlotRange r;
        EXPECT_TRUE(plot::findAxisLimits(title, axis, &r)) << title;
        return r;
    };
    h.gui.frames(2, h.draw(panel));
    // 1000..3000 rpm with 5 % of the band each side; 0 to 1.1 x the largest shown value.
    EXPECT_NEAR(limits("Power Curve", plot::Axis_X1).max, 3100.0, 1e-6);
    EXPECT_NEAR(limits("Power Curve", plot::Axis_Y1).max, 1.1 * 105.0, 1e-6);

    // The user zooms in with the wheel over the power plot; the next frames keep it.
    ImVec2 lo, hi;
    ASSERT_TRUE(plot::findPlotArea("Power Curve", &lo, &hi));
    h.gui.setMouse(ImVec2(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y)), false);
    ImGui::GetIO().MouseWheel = 2.0f;
    h.gui.frame(h.draw(panel));
    h.gui.setMouse(ImVec2(-50.0f, -50.0f), false);
    h.gui.frames(2, h.draw(panel));
    const plot::PlotRange zoomed = limits("Power Curve", plot::Axis_X1);
    EXPECT_LT(zoomed.size(), 2200.0 * 0.9);

    // A later, larger run: both plots fit it, torque too, whose values were never drawn before.
    DynoResults ls3 = run(1000.0, 8000.0, 400.0, 420.0);
    panel.comparisonConfigs["LS3"] = {"LS3", &ls3};
    panel.dirty = true;
    h.gui.frame(h.draw(panel));
    EXPECT_NEAR(limits("Power Curve", plot::Axis_X1).min, 650.0, 1e-6);
    EXPECT_NEAR(limits("Power Curve", plot::Axis_X1).max, 8350.0, 1e-6);
    EXPECT_NEAR(limits("Power Curve", plot::Axis_Y1).max, 1.1 * 420.0, 1e-6);
    EXPECT_NEAR(limits("Torque Curve", plot::Axis_Y1).max, 1.1 * 441.0, 1e-6);

    // A zoom stays until a toggle changes; then the plots fit what is shown.
    h.gui.setMouse(ImVec2(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y)), false);
    ImGui::GetIO().MouseWheel = 2.0f;
    h.gui.frame(h.draw(panel));
    h.gui.setMouse(ImVec2(-50.0f, -50.0f), false);
    h.gui.frame(h.draw(panel));
    EXPECT_LT(limits("Power Curve", plot::Axis_Y1).max, 1.1 * 420.0 * 0.9);
    panel.showCorrectedPower = false;
    h.gui.frame(h.draw(panel));
    EXPECT_NEAR(limits("Power Curve", plot::Axis_Y1).max, 1.1 * 400.0, 1e-6);
    EXPECT_NEAR(limits("Power Curve", plot::Axis_X1).max, 8350.0, 1e-6);
}

// Where a kept run coincides with the current one, the current run's lines
// are drawn over it (its colour shows), and still head the legend.
TEST(ResultsPanelRender, TheCurrentRunIsDrawnOverAKeptRunItCoincidesWith) {
    PanelHarness h;
    DynoResults current = run(1000.0, 7000.0, 200.0, 300.0);
    const DynoResults same = current;
    ResultsPanel panel(&current);
    panel.comparisonConfigs["A kept run"] = {"A kept run", &same};
    h.gui.frame(h.draw(panel));
    h.gui.frame(h.draw(panel));
    ImVec2 lo, hi;
    ASSERT_TRUE(plot::findPlotArea("Power Curve", &lo, &hi));
    const auto rgb = [](const std::array<float, 4>& c) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], 1.0f)) & 0x00FFFFFFu;
    };
    const ImU32 currentColour = rgb(ResultsPanel::kCurveColors_[0]);
    const ImU32 keptColour = rgb(ResultsPanel::kCurveColors_[1]);
    bool seenBoth = false;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        int lastKept = -1;
        int firstCurrent = -1;
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i < v.Size; ++i) {
            const bool inArea = v[i].pos.x > lo.x && v[i].pos.x < hi.x && v[i].pos.y > lo.y && v[i].pos.y < hi.y;
            if (!inArea) continue;
            if ((v[i].col & 0x00FFFFFFu) == keptColour) lastKept = i;
            if ((v[i].col & 0x00FFFFFFu) == currentColour && firstCurrent < 0) firstCurrent = i;
        }
        if (lastKept < 0 || firstCurrent < 0) continue;
        seenBoth = true;
        EXPECT_GT(firstCurrent, lastKept) << "the kept run is drawn over the current one";
    }
    EXPECT_TRUE(seenBoth);
    std::vector<std::string> legend;
    for (const auto& piece : velmok::test::drawnPieces("Results")) {
        if (piece.text.find(" - Raw Power") != std::string::npos || piece.text.find(" - Corrected Power") != std::string::npos) {
            legend.push_back(piece.text);
        }
    }
    ASSERT_FALSE(legend.empty());
    EXPECT_EQ(legend.front(), "Current - Raw Power");
}
