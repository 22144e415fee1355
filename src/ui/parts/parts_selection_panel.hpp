#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "ui/parts/part_categories.hpp"
#include "ui/parts/part_node.hpp"
#include "ui/parts/parts_filter_state.hpp"

namespace velmok::ui::panels {

// A part marked for side-by-side comparison: (part id, browser category key).
using CompareMark = std::pair<std::string, std::string>;

// Toggles a comparison mark: an existing mark goes; a part of another
// category than the marked ones starts a new set; a fourth mark is refused.
void toggleCompareMark(std::vector<CompareMark>& marks, const std::string& partId, const std::string& categoryKey);
bool isCompareMarked(const std::vector<CompareMark>& marks, const std::string& partId, const std::string& categoryKey);

// Whether the search text occurs in the part's name, maker or category key,
// ASCII letters compared without regard to case, other bytes exactly.
bool partMatchesSearch(const PartNode& node, const std::string& query);

// Sort mode 0: ascending price. Mode 1: category key, then name, both as bytes.
void sortPartNodes(std::vector<PartNode>& nodes, int sortMode);

// The parts browser: display summaries of the whole catalogue by category,
// the list on screen, the selection, the comparison marks and the filters,
// with the operations the window's clicks turn into. Members are public so
// the main window (and the tests) can read and set them between frames.
class PartsSelectionPanel {
public:
    using PartNode = panels::PartNode;
    using Clock = std::chrono::steady_clock;

    // The list follows the search text once more than this has passed since
    // the last keystroke.
    static constexpr std::chrono::nanoseconds kSearchDebounce{199'999'999};

    // Both references must outlive the panel.
    PartsSelectionPanel(core::engine::EngineConfig& config, velmok::database::PartsDatabase& database);
    ~PartsSelectionPanel();
    PartsSelectionPanel(const PartsSelectionPanel&) = delete;
    PartsSelectionPanel& operator=(const PartsSelectionPanel&) = delete;

    // Draws the browser into the current window; catches nothing it cannot
    // recover from, so every action it starts reports through state instead.
    void render();
    void renderHierarchyTree();
    void renderAdvancedFilters();

    // Replaces partsByCategory with fresh summaries under filterState; a
    // category whose read fails is logged and left out. Never throws.
    void loadPartsFromDatabase();
    // currentList = every part matching the search text, sorted.
    void updateFilteredResults();
    void sortCurrentList();

    // What the clicks of the window do.
    void showCategory(const std::string& categoryKey);  // label in the tree
    void selectTreePart(const PartNode& node);          // entry in the tree
    void selectRow(int index);                           // row of the part list
    void setSortMode(int mode);                          // "Price" 0, "Popular" 1
    void noteSearchEdit();                               // the search field changed
    bool pollSearchDebounce();                           // true when the list was rebuilt
    void applyFilters();                                 // "Apply Filters"
    void resetFilters();                                 // "Reset Filters"
    void toggleCompareMark(const std::string& partId, const std::string& categoryKey);

    bool isFavorited(const std::string& partId, const std::string& categoryKey) const;

    int sortMode = 1;
    core::engine::EngineConfig& config;
    velmok::database::PartsDatabase& database;
    std::function<void()> onChange;
    bool showProfilesWindow = false;
    bool showSaveProfileWindow = false;
    std::array<char, 512> searchBuffer{};
    std::array<char, 256> profileNameBuffer{};
    std::array<char, 1024> profileNotesBuffer{};
    PartsFilterState filterState;
    bool filtersActive = false;
    std::vector<std::string> manufacturerNames;
    Clock::time_point lastSearchEdit{};
    bool searchPending = false;
    std::map<std::string, std::vector<PartNode>> partsByCategory;
    std::vector<PartNode> currentList;
    int selectedIndex = -1;
    PartNode selectedPart;
    std::vector<CompareMark> compareMarks;
    std::map<std::string, std::vector<std::string>> favorites;
    std::array<float, 2> layoutSize{1400.0f, 800.0f};

    // The time source of the search debounce; tests step it by hand.
    std::function<Clock::time_point()> searchClock = [] { return Clock::now(); };

private:
    void loadManufacturerNames();
    void renderSearchAndFilters();
    void renderPartList();
    void renderDetails();
    void renderBuildSummary();
    void renderProfileWindows();
};

}  // namespace velmok::ui::panels
