#pragma once

// The Field Reference: a modal listing the field help registry as a table of
// field and description, filtered by a search text that matches the key, the
// label or the help text without regard to ASCII letter case.
#include "ui/tooltip_registry.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace velmok::ui::dialogs {

// The entries whose key, label or help text contains `search` (ASCII letters
// compared without case; blanks count), in registry order. An empty search
// lists every entry.
std::vector<TooltipEntry> filterHelpEntries(const std::vector<TooltipEntry>& entries, std::string_view search);

class HelpOverlay {
public:
    static constexpr std::size_t kSearchCapacity = 128;

    bool open = false;           // the window is meant to be shown
    bool openRequested = false;  // open the modal on the next frame
    char searchText[kSearchCapacity] = {};  // kept across closing and reopening

    static constexpr const char* kTitle = "Field Reference";

    // Set both flags; the next render opens the modal.
    void requestOpen();
    // Clears both flags (Close, Escape); the modal closes on the next render.
    void close();
    // The search text up to its first NUL.
    std::string_view search() const;
    void clearSearch();

    // Call every frame, open or not.
    void render();

private:
    void drawTable(const std::vector<TooltipEntry>& listed);
};

}  // namespace velmok::ui::dialogs
