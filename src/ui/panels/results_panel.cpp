#include "ui/panels/results_panel.hpp"

#include "ui/layout/layout.hpp"
#include "ui/panels/warnings_line.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/elided_text.hpp"
#include "ui/shell/readable_colour.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace velmok::ui::panels {

namespace {

constexpr const char* kWindowTitle = "Results";
constexpr const char* kCurrentLabel = "Current";
constexpr const char* kUnnamedRunLabel = "Run";
constexpr const char* kNoResultsText = "No results available. Run a simulation to generate data.";
// A plot is made tall enough for every legend entry of up to two runs
// (their raw and corrected lines); with more runs, tall enough for two rows,
// so the plots stay in view. The curves keep at least kLeastDataPixels of a
// plot. The legend of up to two runs shows whole where the curves keep a
// quarter of the plot besides; with more runs it shows whole where they keep
// half, and otherwise the rows the usual share leaves room for, the rest
// scrolling.
constexpr std::size_t kRunsShownWhole = 2;
constexpr int kLegendRowsWithMoreRuns = 2;
constexpr float kLeastDataPixels = 150.0f;
constexpr float kLeastShareWithFewRuns = 0.25f;
constexpr float kLeastShareWithMoreRuns = 0.5f;
constexpr const char* kPowerPlotTitle = "Power Curve";
// Text this much larger than the window's design size is large text.
constexpr float kLargeTextShare = 1.25f;
constexpr const char* kTorquePlotTitle = "Torque Curve";
constexpr float kLineWeight = 2.0f;
// Raw and corrected lines of a run share its colour; the raw one is dashed
// so the two stay apart where they run close together.
constexpr float kRawDash = 7.0f;
constexpr float kRawGap = 4.0f;
// The widest label of the metrics column: values start past it at any text size.
constexpr const char* kWidestLabel = "Correction Factor:";
// A figure as wide as the metrics column shows (a speed range of two four-digit speeds).
constexpr const char* kWidestValue = "8888 - 8888";
constexpr double kAxisHeadroom = 1.1;
constexpr const char* kOtherEngineMark = "Not the loaded engine: ";
constexpr const char* kOtherEngineTooltip =
    "These figures are of an earlier run of another engine, or of this one before it was changed. Run a test to "
    "see the loaded engine's.";
constexpr double kSpeedPadShare = 0.05;

const ImVec4 kMetricsHeaderColor(0.8f, 0.8f, 1.0f, 1.0f);
const ImVec4 kSectionHeaderColor(0.5f, 0.8f, 1.0f, 1.0f);
const ImVec4 kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kBlue(0.2f, 0.6f, 1.0f, 1.0f);
const ImVec4 kGreen(0.2f, 1.0f, 0.4f, 1.0f);
const ImVec4 kOrange(1.0f, 0.4f, 0.2f, 1.0f);
const ImVec4 kAmber(1.0f, 0.8f, 0.2f, 1.0f);
const ImVec4 kWarningColor(1.0f, 0.85f, 0.2f, 1.0f);
const ImVec4 kGrey(0.7f, 0.7f, 0.7f, 1.0f);

float labelColumnWidth() {
    return ImGui::CalcTextSize(kWidestLabel).x + 2.0f * ImGui::GetStyle().ItemSpacing.x;
}

float valueColumn() { return ImGui::GetCursorStartPos().x + labelColumnWidth(); }

bool hasPoints(const dyno::DynoResults* r) { return r != nullptr && !r->dataPoints.empty(); }

// The lowest and highest of the values, 0 counted among them: the axis is
// drawn from zero and reaches below it only for values under 0 (the motoring
// torque of points whose fuel was cut).
void widenWithValues(plot::PlotRange& range, const std::vector<double>& v) {
    for (double x : v) {
        range.min = std::min(range.min, x);
        range.max = std::max(range.max, x);
    }
}

// Label at the left, value at the value column on the same line; under the
// label where the column is too narrow for both.
void rowText(const char* label, const ImVec4* color, const char* text) {
    ImGui::TextUnformatted(label);
    const bool beside = valueColumn() + ImGui::CalcTextSize(text).x <= ImGui::GetContentRegionMax().x;
    if (beside) ImGui::SameLine(valueColumn());
    else ImGui::Indent();
    if (color != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *color);
    ImGui::TextUnformatted(text);
    if (color != nullptr) ImGui::PopStyleColor();
    if (!beside) ImGui::Unindent();
}

void row(const char* label, const ImVec4* color, const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    rowText(label, color, text);
}

void header(const char* text, const ImVec4& color) {
    ImGui::TextColored(color, "%s", text);
    ImGui::Separator();
    ImGui::Spacing();
}

void gap() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace

std::string runHeading(const dyno::TestMetadata& m) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!part.empty() && part != "N/A") text += (text.empty() ? "" : " | ") + part;
    };
    add(shortened(m.engineDescription, kShownTextCharacters));
    add(shortened(m.testName, kShownTextCharacters));
    std::string when = m.testDate == "N/A" ? std::string() : m.testDate;
    if (!m.testTime.empty() && m.testTime != "N/A") when += (when.empty() ? "" : " ") + m.testTime;
    add(when);
    return text;
}

