#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;
using velmok::utils::config::Config;

std::unique_ptr<DynoEngineAdapter> makeAdapter(const char* relative, bool integrated) {
    // Relative file names in a configuration are looked up beside it, then in
    // the working directory: run from the project folder like the program.
    const fs::path source = VELMOK_SOURCE_DIR;
    const fs::path previous = fs::current_path();
    fs::current_path(source);
    const fs::path file = source / relative;
    auto adapter = std::make_unique<DynoEngineAdapter>(velmok::core::engine::loadEngineConfigFile(file.string()), integrated,
                                                       file.parent_path());
    fs::current_path(previous);
    return adapter;
}

// One torque query per iteration, stepping through the speed range as a sweep does.
void runQueries(benchmark::State& state, DynoEngineAdapter& adapter) {
    const double lo = adapter.getMinRPM() + 250.0;
    const double hi = adapter.getMaxRPM() - 250.0;
    double rpm = lo;
    const auto* sim = adapter.cycleModel() ? adapter.cycleModel()->getDetailedSimulation() : nullptr;
    const auto cyclesBefore = sim ? sim->getCycleCount() : 0;
    const auto before = adapter.workCounters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.getTorqueAtRPM(rpm, 1.0));
        rpm += 50.0;
        if (rpm > hi) rpm = lo;
    }
    const auto& after = adapter.workCounters();
    const double n = static_cast<double>(after.torqueQueries - before.torqueQueries);
    if (n > 0) {
        const auto cycles = sim ? sim->getCycleCount() - cyclesBefore : 0;
        state.counters["detailedCycles/query"] = static_cast<double>(cycles) / n;
        state.counters["cycleEvals/query"] = static_cast<double>(after.cycleEvaluations - before.cycleEvaluations) / n;
        state.counters["tempModels/query"] =
            static_cast<double>(after.temporaryCycleModels - before.temporaryCycleModels) / n;
        state.counters["backPressureSearches/query"] =
            static_cast<double>(after.exhaustPressureSearches - before.exhaustPressureSearches) / n;
        state.counters["nozzleFlows/query"] =
            static_cast<double>(after.nozzleFlowEvaluations - before.nozzleFlowEvaluations) / n;
        state.counters["intakeSolutions/query"] =
            static_cast<double>(after.intakeSolutions - before.intakeSolutions) / n;
        state.counters["exhaustAnalyses/query"] =
            static_cast<double>(after.exhaustAnalyses - before.exhaustAnalyses) / n;
    }
}

void BM_AdapterTorqueQuery_NaturallyAspirated(benchmark::State& state) {
    auto adapter = makeAdapter("data/examples/honda_k20a.json", true);
    runQueries(state, *adapter);
}
BENCHMARK(BM_AdapterTorqueQuery_NaturallyAspirated);

void BM_AdapterTorqueQuery_TurboSteady(benchmark::State& state) {
    auto adapter = makeAdapter("data/examples/turbo_inline4_ecu.json", true);
    runQueries(state, *adapter);
}
BENCHMARK(BM_AdapterTorqueQuery_TurboSteady);

void BM_AdapterTorqueQuery_TurboTransient(benchmark::State& state) {
    auto adapter = makeAdapter("data/examples/turbo_inline4_ecu.json", true);
    adapter->beginTransientRun(0.01);
    runQueries(state, *adapter);
}
BENCHMARK(BM_AdapterTorqueQuery_TurboTransient);

// Without the persistent model every query builds a temporary cycle model.
void BM_AdapterTorqueQuery_NaturallyAspiratedTemporaryModel(benchmark::State& state) {
    auto adapter = makeAdapter("data/examples/honda_k20a.json", false);
    runQueries(state, *adapter);
}
BENCHMARK(BM_AdapterTorqueQuery_NaturallyAspiratedTemporaryModel);

}  // namespace

namespace {

// A whole default brake sweep (1000 to 7000 rpm at 100 rpm/s, 100 Hz) of the
// stock LS3 as a run does it: the adapter is built, then swept. Argument 1
// builds the integrated physics (valve train, calibrated VE, exhaust
// callbacks); 0 answers with the plain cycle model alone.
void BM_BrakeSweepDefault_LS3(benchmark::State& state) {
    velmok::dyno::DynoConfig config;
    config.setBrakeDynoEnabled(true);
    std::atomic<bool> cancel{false};
    std::size_t points = 0;
    for (auto _ : state) {
        std::shared_ptr<DynoEngineAdapter> adapter = makeAdapter("data/engines/ls3_stock.json", state.range(0) != 0);
        velmok::dyno::BrakeDyno dyno(config);
        dyno.setEngineSource(adapter);
        const auto result = dyno.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
        points = result.dataPoints.size();
        benchmark::DoNotOptimize(result.peakPower_W);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_BrakeSweepDefault_LS3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Building the adapter alone: the integrated set-up and its calibration sweeps.
void BM_AdapterConstruction_LS3(benchmark::State& state) {
    for (auto _ : state) {
        auto adapter = makeAdapter("data/engines/ls3_stock.json", true);
        benchmark::DoNotOptimize(adapter.get());
    }
}
BENCHMARK(BM_AdapterConstruction_LS3)->Unit(benchmark::kMillisecond);

}  // namespace
