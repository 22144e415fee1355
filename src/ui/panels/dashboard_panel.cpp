/*
 * Keeps the numbers behind three live gauges and draws them beside a card that tells the run's
 * state. A fed value goes through UpdateMetric, which starts or retargets an easing, extends the
 * history and peak, and sets the state; render() then calls advance() to move the drawn value
 * before drawing anything. After finishRun() the state is taken from the run's peak instead of the
 * live value, until resetMetrics() starts over. Limits and colours arrive separately through
 * applyLimits() and applyTheme(), and cardLayout() gives the strip and its cards the same
 * measurements.
 */
#include "ui/panels/dashboard_panel.hpp"

#include "ui/shell/readable_colour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmok::ui::panels {

namespace {

struct MetricSpec {
    const char* label;
    const char* unit;
};

// The position here is the gauge index used by UpdateMetric, applyLimits and finishRun, so a
// reordering would put labels on the wrong values. heldText() also compares the unit with "rpm" to
// choose its decimals.
constexpr MetricSpec kMetrics[3] = {{"RPM", "rpm"}, {"HP", "hp"}, {"TQ", "lb-ft"}};

constexpr float kRounding = 4.0f;
constexpr float kSparklineBand = 10.0f;  // pixels of height the sparkline spans
// The space after the last escape is needed: C is a hexadecimal digit, so without it the escape
// would swallow the first letters of the word.
constexpr const char* kCautionMark = "\xE2\x9A\xA0 CAUTION";
constexpr const char* kCriticalMark = "\xE2\x9A\xA0 CRITICAL";

// The dashboard's own dark look, the starting point of every theme.
const ImVec4 kCardColor{0.15f, 0.15f, 0.15f, 1.0f};
// These figures repeat the default member colours in the header. Change both together, or the look
// before the first applyTheme() call differs from the one it starts from.
const ImVec4 kValueColor{0.8f, 0.8f, 0.8f, 1.0f};
const ImVec4 kLabelColor{0.6f, 0.6f, 0.6f, 1.0f};
const ImVec4 kCompleteColor{0.25f, 0.25f, 0.25f, 1.0f};
const ImVec4 kNormalColor{0.31f, 0.79f, 0.69f, 1.0f};
const ImVec4 kCautionColor{0.86f, 0.86f, 0.67f, 1.0f};
const ImVec4 kCriticalColor{0.96f, 0.53f, 0.45f, 1.0f};
const ImVec4 kIdleColor{0.34f, 0.6f, 0.84f, 1.0f};

// Packs the colour as given, without the style's alpha; render() therefore multiplies that into
// the status outline itself.
ImU32 u32(ImVec4 c) {
    return ImGui::ColorConvertFloat4ToU32(c);
}

}  // namespace

int MetricData::stateFor(float v) const {
    // The critical test comes first because a critical value normally passes the caution test too.
    // With a critical threshold of 6600 and criticalAtThreshold false, 6600 is still caution and
    // 6601 is critical; with it true, 6600 is already critical.
    if (criticalAtThreshold ? v >= critThreshold : v > critThreshold) return 2;
    if (v >= warnThreshold) return 1;
    return 0;
}

std::string MetricData::heldLimitText(bool brief) const {
    // Judges the run's peak, not the present value, so the text holds after the engine has slowed
    // down again.
    const int held = stateFor(runPeak);
    if (held == 0) return {};
    char buffer[128];
    if (held == 2) {
        std::snprintf(buffer, sizeof buffer, "%s %.0f", brief ? "limit" : criticalName.c_str(),
                      static_cast<double>(critThreshold));
    } else {
        std::snprintf(buffer, sizeof buffer, brief ? "from %.0f" : "caution from %.0f",
                      static_cast<double>(warnThreshold));
    }
    return buffer;
}

std::string MetricData::heldText() const {
    const std::string limit = heldLimitText();
    if (limit.empty()) return {};
    char buffer[64];
    // Speeds are rounded to whole numbers and the other units keep one decimal: a peak of 412.34
    // hp gives "reached 412.3 hp, ", with the limit text appended after the comma.
    std::snprintf(buffer, sizeof buffer, unit == "rpm" ? "reached %.0f %s, " : "reached %.1f %s, ",
                  static_cast<double>(runPeak), unit.c_str());
    return buffer + limit;
}

