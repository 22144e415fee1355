#include "ui/parts/parts_selection_panel.hpp"

#include <algorithm>
#include <exception>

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
constexpr const char* kManufacturerQuery = "SELECT DISTINCT name FROM manufacturers ORDER BY name";
constexpr std::size_t kMaxCompareMarks = 3;

// One category of the catalogue: its key, how to read it and how to sum up a record.
template <typename Record>
void loadCategory(std::map<std::string, std::vector<PartNode>>& into, const std::string& key,
                  std::vector<Record> (vdb::PartsDatabase::*getter)(const std::optional<vdb::PartFilter>&),
                  vdb::PartsDatabase& db, const PartsFilterState& filters,
                  std::string (*specs)(const Record&), const PartsSelectionPanel& panel) {
    try {
        const auto records = (db.*getter)(filterForCategory(filters, key));
        auto& nodes = into[key];
        for (const auto& record : records) {
            const std::string id = std::to_string(record.id);
            nodes.push_back(makePartNode(record, key, specs(record), panel.isFavorited(id, key)));
        }
    } catch (...) {
        logMsg(Level::Warn, kLogTag, kCategoryLoadFailed);
    }
}

std::string noSpecs(const vdb::CylinderHead&) { return {}; }
std::string noSpecs(const vdb::Turbocharger&) { return {}; }
std::string noSpecs(const vdb::IntakeManifold&) { return {}; }
std::string pistonSpecs(const vdb::Piston&) { return "piston"; }
std::string rodSpecs(const vdb::ConnectingRod&) { return "con-rod"; }
std::string crankSpecs(const vdb::Crankshaft&) { return "crankshaft"; }

}  // namespace

void toggleCompareMark(std::vector<CompareMark>& marks, const std::string& partId, const std::string& categoryKey) {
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
    for (const std::string* field : {&node.name, &node.manufacturer, &node.category}) {
        if (utils::asciiLower(*field).find(q) != std::string::npos) return true;
    }
    return false;
}

void sortPartNodes(std::vector<PartNode>& nodes, int mode) {
    if (mode == 0) {
        std::sort(nodes.begin(), nodes.end(), [](const PartNode& a, const PartNode& b) { return a.price < b.price; });
    } else {
        std::sort(nodes.begin(), nodes.end(), [](const PartNode& a, const PartNode& b) {
            if (a.category != b.category) return a.category < b.category;
            return a.name < b.name;
        });
    }
}

PartsSelectionPanel::PartsSelectionPanel(core::engine::EngineConfig& engineConfig, vdb::PartsDatabase& parts)
    : config(engineConfig), database(parts) {
    loadPartsFromDatabase();
    loadManufacturerNames();
}

PartsSelectionPanel::~PartsSelectionPanel() = default;

void PartsSelectionPanel::loadPartsFromDatabase() {
    partsByCategory.clear();
    auto& db = database;
    const auto& f = filterState;
    loadCategory<vdb::EngineBlock>(partsByCategory, "ENGINES", &vdb::PartsDatabase::getEngineBlocks, db, f,
                                   &engineBlockSpecs, *this);
    loadCategory<vdb::CylinderHead>(partsByCategory, "CYLINDER_HEADS", &vdb::PartsDatabase::getCylinderHeads, db, f,
                                    &noSpecs, *this);
    loadCategory<vdb::Camshaft>(partsByCategory, "CAMSHAFTS", &vdb::PartsDatabase::getCamshafts, db, f,
                                &camshaftSpecs, *this);
    loadCategory<vdb::Turbocharger>(partsByCategory, "TURBOCHARGERS", &vdb::PartsDatabase::getTurbochargers, db, f,
                                    &noSpecs, *this);
    loadCategory<vdb::IntakeManifold>(partsByCategory, "INTAKE_MANIFOLDS", &vdb::PartsDatabase::getIntakeManifolds,
                                      db, f, &noSpecs, *this);
    loadCategory<vdb::Piston>(partsByCategory, "PISTONS", &vdb::PartsDatabase::getPistons, db, f, &pistonSpecs, *this);
    loadCategory<vdb::ConnectingRod>(partsByCategory, "CONNECTING_RODS", &vdb::PartsDatabase::getConnectingRods, db,
                                     f, &rodSpecs, *this);
    loadCategory<vdb::Crankshaft>(partsByCategory, "CRANKSHAFTS", &vdb::PartsDatabase::getCrankshafts, db, f,
                                  &crankSpecs, *this);
    loadCategory<vdb::Supercharger>(partsByCategory, "SUPERCHARGERS", &vdb::PartsDatabase::getSuperchargers, db, f,
                                    &superchargerSpecs, *this);
}

void PartsSelectionPanel::loadManufacturerNames() {
    try {
        std::vector<std::string> names;
        auto stmt = database.connection().getStatement(kManufacturerQuery);
        while (stmt->step()) names.push_back(stmt->currentRow().getString(0));
        manufacturerNames = std::move(names);
    } catch (...) {
        logMsg(Level::Warn, kLogTag, kManufacturersFailed);
    }
}

void PartsSelectionPanel::updateFilteredResults() {
    currentList.clear();
    const std::string query(searchBuffer.data());
    for (const auto& [key, nodes] : partsByCategory) {
        for (const auto& node : nodes) {
            if (partMatchesSearch(node, query)) currentList.push_back(node);
        }
    }
    sortCurrentList();
}

void PartsSelectionPanel::sortCurrentList() { sortPartNodes(currentList, sortMode); }

void PartsSelectionPanel::showCategory(const std::string& categoryKey) {
    currentList.clear();
    if (auto it = partsByCategory.find(categoryKey); it != partsByCategory.end()) currentList = it->second;
    sortCurrentList();
}

void PartsSelectionPanel::selectTreePart(const PartNode& node) {
    selectedPart = node;
    selectedIndex = 0;
}

void PartsSelectionPanel::selectRow(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= currentList.size()) return;
    selectedIndex = index;
    selectedPart = currentList[static_cast<std::size_t>(index)];
}

void PartsSelectionPanel::setSortMode(int mode) {
    sortMode = mode == 0 ? 0 : 1;
    sortCurrentList();
}

void PartsSelectionPanel::noteSearchEdit() {
    searchPending = true;
    lastSearchEdit = searchClock();
}

bool PartsSelectionPanel::pollSearchDebounce() {
    if (!searchPending || searchClock() - lastSearchEdit <= kSearchDebounce) return false;
    updateFilteredResults();
    searchPending = false;
    return true;
}

void PartsSelectionPanel::applyFilters() {
    filtersActive = filterStateHasInput(filterState);
    loadPartsFromDatabase();
    updateFilteredResults();
}

void PartsSelectionPanel::resetFilters() {
    filterState = PartsFilterState{};
    filtersActive = false;
    loadPartsFromDatabase();
    updateFilteredResults();
}

void PartsSelectionPanel::toggleCompareMark(const std::string& partId, const std::string& categoryKey) {
    panels::toggleCompareMark(compareMarks, partId, categoryKey);
}

bool PartsSelectionPanel::isFavorited(const std::string& partId, const std::string& categoryKey) const {
    const auto it = favorites.find(categoryKey);
    return it != favorites.end() && std::find(it->second.begin(), it->second.end(), partId) != it->second.end();
}

}  // namespace velmok::ui::panels
