#include "app/simulation_setup.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/ecu_runtime.hpp"
#include "dyno/exhaust_back_pressure.hpp"
#include "dyno/i_transient_control.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"
#include "dyno/forced_induction_runtime.hpp"
#include "dyno/forced_induction_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string>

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

// A 2 L engine at 5000 rpm draws 0.85 x 0.002 x 5000 / 120 = 0.0708 m3/s of
// manifold air; a 1 L blower at drive ratio r delivers 0.001 x 5000 r / 60 x
// 0.9 m3/s of ambient air. The engine takes what the rotors deliver, so the
// manifold density is the ambient's times delivery over draw: below the
// ambient where the blower is too small, boost where it is larger.
TEST(SuperchargerRuntime, PositiveDisplacementDeliveryMeetsTheEnginesDraw) {
    const double rho0 = kAtm / (287.058 * 298.15);
    const double drawn = 0.85 * 0.002 * 5000 / 120.0;
    double previous = 0.0;
    for (double ratio : {0.5, 1.0, 1.25, 1.5}) {
        SCOPED_TRACE(ratio);
        SuperchargerModel sc;
        sc.driveRatio = ratio;
        const ChargeState c = runSupercharger(sc, nullptr, pointAt(5000));
        const double delivered = 0.001 * 5000 * ratio / 60.0 * 0.9;
        const double density = c.intakePressure_Pa / (287.058 * c.intakeTemperature_K);
        EXPECT_NEAR(density * drawn, rho0 * delivered, 1e-6 * rho0 * delivered);
        EXPECT_GT(c.intakePressure_Pa, previous);
        previous = c.intakePressure_Pa;
        if (delivered < drawn) {
            // The air only passes the rotors: no heat, no work.
            EXPECT_NEAR(c.intakePressure_Pa, kAtm * delivered / drawn, 1e-6 * kAtm);
            EXPECT_EQ(c.intakeTemperature_K, 298.15);
            EXPECT_EQ(c.driveTorque_Nm, 0.0);
        } else {
            EXPECT_GT(c.driveTorque_Nm, 0.0);
            EXPECT_LE(sc.pressureRatio, 3.0);
            // The shaft heats the delivered air by the outlet's rise.
            EXPECT_NEAR(sc.drivePower_W, rho0 * delivered * 1005.0 * (c.intakeTemperature_K - 298.15) / 0.97,
                        1e-9 * sc.drivePower_W);
            EXPECT_NEAR(c.driveTorque_Nm * 5000 * 2 * M_PI / 60.0, sc.drivePower_W, 1e-6 * sc.drivePower_W);
        }
    }
    // Held at a bypass target, or at the model's pressure-ratio limit, a
    // blower twice as large heats twice the air: twice the drive power.
    for (const bool bypass : {true, false}) {
        SCOPED_TRACE(bypass ? "bypass" : "limit");
        double power[2] = {};
        for (int i = 0; i < 2; ++i) {
            SuperchargerModel sc;
            sc.bypassEnabled = bypass;
            sc.bypassTarget_Pa = 50000.0;
            sc.driveRatio = (bypass ? 3.0 : 8.0) * (i + 1);
            runSupercharger(sc, nullptr, pointAt(5000));
            EXPECT_DOUBLE_EQ(sc.pressureRatio, bypass ? 1.0 + 50000.0 / kAtm : 3.0);
            power[i] = sc.drivePower_W;
        }
        EXPECT_NEAR(power[1], 2.0 * power[0], 1e-9 * power[1]);
    }
    // A stopped engine moves no air and gets no boost.
    SuperchargerModel still;
    const ChargeState c0 = runSupercharger(still, nullptr, pointAt(0));
    EXPECT_EQ(c0.intakePressure_Pa, kAtm);
    EXPECT_TRUE(std::isfinite(still.pressureRatio));
}

