/*
 * Drives the compression-ratio controller from a VcrConfig and a starting ratio. step(rpm, load)
 * asks the chosen strategy for a target, then moves the current ratio towards it by at most the
 * actuator speed times the length of one engine cycle. Knock has to be reported before the step
 * that is to react to it.
 */
#include "core/engine/vcr/vcr_controller.hpp"

#include <gtest/gtest.h>

namespace vcr = velmok::core::engine::vcr;
using velmok::core::engine::VcrConfig;

TEST(VcrController, SettingsChooseTheStrategyAndRatiosStartAtGeometry) {
    VcrConfig cfg;
    cfg.enabled = true;
    struct Case {
        int code;
        const char* name;
    };
    for (const Case c : {Case{VcrConfig::kStrategyFixed, "Fixed"}, Case{VcrConfig::kStrategyLoadMap, "LoadMap"},
                         Case{VcrConfig::kStrategyKnockReactive, "KnockReactive"}, Case{7, "Fixed"}}) {
        cfg.strategy = c.code;
        const vcr::VcrController controller(cfg, 10.5);
        EXPECT_EQ(controller.strategy().name(), c.name);
        EXPECT_DOUBLE_EQ(controller.currentCr(), 10.5);
        EXPECT_DOUBLE_EQ(controller.targetCr(), 10.5);
    }
}

TEST(VcrController, StepIsRateLimitedByCycleTimeAndTargetIsClamped) {
    VcrConfig cfg;
    cfg.enabled = true;
    cfg.strategy = VcrConfig::kStrategyLoadMap;
    cfg.min_cr = 9.0;
    cfg.max_cr = 13.0;
    cfg.low_load_cr = 15.0;  // above the maximum: clamped
    cfg.high_load_cr = 9.0;
    cfg.actuator_speed_cr_per_sec = 5.0;
    vcr::VcrController controller(cfg, 11.0);
    EXPECT_NEAR(controller.step(6000.0, 0.0), 11.1, 1e-12);  // 5 x 0.02 s
    EXPECT_DOUBLE_EQ(controller.targetCr(), 13.0);
    // At 600 rpm two revolutions last 0.2 s, so the limit is 5 x 0.2 = 1.0 and 11.1 becomes 12.1;
    // the next gap of 0.9 fits inside it.
    EXPECT_DOUBLE_EQ(controller.step(600.0, 0.0), 12.1);     // step 1.0
    EXPECT_DOUBLE_EQ(controller.step(600.0, 0.0), 13.0);     // inside the step: reached
    // At rest no cycle runs, so the actuator does not move.
    EXPECT_DOUBLE_EQ(controller.step(0.0, 1.0), 13.0);
    // The target follows load even at zero speed; the ratio itself stays at 13.0.
    EXPECT_DOUBLE_EQ(controller.targetCr(), 9.0);
}

TEST(VcrController, OnlyTheKnockReactiveStrategyHearsKnock) {
    VcrConfig cfg;
    cfg.enabled = true;
    cfg.strategy = VcrConfig::kStrategyKnockReactive;
    cfg.low_load_cr = 12.0;
    cfg.high_load_cr = 12.0;
    cfg.actuator_speed_cr_per_sec = 1000.0;
    vcr::VcrController controller(cfg, 12.0);
    controller.reportKnock(true);
    // The limit here is 1000 x 0.04 s = 40, so the 0.5 knock offset shows in full.
    EXPECT_DOUBLE_EQ(controller.step(3000.0, 1.0), 11.5);
    cfg.strategy = VcrConfig::kStrategyLoadMap;
    vcr::VcrController plain(cfg, 12.0);
    plain.reportKnock(true);
    EXPECT_DOUBLE_EQ(plain.step(3000.0, 1.0), 12.0);
}
