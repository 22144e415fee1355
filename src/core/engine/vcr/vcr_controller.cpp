/*
 * Turns speed and load into a compression ratio one cycle at a time. The strategy picked at
 * construction proposes a target, clampRatio limits it, and step walks the current ratio towards
 * it while settle and hold jump there. Knock verdicts change only the strategy's memory, so they
 * show at the earliest in the next target, not in the current ratio.
 */
#include "core/engine/vcr/vcr_controller.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::core::engine::vcr {
namespace {

std::unique_ptr<LoadMapStrategy> makeLoadMap(const VcrConfig& c) {
    return std::make_unique<LoadMapStrategy>(c.low_load_cr, c.high_load_cr, c.transition_load,
                                             c.min_cr, c.max_cr);
}

}  // namespace

VcrController::VcrController(const VcrConfig& config, double geometricCr)
    : config_(config), currentCr_(geometricCr), targetCr_(geometricCr) {
    if (config.strategy == VcrConfig::kStrategyLoadMap) {
        strategy_ = makeLoadMap(config);
    } else if (config.strategy == VcrConfig::kStrategyKnockReactive) {
        strategy_ = std::make_unique<KnockReactiveStrategy>(
            makeLoadMap(config), config.knock_cr_step, config.recovery_rate_cr_per_cycle,
            config.min_cr, config.max_cr);
    } else {
        strategy_ = std::make_unique<FixedCrStrategy>(geometricCr);
    }
}

double VcrController::clampRatio(double ratio) const {
    return std::min(config_.max_cr, std::max(config_.min_cr, ratio));
}

double VcrController::step(double rpm, double load) {
    targetCr_ = clampRatio(strategy_->computeTargetCR(rpm, load, 0.0));
    // No cycle happens at rest, so the actuator gets no time to move.
    const double maxStep = rpm > 0.0 ? config_.actuator_speed_cr_per_sec * 120.0 / rpm : 0.0;
    // At 3000 rpm a cycle lasts 120 / 3000 = 0.04 s, so an actuator speed of 2 per second allows
    // 0.08: from 10.0 towards 12.0 the ratio becomes 10.08.
    double next = targetCr_;
    if (std::abs(targetCr_ - currentCr_) > maxStep) {
        next = currentCr_ + (targetCr_ > currentCr_ ? maxStep : -maxStep);
    }
    // The geometric ratio the controller starts from is not limited, so this clamp can move it to
    // a limit by more than maxStep.
    currentCr_ = clampRatio(next);
    return currentCr_;
}

double VcrController::settle(double rpm, double load) {
    strategy_->restart();
    return hold(rpm, load);
}

double VcrController::hold(double rpm, double load) {
    targetCr_ = clampRatio(strategy_->computeTargetCR(rpm, load, 0.0));
    currentCr_ = targetCr_;
    return currentCr_;
}

void VcrController::reportKnock(bool knocked) {
    if (auto* reactive = knockReactive()) reactive->updateAfterCycle(knocked);
}

}  // namespace velmok::core::engine::vcr
