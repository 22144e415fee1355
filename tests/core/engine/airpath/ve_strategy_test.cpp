#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/engine/airpath/ve_strategy.hpp"
#include "fixtures/airpath_fixtures.hpp"

using namespace velmok::core::engine::airpath;

namespace {

using velmok::testing::fixedCams;

// The shared four-cylinder intake with a 350 mm, 45 mm runner.
IntakeSystemConfig engineConfig() {
    IntakeSystemConfig c = velmok::testing::fourCylinderIntake();
    c.runnerLength_m = 0.35;
    c.runnerDiameter_m = 0.045;
    return c;
}

// The shared cams with the reference lobe's duration, whose closing straight
// up is the bell's own: the curve applies as it is.
ValveTrainSystem referenceLobeCams() {
    ValveTrainSystem v = fixedCams();
    v.baseIntake.duration_deg = kReferenceIntakeDuration_deg;
    return v;
}

VVTAwareVEStrategy strategyFor(const ValveTrainSystem& v, double minRpm = 1000.0, double maxRpm = 8000.0) {
    return VVTAwareVEStrategy(&v, engineConfig(), 110.0, 110.0, 0.88, 5500.0, 0.6, 3500.0, minRpm, maxRpm,
                              HeadType::performance_4v);
}

}  // namespace

TEST(VEStrategyTest, OrdinaryCamsGiveOnePeakInsideTheSpeedRange) {
    for (auto kind : {ValveTrainKind::FIXED, ValveTrainKind::INTAKE_PHASING, ValveTrainKind::DUAL_PHASING}) {
        auto v = fixedCams();
        v.kind = kind;
        v.intakeMaxAdvance_deg = 25.0;
        v.intakeMaxRetard_deg = 10.0;
        v.exhaustMaxAdvance_deg = 10.0;
        v.exhaustMaxRetard_deg = 10.0;
        v.intakeCrossoverRpm = 3500.0;
        v.exhaustCrossoverRpm = 4000.0;
        const auto s = strategyFor(v);
        std::vector<double> ve;
        for (double rpm = 1000.0; rpm <= 8000.0; rpm += 250.0) {
            ve.push_back(s.calculate(rpm));
            EXPECT_GE(ve.back(), 0.3);
            EXPECT_LE(ve.back(), 1.05);
        }
        int peaks = 0;
        for (std::size_t i = 1; i + 1 < ve.size(); ++i)
            if (ve[i] > ve[i - 1] && ve[i] >= ve[i + 1]) ++peaks;
        EXPECT_EQ(peaks, 1) << static_cast<int>(kind);
        EXPECT_LT(ve.front(), *std::max_element(ve.begin(), ve.end()));
        EXPECT_LT(ve.back(), *std::max_element(ve.begin(), ve.end()));
    }
}

TEST(VEStrategyTest, CalibratedValueBlendsTheRawDeviationIntoTheCurve) {
    const auto v = referenceLobeCams();
    auto s = strategyFor(v);
    EXPECT_GT(s.rawReferenceVE(), 0.1);
    for (double rpm : {2000.0, 5500.0}) {
        const VECurve bell{0.88, 5500.0, 0.6, 3500.0};
        const double curve = bell.valueAt(rpm);
        const double raw = s.computeRawVE(rpm);
        const double flow = machIndexFilling(rpm * s.machIndexCoefficient());
        EXPECT_NEAR(s.calculate(rpm),
                    std::clamp(curve * (1.0 + (raw / s.rawReferenceVE() - 0.85) * 0.2) * flow, 0.3, 1.05), 1e-12);
    }
    s.setDeviationBlend(0.0);
    EXPECT_NEAR(s.calculate(5500.0), 0.88 * machIndexFilling(5500.0 * s.machIndexCoefficient()), 1e-12);
    // A high inlet Mach index scales the value down: little below 0.5, then
    // towards the flow limit 0.6 / Z, with no corner at 0.6.
    s.setFlowGain(0.05);
    const double Z = 8000.0 * s.machIndexCoefficient();
    ASSERT_GT(Z, 1.0);
    const VECurve curve{0.88, 5500.0, 0.6, 3500.0};
    EXPECT_NEAR(s.calculate(8000.0), std::clamp(curve.valueAt(8000.0) * machIndexFilling(Z), 0.3, 1.05), 1e-12);
    EXPECT_GT(machIndexFilling(0.3), 0.98);
    EXPECT_NEAR(machIndexFilling(3.0), 0.6 / 3.0, 0.002);
    EXPECT_LT(machIndexFilling(Z), 0.6 / Z);
    const double h = 1e-4;
    EXPECT_NEAR((machIndexFilling(0.6 + h) - machIndexFilling(0.6)) / h,
                (machIndexFilling(0.6) - machIndexFilling(0.6 - h)) / h, 0.01);
}

