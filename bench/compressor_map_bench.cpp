// A turbocharged engine whose compressor map holds 200,000 speed lines
// (400,000 rows, within the size limit for files read): the whole of a
// static run and of a brake sweep, from reading the configuration and its
// map to the last point, as the command-line program does them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/simulation_setup.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/configured_files.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kSpeedLines = 200000;

// The map and a configuration naming it, in a folder of their own, made once
// and removed when the program ends.
class BigMapFiles {
public:
    BigMapFiles() {
        std::string pattern = (fs::temp_directory_path() / "velmok_big_map_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::ofstream map(folder_ / "map.csv");
        map << "speed_rpm,corrected_flow_kg_s,pressure_ratio,efficiency\n";
        char row[128];
        for (int i = 0; i < kSpeedLines; ++i) {
            // Lines from 30,000 to 230,000 rpm, 1 rpm apart; the rise grows
            // with the square of speed as a centrifugal wheel's does.
            const double speed = 30000.0 + i;
            const double f = speed / 230000.0;
            std::snprintf(row, sizeof row, "%.0f,%.5f,%.4f,0.70\n%.0f,%.5f,%.4f,0.62\n", speed, 0.02 + 0.10 * f,
                          1.0 + 2.0 * f * f, speed, 0.05 + 0.20 * f, 1.0 + 1.6 * f * f);
            map << row;
        }
        std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/data/examples/turbo_inline4_ecu.json");
        auto doc = nlohmann::json::parse(in);
        doc["forced_induction"]["turbo"]["compressor_map"] = "map.csv";
        std::ofstream(folder_ / "engine.json") << doc.dump(4);
    }
    ~BigMapFiles() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    fs::path configuration() const { return folder_ / "engine.json"; }

private:
    fs::path folder_;
};

const BigMapFiles& bigMap() {
    static const BigMapFiles files;
    return files;
}

void runBigMap(benchmark::State& state, bool brake) {
    const fs::path path = bigMap().configuration();
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        // As the command-line program: the check and the run share the map.
        velmok::dyno::CompressorMapRunScope mapReads;
        auto engine = velmok::core::engine::loadEngineConfigFile(path.string());
        velmok::dyno::checkConfiguredFiles(engine, path.parent_path());
        velmok::app::SimulationSetup setup;
        setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
        setup.dynoType = brake ? 1 : 0;
        setup.simulationMode = brake ? 0 : 1;
        const auto config = setup.buildDynoConfig();
        velmok::dyno::applyRunAmbient(engine, config);
        auto adapter = std::make_shared<velmok::dyno::DynoEngineAdapter>(engine, true, path.parent_path());
        velmok::dyno::DynoResults results;
        if (brake) {
            velmok::dyno::BrakeDyno dyno(config);
            dyno.setEngineSource(adapter);
            results = dyno.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
        } else {
            velmok::dyno::InertiaDyno dyno(config);
            dyno.setEngineSource(adapter);
            results = dyno.runPull({}, {}, &cancel);
        }
        benchmark::DoNotOptimize(results.peakPower_W);
        state.counters["points"] = static_cast<double>(results.dataPoints.size());
    }
}

void BM_BigCompressorMap_Static(benchmark::State& state) { runBigMap(state, false); }
void BM_BigCompressorMap_Brake(benchmark::State& state) { runBigMap(state, true); }
BENCHMARK(BM_BigCompressorMap_Static)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_BigCompressorMap_Brake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace
