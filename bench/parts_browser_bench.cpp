// The parts browser over the demo catalogue: reading every category into
// display summaries, and one filtered search (catalogue read under filters,
// then the in-memory search and sort).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "utils/config/config.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmok;

// The demo catalogue from the seed and a configuration folder of its own,
// both in a temporary folder removed at exit.
class BrowserBench {
public:
    static BrowserBench& instance() {
        static BrowserBench bench;
        return bench;
    }
    ~BrowserBench() {
        panel.reset();
        parts.reset();
        db.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    ui::panels::PartsSelectionPanel& browser() { return *panel; }

private:
    BrowserBench() {
        folder = fs::temp_directory_path() / ("velmok_browser_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "config");
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        const fs::path file = folder / "velmok.db";
        std::ifstream in(fs::path(VELMOK_SOURCE_DIR) / "data" / "catalogue" / "seed.sql");
        std::ostringstream sql;
        sql << in.rdbuf();
        {
            database::Database writer(file.string());
            char* message = nullptr;
            if (sqlite3_exec(writer.handle(), sql.str().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
                const std::string text = message ? message : "unknown";
                sqlite3_free(message);
                throw std::runtime_error("seed failed: " + text);
            }
        }
        db = std::make_unique<database::Database>(file.string(), SQLITE_OPEN_READONLY);
        parts = std::make_unique<database::PartsDatabase>(*db);
        engine = core::engine::EngineConfig(utils::config::Config::fromFile(
            (fs::path(VELMOK_SOURCE_DIR) / "data" / "examples" / "honda_k20a.json").string()));
        panel = std::make_unique<ui::panels::PartsSelectionPanel>(engine, *parts);
    }
    fs::path folder;
    std::unique_ptr<database::Database> db;
    std::unique_ptr<database::PartsDatabase> parts;
    core::engine::EngineConfig engine;
    std::unique_ptr<ui::panels::PartsSelectionPanel> panel;
};

void BM_PartsBrowserLoadAllCategories(benchmark::State& state) {
    auto& panel = BrowserBench::instance().browser();
    panel.filterState = {};
    std::size_t parts = 0;
    for (auto _ : state) {
        panel.loadPartsFromDatabase();
        parts = 0;
        for (const auto& [key, nodes] : panel.partsByCategory) parts += nodes.size();
        benchmark::DoNotOptimize(parts);
    }
    state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_PartsBrowserLoadAllCategories);

// "Apply Filters" with a price cap and a stroke bound while the search holds
// "roots": nine filtered reads, then search and sort in memory.
void BM_PartsBrowserFilteredSearch(benchmark::State& state) {
    auto& panel = BrowserBench::instance().browser();
    panel.filterState = {};
    panel.filterState.maxPrice = 5000.0f;
    panel.filterState.minStroke = 80.0f;
    std::strcpy(panel.searchBuffer.data(), "roots");
    for (auto _ : state) {
        panel.applyFilters();
        benchmark::DoNotOptimize(panel.currentList.size());
    }
    state.counters["listed"] = static_cast<double>(panel.currentList.size());
    panel.resetFilters();
    panel.searchBuffer.fill('\0');
}
BENCHMARK(BM_PartsBrowserFilteredSearch);

}  // namespace