TEST(VEStrategyTest, SwitchingTrainUsesTheLowCamCurveBelowTheSwitchSpeed) {
    auto v = referenceLobeCams();
    v.kind = ValveTrainKind::PROFILE_SWITCHING;
    v.switchRpm = 5000.0;
    // More lift on the reference lobe's duration and centre: its closing is the bell's.
    v.highIntake = {12.5, kReferenceIntakeDuration_deg, 110.0, 110.0};
    v.highExhaust = {11.5, 276.0, 110.0, 110.0};
    auto s = strategyFor(v);
    s.setDeviationBlend(0.0);
    s.setLowCamCurve({0.80, 3000.0, 0.6, 2500.0});
    auto flow = [&](double rpm) { return machIndexFilling(rpm * s.machIndexCoefficient()); };
    EXPECT_NEAR(s.calculate(3000.0), 0.80 * flow(3000.0), 1e-12);
    const VECurve high{0.88, 5500.0, 0.6, 3500.0};
    EXPECT_NEAR(s.calculate(5500.0), high.valueAt(5500.0) * flow(5500.0), 1e-12);
}

// A valve-train kind acts only through the cams it runs: phasers with no
// range and a variable-lift train at full load run the fixed cams, and give
// the fixed train's filling exactly.
TEST(VEStrategyTest, ValveTrainKindActsOnlyThroughItsCams) {
    const auto fixed = referenceLobeCams();
    const auto reference = strategyFor(fixed);
    for (auto kind : {ValveTrainKind::INTAKE_PHASING, ValveTrainKind::DUAL_PHASING, ValveTrainKind::VARIABLE_LIFT}) {
        auto v = fixed;
        v.kind = kind;
        v.minLift_mm = 2.0;
        v.maxLift_mm = fixed.baseIntake.maxLift_mm;
        const auto s = strategyFor(v);
        for (double rpm = 1000.0; rpm <= 4000.0; rpm += 750.0)
            EXPECT_EQ(s.calculate(rpm), reference.calculate(rpm)) << static_cast<int>(kind) << " at " << rpm;
    }
}

// The low cam of a switching train flows by its own lift and lobe: below the
// switch its own inlet Mach index limits the filling, not the high cam's.
TEST(VEStrategyTest, SwitchingTrainsLowCamTakesItsOwnMachIndex) {
    auto v = referenceLobeCams();
    v.kind = ValveTrainKind::PROFILE_SWITCHING;
    v.switchRpm = 9000.0;
    v.highIntake = {12.5, kReferenceIntakeDuration_deg, 110.0, 110.0};
    v.highExhaust = {11.5, 276.0, 110.0, 110.0};
    auto s = strategyFor(v);
    s.setDeviationBlend(0.0);
    const double lowPerRpm = 2.0 * s.machIndexCoefficient();
    s.setLowCamCurve({0.80, 3000.0, 0.6, 2500.0}, lowPerRpm);
    const VECurve low{0.80, 3000.0, 0.6, 2500.0};
    EXPECT_NEAR(s.calculate(6000.0), low.valueAt(6000.0) * machIndexFilling(6000.0 * lowPerRpm), 1e-12);
    EXPECT_LT(machIndexFilling(6000.0 * lowPerRpm), machIndexFilling(6000.0 * s.machIndexCoefficient()) - 0.01);
}

