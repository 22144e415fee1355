#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/airpath/intake_system.hpp"
#include "fixtures/airpath_fixtures.hpp"
#include "fixtures/thrown_message.hpp"

using namespace velmok::core::engine::airpath;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kR = 287.058;

using velmok::testing::fourCylinderIntake;

// Open from top to bottom dead centre, so the filling ends at full volume.
CamProfile tdcToBdcCam() { return CamProfile::fromParameters(140.0, 0.010, 0.00127, 90.0, 40.0); }

constexpr auto refusalOf = velmok::testing::thrownMessage<std::invalid_argument>;

}  // namespace

TEST(IntakeSystemTest, CylinderVolumeFollowsTheSliderCrank) {
    const auto c = fourCylinderIntake();
    const IntakeSystem s(c, tdcToBdcCam());
    const double swept = kPi / 4.0 * c.bore_m * c.bore_m * c.stroke_m;
    const double clearance = swept / (c.compressionRatio - 1.0);
    EXPECT_NEAR(s.cylinderVolume(0.0), clearance, 1e-15);
    EXPECT_NEAR(s.cylinderVolume(180.0), clearance + swept, 1e-15);
    EXPECT_NEAR(s.cylinderVolume(540.0), clearance + swept, 1e-15);
    // With a finite rod the piston is past mid-stroke at 90 degrees.
    EXPECT_GT(s.cylinderVolume(90.0), clearance + swept / 2.0);
}

TEST(IntakeSystemTest, EventWindowStartsTheIntakeStrokeAt360AndIsSymmetricAboutTheLobe) {
    const IntakeSystem s(fourCylinderIntake(), CamProfile::fromParameters(240.0, 0.011, 0.00127, 110.0, 40.0));
    double open = 0.0, close = 0.0;
    s.intakeEventWindow(open, close);
    EXPECT_NEAR((open + close) / 2.0, 360.0 + 110.0, 1e-9);
    EXPECT_GT(open, 360.0 + 110.0 - 140.0);
    EXPECT_LT(close, 360.0 + 110.0 + 140.0);
}

TEST(IntakeSystemTest, LowSpeedFillsTheCylinderToPortPressureAndHighSpeedStarvesIt) {
    const auto c = fourCylinderIntake();
    const IntakeSystem s(c, tdcToBdcCam());
    const double fullVolume = s.cylinderVolume(540.0);
    const auto slow = s.simulateStatic(500.0);
    const auto fast = s.simulateStatic(20000.0);
    // Slowly, the cylinder pressure at closing settles at the port pressure.
    EXPECT_NEAR(slow.pressureAtIVC_Pa / slow.portPressure_Pa, 1.0, 0.02);
    // Fast, the valve cannot pass enough air in the time it is open.
    EXPECT_LT(fast.pressureAtIVC_Pa, 0.7 * fast.portPressure_Pa);
    EXPECT_LT(fast.volumetricEfficiency, 0.75 * slow.volumetricEfficiency);
    for (const auto& r : {slow, fast}) {
        // No ram effect in a filling model: never more fresh air than the whole
        // cylinder holds at port pressure and ambient temperature.
        EXPECT_LT(r.inductedMass_kg, r.portPressure_Pa * fullVolume / (kR * c.ambientTemperature_K));
        EXPECT_NEAR(r.referenceMass_kg, kPi / 4.0 * c.bore_m * c.bore_m * c.stroke_m * 101325.0 / (kR * 298.15),
                    1e-12);
        EXPECT_NEAR(r.volumetricEfficiency, r.inductedMass_kg / r.referenceMass_kg, 1e-12);
        EXPECT_GE(r.temperatureAtIVC_K, c.ambientTemperature_K);
    }
}

