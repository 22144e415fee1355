#include "ui/main_window/status_bar_fit.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::ui::status_bar_fit::fitRight;

TEST(StatusBarFit, RightTextsEndAtTheRightEdgeAndDropFromTheLastWhenCrowded) {
    // Three texts 100, 80 and 40 wide with gaps of 16: 252 wide in all.
    const std::vector<float> widths = {100.0f, 80.0f, 40.0f};
    struct Case {
        float leftEnd;
        std::size_t count;
        float x;
    };
    const Case cases[] = {
        {100.0f, 3, 748.0f},  // room to spare
        {732.0f, 3, 748.0f},  // exactly a gap between the left text and the first
        {733.0f, 2, 804.0f},  // the last text goes first
        {788.0f, 2, 804.0f},
        {789.0f, 1, 900.0f},
        {884.0f, 1, 900.0f},
        {885.0f, 0, 1000.0f},  // nothing fits
        {1200.0f, 0, 1000.0f},  // the left text already runs past the edge
    };
    for (const Case& c : cases) {
        const auto fit = fitRight(widths, 16.0f, c.leftEnd, 1000.0f);
        EXPECT_EQ(fit.count, c.count) << "left text ending at " << c.leftEnd;
        EXPECT_FLOAT_EQ(fit.x, c.x) << "left text ending at " << c.leftEnd;
    }
    EXPECT_EQ(fitRight({}, 16.0f, 0.0f, 1000.0f).count, 0u);
}

}  // namespace
