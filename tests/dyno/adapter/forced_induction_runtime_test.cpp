#include "dyno/forced_induction_runtime.hpp"
#include "dyno/forced_induction_setup.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace velmok::dyno;
using velmok::forced_induction::SuperchargerModel;
using velmok::utils::config::Config;

constexpr double kAtm = 101325.0;

BoostInputs pointAt(double rpm, double displacement_m3 = 0.002) {
    BoostInputs in;
    in.rpm = rpm;
    in.throttle = 1.0;
    in.ambientPressure_Pa = kAtm;
    in.ambientTemperature_K = 298.15;
    in.volumetricEfficiency = 0.85;
    in.displacement_m3 = displacement_m3;
    in.stoichiometricAfr = 14.7;
    in.exhaustTemperature_K = 850.0 + 0.025 * rpm;
    in.idleRpm = 800.0;
    return in;
}

TEST(SuperchargerRuntime, CentrifugalWithoutMapFollowsBlowerSpeedSquared) {
    SuperchargerModel sc;
    sc.kind = 2;
    sc.driveRatio = 10.0;  // 6000 rpm engine -> 60000 rpm blower
    runSupercharger(sc, nullptr, pointAt(6000));
    EXPECT_DOUBLE_EQ(sc.pressureRatio, 2.5);
    EXPECT_DOUBLE_EQ(sc.boostPressure_Pa, 1.5 * kAtm);
    // Outlet temperature of a real compression: above the isentropic value by 1/efficiency.
    const double isentropic = 298.15 * std::pow(2.5, 0.4 / 1.4);
    EXPECT_NEAR(sc.outletTemperature_K - 298.15, (isentropic - 298.15) / sc.adiabaticEfficiency, 1e-6);
}

TEST(SuperchargerRuntime, PositiveDisplacementBoostFollowsDriveRatio) {
    // A 2 L engine at 5000 rpm swallows about 0.071 m3/s; a 1 L blower at
    // ratio r delivers 5000 r / 60 x 0.9 L/s.
    double previousBoost = -1.0;
    for (double ratio : {0.5, 1.0, 1.5, 2.0, 2.5}) {
        SuperchargerModel sc;
        sc.bypassTarget_Pa = 1e9;  // no bypass
        sc.driveRatio = ratio;
        const ChargeState c = runSupercharger(sc, nullptr, pointAt(5000));
        const double delivered = 0.001 * 5000 * ratio / 60.0 * 0.9;
        const double swallowed = 0.85 * 0.002 * 5000 / 120.0;
        if (delivered <= swallowed) {
            EXPECT_EQ(sc.boostPressure_Pa, 0.0) << ratio;
            EXPECT_EQ(c.driveTorque_Nm, 0.0) << ratio;
            EXPECT_EQ(c.intakePressure_Pa, kAtm);
        } else {
            EXPECT_GT(sc.boostPressure_Pa, previousBoost) << ratio;
            EXPECT_GT(c.driveTorque_Nm, 0.0);
            // Never more than the blower's volume ratio allows, at most PR 3.
            EXPECT_LE(sc.pressureRatio, 3.0);
            EXPECT_GE(sc.pressureRatio, std::min(delivered / swallowed, 3.0) - 1e-9);
            // Drive power is the crank torque times crank speed.
            EXPECT_NEAR(c.driveTorque_Nm * 5000 * 2 * M_PI / 60.0, sc.drivePower_W, 1e-6 * sc.drivePower_W);
        }
        previousBoost = sc.boostPressure_Pa;
    }
    // A blower three times too large is held at the bypass target.
    SuperchargerModel big;
    big.driveRatio = 6.0;
    runSupercharger(big, nullptr, pointAt(5000));
    EXPECT_DOUBLE_EQ(big.boostPressure_Pa, big.bypassTarget_Pa);
    // A stopped engine moves no air and gets no boost.
    SuperchargerModel still;
    const ChargeState c0 = runSupercharger(still, nullptr, pointAt(0));
    EXPECT_EQ(c0.intakePressure_Pa, kAtm);
    EXPECT_TRUE(std::isfinite(still.pressureRatio));
}

