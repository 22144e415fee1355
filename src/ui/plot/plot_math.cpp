/*
 * Works out the numbers behind a plot: round tick steps and their labels, repaired, zoomed and
 * fitted ranges, the map between values and pixels, and dashed lines. computeTicks gets a step
 * from niceStep and hands it to ticksAtStep, whose decimals then suit formatTick. AxisTransform
 * sanitizes its range first, so equal or reversed ends are mended before it divides by the span.
 * The functions share no state.
 */
#include "ui/plot/plot_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmok::ui::plot::math {

namespace {
constexpr int kMaxTicks = 200;
}

// Rounds the raw step up: span 700 with 5 ticks gives raw 140, magnitude 100 and fraction 1.4, so
// the step is 200. The negated test also catches NaN.
double niceStep(double span, int targetCount) {
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / std::max(1, targetCount);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    double nice = 10.0;
    // The tolerance keeps 2e-4 / 1e-4 = 2.0000000000000004 at 2.
    if (fraction <= 1.0 + 1e-9) nice = 1.0;
    else if (fraction <= 2.0 + 1e-9) nice = 2.0;
    else if (fraction <= 5.0 + 1e-9) nice = 5.0;
    return nice * magnitude;
}

double finerNiceStep(double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return step;
    // If log10(0.001) landed just below -3, floor would give -4 and the fraction 10, and the
    // result would be 0.0002 instead of 0.0005. The tolerance prevents that.
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double fraction = step / magnitude;
    if (fraction > 2.0 + 1e-9) return 2.0 * magnitude;
    if (fraction > 1.0 + 1e-9) return magnitude;
    return 0.5 * magnitude;
}

Ticks computeTicks(const PlotRange& range, int targetCount) {
    if (!std::isfinite(range.min) || !std::isfinite(range.max) || !(range.max > range.min)) {
        return Ticks{};
    }
    return ticksAtStep(range, niceStep(range.size(), targetCount));
}

Ticks ticksAtStep(const PlotRange& range, double step) {
    Ticks ticks;
    if (!std::isfinite(range.min) || !std::isfinite(range.max) || !(range.max > range.min) || !(step > 0.0) ||
        !std::isfinite(step)) {
        return ticks;
    }
    // Set before the early return below, so step and decimals hold even when the list stays empty.
    ticks.step = step;
    // A step of 0.05 has a floored logarithm of -2 and gets two decimals; 50 gets none.
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(ticks.step) + 1e-9)));
    // Both ends are counted in whole steps. The tolerance keeps a tick lying on an end: 0.3 / 0.1
    // is 2.9999999999999996, which floor alone would take to 2.
    const double first = std::ceil(range.min / ticks.step - 1e-9);
    const double last = std::floor(range.max / ticks.step + 1e-9);
    // Far from zero a tiny range may hold no step that doubles can tell apart.
    if (!(last >= first) || last - first > kMaxTicks) return ticks;
    const int count = static_cast<int>(last - first);
    for (int k = 0; k <= count; ++k) {
        // Multiplying afresh for each tick keeps rounding errors from adding up along the axis.
        double v = (first + k) * ticks.step;
        if (std::abs(v) < ticks.step * 1e-9) v = 0.0;
        ticks.values.push_back(v);
    }
    return ticks;
}

std::string formatTick(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 12), value);
    std::string text(buf);
    // A small negative value can round to zero: -0.001 at two decimals prints "-0.00", which loses
    // its sign here.
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
    return text;
}

PlotRange sanitize(const PlotRange& range) {
    if (!std::isfinite(range.min) || !std::isfinite(range.max)) return PlotRange{0.0, 1.0};
    PlotRange r = range;
    if (r.min > r.max) std::swap(r.min, r.max);
    const double magnitude = std::max(std::abs(r.min), std::abs(r.max));
    // Ends that doubles cannot separate into pixels count as equal.
    if (r.max - r.min <= magnitude * 1e-12) {
        // 100..100 becomes 50..150, and 0..0 becomes -0.5..0.5.
        const double half = magnitude > 0.0 ? magnitude * 0.5 : 0.5;
        r.min -= half;
        r.max += half;
    }
    return r;
}

PlotRange zoomAround(const PlotRange& range, double anchor, double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return range;
    const PlotRange r{anchor + (range.min - anchor) * factor, anchor + (range.max - anchor) * factor};
    // Refuse a zoom that would collapse or overflow the range.
    if (!std::isfinite(r.min) || !std::isfinite(r.max)) return range;
    const double magnitude = std::max(std::abs(r.min), std::abs(r.max));
    // Stricter than the 1e-12 limit in sanitize, so an accepted zoom is not widened again when
    // drawn.
    if (r.max - r.min <= magnitude * 1e-10) return range;
    return r;
}

PlotRange fit(double dataMin, double dataMax, double padding, const PlotRange& fallback) {
    if (!(dataMin <= dataMax) || !std::isfinite(dataMin) || !std::isfinite(dataMax)) return fallback;
    // Padding is a share of the span and would add nothing to a single value, so sanitize widens
    // it.
    if (dataMax == dataMin) return sanitize(PlotRange{dataMin, dataMax});
    const double pad = (dataMax - dataMin) * std::max(0.0, padding);
    return PlotRange{dataMin - pad, dataMax + pad};
}

// scale_ reads range_, which is ready because the class declares it earlier.
AxisTransform::AxisTransform(const PlotRange& range, double pixelAtMin, double pixelAtMax)
    : range_(sanitize(range)), pixelAtMin_(pixelAtMin),
      scale_((pixelAtMax - pixelAtMin) / (range_.max - range_.min)) {}

double AxisTransform::toPixel(double value) const {
    return pixelAtMin_ + (value - range_.min) * scale_;
}

double AxisTransform::toData(double pixel) const {
    if (scale_ == 0.0) return range_.min;
    return range_.min + (pixel - pixelAtMin_) / scale_;
}

std::vector<std::vector<ImVec2>> dashPieces(const std::vector<ImVec2>& line, float dash, float gap) {
    std::vector<std::vector<ImVec2>> pieces;
    if (line.size() < 2) return pieces;
    if (!(dash > 0.0f) || !(gap > 0.0f)) {
        pieces.push_back(line);
        return pieces;
    }
    bool drawing = true;
    float left = dash;  // of the current dash or gap
    std::vector<ImVec2> piece{line.front()};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const ImVec2 a = line[i - 1];
        const ImVec2 b = line[i];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        float at = 0.0f;
        // With dash 4 and gap 2, a 10 pixel segment yields 0..4 and 6..10. A zero-length segment
        // never enters the loop, so `t` does not divide by zero.
        while (length - at > left) {
            at += left;
            const float t = at / length;
            const ImVec2 cut(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            if (drawing) {
                piece.push_back(cut);
                pieces.push_back(std::move(piece));
                piece.clear();
                left = gap;
            } else {
                piece.push_back(cut);
                left = dash;
            }
            drawing = !drawing;
        }
        // The unused rest of the dash or gap passes to the next segment.
        left -= length - at;
        if (drawing) piece.push_back(b);
    }
    if (drawing && piece.size() >= 2) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace velmok::ui::plot::math
