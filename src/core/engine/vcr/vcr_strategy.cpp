/*
 * Computes target compression ratios by three rules: a constant, a blend over load, and a knock
 * offset laid over another strategy. The knock rule is a loop: computeTargetCR applies the offset
 * and remembers the inner ratio, and updateAfterCycle then uses that ratio to bound the next
 * offset.
 */
#include "core/engine/vcr/vcr_strategy.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmok::core::engine::vcr {

double FixedCrStrategy::computeTargetCR(double, double, double) { return target_; }

LoadMapStrategy::LoadMapStrategy(double lowLoadCr, double highLoadCr, double transitionLoad,
                                 double minCr, double maxCr)
    : lowLoadCr_(lowLoadCr),
      highLoadCr_(highLoadCr),
      transitionLoad_(transitionLoad),
      minCr_(minCr),
      maxCr_(maxCr) {}

double LoadMapStrategy::clampRatio(double ratio) const {
    return std::min(maxCr_, std::max(minCr_, ratio));
}

double LoadMapStrategy::computeTargetCR(double, double load, double) {
    double l = load >= 1.0 ? 1.0 : load;
    // The negated test also sends a not-a-number load to the light-load ratio.
    if (!(l > 0.0)) return clampRatio(lowLoadCr_);
    const double lower = std::max(transitionLoad_ - 0.25, 0.0);
    const double upper = std::min(transitionLoad_ + 0.25, 1.0);
    if (l <= lower) return clampRatio(lowLoadCr_);
    if (l >= upper) return clampRatio(highLoadCr_);
    // Past the two returns l lies between lower and upper, so the divisor is above zero. With
    // ratios 14 and 10 and a transition at 0.5, load 0.5 gives cos(pi / 2) = 0 and a ratio of 12.
    const double c = std::cos((l - lower) / (upper - lower) * std::numbers::pi);
    return clampRatio(lowLoadCr_ + (highLoadCr_ - lowLoadCr_) * (1.0 - c) / 2.0);
}

KnockReactiveStrategy::KnockReactiveStrategy(std::unique_ptr<VcrStrategy> inner, double knockStep,
                                             double recoveryRate, double minCr, double maxCr)
    : inner_(std::move(inner)),
      lastBase_(maxCr),
      knockStep_(knockStep),
      recoveryRate_(recoveryRate),
      minCr_(minCr),
      maxCr_(maxCr) {}

double KnockReactiveStrategy::computeTargetCR(double rpm, double load, double knock) {
    const double base = inner_ ? inner_->computeTargetCR(rpm, load, knock) : maxCr_;
    lastBase_ = base;
    return std::min(maxCr_, std::max(minCr_, base + offset_));
}

void KnockReactiveStrategy::updateAfterCycle(bool knocked) {
    offset_ += knocked ? -knockStep_ : recoveryRate_;
    // Below the offset that brings the ratio to its minimum the ratio cannot
    // fall further; an offset wound up there would hold it at the minimum long
    // after the knock stopped.
    const double floor = minCr_ - std::min(lastBase_, maxCr_);
    // With a minimum of 9 and an inner ratio of 12 the floor is -3, so knock steps of 2 give -2,
    // -3, -3. An inner ratio below the minimum makes the floor positive, and the outer min then
    // holds the offset at 0.
    offset_ = std::min(std::max(offset_, floor), 0.0);
}

}  // namespace velmok::core::engine::vcr
