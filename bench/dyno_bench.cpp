// The dyno tests' own overhead (controller, integration, recording, progress
// throttling, peaks and correction) against a source whose torque costs
// almost nothing, so it can be told apart from the cycle physics.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "../tests/fixtures/dyno_run_fixtures.hpp"
#include "../tests/fixtures/test_engine_source.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/inertia_dyno.hpp"

namespace {

using velmok::dyno::BrakeDyno;
using velmok::dyno::DynoConfig;
using velmok::dyno::DynoDataPoint;
using velmok::dyno::InertiaDyno;
using velmok::testing::TestEngineSource;

// Default configuration with the brake dyno on: 1000 to 7000 rpm at 100 rpm/s,
// 100 Hz, 10 controller steps per sample.
void BM_BrakeSweepDefault(benchmark::State& state) {
    const DynoConfig config = velmok::testing::brakeSweepConfig();
    auto source = std::make_shared<TestEngineSource>();
    std::atomic<bool> cancel{false};
    std::size_t points = 0;
    for (auto _ : state) {
        BrakeDyno dyno(config);
        dyno.setEngineSource(source);
        const auto result = dyno.runSweepSimulation(
            config.startRPM, config.endRPM, [](double, const std::string&) {},
            [](const DynoDataPoint& p) { benchmark::DoNotOptimize(p.power_W); }, &cancel);
        points = result.dataPoints.size();
        benchmark::DoNotOptimize(result.peakPower_W);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(points));
}
BENCHMARK(BM_BrakeSweepDefault)->Unit(benchmark::kMillisecond);

// Default configuration with the set-up dialog's default drum (50 kg, 0.3 m).
void BM_InertiaPullDefault(benchmark::State& state) {
    const DynoConfig config = velmok::testing::inertiaPullConfig(50.0, 0.3);
    auto source = std::make_shared<TestEngineSource>();
    std::atomic<bool> cancel{false};
    std::size_t points = 0;
    for (auto _ : state) {
        InertiaDyno dyno(config);
        dyno.setEngineSource(source);
        const auto result = dyno.runPull([](double, const std::string&) {},
                                         [](const DynoDataPoint& p) { benchmark::DoNotOptimize(p.power_W); },
                                         &cancel);
        points = result.dataPoints.size();
        benchmark::DoNotOptimize(result.peakPower_W);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(points));
}
BENCHMARK(BM_InertiaPullDefault)->Unit(benchmark::kMicrosecond);

}  // namespace
