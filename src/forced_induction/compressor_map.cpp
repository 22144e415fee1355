/*
 * Stores measured compressor points as speed lines and interpolates pressure ratio and efficiency
 * from them. Points enter singly or as a batch, and both ways leave a line sorted by flow; the
 * binary searches need that order, and so does reading surge and choke off the first and last
 * points. The get functions read neighbouring lines at the same flow and answer -1 without data.
 * The operating point reads them at the same fraction of their ranges and reports limits through a
 * state.
 */
#include "forced_induction/compressor_map.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmok::forced_induction {

namespace {

constexpr double kNoData = -1.0;

template <typename Field>
double lineLookup(const std::vector<CompressorMapPoint>& pts, double flow, Field field) {
    if (pts.empty()) return kNoData;
    const double first = pts.front().flow;
    const double last = pts.back().flow;
    const double margin = 0.05 * (last - first);
    // The negated range test makes a NaN flow return no data. Flows from 0.1 to 0.3 give a margin
    // of 0.01, so 0.095 passes and reads the first point. A single point has no margin and answers
    // only at its exact flow.
    if (!(flow >= first - margin && flow <= last + margin)) return kNoData;
    if (pts.size() == 1) return field(pts.front());
    const auto it = std::lower_bound(pts.begin(), pts.end(), flow,
                                     [](const CompressorMapPoint& p, double f) { return p.flow < f; });
    if (it == pts.begin()) return field(pts.front());
    if (it == pts.end()) return field(pts.back());
    const auto& hi = *it;
    const auto& lo = *std::prev(it);
    if (std::abs(hi.flow - lo.flow) < 1e-9) return field(lo);
    return field(lo) + (flow - lo.flow) / (hi.flow - lo.flow) * (field(hi) - field(lo));
}

double pressureRatioOf(const CompressorMapPoint& p) { return p.pressureRatio; }
double efficiencyOf(const CompressorMapPoint& p) { return p.efficiency; }

template <typename LineLookup>
double mapLookup(const std::map<double, CompressorSpeedLine>& lines, double speed, LineLookup lookup) {
    if (lines.empty()) return kNoData;
    const auto upper = lines.lower_bound(speed);
    // Speeds outside the lines are read on the nearest end line without scaling.
    if (upper == lines.begin()) return lookup(upper->second);
    if (upper == lines.end()) return lookup(std::prev(upper)->second);
    const auto lower = std::prev(upper);
    const double sL = lower->first;
    const double sU = upper->first;
    if (std::abs(sL - speed) < 1e-6) return lookup(lower->second);
    const double vL = lookup(lower->second);
    const double vU = lookup(upper->second);
    // Blending the -1 marker would yield a believable number: -1 and 2 halfway give 0.5. Both
    // lines must therefore cover the flow.
    if (vL < 0.0 || vU < 0.0) return kNoData;
    if (std::abs(sU - sL) < 1e-9) return vL;
    return vL + (speed - sL) / (sU - sL) * (vU - vL);
}

// Reads a line at a fraction of its surge-to-choke flow range (0 surge, 1 choke).
CompressorMapPoint readAtFraction(const CompressorSpeedLine& line, double fraction) {
    const auto& pts = line.points;
    // The line must hold a point. A fraction of 1 can round just past the last flow, which the
    // lookup's margin absorbs.
    const double flow = pts.front().flow + fraction * (pts.back().flow - pts.front().flow);
    CompressorMapPoint out{flow, lineLookup(pts, flow, pressureRatioOf), lineLookup(pts, flow, efficiencyOf),
                           line.speed};
    return out;
}

}  // namespace

