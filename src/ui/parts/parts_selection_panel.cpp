/*
 * Holds the working state of the parts browser: the loaded catalogue, the visible list and its
 * selection, the build, compare marks, favourites and profiles. Catalogue rows are read into
 * partsByCategory, copied from there into currentList by category or search, then sorted, after
 * which the selection is matched up again. Build changes recompute the cost and then call the
 * change callbacks. Favourite and profile changes are made in memory, recorded as pending and
 * merged into the user file under a lock. Applying a build takes two steps, a dry run on a copy of
 * the configuration and then the real run with the same selection.
 */
#include "ui/parts/parts_selection_panel.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/parts/build_preview.hpp"

#include "utils/io/atomic_file.hpp"
#include "utils/io/file_lock.hpp"
#include "utils/logging/logging.hpp"
#include "utils/text/ascii_case.hpp"

namespace velmok::ui::panels {

namespace vdb = velmok::database;
using utils::logging::Level;
using utils::logging::logMsg;

namespace {

constexpr const char* kLogTag = "parts";
constexpr const char* kCategoryLoadFailed = "failed to load a parts category from the database";
constexpr const char* kManufacturersFailed = "failed to load the manufacturer list";
// loadManufacturerNames reads column 0 of each row and keeps this order for its list.
constexpr const char* kManufacturerQuery = "SELECT DISTINCT name FROM manufacturers ORDER BY name";
constexpr const char* kSaveFailed = "could not save favourites/profiles: ";
constexpr const char* kUnreadableNotice = "Your favourites and profiles file could not be read (";
constexpr const char* kKeptAsNotice = "); the browser started without it. Your data is kept in ";
constexpr const char* kLeftInPlaceNotice = "); it is left as it is and changes are kept in memory only: ";
constexpr const char* kNewerVersionNotice = "The favourites and profiles file was written by a newer version of "
                                            "VELMOK; it is not changed, and changes are kept in memory only: ";
constexpr const char* kFolderUnusable = "the per-user configuration folder is unusable (";
constexpr const char* kMemoryOnly = "); favourites and profiles are kept in memory only";
// Profile ids are this prefix and a number, for example "profile_7".
constexpr const char* kProfilePrefix = "profile_";
constexpr const char* kLockBusyNotice =
    "Another copy of VELMOK is saving favourites/profiles; your changes are kept and saved with your next "
    "change or when the browser closes.";
// persistUserData recognises a lock failure notice by this opening text when it clears the notice
// after a successful write, so the notice has to keep starting with it.
constexpr const char* kLockFailedNotice = "Favourites/profiles cannot be locked against other copies of VELMOK (";
constexpr const char* kLockFailedKept = "); your changes are kept and saved with your next change or when the browser "
                                        "closes, once the lock can be taken.";
// The window's thread waits this long for another copy's write at most; at
// exit there is no frame to draw and unsaved changes would go, so longer.
constexpr std::chrono::milliseconds kLockWait{200};
constexpr std::chrono::milliseconds kExitLockWait{2000};
constexpr const char* kTooFewToCompare = "Select at least two parts to compare.";
constexpr const char* kTooManyToCompare = "Compare at most three parts at a time.";
constexpr const char* kMixedCategories = "Parts must be of the same category to compare.";
constexpr const char* kReadFailedPrefix = "A selected part could not be read -- ";
// openCompareDialog checks the number of records against a 3 of its own, so a new limit has to be
// set in both places.
constexpr std::size_t kMaxCompareMarks = 3;

// The text of a fixed buffer up to its first zero byte, never past its end.
template <std::size_t N>
std::string bufferText(const std::array<char, N>& buffer) {
    return std::string(buffer.data(), ::strnlen(buffer.data(), N));
}

// Why a read of the catalogue failed, in SQLite's words where it gave them.
struct ReadFailure {
    std::string reason;
    bool locked = false;  // another connection holds the catalogue
};

// Takes the exception as a pointer and rethrows it here, so that the catch-all handlers of
// loadCategory and loadManufacturerNames share one classification.
ReadFailure failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const vdb::DatabaseException& e) {
        // SQLite keeps the primary code in the low byte of an extended one: 261, a busy variant,
        // masks to 5, which is SQLITE_BUSY.
        const int primary = e.code & 0xFF;
        return {e.what(), primary == SQLITE_BUSY || primary == SQLITE_LOCKED};
    } catch (const std::exception& e) {
        return {e.what(), false};
    } catch (...) {
        return {"unknown error", false};
    }
}