TEST(IntakeSystemTest, TraceHoldsNoReverseFlowAndAClosedCamInductsNothing) {
    const IntakeSystem s(fourCylinderIntake(), CamProfile::fromParameters(300.0, 0.011, 0.00127, 130.0, 40.0));
    std::array<double, IntakeSystem::kTracePoints> trace{};
    const auto r = s.simulateStatic(1500.0, trace.data());
    double peak = 0.0;
    for (double f : trace) {
        EXPECT_GE(f, 0.0);
        peak = std::max(peak, f);
    }
    EXPECT_GT(peak, 0.0);
    EXPECT_LE(peak, r.peakValveMassFlow_kgps);

    const IntakeSystem closed(fourCylinderIntake(), CamProfile({0.0, 360.0}, {0.0, 5e-7}));
    const auto none = closed.simulateStatic(3000.0);
    EXPECT_EQ(none.inductedMass_kg, 0.0);
    EXPECT_EQ(none.volumetricEfficiency, 0.1);
}

TEST(IntakeSystemTest, RunnerTuningLiesInTheEngineSpeedRangeAndAgreesWithQuarterWave) {
    auto c = fourCylinderIntake();
    c.runnerLength_m = 0.3;
    c.runnerDiameter_m = 0.05;
    const IntakeSystem s(c, tdcToBdcCam());
    const double a = 331.3 * std::sqrt(298.15 / 273.15);
    const double Leff = 0.3 + 0.3 * 0.05;
    // Helmholtz resonator: runner neck, cylinder at mid-stroke as the volume;
    // ram tuning where its frequency is twice the crank frequency.
    const double swept = kPi / 4.0 * 0.086 * 0.086 * 0.086;
    const double midVolume = swept / 2.0 + swept / 10.0;
    const double helmholtz = a / (2.0 * kPi) * std::sqrt(kPi / 4.0 * 0.05 * 0.05 / (Leff * midVolume));
    EXPECT_NEAR(s.runnerTunedRpm(), 30.0 * helmholtz, 1e-9);
    EXPECT_GT(s.runnerTunedRpm(), 5000.0);
    EXPECT_LT(s.runnerTunedRpm(), 9000.0);
    // Quarter-wave organ pipe at the second harmonic of the crank frequency.
    const double quarterWave = 60.0 * a / (4.0 * Leff) / 2.0;
    EXPECT_NEAR(s.runnerTunedRpm() / quarterWave, 1.0, 0.15);
    EXPECT_NEAR(s.runnerWaveCorrection(s.runnerTunedRpm()), 1.1, 1e-12);
    EXPECT_NEAR(s.runnerWaveCorrection(s.runnerTunedRpm() + 3000.0), 1.0, 1e-6);

    // Longer runners tune lower.
    c.runnerLength_m = 0.5;
    EXPECT_LT(IntakeSystem(c, tdcToBdcCam()).runnerTunedRpm(), s.runnerTunedRpm());

    c.manifoldType = 1;
    const IntakeSystem itb(c, tdcToBdcCam());
    EXPECT_NEAR(itb.runnerWaveCorrection(itb.runnerTunedRpm()), 1.06, 1e-12);
}

TEST(IntakeSystemTest, DynamicSolutionKeepsThePlenumBoundedAndCorrectsForPulsation) {
    for (int cylinders : {1, 4, 8}) {
        SCOPED_TRACE(cylinders);
        auto c = fourCylinderIntake();
        c.numCylinders = cylinders;
        const IntakeSystem s(c, CamProfile::fromParameters(250.0, 0.010, 0.00127, 105.0, 40.0));
        for (double rpm : {1500.0, 4000.0, 7500.0}) {
            const auto st = s.simulateStatic(rpm);
            const auto dy = s.simulateDynamic(rpm);
            EXPECT_GE(dy.minPlenumPressure_Pa, 0.1 * 101325.0);
            EXPECT_LE(dy.maxPlenumPressure_Pa, 101325.0);
            EXPECT_LE(dy.minPlenumPressure_Pa, dy.maxPlenumPressure_Pa);
            // Throttle inflow balances the cylinders' draw over a cycle, so the
            // mean plenum pressure stays near the static port pressure.
            EXPECT_NEAR((101325.0 - dy.throttleDrop_Pa) / st.meanPortPressure_Pa, 1.0, 0.05);
            const double expected = dy.pulsation > 0.001 ? st.volumetricEfficiency - 0.125 * dy.pulsation
                                                         : st.volumetricEfficiency;
            EXPECT_NEAR(dy.volumetricEfficiency, std::clamp(expected, 0.1, 1.2), 1e-12);
            EXPECT_NEAR(dy.inductedMass_kg, dy.referenceMass_kg * dy.volumetricEfficiency, 1e-15);
            EXPECT_EQ(dy.pressureAtIVC_Pa, st.pressureAtIVC_Pa);
        }
    }
}

