/*
 * Plain record of variable-compression settings whose defaults leave the feature off; strategy and
 * mechanism are integers that take the constants declared first.
 */
#pragma once

#include <cstdint>

namespace velmok::core::engine {

// Variable-compression settings gathered from the "vcr" keys.
struct VcrConfig {
    // Strategy and mechanism codes share a type and both start at 0, so the compiler cannot catch
    // a mix-up.
    static constexpr std::int32_t kStrategyFixed = 0;
    static constexpr std::int32_t kStrategyLoadMap = 1;
    static constexpr std::int32_t kStrategyKnockReactive = 2;
    static constexpr std::int32_t kMechanismClearanceVolume = 0;
    static constexpr std::int32_t kMechanismMultiLink = 1;

    bool enabled = false;
    double min_cr = 8.0;
    double max_cr = 14.0;
    std::int32_t strategy = kStrategyFixed;
    double actuator_speed_cr_per_sec = 2.0;
    // The defaults repeat max_cr and min_cr as separate literals.
    double low_load_cr = 14.0;
    double high_load_cr = 8.0;
    double transition_load = 0.5;
    double knock_cr_step = 0.5;
    double recovery_rate_cr_per_cycle = 0.02;
    std::int32_t mechanism = kMechanismClearanceVolume;
    double min_stroke_mm = 0.0;
    double max_stroke_mm = 0.0;
};

}  // namespace velmok::core::engine