// The intercooler's pressure-drop coefficient acts behind a blower as behind a
// turbocharger: the core loses k m^2 / (rho A^2), with rho that of the charge
// at the core's inlet pressure and outlet temperature. A lobe blower still delivers its air, so the loss raises
// its outlet pressure and drive power, not the manifold's; held at its bypass
// target, the manifold loses it.
TEST(SuperchargerRuntime, IntercoolerPressureDropCoefficientActs) {
    auto blowerWithCooler = [](double k, double bypass_psi) {
        return setUpForcedInduction(
            Config(nlohmann::json::parse(R"({"forced_induction":{"type":"supercharger","supercharger":{
                "type":"roots","displacement_cc":1000,"drive_ratio":2.0,"bypass_target_psi":)" +
                                         std::to_string(bypass_psi) + R"(},
                "intercooler":{"effectiveness":0.7,"pressure_drop_coeff":)" + std::to_string(k) + "}}}")),
            {});
    };
    const BoostInputs in = pointAt(5000);
    const double delivered = kAtm / (287.058 * 298.15) * 0.001 * 5000 * 2.0 / 60.0 * 0.9;
    for (const double bypass_psi : {50.0, 5.0}) {
        SCOPED_TRACE(bypass_psi);
        auto lossless = blowerWithCooler(0.0, bypass_psi);
        ASSERT_TRUE(lossless.active);
        const ChargeState free = runSupercharger(*lossless.supercharger, lossless.intercooler.get(), in);
        ASSERT_GT(free.intakePressure_Pa, 1.2 * kAtm);
        for (const double k : {100.0, 5000.0}) {
            auto hw = blowerWithCooler(k, bypass_psi);
            EXPECT_EQ(hw.intercooler->pressureDropCoefficient, k);
            const ChargeState c = runSupercharger(*hw.supercharger, hw.intercooler.get(), in);
            const double outlet = hw.supercharger->pressureRatio * kAtm;
            const double rho = outlet / (287.058 * c.intakeTemperature_K);
            if (bypass_psi > 40.0) {
                EXPECT_NEAR(c.intakePressure_Pa, free.intakePressure_Pa * c.intakeTemperature_K / free.intakeTemperature_K,
                            1e-6 * kAtm);
                EXPECT_NEAR(outlet - c.intakePressure_Pa, k * delivered * delivered / (rho * 0.04 * 0.04), 1e-3 * kAtm);
                EXPECT_GT(hw.supercharger->drivePower_W, lossless.supercharger->drivePower_W);
            } else {
                const double taken = c.intakePressure_Pa / (287.058 * c.intakeTemperature_K) * 0.85 * 0.002 * 5000 / 120.0;
                EXPECT_NEAR(outlet, free.intakePressure_Pa, 1e-6 * kAtm);
                EXPECT_NEAR(outlet - c.intakePressure_Pa, k * taken * taken / (rho * 0.04 * 0.04), 1e-6 * kAtm);
                EXPECT_EQ(c.intakeTemperature_K, free.intakeTemperature_K);
            }
        }
    }
    // On the shipped supercharged example, held by its bypass, a lossy core costs torque.
    const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples/supercharged_inline4.json";
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    auto torqueWith = [&](double k) {
        engine.set("forced_induction.intercooler.pressure_drop_coeff", k);
        return DynoEngineAdapter(engine, true, file.parent_path()).getTorqueAtRPM(6000.0, 1.0);
    };
    EXPECT_LT(torqueWith(5000.0), 0.95 * torqueWith(0.0));
}

Config turboDocument(const char* extra = "") {
    return Config(nlohmann::json::parse(std::string(R"({"forced_induction":{"type":"turbo","turbo":{
        "a_r_ratio":0.63,"turbine_wheel_diameter_mm":47.0,"max_pressure_ratio":2.8,
        "wastegate_spring_psi":10.0,"wastegate_area_mm2":450.0)") + extra + "}}}"));
}

// Exhaust flow of the engine at a charge state (no intercooler): what the
// turbine nozzle and the wastegate together must pass.
double exhaustFlowOf(const ChargeState& c, const BoostInputs& in) {
    const double air = c.intakePressure_Pa / (287.058 * c.intakeTemperature_K) * in.volumetricEfficiency *
                       in.displacement_m3 * in.rpm / 120.0;
    return air * (1.0 + 1.0 / in.stoichiometricAfr);
}

double nozzleAreaOf(const velmok::forced_induction::TurbineModel& t) {
    return turbineNozzleArea(t.arRatio, t.wheelDiameter_m, t.trim, t.dischargeCoefficient);
}

// The shipped small compressor map with a wastegate of the given area.
Config turboWithMap(double wastegateArea_mm2) {
    return turboDocument((std::string(R"(,"compressor_map":")") + VELMOK_SOURCE_DIR +
                          "/data/maps/small_turbo_compressor.csv\",\"wastegate_area_mm2\":" +
                          std::to_string(wastegateArea_mm2))
                             .c_str());
}