// One category of the catalogue: its key, how to read it and how to sum up a
// record. Returns why it failed, if it did.
template <typename Record>
std::optional<ReadFailure> loadCategory(
    std::map<std::string, std::vector<PartNode>>& into, const std::string& key,
    std::vector<Record> (vdb::PartsDatabase::*getter)(const std::optional<vdb::PartFilter>&), vdb::PartsDatabase& db,
    const PartsFilterState& filters, std::string (*specs)(const Record&), const PartsSelectionPanel& panel) {
    try {
        // The query runs before into[key] creates the entry, so a failed query leaves the category
        // without one, while a query that finds no rows leaves an empty list.
        const auto records = (db.*getter)(filterForCategory(filters, key));
        auto& nodes = into[key];
        for (const auto& record : records) {
            const std::string id = std::to_string(record.id);
            // The favourite flag is copied into the node at this point, so the favourites have to
            // be in place before the catalogue is loaded.
            nodes.push_back(makePartNode(record, key, specs(record), panel.isFavorited(id, key)));
            // The raw inputs can be passed on because this call ignores bounds of 0 or less, just
            // as filterForCategory does.
            notePriceThatMatched(nodes.back(), filters.minPrice, filters.maxPrice);
        }
    } catch (...) {
        ReadFailure failure = failureOf(std::current_exception());
        logMsg(Level::Warn, kLogTag, std::string(kCategoryLoadFailed) + " (" + key + ": " + failure.reason + ")");
        return failure;
    }
    return std::nullopt;
}

// The parameter type picks the overload when &noSpecs is handed to loadCategory, so each record
// type without a specs line needs its own.
std::string noSpecs(const vdb::CylinderHead&) { return {}; }
std::string noSpecs(const vdb::Turbocharger&) { return {}; }
std::string noSpecs(const vdb::IntakeManifold&) { return {}; }
std::string pistonSpecs(const vdb::Piston&) { return "piston"; }
std::string rodSpecs(const vdb::ConnectingRod&) { return "con-rod"; }
std::string crankSpecs(const vdb::Crankshaft&) { return "crankshaft"; }

}  // namespace

// Keeps the marks free of duplicates, within one category and at most three. Marking a marked part
// again removes it, a part of another category starts a new set, and a fourth of the same category
// is ignored. With three camshafts marked, a piston leaves just the piston marked.
void toggleCompareMark(std::vector<CompareMark>& marks, const std::string& partId, const std::string& categoryKey) {
    // Copied before the list changes, so the mark stays whole even if the arguments refer to an
    // element that clear() destroys.
    const CompareMark mark{partId, categoryKey};
    if (auto it = std::find(marks.begin(), marks.end(), mark); it != marks.end()) {
        marks.erase(it);
        return;
    }
    if (!marks.empty() && marks.front().second != categoryKey) marks.clear();
    if (marks.size() >= kMaxCompareMarks) return;
    marks.push_back(mark);
}

bool isCompareMarked(const std::vector<CompareMark>& marks, const std::string& partId, const std::string& categoryKey) {
    return std::find(marks.begin(), marks.end(), CompareMark{partId, categoryKey}) != marks.end();
}

bool partMatchesSearch(const PartNode& node, const std::string& query) {
    if (query.empty()) return true;
    // Bytes go through the ASCII helper as unsigned values, so UTF-8 text
    // never reaches tolower as a negative char.
    const std::string q = utils::asciiLower(query);
    // The browser category key is searched as well, so "piston" finds the whole PISTONS category
    // whatever the parts are called. The specs line is not searched.
    for (const std::string* field : {&node.name, &node.manufacturer, &node.category}) {
        if (utils::asciiLower(*field).find(q) != std::string::npos) return true;
    }
    return false;
}

