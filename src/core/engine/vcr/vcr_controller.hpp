#pragma once

#include <memory>

#include "core/engine/config/vcr_config.hpp"
#include "core/engine/vcr/vcr_strategy.hpp"

namespace velmok::core::engine::vcr {

// Variable-compression actuator: asks its strategy for a target ratio and moves
// the current ratio towards it no faster than the actuator allows.
class VcrController {
public:
    // Builds the strategy the settings name (load map, knock reactive around a
    // load map, otherwise fixed at the geometric ratio); current and target
    // start at the geometric ratio.
    VcrController(const VcrConfig& config, double geometricCr);

    const VcrConfig& config() const { return config_; }
    VcrStrategy& strategy() { return *strategy_; }
    const VcrStrategy& strategy() const { return *strategy_; }
    double currentCr() const { return currentCr_; }
    double targetCr() const { return targetCr_; }

    // One engine cycle at rpm and load: new target (limited to [min, max]),
    // then a step of at most actuator speed x cycle time (120 / rpm s) towards
    // it. Returns the new current ratio.
    double step(double rpm, double load);

    // The actuator settled at rpm and load: the strategy forgets what earlier
    // cycles taught it, as at the start of a run, and the current ratio is its
    // target. Returns it.
    double settle(double rpm, double load);
    // The actuator settled at rpm and load with the strategy as it stands: the
    // current ratio is its target. Returns it.
    double hold(double rpm, double load);

    // The knock-reactive strategy, or null for the others.
    KnockReactiveStrategy* knockReactive() { return dynamic_cast<KnockReactiveStrategy*>(strategy_.get()); }

    // Knock verdict of the last detailed cycle (only the knock-reactive strategy reacts).
    void reportKnock(bool knocked);

private:
    double clampRatio(double ratio) const;

    VcrConfig config_;
    std::unique_ptr<VcrStrategy> strategy_;
    double currentCr_;
    double targetCr_;
};

}  // namespace velmok::core::engine::vcr
