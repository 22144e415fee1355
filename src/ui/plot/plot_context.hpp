#pragma once

// The plot module's own state, shared by its drawing and its legend; not for
// callers of the module.
#include "ui/plot/plot.hpp"
#include "ui/plot/plot_math.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmok::ui::plot {

struct AxisState {
    PlotRange range{0.0, 1.0};
    std::string label;
    AxisFlags flags = AxisFlags_None;
    bool enabled = false;
    // Data extents met this frame, for a fit.
    double dataMin = std::numeric_limits<double>::infinity();
    double dataMax = -std::numeric_limits<double>::infinity();
};

struct LegendEntry {
    std::string label;
    ImU32 color = 0;
    Marker marker = Marker_None;
    float dash = 0.0f;  // dashed swatch when both are above zero
    float gap = 0.0f;
};

struct PlotState {
    AxisState axes[Axis_COUNT];
    bool initialised = false;  // once-only setup values applied
    bool fitRequested = false;
    bool panning = false;
    ImVec2 legendSize{0.0f, 0.0f};  // last frame's outside legend, for the layout
    int legendFirstRow = 0;         // the outside legend's scroll, in rows
    LegendView legend;              // the outside legend as last drawn
    std::string title;
    ImRect lastArea;
    int lastFrame = -1;
};

struct NextStyle {
    ImVec4 lineColor = kAutoColor;
    float lineWeight = -1.0f;
    float dash = 0.0f;
    float gap = 0.0f;
    Marker marker = Marker_None;
    float markerSize = -1.0f;
    ImVec4 markerFill = kAutoColor;
    float markerWeight = -1.0f;
    ImVec4 markerOutline = kAutoColor;
    int legendIndex = -1;  // where its legend entry goes; below 0 at the end
};

struct AxisTicks {
    math::Ticks ticks;
    std::vector<std::string> labels;
    float maxLabelWidth = 0.0f;
};

struct Context {
    Style style;
    std::unordered_map<ImGuiID, PlotState> plots;

    // The plot between beginPlot and endPlot.
    PlotState* plot = nullptr;
    bool wasInitialised = false;
    PlotFlags flags = PlotFlags_None;
    std::string title;
    ImRect frame;
    ImRect area;  // where the data is drawn
    bool setupDone = false;
    bool itemHovered = false;  // the plot's frame item, as seen at beginPlot
    bool itemActive = false;
    bool hovered = false;      // mouse over the data area
    Axis yAxis = Axis_Y1;
    Location legendLocation = Location_NorthWest;
    LegendFlags legendFlags = LegendFlags_None;
    std::vector<LegendEntry> legend;
    NextStyle next;
    int autoColorIndex = 0;
    AxisTicks ticks[Axis_COUNT];
    std::vector<ImVec2> scratch;
};

// The ticks and labels of an axis `pixels` long at the current font: about
// one per 110 px across or 40 px up, and at least three where labels that
// far apart still stand clear of each other.
AxisTicks makeAxisTicks(const PlotRange& range, float pixels, Axis axis);

// The current context; asserts there is one.
Context& ctx();

void drawMarker(ImDrawList* dl, ImVec2 p, Marker marker, float size, ImU32 fill, ImU32 outline, float weight);

}  // namespace velmok::ui::plot
