#include "ui/panels/dashboard_panel.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/drawn_text.hpp"
#include "fixtures/glyph_quads.hpp"
#include "fixtures/imgui_headless.hpp"

using velmok::test::HeadlessImGui;
using velmok::ui::panels::DashboardPanel;
using velmok::ui::panels::MetricData;
using namespace std::chrono_literals;

namespace {

// A dashboard on a hand-stepped clock.
struct SteppedDashboard {
    MetricData::TimePoint now = MetricData::TimePoint{} + 1000h;
    DashboardPanel panel;
    SteppedDashboard() {
        panel.clock = [this] { return now; };
    }
};

}  // namespace

TEST(DashboardPanel, EasesLinearlyTowardsTheFedValueOver200Ms) {
    SteppedDashboard d;
    MetricData& rpm = d.panel.metrics[0];
    d.panel.UpdateMetric(0, 3000.0f);
    d.panel.advance();
    EXPECT_FLOAT_EQ(rpm.displayValue, 0.0f);
    d.now += 100ms;
    d.panel.advance();
    EXPECT_NEAR(rpm.displayValue, 1500.0f, 1e-3f);
    EXPECT_TRUE(rpm.animating);
    d.now += 100ms;
    d.panel.advance();
    EXPECT_FLOAT_EQ(rpm.displayValue, 3000.0f);
    EXPECT_FALSE(rpm.animating);

    // A new value during an easing moves its target, not its start: the card
    // still arrives 200 ms after the easing began.
    d.panel.UpdateMetric(0, 4000.0f);
    d.now += 50ms;
    d.panel.advance();
    EXPECT_NEAR(rpm.displayValue, 3250.0f, 1e-3f);
    d.panel.UpdateMetric(0, 2000.0f);
    d.now += 50ms;
    d.panel.advance();
    EXPECT_NEAR(rpm.displayValue, 2500.0f, 1e-3f);  // halfway from 3000 to 2000
    d.now += 100ms;
    d.panel.advance();
    EXPECT_FLOAT_EQ(rpm.displayValue, 2000.0f);
    EXPECT_FALSE(rpm.animating);

    // After an easing ends a new value eases from what is on the card.
    d.panel.UpdateMetric(0, 1000.0f);
    EXPECT_FLOAT_EQ(rpm.startValue, 2000.0f);
}

// The owner feeds the latest point every frame, right before drawing, often
// the same point several frames running. The card must keep up with a rising
// sweep and land on the value it is fed, at any frame rate.
TEST(DashboardPanel, FedEveryFrameTheCardFollowsAndReachesTheLiveValue) {
    struct Case {
        std::chrono::milliseconds frame;
        int feedsPerFrame;
    };
    const Case cases[] = {{7ms, 1}, {16ms, 1}, {16ms, 3}, {33ms, 1}, {100ms, 2}};
    constexpr float kRpmPerSecond = 400.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame.count()) + " ms frames, " + std::to_string(c.feedsPerFrame) + " feeds");
        SteppedDashboard d;
        const MetricData& rpm = d.panel.metrics[0];
        d.panel.UpdateMetric(0, 1000.0f);  // the sweep's start speed, already on the card
        d.now += 300ms;
        d.panel.advance();
        const float frameS = std::chrono::duration<float>(c.frame).count();
        float live = 1000.0f;
        // A 7 s sweep from 1000 rpm; the card trails by at most one easing
        // and a frame of the sweep's rise.
        const float maxLag = kRpmPerSecond * (0.2f + frameS) + 1.0f;
        for (auto t = 0ms; t < 7000ms; t += c.frame) {
            live = 1000.0f + kRpmPerSecond * std::chrono::duration<float>(t).count();
            for (int k = 0; k < c.feedsPerFrame; ++k) d.panel.UpdateMetric(0, live);
            d.panel.advance();
            ASSERT_GE(rpm.displayValue, live - maxLag) << "at " << t.count() << " ms";
            ASSERT_LE(rpm.displayValue, live);
            d.now += c.frame;
        }
        // The sweep holds its last point: shown exactly within one easing time.
        auto held = 0ms;
        while (rpm.displayValue != live && held <= 200ms + c.frame) {
            d.panel.UpdateMetric(0, live);
            d.panel.advance();
            d.now += c.frame;
            held += c.frame;
        }
        EXPECT_FLOAT_EQ(rpm.displayValue, live);
        EXPECT_LE(held, 200ms + c.frame);
    }
}

