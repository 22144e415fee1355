#pragma once

#include <cstddef>
#include <vector>

// Placing the status bar's right-hand texts, computed apart from drawing.
namespace velmok::ui::status_bar_fit {

struct RightTexts {
    std::size_t count = 0;  // how many of the texts, from the first, are shown
    float x = 0.0f;         // where the first shown text starts
};

// The texts, given by their measured widths in the order they are drawn with
// `gap` between them, end at `rightEdge`. Those that would come within `gap`
// of `leftEnd` (where the left-hand text ends) are dropped from the last
// one on, so the first texts are the ones kept.
RightTexts fitRight(const std::vector<float>& widths, float gap, float leftEnd, float rightEdge);

// The bar with a message after the left-hand text: the right-hand texts are
// placed first, as if there were no message, and the message takes what lies
// between, `gap` from each side; `messageRoom` is its whole width when that
// fits, else what is left (0 when nothing is), for the message to be cut to.
struct BarWithMessage {
    RightTexts right;
    float messageRoom = 0.0f;
};
BarWithMessage fitWithMessage(const std::vector<float>& widths, float gap, float leftEnd, float messageWidth,
                              float rightEdge);

}  // namespace velmok::ui::status_bar_fit
