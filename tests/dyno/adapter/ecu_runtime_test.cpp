/*
 * Turns small JSON fragments into controller states and checks the commands that come back: torque
 * cut, cam choice, mixture, spark, boost target and cam phasing. Each call takes an engine speed
 * in rpm, a throttle fraction and an absolute manifold pressure in Pa. The state remembers whether
 * a cut or the high cam is active, so the calls within a test depend on their order. One test
 * passes the commands on to a valve train, and the last builds its configuration directly and
 * expects it to be refused.
 */
#include "dyno/ecu_runtime.hpp"

#include "core/engine/airpath/valve_train_system.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::core::engine::ecu::parseECUConfig;
using velmok::dyno::buildEcuState;
using velmok::dyno::EcuState;
using velmok::dyno::runEcuControl;

// Wraps the fragment in an outer "ecu" object, so callers write just the inner sections. The
// fragment must yield a configuration, because the parse result is dereferenced directly.
EcuState stateFrom(const char* ecuJson) {
    const auto parsed = parseECUConfig(nlohmann::json::parse(std::string(R"({"ecu":)") + ecuJson + "}"));
    return buildEcuState(*parsed);
}

constexpr double kAtmosphere = 101325.0;

TEST(EcuRuntime, RevLimiterCutsAtHardCutAndRestoresBelowHysteresis) {
    EcuState s = stateFrom(R"({"rev_limiter":{"hard_cut_rpm":9000,"hysteresis_rpm":200}})");
    struct Step {
        double rpm;
        bool cut;
    };
    // Rising through the cut, then falling: torque returns only below 8800 rpm.
    const Step steps[] = {{8900, false}, {8999, false}, {9000, true}, {9100, true},
                          {8900, true},  {8800, true},  {8799, false}, {8900, false}};
    // One state runs through the whole table, so the rows can't be reordered: 8900 rpm appears
    // three times and expects no cut while rising, a cut while falling from 9100, and no cut again
    // once 8799 has released it.
    for (const Step& st : steps) {
        EXPECT_EQ(runEcuControl(s, st.rpm, 1.0, kAtmosphere).cut, st.cut) << st.rpm << " rpm";
    }
}

TEST(EcuRuntime, VtecSwitchHoldsHighCamBetweenThresholds) {
    EcuState s = stateFrom(R"({"cam":{"vtec":{"engage_rpm":5800,"disengage_rpm":5400}}})");
    EXPECT_FALSE(runEcuControl(s, 5600, 1.0, kAtmosphere).highCam);  // rising: still low cam
    EXPECT_TRUE(runEcuControl(s, 5800, 1.0, kAtmosphere).highCam);
    // Same 5600 rpm as the first call but the opposite answer, because the 5800 call in between
    // engaged the high cam. Exactly 5400 still holds it; release needs a speed below the
    // threshold.
    EXPECT_TRUE(runEcuControl(s, 5600, 1.0, kAtmosphere).highCam);   // falling: held
    EXPECT_TRUE(runEcuControl(s, 5400, 1.0, kAtmosphere).highCam);
    EXPECT_FALSE(runEcuControl(s, 5399, 1.0, kAtmosphere).highCam);
}

TEST(EcuRuntime, LambdaAndSparkFollowTheirMapsWithinLimits) {
    // Each row of values belongs to one rpm point and each column to one pressure. Spark therefore
    // falls from 70 at 1000 rpm to 20 at 8000 rpm whatever the pressure, while the lambda maps are
    // flat, so a lambda result shows which map was used.
    EcuState s = stateFrom(R"({
        "cam":{"vtec":{"engage_rpm":5800,"disengage_rpm":5400}},
        "fuel":{"lambda_map":{"rpm_axis":[1000,8000],"map_axis_kPa":[20,300],"values":[[0.6,0.6],[0.6,0.6]]},
                "lambda_map_hi_cam":{"rpm_axis":[1000,8000],"map_axis_kPa":[20,300],"values":[[0.9,0.9],[0.9,0.9]]},
                "wot_lambda":{"rpm_axis":[1000,8000],"lambda":[0.85,0.85]}},
        "ignition":{"timing_map":{"rpm_axis":[1000,8000],"map_axis_kPa":[20,300],"values":[[70,70],[20,20]]},
                    "boost_retard":{"map_axis_kPa":[100,200],"retard_deg":[3,-3]}}})");
    // Low cam, part throttle: lambda 0.6 applied as 0.7; spark 70 applied as 60.
    auto d = runEcuControl(s, 1000, 0.5, 100000.0);
    EXPECT_DOUBLE_EQ(d.lambda, 0.7);
    EXPECT_DOUBLE_EQ(d.sparkAdvance_deg, 60.0);
    // Wide open throttle: the WOT lambda replaces the map.
    EXPECT_DOUBLE_EQ(runEcuControl(s, 1000, 0.96, 100000.0).lambda, 0.85);
    // A positive boost-retard entry adds nothing; a negative one retards.
    const double map4500 = 70.0 + (20.0 - 70.0) * 3500.0 / 7000.0;
    // Halfway along the rpm axis the map gives 70 - 50 * 0.5 = 45 degrees, below the limit of 60,
    // so clamping can't hide a wrong correction. At 100 kPa the retard entry is +3 and the result
    // must stay 45.
    EXPECT_DOUBLE_EQ(runEcuControl(s, 4500, 0.5, 100000.0).sparkAdvance_deg, map4500);
    // At 200 kPa the entry is -3, which gives 42 degrees.
    EXPECT_DOUBLE_EQ(runEcuControl(s, 4500, 0.5, 200000.0).sparkAdvance_deg, map4500 - 3.0);
    // High cam selects the high-cam lambda map.
    EXPECT_DOUBLE_EQ(runEcuControl(s, 6000, 0.5, 100000.0).lambda, 0.9);
}

