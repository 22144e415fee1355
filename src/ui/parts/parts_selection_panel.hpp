#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "database/apply_build.hpp"
#include "ui/parts/part_categories.hpp"
#include "ui/parts/part_node.hpp"
#include "ui/parts/parts_compare_dialog.hpp"
#include "ui/parts/parts_filter_state.hpp"
#include "ui/parts/parts_user_data.hpp"
#include "ui/parts/selected_build_part.hpp"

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

    // The build-profile windows, which serve as dialogs.
    static constexpr const char* kProfilesTitle = "Build Profiles";
    static constexpr const char* kSaveProfileTitle = "Save Build Profile";

    // The list follows the search text once more than this has passed since
    // the last keystroke.
    static constexpr std::chrono::nanoseconds kSearchDebounce{199'999'999};
    // Shown in the save-profile window when "Save" finds no name.
    static constexpr const char* kProfileNameMissing = "Enter a profile name to save the build under.";

    // Reads the favourites and profiles, then the catalogue. Both references
    // must outlive the panel.
    PartsSelectionPanel(core::engine::EngineConfig& config, velmok::database::PartsDatabase& database);
    // Writes changes that an earlier write failed to save; never throws.
    ~PartsSelectionPanel();
    PartsSelectionPanel(const PartsSelectionPanel&) = delete;
    PartsSelectionPanel& operator=(const PartsSelectionPanel&) = delete;

    // Draws the browser into the current window; catches nothing it cannot
    // recover from, so every action it starts reports through state instead.
    void render();
    void renderHierarchyTree();
    void renderAdvancedFilters();

    // Replaces partsByCategory with fresh summaries under filterState; a
    // category whose read fails is logged and left out, and the reason kept
    // in catalogueProblem. Never throws.
    void loadPartsFromDatabase();
    // Reads the catalogue again after a failed read (another program held it
    // locked): the categories, and the manufacturer list when it was not read.
    void retryCatalogue();
    // currentList = every part matching the search text, sorted. Each change
    // of the list keeps the selection on its part's new row, or clears it
    // when that part is no longer listed.
    void updateFilteredResults();
    void sortCurrentList();

    // What the clicks of the window do.
    void showCategory(const std::string& categoryKey);  // label in the tree
    void selectTreePart(const PartNode& node);          // entry in the tree: lists its category
    void selectRow(int index);                           // row of the part list
    void setSortMode(int mode);                          // "Price" 0, "Popular" 1
    void noteSearchEdit();                               // the search field changed
    bool pollSearchDebounce();                           // true when the list was rebuilt
    void applyFilters();                                 // "Apply Filters"
    void resetFilters();                                 // "Reset Filters"
    void toggleCompareMark(const std::string& partId, const std::string& categoryKey);

    // The build: at most one part per category key; each change notifies.
    void addPartToBuild(const std::string& partId, const std::string& categoryKey);
    void removePartFromBuild(const std::string& categoryKey);
    void clearBuild();  // "Clear"

    // Favourites and profiles. Each change is written at once: only this
    // copy's own changes, applied to the file as it is on disk then, so a
    // second running copy's saves stand; nothing is written without a change.
    // The read and the write happen under a lock on the file beside it
    // ("parts_user.json.lock", beside where links lead); when another copy
    // holds it past a short wait, or no lock can be had at all, the changes
    // stay pending, the notice says so, and the next change or the exit
    // writes them.
    bool isFavorited(const std::string& partId, const std::string& categoryKey) const;
    void toggleFavorite(const std::string& partId, const std::string& categoryKey);
    // Writes the pending changes; returns why it could not, empty on success
    // (and when the data is kept in memory only or the lock was busy or
    // could not be had, which the notice says).
    std::string persistUserData();
    bool saveProfile();  // "Save": false without a name, or when the file cannot be written
    void loadProfile(const std::string& profileId);
    void deleteProfile(const std::string& profileId);

    // Preview on a copy of the definition, then the popup; "Apply" commits
    // the same records all or nothing and says why when it cannot.
    void requestApplyToConfig();
    bool applyEnabled() const { return applyPreview.ok; }
    bool confirmApply();

    // Reads the marked parts again and fills the comparison, or its message.
    void openCompareDialog();

    int sortMode = 1;
    core::engine::EngineConfig& config;
    velmok::database::PartsDatabase& database;
    // After every change of the build or the definition.
    std::function<void()> onChange;
    // After an apply wrote the build into the definition (before onChange):
    // only this changes the engine, so only this marks it unsaved.
    std::function<void()> onConfigApplied;
    bool showProfilesWindow = false;
    bool showSaveProfileWindow = false;
    std::array<char, 512> searchBuffer{};
    std::array<char, 256> profileNameBuffer{};
    std::array<char, 1024> profileNotesBuffer{};
    PartsFilterState filterState;
    bool filtersActive = false;
    // Whether the advanced filter section is unfolded; kept here so it stays
    // open while its label gains or loses "(active)".
    bool advancedFiltersOpen = false;
    std::vector<std::string> manufacturerNames;
    Clock::time_point lastSearchEdit{};
    bool searchPending = false;
    std::map<std::string, std::vector<PartNode>> partsByCategory;
    std::vector<PartNode> currentList;
    int selectedIndex = -1;
    PartNode selectedPart;
    std::vector<SelectedBuildPart> buildParts;
    float buildCost = 0.0f;
    std::vector<CompareMark> compareMarks;
    dialogs::PartsCompareDialog compareDialog;
    bool applyPopupRequested = false;
    velmok::database::BuildSelection applySelection;
    velmok::database::ApplyResult applyPreview;
    // The popup's lines for the keys that change, made once with the preview.
    std::vector<std::string> applyPreviewLines;
    std::vector<std::string> applySkipped;
    std::map<std::string, std::vector<std::string>> favorites;
    std::vector<BuildProfile> profiles;
    std::array<float, 2> layoutSize{1400.0f, 800.0f};

    // Why the last read of the catalogue left parts out ("database is
    // locked"); shown above the browser with a Retry. Empty: all was read.
    std::string catalogueProblem;
    // Why the last "Apply" failed; the popup stays open and shows it.
    std::string applyError;
    // What the browser shows about the user file: put aside at start, kept
    // in memory only, or a change that could not be written. Empty: nothing.
    std::string userDataNotice;
    // Why the last "Save" failed; the save window stays open and shows it.
    std::string saveProfileError;
    // Favourites and profiles live in memory only: the file is a newer
    // program's, or a bad one that could not be moved aside, or the
    // configuration folder is unusable. Nothing is ever written then.
    bool userDataMemoryOnly = false;
    // Favourites or profiles changed here that are not in the file yet (a
    // write failed, or the data lives in memory only).
    bool hasUnsavedUserData() const { return !pendingUserChanges_.empty(); }

    // The time source of the search debounce; tests step it by hand.
    std::function<Clock::time_point()> searchClock = [] { return Clock::now(); };