void sortPartNodes(std::vector<PartNode>& nodes, int mode) {
    if (mode == 0) {
        // Nodes without a new price hold 0 and so come before the cheapest priced part. std::sort
        // promises no order among equal prices.
        std::sort(nodes.begin(), nodes.end(), [](const PartNode& a, const PartNode& b) { return a.price < b.price; });
    } else {
        std::sort(nodes.begin(), nodes.end(), [](const PartNode& a, const PartNode& b) {
            // Categories come in byte order of their keys, which is not the tree order of
            // kCategoryKeys: CAMSHAFTS precedes ENGINES here.
            if (a.category != b.category) return a.category < b.category;
            return a.name < b.name;
        });
    }
}

PartsSelectionPanel::PartsSelectionPanel(core::engine::EngineConfig& engineConfig, vdb::PartsDatabase& parts)
    : config(engineConfig), database(parts) {
    // The user data has to be read before the catalogue, because loadCategory looks up each part's
    // favourite flag while it builds the nodes.
    if (const auto path = userDataPath()) {
        std::string message;
        auto load = readPartsUserData(*path, message);
        favorites = std::move(load.data.favorites);
        profiles = std::move(load.data.profiles);
        if (!message.empty()) logMsg(Level::Warn, kLogTag, message);
        // A file from a newer version or a bad one still in its place must not be overwritten, so
        // both switch saving off. A bad file that was moved aside leaves the path free, so there a
        // notice is enough and saving goes on.
        if (load.newerVersion) {
            keepUserDataInMemory(kNewerVersionNotice + *path);
        } else if (load.badFileInPlace) {
            keepUserDataInMemory(kUnreadableNotice + load.reason + kLeftInPlaceNotice + *path);
        } else if (!load.understood) {
            userDataNotice = kUnreadableNotice + load.reason + kKeptAsNotice + load.asidePath;
        }
    }
    loadPartsFromDatabase();
    loadManufacturerNames();
}

PartsSelectionPanel::~PartsSelectionPanel() {
    try {
        // Only what an earlier write failed to save: a copy that changed
        // nothing must not write back what it read at start.
        if (!pendingUserChanges_.empty()) persistUserData(kExitLockWait);
    } catch (...) {
        // Nothing may leave a destructor; persistUserData has logged what it could.
    }
}

// Resolved anew on each call. The first failure switches to memory-only mode and logs the reason;
// the flag stops later failures from replacing a newer notice or logging again.
std::optional<std::string> PartsSelectionPanel::userDataPath() {
    try {
        return defaultPartsUserDataPath();
    } catch (const std::exception& e) {
        if (!userDataPathWarned_) keepUserDataInMemory(kFolderUnusable + std::string(e.what()) + kMemoryOnly);
        userDataPathWarned_ = true;
    }
    return std::nullopt;
}

// Once the flag is set, persistUserData returns at once without an error. Changes then still show
// in the window and collect in pendingUserChanges_, but are not written.
void PartsSelectionPanel::keepUserDataInMemory(const std::string& why) {
    userDataMemoryOnly = true;
    userDataNotice = why;
    logMsg(Level::Warn, kLogTag, why);
}

// A part's favourite flag is held in up to three copies: the catalogue node, its copy in the
// visible list and the selected part. They are all set again from `favorites`, which is needed
// once a merge has brought in what another running copy saved.
void PartsSelectionPanel::refreshFavoriteFlags() {
    for (auto& [key, nodes] : partsByCategory) {
        for (auto& n : nodes) n.favorite = isFavorited(n.id, key);
    }
    for (auto& n : currentList) n.favorite = isFavorited(n.id, n.category);
    if (!selectedPart.id.empty()) selectedPart.favorite = isFavorited(selectedPart.id, selectedPart.category);
}

void PartsSelectionPanel::notifyChange(bool definitionChanged) {
    // onConfigApplied runs before onChange, and the null entry drops it when the configuration was
    // not touched. Each call has its own try block, so a failure in the first does not keep the
    // second from running.
    for (const auto* callback : {definitionChanged ? &onConfigApplied : nullptr, &onChange}) {
        if (callback == nullptr || !*callback) continue;
        try {
            (*callback)();
        } catch (const std::exception& e) {
            logMsg(Level::Warn, kLogTag, std::string("the change callback failed: ") + e.what());
        } catch (...) {
            logMsg(Level::Warn, kLogTag, "the change callback failed");
        }
    }
}

