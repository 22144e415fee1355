#pragma once

#include <map>
#include <vector>

namespace velmok::forced_induction {

// One measured point of a compressor map; flow is the corrected mass flow in
// the map file's unit, efficiency the isentropic efficiency as a fraction.
struct CompressorMapPoint {
    double flow = 0.0;
    double pressureRatio = 0.0;
    double efficiency = 0.0;
    double speed = 0.0;
};

// Points of one shaft speed, kept in ascending flow order.
struct CompressorSpeedLine {
    double speed = 0.0;
    std::vector<CompressorMapPoint> points;

    // Appends the point and keeps the line sorted by flow (stable for ties).
    void addPoint(const CompressorMapPoint& point);

    // Value on the line at a flow, or -1 outside the line's flow range widened
    // by 5 % of its span on each side (inside the margin the end value holds).
    double getPressureRatio(double flow) const;
    double getEfficiency(double flow) const;
};

// Where a compressor runs on its map, read with the map's edges as limits.
struct CompressorOperatingPoint {
    double pressureRatio = 1.0;
    double efficiency = 0.0;
    // 0 on the map, 1 left of the surge line, 2 right of the choke line,
    // 3 below the lowest speed line (all answered from the nearest edge).
    int state = 0;
};

// Speed lines keyed by shaft speed; lookups blend linearly between the two
// lines around the query speed. -1 means the query lies outside the map.
class CompressorMap {
public:
    // Adds a point to the line of its speed, creating the line on first use.
    void addPoint(double speed, double flow, double pressureRatio, double efficiency);

    // The map holding the points, as adding them one by one in this order
    // would make it; in n log n time for n points.
    static CompressorMap fromPoints(std::vector<CompressorMapPoint> points);

    double getSurgeFlow(double speed) const;
    double getPressureRatio(double flow, double speed) const;
    double getEfficiency(double flow, double speed) const;

    // Pressure ratio and efficiency at a flow and speed that never leave the
    // map: a flow outside the surge-to-choke range of the speed is read at the
    // nearer edge, a speed above the highest line on that line, and a speed
    // below the lowest line from that line with the pressure rise scaled by
    // speed squared. Between two lines both are read at the same fraction of
    // their surge-to-choke range, so neither line is read outside its points.
    // An empty map answers pressure ratio 1,
    // efficiency 0 and state 3.
    CompressorOperatingPoint operatingPoint(double flow, double speed) const;

    bool empty() const { return lines_.empty(); }
    const std::map<double, CompressorSpeedLine>& lines() const { return lines_; }

private:
    std::map<double, CompressorSpeedLine> lines_;
};

}  // namespace velmok::forced_induction
