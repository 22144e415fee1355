#pragma once

// The arithmetic of plot axes, free of any window: tick choice, the mapping
// between data and pixels, zoom, pan and fit.
#include "ui/plot/plot.hpp"

#include <string>
#include <vector>

namespace velmok::ui::plot::math {

struct Ticks {
    double step = 1.0;   // distance between major ticks
    int decimals = 0;    // digits after the point that tell two ticks apart
    std::vector<double> values;  // major ticks inside the range, ascending
};

// The 1, 2 or 5 times a power of ten nearest above span / targetCount.
double niceStep(double span, int targetCount);

// The next finer step of the 1, 2, 5 series: 5 -> 2 -> 1 -> 0.5.
double finerNiceStep(double step);

// Major ticks of a range; an empty or non-finite range yields no ticks.
Ticks computeTicks(const PlotRange& range, int targetCount);
// Major ticks of a range on the multiples of `step`.
Ticks ticksAtStep(const PlotRange& range, double step);

// "1500", "0.25", "-3"; never "-0".
std::string formatTick(double value, int decimals);

// A range safe to draw: finite, min < max. Equal ends widen by half a unit
// (or half their magnitude), reversed ends swap, non-finite gives 0..1.
PlotRange sanitize(const PlotRange& range);

// Scales the range by `factor` (< 1 zooms in) keeping `anchor` in place.
PlotRange zoomAround(const PlotRange& range, double anchor, double factor);

// Range covering [dataMin, dataMax] with `padding` of its span on each
// side; no data (dataMin > dataMax) keeps `fallback`.
PlotRange fit(double dataMin, double dataMax, double padding, const PlotRange& fallback);

// Linear map between a data range and a pixel span. For a vertical axis
// pass the bottom pixel as pixelAtMin, so larger values go up.
// A polyline cut into dashes: `dash` pixels drawn, `gap` pixels left out,
// measured along the line so the rhythm carries on through its corners and
// through runs of very short segments. A dash or gap of zero or less gives
// the line back whole; fewer than two points give nothing.
std::vector<std::vector<ImVec2>> dashPieces(const std::vector<ImVec2>& line, float dash, float gap);

class AxisTransform {
public:
    AxisTransform(const PlotRange& range, double pixelAtMin, double pixelAtMax);
    double toPixel(double value) const;
    double toData(double pixel) const;
    const PlotRange& range() const { return range_; }

private:
    PlotRange range_;
    double pixelAtMin_;
    double scale_;  // pixels per data unit (signed)
};

}  // namespace velmok::ui::plot::math