// Replaces the whole catalogue under the current filters but leaves currentList as it was, so a
// caller has to rebuild the list afterwards. Pointers and references into the old nodes are
// invalid after the clear.
void PartsSelectionPanel::loadPartsFromDatabase() {
    partsByCategory.clear();
    catalogueProblem.clear();
    auto& db = database;
    const auto& f = filterState;
    using P = vdb::PartsDatabase;
    // The reads are stored as callables rather than run in place, so that the loop below can stop
    // between two of them.
    const std::function<std::optional<ReadFailure>()> loads[] = {
        [&] { return loadCategory<vdb::EngineBlock>(partsByCategory, "ENGINES", &P::getEngineBlocks, db, f,
                                                    &engineBlockSpecs, *this); },
        [&] { return loadCategory<vdb::CylinderHead>(partsByCategory, "CYLINDER_HEADS", &P::getCylinderHeads, db, f,
                                                     &noSpecs, *this); },
        [&] { return loadCategory<vdb::Camshaft>(partsByCategory, "CAMSHAFTS", &P::getCamshafts, db, f,
                                                 &camshaftSpecs, *this); },
        [&] { return loadCategory<vdb::Turbocharger>(partsByCategory, "TURBOCHARGERS", &P::getTurbochargers, db, f,
                                                     &noSpecs, *this); },
        [&] { return loadCategory<vdb::IntakeManifold>(partsByCategory, "INTAKE_MANIFOLDS", &P::getIntakeManifolds,
                                                       db, f, &noSpecs, *this); },
        [&] { return loadCategory<vdb::Piston>(partsByCategory, "PISTONS", &P::getPistons, db, f, &pistonSpecs,
                                               *this); },
        [&] { return loadCategory<vdb::ConnectingRod>(partsByCategory, "CONNECTING_RODS", &P::getConnectingRods, db,
                                                      f, &rodSpecs, *this); },
        [&] { return loadCategory<vdb::Crankshaft>(partsByCategory, "CRANKSHAFTS", &P::getCrankshafts, db, f,
                                                   &crankSpecs, *this); },
        [&] { return loadCategory<vdb::Supercharger>(partsByCategory, "SUPERCHARGERS", &P::getSuperchargers, db, f,
                                                     &superchargerSpecs, *this); },
    };
    for (const auto& load : loads) {
        const std::optional<ReadFailure> failure = load();
        if (!failure) continue;
        // The first reason is the one shown; later failures are still logged by loadCategory.
        if (catalogueProblem.empty()) catalogueProblem = failure->reason;
        // Every further category would wait out the same lock on the
        // window's thread; Retry reads them all once it is gone.
        if (failure->locked) break;
    }
}

void PartsSelectionPanel::retryCatalogue() {
    loadPartsFromDatabase();
    // The names are read again only if they were not read before and the catalogue has just loaded
    // without a problem, so a lock that still holds is not waited for once more.
    if (!manufacturersRead_ && catalogueProblem.empty()) loadManufacturerNames();
}

void PartsSelectionPanel::loadManufacturerNames() {
    try {
        // Collected in a local list first, so a failure halfway through the rows leaves the
        // previous names untouched and manufacturersRead_ unset.
        std::vector<std::string> names;
        auto stmt = database.connection().getStatement(kManufacturerQuery);
        while (stmt->step()) names.push_back(stmt->currentRow().getString(0));
        manufacturerNames = std::move(names);
        manufacturersRead_ = true;
    } catch (...) {
        const ReadFailure failure = failureOf(std::current_exception());
        logMsg(Level::Warn, kLogTag, std::string(kManufacturersFailed) + " (" + failure.reason + ")");
        // A problem already noted while loading the parts is kept, since it came first.
        if (catalogueProblem.empty()) catalogueProblem = failure.reason;
    }
}

// Searches across the categories, so the result takes the place of the single category shown
// before. An empty search text matches each node and lists the whole loaded catalogue.
void PartsSelectionPanel::updateFilteredResults() {
    currentList.clear();
    const std::string query = bufferText(searchBuffer);
    for (const auto& [key, nodes] : partsByCategory) {
        for (const auto& node : nodes) {
            if (partMatchesSearch(node, query)) currentList.push_back(node);
        }
    }
    sortCurrentList();
}

