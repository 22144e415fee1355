/*
 * Works out how many right-hand texts fit beside the left-hand one, and how wide a message between
 * the two may be, from measured widths alone.
 */
#include "ui/main_window/status_bar_fit.hpp"

#include <algorithm>

namespace velmok::ui::status_bar_fit {

RightTexts fitRight(const std::vector<float>& widths, float gap, float leftEnd, float rightEdge) {
    RightTexts fit;
    const float room = rightEdge - (leftEnd + gap);
    float total = 0.0f;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const float next = total + (i > 0 ? gap : 0.0f) + widths[i];
        // Widths 50, 40 and 60 with gap 10, leftEnd 100 and rightEdge 220 leave room 110: totals
        // 50 and 100 fit, 170 does not, so count is 2 and x is 120.
        if (next > room) break;
        total = next;
        fit.count = i + 1;
    }
    fit.x = rightEdge - total;
    return fit;
}

BarWithMessage fitWithMessage(const std::vector<float>& widths, float gap, float leftEnd, float messageWidth,
                              float rightEdge) {
    BarWithMessage bar;
    bar.right = fitRight(widths, gap, leftEnd, rightEdge);
    // With no right-hand text shown, the message may run up to rightEdge itself, with no gap kept
    // there.
    const float rightStart = bar.right.count > 0 ? bar.right.x - gap : rightEdge;
    bar.messageRoom = std::clamp(rightStart - (leftEnd + gap), 0.0f, messageWidth);
    return bar;
}

}  // namespace velmok::ui::status_bar_fit