TEST(DashboardPanel, ThresholdsOnBothSidesOfEachLimit) {
    struct Case {
        int metric;
        float value;
        int state;
    };
    const Case cases[] = {
        {0, 6999.0f, 0}, {0, 7000.0f, 1}, {0, 7499.0f, 1}, {0, 7500.0f, 2},
        {1, 549.9f, 0},  {1, 550.0f, 1},  {1, 599.9f, 1},  {1, 600.0f, 2},
        {2, 649.9f, 0},  {2, 650.0f, 1},  {2, 699.9f, 1},  {2, 700.0f, 2},
    };
    for (const Case& c : cases) {
        DashboardPanel panel;
        panel.UpdateMetric(c.metric, c.value);
        EXPECT_EQ(panel.metrics[static_cast<std::size_t>(c.metric)].state, c.state)
            << "metric " << c.metric << " at " << c.value;
        panel.advance();  // the frame recomputes from the same thresholds
        EXPECT_EQ(panel.metrics[static_cast<std::size_t>(c.metric)].state, c.state);
    }
}

TEST(DashboardPanel, AlertHookFiresAtCriticalOnlyWhenSet) {
    DashboardPanel quiet;
    quiet.UpdateMetric(0, 7600.0f);
    EXPECT_TRUE(quiet.metrics[0].alertText.empty());

    DashboardPanel panel;
    std::vector<std::pair<int, std::string>> alerts;
    panel.onAlert = [&](int i, const std::string& text) { alerts.emplace_back(i, text); };
    panel.UpdateMetric(1, 599.0f);
    panel.UpdateMetric(1, 610.0f);
    panel.UpdateMetric(1, 620.0f);
    panel.UpdateMetric(7, 1e9f);  // no such gauge: ignored
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].first, 1);
    EXPECT_EQ(alerts[0].second, "Power above the dashboard's alert threshold.");
    EXPECT_EQ(panel.metrics[1].alertText, alerts[0].second);
}

TEST(DashboardPanel, HistoryKeepsTheLatest600Samples) {
    DashboardPanel panel;
    for (int i = 0; i < 601; ++i) panel.UpdateMetric(2, static_cast<float>(i));
    const auto& h = panel.metrics[2].history;
    ASSERT_EQ(h.size(), 600u);
    EXPECT_EQ(h.front().second, 1.0f);
    EXPECT_EQ(h.back().second, 600.0f);

    panel.runState = 3;
    panel.metrics[2].alertText = "kept";
    panel.resetMetrics();
    EXPECT_TRUE(panel.metrics[2].history.empty());
    EXPECT_EQ(panel.metrics[2].value, 0.0f);
    EXPECT_FALSE(panel.metrics[2].animating);
    EXPECT_EQ(panel.metrics[2].alertText, "kept");
    EXPECT_EQ(panel.metrics[2].label, "TQ");
    EXPECT_EQ(panel.runState, 0);
}