Config turboDocument(const char* extra = "") {
    return Config(nlohmann::json::parse(std::string(R"({"forced_induction":{"type":"turbo","turbo":{
        "a_r_ratio":0.63,"turbine_wheel_diameter_mm":47.0,"max_pressure_ratio":2.8,
        "wastegate_spring_psi":10.0,"wastegate_area_mm2":450.0)") + extra + "}}}"));
}

TEST(TurboRuntime, SteadyBoostRisesWithSpeedToTheWastegateLimit) {
    const auto hw = setUpForcedInduction(turboDocument(), {});
    ASSERT_TRUE(hw.active);
    const double spring = 10.0 * 6894.76;
    double previous = 0.0;
    bool reachedLimit = false;
    for (double rpm = 1500; rpm <= 7000; rpm += 500) {
        const ChargeState c = runSteadyTurboMatch(*hw.turbocharger, hw.turbocharger->turbine, nullptr, pointAt(rpm));
        const double boost = c.intakePressure_Pa - kAtm;
        EXPECT_GE(boost, previous - 1.0) << rpm;
        EXPECT_LE(boost, spring + 1e-6) << rpm;
        EXPECT_LE(c.exhaustBackPressure_Pa, 2.5 * kAtm + 1e-6);
        if (boost > 100.0) {
            EXPECT_GT(c.exhaustBackPressure_Pa, kAtm) << rpm;
            // Compression heats the charge (no intercooler here).
            EXPECT_GT(c.intakeTemperature_K, 298.15);
        }
        reachedLimit = reachedLimit || std::abs(boost - spring) < 1e-6;
        previous = boost;
    }
    EXPECT_TRUE(reachedLimit);
    // The ECU target replaces the spring.
    BoostInputs in = pointAt(6000);
    in.ecuBoostTarget_Pa = 40000.0;
    EXPECT_DOUBLE_EQ(runSteadyTurboMatch(*hw.turbocharger, hw.turbocharger->turbine, nullptr, in).intakePressure_Pa,
                     kAtm + 40000.0);
}

TEST(TurboRuntime, TransientRotorGainsExactlyTheTurbineEnergy) {
    auto hw = setUpForcedInduction(turboDocument(), {});
    auto& tc = *hw.turbocharger;
    const BoostInputs in = pointAt(5000);
    // One sub-step from rest: the compressor absorbs nothing yet (pressure
    // ratio 1), the wastegate is shut, so the rotor's kinetic energy must equal
    // the turbine's expansion power times the step, nothing more.
    const double h = 0.002;
    runTransientTurbo(tc, tc.turbine, nullptr, in, h);
    const double airFlow = kAtm / (287.058 * 298.15) * 0.85 * 0.002 * 5000 / 120.0;
    const double exhaustFlow = airFlow * (1.0 + 1.0 / 14.7);
    const double tExh = in.exhaustTemperature_K;
    const double pExh = exhaustPressureThroughNozzle(tc.turbine, exhaustFlow, tExh, kAtm);
    const double etaT = tc.turbine.calculateEfficiency(0.0, tExh, pExh, kAtm);
    const double turbinePower =
        exhaustFlow * 1100.0 * tExh * (1.0 - std::pow(kAtm / pExh, 0.33 / 1.33)) * etaT;
    const double omega = tc.shaftSpeed * 2.0 * M_PI / 60.0;
    EXPECT_NEAR(0.5 * tc.rotorInertia_kgm2 * omega * omega, turbinePower * h, 1e-6 * turbinePower * h);
    EXPECT_EQ(tc.wastegatePosition, 0.0);
}