// Sorting moves the rows, so selectedIndex is stale until followSelection has looked it up again.
void PartsSelectionPanel::sortCurrentList() {
    sortPartNodes(currentList, sortMode);
    followSelection();
}

void PartsSelectionPanel::followSelection() {
    // The highlighted row, the details and "Add to Build" must name one part:
    // the selection moves with its part, and goes when the part leaves the list.
    if (!selectedPart.id.empty()) {
        for (std::size_t i = 0; i < currentList.size(); ++i) {
            // Both fields are compared because records are read by category and id together, so
            // two categories can hold the same id.
            if (currentList[i].id == selectedPart.id && currentList[i].category == selectedPart.category) {
                selectedIndex = static_cast<int>(i);
                return;
            }
        }
    }
    // Reached when nothing was selected or the part is no longer listed; -1 and a node with an
    // empty id mean no selection.
    selectedIndex = -1;
    selectedPart = PartNode{};
}

void PartsSelectionPanel::showCategory(const std::string& categoryKey) {
    // A catalogue that could not be read is tried again by the next look.
    if (!catalogueProblem.empty()) retryCatalogue();
    currentList.clear();
    // A category whose query failed has no entry, so the list stays empty and the selection is
    // dropped with it.
    if (auto it = partsByCategory.find(categoryKey); it != partsByCategory.end()) currentList = it->second;
    sortCurrentList();
}

void PartsSelectionPanel::selectTreePart(const PartNode& node) {
    // The list shows the part's category so the part has a row to highlight.
    selectedPart = node;
    showCategory(node.category);
}

void PartsSelectionPanel::selectRow(int index) {
    // An index outside the list leaves the selection unchanged, and testing for a negative value
    // first keeps the cast to size_t meaningful.
    if (index < 0 || static_cast<std::size_t>(index) >= currentList.size()) return;
    selectedIndex = index;
    selectedPart = currentList[static_cast<std::size_t>(index)];
}

void PartsSelectionPanel::setSortMode(int mode) {
    // Anything but 0 is stored as 1, so sortMode has just two values: price, or category and name.
    sortMode = mode == 0 ? 0 : 1;
    sortCurrentList();
}

// Each edit moves the start of the wait forward, so the search runs once typing pauses rather than
// on each key.
void PartsSelectionPanel::noteSearchEdit() {
    searchPending = true;
    lastSearchEdit = searchClock();
}

// Has to be called repeatedly, as nothing else ends the wait. It returns true just on the call
// that rebuilt the list, and the elapsed time must exceed kSearchDebounce, not merely reach it.
bool PartsSelectionPanel::pollSearchDebounce() {
    if (!searchPending || searchClock() - lastSearchEdit <= kSearchDebounce) return false;
    updateFilteredResults();
    searchPending = false;
    return true;
}

// The catalogue is loaded before the list is rebuilt, because the filters act in the query and the
// search text acts on the loaded nodes. A search text in the box therefore narrows the filtered
// parts further.
void PartsSelectionPanel::applyFilters() {
    filtersActive = filterStateHasInput(filterState);
    loadPartsFromDatabase();
    updateFilteredResults();
}

// Clears the filter inputs but not the search text or the sort mode, which go on shaping the list.
void PartsSelectionPanel::resetFilters() {
    filterState = PartsFilterState{};
    filtersActive = false;
    loadPartsFromDatabase();
    updateFilteredResults();
}

void PartsSelectionPanel::toggleCompareMark(const std::string& partId, const std::string& categoryKey) {
    // The qualifier is required: inside the class the plain name means this member, which hides
    // the free function.
    panels::toggleCompareMark(compareMarks, partId, categoryKey);
}

void PartsSelectionPanel::addPartToBuild(const std::string& partIdIn, const std::string& categoryKeyIn) {
    // Copies: the arguments may live in the build or a list this changes.
    const std::string partId = partIdIn;
    const std::string categoryKey = categoryKeyIn;
    // A build holds at most one part per category, so the previous one goes first. Replacing a
    // part thus notifies twice, once with the category empty and once with the new part in it.
    removePartFromBuild(categoryKey);
    const auto it = partsByCategory.find(categoryKey);
    if (it == partsByCategory.end()) return;
    const auto node = std::find_if(it->second.begin(), it->second.end(),
                                   [&](const PartNode& n) { return n.id == partId; });
    if (node == it->second.end()) return;
    // The build keeps its own copy of name, specs and new price, so reloading or filtering the
    // catalogue does not alter it.
    buildParts.push_back({partId, categoryKey, node->name, node->specs, node->price});
    buildCost = buildCostOf(buildParts);
    notifyChange();
}