TEST(DashboardPanel, SparklineUsesTheLast30SamplesScaledIntoItsBand) {
    std::deque<std::pair<MetricData::TimePoint, float>> h;
    const ImVec2 origin(100.0f, 20.0f);
    const float width = 208.0f;  // 200 px between the first and last point

    h.emplace_back(MetricData::TimePoint{}, 5.0f);
    EXPECT_TRUE(DashboardPanel::sparklinePoints(h, origin, width).empty()) << "one sample draws nothing";

    // A flat history lies on the bottom of the band.
    h.emplace_back(MetricData::TimePoint{}, 5.0f);
    for (const ImVec2& p : DashboardPanel::sparklinePoints(h, origin, width)) EXPECT_FLOAT_EQ(p.y, 68.5f);

    // 40 samples 0..39: only 10..39 are drawn, 10 at the bottom, 39 at the top.
    h.clear();
    for (int i = 0; i < 40; ++i) h.emplace_back(MetricData::TimePoint{}, static_cast<float>(i));
    auto points = DashboardPanel::sparklinePoints(h, origin, width);
    ASSERT_EQ(points.size(), 30u);
    EXPECT_FLOAT_EQ(points.front().x, 104.5f);
    EXPECT_FLOAT_EQ(points.back().x, 304.5f);
    EXPECT_FLOAT_EQ(points.front().y, 68.5f);
    EXPECT_FLOAT_EQ(points.back().y, 58.5f);

    // A band of 20 px ending 60 px below the card's top.
    points = DashboardPanel::sparklinePoints(h, origin, width, 60.0f, 20.0f);
    EXPECT_FLOAT_EQ(points.front().y, 80.5f);
    EXPECT_FLOAT_EQ(points.back().y, 60.5f);
}

TEST(DashboardPanel, StatusCardPerRunState) {
    const DashboardPanel panel;
    struct Case {
        int state;
        const char* text;
        ImVec4 color;
    };
    const Case cases[] = {
        {0, "Idle", panel.idleColor},          {1, "Running", panel.normalColor}, {2, "Complete", panel.completeColor},
        {3, "Error", panel.criticalColor},     {5, "Paused", panel.cautionColor}, {9, "Idle", panel.idleColor},
    };
    for (const Case& c : cases) {
        const auto card = panel.statusCard(c.state);
        EXPECT_STREQ(card.text, c.text);
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(card.color), ImGui::ColorConvertFloat4ToU32(c.color));
    }
}

// Points fed in one burst between two frames: the last of them is back
// below the cut, yet the finished run's card keeps the critical state the
// burst reached and names the speed and the limit.
TEST(DashboardPanel, AFinishedRunHoldsTheHighestStateItReachedAndNamesIt) {
    SteppedDashboard d;
    velmok::ui::panels::EngineGaugeFacts k20a;
    k20a.redlineRpm = 9000.0;
    k20a.revLimiterRpm = 8600.0;
    k20a.displacementLitres = 2.0;
    d.panel.applyLimits(velmok::ui::panels::gaugeLimitsFor(k20a));
    for (float rpm : {8400.0f, 8604.0f, 8512.0f}) {
        d.panel.UpdateMetric(0, rpm);
        d.panel.UpdateMetric(1, 150.0f);
        d.panel.UpdateMetric(2, -29.2f);
    }
    d.panel.advance();
    EXPECT_EQ(d.panel.metrics[0].state, 0) << "live, the card judges the latest point";

    d.panel.finishRun({8604.0f, 201.5f, 150.3f});
    d.now += 1s;
    d.panel.advance();
    const MetricData& rpm = d.panel.metrics[0];
    EXPECT_EQ(rpm.state, 2);
    EXPECT_EQ(rpm.runNote, "reached 8604 rpm, rev limiter 8600");
    EXPECT_FLOAT_EQ(rpm.displayValue, 8604.0f);
    EXPECT_FLOAT_EQ(d.panel.metrics[1].displayValue, 201.5f);
    EXPECT_FLOAT_EQ(d.panel.metrics[2].displayValue, 150.3f);
    EXPECT_EQ(d.panel.metrics[1].state, 0);
    EXPECT_TRUE(d.panel.metrics[1].runNote.empty());

    // A run that only neared the redline ends in caution, saying from where.
    d.panel.resetMetrics();
    EXPECT_TRUE(d.panel.metrics[0].runNote.empty());
    EXPECT_EQ(d.panel.metrics[0].state, 0);
    d.panel.UpdateMetric(0, 8580.0f);
    d.panel.finishRun({8520.0f, 200.0f, 150.0f});
    d.panel.advance();
    EXPECT_EQ(d.panel.metrics[0].state, 1);
    EXPECT_EQ(d.panel.metrics[0].runNote, "reached 8580 rpm, caution from 8550");
}

// ---- drawing, without a window ----