TEST(TurboRuntime, TransientModelSpoolsAndTheWastegateOpensAboveTheSpring) {
    auto hw = setUpForcedInduction(turboDocument(), {});
    auto& tc = *hw.turbocharger;
    const BoostInputs in = pointAt(6000, 0.003);
    for (int i = 0; i < 20; ++i) {
        const ChargeState c = runTransientTurbo(tc, tc.turbine, hw.intercooler.get(), in, 0.005);
        EXPECT_GT(tc.shaftSpeed, 0.0) << "step " << i;
        EXPECT_LE(tc.shaftSpeed, tc.maxSpeed_rpm);
        EXPECT_TRUE(std::isfinite(c.intakePressure_Pa) && std::isfinite(c.exhaustBackPressure_Pa));
    }
    EXPECT_GT(tc.boostPressure_Pa, 100.0);
    // Boost above the spring: the controller opens the wastegate.
    tc.boostPressure_Pa = 1.5 * tc.wastegateSpring_Pa;
    runTransientTurbo(tc, tc.turbine, hw.intercooler.get(), in, 0.0025);
    EXPECT_GT(tc.wastegatePosition, 0.0);
    tc.resetTransientState();
    EXPECT_EQ(tc.shaftSpeed, 0.0);
    EXPECT_EQ(tc.boostPressure_Pa, 0.0);
    EXPECT_EQ(tc.surgeState, 3);
    EXPECT_TRUE(tc.wastegateController.firstStep);
}

TEST(ForcedInductionSetUp, ChoiceOfHardwareAndRefusals) {
    auto parse = [](const char* json) { return Config(nlohmann::json::parse(json)); };
    EXPECT_FALSE(setUpForcedInduction(parse(R"({"forced_induction":{"type":"Turbo"}})"), {}).active);
    EXPECT_FALSE(setUpForcedInduction(parse(R"({})"), {}).active);
    // Bad hardware figures fall back to natural aspiration.
    const auto refused = setUpForcedInduction(parse(R"({"forced_induction":{"type":"turbo","turbo":{"rotor_inertia_kgm2":0.02}}})"), {});
    EXPECT_FALSE(refused.active);
    EXPECT_EQ(refused.failure.rfind("Forced induction init failed: Invalid rotor inertia", 0), 0u) << refused.failure;
    EXPECT_TRUE(setUpForcedInduction(parse(R"({"forced_induction":{"type":"Turbo"}})"), {}).failure.empty());
    // Twin turbo: at least two.
    const auto twin = setUpForcedInduction(parse(R"({"forced_induction":{"type":"twin_turbo","turbo":{"num_turbos":1}}})"), {});
    EXPECT_EQ(twin.turbocharger->numTurbos, 2);
    // A count below one would divide the flow by zero: the run is refused.
    for (const char* count : {"0", "-2"}) {
        try {
            setUpForcedInduction(parse((std::string(R"({"forced_induction":{"type":"turbo","turbo":{"num_turbos":)") + count + "}}}").c_str()), {});
            ADD_FAILURE() << count;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("DynoEngineAdapter: forced_induction.turbo.num_turbos must be at least 1 (got ") + count + ")");
        }
    }
    // Supercharger: intercooler drop fixed at 100 whatever the key says; mismatched map ignored.
    const auto sc = setUpForcedInduction(parse(R"({"forced_induction":{"type":"sc","supercharger":{"type":"centrifugal",
        "efficiency_map":{"pressure_ratio":[1.0,2.0],"efficiency":[0.6]}},"intercooler":{"pressure_drop_coeff":500}}})"), {});
    ASSERT_TRUE(sc.active);
    EXPECT_EQ(sc.supercharger->kind, 2);
    EXPECT_TRUE(sc.supercharger->efficiencyMap.empty());
    EXPECT_EQ(sc.intercooler->pressureDropCoefficient, 100.0);
    // A missing map ends the run.
    EXPECT_THROW(setUpForcedInduction(turboDocument(R"(,"compressor_map":"no/such/map.csv")"), {}), std::runtime_error);
}

}  // namespace