// The plenum solution must be a continuous function of speed. Across this
// band the first pass over the cycle comes to end within 0.1 % of where it
// started from about 6268 rpm up; a solution that stops there instead of
// running the second pass steps by some 3e-5 in 0.05 rpm. On a continuously
// differentiable curve neighbouring differences over a step this small are
// nearly equal, so no difference may exceed the sum of its two neighbours.
TEST(IntakeSystemTest, VolumetricEfficiencyHasNoStepWhereThePlenumSettlesInOnePass) {
    const IntakeSystem s(fourCylinderIntake(), CamProfile::fromParameters(240.0, 0.011, 0.00127, 110.0, 40.0));
    constexpr double kFirst = 6240.0, kStep = 0.05;
    std::vector<double> ve;
    for (int i = 0; i <= 1200; ++i) ve.push_back(s.simulateDynamic(kFirst + i * kStep).volumetricEfficiency);
    for (std::size_t i = 2; i + 1 < ve.size(); ++i) {
        const double before = ve[i - 1] - ve[i - 2], here = ve[i] - ve[i - 1], after = ve[i + 1] - ve[i];
        EXPECT_LE(std::abs(here), std::abs(before) + std::abs(after)) << kFirst + (i - 0.5) * kStep << " rpm";
    }
}

TEST(IntakeSystemTest, CdScalingAndTheFallbackCurve) {
    auto c = fourCylinderIntake();
    IntakeSystem plain(c, tdcToBdcCam());
    const double cd = plain.getCd(0.005);
    c.cdScaleBase = 0.5;
    c.cdScaleTarget = 0.6;
    EXPECT_NEAR(IntakeSystem(c, tdcToBdcCam()).getCd(0.005), cd * 1.2, 1e-12);
    c.cdScaleTarget = 50.0;  // ratio limited to 4
    EXPECT_NEAR(IntakeSystem(c, tdcToBdcCam()).getCd(0.005), cd * 4.0, 1e-12);
    plain.setCdModel(nullptr);
    EXPECT_NEAR(plain.getCd(0.035 * 0.01), 0.40, 1e-12);
    EXPECT_EQ(plain.getCd(0.035 * 0.1), 0.6);
    EXPECT_EQ(plain.getCd(0.035 * 0.3), 0.55);
}