bool ofAnotherEngine(const dyno::DynoResults& results, const std::string& loadedEngineName) {
    return !loadedEngineName.empty() && !results.metadata.engineDescription.empty() &&
           results.metadata.engineDescription != loadedEngineName;
}

bool fillArraysFromResults(const dyno::DynoResults& results, ResultsPanel::PerResultArrays& arrays) {
    const std::size_t n = results.dataPoints.size();
    if (n == 0) return false;
    arrays.rpm.resize(n);
    arrays.powerHp.resize(n);
    arrays.correctedPowerHp.resize(n);
    arrays.torqueLbFt.resize(n);
    arrays.correctedTorqueLbFt.resize(n);
    arrays.minRpm = arrays.maxRpm = results.dataPoints.front().rpm;
    arrays.maxPowerHp = 0.0;
    arrays.maxTorqueLbFt = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const dyno::DynoDataPoint& p = results.dataPoints[i];
        arrays.rpm[i] = p.rpm;
        arrays.powerHp[i] = p.power_W / kWattsPerHp;
        arrays.correctedPowerHp[i] = p.correctedPower_W / kWattsPerHp;
        arrays.torqueLbFt[i] = p.torque_Nm / kNewtonMetresPerLbFt;
        arrays.correctedTorqueLbFt[i] = p.correctedTorque_Nm / kNewtonMetresPerLbFt;
        arrays.minRpm = std::min(arrays.minRpm, p.rpm);
        arrays.maxRpm = std::max(arrays.maxRpm, p.rpm);
        arrays.maxPowerHp = std::max({arrays.maxPowerHp, arrays.powerHp[i], arrays.correctedPowerHp[i]});
        arrays.maxTorqueLbFt = std::max({arrays.maxTorqueLbFt, arrays.torqueLbFt[i], arrays.correctedTorqueLbFt[i]});
    }
    return true;
}

ResultsPanel::TextColours ResultsPanel::textColours(const ThemePalette& palette) {
    // The metrics sit on the child background, the warnings on the window's;
    // every colour must read on both.
    const auto pick = [&palette](const ImVec4& preferred, const ImVec4& fallback) {
        return readableColour(preferred, fallback, {palette.windowBg, palette.panelBg});
    };
    TextColours c;
    c.metricsHeader = pick(kMetricsHeaderColor, palette.accent);
    c.sectionHeader = pick(kSectionHeaderColor, palette.accent);
    c.blockLabel = pick(kYellow, palette.yellow);
    // The peak figures keep the hue of the curve they belong to.
    c.peakPower = pick(kBlue, kBlue);
    c.peakTorque = pick(kGreen, kGreen);
    c.correctedPower = pick(kOrange, kOrange);
    c.correctedTorque = pick(kAmber, kAmber);
    c.warning = pick(kWarningColor, palette.yellow);
    c.note = pick(kGrey, palette.textDisabled);
    return c;
}

ResultsPanel::ResultsPanel(const dyno::DynoResults* currentResults) : results(currentResults) {}

