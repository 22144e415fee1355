// Catalogue list queries per category, with and without a filter, and
// applying a whole build to the template engine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "core/engine/config/engine_config.hpp"
#include "database/apply_build.hpp"
#include "database/catalogue_queries.hpp"
#include "utils/config/config.hpp"
#include "../tests/fixtures/demo_build.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using namespace velmok::database;

// The demo catalogue written once from the seed into a temporary file.
class BenchCatalogue {
public:
    // The first benchmark to ask builds the catalogue; later ones share it, and it is destroyed
    // when the program ends.
    static BenchCatalogue& instance() {
        static BenchCatalogue catalogue;
        return catalogue;
    }
    // The connection is closed before its file is removed. The error_code form of remove reports a
    // failure without throwing, which a destructor must not do.
    ~BenchCatalogue() {
        db.reset();
        std::error_code ec;
        fs::remove(file, ec);
    }
    PartsDatabase& parts() { return *partsDb; }

private:
    BenchCatalogue() {
        // The process id in the name keeps two benchmark programs running at once from writing the
        // same file.
        file = fs::temp_directory_path() / ("velmok_bench_" + std::to_string(::getpid()) + ".db");
        std::ifstream in(fs::path(VELMOK_SOURCE_DIR) / "data" / "catalogue" / "seed.sql");
        std::ostringstream sql;
        sql << in.rdbuf();
        {
            // The writing connection lives only in this block, so it is closed before the
            // read-only one is opened on the same file.
            Database writer(file.string());
            char* message = nullptr;
            // sqlite3_exec runs the statements of the script in turn and stops at the first that
            // fails. The message it then hands back belongs to SQLite's allocator, so it is copied
            // into a string before sqlite3_free, and the copy goes into the exception.
            if (sqlite3_exec(writer.handle(), sql.str().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
                const std::string text = message ? message : "unknown";
                sqlite3_free(message);
                throw std::runtime_error("seed failed: " + text);
            }
        }
        // Opened read-only because the benchmarks only list and read parts. The parts layer is
        // constructed from this connection, so the connection comes first.
        db = std::make_unique<Database>(file.string(), SQLITE_OPEN_READONLY);
        partsDb = std::make_unique<PartsDatabase>(*db);
    }
    fs::path file;
    std::unique_ptr<Database> db;
    std::unique_ptr<PartsDatabase> partsDb;
};

// Takes the list query as a pointer to a member function, so one loop serves all categories
// whatever record type they return. A filter of nullopt asks for the unfiltered list. The rows
// counter holds the size of the last result, which shows how much a filter narrows the category.
template <typename List>
void listCategory(benchmark::State& state, List list, std::optional<PartFilter> filter) {
    // Fetched ahead of the loop, so that seeding the catalogue on first use stays out of the
    // measured time.
    PartsDatabase& parts = BenchCatalogue::instance().parts();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto records = (parts.*list)(filter);
        rows = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Starts from a default filter and lets the setter change it; fields the setter leaves alone keep
// their defaults.
PartFilter with(const std::function<void(PartFilter&)>& set) {
    PartFilter f;
    set(f);
    return f;
}

// Each use defines and registers a pair: EngineBlocks gives BM_ListEngineBlocks and
// BM_ListEngineBlocksFiltered. The setter is a macro argument, so a comma in its body outside
// parentheses would split it in two and break the call; separate statements, as used below, are
// fine.
#define VELMOK_LIST_BENCH(name, method, filterSetter)                                                             \
    void BM_List##name(benchmark::State& s) { listCategory(s, &PartsDatabase::method, std::nullopt); }           \
    void BM_List##name##Filtered(benchmark::State& s) {                                                         \
        listCategory(s, &PartsDatabase::method, with(filterSetter));                                              \
    }                                                                                                             \
    BENCHMARK(BM_List##name);                                                                                     \
    BENCHMARK(BM_List##name##Filtered);

VELMOK_LIST_BENCH(EngineBlocks, getEngineBlocks, [](PartFilter& f) {
    f.configuration = EngineConfiguration::V8;
    f.material = BlockMaterial::Aluminum;
    f.minDisplacement = 6000.0;
})
VELMOK_LIST_BENCH(CylinderHeads, getCylinderHeads,
                  [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Dohc4v; })
VELMOK_LIST_BENCH(Crankshafts, getCrankshafts, [](PartFilter& f) { f.cylinderCount = 8; })
VELMOK_LIST_BENCH(ConnectingRods, getConnectingRods, [](PartFilter& f) { f.beamType = BeamType::HBeam; })
VELMOK_LIST_BENCH(Pistons, getPistons, [](PartFilter& f) { f.minPistonBore = 100.0; })
VELMOK_LIST_BENCH(Camshafts, getCamshafts, [](PartFilter& f) {
    f.minIntakeDuration = 220.0;
    f.maxIntakeDuration = 240.0;
    f.minLsa = 110.0;
})
VELMOK_LIST_BENCH(Turbochargers, getTurbochargers, [](PartFilter& f) {
    f.bearingType = BearingType::BallBearing;
    f.maxBoost = 30.0;
})
VELMOK_LIST_BENCH(Superchargers, getSuperchargers, [](PartFilter& f) { f.maxPrice = 3000.0; })
VELMOK_LIST_BENCH(IntakeManifolds, getIntakeManifolds,
                  [](PartFilter& f) { f.manifoldConfiguration = ManifoldConfiguration::SinglePlane; })

#undef VELMOK_LIST_BENCH

// The template engine's demo build with its turbocharger, or with a
// supercharger as well (a selection apply must refuse).
BuildSelection fullBuild(PartsDatabase& parts, bool withSupercharger) {
    // The turbocharger is always part of the build; the last argument is 7 to add the supercharger
    // and 0 to leave it out.
    return velmok::testing::demoK20Build(parts, 12, withSupercharger ? 7 : 0);
}

// Reads and parses the file on each call, so the benchmarks call it once before their loops and
// copy the result.
EngineConfig templateEngine() {
    return EngineConfig(velmok::utils::config::Config::fromFile(
        (fs::path(VELMOK_SOURCE_DIR) / "data" / "examples" / "honda_k20a.json").string()));
}

// Eight kinds (all but the supercharger) applied and validated; each
// iteration starts from the unchanged template.
void BM_ApplyEightPartBuild(benchmark::State& state) {
    const BuildSelection build = fullBuild(BenchCatalogue::instance().parts(), false);
    const EngineConfig original = templateEngine();
    ApplyOptions options;
    for (auto _ : state) {
        // applyBuild changes the engine it is given, so without this copy the second iteration
        // would apply the build to an engine that already has it. The copy is part of the measured
        // time.
        EngineConfig engine = original;
        ApplyResult r = applyBuild(engine, build, options);
        // A refused build marks the benchmark as failed and ends the loop, so that the time of an
        // early refusal is not reported as that of a full build.
        if (!r.ok) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r.changes.data());
    }
}
BENCHMARK(BM_ApplyEightPartBuild);

// All nine kinds: every step up to the turbocharger runs, then the build is
// refused because it carries both chargers.
void BM_ApplyNinePartSelection(benchmark::State& state) {
    const BuildSelection build = fullBuild(BenchCatalogue::instance().parts(), true);
    const EngineConfig original = templateEngine();
    ApplyOptions options;
    for (auto _ : state) {
        EngineConfig engine = original;
        // The ok flag is not tested, since a refusal is the expected outcome here.
        ApplyResult r = applyBuild(engine, build, options);
        benchmark::DoNotOptimize(r.message.data());
    }
}
BENCHMARK(BM_ApplyNinePartSelection);

}  // namespace
