#include "core/engine/airpath/valve_train_system.hpp"
#include "dyno/exhaust_system_description.hpp"
#include "exhaust/exhaust_tuning_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using velmok::core::engine::airpath::CamLobeParameters;
using velmok::core::engine::airpath::ValveTrainSystem;
using velmok::dyno::checkFiringOrder;
using velmok::dyno::exhaustPumpingLoss;
using velmok::dyno::ExhaustSystemDescription;
using velmok::dyno::overlapResidualFraction;

TEST(ExhaustSystem, FiringOrderMustBeAPermutation) {
    for (const std::vector<std::int32_t>& ok : {std::vector<std::int32_t>{1, 3, 4, 2}, {1, 2}, {1}}) {
        EXPECT_NO_THROW(checkFiringOrder(ok));
    }
    for (const std::vector<std::int32_t>& bad :
         {std::vector<std::int32_t>{2, 3, 4, 5}, {1, 1, 2, 3}, {}, {1, 3, 4}}) {
        EXPECT_THROW(checkFiringOrder(bad), std::invalid_argument);
    }
}

// One cylinder's exhaust: 86 x 86 mm, two 30 mm valves at 10.7 mm lift, Cd 0.4;
// a collector per four primaries.
ExhaustSystemDescription header(int cylinders) {
    ExhaustSystemDescription d;
    d.exhaustValveDiameter_mm = 30.0;
    d.exhaustValveLift_mm = 10.7;
    d.exhaustValveCd = 0.4;
    d.exhaustValvesPerCylinder = 2;
    d.collector.primariesPerCollector = cylinders <= 4 ? cylinders : cylinders / 2;
    for (int i = 1; i <= cylinders; ++i) d.firingOrder.push_back(i);
    return d;
}

// Each cylinder pushes its own charge through its own valves and primary, and
// each bank of four through its own collector and tailpipe: a V8 of the same
// cylinders as an inline four loses exactly as much per cylinder.
TEST(ExhaustSystem, PumpingLossPerCylinderDoesNotDependOnTheCylinderCount) {
    for (double rpm : {1500.0, 4000.0, 6500.0, 8000.0}) {
        const double four = exhaustPumpingLoss(header(4), 86.0, 86.0, 4, rpm);
        const double eight = exhaustPumpingLoss(header(8), 86.0, 86.0, 8, rpm);
        EXPECT_NEAR(eight, four, 1e-9 * four) << rpm;
        // Same for three against six (three primaries per collector).
        const double three = exhaustPumpingLoss(header(3), 86.0, 86.0, 3, rpm);
        EXPECT_NEAR(exhaustPumpingLoss(header(6), 86.0, 86.0, 6, rpm), three, 1e-9 * three) << rpm;
    }
    // A plausible figure for a road exhaust: tens of kPa at high speed, not bars.
    const double high = exhaustPumpingLoss(header(8), 86.0, 86.0, 8, 7000.0);
    EXPECT_GT(high, 5000.0);
    EXPECT_LT(high, 60000.0);
}

TEST(ExhaustSystem, PumpingLossIsZeroAtRestAndNeverNegative) {
    EXPECT_EQ(exhaustPumpingLoss(header(4), 86.0, 86.0, 4, 0.0), 0.0);
    double previous = 0.0;
    for (double rpm = 500.0; rpm <= 9000.0; rpm += 500.0) {
        const double p = exhaustPumpingLoss(header(4), 86.0, 86.0, 4, rpm);
        EXPECT_GT(p, previous) << rpm;  // more flow, more loss
        previous = p;
    }
    // A closed valve (no lift) leaves only the pipes.
    ExhaustSystemDescription shut = header(4);
    shut.exhaustValveLift_mm = 0.0;
    EXPECT_LT(exhaustPumpingLoss(shut, 86.0, 86.0, 4, 6000.0), exhaustPumpingLoss(header(4), 86.0, 86.0, 4, 6000.0));
}

// Overlap = intake opening before top dead centre (D/2 - centreline) plus
// exhaust closing after it, for lobes of 220 deg and the given centrelines.
ValveTrainSystem withOverlap(double overlap_deg) {
    ValveTrainSystem v;
    const double c = 110.0 - overlap_deg / 2.0;  // each side contributes half
    v.baseIntake = CamLobeParameters{10.0, 220.0, c, 110.0};
    v.baseExhaust = CamLobeParameters{10.0, 220.0, c, 110.0};
    v.highIntake = v.baseIntake;
    v.highExhaust = v.baseExhaust;
    return v;
}

TEST(ExhaustSystem, ResidualGasFollowsTheValveOverlap) {
    EXPECT_NEAR(withOverlap(40.0).getEffectiveCamProfile(3000.0, 0.5).overlap_deg, 40.0, 1e-9);
    EXPECT_NEAR(overlapResidualFraction(withOverlap(40.0), 3001.0), 0.03, 1e-12);
    EXPECT_NEAR(overlapResidualFraction(withOverlap(40.0), 3000.0), 0.10, 1e-12);
    EXPECT_NEAR(overlapResidualFraction(withOverlap(0.0), 2000.0), 0.06, 1e-12);
    EXPECT_NEAR(overlapResidualFraction(withOverlap(0.0), 5000.0), 0.06, 1e-12);
    // At low speed more overlap lets more exhaust back into the cylinder.
    double previous = 0.0;
    for (double o : {0.0, 10.0, 20.0, 30.0}) {
        const double f = overlapResidualFraction(withOverlap(o), 2000.0);
        EXPECT_GT(f, previous) << o;
        previous = f;
    }
}

}  // namespace

namespace tuned {

using velmok::dyno::kTunedAnalysisStep_rpm;
using velmok::dyno::TunedExhaustContext;
using velmok::dyno::tunedExhaustPumpingLoss;
using velmok::exhaust::ExhaustTuningModel;

TunedExhaustContext fourIntoOne(const ExhaustTuningModel* model) {
    TunedExhaustContext c;
    c.model = model;
    c.tuning.tuningEnabled = true;
    c.primary.length_mm = 860.0;
    c.primary.diameter_mm = 40.0;
    c.firingOrder = {1, 3, 4, 2};
    c.cylinders = 4;
    c.bore_m = 0.081;
    c.stroke_m = 0.0873;
    return c;
}

// The wave analysis runs at grid speeds only; between them the callback moves
// in a straight line, and a whole band of speeds costs two analyses.
TEST(TunedExhaust, AnalysedOnASpeedGridAndInterpolatedBetween) {
    ExhaustTuningModel model;
    const TunedExhaustContext c = fourIntoOne(&model);
    const double lo = 5000.0, hi = lo + kTunedAnalysisStep_rpm;
    const double atLo = tunedExhaustPumpingLoss(c, lo);
    const double atHi = tunedExhaustPumpingLoss(c, hi);
    EXPECT_EQ(model.analysesSimulated(), 2);
    // The callback's own base term is linear in speed too, so the midpoint
    // is the mean of the ends.
    EXPECT_NEAR(tunedExhaustPumpingLoss(c, 0.5 * (lo + hi)), 0.5 * (atLo + atHi), 1e-9 * atLo);
    for (int i = 1; i < 25; ++i) tunedExhaustPumpingLoss(c, lo + i * kTunedAnalysisStep_rpm / 25.0);
    EXPECT_EQ(model.analysesSimulated(), 2);
    EXPECT_TRUE(std::isfinite(tunedExhaustPumpingLoss(c, 0.0)));
}

}  // namespace tuned
