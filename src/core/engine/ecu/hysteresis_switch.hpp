#pragma once

namespace velmok::core::engine::ecu {

// Two-threshold switch: engages at or above the engage threshold and releases only
// below the (lower) disengage threshold, so it does not chatter between them.
class HysteresisSwitch {
public:
    // Throws std::invalid_argument unless disengage < engage.
    HysteresisSwitch(double engageThreshold, double disengageThreshold, bool initialState = false);

    bool update(double x);
    bool state() const { return engaged_; }
    double engageThreshold() const { return engage_; }
    double disengageThreshold() const { return disengage_; }

private:
    double engage_;
    double disengage_;
    bool engaged_;
};

}  // namespace velmok::core::engine::ecu