TEST(TurboRuntime, SteadyBoostRisesWithSpeedToTheWastegateLimit) {
    // A gate large enough to hold the spring at every speed.
    const auto hw = setUpForcedInduction(turboWithMap(1500.0), {});
    ASSERT_TRUE(hw.active);
    const auto& tc = *hw.turbocharger;
    const double spring = 10.0 * 6894.76;
    const double area = nozzleAreaOf(tc.turbine);
    double previous = 0.0;
    bool reachedLimit = false;
    for (double rpm = 1500; rpm <= 7000; rpm += 500) {
        const BoostInputs in = pointAt(rpm);
        const ChargeState c = runSteadyTurboMatch(tc, tc.turbine, nullptr, in);
        const double boost = c.intakePressure_Pa - kAtm;
        EXPECT_GE(boost, previous - 1.0) << rpm;
        EXPECT_LE(boost, spring * (1.0 + 1e-6)) << rpm;
        if (boost > 100.0) {
            // Compression heats the charge (no intercooler here).
            EXPECT_GT(c.intakeTemperature_K, 298.15);
            // The nozzle passes the whole exhaust flow below the limit and
            // less of it once the gate opens; never more.
            const double nozzle = turbineNozzleFlow(c.exhaustBackPressure_Pa, in.exhaustTemperature_K, kAtm, area);
            const double exhaust = exhaustFlowOf(c, in);
            EXPECT_LE(nozzle, exhaust * (1.0 + 1e-9)) << rpm;
            if (boost < 0.99 * spring) {
                EXPECT_NEAR(nozzle, exhaust, 1e-9 * exhaust) << rpm;
            }
        }
        reachedLimit = reachedLimit || std::abs(boost - spring) < 1e-3 * spring;
        previous = boost;
    }
    EXPECT_TRUE(reachedLimit);
    // The ECU's target replaces the spring above it; below it the spring-loaded
    // gate stays shut until the spring's pressure is reached, so the spring holds.
    for (const auto& [ecu, held] : {std::pair{90000.0, 90000.0}, {40000.0, spring}, {0.0, spring}}) {
        BoostInputs in = pointAt(6000);
        in.ecuBoostTarget_Pa = ecu;
        TurboReading r;
        EXPECT_NEAR(runSteadyTurboMatch(tc, tc.turbine, nullptr, in, nullptr, &r).intakePressure_Pa, kAtm + held, 0.1)
            << ecu;
        EXPECT_NEAR(r.boost_Pa, held, 0.1) << ecu;
        EXPECT_EQ(r.aim_Pa, held) << ecu;
        EXPECT_GT(r.gatePosition, 0.0) << ecu;
        EXPECT_LT(r.gatePosition, 1.0) << ecu;
    }
}

// A compressor without a map but with a rated flow passes no more than that flow, corrected
// to standard inlet air, whatever the engine asks: a 6.2 L engine on a 17 lb/min wheel is
// throttled below ambient pressure at high speed. Below the rating it boosts as before.
TEST(TurboRuntime, RatedFlowWithoutMapIsNeverExceeded) {
    const auto rated = setUpForcedInduction(turboDocument(R"(,"max_corrected_flow_lb_per_min":17.0)"), {});
    const auto open = setUpForcedInduction(turboDocument(), {});
    ASSERT_TRUE(rated.active && open.active);
    const double limit = 17.0 * 0.45359237 / 60.0;  // kg/s at 101325 Pa and 288.15 K
    bool throttled = false;
    for (const double temperature : {298.15, 250.0}) {
        for (double rpm = 1000; rpm <= 6500; rpm += 500) {
            BoostInputs in = pointAt(rpm, 0.0062);
            in.ambientTemperature_K = temperature;
            in.ambientPressure_Pa = 90000.0;
            const ChargeState c = runSteadyTurboMatch(*rated.turbocharger, rated.turbocharger->turbine, nullptr, in);
            const double air = c.intakePressure_Pa / (287.058 * c.intakeTemperature_K) * in.volumetricEfficiency *
                               in.displacement_m3 * rpm / 120.0;
            const double corrected = air * std::sqrt(temperature / 288.15) * kAtm / in.ambientPressure_Pa;
            EXPECT_LE(corrected, limit * (1.0 + 1e-6)) << rpm << " rpm at " << temperature << " K";
            const ChargeState free = runSteadyTurboMatch(*open.turbocharger, open.turbocharger->turbine, nullptr, in);
            EXPECT_LE(c.intakePressure_Pa, free.intakePressure_Pa * (1.0 + 1e-9)) << rpm;
            throttled = throttled || c.intakePressure_Pa < 0.9 * in.ambientPressure_Pa;
        }
    }
    EXPECT_TRUE(throttled);
    // A small engine well inside the rating boosts just as without it.
    const BoostInputs small = pointAt(3000, 0.001);
    EXPECT_NEAR(runSteadyTurboMatch(*rated.turbocharger, rated.turbocharger->turbine, nullptr, small).intakePressure_Pa,
                runSteadyTurboMatch(*open.turbocharger, open.turbocharger->turbine, nullptr, small).intakePressure_Pa,
                1.0);
}

