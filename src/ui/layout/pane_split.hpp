#pragma once

// How two panes that share a row divide its width. Larger text makes a
// pane's buttons and heading wider than half a narrow column, and a pane
// narrower than those cuts them; wrapped text fits any width.
namespace velmok::ui::layout {

struct PaneSplit {
    bool beside = true;  // else the first above the second
    float first = 0.0f;
    float second = 0.0f;
};

// Side by side while `width` holds both panes' needs (what each cannot wrap)
// and the `spacing` between them: halves where both fit a half, else each
// gets its need and the rest is shared. Otherwise one above the other, each
// as wide as the row, or as its need where that is wider (its window then
// scrolls across).
PaneSplit splitPanes(float width, float spacing, float firstNeed, float secondNeed);

}  // namespace velmok::ui::layout