namespace {

// Colours (without alpha) of every vertex drawn in the last frame.
std::set<ImU32> drawnColours() {
    std::set<ImU32> colours;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) colours.insert(v.col & ~IM_COL32_A_MASK);
    }
    return colours;
}

bool drawn(const std::set<ImU32>& colours, ImVec4 c) {
    return colours.count(ImGui::ColorConvertFloat4ToU32(c) & ~IM_COL32_A_MASK) != 0;
}

}  // namespace

TEST(DashboardPanelRender, EveryRunStateAndGaugeStateIsDrawnInItsColour) {
    HeadlessImGui gui;
    SteppedDashboard d;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 120));
        ImGui::Begin("Dashboard");
        d.panel.render();
        ImGui::End();
    };
    for (int state = 0; state <= 3; ++state) {
        d.panel.runState = state;
        gui.frames(2, draw);
        EXPECT_TRUE(drawn(drawnColours(), d.panel.statusCard(state).color)) << "run state " << state;
    }

    // Caution and critical gauges outline in their colours; a long fed run
    // draws its sparkline and the critical mark.
    d.panel.resetMetrics();
    for (int i = 0; i < 700; ++i) {
        d.panel.UpdateMetric(0, 6000.0f + 2.0f * static_cast<float>(i));  // ends at 7398: caution
        d.panel.UpdateMetric(1, 300.0f + static_cast<float>(i));           // ends at 999: critical
        d.panel.UpdateMetric(2, 100.0f);                                   // flat: normal
        d.now += 10ms;
    }
    gui.frames(2, draw);
    const auto colours = drawnColours();
    EXPECT_TRUE(drawn(colours, d.panel.cautionColor));
    EXPECT_TRUE(drawn(colours, d.panel.criticalColor));
    EXPECT_TRUE(drawn(colours, d.panel.normalColor));
    EXPECT_EQ(d.panel.metrics[1].state, 2);
}

TEST(DashboardPanelRender, TooltipsOfNormalCautionAndCriticalCards) {
    HeadlessImGui gui;
    DashboardPanel panel;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1220, 120));
        ImGui::Begin("Dashboard");
        panel.render();
        ImGui::End();
    };
    // A card is about a quarter of the width; hover the middle of each gauge.
    for (float v : {1000.0f, 7200.0f, 7800.0f}) {
        panel.UpdateMetric(0, v);
        gui.setMouse(ImVec2(150.0f, 60.0f), false);
        gui.frames(3, draw);
        EXPECT_TRUE(HeadlessImGui::windowShown("##Tooltip_00")) << v;
    }
}

// ---- card contents at every text size ----

namespace {

struct Box {
    ImVec2 lo{1e9f, 1e9f};
    ImVec2 hi{-1e9f, -1e9f};
    void add(ImVec2 a, ImVec2 b) {
        lo = ImVec2(std::min(lo.x, a.x), std::min(lo.y, a.y));
        hi = ImVec2(std::max(hi.x, b.x), std::max(hi.y, b.y));
    }
    bool empty() const { return hi.x < lo.x; }
    bool overlaps(const Box& o) const {
        return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
    }
    bool inside(ImVec2 min, ImVec2 max) const {
        return lo.x >= min.x && lo.y >= min.y && hi.x <= max.x && hi.y <= max.y;
    }
};

// The inked area of each text drawn in the strip, a text being a run of
// glyphs on one line; later texts with the same characters are ignored.
std::map<std::string, Box> stripTexts() {
    std::map<std::string, Box> texts;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (list->_OwnerName == nullptr || std::string(list->_OwnerName).rfind("Dashboard/", 0) != 0) continue;
        std::string text;
        Box box;
        const velmok::test::GlyphQuad* last = nullptr;
        const auto close = [&] {
            if (!text.empty()) texts.emplace(text, box);
            text.clear();
            box = Box{};
        };
        const std::vector<velmok::test::GlyphQuad> quads = velmok::test::glyphQuads(*list);
        for (const velmok::test::GlyphQuad& q : quads) {
            if (last != nullptr && (q.vertex != last->vertex + 4 || std::abs(q.top() - last->top()) > 1.0f)) close();
            last = &q;
            text += static_cast<char>(q.codepoint());
            box.add(q.min, q.max);
        }
        close();
    }
    return texts;
}

