/*
 * A switch with two thresholds that keeps its last state while the input lies between them, so a
 * value wavering around one threshold does not toggle it at every update.
 */
#include "core/engine/ecu/hysteresis_switch.hpp"

#include <stdexcept>

namespace velmok::core::engine::ecu {

HysteresisSwitch::HysteresisSwitch(double engageThreshold, double disengageThreshold,
                                   bool initialState)
    : engage_(engageThreshold), disengage_(disengageThreshold), engaged_(initialState) {
    // The negated form refuses NaN thresholds along with equal ones.
    if (!(disengage_ < engage_)) {
        throw std::invalid_argument("HysteresisSwitch: disengage must be < engage threshold");
    }
}

bool HysteresisSwitch::update(double x) {
    // With thresholds 5800 and 5400, 5800 engages, 5400 still holds and 5399 releases.
    if (engaged_) {
        if (x < disengage_) engaged_ = false;
    } else if (x >= engage_) {
        engaged_ = true;
    }
    return engaged_;
}

}  // namespace velmok::core::engine::ecu
