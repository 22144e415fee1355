/*
 * Checks a requested size against the work area less the frame margins and, if either dimension
 * does not fit, replaces both.
 */
#include "ui/shell/window_fit.hpp"

#include <algorithm>

namespace velmok::ui {

WindowFit fitWindowToWorkArea(int width, int height, const ScreenRect& workArea, const FrameMargins& frame) {
    WindowFit fit;
    fit.width = width;
    fit.height = height;
    if (workArea.width <= 0 || workArea.height <= 0) return fit;
    const int roomX = workArea.width - frame.left - frame.right;
    const int roomY = workArea.height - frame.top - frame.bottom;
    if (width <= roomX && height <= roomY) return fit;
    fit.fitted = true;
    // Margins larger than the work area leave zero or negative room, so the size stops at one
    // pixel.
    fit.width = std::max(1, roomX);
    fit.height = std::max(1, roomY);
    fit.x = workArea.x + frame.left;
    fit.y = workArea.y + frame.top;
    return fit;
}

}  // namespace velmok::ui
