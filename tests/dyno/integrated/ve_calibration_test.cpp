#include "dyno/ve_calibration.hpp"

#include "core/engine/airpath/cam_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::airpath::HeadType;
using velmok::dyno::VECalibration;
using velmok::dyno::VECalibrationInputs;

// A four-valve head whose intake valves cover 0.24 of the piston and whose
// exhaust valves have 0.8 of the intake area.
VECalibrationInputs fourValve() {
    VECalibrationInputs in;
    in.bore_m = 0.1;
    in.intakeValves = 2;
    in.exhaustValves = 2;
    in.intakeValveDiameter_m = 0.1 * std::sqrt(0.12);
    in.exhaustValveDiameter_m = in.intakeValveDiameter_m * std::sqrt(0.8);
    in.intakeDuration_deg = 260.0;
    // The default lift: 0.28 of the valve diameter.
    in.intakeLift_mm = 0.28 * (in.intakeValveDiameter_m * 1000.0);
    in.intakeCenterline_deg = 108.0;
    in.lobeSeparation_deg = 110.0;
    in.minRpm = 1000.0;
    in.maxRpm = 7000.0;
    in.intakeHeadType = HeadType::economy_4v;
    return in;
}

// Hand calculation: the bell stands for the 220 deg reference lobe, d = 0.4;
// peak = 0.90 + 0.02 x 0.4 + 0.02 (four valves) = 0.928 whatever the valves'
// area; without the stroke the peak speed falls back to the span, placed for
// the reference lobe as the live path is, whatever the file's lobe:
// 0.5 + 0.18 x 0.4 + 0.05 = 0.622 of it; width 0.6 of it.
TEST(VECalibration, CorrelationsWithoutMeasuredDataMatchTheHandCalculation) {
    const VECalibration cal(fourValve());
    EXPECT_NEAR(cal.intakeAreaRatio(), 0.24, 1e-12);
    EXPECT_NEAR(cal.exhaustToIntakeAreaRatio(), 0.8, 1e-12);
    const auto c = cal.calibrateVECurve(260.0, fourValve().intakeLift_mm, "high");
    EXPECT_NEAR(c.peakVE, 0.928, 1e-12);
    EXPECT_NEAR(c.peakRpm, 1000.0 + 0.622 * 6000.0, 1e-9);
    EXPECT_EQ(cal.calibrateVECurve(200.0, fourValve().intakeLift_mm, "high").peakRpm, c.peakRpm);
    EXPECT_NEAR(c.widthRpm, 0.6 * 6000.0, 1e-9);
    // The reference lobe at the default lift on the default class flows as the reference.
    EXPECT_DOUBLE_EQ(cal.calibrateVECurve(220.0, fourValve().intakeLift_mm, "high").flowGain, 1.0);

    // The intake valves' area does not set the height.
    VECalibrationInputs large = fourValve();
    large.intakeValveDiameter_m *= 1.2;
    large.exhaustValveDiameter_m *= 1.2;
    EXPECT_NEAR(VECalibration(large).calibrateVECurve(260.0, large.intakeLift_mm, "high").peakVE, 0.928, 1e-12);

    // Nor does the exhaust valves' (half the intake area here): they act
    // through their own blowdown and pumping.
    VECalibrationInputs small = fourValve();
    small.exhaustValveDiameter_m = small.intakeValveDiameter_m * std::sqrt(0.5);
    EXPECT_NEAR(VECalibration(small).calibrateVECurve(260.0, small.intakeLift_mm, "high").peakVE, 0.928, 1e-12);

    // Two valves: no multi-valve bonus, half the span wide.
    VECalibrationInputs twoValve = fourValve();
    twoValve.intakeValves = 1;
    twoValve.exhaustValves = 1;
    twoValve.intakeValveDiameter_m *= std::sqrt(2.0);
    twoValve.exhaustValveDiameter_m *= std::sqrt(2.0);
    twoValve.intakeLift_mm *= std::sqrt(2.0);
    twoValve.intakeHeadType = HeadType::economy_2v;
    const auto t = VECalibration(twoValve).calibrateVECurve(260.0, twoValve.intakeLift_mm, "high");
    EXPECT_NEAR(t.peakVE, 0.908, 1e-12);
    EXPECT_NEAR(t.widthRpm, 3000.0, 1e-9);
}

