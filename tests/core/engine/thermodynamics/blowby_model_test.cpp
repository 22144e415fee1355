/*
 * Checks the blowby model from its flow function up to whole runs of crank steps. Each run feeds
 * constant cylinder conditions to step(), whose return value is the mass leaked in that step,
 * while the model carries land pressures, running totals and crankcase state between calls. Sums
 * and comparisons therefore need a freshly built model per case.
 */
#include "core/engine/thermodynamics/blowby_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmok::core::engine::thermodynamics {
namespace {

TEST(BlowbyModel, FlowFunctionLimits) {
    EXPECT_EQ(BlowbyModel::psiCompressible(1.0, 1.4), 0.0);
    // Above a ratio of 1 the subsonic root would be taken of a negative number (1.785 - 2.004 at
    // 1.5), giving NaN instead of zero.
    EXPECT_EQ(BlowbyModel::psiCompressible(1.5, 1.4), 0.0);
    // Choked: sqrt(g (2/(g+1))^((g+1)/(g-1))) = 0.68473 for air.
    EXPECT_NEAR(BlowbyModel::psiCompressible(0.0, 1.4), 0.68473, 1e-5);
    EXPECT_NEAR(BlowbyModel::psiCompressible(0.5, 1.4), 0.68473, 1e-5);
    // Subsonic at r = 0.9: sqrt(7 (0.9^(2/1.4) - 0.9^(2.4/1.4))) = 0.42258.
    EXPECT_NEAR(BlowbyModel::psiCompressible(0.9, 1.4), 0.42258, 1e-5);
    // Continuous at the critical ratio 0.52828.
    EXPECT_NEAR(BlowbyModel::psiCompressible(0.52829, 1.4), 0.68473, 1e-4);
}

TEST(BlowbyModel, RingNetworkLeaksOnlyWhenCylinderIsAboveTheLand) {
    BlowbyConfig cfg;
    BlowbyModel equal(cfg, 0.086, 101325.0);
    EXPECT_EQ(equal.step(101325.0, 400.0, 101325.0, 1.35, 3000.0, 200), 0.0);

    BlowbyModel firing(cfg, 0.086, 101325.0);
    double total = 0.0;
    for (int k = 0; k < 30; ++k) total += firing.step(50e5, 2000.0, 101325.0, 1.3, 3000.0, 360 + k);
    EXPECT_GT(total, 0.0);
    EXPECT_NEAR(firing.cumulativeMass(), total, 1e-18);
    EXPECT_GT(firing.landPressure1(), 101325.0);
    EXPECT_LE(firing.landPressure1(), 2.0 * 50e5);
    EXPECT_GE(firing.peakCrankIndex(), 360);
    EXPECT_DOUBLE_EQ(firing.meanCrankcasePressure(), 101325.0);

    // Only wear differs from the firing run, so the larger total comes from it alone.
    cfg.wear = 1.0;
    BlowbyModel worn(cfg, 0.086, 101325.0);
    double wornTotal = 0.0;
    for (int k = 0; k < 30; ++k) wornTotal += worn.step(50e5, 2000.0, 101325.0, 1.3, 3000.0, 360 + k);
    EXPECT_GT(wornTotal, total);
}

TEST(BlowbyModel, EffectiveOrificeAndCrankcase) {
    BlowbyConfig cfg;
    cfg.mode = 0;
    // Mode 0 must still take its flow area from the rings: with each coefficient at zero, even 50
    // bar leaks exactly nothing.
    for (auto& r : cfg.rings) r.dischargeCoefficient = 0.0;
    BlowbyModel closed(cfg, 0.086, 101325.0);
    EXPECT_EQ(closed.step(50e5, 2000.0, 101325.0, 1.3, 3000.0, 370), 0.0);

    BlowbyConfig open;
    open.mode = 0;
    open.dynamicCrankcase = true;
    open.ventEnabled = true;
    BlowbyModel leaking(open, 0.086, 101325.0);
    for (int k = 0; k < 60; ++k) leaking.step(60e5, 2200.0, 101325.0, 1.3, 2000.0, 360 + k);
    EXPECT_GT(leaking.cumulativeMass(), 0.0);
    EXPECT_GT(leaking.crankcasePressure(), 101325.0);
    EXPECT_LE(leaking.crankcasePressure(), 150000.0);
    EXPECT_GT(leaking.ventedMass(), 0.0);
    // The vent passes on only part of what leaked in; the rest holds the crankcase above its
    // starting pressure.
    EXPECT_LT(leaking.ventedMass(), leaking.cumulativeMass());
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