void ResultsPanel::rebuild() {
    plotArrays.clear();
    const auto add = [this](const dyno::DynoResults& source, std::string label) {
        PerResultArrays arrays;
        arrays.label = std::move(label);
        if (!fillArraysFromResults(source, arrays)) return;  // no points: no colour slot
        const std::size_t k = plotArrays.size();
        arrays.color = kCurveColors_[k % kCurveColors_.size()];
        arrays.markerStyle = static_cast<int>((k / kCurveColors_.size()) % 3);
        plotArrays.push_back(std::move(arrays));
    };
    if (results != nullptr) add(*results, kCurrentLabel);
    currentArrays_ = !plotArrays.empty();
    for (const auto& [name, config] : comparisonConfigs) {
        if (config.results != nullptr) add(*config.results, name.empty() ? kUnnamedRunLabel : name);
    }
    if (plotArrays.empty()) {
        xMin = 0.0;
        xMax = 8000.0;
    } else {
        double lo = plotArrays.front().minRpm;
        double hi = plotArrays.front().maxRpm;
        for (const PerResultArrays& a : plotArrays) {
            lo = std::min(lo, a.minRpm);
            hi = std::max(hi, a.maxRpm);
        }
        const double pad = kSpeedPadShare * (hi - lo);
        xMin = lo - pad;
        xMax = hi + pad;
    }
    fitPower_ = fitTorque_ = true;
    dirty = false;
}

void ResultsPanel::fitWhenTogglesChange() {
    const std::array<bool, 4> toggles{showRawPower, showCorrectedPower, showRawTorque, showCorrectedTorque};
    if (toggles == fittedToggles_) return;
    fittedToggles_ = toggles;
    fitPower_ = fitTorque_ = true;
}

plot::PlotRange ResultsPanel::powerAxisRange() const {
    plot::PlotRange range{0.0, 0.0};
    for (const PerResultArrays& a : plotArrays) {
        if (showRawPower) widenWithValues(range, a.powerHp);
        if (showCorrectedPower) widenWithValues(range, a.correctedPowerHp);
    }
    return {kAxisHeadroom * range.min, kAxisHeadroom * range.max};
}

plot::PlotRange ResultsPanel::torqueAxisRange() const {
    plot::PlotRange range{0.0, 0.0};
    for (const PerResultArrays& a : plotArrays) {
        if (showRawTorque) widenWithValues(range, a.torqueLbFt);
        if (showCorrectedTorque) widenWithValues(range, a.correctedTorqueLbFt);
    }
    return {kAxisHeadroom * range.min, kAxisHeadroom * range.max};
}

