#pragma once

#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace velmok::dyno {

// The calibrated strategy with a small memo in front of it. Its value is a
// pure function of engine speed and of the valve train's run-time commands
// (cam switch, phase offsets), and one torque query asks for the same speed
// several times (work, friction peak pressure, the reference cycle at a fixed
// speed); each answer is the one the strategy computed, bit for bit.
class CachedVEStrategy final : public core::engine::airpath::VEStrategy {
public:
    // The valve train is the one the strategy reads (not owned).
    CachedVEStrategy(std::unique_ptr<core::engine::airpath::VVTAwareVEStrategy> calibrated,
                     const core::engine::airpath::ValveTrainSystem* valveTrain);

    double calculate(double rpm) const override;
    std::string getName() const override { return calibrated_->getName(); }
    std::string getDescription() const override { return calibrated_->getDescription(); }
    std::unique_ptr<core::engine::airpath::VEStrategy> clone() const override;

    const core::engine::airpath::VVTAwareVEStrategy& calibrated() const { return *calibrated_; }

private:
    struct Entry {
        bool used = false;
        double rpm = 0.0;
        double intakePhaseOffset = 0.0;
        double exhaustPhaseOffset = 0.0;
        bool externalSwitchControl = false;
        bool highCamEngaged = false;
        double value = 0.0;
        std::uint64_t lastUse = 0;
    };

    std::unique_ptr<core::engine::airpath::VVTAwareVEStrategy> calibrated_;
    const core::engine::airpath::ValveTrainSystem* valveTrain_;
    mutable std::array<Entry, 4> entries_{};
    // Least recently used entry is replaced: a speed asked for at every query
    // (the fixed reference cycle) then stays while the sweep speeds pass by.
    mutable std::uint64_t useClock_ = 0;
};

}  // namespace velmok::dyno
