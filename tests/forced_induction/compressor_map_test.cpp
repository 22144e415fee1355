#include <gtest/gtest.h>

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