// Limits are set even before an engine is known, because with the zero defaults of MetricData a
// resting value of 0 would satisfy value >= critThreshold and count as critical.
DashboardPanel::DashboardPanel() {
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        metrics[i].label = kMetrics[i].label;
        metrics[i].unit = kMetrics[i].unit;
    }
    // Until an engine's run sets its own.
    applyLimits(gaugeLimitsFor(EngineGaugeFacts{}));
}

void DashboardPanel::applyLimits(const std::array<GaugeLimits, 3>& limits) {
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        MetricData& m = metrics[i];
        m.minValue = 0.0f;
        m.maxValue = limits[i].maxValue;
        m.warnThreshold = limits[i].caution;
        m.critThreshold = limits[i].critical;
        m.criticalAtThreshold = limits[i].criticalAtThreshold;
        m.criticalText = limits[i].criticalText;
        m.criticalName = limits[i].criticalName;
        // A value already on show is judged again at once under the new thresholds. For an ended
        // run the next advance() replaces this with the state of its peak.
        m.state = m.stateFor(m.value);
    }
}

void DashboardPanel::applyTheme(const ThemePalette& palette) {
    if (palette.windowBg.w == 0.0f && palette.text.w == 0.0f) return;  // no theme applied yet
    // The card colour has to be settled before the picks below, since each of them passes
    // cardColor as a background to be readable on.
    cardColor = contrastRatio(palette.text, kCardColor) >= kMinTextContrast ? kCardColor : palette.panelBg;
    // Tooltips show the same colours on the popup background.
    const auto pick = [&](const ImVec4& preferred, const ImVec4& fallback) {
        return readableColour(preferred, fallback, {cardColor, palette.panelBg});
    };
    valueColor = pick(kValueColor, palette.text);
    labelColor = pick(kLabelColor, palette.textDisabled);
    completeColor = pick(kCompleteColor, palette.textDisabled);
    normalColor = pick(kNormalColor, palette.green);
    cautionColor = pick(kCautionColor, palette.yellow);
    criticalColor = pick(kCriticalColor, palette.red);
    idleColor = pick(kIdleColor, palette.accent);
}

void DashboardPanel::UpdateMetric(int index, float v) {
    if (index < 0 || index >= static_cast<int>(metrics.size())) return;
    MetricData& m = metrics[static_cast<std::size_t>(index)];
    // Read once, so the eased value, a new easing's start and the history sample all share one
    // instant.
    const auto now = clock();
    // The owner feeds every frame, just before drawing. Restarting the easing
    // on each feed would leave no time for it to move, so a repeated value
    // leaves the easing alone and a new value during an easing only changes
    // its target: the card reaches what it is fed within one easing time of
    // the easing's start, whatever the frame and feed rates.
    const float shown = easedValue(m, now);
    // Halfway through an easing from 0 to 6000 the card shows 3000. A feed of 8000 then moves only
    // the target, so the same instant gives 4000 and the easing still ends at its original time.
    if (m.animating && shown != m.value) {
        m.value = v;
    } else if (v != shown) {
        // The easing starts from the number on screen, not from the last target, so the drawn
        // value does not jump when it begins.
        m.animating = true;
        m.startValue = shown;
        m.easeStart = now;
        m.value = v;
    } else {
        // The fed value is already the one shown, so nothing is left to ease.
        m.animating = false;
        m.value = v;
        m.displayValue = v;
    }
    // Repeated values are recorded too, so the sparkline's horizontal axis counts feeds, not time.
    m.history.emplace_back(now, v);
    while (m.history.size() > kHistoryCap) m.history.pop_front();
    m.runPeak = std::max(m.runPeak, v);
    m.state = m.stateFor(v);
    // Called on each critical feed, not only when the state is first entered. An owner feeding
    // every frame gets a call every frame while the value stays critical, and must filter repeats
    // itself if it wants one.
    if (m.state == 2 && onAlert) {
        m.alertText = m.criticalText;
        onAlert(index, m.alertText);
    }
}