// The extent of every vertex drawn in one colour (alpha included).
Box drawnIn(ImU32 colour) {
    Box box;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (v.col == colour) box.add(v.pos, v.pos);
        }
    }
    return box;
}

}  // namespace

TEST(DashboardPanelRender, CardContentsStayApartAndInsideTheCardAtEveryTextSize) {
    struct Case {
        float fontPx;
        float scale;
    };
    const Case cases[] = {{12, 1.0f}, {13, 1.0f}, {16, 1.25f}, {20, 1.0f}, {12, 1.5f}, {20, 1.5f}};
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.fontPx) + " px at " + std::to_string(c.scale);
        HeadlessImGui gui(ImVec2(1366, 768));
        ImGui::GetStyle().ScaleAllSizes(c.scale);
        velmok::test::useDefaultFontAt(c.fontPx * c.scale);
        SteppedDashboard d;
        for (int i = 0; i < 40; ++i) {
            d.panel.UpdateMetric(0, 3000.0f + 10.0f * static_cast<float>(i));
            d.panel.UpdateMetric(1, 250.0f);
            d.panel.UpdateMetric(2, 100.0f + static_cast<float>(i % 7));
            d.now += 1s;
        }
        d.panel.runState = 2;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1366, 400));
            ImGui::Begin("Dashboard");
            d.panel.render();
            ImGui::End();
        };
        gui.frames(2, draw);

        // The gauges' outlines (all three normal) give the cards' top and bottom.
        const Box outlines = drawnIn(ImGui::ColorConvertFloat4ToU32(d.panel.normalColor));
        ImVec4 spark = d.panel.normalColor;
        spark.w = 0.6f;
        const Box sparklines = drawnIn(ImGui::ColorConvertFloat4ToU32(spark));
        ASSERT_FALSE(outlines.empty()) << where;
        ASSERT_FALSE(sparklines.empty()) << where;
        const auto texts = stripTexts();
        const struct {
            const char *label, *value, *unit;
        } gauges[] = {{"RPM", "3390.0", "rpm"}, {"HP", "250.0", "hp"}, {"TQ", "104.0", "lb-ft"}};
        for (const auto& g : gauges) {
            for (const char* t : {g.label, g.value, g.unit}) {
                ASSERT_EQ(texts.count(t), 1u) << where << ": " << t;
                // Inside its card: texts are clipped to their card.
                const auto seen = velmok::test::findDrawnText("Dashboard", t, true);
                EXPECT_EQ(seen.visible, seen.found) << where << ": " << t << " leaves its card";
            }
            const Box& label = texts.at(g.label);
            const Box& value = texts.at(g.value);
            const Box& unit = texts.at(g.unit);
            EXPECT_FALSE(label.overlaps(value)) << where << ": " << g.label;
            EXPECT_FALSE(value.overlaps(unit)) << where << ": " << g.label;
            EXPECT_GT(label.lo.y, outlines.lo.y + 1.0f) << where << ": " << g.label;
            EXPECT_LE(unit.hi.y, sparklines.lo.y) << where << ": " << g.unit << " on the sparkline";
        }
        // Clear of the 2 px outline along the bottom.
        EXPECT_LE(sparklines.hi.y, outlines.hi.y - 2.0f) << where << ": sparkline on the outline";
        const auto status = velmok::test::findDrawnText("Dashboard", "Complete", true);
        EXPECT_EQ(status.found, 1) << where;
        EXPECT_EQ(status.visible, 1) << where;
        // The strip holds the cards: their bottom edge is not cut.
        const ImGuiWindow* strip = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows) {
            if (std::string(w->Name).rfind("Dashboard/Dashboard_", 0) == 0) strip = w;
        }
        ASSERT_NE(strip, nullptr);
        EXPECT_LE(outlines.hi.y, strip->InnerClipRect.Max.y) << where;
    }
}
