#pragma once

// Look of every plot: sizes, paddings and colours. The theme writes it from
// its palette; the plot module reads it while drawing.
#include <imgui.h>

#include <array>
#include <cstddef>

namespace velmok::ui::plot {

// Colour slots of a plot. A slot left at kAutoColor follows the GUI style
// (text, borders, the series colour of the line) when drawn.
enum PlotCol_ : int {
    PlotCol_Line = 0,       // default line colour (auto: next series colour)
    PlotCol_Fill,           // marker and area fill (auto: the line colour)
    PlotCol_MarkerOutline,  // auto: the line colour
    PlotCol_MarkerFill,     // auto: the line colour
    PlotCol_ErrorBar,       // auto: text colour
    PlotCol_FrameBg,        // background around the plot area
    PlotCol_PlotBg,         // background of the plot area
    PlotCol_PlotBorder,
    PlotCol_LegendBg,
    PlotCol_LegendBorder,
    PlotCol_LegendText,
    PlotCol_TitleText,
    PlotCol_InlayText,
    PlotCol_AxisText,       // axis labels and tick labels
    PlotCol_AxisGrid,
    PlotCol_AxisTick,
    PlotCol_AxisBg,
    PlotCol_AxisBgHovered,
    PlotCol_AxisBgActive,
    PlotCol_Selection,
    PlotCol_Crosshairs,
    PlotCol_COUNT
};

// Marks "derive this colour when drawing" (alpha below zero never occurs in
// a real colour).
inline const ImVec4 kAutoColor{0.0f, 0.0f, 0.0f, -1.0f};

inline bool isAutoColor(const ImVec4& c) { return c.w < 0.0f; }

inline constexpr std::size_t kSeriesColorCount = 10;
using SeriesColormap = std::array<ImVec4, kSeriesColorCount>;

// Our own ten line colours: distinguishable on dark and light backgrounds.
inline const SeriesColormap kDefaultSeriesColormap{{
    {0.30f, 0.55f, 0.85f, 1.0f},  // blue
    {0.90f, 0.50f, 0.20f, 1.0f},  // orange
    {0.35f, 0.70f, 0.35f, 1.0f},  // green
    {0.85f, 0.30f, 0.30f, 1.0f},  // red
    {0.60f, 0.45f, 0.80f, 1.0f},  // violet
    {0.60f, 0.45f, 0.35f, 1.0f},  // brown
    {0.90f, 0.50f, 0.75f, 1.0f},  // pink
    {0.55f, 0.55f, 0.55f, 1.0f},  // grey
    {0.80f, 0.75f, 0.25f, 1.0f},  // olive
    {0.30f, 0.75f, 0.80f, 1.0f},  // cyan
}};

struct Style {
    float lineWeight = 1.0f;       // pixels
    float markerSize = 4.0f;       // radius in pixels
    float markerWeight = 1.0f;     // outline weight in pixels
    float errorBarSize = 5.0f;
    float errorBarWeight = 1.5f;
    float digitalBitHeight = 8.0f;
    float digitalBitGap = 4.0f;
    ImVec2 plotPadding{10.0f, 10.0f};        // frame edge to axes and labels
    ImVec2 labelPadding{5.0f, 5.0f};         // between tick labels and axis labels
    ImVec2 legendPadding{10.0f, 10.0f};      // legend box to plot edge
    ImVec2 legendInnerPadding{5.0f, 5.0f};   // legend box edge to its entries
    ImVec2 legendSpacing{5.0f, 0.0f};        // between legend entries
    // An outside legend never squeezes the data area below this share of the
    // plot's height; entries beyond the rows that leave it scroll.
    float minDataShare = 0.6f;
    ImVec2 plotMinSize{200.0f, 150.0f};      // smallest plot frame
    ImVec2 plotDefaultSize{400.0f, 300.0f};  // size of a plot asked for with 0
    float majorTickLength = 6.0f;
    float minorTickLength = 3.0f;
    float fitPadding = 0.1f;  // share of the data range added around a fit
    SeriesColormap colormap = kDefaultSeriesColormap;
    std::array<ImVec4, PlotCol_COUNT> colors = defaultColors();

    static std::array<ImVec4, PlotCol_COUNT> defaultColors() {
        std::array<ImVec4, PlotCol_COUNT> c{};
        c.fill(kAutoColor);
        return c;
    }
};

// The style of the current plot context (a context must exist).
Style& getStyle();

// Colour of a slot with auto resolved against the current GUI style.
ImVec4 getStyleColor(int slot);

}  // namespace velmok::ui::plot
