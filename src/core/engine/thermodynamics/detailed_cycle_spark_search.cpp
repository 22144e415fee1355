// Knock-limited spark search of the detailed cycle.
//
// The timing is searched on a fixed grid between base - maximum retard and base, so the
// answer is the latest knock-free grid timing whatever was searched before. The cache
// only shortens the search: its timing is accepted after confirming that it is clean
// and that the next grid timing knocks; otherwise the full bisection runs.

#include <utility>

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr int kBisectionSteps = 9;  // 2^9 = the grid resolution
static_assert((1 << kBisectionSteps) == DetailedCycleSimulation::kSearchGridSteps);
}  // namespace

double DetailedCycleSimulation::sparkGridTiming(int index) const {
    const double base = config_.sparkTiming;
    const double retard = config_.maxSparkRetard;
    return (base - retard) + index * (retard / kSearchGridSteps);
}

DetailedCycleResult DetailedCycleSimulation::finishSearch(DetailedCycleResult result,
                                                          int index) const {
    const double timing = sparkGridTiming(index);
    result.knockLimitedTiming = timing;
    result.sparkRetard = config_.sparkTiming - timing;
    sparkCache_.timing = timing;
    sparkCache_.hasTiming = true;
    sparkCache_.valid = true;
    sparkCache_.gridIndex = index;
    sparkCache_.baseTiming = config_.sparkTiming;
    sparkCache_.maxRetard = config_.maxSparkRetard;
    return result;
}

DetailedCycleResult DetailedCycleSimulation::simulate(double rpm, double load,
                                                      double intakePressure,
                                                      double intakeTemperature) const {
    if (config_.diesel) return simulateAtTiming(rpm, load, 0.0, intakePressure, intakeTemperature);

    const double base = config_.sparkTiming;
    const double retard = config_.maxSparkRetard;
    DetailedCycleResult atBase = simulateAtTiming(rpm, load, base, intakePressure, intakeTemperature);
    if (!config_.knockEnabled || !atBase.knockDetected) {
        sparkCache_.valid = false;
        return atBase;
    }
    if (!(retard > 0.0)) {
        // No retard allowed: the base timing is also the most retarded one.
        atBase.knockAtMaxRetard = true;
        return finishSearch(std::move(atBase), kSearchGridSteps);
    }
    auto probe = [&](int index) {
        return simulateAtTiming(rpm, load, sparkGridTiming(index), intakePressure, intakeTemperature);
    };

    const SparkCache& c = sparkCache_;
    if (c.hasTiming && c.valid && c.baseTiming == base && c.maxRetard == retard &&
        c.gridIndex >= 0 && c.gridIndex < kSearchGridSteps) {
        const int index = c.gridIndex;
        DetailedCycleResult clean = probe(index);
        if (!clean.knockDetected) {
            const bool nextKnocks = (index + 1 == kSearchGridSteps) || probe(index + 1).knockDetected;
            if (nextKnocks) return finishSearch(std::move(clean), index);
        }
    }

    DetailedCycleResult safe = probe(0);
    if (safe.knockDetected) {
        safe.knockAtMaxRetard = true;
        return finishSearch(std::move(safe), 0);
    }
    int lo = 0;
    int hi = kSearchGridSteps;
    for (int i = 0; i < kBisectionSteps; ++i) {
        const int mid = (lo + hi) / 2;
        DetailedCycleResult r = probe(mid);
        if (r.knockDetected) {
            hi = mid;
        } else {
            lo = mid;
            safe = std::move(r);
        }
    }
    return finishSearch(std::move(safe), lo);
}

}  // namespace velmok::core::engine::thermodynamics