void PartsSelectionPanel::removePartFromBuild(const std::string& categoryKeyIn) {
    // The argument may be the category string of an element in buildParts, which erasing moves or
    // destroys while the comparison is still running.
    const std::string categoryKey = categoryKeyIn;
    const auto removed = std::erase_if(buildParts, [&](const SelectedBuildPart& p) { return p.category == categoryKey; });
    if (removed == 0) return;
    // Summed again from the remaining parts rather than reduced by the removed one, so rounding
    // errors do not pile up.
    buildCost = buildCostOf(buildParts);
    notifyChange();
}

void PartsSelectionPanel::clearBuild() {
    buildParts.clear();
    buildCost = 0.0f;
    notifyChange();
}

// Updates `favorites`, then the pending change, then the copies of the flag, and writes last. If
// the write fails, the change stays visible and pending, so the next write includes it.
void PartsSelectionPanel::toggleFavorite(const std::string& partIdIn, const std::string& categoryKeyIn) {
    const std::string partId = partIdIn;
    const std::string categoryKey = categoryKeyIn;
    auto& ids = favorites[categoryKey];
    if (auto it = std::find(ids.begin(), ids.end(), partId); it != ids.end()) {
        ids.erase(it);
    } else {
        ids.push_back(partId);
    }
    const bool state = isFavorited(partId, categoryKey);
    // Keyed by category and part and holding the final state, not the toggle: marking a part and
    // unmarking it before a write leaves one entry with false.
    pendingUserChanges_.favorites[{categoryKey, partId}] = state;
    if (auto it = partsByCategory.find(categoryKey); it != partsByCategory.end()) {
        for (auto& n : it->second) {
            if (n.id == partId) n.favorite = state;
        }
    }
    for (auto& n : currentList) {
        if (n.id == partId && n.category == categoryKey) n.favorite = state;
    }
    if (selectedPart.id == partId && selectedPart.category == categoryKey) selectedPart.favorite = state;
    if (const std::string error = persistUserData(); !error.empty()) userDataNotice = kSaveFailed + error;
}

std::string PartsSelectionPanel::persistUserData() { return persistUserData(kLockWait); }

