#pragma once

// Our plot module: line plots drawn with the GUI library's draw list.
//
// Use per frame, on the GUI thread, inside a GUI window:
//
//   if (plot::beginPlot("Power Curve", ImVec2(-1, 300), plot::PlotFlags_Crosshairs)) {
//       plot::setupAxes("RPM", "Power (HP)");
//       plot::setupAxesLimits(0, 8000, 0, 500);          // once per plot id
//       plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
//       plot::setNextLineStyle(color, 2.0f);
//       plot::setNextMarkerStyle(plot::Marker_Circle);
//       plot::plotLine("Current", rpm, hp, count);
//       if (plot::isPlotHovered()) { plot::PlotPoint p = plot::getPlotMousePos(); ... }
//       plot::endPlot();
//   }
//
// Setup calls come first, then series; the first series (or endPlot) fixes
// the layout and handles the mouse. The limits, the user's zoom and pan live
// in the plot context under the plot's id and persist across frames. Series
// data is drawn during the call and never kept, so a caller that guards its
// arrays with a lock only has to hold it for the duration of plotLine.
#include "ui/plot/plot_style.hpp"

#include <imgui.h>

namespace velmok::ui::plot {

struct Context;

Context* createContext();
// Destroys `ctx`, or the current context when null; the current context
// becomes null when it is the one destroyed.
void destroyContext(Context* ctx = nullptr);
Context* getCurrentContext();
void setCurrentContext(Context* ctx);

enum Axis : int { Axis_X1 = 0, Axis_Y1 = 1, Axis_Y2 = 2, Axis_COUNT = 3 };

using PlotFlags = int;
enum PlotFlags_ : int {
    PlotFlags_None = 0,
    PlotFlags_NoTitle = 1 << 0,     // never draw the title text
    PlotFlags_NoLegend = 1 << 1,
    PlotFlags_NoInputs = 1 << 2,    // no zoom, pan or fit by the mouse
    PlotFlags_Crosshairs = 1 << 3,  // crosshair lines at the mouse while hovered
};

using AxisFlags = int;
enum AxisFlags_ : int {
    AxisFlags_None = 0,
    AxisFlags_NoGridLines = 1 << 0,
    AxisFlags_NoTickLabels = 1 << 1,
    AxisFlags_NoLabel = 1 << 2,
};

// When a setup value takes effect: once when the plot id is first seen
// (the user's zoom and pan then persist), or on every frame.
enum Cond : int { Cond_Once = 0, Cond_Always = 1 };

enum Marker : int { Marker_None = 0, Marker_Circle = 1, Marker_Square = 2 };

enum Location : int {
    Location_NorthWest = 0,
    Location_NorthEast,
    Location_SouthWest,
    Location_SouthEast,
};

using LegendFlags = int;
enum LegendFlags_ : int {
    LegendFlags_None = 0,
    // Beside the plot area, not over it: entries in columns of equal width;
    // rows the plot's height leaves no room for scroll with the mouse wheel
    // over the legend or a click on its bar.
    LegendFlags_Outside = 1 << 0,
};

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotRange {
    double min = 0.0;
    double max = 1.0;
    double size() const { return max - min; }
    bool contains(double v) const { return v >= min && v <= max; }
};

// Begins a plot; `size` follows the GUI library's item sizes (<= 0 width
// takes the available width plus the value, 0 height the default height).
// Text before "##" in `titleId` is drawn as the title. Returns false when the
// plot is not visible; call endPlot only after true.
bool beginPlot(const char* titleId, const ImVec2& size = ImVec2(-1.0f, 0.0f),
               PlotFlags flags = PlotFlags_None);
void endPlot();

// Setup: before the first series of the plot.
void setupAxis(Axis axis, const char* label = nullptr, AxisFlags flags = AxisFlags_None);
void setupAxisLimits(Axis axis, double min, double max, Cond cond = Cond_Once);
void setupAxes(const char* xLabel, const char* yLabel, AxisFlags xFlags = AxisFlags_None,
               AxisFlags yFlags = AxisFlags_None);
void setupAxesLimits(double xMin, double xMax, double yMin, double yMax, Cond cond = Cond_Once);
void setupLegend(Location location, LegendFlags flags = LegendFlags_None);

// Series: the Y axis the following series use (Axis_Y1 or Axis_Y2).
void setAxis(Axis yAxis);
// Style of the next series only; auto colour takes the next colour of the
// series colour map, a weight below zero the style's.
void setNextLineStyle(const ImVec4& color = kAutoColor, float weight = -1.0f);
// Dashes for the next series only: `dash` pixels drawn, `gap` left out; its
// legend swatch is dashed alike. Zero or less draws the line solid.
void setNextLineDashes(float dash, float gap);
// Where the next series' legend entry goes among those before it (0 first),
// so a series drawn last, over the others, can still head the legend.
void setNextLegendIndex(int index);
void setNextMarkerStyle(Marker marker, float size = -1.0f, const ImVec4& fill = kAutoColor,
                        float weight = -1.0f, const ImVec4& outline = kAutoColor);
// A line through (xs[i], ys[i]); non-finite points break the line.
void plotLine(const char* label, const double* xs, const double* ys, int count);

// Queries, between beginPlot and endPlot.
bool isPlotHovered();
// Mouse position in plot coordinates of the X axis and `yAxis`
// (Axis_COUNT: the axis chosen by setAxis).
PlotPoint getPlotMousePos(Axis yAxis = Axis_COUNT);
PlotRange getAxisLimits(Axis axis);
// Screen position and size of the data area.
ImVec2 getPlotPos();
ImVec2 getPlotSize();

// Where the data area of a plot with this visible title was last drawn,
// for tests and tools that aim the mouse; false when none was drawn.
bool findPlotArea(const char* title, ImVec2* min, ImVec2* max);

// The limits of `axis` of that plot as last drawn; false when none was drawn.
bool findAxisLimits(const char* title, Axis axis, PlotRange* range);

// The outside legend of that plot as last drawn: its box, the rows it has
// and shows, and the first row shown. False when none was drawn.
struct LegendView {
    ImVec2 min{0.0f, 0.0f};
    ImVec2 max{0.0f, 0.0f};
    int columns = 0;
    int rows = 0;
    int visibleRows = 0;
    int firstRow = 0;
    float plotHeight = 0.0f;  // the whole plot's, for its share
};
bool findLegend(const char* title, LegendView* view);

// The smallest height of a titled plot with X tick labels and an X axis
// label whose data area keeps the style's share of it beside an outside
// legend showing `legendRows` rows, at the current font and style.
float outsideLegendPlotHeight(int legendRows);
// The data share a plot `height` tall can keep with such a legend whole: the
// style's share where it has that height, less in a shorter plot, never below
// a quarter (below that the legend's last rows scroll instead).
float dataShareWithWholeLegend(float height, int legendRows);

}  // namespace velmok::ui::plot
