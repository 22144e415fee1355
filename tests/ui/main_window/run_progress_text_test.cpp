#include "ui/main_window/run_progress_text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace velmok::ui::run_progress_text;

TEST(RunProgressText, OverlayTruncatesThePercent) {
    EXPECT_EQ(percentOverlay(42.9), "42%");
    EXPECT_EQ(percentOverlay(0.0), "0%");
    EXPECT_EQ(percentOverlay(100.0), "100%");
}

TEST(RunProgressText, RemainingTimeFollowsThePaceSoFar) {
    ASSERT_TRUE(remainingSeconds(50.0, 10.0));
    EXPECT_DOUBLE_EQ(*remainingSeconds(50.0, 10.0), 10.0);
    EXPECT_DOUBLE_EQ(*remainingSeconds(25.0, 10.0), 30.0);
    EXPECT_FALSE(remainingSeconds(0.0, 10.0));
    EXPECT_FALSE(remainingSeconds(100.0, 10.0));
    EXPECT_FALSE(remainingSeconds(50.0, 0.0));
}

}  // namespace

namespace {

TEST(RunProgressText, TheLivePlotSpansTheBandAndFitsItsValues) {
    // Before any point: the band across, 0 to 1 up.
    LivePlotLimits l = livePlotLimits({}, {}, {}, 6000.0, 8400.0);
    EXPECT_DOUBLE_EQ(l.rpmMin, 6000.0);
    EXPECT_DOUBLE_EQ(l.rpmMax, 8400.0);
    EXPECT_DOUBLE_EQ(l.powerMin, 0.0);
    EXPECT_DOUBLE_EQ(l.powerMax, 1.0);
    // Points past the band widen it; the value axes take 10 % over the
    // largest value, and a negative torque at the start stays in view.
    l = livePlotLimits({5900.0, 7000.0, 8450.0}, {100.0, 900.0, 250.0}, {-20.0, 300.0, 1200.0}, 6000.0, 8400.0);
    EXPECT_DOUBLE_EQ(l.rpmMin, 5900.0);
    EXPECT_DOUBLE_EQ(l.rpmMax, 8450.0);
    EXPECT_DOUBLE_EQ(l.powerMin, 0.0);
    EXPECT_DOUBLE_EQ(l.powerMax, 990.0);
    EXPECT_DOUBLE_EQ(l.torqueMin, -22.0);
    EXPECT_DOUBLE_EQ(l.torqueMax, 1320.0);
}

}  // namespace
