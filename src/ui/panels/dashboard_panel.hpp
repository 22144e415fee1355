#pragma once

#include "ui/panels/dashboard_limits.hpp"
#include "ui/shell/theme.hpp"

#include <imgui.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmok::ui::panels {

// One live gauge: the value fed last, the value drawn (eased towards it), its
// thresholds and a bounded history for the sparkline.
struct MetricData {
    using TimePoint = std::chrono::system_clock::time_point;

    float value = 0.0f;
    float displayValue = 0.0f;
    float startValue = 0.0f;
    std::string label;
    std::string unit;
    int state = 0;  // 0 normal, 1 caution, 2 critical
    std::string alertText;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float warnThreshold = 0.0f;
    float critThreshold = 0.0f;
    // Critical at critThreshold itself, or only past it (a redline a run may reach).
    bool criticalAtThreshold = true;
    std::string criticalText;  // why a critical value is critical
    std::string criticalName;  // the critical threshold's name ("rev limiter")
    // The highest value the run fed, and whether the run has ended: a
    // finished run's card keeps the highest state the run reached.
    float runPeak = 0.0f;
    bool runEnded = false;
    std::string runNote;  // heldText() of the ended run
    std::deque<std::pair<TimePoint, float>> history;  // oldest first
    TimePoint easeStart{};
    float easeDurationMs = 200.0f;
    bool animating = false;

    // 2 at or above the critical threshold (above it when criticalAtThreshold
    // is false), 1 at or above the caution one, else 0.
    int stateFor(float v) const;
    // What a finished run's card says of the highest state it reached, with
    // the value and the threshold ("reached 8604 rpm, rev limiter 8600");
    // empty when the run stayed normal.
    std::string heldText() const;
    // Its threshold alone ("rev limiter 8600"), for a card too narrow for the
    // whole: the card's value already shows what the run reached. `brief`:
    // the figure with one word ("limit 8600", "from 6270") for narrower still.
    std::string heldLimitText(bool brief = false) const;
};

// The body of the "Dashboard" window: three gauges (engine speed, power,
// torque) and a card with the run's state. The owner begins the window,
// feeds the gauges every frame of a run and sets `runState`.
class DashboardPanel {
public:
    using Clock = std::function<MetricData::TimePoint()>;

    static constexpr std::size_t kHistoryCap = 600;
    static constexpr std::size_t kSparklineSamples = 30;
    static constexpr float kCardHeight = 50.0f;  // the least a card is high

    // Where a card's contents go, from its top edge: the label, value and unit
    // lines one font line each, then the sparkline's band, with a margin from
    // the style all round, so none of them overlap or leave the card whatever
    // the font size and interface scale.
    struct CardLayout {
        float margin;
        float labelY;
        float valueY;
        float unitY;
        float sparklineBottom;
        float sparklineBand;
        float height;
    };
    static CardLayout cardLayout(float fontSize, const ImGuiStyle& style);

    // Height of the strip around the cards: the cards with the style's window
    // padding above and below them and the spacing before them, so neither
    // their outlines nor their sparklines are cut at larger interface scales.
    static float stripHeight(const ImGuiStyle& style, float fontSize);

    std::array<MetricData, 3> metrics;
    int runState = 0;  // 0 Idle, 1 Running, 2 Complete, 3 Error, 4 Cancelled, 5 Paused
    std::function<void(int, const std::string&)> onAlert;

    ImVec4 cardColor{0.15f, 0.15f, 0.15f, 1.0f};
    ImVec4 valueColor{0.8f, 0.8f, 0.8f, 1.0f};
    ImVec4 labelColor{0.6f, 0.6f, 0.6f, 1.0f};
    ImVec4 completeColor{0.25f, 0.25f, 0.25f, 1.0f};
    ImVec4 normalColor{0.31f, 0.79f, 0.69f, 1.0f};
    ImVec4 cautionColor{0.86f, 0.86f, 0.67f, 1.0f};
    ImVec4 criticalColor{0.96f, 0.53f, 0.45f, 1.0f};
    ImVec4 idleColor{0.34f, 0.6f, 0.84f, 1.0f};

    // Fits the colours above to a theme: the dark card and its colours stay
    // where the theme's text and their own text read on it, otherwise the card
    // takes the theme's panel colour and every text colour the theme's
    // counterpart made readable on the card. A palette no theme has written
    // yet (all zero) changes nothing.
    void applyTheme(const ThemePalette& palette);

    // Where easing reads the time; tests replace it to step time by hand.
    Clock clock = [] { return std::chrono::system_clock::now(); };

    DashboardPanel();

    // Feeds metric 0 (rpm), 1 (hp) or 2 (lb-ft); other indices are ignored.
    // A value differing from the one shown starts an easing from the shown
    // value; while one runs, a new value only moves its target.
    void UpdateMetric(int index, float v);
    // The scales and thresholds of one engine, in the gauges' order.
    void applyLimits(const std::array<GaugeLimits, 3>& limits);
    // Back to zero with empty histories and run state Idle; labels, units,
    // thresholds and alert texts stay, the held states and notes go.
    void resetMetrics();

    // The run has ended: each card shows `shown` (the run's highest speed and
    // its peaks) at once and keeps the highest state the run reached, with
    // its note saying so, until the next reset.
    void finishRun(const std::array<float, 3>& shown);

    // The value a gauge shows at `now`: along its easing while one runs,
    // otherwise the value fed last.
    static float easedValue(const MetricData& m, MetricData::TimePoint now);

    // Ends every easing at its target: the gauges of a finished run show its
    // last point at once, not on their way to it.
    void settle();

    // Moves every displayed value along its easing and recomputes the
    // states; render() does this first each frame.
    void advance();

    void render();
    void RenderGauge_(int index, float width);  // card height from cardLayout

    // The status card's text and colour for a run state.
    struct StatusCard {
        const char* text;
        ImVec4 color;
    };
    StatusCard statusCard(int state) const;
    // A gauge's outline colour (without the critical pulse) and thickness.
    ImVec4 stateColor(int state) const;

    // Points of the sparkline of a history, for a card whose top-left corner
    // is `origin`: the last samples (at most kSparklineSamples) spread over
    // the card's width and scaled into a band of `band` pixels whose bottom
    // lies `bottom` below the card's top; empty for fewer than two samples.
    static std::vector<ImVec2> sparklinePoints(const std::deque<std::pair<MetricData::TimePoint, float>>& history,
                                               ImVec2 origin, float width, float bottom = 48.0f,
                                               float band = 10.0f);
};

}  // namespace velmok::ui::panels