void ResultsPanel::render() {
    if (dirty) rebuild();
    hoverReadout_.clear();
    // The owner's layout may already have sized the window for its area; a
    // fixed 1000 px would then spill under the neighbouring windows.
    if ((GImGui->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize) == 0) {
        ImGui::SetNextWindowSize(ImVec2(1000.0f, 700.0f), ImGuiCond_FirstUseEver);
    }
    // Larger text than the window was sized for scrolls across, never out of reach.
    if (!ImGui::Begin(kWindowTitle, &open, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::End();
        return;
    }
    elideCutTitle(ImGui::GetCurrentWindow());  // a cut title ends in an ellipsis
    const bool points = hasPoints(results);
    const TextColours colours = textColours(Theme::currentPalette_);
    // At large text the plots come first: beside the figures and under a
    // toolbar of several lines they would be left a strip of the window.
    const bool plotsFirst = ImGui::GetFontSize() > kLargeTextShare * layout::kDesignFontPixels && !toolbarFitsOneLine();
    renderMenuBar(points, plotsFirst);
    if (!plotsFirst) renderToolbar();
    // With the plots first, the run's heading and warnings follow them.
    if (points && !plotsFirst) renderRunHeading(colours);
    if (results != nullptr && !results->warnings.empty() && !(points && plotsFirst)) renderWarnings(colours);
    if (!points) {
        ImGui::PushStyleColor(ImGuiCol_Text, colours.note);
        ImGui::TextWrapped("%s", kNoResultsText);
        ImGui::PopStyleColor();
        ImGui::End();
        return;
    }
    if (plotsFirst) {
        renderPlotsFirst(colours);
        ImGui::End();
        return;
    }
    // The figures ask for their widest label and value beside each other; on
    // a narrow window they get less and wrap, so the graphs keep their share.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float available = ImGui::GetContentRegionAvail().x;
    const float metricsNeed = labelColumnWidth() + ImGui::CalcTextSize(kWidestValue).x + 2.0f * style.WindowPadding.x +
                              style.ScrollbarSize + style.ItemSpacing.x;
    const float graphsWidth = layout::graphsColumnWidth(available, metricsNeed);
    // The columns keep at least one whole plot's height: where the toolbar and
    // the warnings line leave less, the window scrolls down to them. With the
    // legends shown whole that is never more than the window shows at once,
    // so a plot is then whole in view.
    const float onePlot = plot::outsideLegendPlotHeight(legendRowsShown(legendRows())) + 2.0f * style.ItemSpacing.y;
    const float inView = ImGui::GetCurrentWindow()->InnerRect.GetHeight() - 2.0f * style.WindowPadding.y;
    const float columnsHeight =
        std::max(ImGui::GetContentRegionAvail().y, legendsWhole() ? std::min(onePlot, inView) : onePlot);
    if (ImGui::BeginChild("GraphsColumn", ImVec2(graphsWidth, columnsHeight), false,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        renderGraphs();
        layout::clearHorizontalScrollbar();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("MetricsColumn", ImVec2(0.0f, columnsHeight), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        renderMetrics(colours);
        layout::clearHorizontalScrollbar();
    }
    ImGui::EndChild();
    ImGui::End();
}

void ResultsPanel::renderRunHeading(const TextColours& colours) {
    const std::string heading = runHeading(results->metadata);
    if (heading.empty()) return;
    const bool other = loadedEngineDiffers || ofAnotherEngine(*results, loadedEngineName);
    // Wrapped at the window's edge rather than cut: the time at its end is
    // part of what tells one run from another.
    ImGui::PushStyleColor(ImGuiCol_Text, other ? colours.warning : colours.metricsHeader);
    ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
    ImGui::TextUnformatted(((other ? kOtherEngineMark : "") + heading).c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (other && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kOtherEngineTooltip);
    ImGui::Separator();
}

void ResultsPanel::renderWarnings(const TextColours& colours) {
    const std::vector<std::string>& warnings = results->warnings;
    // One line: the count, which opens the whole list, and the first warning
    // cut to the room left, so the plots never move down for a long warning.
    ImGui::PushStyleColor(ImGuiCol_Text, colours.warning);
    ImGui::SetNextItemOpen(warningsListOpen, ImGuiCond_Always);
    warningsListOpen = ImGui::TreeNodeEx("##warnings", ImGuiTreeNodeFlags_NoTreePushOnOpen, "%s",
                                         warnings_line::countLabel(warnings.size()).c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip(warningsListOpen ? "Click to hide the list of warnings" : "Click to show every warning");
    }
    ImGui::SameLine();
    const std::string first = elideToWidth(warnings.front(), ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(first.c_str());
    if (warningsListOpen) {
        // Wrapped at the window's edge: a long warning would widen the window.
        ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
        ImGui::Indent();
        for (const std::string& w : warnings) {
            ImGui::Bullet();
            ImGui::TextUnformatted(w.c_str(), w.c_str() + w.size());
        }
        ImGui::Unindent();
        ImGui::PopTextWrapPos();
    }
    ImGui::PopStyleColor();
    ImGui::Separator();
}

bool ResultsPanel::toolbarFitsOneLine() const {
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto checkbox = [&style](const char* label) {
        return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
    };
    const float separator = 1.0f + style.ItemSpacing.x;
    const float width = ImGui::CalcTextSize("Curve Visibility:").x + checkbox("Raw Power") +
                        checkbox("Corrected Power") + checkbox("Raw Torque") + checkbox("Corrected Torque") +
                        ImGui::CalcTextSize("Add to Comparison").x + 2.0f * style.FramePadding.x +
                        2.0f * separator + 5.0f * style.ItemSpacing.x;
    return width <= ImGui::GetContentRegionAvail().x;
}

void ResultsPanel::renderPlotsFirst(const TextColours& colours) {
    if (!plotArrays.empty()) {
        fitWhenTogglesChange();  // the menu above may have changed them this frame
        // Each plot as tall as the view left below the heading, never taller,
        // so the power plot and its speed axis show whole without scrolling
        // and one scroll brings the torque plot whole; with many runs the
        // legend scrolls rather than the plot growing past the view.
        const float height = std::floor(ImGui::GetContentRegionAvail().y);
        plot::Style& style = plot::getStyle();
        const float usualShare = style.minDataShare;
        style.minDataShare = dataShare(height, legendRows());
        // The value axes' labels name the plots: their large titles would take the curves' room.
        renderCurvePlot(true, height, false);
        ImGui::Spacing();
        renderCurvePlot(false, height, false);
        style.minDataShare = usualShare;
        ImGui::Spacing();
        ImGui::Separator();
    }
    renderRunHeading(colours);
    if (!results->warnings.empty()) renderWarnings(colours);
    renderMetrics(colours);
}

void ResultsPanel::renderMenuBar(bool points, bool togglesInMenu) {
    if (!ImGui::BeginMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        struct Item {
            const char* label;
            ExportKind kind;
        };
        const Item items[] = {{"Export to CSV...", ExportKind::ResultsCsv},
                              {"Export All Runs to CSV...", ExportKind::AllRunsCsv},
                              {"Export to JSON...", ExportKind::ResultsJson}};
        for (const Item& item : items) {
            if (ImGui::MenuItem(item.label, nullptr, false, points) && onExport) onExport(item.kind);
        }
        ImGui::EndMenu();
    }
    if (togglesInMenu) {
        if (ImGui::BeginMenu("Curves")) {
            ImGui::MenuItem("Raw Power", nullptr, &showRawPower);
            ImGui::MenuItem("Corrected Power", nullptr, &showCorrectedPower);
            ImGui::MenuItem("Raw Torque", nullptr, &showRawTorque);
            ImGui::MenuItem("Corrected Torque", nullptr, &showCorrectedTorque);
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("Add to Comparison") && onAddToComparison) onAddToComparison();
    }
    ImGui::EndMenuBar();
}

void ResultsPanel::renderToolbar() {
    // One line where it fits; with larger text or a narrow window the items
    // that would pass the window's edge move to the next line, so all of
    // them, "Add to Comparison" too, stay in reach.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const auto checkboxWidth = [&style](const char* label) {
        return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
    };
    // Beside the last item when `width` (and a separator before it) fits.
    const auto beside = [&](float width, bool separated) {
        const float separator = separated ? 1.0f + style.ItemSpacing.x : 0.0f;
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + separator + width > right) return;
        ImGui::SameLine();
        if (separated) {
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            ImGui::SameLine();
        }
    };
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Curve Visibility:");
    beside(checkboxWidth("Raw Power"), false);
    ImGui::Checkbox("Raw Power", &showRawPower);
    beside(checkboxWidth("Corrected Power"), false);
    ImGui::Checkbox("Corrected Power", &showCorrectedPower);
    beside(checkboxWidth("Raw Torque"), true);
    ImGui::Checkbox("Raw Torque", &showRawTorque);
    beside(checkboxWidth("Corrected Torque"), false);
    ImGui::Checkbox("Corrected Torque", &showCorrectedTorque);
    beside(ImGui::CalcTextSize("Add to Comparison").x + 2.0f * style.FramePadding.x, true);
    if (ImGui::Button("Add to Comparison") && onAddToComparison) onAddToComparison();
    ImGui::Separator();
}

bool ResultsPanel::legendsWhole() const { return plotArrays.size() <= kRunsShownWhole; }

int ResultsPanel::legendRowsShown(int rows) const {
    return legendsWhole() ? rows : std::min(rows, kLegendRowsWithMoreRuns);
}

float ResultsPanel::dataShare(float height, int rows) const {
    const float usual = plot::getStyle().minDataShare;
    const float leastPixels = height > 0.0f ? std::min(1.0f, kLeastDataPixels / height) : 1.0f;
    const float whole = plot::dataShareWithWholeLegend(height, rows);
    if (legendsWhole()) return std::max(whole, std::min(usual, std::max(kLeastShareWithFewRuns, leastPixels)));
    if (whole >= std::max(kLeastShareWithMoreRuns, leastPixels)) return whole;
    return std::max(usual, leastPixels);
}

int ResultsPanel::legendRows() const {
    // The columns the legends took last frame: the width they have does not
    // depend on the plots' height.
    int rows = 1;
    for (const bool power : {true, false}) {
        const int lines = (power ? showRawPower : showRawTorque) + (power ? showCorrectedPower : showCorrectedTorque);
        const int entries = lines * static_cast<int>(plotArrays.size());
        plot::LegendView last;
        const int columns = plot::findLegend(power ? kPowerPlotTitle : kTorquePlotTitle, &last) ? std::max(1, last.columns) : 1;
        rows = std::max(rows, (entries + columns - 1) / columns);
    }
    return rows;
}

void ResultsPanel::renderGraphs() {
    if (plotArrays.empty()) {
        ImGui::Spacing();
        return;
    }
    fitWhenTogglesChange();  // the toolbar above may have changed them this frame
    // The two plots share the column's height, each at least tall enough to
    // keep most of itself for the curves beside a few legend rows; a column
    // too short for that scrolls.
    // With the legends shown whole, a column shorter than one such plot holds
    // one plot at its whole height, its data taking less so that the legend
    // and the labels stay whole. (More runs' legends show the rows the curves
    // leave room for and scroll the rest.)
    const float avail = ImGui::GetContentRegionAvail().y;
    const float shared = std::floor((avail - 2.0f * ImGui::GetStyle().ItemSpacing.y) * 0.5f);
    const int needed = legendRows();
    const int rows = legendRowsShown(needed);
    const float smallest = plot::outsideLegendPlotHeight(rows);
    const float height = std::max(legendsWhole() ? std::min(smallest, std::floor(avail)) : smallest, shared);
    plot::Style& style = plot::getStyle();
    const float usualShare = style.minDataShare;
    style.minDataShare = dataShare(height, needed);
    renderCurvePlot(true, height);
    ImGui::Spacing();
    renderCurvePlot(false, height);
    style.minDataShare = usualShare;
}

void ResultsPanel::renderCurvePlot(bool power, float height, bool titled) {
    if (!plot::beginPlot(power ? kPowerPlotTitle : kTorquePlotTitle, ImVec2(-1.0f, height),
                         plot::PlotFlags_Crosshairs | (titled ? plot::PlotFlags_None : plot::PlotFlags_NoTitle))) {
        return;
    }
    plot::setupAxes("RPM", power ? "Power (HP)" : "Torque (lb-ft)");
    bool& fit = power ? fitPower_ : fitTorque_;
    const plot::PlotRange values = power ? powerAxisRange() : torqueAxisRange();
    plot::setupAxesLimits(xMin, xMax, values.min, values.max, fit ? plot::Cond_Always : plot::Cond_Once);
    fit = false;
    plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
    const bool showRaw = power ? showRawPower : showRawTorque;
    const bool showCorrected = power ? showCorrectedPower : showCorrectedTorque;
    const std::string rawSuffix = power ? " - Raw Power" : " - Raw Torque";
    const std::string correctedSuffix = power ? " - Corrected Power" : " - Corrected Torque";
    // The current run is drawn last, so that where a kept run coincides with
    // it the current one shows; its lines still head the legend.
    int legendIndex = 0;
    for (std::size_t n = 0; n < plotArrays.size(); ++n) {
        const std::size_t i = currentArrays_ ? (n + 1) % plotArrays.size() : n;
        const bool current = currentArrays_ && i == 0;
        const PerResultArrays& a = plotArrays[i];
        const ImVec4 color(a.color[0], a.color[1], a.color[2], a.color[3]);
        const plot::Marker marker = a.markerStyle == 1   ? plot::Marker_Circle
                                    : a.markerStyle == 2 ? plot::Marker_Square
                                                         : plot::Marker_None;
        const std::vector<double>& raw = power ? a.powerHp : a.torqueLbFt;
        const std::vector<double>& corrected = power ? a.correctedPowerHp : a.correctedTorqueLbFt;
        const int count = static_cast<int>(a.rpm.size());
        if (showRaw && !raw.empty()) {
            plot::setNextLineStyle(color, kLineWeight);
            plot::setNextLineDashes(kRawDash, kRawGap);
            plot::setNextMarkerStyle(marker);
            if (current) plot::setNextLegendIndex(legendIndex++);
            plot::plotLine((a.label + rawSuffix).c_str(), a.rpm.data(), raw.data(), count);
        }
        if (showCorrected) {
            plot::setNextLineStyle(color, kLineWeight);
            plot::setNextMarkerStyle(marker);
            if (current) plot::setNextLegendIndex(legendIndex++);
            plot::plotLine((a.label + correctedSuffix).c_str(), a.rpm.data(), corrected.data(), count);
        }
    }
    if (plot::isPlotHovered()) {
        const plot::PlotPoint mouse = plot::getPlotMousePos();
        // The pointer's place on the axes, not a run's value there: said so.
        char text[128];
        std::snprintf(text, sizeof text, power ? "Pointer: %.0f rpm, %.1f hp" : "Pointer: %.0f rpm, %.1f lb-ft",
                      mouse.x, mouse.y);
        hoverReadout_ = text;
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(hoverReadout_.c_str());
        ImGui::EndTooltip();
    }
    plot::endPlot();
}

void ResultsPanel::renderMetrics(const TextColours& colours) const {
    const dyno::DynoResults& r = *results;
    // Headers and labels wrap inside the column rather than pass its edge.
    // The edge is the column's own: in a window that scrolls across, the
    // default wrap point is the widest content, which then never narrows.
    ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
    header("Peak Performance Metrics", colours.metricsHeader);
    ImGui::TextColored(colours.blockLabel, "Uncorrected:");
    ImGui::Spacing();
    row("Peak Power:", &colours.peakPower, "%.1f HP", r.peakPower_W / kWattsPerHp);
    row("@ RPM:", nullptr, "%.0f", r.peakPowerRPM);
    ImGui::Spacing();
    row("Peak Torque:", &colours.peakTorque, "%.1f lb-ft", r.peakTorque_Nm / kNewtonMetresPerLbFt);
    row("@ RPM:", nullptr, "%.0f", r.peakTorqueRPM);
    if (r.correctionFactor != 1.0) {
        gap();
        ImGui::TextColored(colours.blockLabel, "Corrected (%s):", r.correctionStandard.c_str());
        ImGui::Spacing();
        row("Peak Power:", &colours.correctedPower, "%.1f HP", r.peakCorrectedPower_W / kWattsPerHp);
        row("@ RPM:", nullptr, "%.0f", r.peakCorrectedPowerRPM);
        ImGui::Spacing();
        row("Peak Torque:", &colours.correctedTorque, "%.1f lb-ft", r.peakCorrectedTorque_Nm / kNewtonMetresPerLbFt);
        row("@ RPM:", nullptr, "%.0f", r.peakCorrectedTorqueRPM);
        gap();
        row("Correction Factor:", nullptr, "%.4f", r.correctionFactor);
    }
    gap();
    header("Test Statistics", colours.sectionHeader);
    if (!r.dataPoints.empty()) {
        double lo = r.dataPoints.front().rpm;
        double hi = lo;
        for (const dyno::DynoDataPoint& p : r.dataPoints) {
            lo = std::min(lo, p.rpm);
            hi = std::max(hi, p.rpm);
        }
        char range[64];
        std::snprintf(range, sizeof range, "%.0f - %.0f", lo, hi);
        rowText("RPM Range:", nullptr, range);
    }
    const double duration = r.dataPoints.empty() ? 0.0 : r.dataPoints.back().time_s - r.dataPoints.front().time_s;
    row("Duration:", nullptr, "%.2f s", duration);
    rowText("Data Points:", nullptr, std::to_string(r.dataPoints.size()).c_str());
    gap();
    header("Environmental Conditions", colours.sectionHeader);
    row("Pressure:", nullptr, "%.1f kPa", r.ambientPressure_Pa / 1000.0);
    row("Temperature:", nullptr, "%.1f \xC2\xB0" "C", r.ambientTemperature_K - 273.15);
    row("Humidity:", nullptr, "%.1f %%", r.relativeHumidity * 100.0);
    ImGui::PopTextWrapPos();
}

}  // namespace velmok::ui::panels