CompressorOperatingPoint CompressorMap::operatingPoint(double flow, double speed) const {
    CompressorOperatingPoint out{1.0, 0.0, 3};
    // Every line holds a point: lines are made only by adding one.
    if (lines_.empty()) return out;
    const CompressorSpeedLine& lowest = lines_.begin()->second;
    const CompressorSpeedLine& highest = lines_.rbegin()->second;

    // The two lines around the speed (one line when outside or on a line),
    // found by a search so a map of many lines answers as fast as a small one.
    const CompressorSpeedLine* lower = &lowest;
    const CompressorSpeedLine* upper = &lowest;
    double blend = 0.0;
    if (speed >= highest.speed) {
        lower = upper = &highest;
    } else if (speed > lowest.speed) {
        const auto above = lines_.lower_bound(speed);
        upper = &above->second;
        lower = above->first == speed ? upper : &std::prev(above)->second;
        if (upper->speed > lower->speed) blend = (speed - lower->speed) / (upper->speed - lower->speed);
    }
    // The limits are blended like the values. With lines spanning 0.1 to 0.3 and 0.2 to 0.4 and a
    // speed halfway between, surge is 0.15 and choke 0.35; a flow of 0.25 is fraction 0.5, so the
    // lines are read at 0.2 and 0.3.
    const double surge = lower->points.front().flow + blend * (upper->points.front().flow - lower->points.front().flow);
    const double choke = lower->points.back().flow + blend * (upper->points.back().flow - lower->points.back().flow);
    double fraction = 0.0;
    out.state = 0;
    if (flow < surge) {
        out.state = 1;
    } else if (flow > choke) {
        out.state = 2;
        fraction = 1.0;
    } else if (choke > surge) {
        // When surge and choke coincide, as with single-point lines, the fraction stays 0 and this
        // division is skipped.
        fraction = (flow - surge) / (choke - surge);
    }
    const CompressorMapPoint lo = readAtFraction(*lower, fraction);
    const CompressorMapPoint hi = readAtFraction(*upper, fraction);
    out.pressureRatio = lo.pressureRatio + blend * (hi.pressureRatio - lo.pressureRatio);
    out.efficiency = lo.efficiency + blend * (hi.efficiency - lo.efficiency);
    if (speed < lowest.speed) {
        // Below the measured lines the pressure rise falls with speed squared.
        const double s = speed > 0.0 ? speed / lowest.speed : 0.0;
        // At half the lowest speed, a ratio of 1.4 becomes 1 + 0.4 * 0.25 = 1.1. Efficiency stays
        // as read, and state 3 replaces a surge or choke state.
        out.pressureRatio = 1.0 + (out.pressureRatio - 1.0) * s * s;
        out.state = 3;
    }
    return out;
}

void CompressorSpeedLine::addPoint(const CompressorMapPoint& point) {
    // After the points of equal flow, so ties keep the order they came in.
    const auto at = std::upper_bound(points.begin(), points.end(), point.flow,
                                     [](double f, const CompressorMapPoint& p) { return f < p.flow; });
    points.insert(at, point);
}

double CompressorSpeedLine::getPressureRatio(double flow) const { return lineLookup(points, flow, pressureRatioOf); }

double CompressorSpeedLine::getEfficiency(double flow) const { return lineLookup(points, flow, efficiencyOf); }

void CompressorMap::addPoint(double speed, double flow, double pressureRatio, double efficiency) {
    auto [it, inserted] = lines_.try_emplace(speed);
    // A new line starts with speed 0, and operatingPoint blends with this field rather than the
    // map key, so the two must agree.
    if (inserted) it->second.speed = speed;
    it->second.addPoint(CompressorMapPoint{flow, pressureRatio, efficiency, speed});
}

CompressorMap CompressorMap::fromPoints(std::vector<CompressorMapPoint> points) {
    // One sort instead of an insertion per point: what adding the points in
    // this order gives, in n log n however the file orders its rows.
    // A file written line by line is in order already: the check costs one pass.
    const auto before = [](const CompressorMapPoint& a, const CompressorMapPoint& b) {
        return a.speed < b.speed || (a.speed == b.speed && a.flow < b.flow);
    };
    // The sort has to be stable so that points of equal speed and flow keep their input order, as
    // addPoint keeps them.
    if (!std::is_sorted(points.begin(), points.end(), before)) std::stable_sort(points.begin(), points.end(), before);
    CompressorMap map;
    for (auto first = points.begin(); first != points.end();) {
        auto end = first;
        while (end != points.end() && end->speed == first->speed) ++end;
        // Speeds arrive in ascending order, so the end hint fits and spares a search for the
        // position.
        auto it = map.lines_.emplace_hint(map.lines_.end(), first->speed, CompressorSpeedLine{});
        it->second.speed = first->speed;
        it->second.points.assign(first, end);
        first = end;
    }
    return map;
}

double CompressorMap::getSurgeFlow(double speed) const {
    if (lines_.empty()) return kNoData;
    auto it = lines_.lower_bound(speed);
    // Steps to the line below the speed without blending: at 110000 between lines of 100000 and
    // 120000, the 100000 line answers.
    if (it != lines_.begin()) it = std::prev(it);
    const auto& pts = it->second.points;
    return pts.empty() ? kNoData : pts.front().flow;
}

double CompressorMap::getPressureRatio(double flow, double speed) const {
    return mapLookup(lines_, speed, [flow](const CompressorSpeedLine& l) { return l.getPressureRatio(flow); });
}

double CompressorMap::getEfficiency(double flow, double speed) const {
    return mapLookup(lines_, speed, [flow](const CompressorSpeedLine& l) { return l.getEfficiency(flow); });
}

}  // namespace velmok::forced_induction
