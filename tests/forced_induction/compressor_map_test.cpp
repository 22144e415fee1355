#include <gtest/gtest.h>

#include <iterator>

#include "forced_induction/compressor_map.hpp"

using namespace velmok::forced_induction;

namespace {

// Two speed lines; flows deliberately added out of order.
CompressorMap twoLineMap() {
    CompressorMap m;
    m.addPoint(100000.0, 0.25, 1.8, 0.70);
    m.addPoint(100000.0, 0.05, 2.0, 0.60);
    m.addPoint(100000.0, 0.15, 1.95, 0.74);
    m.addPoint(150000.0, 0.10, 2.8, 0.62);
    m.addPoint(150000.0, 0.20, 2.7, 0.76);
    m.addPoint(150000.0, 0.35, 2.3, 0.68);
    return m;
}

}  // namespace

TEST(CompressorMapTest, LineKeepsFlowOrderAndInterpolatesWithinItsMargin) {
    const auto m = twoLineMap();
    const auto& line = m.lines().at(100000.0);
    ASSERT_EQ(line.points.size(), 3u);
    EXPECT_EQ(line.points.front().flow, 0.05);
    EXPECT_EQ(line.points.back().flow, 0.25);
    EXPECT_EQ(line.speed, 100000.0);
    EXPECT_NEAR(line.getPressureRatio(0.10), 1.975, 1e-12);
    EXPECT_NEAR(line.getEfficiency(0.20), 0.72, 1e-12);
    // Margin of 5 % of the 0.05..0.25 span: 0.04 answers with the end value,
    // 0.035 is outside the map.
    EXPECT_EQ(line.getPressureRatio(0.04), 2.0);
    EXPECT_EQ(line.getPressureRatio(0.035), -1.0);
    EXPECT_EQ(line.getEfficiency(0.26), 0.70);
    EXPECT_EQ(line.getEfficiency(0.27), -1.0);
    EXPECT_EQ(CompressorSpeedLine{}.getPressureRatio(0.1), -1.0);
}

TEST(CompressorMapTest, MapBlendsBetweenSpeedLinesAndUsesEndLinesOutsideThem) {
    const auto m = twoLineMap();
    struct Case {
        double flow, speed, pr;
    };
    for (const Case c : {Case{0.15, 100000.0, 1.95},          // on the lower line, no blending
                         Case{0.15, 150000.0, 2.75},          // on the upper line
                         Case{0.15, 125000.0, 0.5 * (1.95 + 2.75)},
                         Case{0.15, 110000.0, 1.95 + 0.2 * 0.8},
                         Case{0.15, 50000.0, 1.95},           // below the lowest line
                         Case{0.15, 200000.0, 2.75}}) {       // above the highest line
        EXPECT_NEAR(m.getPressureRatio(c.flow, c.speed), c.pr, 1e-12) << c.speed;
    }
    EXPECT_NEAR(m.getEfficiency(0.15, 125000.0), 0.5 * (0.74 + 0.69), 1e-12);
    // The lower line has the flow, the upper line does not: no data.
    EXPECT_EQ(m.getPressureRatio(0.055, 125000.0), -1.0);
    EXPECT_EQ(CompressorMap{}.getPressureRatio(0.1, 1e5), -1.0);
    EXPECT_EQ(CompressorMap{}.getEfficiency(0.1, 1e5), -1.0);
}

TEST(CompressorMapTest, SurgeFlowComesFromTheLineBelowTheQuerySpeed) {
    const auto m = twoLineMap();
    EXPECT_EQ(m.getSurgeFlow(50000.0), 0.05);
    EXPECT_EQ(m.getSurgeFlow(100000.0), 0.05);
    EXPECT_EQ(m.getSurgeFlow(150000.0), 0.05);  // exactly the second line: the first line's
    EXPECT_EQ(m.getSurgeFlow(150001.0), 0.10);
    EXPECT_EQ(CompressorMap{}.getSurgeFlow(1e5), -1.0);
}