// Returns a text only when writing failed or an exception stopped it. An empty result can also
// mean there was nothing to write, saving is switched off or the lock was not obtained; in the
// last two cases the changes stay pending.
std::string PartsSelectionPanel::persistUserData(std::chrono::milliseconds lockWait) {
    if (pendingUserChanges_.empty() || userDataMemoryOnly) return {};
    const auto path = userDataPath();
    if (!path) return {};
    std::string error;
    try {
        // Read, merge and write as one step against other running copies.
        const std::filesystem::path file(*path);
        if (file.has_parent_path()) {
            // The folder should exist before the lock and the file are created in it. An error is
            // not reported here, as the lock and the write that follow report their own.
            std::error_code ignored;
            std::filesystem::create_directories(file.parent_path(), ignored);
        }
        // Lives until the end of the try block, so the read, the merge and the write below all
        // happen while it is held.
        const utils::io::FileLock lock(*path, lockWait);
        if (!lock.locked()) {
            // Kept pending, never written unguarded: the next change, or the
            // exit, tries again.
            userDataNotice = lock.busy() ? std::string(kLockBusyNotice)
                                         : kLockFailedNotice + utils::io::describeErrno(lock.error()) + ": " +
                                               lock.lockPath() + kLockFailedKept;
            logMsg(Level::Warn, kLogTag, userDataNotice + " (" + *path + ")");
            return {};
        }
        // The file as it is now: another running copy may have changed it.
        std::string message;
        auto disk = readPartsUserData(*path, message);
        if (!message.empty()) logMsg(Level::Warn, kLogTag, message);
        if (disk.newerVersion) {
            keepUserDataInMemory(kNewerVersionNotice + *path);
            return {};
        }
        if (disk.badFileInPlace) {
            keepUserDataInMemory(kUnreadableNotice + disk.reason + kLeftInPlaceNotice + *path);
            return {};
        }
        PartsUserData merged;
        // With a readable file its content is the base and just the pending changes go on top. If
        // another copy has meanwhile added favourite 12 and this one removed 7, the merged data
        // has 12 and lacks 7.
        if (disk.understood && !disk.absent) {
            merged = std::move(disk.data);
            applyPartsUserChanges(merged, pendingUserChanges_);
        } else {
            // No readable file (put aside now, or earlier by a write that then
            // failed): what this copy shows, its changes included, is the
            // whole store, never an empty one.
            if (!disk.understood) {
                userDataNotice = kUnreadableNotice + disk.reason + kKeptAsNotice + disk.asidePath;
            }
            merged.favorites = favorites;
            merged.profiles = profiles;
        }
        error = writePartsUserData(*path, merged);
        // Only a successful write adopts the merged data and empties the pending changes. After a
        // failure both are as before, which saveProfile needs for its rollback.
        if (error.empty()) {
            // Only lock notices are cleared here. A notice that an unreadable file was put aside,
            // perhaps set a few lines above, still has to reach the user.
            if (userDataNotice == kLockBusyNotice || userDataNotice.rfind(kLockFailedNotice, 0) == 0) {
                userDataNotice.clear();
            }
            favorites = std::move(merged.favorites);
            profiles = std::move(merged.profiles);
            pendingUserChanges_ = {};
            // The merge may have brought in favourites set by another copy, which the loaded nodes
            // do not show yet.
            refreshFavoriteFlags();
        }
    } catch (const std::exception& e) {
        error = std::string("cannot write ") + *path + ": " + e.what();
    }
    if (!error.empty()) logMsg(Level::Warn, kLogTag, kSaveFailed + error);
    return error;
}

bool PartsSelectionPanel::saveProfile() {
    const std::string name = bufferText(profileNameBuffer);
    // Refuses an empty name or one of blanks and tabs alone. Any other name is stored as typed,
    // outer blanks included.
    if (name.find_first_not_of(" \t") == std::string::npos) {
        saveProfileError = kProfileNameMissing;
        return false;
    }
    BuildProfile profile;
    profile.id = kProfilePrefix + std::to_string(nextProfileNumber(profiles));
    profile.name = name;
    profile.base_name = name;
    profile.parts = buildParts;
    profile.estimated_cost = buildCost;
    profile.notes = bufferText(profileNotesBuffer);
    profile.created_at = std::chrono::system_clock::now();
    profile.updated_at = profile.created_at;
    // Added to both lists before writing: the pending entry is merged into a readable file, while
    // the full list is what gets written when there is none.
    profiles.push_back(profile);
    pendingUserChanges_.savedProfiles.push_back(std::move(profile));
    // A lock held by another copy gives no error, so the profile then counts as saved, the window
    // closes and the pending entry waits for a later write.
    if (const std::string error = persistUserData(); !error.empty()) {
        // Not listed as saved: the window stays open with the typed texts and the reason.
        profiles.pop_back();
        pendingUserChanges_.savedProfiles.pop_back();
        saveProfileError = kSaveFailed + error;
        return false;
    }
    saveProfileError.clear();
    profileNameBuffer.fill('\0');
    profileNotesBuffer.fill('\0');
    showSaveProfileWindow = false;
    return true;
}

void PartsSelectionPanel::loadProfile(const std::string& profileId) {
    const auto it = std::find_if(profiles.begin(), profiles.end(),
                                 [&](const BuildProfile& p) { return p.id == profileId; });
    if (it == profiles.end()) return;
    buildParts = it->parts;
    // Computed from the parts as addPartToBuild does, not taken from the profile's stored
    // estimate.
    buildCost = buildCostOf(buildParts);
    notifyChange();
}

void PartsSelectionPanel::deleteProfile(const std::string& profileIdIn) {
    // The argument may be the id inside the very profile that is erased next, and it is needed
    // again afterwards.
    const std::string profileId = profileIdIn;
    std::erase_if(profiles, [&](const BuildProfile& p) { return p.id == profileId; });
    // A profile saved here but never written needs no deletion on disk.
    auto& saved = pendingUserChanges_.savedProfiles;
    // Removing the pending save is enough for a profile that has not been written. Otherwise the
    // id is recorded, so that the merge also removes the profile from the file.
    const auto unsaved = std::erase_if(saved, [&](const BuildProfile& p) { return p.id == profileId; });
    if (unsaved == 0) pendingUserChanges_.deletedProfileIds.push_back(profileId);
    if (const std::string error = persistUserData(); !error.empty()) userDataNotice = kSaveFailed + error;
}

