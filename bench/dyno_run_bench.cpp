// Whole dyno runs of the example engines, as the program runs them: the run
// set-up's defaults, the test cell's air applied to the engine, then a brake
// sweep, a pull or a static calculation through the engine adapter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/simulation_setup.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"

// Every allocation of the benchmark program is counted, so that a run can report how
// many its queries make (the counter costs one relaxed increment per allocation).
namespace {
// Constant-initialised, so it already holds zero when constructors of other static objects
// allocate before main.
std::atomic<long> allocationCount{0};
}  // namespace

// Array new arrives here too, through the library's default form. Relaxed order is enough because
// only the total matters and no other data is published through it. A request for zero bytes
// becomes one byte: malloc(0) may return null, which would be taken for exhausted memory and
// throw.
void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size > 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement operator new above takes its memory from malloc, which the compiler
// cannot see where it inlines these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may choose this sized form when it knows the size; like the plain one it has to end
// in free, to match the malloc above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using velmok::dyno::DynoEngineAdapter;

// Pull and Static both run on the inertia dyno and differ only in the simulation mode of the
// set-up; Brake has a dyno class of its own.
enum class Test { Brake, Pull, Static };

// Loads and prepares the engine once, then makes a complete run per iteration and sums the work
// done. The counters are averages per run, except for allocations, which are divided by the torque
// queries.
void runExample(benchmark::State& state, const char* relative, Test test) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + relative;
    auto engine = velmok::core::engine::loadEngineConfigFile(path);
    velmok::app::SimulationSetup setup;
    // The redline is held in radians per second and the preset wants rpm: 733 rad/s divided by
    // about 0.1047 gives 7000 rpm.
    setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
    setup.dynoType = test == Test::Brake ? 1 : 0;
    setup.simulationMode = test == Test::Static ? 1 : 0;
    const auto config = setup.buildDynoConfig();
    // The adapters are constructed from this engine, so the test cell's air has to be in it before
    // the loop starts.
    velmok::dyno::applyRunAmbient(engine, config);

    // Never set here, so no run is cancelled; the dynos take its address.
    std::atomic<bool> cancel{false};
    long queries = 0, cycleEvaluations = 0, detailedCycles = 0, points = 0, runs = 0;
    long intakeSolutions = 0, exhaustAnalyses = 0, allocations = 0;
    for (auto _ : state) {
        // A new adapter for each run keeps one run's remembered results from shortening the next,
        // and its counters then cover this run alone. Building it is part of the measured time.
        auto adapter = std::make_shared<DynoEngineAdapter>(engine, true, engine.configurationFolder);
        velmok::dyno::DynoResults results;
        // Read after the adapter is built, so the allocations of its construction are left out of
        // the count, while those of the dyno and its results are in it.
        const long allocationsBefore = allocationCount.load(std::memory_order_relaxed);
        if (test == Test::Brake) {
            velmok::dyno::BrakeDyno bench(config);
            bench.setEngineSource(adapter);
            results = bench.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
        } else {
            velmok::dyno::InertiaDyno bench(config);
            bench.setEngineSource(adapter);
            results = bench.runPull({}, {}, &cancel);
        }
        allocations += allocationCount.load(std::memory_order_relaxed) - allocationsBefore;
        benchmark::DoNotOptimize(results.peakPower_W);
        const auto& counters = adapter->workCounters();
        queries += counters.torqueQueries;
        cycleEvaluations += counters.cycleEvaluations;
        intakeSolutions += counters.intakeSolutions;
        exhaustAnalyses += counters.exhaustAnalyses;
        // Either pointer may be null, for an engine without a cycle model or without the detailed
        // simulation; such a run adds no detailed cycles.
        if (const auto* model = adapter->cycleModel(); model && model->getDetailedSimulation()) {
            detailedCycles += static_cast<long>(model->getDetailedSimulation()->getCycleCount());
        }
        points += static_cast<long>(results.dataPoints.size());
        ++runs;
    }
    // Falls back to 1 so that the divisions below stay defined if the loop made no run.
    const double n = runs > 0 ? static_cast<double>(runs) : 1.0;
    state.counters["torqueQueries"] = static_cast<double>(queries) / n;
    state.counters["cycleEvaluations"] = static_cast<double>(cycleEvaluations) / n;
    state.counters["detailedCycles"] = static_cast<double>(detailedCycles) / n;
    state.counters["intakeSolutions"] = static_cast<double>(intakeSolutions) / n;
    state.counters["exhaustAnalyses"] = static_cast<double>(exhaustAnalyses) / n;
    state.counters["points"] = static_cast<double>(points) / n;
    // Allocations of the whole run (queries, dyno and results) per torque query.
    state.counters["allocationsPerQuery"] =
        queries > 0 ? static_cast<double>(allocations) / static_cast<double>(queries) : 0.0;
}

// Defines and registers three benchmarks per engine; VtecK20a gives BM_Run_VtecK20a_Brake, _Pull
// and _Static. The name is pasted into function names, so it must be a valid identifier and unique
// in the list. Iterations(1) fixes the loop at a single run instead of letting the library repeat
// it to fill its minimum time, so the averages are that one run's own figures.
#define VELMOK_RUN_BENCH(name, file)                                                              \
    void BM_Run_##name##_Brake(benchmark::State& s) { runExample(s, file, Test::Brake); }        \
    void BM_Run_##name##_Pull(benchmark::State& s) { runExample(s, file, Test::Pull); }          \
    void BM_Run_##name##_Static(benchmark::State& s) { runExample(s, file, Test::Static); }      \
    BENCHMARK(BM_Run_##name##_Brake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1); \
    BENCHMARK(BM_Run_##name##_Pull)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);  \
    BENCHMARK(BM_Run_##name##_Static)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// Paths are relative to the source folder, which runExample puts in front.
VELMOK_RUN_BENCH(NaturallyAspirated_LS3, "data/engines/ls3_stock.json")
VELMOK_RUN_BENCH(KnockLimited, "data/examples/knock_limited_regular_fuel.json")
VELMOK_RUN_BENCH(TurboWithEcu, "data/examples/turbo_inline4_ecu.json")
VELMOK_RUN_BENCH(E85FuelFile, "data/examples/e85_fuel_file_inline4.json")
VELMOK_RUN_BENCH(TunedExhaust, "data/examples/exhaust_tuned_inline4.json")
VELMOK_RUN_BENCH(VtecK20a, "data/examples/honda_k20a.json")
VELMOK_RUN_BENCH(NaturallyAspiratedDiesel, "data/examples/na_diesel_inline4.json")
VELMOK_RUN_BENCH(Supercharged, "data/examples/supercharged_inline4.json")
VELMOK_RUN_BENCH(ExhaustTuning, "data/examples/exhaust_tuned_inline4.json")

}  // namespace