// A longer lobe on the same centre closes later: the rising piston pushes
// more charge back at low speed, and the inflow's momentum fills more at high
// speed, where the lag after bottom centre reaches past the reference closing.
// A shorter lobe the reverse.
TEST(VEStrategyTest, LongerLobeOnTheSameCentreTradesLowSpeedForHighSpeedCharge) {
    const auto reference = referenceLobeCams();
    auto longer = reference;
    longer.baseIntake.duration_deg += 40.0;
    auto shorter = reference;
    shorter.baseIntake.duration_deg -= 20.0;
    auto r = strategyFor(reference);
    auto l = strategyFor(longer);
    auto sh = strategyFor(shorter);
    for (auto* s : {&r, &l, &sh}) s->setDeviationBlend(0.0);
    // The bell peaks at 5500 rpm: the reference closing meets the lag there.
    EXPECT_LT(l.calculate(2000.0), 0.97 * r.calculate(2000.0));
    EXPECT_GT(l.calculate(8000.0), r.calculate(8000.0));
    EXPECT_GT(sh.calculate(2000.0), r.calculate(2000.0));
    EXPECT_LT(sh.calculate(8000.0), r.calculate(8000.0));
}

TEST(VEStrategyTest, ReferenceSweepCloneAndModelReplacement) {
    const auto v = fixedCams();
    EXPECT_EQ(strategyFor(v, 5000.0, 4000.0).rawReferenceVE(), 1.0);
    // A range starting at standstill sweeps only the running speeds.
    EXPECT_EQ(strategyFor(v, 0.0, 2000.0).rawReferenceVE(), strategyFor(v, 250.0, 2000.0).rawReferenceVE());
    auto s = strategyFor(v);
    const auto copy = s.clone();
    EXPECT_EQ(copy->calculate(4000.0), s.calculate(4000.0));
    EXPECT_EQ(copy->getName(), "Calibrated VE correlation with VVT and blended 1D deviation");
    const double before = s.rawReferenceVE();
    s.setCdModel(std::make_unique<ConstantCdModel>(0.3));
    EXPECT_LT(s.rawReferenceVE(), before);  // a poorer valve flows less
    s.setLobeTable({-120.0, 0.0, 120.0}, {0.0, 0.011, 0.0});
    EXPECT_TRUE(s.hasLobeTable());
    EXPECT_THROW(VVTAwareVEStrategy(nullptr, engineConfig(), 112, 110, 0.9, 5000, 0.6, 3000, 1000, 7000,
                                    HeadType::economy_4v),
                 std::invalid_argument);
}

TEST(VEStrategyTest, PlainVolumetricEfficiencyIsLimitedAndDefersToAStrategy) {
    VolumetricEfficiency ve{1.6, 5000.0, 1.6, 2000.0, nullptr};
    EXPECT_EQ(ve.calculate(5000.0), 1.5);
    ve.peakVE = -0.5;
    ve.floorVE = -0.5;
    EXPECT_EQ(ve.calculate(5000.0), 0.0);
    ve = VolumetricEfficiency{0.9, 5000.0, 0.5, 2000.0, nullptr};
    EXPECT_NEAR(ve.calculate(7000.0), 0.5 + 0.4 * std::exp(-1.0), 1e-12);

    const auto v = fixedCams();
    ve.strategy = strategyFor(v).clone();
    EXPECT_EQ(ve.calculate(4000.0), strategyFor(v).calculate(4000.0));

    IntakeSystem system(engineConfig(), CamProfile::fromParameters(240.0, 0.011, 0.00127, 110.0, 40.0));
    const IntakeSystem1DVEStrategy oneD(system);
    EXPECT_EQ(oneD.calculate(4000.0), system.simulateDynamic(4000.0).volumetricEfficiency);
}
