#include "ui/shell/window_fit.hpp"

#include <gtest/gtest.h>

using velmok::ui::FrameMargins;
using velmok::ui::ScreenRect;
using velmok::ui::WindowFit;
using velmok::ui::fitWindowToWorkArea;

TEST(WindowFit, TheMainWindowKeepsItsSizeOnlyWhereTheWorkAreaHoldsIt) {
    struct Case {
        const char* screen;
        ScreenRect work;
        FrameMargins frame;
        int width, height;  // expected drawing area
        bool fitted;
        int x, y;
    };
    const Case cases[] = {
        // A bare screen with no panel and no frame: all of it, or the size asked for.
        {"1920x1080 bare", {0, 0, 1920, 1080}, {}, 1920, 1080, false, 0, 0},
        {"2560x1440", {0, 0, 2560, 1440}, {}, 1920, 1080, false, 0, 0},
        {"1600x900 laptop", {0, 0, 1600, 900}, {}, 1600, 900, true, 0, 0},
        {"1366x768 laptop", {0, 0, 1366, 768}, {}, 1366, 768, true, 0, 0},
        // A 1366x768 screen with a 32-pixel top panel and a framed window.
        {"1366x768 panel+frame", {0, 32, 1366, 736}, {2, 28, 2, 2}, 1362, 706, true, 2, 60},
        // Full HD with a task bar: 1080 rows do not fit in 1040.
        {"1920x1080 taskbar", {0, 0, 1920, 1040}, {0, 0, 0, 0}, 1920, 1040, true, 0, 0},
        // A second monitor to the right: the corner is the work area's.
        {"offset monitor", {1920, 0, 1280, 1024}, {}, 1280, 1024, true, 1920, 0},
        // No monitor known: the size asked for.
        {"no monitor", {0, 0, 0, 0}, {}, 1920, 1080, false, 0, 0},
    };
    for (const Case& c : cases) {
        const WindowFit fit = fitWindowToWorkArea(1920, 1080, c.work, c.frame);
        EXPECT_EQ(fit.width, c.width) << c.screen;
        EXPECT_EQ(fit.height, c.height) << c.screen;
        EXPECT_EQ(fit.fitted, c.fitted) << c.screen;
        if (c.fitted) {
            EXPECT_EQ(fit.x, c.x) << c.screen;
            EXPECT_EQ(fit.y, c.y) << c.screen;
            // Frame included, the window ends on the work area's edges.
            EXPECT_EQ(fit.x + fit.width + c.frame.right, c.work.x + c.work.width) << c.screen;
            EXPECT_EQ(fit.y + fit.height + c.frame.bottom, c.work.y + c.work.height) << c.screen;
        }
    }
}
