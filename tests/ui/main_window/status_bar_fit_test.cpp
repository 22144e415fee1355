#include "ui/main_window/status_bar_fit.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::ui::status_bar_fit::fitRight;
using velmok::ui::status_bar_fit::fitWithMessage;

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

// A message between the left text and the right texts is cut before any of
// the right texts is dropped: the peaks and the version keep their place.
TEST(StatusBarFit, AMessageGivesWayBeforeThePeaks) {
    const std::vector<float> widths = {100.0f, 80.0f, 40.0f};  // right texts start at 748
    struct Case {
        float leftEnd, message;
        std::size_t count;
        float room;
    };
    const Case cases[] = {
        {100.0f, 300.0f, 3, 300.0f},  // whole
        {400.0f, 500.0f, 3, 316.0f},  // cut to 748 - 16 - (400 + 16)
        {716.0f, 500.0f, 3, 0.0f},    // no room left: the message goes, the texts stay
        {100.0f, 0.0f, 3, 0.0f},      // no message
        {885.0f, 200.0f, 0, 99.0f},   // the left text itself crowds the right texts out
    };
    for (const Case& c : cases) {
        const auto bar = fitWithMessage(widths, 16.0f, c.leftEnd, c.message, 1000.0f);
        EXPECT_EQ(bar.right.count, c.count) << c.leftEnd;
        EXPECT_FLOAT_EQ(bar.messageRoom, c.room) << c.leftEnd;
    }
}

}  // namespace
