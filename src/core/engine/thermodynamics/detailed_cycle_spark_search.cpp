// Knock-limited spark search of the detailed cycle.
//
// The timing is searched on a fixed grid between base - maximum retard and base; the
// answer is the knock limit on that grid: a knock-free grid timing whose next grid timing
// knocks (base itself when it is clean, base - maximum retard when even that knocks).
// The search takes knock to grow with advance. The predictive flame burns 10 to 90 % in
// 6 to 9 deg and its knock integral is not monotone in advance,
// and a grid with more than one clean-to-knocking change can give a limit that depends
// on where the search starts. The start is meant to decide only the cost: the limit of the nearest remembered search (a
// sweep's previous point, or the same speed at the previous boost), from which the search
// steps outwards in doubling strides until it brackets the limit and then halves the
// bracket. Neighbouring points cost two or three cycles; without any remembered search
// the bracket is the whole grid (eleven cycles).

#include <cmath>
#include <utility>

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"

namespace velmok::core::engine::thermodynamics {

double DetailedCycleSimulation::sparkGridTiming(int index) const {
    const double base = config_.sparkTiming;
    const double retard = config_.maxSparkRetard;
    return (base - retard) + index * (retard / kSearchGridSteps);
}

DetailedCycleResult& DetailedCycleSimulation::finishSearch(DetailedCycleResult& result,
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

const DetailedCycleResult& DetailedCycleSimulation::simulateInPlace(
    double rpm, double load, double intakePressure, double intakeTemperature) const {
    const CycleInputs in = gatherInputs(rpm, load, intakePressure, intakeTemperature);
    if (config_.diesel) return cycleAt(in, 0.0, 0.0);
    if (!remembers()) return search(in, searchResult_);

    // An identical search answered lately: its result, and the remembered grid position is
    // left where the last real search put it (it serves the next neighbouring point).
    RememberedSearch* oldest = &searchMemory_[0];
    for (auto& s : searchMemory_) {
        if (s.used && s.inputs == in) {
            s.lastUse = ++memoryClock_;
            return s.result;
        }
        if (!s.used || (oldest->used && s.lastUse < oldest->lastUse)) oldest = &s;
    }
    RememberedSearch& slot = *oldest;
    search(in, slot.result);
    slot.lastUse = ++memoryClock_;
    slot.gridIndex = sparkCache_.valid ? sparkCache_.gridIndex : -1;  // what this search found
    slot.inputs = in;
    slot.used = true;
    return slot.result;
}

int DetailedCycleSimulation::searchStart(const CycleInputs& in, double* nearestOut) const {
    constexpr int kTop = kSearchGridSteps;
    const SparkCache& c = sparkCache_;
    const bool sameGrid = c.hasTiming && c.baseTiming == config_.sparkTiming &&
                          c.maxRetard == config_.maxSparkRetard;
    if (!sameGrid) return -1;  // the remembered positions belong to another grid
    int start = c.gridIndex;
    double nearest = -1.0;
    for (const auto& s : searchMemory_) {
        if (!s.used) continue;
        const CycleInputs& o = s.inputs;
        const double distance = std::abs(o.rpm - in.rpm) / 1000.0 + std::abs(o.load - in.load) +
                                std::abs(o.intakePressure - in.intakePressure) / 1e5 +
                                std::abs(o.intakeTemperature - in.intakeTemperature) / 100.0;
        if (nearest < 0.0 || distance < nearest) {
            nearest = distance;
            // A point clean at base timing suggests a limit at the top of the grid.
            start = s.gridIndex >= 0 ? s.gridIndex : kTop - 1;
        }
    }
    if (nearestOut) *nearestOut = nearest;
    return start >= 0 && start < kTop ? start : -1;
}

bool DetailedCycleSimulation::searchProbeKnocks(const CycleInputs& in, double timing,
                                                bool whole) const {
    if (remembers()) return whole ? cycleAt(in, timing, 0.0).knockDetected : knocksAt(in, timing, 0.0);
    // Without memory every probe runs whole and moves the walls; the last knock-free one
    // is kept, as it is the answer when no later probe is knock-free.
    runCycle(in, timing, 0.0, false, current_);
    const bool knocked = current_.knockDetected;
    if (!knocked) std::swap(current_, lastClean_);
    return knocked;
}

const DetailedCycleResult& DetailedCycleSimulation::searchAnswer(const CycleInputs& in,
                                                                 double timing,
                                                                 bool knocked) const {
    // Remembered: the probe of that timing ran whole. Without memory it is the knocking
    // cycle just run or the last knock-free one.
    if (remembers()) return cycleAt(in, timing, 0.0);
    return knocked ? current_ : lastClean_;
}

DetailedCycleResult& DetailedCycleSimulation::search(const CycleInputs& in,
                                                     DetailedCycleResult& out) const {
    const double base = config_.sparkTiming;
    const double retard = config_.maxSparkRetard;
    constexpr int kTop = kSearchGridSteps;  // grid index of the base timing
    const bool canRetard = retard > 0.0;
    double nearest = -1.0;
    const int start = searchStart(in, &nearest);
    const auto cleanAtBase = [&]() -> DetailedCycleResult& {
        sparkCache_.valid = false;
        out = searchAnswer(in, base, false);
        return out;
    };
    // Close to a knock-limited point (a sweep's neighbour) a knocking probe at the
    // remembered limit is taken to show that the base knocks (as it does where knock grows
    // with advance; not always for the predictive flame), so
    // the base is probed only if the search climbs to it clean. Further away the point may
    // well be clean, and the base is the one probe that shows it. Without memory every
    // probe moves the walls, and the base keeps its place as the first probe.
    constexpr double kNeighbour = 0.1;  // in the remembered searches' distance: 100 rpm
    const bool nearLimit = start >= 0 && start < kTop - 1 && nearest >= 0.0 && nearest < kNeighbour;
    const bool baseFirst = !(config_.knockEnabled && canRetard && remembers() && nearLimit);
    if (baseFirst) {
        // Probes only ask whether a timing knocks and may stop at knock onset; a probe
        // whose cycle is the answer whatever it shows (the most retarded timing) runs whole.
        const bool baseKnocks = searchProbeKnocks(in, base, !canRetard);
        if (!config_.knockEnabled || !baseKnocks) return cleanAtBase();
        if (!canRetard) {
            // No retard allowed: the base timing is also the most retarded one.
            out = searchAnswer(in, base, true);
            out.knockAtMaxRetard = true;
            return finishSearch(out, kTop);
        }
    }
    const auto knocks = [&](int index) {
        return searchProbeKnocks(in, sparkGridTiming(index), index == 0);
    };
    const auto knockingAtMaxRetard = [&]() -> DetailedCycleResult& {
        out = searchAnswer(in, sparkGridTiming(0), true);
        out.knockAtMaxRetard = true;
        return finishSearch(out, 0);
    };

    // Bracket: lo is a knock-free index, hi a knocking one.
    int lo = -1;
    int hi = kTop;
    if (start >= 0) {
        if (!knocks(start)) {
            lo = start;
            for (int stride = 1; lo + stride < hi; stride *= 2) {
                if (knocks(lo + stride)) {
                    hi = lo + stride;
                    break;
                }
                lo += stride;
            }
            if (!baseFirst && hi == kTop && !searchProbeKnocks(in, base, false)) return cleanAtBase();
        } else {
            hi = start;
            for (int stride = 1; lo < 0; stride *= 2) {
                const int index = hi - stride > 0 ? hi - stride : 0;
                if (!knocks(index)) {
                    lo = index;
                } else if (index == 0) {
                    return knockingAtMaxRetard();
                } else {
                    hi = index;
                }
            }
        }
    } else {
        if (knocks(0)) return knockingAtMaxRetard();
        lo = 0;
    }
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (knocks(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    out = searchAnswer(in, sparkGridTiming(lo), false);
    return finishSearch(out, lo);
}

}  // namespace velmok::core::engine::thermodynamics
