#include "ui/panels/dashboard_panel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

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

    // A new value eases from what is on the card, not from the old target.
    d.panel.UpdateMetric(0, 4000.0f);
    d.now += 50ms;
    d.panel.advance();
    d.panel.UpdateMetric(0, 2000.0f);  // displayed 3250 at this moment
    EXPECT_FLOAT_EQ(rpm.startValue, 3250.0f);
    d.now += 100ms;
    d.panel.advance();
    EXPECT_NEAR(rpm.displayValue, 2625.0f, 1e-3f);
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
    const auto points = DashboardPanel::sparklinePoints(h, origin, width);
    ASSERT_EQ(points.size(), 30u);
    EXPECT_FLOAT_EQ(points.front().x, 104.5f);
    EXPECT_FLOAT_EQ(points.back().x, 304.5f);
    EXPECT_FLOAT_EQ(points.front().y, 68.5f);
    EXPECT_FLOAT_EQ(points.back().y, 58.5f);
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
        {3, "Error", panel.criticalColor},     {9, "Idle", panel.idleColor},
    };
    for (const Case& c : cases) {
        const auto card = panel.statusCard(c.state);
        EXPECT_STREQ(card.text, c.text);
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(card.color), ImGui::ColorConvertFloat4ToU32(c.color));
    }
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