TEST(TurboRuntime, TransientRotorGainsExactlyTheTurbineEnergy) {
    // One sub-step from rest: the compressor absorbs nothing yet (pressure
    // ratio 1), the wastegate is shut, so the rotor's kinetic energy must equal
    // the turbine's expansion power times the step, nothing more. While the
    // fuel is cut the exhaust is the air alone: the fuel's share of its mass
    // does not pass the turbine (the exhaust temperature held the same here).
    for (const bool fuelled : {true, false}) {
        auto hw = setUpForcedInduction(turboDocument(), {});
        auto& tc = *hw.turbocharger;
        BoostInputs in = pointAt(5000);
        in.fuelled = fuelled;
        const double h = 0.002;
        runTransientTurbo(tc, tc.turbine, nullptr, in, h);
        const double airFlow = kAtm / (287.058 * 298.15) * 0.85 * 0.002 * 5000 / 120.0;
        const double exhaustFlow = airFlow * (fuelled ? 1.0 + 1.0 / 14.7 : 1.0);
        const double tExh = in.exhaustTemperature_K;
        // The pressure at which the nozzle passes that flow, by bisection.
        double lo = kAtm, hi = 10.0 * kAtm;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (turbineNozzleFlow(mid, tExh, kAtm, nozzleAreaOf(tc.turbine)) < exhaustFlow ? lo : hi) = mid;
        }
        const double pExh = 0.5 * (lo + hi);
        const double etaT = tc.turbine.calculateEfficiency(0.0, tExh, pExh, kAtm);
        const double turbinePower =
            exhaustFlow * 1100.0 * tExh * (1.0 - std::pow(kAtm / pExh, 0.33 / 1.33)) * etaT;
        const double omega = tc.shaftSpeed * 2.0 * M_PI / 60.0;
        EXPECT_NEAR(0.5 * tc.rotorInertia_kgm2 * omega * omega, turbinePower * h, 1e-6 * turbinePower * h)
            << (fuelled ? "fuelled" : "fuel cut");
        EXPECT_EQ(tc.wastegatePosition, 0.0);
        tc.resetTransientState();
        EXPECT_EQ(tc.shaftSpeed, 0.0);
        EXPECT_EQ(tc.boostPressure_Pa, 0.0);
        EXPECT_EQ(tc.surgeState, 3);
        EXPECT_TRUE(tc.wastegateController.firstStep);
    }
}

// Held at one speed the transient model comes to rest on the steady match:
// the same boost, at or below the target the steady match works to, and a
// back pressure at which nozzle and open gate together pass the exhaust flow.
TEST(TurboRuntime, TransientModelSettlesOnTheSteadyMatch) {
    struct Case {
        double rpm;
        double ecuTarget_Pa;  // 0: none, the spring holds
    };
    // Above 5500 rpm the 450 mm2 gate, fully open, cannot bypass enough: the
    // boost rises above the target in both models alike.
    for (const Case& k : {Case{2000, 0}, Case{4000, 0}, Case{6500, 0}, Case{3000, 90000}, Case{5000, 90000},
                          Case{3000, 40000}}) {
        auto hw = setUpForcedInduction(turboWithMap(450.0), {});
        auto& tc = *hw.turbocharger;
        BoostInputs in = pointAt(k.rpm);
        if (k.ecuTarget_Pa > 0.0) in.ecuBoostTarget_Pa = k.ecuTarget_Pa;
        const double target = std::max(k.ecuTarget_Pa, tc.wastegateSpring_Pa);
        const ChargeState steady = runSteadyTurboMatch(tc, tc.turbine, nullptr, in);
        ChargeState c;
        double low = 1e300, high = 0.0;
        for (int i = 0; i < 1000; ++i) {  // 10 s in 10 ms queries
            c = runTransientTurbo(tc, tc.turbine, nullptr, in, 0.01);
            if (i >= 800) {
                low = std::min(low, c.intakePressure_Pa);
                high = std::max(high, c.intakePressure_Pa);
            }
        }
        const std::string where = std::to_string(k.rpm) + " rpm, target " + std::to_string(target);
        EXPECT_LT(high - low, 1e-4 * high) << where;
        EXPECT_NEAR(c.intakePressure_Pa, steady.intakePressure_Pa, 1e-3 * steady.intakePressure_Pa) << where;
        EXPECT_NEAR(c.exhaustBackPressure_Pa, steady.exhaustBackPressure_Pa, 1e-2 * steady.exhaustBackPressure_Pa)
            << where;
        EXPECT_NEAR(c.intakeTemperature_K, steady.intakeTemperature_K, 0.5) << where;
        if (k.rpm < 5500) {
            EXPECT_LE(tc.boostPressure_Pa, target * (1.0 + 1e-3)) << where;
        } else {
            EXPECT_EQ(tc.wastegatePosition, 1.0) << where;
            EXPECT_GT(tc.boostPressure_Pa, target) << where;
        }
        // Mass conservation at the turbine inlet.
        const double open = tc.wastegatePosition * tc.wastegateArea_m2 * 0.6;
        EXPECT_NEAR(turbineNozzleFlow(c.exhaustBackPressure_Pa, in.exhaustTemperature_K, kAtm,
                                      nozzleAreaOf(tc.turbine) + open),
                    exhaustFlowOf(c, in), 1e-6 * exhaustFlowOf(c, in))
            << where;
        if (tc.boostPressure_Pa > 0.99 * target) {
            EXPECT_GT(tc.wastegatePosition, 0.0) << where;
        }
    }
}