void DashboardPanel::resetMetrics() {
    for (MetricData& m : metrics) {
        m.value = 0.0f;
        m.displayValue = 0.0f;
        m.startValue = 0.0f;
        m.state = 0;
        m.history.clear();
        // easeStart may keep its old time, because it is read only while animating is set and
        // UpdateMetric writes the two together.
        m.animating = false;
        m.runPeak = 0.0f;
        m.runEnded = false;
        m.runNote.clear();
    }
    runState = 0;
}

void DashboardPanel::finishRun(const std::array<float, 3>& shown) {
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        MetricData& m = metrics[i];
        m.value = shown[i];
        m.displayValue = shown[i];
        m.animating = false;
        // The final figure may exceed anything fed: with a fed peak of 8590 and a shown value of
        // 8604, the peak becomes 8604.
        m.runPeak = std::max(m.runPeak, shown[i]);
        m.runEnded = true;
        // runPeak must be final by this point, as both the state and the note are derived from it.
        m.state = m.stateFor(m.runPeak);
        m.runNote = m.heldText();
    }
}

float DashboardPanel::easedValue(const MetricData& m, MetricData::TimePoint now) {
    if (!m.animating) return m.value;
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - m.easeStart).count();
    // A clock that steps backwards holds the start rather than overshooting it.
    const double p = std::clamp(elapsedMs / static_cast<double>(m.easeDurationMs), 0.0, 1.0);
    // Returns the target itself rather than a computed value that rounding could leave slightly
    // off; advance() relies on exact equality to end the easing.
    if (p >= 1.0) return m.value;
    // From 2000 to 6000 over 200 ms, 50 ms gives p = 0.25 and a shown value of 3000.
    return m.startValue + (m.value - m.startValue) * static_cast<float>(p);
}

void DashboardPanel::settle() {
    for (MetricData& m : metrics) {
        m.displayValue = m.value;
        m.animating = false;
    }
}

void DashboardPanel::advance() {
    const auto now = clock();
    for (MetricData& m : metrics) {
        m.displayValue = easedValue(m, now);
        if (m.displayValue == m.value) m.animating = false;
        // Follows the fed value rather than the eased one, so the outline turns critical at once
        // while the digits are still climbing.
        m.state = m.stateFor(m.runEnded ? m.runPeak : m.value);
    }
}

DashboardPanel::StatusCard DashboardPanel::statusCard(int state) const {
    switch (state) {
        case 1:
            return {"Running", normalColor};
        case 2:
            return {"Complete", completeColor};
        case 3:
            return {"Error", criticalColor};
        case 4:
            return {"Cancelled", idleColor};
        case 5:
            return {"Paused", cautionColor};
        // Takes 0 and any number without a case of its own. Idle and Cancelled share a colour, so
        // only the text tells them apart.
        default:
            return {"Idle", idleColor};
    }
}

ImVec4 DashboardPanel::stateColor(int state) const {
    switch (state) {
        case 0:
            return normalColor;
        case 1:
            return cautionColor;
        case 2:
            return criticalColor;
        default:
            return idleColor;
    }
}

std::vector<ImVec2> DashboardPanel::sparklinePoints(
    const std::deque<std::pair<MetricData::TimePoint, float>>& history, ImVec2 origin, float width, float bottom,
    float band) {
    std::vector<ImVec2> points;
    // One sample gives no line, and k - 1 below would be zero as a divisor.
    if (history.size() < 2) return points;
    const std::size_t k = std::min(history.size(), kSparklineSamples);
    const auto first = history.end() - static_cast<std::ptrdiff_t>(k);
    // The range covers only the samples drawn, so an old spike stops flattening the line once it
    // leaves that window.
    float lo = first->second;
    float hi = first->second;
    for (auto it = first; it != history.end(); ++it) {
        lo = std::min(lo, it->second);
        hi = std::max(hi, it->second);
    }
    if (hi == lo) hi = lo + 1.0f;  // a flat history lies on the band's bottom
    points.reserve(k);
    // Leaves 4 pixels free at each side: a 150 pixel card with 30 samples has 142 / 29, about 4.9
    // pixels, between points.
    const float step = (width - 8.0f) / static_cast<float>(k - 1);
    std::size_t i = 0;
    for (auto it = first; it != history.end(); ++it, ++i) {
        const float x = origin.x + 4.0f + static_cast<float>(i) * step + 0.5f;
        // Screen y grows downwards, hence the subtraction. With a range of 2000 to 6000, a band of
        // 10 and a bottom of 48, a sample of 5000 lies 48 - 7.5 + 0.5 = 41 pixels below the
        // origin.
        const float y = origin.y + bottom - (it->second - lo) / (hi - lo) * band + 0.5f;
        points.emplace_back(x, y);
    }
    return points;
}