// With the stroke known, the bell's speeds come from the valves and the stroke
// (mean flow coefficient 0.35 over the valves' area), not from idle or rev
// limit, nor from the lobe. Hand calculation for a 90 mm stroke at 298.15 K:
// a = 346.1 m/s, Mach index per rpm = (0.18 / 60) / (0.35 x 0.24 x 346.1) =
// 1.032e-4; the reference lobe peaks at 0.33 x (1 + 0.36 x 0.4) / 1.032e-4 =
// 3658 rpm, 0.6 / 0.55 of that wide.
TEST(VECalibration, SpeedScaleComesFromTheBreathingHardware) {
    VECalibrationInputs in = fourValve();
    in.stroke_m = 0.09;
    const auto c = VECalibration(in).calibrateVECurve(220.0, in.intakeLift_mm, "high");
    EXPECT_NEAR(c.peakRpm, 3658.0, 2.0);
    EXPECT_NEAR(c.widthRpm, c.peakRpm * 0.6 / 0.55, 1e-9);
    const auto longer = VECalibration(in).calibrateVECurve(260.0, in.intakeLift_mm, "high");
    EXPECT_EQ(longer.peakRpm, c.peakRpm);
    in.minRpm = 500.0;
    in.maxRpm = 9000.0;
    const auto moved = VECalibration(in).calibrateVECurve(220.0, in.intakeLift_mm, "high");
    EXPECT_EQ(moved.peakRpm, c.peakRpm);
    EXPECT_EQ(moved.widthRpm, c.widthRpm);
    // The reference lobe at the default lift flows as the reference: the valves' own index.
    EXPECT_NEAR(c.machIndexPerRpm, 1.032e-4, 2e-7);
}

// The flow that limits the filling is the intake's time-area: a longer lobe
// at the same lift stands open over more degrees (the generator's lobes open
// over the 0.050 in duration plus 40 degrees of seat either side) and, its
// flanks being less steep, higher on average over them; and the port class
// counts by its flow against the default class of the valve count.
TEST(VECalibration, FlowGainCountsTheTimeTheValveStandsOpenAndThePortClass) {
    const VECalibrationInputs in = fourValve();
    const double lift = in.intakeLift_mm;
    const VECalibration cal(in);
    EXPECT_GT(cal.estimateFlowGain(260.0, lift, "high"), (260.0 + 80.0) / (220.0 + 80.0));
    EXPECT_LT(cal.estimateFlowGain(180.0, lift, "high"), (180.0 + 80.0) / (220.0 + 80.0));

    // The classes' Cd tables differ by about a tenth (performance) and a fifth
    // (high port) near the lift most of the event sees.
    VECalibrationInputs performance = in;
    performance.intakeHeadType = HeadType::performance_4v;
    VECalibrationInputs highPort = in;
    highPort.intakeHeadType = HeadType::high_port_4v;
    const double p = VECalibration(performance).estimateFlowGain(220.0, lift, "high");
    const double h = VECalibration(highPort).estimateFlowGain(220.0, lift, "high");
    EXPECT_GT(p, 1.05);
    EXPECT_LT(p, 1.15);
    EXPECT_GT(h, 1.15);
    EXPECT_LT(h, 1.3);
}

