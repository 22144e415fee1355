#pragma once

// The "Comparison" window listing the archived runs, with a Delete button
// per run and "Clear All"; the "Clear Results History?" confirmation asked
// from the Tools menu; and the refill of the results panel's overlays from
// the history after every change.
#include "ui/main_window/results_history.hpp"
#include "ui/panels/results_panel.hpp"

namespace velmok::ui {

// Empties the panel's comparison map, refills it from the history (of two
// runs with one name the newer wins) and marks the panel dirty. A null panel
// does nothing.
void rebuildComparisonConfigs(const ResultsHistory& history, panels::ResultsPanel* panel);

class ComparisonWindow {
public:
    static constexpr const char* kTitle = "Comparison";

    bool open = true;

    // Draws the window while open; a pressed "Delete" or "Clear All" is
    // applied to the history after the window has ended. Returns whether the
    // history changed, so the caller refills the overlays.
    bool render(ResultsHistory& history);
};

class ClearHistoryConfirmation {
public:
    static constexpr const char* kTitle = "Clear Results History?";

    // Asks to open the confirmation on the next render.
    void request() { requested_ = true; }

    // Draws the modal while it is open. Returns true on the frame "Clear"
    // emptied the history.
    bool render(ResultsHistory& history);

private:
    bool requested_ = false;
};

}  // namespace velmok::ui
