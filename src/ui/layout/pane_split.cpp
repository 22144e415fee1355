/*
 * Divides a row's width between two panes, or gives each the full row.
 */
#include "ui/layout/pane_split.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::ui::layout {

PaneSplit splitPanes(float width, float spacing, float firstNeed, float secondNeed) {
    const float room = width - spacing;
    if (firstNeed + secondNeed <= room) {
        // With room 400 and needs 250 and 100, half is 200, raised to 250.
        const float first = std::clamp(std::floor(room * 0.5f), firstNeed, room - secondNeed);
        return {true, first, room - first};
    }
    return {false, std::max(width, firstNeed), std::max(width, secondNeed)};
}

}  // namespace velmok::ui::layout
