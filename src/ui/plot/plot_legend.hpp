#pragma once

// The plot's legend: inside the data area, one entry a row, or outside it
// above the data area in columns, scrolling the rows the plot's height leaves
// no room for.
#include "ui/plot/plot_context.hpp"

namespace velmok::ui::plot {

// Draws the legend of the plot being drawn and keeps its box and rows in `p`
// for the next frame's layout.
void drawLegend(Context& c, PlotState& p, ImDrawList* dl);

}  // namespace velmok::ui::plot
