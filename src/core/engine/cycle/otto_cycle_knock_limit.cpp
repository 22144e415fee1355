// Knock limit of the ECU's mapped spark timing.
//
// The answer is defined by halving: between the mapped timing (knocking) and the
// mapped timing less the largest retard (clean), nine halvings of the bracket give a
// grid of 512 steps, and the answer is the grid timing that is clean while the next
// one knocks. Where knock grows with advance that limit does not depend on the order in
// which the grid is probed (the predictive flame's knock need not grow with advance, and
// there it can): the search starts from the limit found at the nearest
// remembered operating point and steps outwards in doubling strides until it brackets
// the limit, then halves the bracket. Every grid timing is computed by the very
// halvings that reach it, so each probe and the answer carry the same bits as a plain
// halving from the whole bracket would give. A probe below the mapped timing that
// knocks proves the mapped timing knocks too, so that cycle is not run.
#include <algorithm>
#include <cmath>

#include "core/engine/cycle/otto_cycle.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

constexpr int kHalvings = 9;
constexpr int kTop = 1 << kHalvings;  // grid index of the mapped timing

// Timing of grid index i (0 = fully retarded, kTop = mapped), computed by the halvings
// that reach it from the whole bracket.
double gridTiming(double mapped, double retarded, int i) {
    if (i <= 0) return retarded;
    if (i >= kTop) return mapped;
    double knocking = mapped;
    double clean = retarded;
    int hi = kTop;
    int lo = 0;
    for (;;) {
        const double mid = 0.5 * (knocking + clean);
        const int m = (hi + lo) / 2;
        if (m == i) return mid;
        if (i < m) {
            knocking = mid;
            hi = m;
        } else {
            clean = mid;
            lo = m;
        }
    }
}

}  // namespace

OttoCycle::EcuKnockLimitedRun OttoCycle::ecuKnockLimitedCycle(double rpm, double load, double mapped,
                                                              double phi) const {
    const double retard = std::min(maxSparkRetard, detailed_->getConfig().maxSparkRetard);
    const bool knockEnabled = detailed_->getConfig().knockEnabled;
    if (!knockEnabled || !(retard > 0.0)) {
        // Without a retard range the mapped timing is also the most retarded one.
        const DetailedCycleResult& cycle = runDetailed(rpm, load, mapped, phi);
        return {&cycle, knockEnabled && cycle.knockDetected};
    }
    const double retarded = mapped - retard;
    // A probe only asks whether its timing knocks and may stop at knock onset; the most
    // retarded timing is the answer whenever it knocks, so that one runs whole.
    auto knocks = [&](int i) {
        const double timing = gridTiming(mapped, retarded, i);
        if (i == 0) return runDetailed(rpm, load, timing, phi).knockDetected;
        return detailed_->knocksAtTiming(rpm, load, timing, throttledIntakePressure(load),
                                         intakeTemperature(), phi);
    };

    // Index of the answer: kTop when the mapped timing is clean, 0 when even the most
    // retarded timing knocks, else the clean grid timing below the first knocking one.
    int answer = 0;
    int lo = -1;    // known clean
    int hi = kTop;  // known knocking (once the mapped timing is known to knock)
    const int start = ecuLimitStart(rpm, load, mapped, retarded);
    if (start < 0) {
        if (!knocks(kTop)) {
            answer = kTop;
        } else if (knocks(0)) {
            answer = 0;
        } else {
            lo = 0;
        }
    } else if (!knocks(start)) {
        lo = start;
        for (int stride = 1; lo < kTop; stride *= 2) {
            const int i = std::min(lo + stride, kTop);
            if (knocks(i)) {
                hi = i;
                break;
            }
            lo = i;
        }
        if (lo == kTop) answer = kTop;
    } else {
        hi = start;
        for (int stride = 1; lo < 0; stride *= 2) {
            const int i = std::max(hi - stride, 0);
            if (!knocks(i)) {
                lo = i;
            } else if (i == 0) {
                break;
            } else {
                hi = i;
            }
        }
        // lo < 0 here: even the most retarded timing knocks, and answer stays 0.
    }
    if (lo >= 0 && lo < kTop) {
        while (hi - lo > 1) {
            const int mid = (hi + lo) / 2;
            if (knocks(mid)) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        answer = lo;
    }
    const double timing = gridTiming(mapped, retarded, answer);
    rememberEcuLimit(rpm, load, timing);
    const DetailedCycleResult& cycle = runDetailed(rpm, load, timing, phi);
    return {&cycle, answer == 0 && cycle.knockDetected};
}

int OttoCycle::ecuLimitStart(double rpm, double load, double mapped, double retarded) const {
    const EcuKnockLimit* nearest = nullptr;
    double best = 0.0;
    const double pIn = throttledIntakePressure(load);
    for (const auto& m : ecuLimits_) {
        if (!m.used) continue;
        const double distance = std::abs(m.rpm - rpm) / 1000.0 + std::abs(m.load - load) +
                                std::abs(m.intakePressure - pIn) / 1e5;
        if (nearest == nullptr || distance < best) {
            nearest = &m;
            best = distance;
        }
    }
    if (nearest == nullptr) return -1;
    const double step = (mapped - retarded) / kTop;
    const double index = std::round((nearest->timing - retarded) / step);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(kTop)));
}

void OttoCycle::forgetSparkSearches() const {
    for (auto& m : ecuLimits_) m.used = false;
    if (detailed_) detailed_->forgetSearches();
}

void OttoCycle::rememberEcuLimit(double rpm, double load, double timing) const {
    EcuKnockLimit* slot = &ecuLimits_[0];
    for (auto& m : ecuLimits_) {
        if (!m.used) {
            slot = &m;
            break;
        }
        if (m.lastUse < slot->lastUse) slot = &m;
    }
    *slot = EcuKnockLimit{rpm, load, throttledIntakePressure(load), timing, true, ++ecuLimitClock_};
}

}  // namespace velmok::core::engine::thermodynamics
