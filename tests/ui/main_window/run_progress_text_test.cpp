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
