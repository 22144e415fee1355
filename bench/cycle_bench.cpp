// Cost of the crank-angle cycle: one cycle with each burn model, and the knock-limited
// spark search (with the number of cycles it runs). The simulation remembers its last
// cycles and searches; the single-cycle benchmarks make it forget before every call so
// that each iteration simulates.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "core/engine/thermodynamics/diesel_combustion_strategy.hpp"
#include "core/engine/thermodynamics/predictive_combustion_strategy.hpp"
#include "systems/fuel/fuel_properties.hpp"

namespace {

using velmok::core::engine::thermodynamics::DetailedCycleConfig;
using velmok::core::engine::thermodynamics::DetailedCycleSimulation;
using velmok::systems::fuel::FuelProperties;

constexpr double kBore = 0.086;
constexpr double kStroke = 0.086;
constexpr double kRod = 0.143;

DetailedCycleSimulation gasolineSimulation(const DetailedCycleConfig& cfg) {
    DetailedCycleSimulation sim(kBore, kStroke, kRod, 10.0, FuelProperties::gasoline91(), cfg);
    sim.setVolumetricEfficiency(0.9);
    sim.setResidualGasFractionCallback([](double) { return 0.06; });
    return sim;
}

void BM_WiebeCycle(benchmark::State& state) {
    const auto sim = gasolineSimulation(DetailedCycleConfig{});
    for (auto _ : state) {
        sim.forgetCycles();
        auto r = sim.simulateAtTiming(3000.0, 0.9, 25.0, 101325.0, 300.0);
        benchmark::DoNotOptimize(r.indicatedWork);
    }
}
BENCHMARK(BM_WiebeCycle);

void BM_PredictiveCycle(benchmark::State& state) {
    auto sim = gasolineSimulation(DetailedCycleConfig{});
    sim.setBurnRateProvider(
        std::make_shared<velmok::core::engine::thermodynamics::predictive::PredictiveCombustionStrategy>(
            kBore, kStroke, 1.5, 0.0, 0.04, 0.0, 0.002, 0.52, 0.5, 0.0, 25.0));
    for (auto _ : state) {
        sim.forgetCycles();
        auto r = sim.simulateAtTiming(3000.0, 0.9, 25.0, 101325.0, 300.0);
        benchmark::DoNotOptimize(r.indicatedWork);
    }
}
BENCHMARK(BM_PredictiveCycle);

void BM_DieselCycle(benchmark::State& state) {
    DetailedCycleConfig cfg;
    cfg.diesel = true;
    cfg.knockEnabled = false;
    DetailedCycleSimulation sim(kBore, kStroke, kRod, 18.0, FuelProperties::diesel2(), cfg);
    sim.setBurnRateProvider(
        std::make_shared<velmok::core::engine::thermodynamics::diesel::DieselCombustionStrategy>(
            kBore, kStroke, 18.0, 50.0, 4500.0, 12.0, 0.94, 0.0));
    for (auto _ : state) {
        sim.forgetCycles();
        auto r = sim.simulate(2000.0, 0.8, 101325.0, 300.0);
        benchmark::DoNotOptimize(r.indicatedWork);
    }
}
BENCHMARK(BM_DieselCycle);

constexpr double kKnockingIntake = 65000.0;  // knocks at base timing, clean 8 degrees later

DetailedCycleConfig knockingConfig() {
    DetailedCycleConfig cfg;
    cfg.sparkTiming = 35.0;
    return cfg;
}

// Full search: every iteration starts from a simulation that remembers no timing
// (the copy of it is included in the time, about one percent).
void BM_SparkSearchFull(benchmark::State& state) {
    const auto pristine = gasolineSimulation(knockingConfig());
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        DetailedCycleSimulation sim = pristine;
        auto r = sim.simulate(3000.0, 0.9, kKnockingIntake, 300.0);
        benchmark::DoNotOptimize(r.knockLimitedTiming);
        cycles += sim.getCycleCount();
    }
    state.counters["cycles_per_search"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SparkSearchFull);

// A sweep's next point, one rpm on: the search starts from the limit the previous point
// left and brackets the new one in a few probes.
void BM_SparkSearchNeighbour(benchmark::State& state) {
    const auto sim = gasolineSimulation(knockingConfig());
    sim.simulate(3000.0, 0.9, kKnockingIntake, 300.0);
    const auto start = sim.getCycleCount();
    double rpm = 3000.0;
    for (auto _ : state) {
        rpm = rpm == 3000.0 ? 3001.0 : 3000.0;
        sim.forgetCycles();
        auto r = sim.simulate(rpm, 0.9, kKnockingIntake, 300.0);
        benchmark::DoNotOptimize(r.knockLimitedTiming);
    }
    state.counters["cycles_per_search"] = benchmark::Counter(
        static_cast<double>(sim.getCycleCount() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SparkSearchNeighbour);

// The same point asked again (a torque query asks the full-load point for its work, its
// friction and its knock estimate): answered from memory, no cycle.
void BM_SparkSearchRepeated(benchmark::State& state) {
    const auto sim = gasolineSimulation(knockingConfig());
    sim.simulate(3000.0, 0.9, kKnockingIntake, 300.0);
    const auto start = sim.getCycleCount();
    for (auto _ : state) {
        auto r = sim.simulate(3000.0, 0.9, kKnockingIntake, 300.0);
        benchmark::DoNotOptimize(r.knockLimitedTiming);
    }
    state.counters["cycles_per_search"] = benchmark::Counter(
        static_cast<double>(sim.getCycleCount() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SparkSearchRepeated);

}  // namespace