TEST(EcuRuntime, OverboostCutsOnGaugeAboveStandardAtmosphere) {
    // Boost limits are gauge pressures in kPa, while the calls below pass absolute Pa; 101325 Pa
    // is subtracted before the comparison.
    EcuState s = stateFrom(R"({"boost":{"target_map":{"rpm_axis":[2000,6000],"boost_kPa":[50,150]},
                                       "max_boost_kPa":120,"overboost_cut_kPa":220,"overboost_resume_kPa":200}})");
    EXPECT_FALSE(runEcuControl(s, 4000, 1.0, kAtmosphere).cut);    // gauge 0
    EXPECT_TRUE(runEcuControl(s, 4000, 1.0, 330000.0).cut);        // gauge 228.675 kPa
    EXPECT_TRUE(runEcuControl(s, 4000, 1.0, 310000.0).cut);        // 208.675: still above resume
    EXPECT_FALSE(runEcuControl(s, 4000, 1.0, 300000.0).cut);       // 198.675: resumed
    // Target: the map capped by the maximum boost, as gauge Pa.
    EXPECT_DOUBLE_EQ(*velmok::dyno::ecuBoostTarget(s, 3000), 75000.0);
    // At 3000 rpm the map interpolates to 50 + 100 * 1000 / 4000 = 75 kPa, under the cap. At 6000
    // rpm it asks for 150 kPa and the 120 kPa maximum wins.
    EXPECT_DOUBLE_EQ(*velmok::dyno::ecuBoostTarget(s, 6000), 120000.0);
}

TEST(EcuRuntime, ExhaustRetardMapMovesTheExhaustCamLater) {
    EcuState s = stateFrom(R"({"cam":{
        "vvt_intake_advance":{"rpm_axis":[1000,8000],"load_axis":[20,300],"values":[[15,15],[15,15]]},
        "vvt_exhaust_retard":{"rpm_axis":[1000,8000],"load_axis":[20,300],"values":[[10,10],[10,10]]}}})");
    velmok::core::engine::airpath::ValveTrainSystem vt;
    vt.kind = velmok::core::engine::airpath::ValveTrainKind::DUAL_PHASING;
    vt.baseIntake = {10.0, 250.0, 110.0, 112.0};
    vt.baseExhaust = {9.5, 245.0, 114.0, 112.0};
    // With identical low and high profiles, the cam selection can't shift the phases compared
    // below.
    vt.highIntake = vt.baseIntake;
    vt.highExhaust = vt.baseExhaust;
    // Both phases must be read before the commands are applied. The later checks use the same
    // speed and load, so they measure just the change the commands caused.
    const double exhaustBefore = vt.getEffectiveCamProfile(3000, 0.5).exhaustPhase_deg;
    const double intakeBefore = vt.getEffectiveCamProfile(3000, 0.5).intakePhase_deg;

    const auto d = runEcuControl(s, 3000, 1.0, kAtmosphere);
    velmok::dyno::applyCamCommands(vt, d);
    EXPECT_TRUE(vt.externalSwitchControl);
    // The valve train counts phase as advance: 10 degrees of retard is -10.
    EXPECT_DOUBLE_EQ(vt.exhaustPhaseOffset_deg, -10.0);
    EXPECT_DOUBLE_EQ(vt.intakePhaseOffset_deg, 15.0);
    EXPECT_NEAR(vt.getEffectiveCamProfile(3000, 0.5).exhaustPhase_deg, exhaustBefore - 10.0, 1e-9);
    EXPECT_NEAR(vt.getEffectiveCamProfile(3000, 0.5).intakePhase_deg, intakeBefore + 15.0, 1e-9);
}

TEST(EcuRuntime, SwitchThresholdsThatCannotSwitchAreRefused) {
    velmok::core::engine::ecu::ECUConfig c;
    // Zero hysteresis would put cut and resume at the same 7000 rpm. The refusal comes from
    // building the state, as an exception, and the JSON parser takes no part here.
    c.rev_limiter = velmok::core::engine::ecu::RevLimiterConfig{7000.0, 0.0};
    EXPECT_THROW(buildEcuState(c), std::invalid_argument);
}

}  // namespace