// The operating point never leaves the map: between two lines both are read at
// the same fraction of their surge-to-choke range, outside it at the nearer edge.
TEST(CompressorMapTest, OperatingPointReadsTheNearestEdgeOfTheMap) {
    const auto m = twoLineMap();
    struct Case {
        double flow, speed, pressureRatio, efficiency;
        int state;
    };
    const Case cases[] = {
        // Halfway between the lines the surge flow is 0.075: a flow the lower
        // line still has but the upper does not is read on the surge edge of both.
        {0.06, 125000.0, 0.5 * (2.0 + 2.8), 0.5 * (0.60 + 0.62), 1},
        // Halfway along the blended range (0.075..0.30): 0.15 on the lower line,
        // 0.225 on the upper (2.7 - 0.4 / 6, 0.76 - 0.08 / 6).
        {0.1875, 125000.0, 0.5 * (1.95 + 2.7 - 0.4 / 6.0), 0.5 * (0.74 + 0.76 - 0.08 / 6.0), 0},
        // Beyond the choke flow: the choke point.
        {0.50, 150000.0, 2.3, 0.68, 2},
        // Above the highest line: that line.
        {0.20, 200000.0, 2.7, 0.76, 0},
        // Half the lowest line's speed: a quarter of its pressure rise.
        {0.15, 50000.0, 1.0 + 0.95 / 4.0, 0.74, 3},
    };
    for (const Case& c : cases) {
        const CompressorOperatingPoint op = m.operatingPoint(c.flow, c.speed);
        EXPECT_NEAR(op.pressureRatio, c.pressureRatio, 1e-12) << c.flow << " at " << c.speed;
        EXPECT_NEAR(op.efficiency, c.efficiency, 1e-12) << c.flow << " at " << c.speed;
        EXPECT_EQ(op.state, c.state) << c.flow << " at " << c.speed;
    }
    // The plain lookup has no answer for the first case.
    EXPECT_EQ(m.getPressureRatio(0.06, 125000.0), -1.0);
    // Continuous across the lowest line.
    EXPECT_NEAR(m.operatingPoint(0.15, 100000.0 - 1e-6).pressureRatio, 1.95, 1e-9);
    const CompressorOperatingPoint none = CompressorMap{}.operatingPoint(0.1, 1e5);
    EXPECT_EQ(none.pressureRatio, 1.0);
    EXPECT_EQ(none.state, 3);
}

// Built in one sort, the map is the one adding the points in turn makes:
// lines by speed, points by flow, points of equal flow in the order given.
TEST(CompressorMapTest, BuildingFromAllPointsAtOnceMatchesAddingThemInTurn) {
    const CompressorMapPoint points[] = {
        {0.25, 1.8, 0.70, 100000.0}, {0.35, 2.3, 0.68, 150000.0}, {0.05, 2.0, 0.60, 100000.0},
        {0.15, 1.95, 0.74, 100000.0}, {0.15, 1.90, 0.71, 100000.0}, {0.10, 2.8, 0.62, 150000.0},
        {0.08, 1.2, 0.65, 50000.0},   {0.02, 1.3, 0.60, 50000.0},
    };
    CompressorMap added;
    for (const auto& p : points) added.addPoint(p.speed, p.flow, p.pressureRatio, p.efficiency);
    const CompressorMap built = CompressorMap::fromPoints({std::begin(points), std::end(points)});
    ASSERT_EQ(built.lines().size(), added.lines().size());
    for (const auto& [speed, line] : added.lines()) {
        const auto& other = built.lines().at(speed);
        EXPECT_EQ(other.speed, speed);
        ASSERT_EQ(other.points.size(), line.points.size());
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            EXPECT_EQ(other.points[i].flow, line.points[i].flow);
            EXPECT_EQ(other.points[i].pressureRatio, line.points[i].pressureRatio);
        }
    }
    // Half way in speed between the upper two lines, a quarter into each
    // line's surge-to-choke range (0.10 on the lower, 0.1625 on the upper):
    // the mean of the two lines' values there.
    const double surge = 0.5 * (0.05 + 0.10), choke = 0.5 * (0.25 + 0.35);
    const auto op = built.operatingPoint(surge + 0.25 * (choke - surge), 125000.0);
    EXPECT_EQ(op.state, 0);
    EXPECT_NEAR(op.pressureRatio, 0.5 * (1.975 + 2.675), 1e-12);
}
