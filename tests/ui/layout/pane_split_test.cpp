#include "ui/layout/pane_split.hpp"

#include <gtest/gtest.h>

namespace layout = velmok::ui::layout;

// Widths worked by hand: a 370 px row with 8 px between the panes.
TEST(PaneSplit, PanesShareTheRowWhileBothNeedsFitElseStackAtLeastAsWideAsTheirNeeds) {
    struct Case {
        float width, firstNeed, secondNeed;
        bool beside;
        float first, second;
    };
    const Case cases[] = {
        {370.0f, 150.0f, 150.0f, true, 181.0f, 181.0f},   // halves hold both
        {370.0f, 150.0f, 200.0f, true, 162.0f, 200.0f},   // the second gets its need, the first the rest
        {370.0f, 220.0f, 100.0f, true, 220.0f, 142.0f},
        {370.0f, 181.0f, 181.0f, true, 181.0f, 181.0f},   // exactly full
        {370.0f, 181.0f, 182.0f, false, 370.0f, 370.0f},  // one pixel short: one above the other
        {150.0f, 200.0f, 120.0f, false, 200.0f, 150.0f},  // the first wider than the row scrolls across
    };
    for (const Case& c : cases) {
        const layout::PaneSplit s = layout::splitPanes(c.width, 8.0f, c.firstNeed, c.secondNeed);
        EXPECT_EQ(s.beside, c.beside) << c.width << " " << c.firstNeed << " " << c.secondNeed;
        EXPECT_FLOAT_EQ(s.first, c.first) << c.width << " " << c.firstNeed << " " << c.secondNeed;
        EXPECT_FLOAT_EQ(s.second, c.second) << c.width << " " << c.firstNeed << " " << c.secondNeed;
    }
}