TEST(IntakeSystemTest, RejectsBadInputWithItsMessage) {
    struct Case {
        std::function<void(IntakeSystemConfig&)> edit;
        bool atConstruction;
        const char* message;
    };
    const Case cases[] = {
        {[](auto& c) { c.throttleDiameter_mm = 0.0; }, true, "Throttle diameter must be positive"},
        {[](auto& c) { c.bladeWidth_mm = -1.0; }, true, "Blade width must be positive"},
        {[](auto& c) { c.maxThrottleAngle_deg = 91.0; }, true, "Max angle must be between 0 and 90 degrees"},
        {[](auto& c) { c.throttleCdATable = {{10.0, -1.0}}; }, true, "CdA table entries must be non-negative"},
        {[](auto& c) { c.throttleCdATable = {{95.0, 1.0}}; }, true, "CdA table angle out of range [0, maxAngle_deg]"},
        {[](auto& c) { c.throttleCdATable = {{10.0, 1.0}, {10.0, 2.0}}; }, true,
         "CdA table angles must be strictly increasing"},
        {[](auto& c) { c.ambientPressure_Pa = 19999.0; }, true, "Invalid gas state parameters"},
        {[](auto& c) { c.ambientTemperature_K = 1600.0; }, true, "Invalid gas state parameters"},
        {[](auto& c) { c.bore_m = 0.0; }, true, "Invalid cylinder geometry parameters"},
        {[](auto& c) { c.compressionRatio = 1.0; }, true, "Invalid cylinder geometry parameters"},
        {[](auto& c) { c.rodLength_m = 0.04; }, true, "Invalid cylinder geometry parameters"},
        {[](auto& c) { c.intakeValveDiameter_m = 0.0; }, true, "Invalid intake valve parameters"},
        {[](auto& c) { c.intakeValvesPerCylinder = 0; }, true, "Invalid intake valve parameters"},
        {[](auto& c) { c.crankPointsPerCycle = 0; }, true, "Crank points per cycle must be between 1 and 7200"},
        {[](auto& c) { c.throttleAngle_deg = 90.5; }, false, "Throttle angle out of valid range"},
        {[](auto& c) { c.plenumVolume_m3 = 0.00005; }, false, "Invalid runner geometry parameters"},
        {[](auto& c) { c.runnerLength_m = 1.2; }, false, "Invalid runner geometry parameters"},
        {[](auto& c) { c.numCylinders = 17; }, false, "Number of cylinders must be between 1 and 16"},
        {[](auto& c) { c.strokesPerCycle = 3; }, false, "Strokes per cycle must be 2 or 4"},
    };
    for (const auto& k : cases) {
        auto c = fourCylinderIntake();
        k.edit(c);
        if (k.atConstruction) {
            EXPECT_EQ(refusalOf([&] { IntakeSystem s(c, tdcToBdcCam()); }), k.message);
        } else {
            const IntakeSystem s(c, tdcToBdcCam());
            EXPECT_EQ(refusalOf([&] { s.simulateStatic(3000.0); }), k.message);
            EXPECT_EQ(refusalOf([&] { s.simulateDynamic(3000.0); }), k.message);
        }
    }
    const IntakeSystem s(fourCylinderIntake(), tdcToBdcCam());
    for (double rpm : {0.0, -100.0, std::nan("")})
        EXPECT_EQ(refusalOf([&] { s.simulateStatic(rpm); }), "Engine speed must be positive");
}

TEST(IntakeSystemTest, IndividualThrottleBodiesSkipTheRunnerRangeCheck) {
    auto c = fourCylinderIntake();
    c.manifoldType = 1;
    c.plenumVolume_m3 = 0.00005;
    c.runnerLength_m = 0.02;
    const IntakeSystem s(c, tdcToBdcCam());
    EXPECT_NO_THROW(s.simulateStatic(3000.0));
}

TEST(IntakeSystemTest, CamFarOutsideAnyCrankRangeIsRefused) {
    // Step counts across such a window do not fit an integer.
    const CamProfile far({0.0, 1e12, 2e12}, {0.0, 0.01, 0.0});
    EXPECT_EQ(refusalOf([&] { IntakeSystem s(fourCylinderIntake(), far); }),
              "Cam profile angles put the intake event out of range");
    IntakeSystem kept(fourCylinderIntake(), tdcToBdcCam());
    const double before = kept.simulateDynamic(4000.0).volumetricEfficiency;
    EXPECT_EQ(refusalOf([&] { kept.setCamProfile(far); }), "Cam profile angles put the intake event out of range");
    EXPECT_EQ(kept.simulateDynamic(4000.0).volumetricEfficiency, before);  // the old cam still stands
}