// The shipped turbocharged example: its ECU asks for 40 kPa at 2000 rpm, 90
// at 3000, 110 at 4000, 95 at 6000 and 85 at 7000. Also run without its
// compressor map, on the simplified compressor law, as a user's turbocharger
// without a map runs.
enum class TurboVariant { Shipped, WithoutMap };

class TurboExample : public ::testing::TestWithParam<TurboVariant> {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(VELMOK_SOURCE_DIR);
        engine_ = velmok::core::engine::loadEngineConfigFile("data/examples/turbo_inline4_ecu.json");
        if (GetParam() == TurboVariant::WithoutMap) engine_.remove("forced_induction.turbo.compressor_map");
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    std::shared_ptr<DynoEngineAdapter> adapter() const {
        return std::make_shared<DynoEngineAdapter>(engine_, true, std::filesystem::path("data/examples"));
    }
    // Torque of the steady model (sweep and static calculation) at a speed.
    static double steadyTorque(DynoEngineAdapter& a, double rpm) {
        a.endTransientRun();
        return a.getTorqueAtRPM(rpm, 1.0);
    }

    velmok::core::engine::EngineConfig engine_;
    std::filesystem::path previous_;
};

TEST_P(TurboExample, HeldSpeedSettlesOnTheSteadyAnswerAtTheEcuTarget) {
    struct Case {
        double rpm, target_Pa;
    };
    for (const Case& k : {Case{2000, 40000}, Case{3000, 90000}, Case{4500, 106250}, Case{6000, 95000}}) {
        auto a = adapter();
        const double steady = steadyTorque(*a, k.rpm);
        a->beginTransientRun(0.01);
        double low = 1e300, high = -1e300, sum = 0.0;
        for (int i = 0; i < 1000; ++i) {  // 10 s
            const double torque = a->getTorqueAtRPM(k.rpm, 1.0);
            if (i >= 800) {  // the last 2 s
                low = std::min(low, torque);
                high = std::max(high, torque);
                sum += torque;
            }
        }
        EXPECT_LT(high - low, 0.01 * high) << k.rpm;
        EXPECT_NEAR(sum / 200.0, steady, 0.03 * steady) << k.rpm;
        // The ECU's target is measured from the standard atmosphere; the boost over the run's air.
        const double overAir = k.target_Pa + velmok::dyno::kEcuBoostReference_Pa - engine_.getDryAirPressure();
        EXPECT_LE(a->turbocharger()->boostPressure_Pa, overAir * (1.0 + 1e-3)) << k.rpm;
    }
}

