/*
 * Checks how a valve train setup turns engine speed and load into the cam that is effectively
 * running: lift, duration, phase, overlap and which lobe pair is active. The tests start from one
 * shared set of numbers, change the kind or a few fields and query getEffectiveCamProfile.
 * Expected overlaps come from an independent sum of the opening and closing events, or from
 * figures worked out by hand. The last test sets no numbers at all, to cover divisions by zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/engine/airpath/valve_train_system.hpp"

using namespace velmok::core::engine::airpath;

namespace {

// Fills in the settings of all the kinds at once, so a test selects behaviour through kind alone.
// The expected figures in the tests are worked from these numbers, so changing one here means
// working them out again.
ValveTrainSystem baseTrain(ValveTrainKind kind) {
    ValveTrainSystem v;
    v.kind = kind;
    // Lift in mm, duration and centreline in degrees. The base pair opens at 240 / 2 - 110 = 10
    // before TDC and closes at 236 / 2 - 114 = 4 after it, giving 14 degrees of overlap. The
    // fourth number takes no part in the expected overlaps.
    v.baseIntake = {10.0, 240.0, 110.0, 112.0};
    v.baseExhaust = {9.5, 236.0, 114.0, 112.0};
    v.highIntake = {12.0, 280.0, 106.0, 110.0};
    v.highExhaust = {11.0, 276.0, 110.0, 110.0};
    v.switchRpm = 5800.0;
    v.intakeMaxAdvance_deg = 30.0;
    v.intakeMaxRetard_deg = 10.0;
    v.exhaustMaxAdvance_deg = 8.0;
    v.exhaustMaxRetard_deg = 12.0;
    v.intakeCrossoverRpm = 3000.0;
    v.exhaustCrossoverRpm = 4000.0;
    v.minLift_mm = 2.0;
    v.maxLift_mm = 10.0;
    return v;
}

// Valve overlap from the cam timing events: intake opening before TDC plus
// exhaust closing after TDC.
double overlapFromEvents(const CamLobeParameters& in, const CamLobeParameters& ex, double pI, double pE) {
    // A positive phase is an advance for both cams, so it enters with opposite signs: an earlier
    // intake opening adds overlap, an earlier exhaust closing removes it.
    const double ivoBtdc = in.duration_deg / 2.0 - in.centerline_deg + pI;
    const double evcAtdc = ex.duration_deg / 2.0 - ex.centerline_deg - pE;
    // A negative sum means that the exhaust closes before the intake opens, which counts as no
    // overlap.
    return std::max(0.0, ivoBtdc + evcAtdc);
}

}  // namespace

TEST(ValveTrainSystemTest, FixedCamsReportTheirOwnTimingAtEverySpeed) {
    const auto v = baseTrain(ValveTrainKind::FIXED);
    for (double rpm : {800.0, 4000.0, 9000.0}) {
        const auto e = v.getEffectiveCamProfile(rpm, 1.0);
        EXPECT_EQ(e.intakeLift_mm, 10.0);
        EXPECT_EQ(e.exhaustDuration_deg, 236.0);
        EXPECT_EQ(e.intakePhase_deg, 0.0);
        EXPECT_NEAR(e.overlap_deg, 10.0 + 4.0, 1e-12);  // IVO 10 BTDC, EVC 4 ATDC
        EXPECT_FALSE(e.highCamActive);
    }
}

TEST(ValveTrainSystemTest, IntakePhasingFollowsItsScheduleAndMovesTheOverlap) {
    const auto v = baseTrain(ValveTrainKind::INTAKE_PHASING);
    struct Case {
        double rpm, phase;
    };
    // Full advance at standstill falls linearly to zero at the 3000 rpm crossover: 30 x (1 - 1500
    // / 3000) = 15. Above it the retard grows to 10 at 6000 rpm and stays there. The overlap runs
    // from 14 + 30 = 44 down to 14 - 10 = 4 degrees.
    for (const Case c : {Case{0.0, 30.0}, Case{1500.0, 15.0}, Case{3000.0, 0.0}, Case{4500.0, -5.0},
                         Case{6000.0, -10.0}, Case{9000.0, -10.0}}) {
        const auto e = v.getEffectiveCamProfile(c.rpm, 1.0);
        EXPECT_NEAR(e.intakePhase_deg, c.phase, 1e-12) << c.rpm;
        EXPECT_NEAR(e.overlap_deg, overlapFromEvents(v.baseIntake, v.baseExhaust, c.phase, 0.0), 1e-12);
    }
}

TEST(ValveTrainSystemTest, DualPhasingMovesBothCams) {
    const auto v = baseTrain(ValveTrainKind::DUAL_PHASING);
    const auto e = v.getEffectiveCamProfile(0.0, 1.0);
    EXPECT_NEAR(e.intakePhase_deg, 30.0, 1e-12);
    // The exhaust starts from full retard, the reverse of the intake, so at low speed both cams
    // add overlap: 14 + 30 + 12 = 56 degrees.
    EXPECT_NEAR(e.exhaustPhase_deg, -12.0, 1e-12);
    EXPECT_NEAR(e.overlap_deg, overlapFromEvents(v.baseIntake, v.baseExhaust, 30.0, -12.0), 1e-12);
    // 3000 rpm above its own 4000 rpm crossover the exhaust has reached its full advance.
    EXPECT_NEAR(v.getEffectiveCamProfile(7000.0, 1.0).exhaustPhase_deg, 8.0, 1e-12);
}

TEST(ValveTrainSystemTest, ProfileSwitchingReportsTheRealOverlapOfTheCamsItRuns) {
    auto v = baseTrain(ValveTrainKind::PROFILE_SWITCHING);
    const auto low = v.getEffectiveCamProfile(5799.0, 1.0);
    EXPECT_FALSE(low.highCamActive);
    EXPECT_EQ(low.intakeDuration_deg, 240.0);
    EXPECT_NEAR(low.overlap_deg, overlapFromEvents(v.baseIntake, v.baseExhaust, 0, 0), 1e-12);
    EXPECT_GT(low.overlap_deg, 0.0);

    const auto high = v.getEffectiveCamProfile(5800.0, 1.0);  // exactly at the switch speed
    EXPECT_TRUE(high.highCamActive);
    EXPECT_EQ(high.intakeLift_mm, 12.0);
    // High cams: IVO 34 BTDC, EVC 28 ATDC.
    EXPECT_NEAR(high.overlap_deg, 62.0, 1e-12);

    v.externalSwitchControl = true;
    // Under external control the engaged flag alone decides, so each speed below is chosen to
    // contradict switchRpm.
    v.highCamEngaged = false;
    EXPECT_FALSE(v.getEffectiveCamProfile(9000.0, 1.0).highCamActive);
    v.highCamEngaged = true;
    EXPECT_TRUE(v.getEffectiveCamProfile(1000.0, 1.0).highCamActive);
}

TEST(ValveTrainSystemTest, VariableLiftScalesIntakeLiftDurationAndOverlapWithLoad) {
    const auto v = baseTrain(ValveTrainKind::VARIABLE_LIFT);
    const auto full = v.getEffectiveCamProfile(3000.0, 1.0);
    EXPECT_EQ(full.intakeLift_mm, 10.0);
    EXPECT_EQ(full.intakeDuration_deg, 240.0);
    const auto part = v.getEffectiveCamProfile(3000.0, 0.5);
    // Half load gives 2 + 0.5 x (10 - 2) = 6 mm, a lift ratio of 0.6. Duration shrinks less than
    // lift, to 0.84 x 240 = 201.6 degrees, while overlap shrinks with the full ratio to 8.4.
    EXPECT_NEAR(part.intakeLift_mm, 6.0, 1e-12);
    EXPECT_NEAR(part.intakeDuration_deg, 240.0 * (0.6 + 0.4 * 0.6), 1e-12);
    EXPECT_NEAR(part.overlap_deg, 0.6 * 14.0, 1e-12);
    // Above 4000 rpm the lift opens up towards the maximum.
    EXPECT_NEAR(v.getEffectiveCamProfile(7000.0, 0.5).intakeLift_mm, 6.0 + 0.15 * 4.0, 1e-12);
}

TEST(ValveTrainSystemTest, FixedPhaseOffsetsMoveTheLobesThatAreRunning) {
    auto v = baseTrain(ValveTrainKind::PROFILE_SWITCHING);
    v.intakePhaseOffset_deg = 5.0;
    v.exhaustPhaseOffset_deg = -3.0;
    const auto high = v.getEffectiveCamProfile(9000.0, 1.0);
    // Asserted rather than expected, because the overlap below is worked out for the high lobes:
    // 34 + 5 + 28 + 3 = 70 degrees. The low pair gives 10 + 5 + 4 + 3 = 22.
    ASSERT_TRUE(high.highCamActive);
    EXPECT_EQ(high.intakePhase_deg, 5.0);
    EXPECT_EQ(high.exhaustPhase_deg, -3.0);
    EXPECT_NEAR(high.overlap_deg, overlapFromEvents(v.highIntake, v.highExhaust, 5.0, -3.0), 1e-12);
    const auto low = v.getEffectiveCamProfile(1000.0, 1.0);
    ASSERT_FALSE(low.highCamActive);
    EXPECT_NEAR(low.overlap_deg, overlapFromEvents(v.baseIntake, v.baseExhaust, 5.0, -3.0), 1e-12);
    EXPECT_GT(high.overlap_deg, low.overlap_deg);  // the high cams are the wilder pair
}

TEST(ValveTrainSystemTest, DegenerateSettingsGiveFiniteAnswers) {
    // Crossover speeds and lift range are zero here, so an unguarded ratio would come out as 0 / 0
    // or infinity; isfinite rejects both.
    ValveTrainSystem v;  // all zero
    for (auto kind : {ValveTrainKind::INTAKE_PHASING, ValveTrainKind::DUAL_PHASING, ValveTrainKind::VARIABLE_LIFT}) {
        v.kind = kind;
        const auto e = v.getEffectiveCamProfile(0.0, 1.0);
        EXPECT_TRUE(std::isfinite(e.intakePhase_deg) && std::isfinite(e.exhaustPhase_deg) &&
                    std::isfinite(e.intakeDuration_deg) && std::isfinite(e.overlap_deg));
    }
}
