#pragma once

#include "ui/plot/plot.hpp"

namespace velmok::test {

// The room a Results plot keeps for its curves beside the legend of many
// runs: 60 % of the plot with the legend's other rows scrolling, or half of
// it beside the whole legend; at large text, where each plot is as tall as
// the view, at least 150 px. Never less than 150 px where the plot's 60 %
// would hold that.
inline bool curvesKeepTheirRoom(const ui::plot::LegendView& legend, float dataHeight, bool plotsFirst) {
    const float plot = legend.plotHeight;
    if (dataHeight < 150.0f && 0.6f * plot >= 150.0f) return false;
    if (dataHeight >= 0.6f * plot) return true;
    if (legend.visibleRows == legend.rows && dataHeight >= 0.5f * plot) return true;
    return plotsFirst && dataHeight >= 150.0f;
}

}  // namespace velmok::test