private:
    void loadManufacturerNames();
    // selectedIndex = the row of selectedPart in currentList; none when absent.
    void followSelection();
    // The user file's path; empty (after one warning) when the configuration
    // folder cannot be used, and the data then lives in memory only.
    std::optional<std::string> userDataPath();
    // Calls onChange (after onConfigApplied when the definition changed);
    // what they throw is logged, never passed into a frame.
    void notifyChange(bool definitionChanged = false);
    void renderApplyPopup();
    void renderSearchAndFilters();
    void renderPartList();
    void renderDetails();
    void renderBuildSummary();
    void renderProfileWindows();
    void renderUserDataNotice();
    void renderCatalogueProblem();
    bool manufacturersRead_ = false;

    // Favourite flags of every node from `favorites`.
    void refreshFavoriteFlags();
    // The data is kept in memory from now on, and the notice says why.
    void keepUserDataInMemory(const std::string& why);
    // Writes the pending changes, waiting at most `lockWait` for another
    // copy's write; when that copy keeps the file longer they stay pending.
    std::string persistUserData(std::chrono::milliseconds lockWait);

    bool userDataPathWarned_ = false;
    PartsUserChanges pendingUserChanges_;
    // This frame's shape: the three columns side by side (wide), or search
    // and filters over tree and list, over details and build (narrow).
    bool wide_ = true;
    float treeWidth_ = 190.0f;
    float treeHeight_ = 740.0f;
    float listWidth_ = 860.0f;
    float listHeight_ = 720.0f;
    float detailsWidth_ = 300.0f;
    float detailsHeight_ = 300.0f;
    float buildWidth_ = 300.0f;
    float buildHeight_ = 200.0f;
};

}  // namespace velmok::ui::panels