// A drum so heavy that the pull takes minutes: the turbocharger keeps pace,
// and the pull must read what the steady model reads.
TEST_P(TurboExample, SlowPullFollowsTheSteadyAnswers) {
    auto a = adapter();
    DynoConfig config;
    config.setDAQ(20.0, 2500.0, 7000.0, 2500.0);
    config.setDrumProperties(DrumProperties(500.0, 0.6));
    InertiaDyno pull(config);
    pull.setEngineSource(a);
    std::atomic<bool> cancel{false};
    const DynoResults r = pull.runPull({}, {}, &cancel);
    ASSERT_GT(r.dataPoints.size(), 2u);
    EXPECT_GT(r.dataPoints.back().time_s, 100.0);
    const auto steady = adapter();
    int checked = 0;
    for (std::size_t i = 1; i < r.dataPoints.size(); ++i) {
        const DynoDataPoint& p = r.dataPoints[i];
        const double mark = std::floor(p.rpm / 500.0) * 500.0;
        if (mark < 3000.0 || r.dataPoints[i - 1].rpm >= mark) continue;
        const double expected = steadyTorque(*steady, p.rpm);
        EXPECT_NEAR(p.torque_Nm, expected, 0.03 * expected) << p.rpm;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

// Records each query's boost next to its torque while passing everything on.
class BoostRecorder : public IEngineSource, public ITransientControl {
public:
    explicit BoostRecorder(std::shared_ptr<DynoEngineAdapter> a) : a_(std::move(a)) {}
    double getTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getTorqueAtRPM(rpm, throttle);
        const double target = ecuBoostTarget(*a_->ecuState(), rpm).value_or(0.0);
        samples.push_back({rpm, torque, a_->turbocharger()->boostPressure_Pa, target});
        return torque;
    }
    double getMaxRPM() const override { return a_->getMaxRPM(); }
    double getMinRPM() const override { return a_->getMinRPM(); }
    double getKnockProbability(double rpm, double throttle) override { return a_->getKnockProbability(rpm, throttle); }
    std::vector<std::string> getResultCaveats() const override { return a_->getResultCaveats(); }
    void beginTransientRun(double step_s) override { a_->beginTransientRun(step_s); }
    void endTransientRun() override { a_->endTransientRun(); }

    struct Sample {
        double rpm, torque, boost, target;
    };
    std::vector<Sample> samples;

private:
    std::shared_ptr<DynoEngineAdapter> a_;
};

TEST_P(TurboExample, DefaultPullAgreesWithTheSweepWithoutJumps) {
    // The run set-up's defaults, as the program runs a pull.
    velmok::app::SimulationSetup setup;
    setup.presetFromRedline(engine_.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
    const DynoConfig config = setup.buildDynoConfig();
    velmok::dyno::applyRunAmbient(engine_, config);
    auto recorder = std::make_shared<BoostRecorder>(adapter());
    InertiaDyno pull(config);
    pull.setEngineSource(recorder);
    std::atomic<bool> cancel{false};
    const DynoResults pulled = pull.runPull({}, {}, &cancel);
    EXPECT_NEAR(1.0 / config.samplingRate_Hz, 0.01, 1e-12);

    DynoConfig sweepConfig;
    sweepConfig.setDAQ(20.0, config.startRPM, config.endRPM, config.startRPM);
    sweepConfig.rampRate_RPMPerS = 2000.0;
    sweepConfig.setBrakeDynoEnabled(true);
    BrakeDyno brake(sweepConfig);
    brake.setEngineSource(adapter());
    const DynoResults swept = brake.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
    EXPECT_NEAR(pulled.peakPower_W, swept.peakPower_W, 0.05 * swept.peakPower_W);

    const auto& s = recorder->samples;
    std::size_t first = 0;
    while (first < s.size() && s[first].boost < 0.9 * s[first].target) ++first;
    // Without its map the compressor spools later in the pull (near 3000 rpm
    // instead of 2000), but it still reaches the target well before the end.
    const std::size_t spooledBy = GetParam() == TurboVariant::Shipped ? s.size() / 2 : s.size() * 3 / 4;
    ASSERT_LT(first, spooledBy);
    for (std::size_t i = first + 1; i < s.size(); ++i) {
        EXPECT_LE(std::abs(s[i].torque - s[i - 1].torque), 0.03 * s[i - 1].torque) << s[i].rpm;
    }
}

INSTANTIATE_TEST_SUITE_P(Turbo, TurboExample, ::testing::Values(TurboVariant::Shipped, TurboVariant::WithoutMap),
                         [](const auto& info) {
                             return info.param == TurboVariant::Shipped ? "Shipped" : "WithoutMap";
                         });

// At each speed, a rotor spooled from rest and held there (one transient
// query of 15 s, then one cycle evaluation) comes to rest on the steady match
// of the sweep. Below 3000 rpm, where the exhaust has little power to spare
// over the compressor's, the last kilopascals come slowly: the rotor is held
// 60 s there.
void expectHeldOnSteadyMatch(DynoEngineAdapter& a, const std::vector<double>& speeds, const std::string& name) {
    for (const double rpm : speeds) {
        a.endTransientRun();
        const double steadyTorque = a.getTorqueAtRPM(rpm, 1.0);
        const double steadyBoost = a.lastIntakePressure() - kAtm;
        a.beginTransientRun(rpm < 3000.0 ? 60.0 : 15.0);
        const double heldTorque = a.getTorqueAtRPM(rpm, 1.0);
        const double heldBoost = a.lastIntakePressure() - kAtm;
        const std::string where = name + " at " + std::to_string(static_cast<int>(rpm)) + " rpm";
        EXPECT_NEAR(heldTorque, steadyTorque, 0.01 * std::abs(steadyTorque)) << where;
        EXPECT_NEAR(heldBoost, steadyBoost, std::max(1000.0, 0.01 * std::abs(steadyBoost))) << where;
    }
}

// Variants of the shipped example a user tuning its turbocharger would try,
// each with and without the ECU's boost section, held at every 250 rpm from
// 1500 rpm to the redline.
TEST(TurboHeldVariants, TransientRotorComesToRestOnTheSteadyMatch) {
    struct Variant {
        const char* name;
        std::vector<std::pair<const char*, double>> set;
        bool withoutMap;
    };
    const std::vector<Variant> variants = {
        {"shut gate", {{"forced_induction.turbo.wastegate_area_mm2", 0.0}}, false},
        {"spring 0", {{"forced_induction.turbo.wastegate_spring_psi", 0.0}}, false},
        {"large gate", {{"forced_induction.turbo.wastegate_area_mm2", 2000.0}}, false},
        {"small gate", {{"forced_induction.turbo.wastegate_area_mm2", 100.0}}, false},
        {"no map, 100 mm2 gate", {{"forced_induction.turbo.wastegate_area_mm2", 100.0}}, true},
        // 200 kPa lies beyond the compressor at its speed limit.
        {"unreachable target",
         {{"forced_induction.turbo.wastegate_spring_psi", 29.0},
          {"ecu.boost.max_boost_kPa", 250.0},
          {"ecu.boost.overboost_cut_kPa", 300.0},
          {"ecu.boost.overboost_resume_kPa", 280.0}},
         false},
        {"twin scroll", {{"forced_induction.turbo.twin_scroll", 1.0}}, false},
    };
    const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json";
    const auto base = velmok::core::engine::loadEngineConfigFile(file.string());
    const double redline = base.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm;
    std::vector<double> speeds;
    for (double rpm = 1500.0; rpm <= redline; rpm += 250.0) speeds.push_back(rpm);
    std::vector<bool> withEcu = {true, false};
#ifdef VELMOK_SANITIZED
    // Memory checking needs the code paths, not every speed: one speed in the
    // middle of the band and one near the redline, on the spring alone.
    speeds = {4000.0, 6000.0};
    withEcu = {false};
#endif
    for (const Variant& v : variants) {
        for (const bool ecuBoost : withEcu) {
            auto engine = base;
            for (const auto& [key, value] : v.set) {
                if (std::string(key) == "forced_induction.turbo.twin_scroll") {
                    engine.set(key, true);
                } else {
                    engine.set(key, value);
                }
            }
            if (std::string(v.name) == "unreachable target") {
                engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({200, 200, 200, 200, 200}));
            }
            if (v.withoutMap) engine.remove("forced_induction.turbo.compressor_map");
            if (!ecuBoost) engine.remove("ecu.boost");
            DynoEngineAdapter a(engine, true, file.parent_path());
            ASSERT_TRUE(a.forcedInductionActive()) << v.name;
            expectHeldOnSteadyMatch(a, speeds, std::string(v.name) + (ecuBoost ? ", ECU boost" : ", spring only"));
        }
    }
}

// With the gate's spring at 0 and no ECU target the open gate leaves the rotor a surplus,
// and its rest speed climbs steeply with the engine speed from about 5050 to 5200 rpm.
// A rotor held at each speed comes to rest on the steady match.
TEST(TurboHeldVariants, RotorComesToRestOnTheSteadyMatchWhereItsSpeedClimbsSteeply) {
    const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json";
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("forced_induction.turbo.wastegate_spring_psi", 0.0);
    engine.remove("ecu.boost");
    DynoEngineAdapter a(engine, true, file.parent_path());
    std::vector<double> speeds;
    for (double rpm = 4950.0; rpm <= 5200.0; rpm += 25.0) speeds.push_back(rpm);
#ifdef VELMOK_SANITIZED
    speeds = {5100.0};
#endif
    expectHeldOnSteadyMatch(a, speeds, "spring 0, no ECU target");
}

// The same engine on the brake: the steady rotor speed is one curve of the engine speed,
// so the absorber's dither about its target never flips the torque between two answers.
TEST(TurboHeldVariants, BrakeSweepNeverFlipsBetweenTwoRotorSpeeds) {
    const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json";
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("forced_induction.turbo.wastegate_spring_psi", 0.0);
    engine.remove("ecu.boost");
    DynoConfig config;
    config.setDAQ(100.0, 5000.0, 5250.0, 5000.0);
    config.setBrakeDynoEnabled(true);
    BrakeDyno brake(config);
    brake.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path()));
    std::atomic<bool> cancel{false};
    const DynoResults r = brake.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
    const auto& p = r.dataPoints;
    ASSERT_GT(p.size(), 100U);
    // The curve rises by well under 1 % per sample here.
    for (std::size_t i = 1; i < p.size(); ++i) {
        EXPECT_LT(std::abs(p[i].torque_Nm / p[i - 1].torque_Nm - 1.0), 0.05)
            << p[i - 1].rpm << " -> " << p[i].rpm << " rpm: " << p[i - 1].torque_Nm << " -> " << p[i].torque_Nm;
    }
    // Averaged over 0.1 s the speed never falls while the target rises.
    const double rising_s = (config.endRPM - config.startRPM) / config.rampRate_RPMPerS;
    double previousMean = 0.0;
    for (std::size_t start = 0; start + 10 <= p.size() && p[start + 9].time_s < rising_s; start += 10) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + 10; ++i) sum += p[i].rpm;
        EXPECT_GE(sum / 10.0, previousMean) << "at " << p[start].time_s << " s";
        previousMean = sum / 10.0;
    }
}