// First half of applying a build: resolves the parts into applySelection, tries them on a copy of
// the configuration and prepares the popup's lines. The configuration itself is not changed.
// confirmApply uses the same selection and options, so what is applied rests on the records that
// were previewed.
void PartsSelectionPanel::requestApplyToConfig() {
    applySkipped.clear();
    applySelection = resolveBuildSelection(database, buildParts, applySkipped);
    try {
        core::engine::EngineConfig copy = config;
        applyPreview = vdb::applyBuild(copy, applySelection, browserApplyOptions());
    } catch (const std::exception& e) {
        // applyPreview is assigned only when applyBuild returns, so without this reset the popup
        // would still show the changes of an earlier request.
        applyPreview = vdb::ApplyResult{};
        applyPreview.message = e.what();
    }
    applyPreviewLines.clear();
    for (const auto& change : keysThatChange(applyPreview.changes)) applyPreviewLines.push_back(keyChangeLine(change));
    applyPopupRequested = true;
}

// Second half of applying, this time on the real configuration. requestApplyToConfig has to run
// first, since it fills applySelection. On failure it returns false with the reason in applyError,
// which is never left empty by a refusal, and no callback runs.
bool PartsSelectionPanel::confirmApply() {
    applyError.clear();
    try {
        const auto result = vdb::applyBuild(config, applySelection, browserApplyOptions());
        if (!result.ok) {
            applyError = result.message.empty() ? "the build was refused" : result.message;
            return false;
        }
    } catch (const std::exception& e) {
        applyError = e.what();
        return false;
    } catch (...) {
        applyError = "an unknown error stopped the apply";
        return false;
    }
    // Passing true calls onConfigApplied as well, which plain build edits do not.
    notifyChange(/*definitionChanged=*/true);
    return true;
}

// Reads the marked records anew and either fills the table or opens the dialog with a reason. A
// mark whose id is no number or whose row is gone is passed over, so three marks with one row
// missing still give a table of two parts.
void PartsSelectionPanel::openCompareDialog() {
    if (compareMarks.empty()) {
        compareDialog.openError(kTooFewToCompare);
        return;
    }
    std::vector<std::shared_ptr<vdb::Part>> parts;
    std::string readError;
    for (const auto& [idText, categoryKey] : compareMarks) {
        const auto id = parsePartId(idText);
        if (!id) continue;
        std::string error;
        auto part = fetchPartById(database, categoryKey, *id, &error);
        if (part) {
            parts.push_back(std::move(part));
        } else if (!error.empty()) {
            readError = error;
        }
    }
    // Tested before the count, so a failed read is reported as such and not as too few parts. One
    // failure stops the comparison even if two other records were read; with several, the last
    // reason is shown.
    if (!readError.empty()) {
        compareDialog.openError(kReadFailedPrefix + readError);
        return;
    }
    if (parts.size() < 2) {
        compareDialog.openError(kTooFewToCompare);
        return;
    }
    if (parts.size() > 3) {
        compareDialog.openError(kTooManyToCompare);
        return;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Compares the category stored in the records, not the browser key kept with the marks.
        if (parts[i]->category != parts[0]->category) {
            compareDialog.openError(kMixedCategories);
            return;
        }
    }
    compareDialog.table = dialogs::buildCompareTable(parts);
    // A message left from an earlier error would be drawn instead of the new table.
    compareDialog.message.clear();
    compareDialog.openRequested = true;
}

bool PartsSelectionPanel::isFavorited(const std::string& partId, const std::string& categoryKey) const {
    // Uses find rather than the subscript, which would add an empty entry for an unknown category
    // and is not available in a const method.
    const auto it = favorites.find(categoryKey);
    return it != favorites.end() && std::find(it->second.begin(), it->second.end(), partId) != it->second.end();
}

}  // namespace velmok::ui::panels
