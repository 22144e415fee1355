#include "ui/plot/plot_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace m = velmok::ui::plot::math;
using velmok::ui::plot::PlotRange;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(PlotTicks, StepsAreOneTwoOrFiveTimesAPowerOfTenFromMilliToMega) {
    struct Case {
        double span;
        int target;
        double step;
    };
    // span / target rounded up to the next 1, 2 or 5 decade step.
    const Case cases[] = {
        {1e-3, 5, 2e-4}, {0.01, 4, 5e-3}, {1.0, 5, 0.2}, {3.0, 10, 0.5}, {800.0, 16, 50.0},
        {7000.0, 7, 1000.0}, {7000.0, 6, 2000.0}, {1e6, 5, 2e5}, {1e6, 3, 5e5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(m::niceStep(c.span, c.target), c.step, c.step * 1e-9) << c.span << " / " << c.target;
    }
}

TEST(PlotTicks, TicksCoverTheRangeOnMultiplesOfTheStep) {
    const m::Ticks rpm = m::computeTicks(PlotRange{1000.0, 7000.0}, 7);
    ASSERT_EQ(rpm.values.size(), 7u);
    EXPECT_DOUBLE_EQ(rpm.values.front(), 1000.0);
    EXPECT_DOUBLE_EQ(rpm.values.back(), 7000.0);
    EXPECT_EQ(rpm.decimals, 0);

    // Milli range: 0.0002 steps need four decimals to tell ticks apart.
    const m::Ticks milli = m::computeTicks(PlotRange{0.0, 1e-3}, 5);
    ASSERT_EQ(milli.values.size(), 6u);
    EXPECT_EQ(milli.decimals, 4);
    EXPECT_EQ(m::formatTick(milli.values[3], milli.decimals), "0.0006");

    // A range across zero has an exact zero tick, written without a sign.
    const m::Ticks across = m::computeTicks(PlotRange{-0.3, 0.3}, 6);
    bool sawZero = false;
    for (double v : across.values) {
        if (v == 0.0) sawZero = true;
        EXPECT_GE(v, -0.3 - 1e-12);
        EXPECT_LE(v, 0.3 + 1e-12);
    }
    EXPECT_TRUE(sawZero);
    EXPECT_EQ(m::formatTick(-1e-17, 1), "0.0");

    const m::Ticks mega = m::computeTicks(PlotRange{0.0, 1e6}, 5);
    EXPECT_EQ(m::formatTick(mega.values.back(), mega.decimals), "1000000");
}

TEST(PlotTicks, DegenerateRangesGiveNoTicksAndNoNaN) {
    const PlotRange ranges[] = {{5.0, 5.0}, {0.0, 0.0}, {kNaN, 1.0}, {0.0, kInf}, {3.0, 1.0}};
    for (const PlotRange& r : ranges) EXPECT_TRUE(m::computeTicks(r, 5).values.empty());
    // Far from zero, a span below double resolution yields no endless loop.
    EXPECT_LE(m::computeTicks(PlotRange{1e15, 1e15 + 0.5}, 10).values.size(), 201u);
}

TEST(PlotRanges, SanitizeWidensEqualEndsSwapsReversedAndReplacesNonFinite) {
    struct Case {
        PlotRange in;
        PlotRange out;
    };
    const Case cases[] = {
        {{0.0, 0.0}, {-0.5, 0.5}},     // all toggles off: value axis 0 to 0
        {{200.0, 200.0}, {100.0, 300.0}},
        {{-4.0, -4.0}, {-6.0, -2.0}},
        {{10.0, 2.0}, {2.0, 10.0}},
        {{kNaN, 1.0}, {0.0, 1.0}},
        {{-kInf, kInf}, {0.0, 1.0}},
        {{1000.0, 7000.0}, {1000.0, 7000.0}},
    };
    for (const Case& c : cases) {
        const PlotRange r = m::sanitize(c.in);
        EXPECT_DOUBLE_EQ(r.min, c.out.min) << c.in.min << ".." << c.in.max;
        EXPECT_DOUBLE_EQ(r.max, c.out.max) << c.in.min << ".." << c.in.max;
    }
}

TEST(PlotRanges, ZoomKeepsTheAnchorAndReverses) {
    const PlotRange r = m::zoomAround(PlotRange{0.0, 10.0}, 2.0, 0.5);
    EXPECT_DOUBLE_EQ(r.min, 1.0);
    EXPECT_DOUBLE_EQ(r.max, 6.0);
    // The anchor sits at the same share of the range before and after.
    EXPECT_DOUBLE_EQ((2.0 - r.min) / r.size(), 0.2);
    const PlotRange back = m::zoomAround(r, 2.0, 2.0);
    EXPECT_DOUBLE_EQ(back.min, 0.0);
    EXPECT_DOUBLE_EQ(back.max, 10.0);
    // Zooming into nothing or out to infinity is refused.
    const PlotRange tiny = m::zoomAround(PlotRange{0.0, 1.0}, 0.5, 1e-300);
    EXPECT_DOUBLE_EQ(tiny.size(), 1.0);
    const PlotRange huge = m::zoomAround(PlotRange{0.0, 1e300}, 0.0, 1e300);
    EXPECT_DOUBLE_EQ(huge.max, 1e300);
    EXPECT_DOUBLE_EQ(m::zoomAround(PlotRange{0.0, 1.0}, 0.5, kNaN).max, 1.0);
}

TEST(PlotRanges, FitPadsTheDataAndKeepsTheOldLimitsWithoutData) {
    const PlotRange f = m::fit(1000.0, 7000.0, 0.05, PlotRange{0.0, 1.0});
    EXPECT_DOUBLE_EQ(f.min, 700.0);
    EXPECT_DOUBLE_EQ(f.max, 7300.0);
    const PlotRange none = m::fit(kInf, -kInf, 0.05, PlotRange{3.0, 4.0});
    EXPECT_DOUBLE_EQ(none.min, 3.0);
    EXPECT_DOUBLE_EQ(none.max, 4.0);
    const PlotRange flat = m::fit(0.0, 0.0, 0.05, PlotRange{3.0, 4.0});
    EXPECT_LT(flat.min, 0.0);
    EXPECT_GT(flat.max, 0.0);
}

TEST(PlotTransform, MapsDataToPixelsBothWaysWithLargerValuesUp) {
    // Vertical: 0 at the bottom pixel 400, 800 at the top pixel 100.
    const m::AxisTransform y(PlotRange{0.0, 800.0}, 400.0, 100.0);
    EXPECT_DOUBLE_EQ(y.toPixel(0.0), 400.0);
    EXPECT_DOUBLE_EQ(y.toPixel(800.0), 100.0);
    EXPECT_DOUBLE_EQ(y.toPixel(200.0), 325.0);
    EXPECT_DOUBLE_EQ(y.toData(250.0), 400.0);
    // A second axis over the same pixels with its own range.
    const m::AxisTransform y2(PlotRange{-50.0, 50.0}, 400.0, 100.0);
    EXPECT_DOUBLE_EQ(y2.toPixel(0.0), 250.0);
    EXPECT_DOUBLE_EQ(y2.toData(100.0), 50.0);
    // Horizontal: left to right.
    const m::AxisTransform x(PlotRange{1000.0, 7000.0}, 60.0, 660.0);
    EXPECT_DOUBLE_EQ(x.toPixel(4000.0), 360.0);
    // A zero range maps to finite pixels.
    const m::AxisTransform flat(PlotRange{0.0, 0.0}, 400.0, 100.0);
    EXPECT_TRUE(std::isfinite(flat.toPixel(0.0)));
    EXPECT_DOUBLE_EQ(flat.toPixel(0.0), 250.0);
    EXPECT_TRUE(std::isfinite(flat.toData(123.0)));
}

TEST(PlotDashes, CutTheLineByLengthAcrossCornersAndShortSegments) {
    using velmok::ui::plot::math::dashPieces;
    const auto near = [](ImVec2 a, ImVec2 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; };

    // A straight 32 px line, dash 10, gap 5: drawn 0-10, 15-25 and the start of a dash, 30-32.
    const auto straight = dashPieces({ImVec2(0, 0), ImVec2(32, 0)}, 10.0f, 5.0f);
    ASSERT_EQ(straight.size(), 3u);
    EXPECT_TRUE(near(straight[0].front(), ImVec2(0, 0)) && near(straight[0].back(), ImVec2(10, 0)));
    EXPECT_TRUE(near(straight[1].front(), ImVec2(15, 0)) && near(straight[1].back(), ImVec2(25, 0)));
    EXPECT_TRUE(near(straight[2].front(), ImVec2(30, 0)) && near(straight[2].back(), ImVec2(32, 0)));

    // A dash that turns a corner keeps the corner point: 0,0 -> 6,0 -> 6,8.
    const auto corner = dashPieces({ImVec2(0, 0), ImVec2(6, 0), ImVec2(6, 8)}, 10.0f, 5.0f);
    ASSERT_EQ(corner.size(), 1u);
    ASSERT_EQ(corner[0].size(), 3u);
    EXPECT_TRUE(near(corner[0][1], ImVec2(6, 0)));
    EXPECT_TRUE(near(corner[0][2], ImVec2(6, 4)));

    // One-pixel steps (as dense data draws) still give dashes of 10 and gaps of 5.
    std::vector<ImVec2> dense;
    for (int x = 0; x <= 45; ++x) dense.emplace_back(static_cast<float>(x), 0.0f);
    const auto steps = dashPieces(dense, 10.0f, 5.0f);
    ASSERT_EQ(steps.size(), 3u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(steps[i].front().x, 15.0f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(steps[i].back().x, 15.0f * static_cast<float>(i) + 10.0f, 1e-3f);
    }

    // No dash or gap: the line whole; too few points: nothing.
    EXPECT_EQ(dashPieces(dense, 0.0f, 5.0f).size(), 1u);
    EXPECT_EQ(dashPieces(dense, 0.0f, 5.0f)[0].size(), dense.size());
    EXPECT_TRUE(dashPieces({ImVec2(1, 1)}, 10.0f, 5.0f).empty());
}
