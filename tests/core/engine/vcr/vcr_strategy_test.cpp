#include "core/engine/vcr/vcr_strategy.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vcr = velmok::core::engine::vcr;

TEST(LoadMapStrategy, BlendsFromLowToHighLoadRatioAcrossTheTransitionBand) {
    vcr::LoadMapStrategy map(14.0, 8.0, 0.5, 8.0, 14.0);
    struct Case {
        double load;
        double expected;
    };
    // Half-cosine blend over [0.25, 0.75]; outside it the end ratios hold.
    for (const Case c : {Case{0.0, 14.0}, Case{0.25, 14.0}, Case{0.5, 11.0}, Case{0.75, 8.0},
                         Case{1.3, 8.0}, Case{-0.4, 14.0}, Case{0.375, 14.0 - 6.0 * (1 - 0.7071067811865476) / 2}}) {
        EXPECT_NEAR(map.computeTargetCR(3000.0, c.load, 0.0), c.expected, 1e-9) << c.load;
    }
}

TEST(LoadMapStrategy, BandEdgesStopAtZeroAndFullLoadAndRatiosAreClamped) {
    // Transition 0.1: lower edge 0, so any positive load already blends.
    vcr::LoadMapStrategy early(14.0, 8.0, 0.1, 8.0, 14.0);
    EXPECT_LT(early.computeTargetCR(0.0, 0.01, 0.0), 14.0);
    // Transition 0.9: upper edge at full load, reached exactly at load 1.
    vcr::LoadMapStrategy late(14.0, 8.0, 0.9, 8.0, 14.0);
    EXPECT_GT(late.computeTargetCR(0.0, 0.99, 0.0), 8.0);
    EXPECT_DOUBLE_EQ(late.computeTargetCR(0.0, 1.0, 0.0), 8.0);
    // A low-load ratio above the maximum is clamped to it.
    vcr::LoadMapStrategy clamped(16.0, 8.0, 0.5, 8.0, 13.0);
    EXPECT_DOUBLE_EQ(clamped.computeTargetCR(0.0, 0.1, 0.0), 13.0);
}

TEST(KnockReactiveStrategy, OffsetFallsByStepOnKnockAndRecoversButNeverAboveZero) {
    auto inner = std::make_unique<vcr::LoadMapStrategy>(14.0, 10.0, 0.5, 8.0, 14.0);
    vcr::KnockReactiveStrategy strategy(std::move(inner), 0.5, 0.02, 8.0, 14.0);
    strategy.updateAfterCycle(true);
    strategy.updateAfterCycle(true);
    EXPECT_DOUBLE_EQ(strategy.offset(), -1.0);
    EXPECT_DOUBLE_EQ(strategy.computeTargetCR(3000.0, 1.0, 0.0), 9.0);
    strategy.updateAfterCycle(false);
    EXPECT_DOUBLE_EQ(strategy.offset(), -0.98);
    for (int i = 0; i < 100; ++i) strategy.updateAfterCycle(false);
    EXPECT_DOUBLE_EQ(strategy.offset(), 0.0);
    // The offset never lifts the target past the limits either.
    for (int i = 0; i < 100; ++i) strategy.updateAfterCycle(true);
    EXPECT_DOUBLE_EQ(strategy.computeTargetCR(3000.0, 1.0, 0.0), 8.0);
}

// However long the knock lasts, the offset stops where the ratio reaches its
// minimum for the point being run, so the first clean cycle already raises it.
TEST(KnockReactiveStrategy, OffsetStopsWhereTheRatioReachesItsMinimum) {
    vcr::KnockReactiveStrategy strategy(std::make_unique<vcr::FixedCrStrategy>(13.0), 0.5, 0.02, 9.0, 13.0);
    for (int i = 0; i < 1000; ++i) {
        strategy.computeTargetCR(2000.0, 1.0, 0.0);
        strategy.updateAfterCycle(true);
    }
    EXPECT_DOUBLE_EQ(strategy.offset(), -4.0);
    EXPECT_DOUBLE_EQ(strategy.computeTargetCR(5000.0, 1.0, 0.0), 9.0);
    strategy.updateAfterCycle(false);
    EXPECT_DOUBLE_EQ(strategy.computeTargetCR(5000.0, 1.0, 0.0), 9.02);

    // A base already at the minimum leaves nothing to lower: no offset at all.
    vcr::KnockReactiveStrategy atMinimum(std::make_unique<vcr::FixedCrStrategy>(9.0), 0.5, 0.02, 9.0, 13.0);
    atMinimum.computeTargetCR(2000.0, 1.0, 0.0);
    atMinimum.updateAfterCycle(true);
    EXPECT_DOUBLE_EQ(atMinimum.offset(), 0.0);
}

TEST(VcrStrategy, NamesIdentifyTheStrategies) {
    vcr::FixedCrStrategy fixed(10.5);
    EXPECT_EQ(fixed.name(), "Fixed");
    EXPECT_DOUBLE_EQ(fixed.computeTargetCR(7000.0, 0.2, 3.0), 10.5);
    EXPECT_EQ(vcr::LoadMapStrategy(14, 8, 0.5, 8, 14).name(), "LoadMap");
    EXPECT_EQ(vcr::KnockReactiveStrategy(std::make_unique<vcr::FixedCrStrategy>(10.0), 0.5, 0.02,
                                         8.0, 14.0)
                  .name(),
              "KnockReactive");
}
