#pragma once

// The "Results" window: power and torque curves of the current run and of
// the comparison runs, curve toggles, export requests, warnings and a column
// of peak, test and ambient figures. The owner points it at its current
// results, fills comparisonConfigs and sets dirty when the curves must be
// rebuilt; render() only draws and turns clicks into the two callbacks.
#include "dyno/dyno_results.hpp"
#include "ui/export_kind.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"

#include <imgui.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmok::ui::panels {

inline constexpr double kWattsPerHp = 745.69987;
inline constexpr double kNewtonMetresPerLbFt = 1.3558179;

class ResultsPanel {
public:
    struct ComparisonConfig {
        std::string name;
        const dyno::DynoResults* results = nullptr;  // null: skipped
    };

    // The plot data of one run, in display units.
    struct PerResultArrays {
        std::string label;
        std::vector<double> rpm;
        std::vector<double> powerHp;
        std::vector<double> correctedPowerHp;
        std::vector<double> torqueLbFt;
        std::vector<double> correctedTorqueLbFt;
        std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
        int markerStyle = 0;  // 0 none, 1 circle, 2 square
        double minRpm = 0.0;
        double maxRpm = 0.0;
        double maxPowerHp = 0.0;
        double maxTorqueLbFt = 0.0;
    };

    static constexpr std::array<std::array<float, 4>, 6> kCurveColors_{{
        {0.2f, 0.6f, 1.0f, 1.0f},
        {1.0f, 0.4f, 0.2f, 1.0f},
        {0.2f, 1.0f, 0.4f, 1.0f},
        {1.0f, 0.8f, 0.2f, 1.0f},
        {0.8f, 0.4f, 1.0f, 1.0f},
        {1.0f, 0.3f, 0.6f, 1.0f},
    }};

    // The panel's own text colours as the given theme shows them: the
    // dark-look colours where they read on the theme's backgrounds, the
    // theme's counterparts made readable where they do not.
    struct TextColours {
        ImVec4 metricsHeader;  // "Peak Performance Metrics"
        ImVec4 sectionHeader;  // the other section headers
        ImVec4 blockLabel;     // "Uncorrected:", "Corrected (...):"
        ImVec4 peakPower;
        ImVec4 peakTorque;
        ImVec4 correctedPower;
        ImVec4 correctedTorque;
        ImVec4 warning;
        ImVec4 note;
    };
    static TextColours textColours(const ThemePalette& palette);

    explicit ResultsPanel(const dyno::DynoResults* currentResults);

    // Draws the window for one frame (the owner calls it while open is set).
    void render();

    // Rebuilds plotArrays and the speed limits from the results and the
    // comparison runs; render() does it when dirty is set.
    void rebuild();

    // A value axis's range: from 0 to 1.1 times the largest value shown, and
    // down to 1.1 times the smallest when a shown value is below 0 (0..0
    // when none is shown).
    plot::PlotRange powerAxisRange() const;
    plot::PlotRange torqueAxisRange() const;

    const dyno::DynoResults* results;
    bool open = true;
    bool dirty = true;
    bool showRawPower = true;
    bool showCorrectedPower = true;
    bool showRawTorque = true;
    bool showCorrectedTorque = true;
    std::vector<PerResultArrays> plotArrays;
    double xMin = 0.0;
    double xMax = 8000.0;
    std::map<std::string, ComparisonConfig> comparisonConfigs;
    std::function<void(ExportKind)> onExport;
    std::function<void()> onAddToComparison;
    // Name of the engine in the editor; figures of another engine are marked
    // as such. Empty: nothing loaded, nothing marked.
    std::string loadedEngineName;
    // The engine in the editor is not the one the figures were run on (edited
    // since, or another file of the same name): marked like another engine's.
    bool loadedEngineDiffers = false;
    // The whole list of warnings is open under the warnings line (closed
    // until the user clicks the count).
    bool warningsListOpen = false;

    // The tooltip text of the hovered plot in the last frame, empty when
    // no plot was hovered.
    const std::string& hoverReadout() const { return hoverReadout_; }

private:
    std::string hoverReadout_;
    // Each plot fits every shown curve once after the runs or the toggles
    // change; between such changes the user's zoom and pan stay.
    bool fitPower_ = true;
    bool fitTorque_ = true;
    std::array<bool, 4> fittedToggles_{};
    void fitWhenTogglesChange();
    void renderMenuBar(bool hasPoints, bool togglesInMenu);
    void renderToolbar();
    // Whether the toolbar's items fit one line of the window. Where they do
    // not at large text the curve toggles and "Add to Comparison" move to the
    // menu bar and the plots come first, each as tall as the view, the
    // figures below them.
    bool toolbarFitsOneLine() const;
    void renderPlotsFirst(const TextColours& colours);
    void renderWarnings(const TextColours& colours);
    // A line naming the run's engine, test and time, marked when the
    // engine is not the loaded one.
    void renderRunHeading(const TextColours& colours);
    void renderGraphs();
    // Legend rows each plot is made tall enough for beside curves that keep
    // their share, of the `rows` its legend needs.
    int legendRowsShown(int rows) const;
    // Rows each plot's legend needs for every entry.
    int legendRows() const;
    // The share of a plot `height` tall its curves keep: the style's share,
    // less where the whole legend then fits beside curves that keep a quarter
    // of the plot (half with more than two runs); never less than 150 px.
    // `rows` is what the legend needs.
    float dataShare(float height, int rows) const;
    // plotArrays starts with the current run's.
    bool currentArrays_ = false;
    // Few enough runs that every legend entry is meant to show without scrolling.
    bool legendsWhole() const;
    // `titled`: the plot draws its title; without it the value axis's label names it.
    void renderCurvePlot(bool power, float height, bool titled = true);
    void renderMetrics(const TextColours& colours) const;
};

// "engine | test | date time" of a run, from what its metadata holds.
std::string runHeading(const dyno::TestMetadata& metadata);
// Whether a run's figures belong to an engine other than the loaded one.
bool ofAnotherEngine(const dyno::DynoResults& results, const std::string& loadedEngineName);

// False, leaving `arrays` untouched, when the results have no points.
bool fillArraysFromResults(const dyno::DynoResults& results, ResultsPanel::PerResultArrays& arrays);

}  // namespace velmok::ui::panels