// A measured cam of exactly the synthesised reference (0.28 x valve diameter
// of lift, same Cd) has the reference's flow: gain 1, and the very curve of no
// measured data. More lift lowers the inlet Mach index, less raises it; the
// peak filling, speed and width stay (the flow acts where it limits the
// filling); an implausible ratio is clipped.
TEST(VECalibration, MeasuredFlowMovesTheCurveTowardsIt) {
    VECalibrationInputs in = fourValve();
    in.measured = true;
    in.stroke_m = 0.09;
    const double referenceLift = 0.28 * (in.intakeValveDiameter_m * 1000.0);
    const VECalibration cal(in);
    VECalibrationInputs plainInputs = fourValve();
    plainInputs.stroke_m = 0.09;
    const VECalibration plain(plainInputs);

    testing::internal::CaptureStderr();
    EXPECT_DOUBLE_EQ(cal.estimateFlowGain(220.0, referenceLift, "high"), 1.0);
    const double more = cal.estimateFlowGain(220.0, referenceLift * 1.2, "high");
    const double less = cal.estimateFlowGain(220.0, referenceLift * 0.8, "high");
    EXPECT_GT(more, 1.05);
    EXPECT_LT(less, 0.95);
    const auto same = cal.calibrateVECurve(220.0, referenceLift, "high");
    const auto up = cal.calibrateVECurve(220.0, referenceLift * 1.2, "high");
    const auto down = cal.calibrateVECurve(220.0, referenceLift * 0.8, "high");
    const auto reference = plain.calibrateVECurve(220.0, referenceLift, "high");
    EXPECT_EQ(same.peakVE, reference.peakVE);
    EXPECT_EQ(same.peakRpm, reference.peakRpm);
    EXPECT_EQ(same.widthRpm, reference.widthRpm);
    EXPECT_EQ(same.machIndexPerRpm, reference.machIndexPerRpm);
    EXPECT_LT(up.machIndexPerRpm, reference.machIndexPerRpm);
    EXPECT_GT(down.machIndexPerRpm, reference.machIndexPerRpm);
    for (const auto& c : {up, down}) {
        EXPECT_EQ(c.peakVE, reference.peakVE);
        EXPECT_EQ(c.peakRpm, reference.peakRpm);
        EXPECT_EQ(c.widthRpm, reference.widthRpm);
    }
    // Valves so large that the filling reaches its cap: stating their default
    // lift keeps the same cap and the same curve.
    VECalibrationInputs big = fourValve();
    big.intakeValveDiameter_m = 0.1 * std::sqrt(0.165);
    big.intakeLift_mm = 0.28 * (big.intakeValveDiameter_m * 1000.0);
    VECalibrationInputs bigStated = big;
    bigStated.measured = true;
    const auto capped = VECalibration(big).calibrateVECurve(220.0, big.intakeLift_mm, "high");
    const auto cappedStated = VECalibration(bigStated).calibrateVECurve(220.0, big.intakeLift_mm, "high");
    EXPECT_EQ(cappedStated.peakVE, capped.peakVE);
    EXPECT_EQ(cappedStated.peakRpm, capped.peakRpm);
    EXPECT_EQ(cappedStated.widthRpm, capped.widthRpm);

    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("clipped"), std::string::npos);

    testing::internal::CaptureStderr();
    // Past the table's last L/d the port's flow no longer grows, so three
    // times the lift gains far less than three times the flow; a lift of a
    // quarter of the reference flows too little to be believed.
    const double triple = cal.estimateFlowGain(220.0, referenceLift * 3.0, "high");
    EXPECT_GT(triple, more);
    EXPECT_LT(triple, 1.5);
    EXPECT_EQ(cal.estimateFlowGain(220.0, referenceLift * 0.25, "low"), 0.6);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" (low cam) clipped to [0.6, 1.5] -- check the measured valvetrain data"), std::string::npos)
        << log;
}

// A measured lift curve: the profile generator's reference cam (0.050 in
// duration, 40 degree seat extension), whose ramps below 0.050 in are
// lengthened by `longerSeat_deg` with a straight taper to the seat. The
// 0.050 in duration and the peak lift stay; only lift area is added.
VECalibrationInputs withLiftCurve(double duration, double lift_mm, double longerSeat_deg) {
    VECalibrationInputs in = fourValve();
    in.measured = true;
    in.liftProfileAccepted = true;
    constexpr double kThreshold_mm = 1.27;
    const auto reference = velmok::core::engine::airpath::CamProfile::fromParameters(
        duration, lift_mm / 1000.0, kThreshold_mm / 1000.0, 0.0, 40.0);
    for (int a = -180; a <= 180; ++a) {
        double lift = reference.liftAt(a < 0 ? a + 360.0 : a) * 1000.0;
        const double beyond = std::abs(a) - duration / 2.0;
        if (longerSeat_deg > 0.0 && beyond > 0.0) {
            lift = std::max(lift, kThreshold_mm * std::max(0.0, 1.0 - beyond / longerSeat_deg));
        }
        in.liftProfileAngles_deg.push_back(a);
        in.liftProfileLifts_mm.push_back(lift);
    }
    return in;
}

// The gain compares the flow each profile lets through over the cycle, so a
// curve equal to the reference has gain 1, and a longer seat at the same lift
// and 0.050 in duration, which only adds lift area, gets a larger gain.
TEST(VECalibration, LiftCurveGainGrowsWithItsLiftArea) {
    const double referenceLift = 0.28 * (fourValve().intakeValveDiameter_m * 1000.0);
    testing::internal::CaptureStderr();
    const double same = VECalibration(withLiftCurve(220.0, referenceLift, 0.0)).estimateFlowGain(220.0, referenceLift, "high");
    const double longerSeat =
        VECalibration(withLiftCurve(220.0, referenceLift, 30.0)).estimateFlowGain(220.0, referenceLift, "high");
    testing::internal::GetCapturedStderr();
    EXPECT_NEAR(same, 1.0, 0.01);
    EXPECT_GT(longerSeat, same);
}

}  // namespace