// Which turbocharger readings make a warning, and what the warning says.
TEST(TurboLimitWarnings, EachConditionGivesOneWarningWithItsSpanAndWorstValue) {
    velmok::forced_induction::Turbocharger tc;
    tc.wastegateSpring_Pa = 68948.0;
    tc.maxSpeed_rpm = 190000.0;
    struct Point {
        double rpm;
        TurboReading r;
        std::optional<double> ecu;
    };
    // aim, boost, shaft speed, gate position
    const std::vector<Point> points = {
        {2000, {68948, 50000, 120000, 0.0}, 40000.0},  // ECU under the spring
        {2500, {68948, 68948, 150000, 0.3}, 65000.0},  // ECU under the spring
        {3000, {90000, 90000, 160000, 0.5}, 90000.0},  // nothing
        {4000, {68948, 69040, 170000, 1.0}, std::nullopt},  // 92 Pa over: rounding, no warning
        {4500, {68948, 69948, 170000, 0.99}, std::nullopt},  // over, but the gate still has travel
        {5000, {68948, 70948, 189999, 1.0}, std::nullopt},  // 2 kPa over with the gate open
        {5500, {68948, 72048, 190000, 1.0}, std::nullopt},  // 3.1 kPa over, at the limit
        {6000, {68948, 68948, 190000, 0.8}, std::nullopt},  // at the limit
        {6500, {-1.0, 150000, 150000, 0.0}, 40000.0},  // no gate that can open: no aim, no warning
    };
    TurboLimitSpans spans;
    for (const Point& p : points) spans.note(p.rpm, p.r, p.ecu, tc);
    const std::vector<std::string> expected = {
        "ECU boost target below the wastegate spring from 2000 to 2500 rpm, down to 40.0 kPa at 2000 rpm against the "
        "spring's 68.9 kPa: the gate holds at least the spring's pressure",
        "Turbocharger held at its speed limit of 190000 rpm from 5500 to 6000 rpm",
        "Boost above its target with the wastegate fully open from 5000 to 5500 rpm, up to 3.1 kPa over at 5500 rpm: "
        "the wastegate is too small to hold it",
    };
    EXPECT_EQ(turboLimitCaveats(spans), expected);
    EXPECT_TRUE(turboLimitCaveats(TurboLimitSpans{}).empty());

    // No point above 100 Pa of boost (the least that counts as boost): one
    // warning of its own; one point above it and there is none.
    TurboLimitSpans unboosted;
    tc.wastegateSpring_Pa = 0.0;
    for (const Point& p : std::vector<Point>{{1500, {0.0, 0.0, 20000, 0.0}, std::nullopt},
                                             {3000, {0.0, 100.0, 40000, 0.0}, std::nullopt},
                                             {7000, {0.0, 60.0, 60000, 0.0}, std::nullopt}}) {
        unboosted.note(p.rpm, p.r, p.ecu, tc);
    }
    EXPECT_EQ(turboLimitCaveats(unboosted),
              std::vector<std::string>{"Turbocharger builds no boost at any point of the run, from 1500 to 7000 rpm: "
                                       "the engine runs unboosted, against the back pressure of its turbine"});
    unboosted.note(7500, {0.0, 101.0, 61000, 0.0}, std::nullopt, tc);
    EXPECT_TRUE(turboLimitCaveats(unboosted).empty());

    // A wheel choked at its rated flow with the boost near zero: the compressor
    // holds the boost down, and that is the one warning.
    tc.maxCorrectedFlow_kgps = 15.0 * 0.45359237 / 60.0;
    TurboLimitSpans choked;
    choked.note(6400, {68948, 80.0, 150000, 0.1, true}, std::nullopt, tc);
    choked.note(6500, {68948, -60.0, 150000, 0.1, true}, std::nullopt, tc);
    EXPECT_EQ(turboLimitCaveats(choked),
              std::vector<std::string>{"Compressor at its rated flow of 15.0 lb/min from 6400 to 6500 rpm: it passes no "
                                       "more air however fast its rotor turns, so the boost falls as the engine speed "
                                       "rises"});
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
    // Supercharger: the intercooler's drop as the key says; mismatched map ignored.
    const auto sc = setUpForcedInduction(parse(R"({"forced_induction":{"type":"sc","supercharger":{"type":"centrifugal",
        "efficiency_map":{"pressure_ratio":[1.0,2.0],"efficiency":[0.6]}},"intercooler":{"pressure_drop_coeff":500}}})"), {});
    ASSERT_TRUE(sc.active);
    EXPECT_EQ(sc.supercharger->kind, 2);
    EXPECT_TRUE(sc.supercharger->efficiencyMap.empty());
    EXPECT_EQ(sc.intercooler->pressureDropCoefficient, 500.0);
    // A missing map ends the run.
    EXPECT_THROW(setUpForcedInduction(turboDocument(R"(,"compressor_map":"no/such/map.csv")"), {}), std::runtime_error);
}

}  // namespace