// Stacks the lines downwards, each offset built on the one before. With a 13 pixel font and a
// frame padding of 3, the margin is 3, the lines start at 3, 16 and 29, the band of 10 ends at 55
// and the card is 59 high.
DashboardPanel::CardLayout DashboardPanel::cardLayout(float fontSize, const ImGuiStyle& style) {
    CardLayout l{};
    // Keeps the texts and the sparkline off the 2-2.5 px outline.
    l.margin = std::max(3.0f, 0.75f * style.FramePadding.y);
    l.labelY = l.margin;
    l.valueY = l.labelY + fontSize;
    l.unitY = l.valueY + fontSize;
    // The band grows with the text so the line stays as legible beside it.
    l.sparklineBand = std::max(kSparklineBand, std::round(0.75f * fontSize));
    l.sparklineBottom = l.unitY + fontSize + l.margin + l.sparklineBand;
    // One more pixel for the sparkline's own thickness.
    l.height = std::max(kCardHeight, l.sparklineBottom + l.margin + 1.0f);
    return l;
}

float DashboardPanel::stripHeight(const ImGuiStyle& style, float fontSize) {
    return style.WindowPadding.y + style.ItemSpacing.y + cardLayout(fontSize, style).height + style.WindowPadding.y;
}

void DashboardPanel::render() {
    advance();

    const float w = ImGui::GetContentRegionAvail().x;
    const CardLayout layout = cardLayout(ImGui::GetFontSize(), ImGui::GetStyle());
    // The height comes from the same font and style that cardLayout() gets for the cards, so the
    // strip fits them without scrolling.
    ImGui::BeginChild("Dashboard", ImVec2(w, stripHeight(ImGui::GetStyle(), ImGui::GetFontSize())), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 childMin = ImGui::GetWindowPos();
    const ImVec2 childMax(childMin.x + ImGui::GetWindowWidth(), childMin.y + ImGui::GetWindowHeight());
    draw->AddRectFilled(childMin, childMax, u32(cardColor));

    // Uses up the item spacing that stripHeight() adds above the cards.
    ImGui::Spacing();
    const float y = ImGui::GetCursorPosY();
    // With 420 pixels available the step is 100 and a card 95 wide, so the cards start at 10, 110,
    // 210 and 310.
    const float step = 0.25f * (w - 20.0f);
    const float card = step - 5.0f;
    for (int j = 0; j < 3; ++j) {
        ImGui::SetCursorPos(ImVec2(10.0f + static_cast<float>(j) * step, y));
        RenderGauge_(j, card);
        ImGui::SameLine();
    }

    ImGui::SetCursorPos(ImVec2(10.0f + 3.0f * step, y));
    // SetCursorPos works in window coordinates but the draw list in screen coordinates, so the
    // corner is read back in the latter.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + card, p.y + layout.height);
    const StatusCard status = statusCard(runState);
    ImVec4 outline = status.color;
    outline.w *= ImGui::GetStyle().Alpha;
    draw->AddRectFilled(p, q, u32(cardColor), kRounding);
    draw->AddRect(p, q, u32(outline), kRounding, 0, 2.0f);
    // Centred by its measured width on the gauges' value line.
    const float statusWidth = ImGui::CalcTextSize(status.text).x;
    draw->PushClipRect(p, q, true);
    draw->AddText(ImVec2(std::max(p.x + layout.margin, p.x + 0.5f * (card - statusWidth)), p.y + layout.valueY),
                  u32(status.color), status.text);
    draw->PopClipRect();
    // Draw list calls do not advance the layout; this reserves the card's area.
    ImGui::Dummy(ImVec2(card, layout.height));

    ImGui::EndChild();
}

void DashboardPanel::RenderGauge_(int index, float width) {
    if (index < 0 || index >= static_cast<int>(metrics.size())) return;
    const MetricData& m = metrics[static_cast<std::size_t>(index)];
    ImGui::PushID(index);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const CardLayout layout = cardLayout(ImGui::GetFontSize(), ImGui::GetStyle());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + width, p.y + layout.height);

    draw->AddRectFilled(p, q, u32(cardColor), kRounding);
    ImVec4 outline = stateColor(m.state);
    float thickness = 2.0f;
    if (m.state == 2) {
        // Pulses between half and full strength, about once a second.
        const double t = ImGui::GetTime();
        outline.w = 0.5f + 0.5f * static_cast<float>(0.5 + 0.5 * std::sin(6.0 * t));
        thickness = 2.5f;
    }
    draw->AddRect(p, q, u32(outline), kRounding, ImDrawFlags_RoundCornersAll, thickness);

    char value[48];
    std::snprintf(value, sizeof value, "%.1f", static_cast<double>(m.displayValue));
    // Texts start at the card's middle but move left rather than leave a
    // narrow card; the clip keeps whatever still does not fit inside it.
    const float inner = width - layout.margin;
    const auto fromMiddle = [&](const char* text) {
        // For a card 95 wide with a margin of 3, inner is 92: a text of 60 starts at 32 instead of
        // 47.5 and ends at 92, while one of 100 starts at the margin and is clipped on the right.
        return p.x + std::max(layout.margin, std::min(0.5f * width, inner - ImGui::CalcTextSize(text).x));
    };
    draw->PushClipRect(p, q, true);
    draw->AddText(ImVec2(fromMiddle(value), p.y + layout.valueY), u32(valueColor), value);
    draw->AddText(ImVec2(fromMiddle(m.unit.c_str()), p.y + layout.unitY), u32(labelColor), m.unit.c_str());
    if (!m.label.empty()) {
        draw->AddText(ImVec2(p.x + std::max(4.0f, layout.margin), p.y + layout.labelY), u32(labelColor),
                      m.label.c_str());
    }
    if (m.state == 2) {
        draw->AddText(ImVec2(p.x + inner - ImGui::CalcTextSize("X").x, p.y + layout.labelY), u32(criticalColor),
                      "X");
    }
    // A finished run's card says what it reached where the live trace was.
    const bool saysHeld = m.runEnded && !m.runNote.empty();
    if (saysHeld) {
        // Where the whole note would be cut, the threshold and its figure stay in view.
        std::string note = m.runNote;
        // Tries the texts from longest to shortest: the full note, the named limit, then the brief
        // limit. The last is not measured and may still be clipped.
        for (const bool brief : {false, true}) {
            if (ImGui::CalcTextSize(note.c_str()).x <= inner - layout.margin) break;
            note = m.heldLimitText(brief);
        }
        draw->AddText(ImVec2(p.x + layout.margin, p.y + layout.unitY + ImGui::GetFontSize()),
                      u32(stateColor(m.state)), note.c_str());
    }
    draw->PopClipRect();

    // The note occupies the line where the sparkline's area begins, so only one of the two is
    // drawn.
    const std::vector<ImVec2> line = saysHeld ? std::vector<ImVec2>{}
                                              : sparklinePoints(m.history, p, width, layout.sparklineBottom,
                                                                layout.sparklineBand);
    if (!line.empty()) {
        ImVec4 c = stateColor(m.state);
        c.w = 0.6f;
        for (std::size_t i = 1; i < line.size(); ++i) draw->AddLine(line[i - 1], line[i], u32(c), 1.0f);
    }

    // Besides reserving space, this is the item whose hover opens the tooltip, so nothing may be
    // submitted between the two.
    ImGui::Dummy(ImVec2(width, layout.height));
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextColored(valueColor, "%s: %.1f %s", m.label.c_str(), static_cast<double>(m.displayValue),
                           m.unit.c_str());
        if (m.state == 2) {
            ImGui::TextColored(criticalColor, "%s", kCriticalMark);
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
            ImGui::TextUnformatted(m.criticalText.c_str());
            ImGui::PopTextWrapPos();
        } else if (m.state == 1) {
            ImGui::TextColored(cautionColor, "%s", kCautionMark);
        }
        if (m.runEnded && !m.runNote.empty()) ImGui::TextUnformatted(m.runNote.c_str());
        ImGui::EndTooltip();
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x + width, p.y));
    ImGui::PopID();
}

}  // namespace velmok::ui::panels
