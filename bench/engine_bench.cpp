// One full-load brake-torque query of the engine-cycle model per example engine,
// in detailed mode as a dyno run uses it, with the detailed cycles each query runs.
// Like a brake sweep, each query is one rpm on from the previous one (a repeated
// identical query would be answered from the simulation's memory).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "utils/config/config.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::thermodynamics::OttoCycle;

void brakeTorqueQuery(benchmark::State& state, const std::string& file) {
    fs::current_path(VELMOK_SOURCE_DIR);  // fuel files are named relative to the project
    const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file);
    OttoCycle cycle(engine, true);
    const double idle = engine.getIdleSpeed() / EngineConfig::kRadPerSecPerRpm;
    const double redline = engine.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
    const double rpm = idle + 0.6 * (redline - idle);
    cycle.calculateBrakeTorqueAtRPM(rpm, 1.0);  // first query: reference point and full search
    const std::uint64_t cyclesBefore = cycle.getDetailedSimulation()->getCycleCount();
    double step = 0.0;
    for (auto _ : state) {
        step = step < 400.0 ? step + 1.0 : 1.0;
        benchmark::DoNotOptimize(cycle.calculateBrakeTorqueAtRPM(rpm + step, 1.0));
    }
    const auto cycles = cycle.getDetailedSimulation()->getCycleCount() - cyclesBefore;
    state.counters["cycles_per_query"] =
        static_cast<double>(cycles) / static_cast<double>(state.iterations());
    state.counters["rpm"] = rpm;
}

const bool kRegistered = [] {
    for (const char* dir : {"data/examples", "data/engines"}) {
        const fs::path folder = fs::path(VELMOK_SOURCE_DIR) / dir;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            const std::string file = std::string(dir) + "/" + entry.path().filename().string();
            benchmark::RegisterBenchmark(("BrakeTorqueFullLoad/" + entry.path().stem().string()).c_str(),
                                         brakeTorqueQuery, file)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
