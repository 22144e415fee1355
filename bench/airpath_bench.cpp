/*
 * Times three parts of the air path: the intake solution in its static and dynamic forms, the
 * volumetric-efficiency strategy that queries it, and the exhaust tuning analysis. Inputs are
 * built before each timed loop, so an iteration pays for one query and not for set-up. The two
 * exhaust benchmarks ask for the same operating points, one through the uncached function and one
 * through a model that has already answered, so their difference is what remembering saves.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include "../tests/fixtures/airpath_fixtures.hpp"
#include "core/engine/airpath/intake_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "exhaust/exhaust_tuning_model.hpp"

namespace {

using namespace velmok::core::engine::airpath;
using velmok::exhaust::ExhaustTuningModel;

using velmok::testing::dualPhasedCams;
using velmok::testing::fixedCams;
using velmok::testing::fourCylinderIntake;

// The function-local static is built on the first call and then shared, so it outlives the intake
// systems constructed from it.
const CamProfile& benchCam() {
    static const CamProfile cam = CamProfile::fromParameters(240.0, 0.011, 0.00127, 110.0, 40.0);
    return cam;
}

void BM_IntakeStaticSolution(benchmark::State& state) {
    const IntakeSystem s(fourCylinderIntake(), benchCam());
    for (auto _ : state) benchmark::DoNotOptimize(s.simulateStatic(6000.0));
}
BENCHMARK(BM_IntakeStaticSolution);

void BM_IntakeDynamicSolution(benchmark::State& state) {
    const IntakeSystem s(fourCylinderIntake(), benchCam());
    for (auto _ : state) benchmark::DoNotOptimize(s.simulateDynamic(6000.0));
}
BENCHMARK(BM_IntakeDynamicSolution);

// One calibrated VE query with fixed cams: the kept intake system answers.
void BM_VVTAwareVEQuery(benchmark::State& state) {
    const ValveTrainSystem v = fixedCams();
    const VVTAwareVEStrategy s(&v, fourCylinderIntake(), 112.0, 110.0, 0.88, 5500.0, 0.6, 3500.0, 1000.0, 8000.0,
                               HeadType::performance_4v);
    for (auto _ : state) benchmark::DoNotOptimize(s.calculate(6000.0));
}
BENCHMARK(BM_VVTAwareVEQuery);

// Continuously phased cams: every other query moves the lobe, so the cam
// profile and crank tables are rebuilt (cylinder volumes are kept).
void BM_VVTAwareVEQuery_PhasedCam(benchmark::State& state) {
    // The strategy is given the address of v, so v has to be declared first and thereby destroyed
    // last.
    const ValveTrainSystem v = dualPhasedCams();
    const VVTAwareVEStrategy s(&v, fourCylinderIntake(), 112.0, 110.0, 0.88, 5500.0, 0.6, 3500.0, 1000.0, 8000.0,
                               HeadType::performance_4v);
    bool odd = false;
    for (auto _ : state) {
        // Flipped before the query, so the speeds run 6000, 5000, 6000 and so on; a constant speed
        // would leave the lobe in place and time no rebuild.
        odd = !odd;
        benchmark::DoNotOptimize(s.calculate(odd ? 6000.0 : 5000.0));
    }
}
BENCHMARK(BM_VVTAwareVEQuery_PhasedCam);

struct ExhaustPoint {
    double rpm, massFlow, temperature;
    int cylinders;
    std::vector<std::int32_t> order;
};

// Mass flow is swept volume times 1.184, times rpm / 120, times a filling factor that depends on
// speed. For four cylinders: 0.001998 m3 x 1.184 x 50 x 0.849 gives about 0.100, with h = 0.857.
// The temperature comes to 970, and the order is simply 1 to n.
ExhaustPoint exhaustPoint(int cylinders) {
    const double rpm = 6000.0;
    const double h = std::min(1.0, rpm / 7000.0);
    const double displacement = std::numbers::pi / 4.0 * 0.086 * 0.086 * 0.086;
    std::vector<std::int32_t> order(static_cast<std::size_t>(cylinders));
    std::iota(order.begin(), order.end(), 1);
    return {rpm, displacement * cylinders * 1.184 * rpm / 120.0 * (0.8 + 0.1 * h - 0.05 * h * h), 850.0 + 0.02 * rpm,
            cylinders, order};
}

void BM_ExhaustTuningUncached(benchmark::State& state) {
    const auto p = exhaustPoint(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExhaustTuningModel::analyzeUncached(p.rpm, p.massFlow, p.temperature, p.cylinders, {},
                                                                     {}, {}, p.order, {}));
}
BENCHMARK(BM_ExhaustTuningUncached)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ExhaustTuningMemoised(benchmark::State& state) {
    const auto p = exhaustPoint(static_cast<int>(state.range(0)));
    const ExhaustTuningModel model;
    // Asked once outside the loop with the same arguments, so that even the first timed call finds
    // its answer remembered.
    model.analyze(p.rpm, p.massFlow, p.temperature, p.cylinders, {}, {}, {}, p.order, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(model.analyze(p.rpm, p.massFlow, p.temperature, p.cylinders, {}, {}, {}, p.order, {}));
}
BENCHMARK(BM_ExhaustTuningMemoised)->Arg(4)->Arg(8);

}  // namespace
