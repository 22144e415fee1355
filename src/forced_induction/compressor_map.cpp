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
    if (upper == lines.begin()) return lookup(upper->second);
    if (upper == lines.end()) return lookup(std::prev(upper)->second);
    const auto lower = std::prev(upper);
    const double sL = lower->first;
    const double sU = upper->first;
    if (std::abs(sL - speed) < 1e-6) return lookup(lower->second);
    const double vL = lookup(lower->second);
    const double vU = lookup(upper->second);
    if (vL < 0.0 || vU < 0.0) return kNoData;
    if (std::abs(sU - sL) < 1e-9) return vL;
    return vL + (speed - sL) / (sU - sL) * (vU - vL);
}

}  // namespace

void CompressorSpeedLine::addPoint(const CompressorMapPoint& point) {
    points.push_back(point);
    std::stable_sort(points.begin(), points.end(),
                     [](const CompressorMapPoint& a, const CompressorMapPoint& b) { return a.flow < b.flow; });
}

double CompressorSpeedLine::getPressureRatio(double flow) const { return lineLookup(points, flow, pressureRatioOf); }

double CompressorSpeedLine::getEfficiency(double flow) const { return lineLookup(points, flow, efficiencyOf); }

void CompressorMap::addPoint(double speed, double flow, double pressureRatio, double efficiency) {
    auto [it, inserted] = lines_.try_emplace(speed);
    if (inserted) it->second.speed = speed;
    it->second.addPoint(CompressorMapPoint{flow, pressureRatio, efficiency, speed});
}

double CompressorMap::getSurgeFlow(double speed) const {
    if (lines_.empty()) return kNoData;
    auto it = lines_.lower_bound(speed);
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
