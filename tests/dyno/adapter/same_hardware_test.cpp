// One engine written several ways gives one answer: a port described by its
// class, its Cd table or its flow-bench curve; valve events written through
// the lobe separation or through a phase offset; a cam given by its lift curve
// whatever duration key sits beside it; and a switching train's cams each
// judged on their own.
#include "core/engine/airpath/cam_profile.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::testing::dataFile;
using velmok::testing::fullThrottleTorques;

std::vector<double> speeds(double from, double to, double step) {
    std::vector<double> out;
    for (double n = from; n <= to + 1e-9; n += step) out.push_back(n);
    return out;
}

void expectSameCurve(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& at,
                     double tolerance, const std::string& what) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(b[i], a[i], tolerance * std::abs(a[i])) << what << " at " << at[i] << " rpm";
}

// Flow-bench pairs [lift mm, cfm at 28 inH2O] that a curtain Cd table gives a
// valve: Q = Cd pi d L n v, with v the test air's speed at 28 inH2O.
nlohmann::json benchCurve(const std::vector<double>& ld, const std::vector<double>& cd, double valve_mm, int valves) {
    const double v = std::sqrt(2.0 * 28.0 * 249.089 / 1.204);
    nlohmann::json pairs = nlohmann::json::array();
    for (std::size_t i = 0; i < ld.size(); ++i) {
        if (ld[i] <= 0.0) continue;
        const double lift_mm = ld[i] * valve_mm;
        const double flow_m3s = cd[i] * std::numbers::pi * valve_mm / 1000.0 * lift_mm / 1000.0 * valves * v;
        pairs.push_back({lift_mm, flow_m3s / 0.0004719474});
    }
    return pairs;
}

// The built-in class tables at L/d 0, 0.05, ... 0.30 (intake, exhaust).
const std::vector<double> kClassLd{0.0, 0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
const std::vector<double> kPerformance2vIntake{0.0, 0.22, 0.38, 0.47, 0.52, 0.52, 0.50};
const std::vector<double> kPerformance2vExhaust{0.0, 0.19, 0.33, 0.40, 0.44, 0.43, 0.40};
const std::vector<double> kPerformance4vIntake{0.0, 0.23, 0.39, 0.49, 0.54, 0.54, 0.52};
const std::vector<double> kPerformance4vExhaust{0.0, 0.20, 0.34, 0.42, 0.46, 0.45, 0.42};

// A port class written out as the flow-bench curve its tables give breathes as
// the class does: both are turned into one effective flow area and judged
// against one reference.
TEST(SameHardware, PortClassWrittenAsFlowBenchDataBreathesAsTheClass) {
    struct Case {
        const char* file;
        const std::vector<double>* intake;
        const std::vector<double>* exhaust;
        double top;
    };
    for (const Case& c : {Case{"engines/ls3_stock.json", &kPerformance2vIntake, &kPerformance2vExhaust, 6600.0},
                          Case{"examples/honda_k20a.json", &kPerformance4vIntake, &kPerformance4vExhaust, 8400.0}}) {
        const auto at = speeds(1000.0, c.top, 200.0);
        const auto asShipped = fullThrottleTorques(c.file, [](EngineConfig&) {}, at);
        const auto asBench = fullThrottleTorques(
            c.file,
            [&](EngineConfig& e) {
                const int nIn = e.getIntakeValvesPerCylinder();
                const int nEx = e.getExhaustValvesPerCylinder();
                e.createNestedKey(
                    "valvetrain.head_flow",
                    nlohmann::json{
                        {"test_pressure_inH2O", 28},
                        {"intake", benchCurve(kClassLd, *c.intake, e.getIntakeValveDiameter() * 1000.0, nIn)},
                        {"exhaust", benchCurve(kClassLd, *c.exhaust, e.getExhaustValveDiameter() * 1000.0, nEx)}});
            },
            at);
        expectSameCurve(asShipped, asBench, at, 0.01, c.file);
    }
}

// Written with the intake centreline held, a tighter lobe separation moves the
// exhaust lobe alone: the same events as an exhaust phase offset of twice the
// change, so the same torque.
TEST(SameHardware, LobeSeparationWithTheIntakeHeldActsAsTheExhaustPhase) {
    struct Case {
        const char* file;
        double separationChange;
        double top;
    };
    for (const Case& c : {Case{"engines/ls3_stock.json", -8.0, 6600.0},
                          Case{"examples/e85_fuel_file_inline4.json", -8.0, 7000.0},
                          Case{"examples/supercharged_inline4.json", -8.0, 6800.0},
                          Case{"examples/honda_k20a.json", 4.0, 8400.0}}) {
        const auto at = speeds(1000.0, c.top, 200.0);
        const auto bySeparation = fullThrottleTorques(
            c.file,
            [&](EngineConfig& e) {
                e.set("valvetrain.lobe_separation_angle_deg",
                      e.get<double>("valvetrain.lobe_separation_angle_deg") + c.separationChange);
            },
            at);
        const auto byPhase = fullThrottleTorques(
            c.file, [&](EngineConfig& e) { e.set("valvetrain.exhaust_advance", 2.0 * c.separationChange); }, at);
        expectSameCurve(bySeparation, byPhase, at, 0.003, c.file);
    }
}

// A lift curve in lobe-relative degrees: the profile generator's own lobe of a
// duration (at 0.050 in) and lift.
nlohmann::json generatedLiftCurve(double duration_deg, double lift_mm) {
    const auto profile = velmok::core::engine::airpath::CamProfile::fromParameters(duration_deg, lift_mm / 1000.0,
                                                                                  0.00127, 180.0, 40.0);
    nlohmann::json pairs = nlohmann::json::array();
    for (std::size_t i = 0; i < profile.angles().size(); ++i)
        pairs.push_back({profile.angles()[i] - 180.0, profile.lifts()[i] * 1000.0});
    return pairs;
}

// A lift curve is the cam: its duration and closing count, and a duration key
// that disagrees is named in a warning and overruled.
TEST(SameHardware, LiftCurveIsTheCamWhateverTheDurationKey) {
    const std::string file = "engines/ls3_stock.json";
    const auto at = speeds(1000.0, 6600.0, 200.0);
    const auto withCurve = [&](double key) {
        return [key](EngineConfig& e) {
            e.createNestedKey("valvetrain.intake_lift_profile", generatedLiftCurve(254.0, 14.0));
            e.set("valvetrain.intake_cam_duration_deg", key);
        };
    };
    expectSameCurve(fullThrottleTorques(file, withCurve(254.0), at), fullThrottleTorques(file, withCurve(204.0), at),
                    at, 0.002, "254 deg curve, key 204 against 254");

    EngineConfig e = velmok::core::engine::loadEngineConfigFile(dataFile(file).string());
    withCurve(204.0)(e);
    const velmok::dyno::DynoEngineAdapter disagreeing(e, true, dataFile(file).parent_path());
    bool warned = false;
    for (const auto& w : disagreeing.setupWarnings()) {
        warned = warned || (w.find("254.0") != std::string::npos && w.find("204.0") != std::string::npos &&
                            w.find("the profile wins") != std::string::npos);
    }
    EXPECT_TRUE(warned);

    // The stock cam written out as its own curve runs as the stock cam.
    expectSameCurve(fullThrottleTorques(file, [](EngineConfig&) {}, at),
                    fullThrottleTorques(file,
                                        [](EngineConfig& x) {
                                            x.createNestedKey("valvetrain.intake_lift_profile",
                                                              generatedLiftCurve(204.0, 14.0));
                                        },
                                        at),
                    at, 0.002, "stock cam as its curve");
}

// Each cam of a switching train is judged against its own reference, so the
// high cam's lobe moves nothing where the low cam runs (below the 5400 rpm
// release).
TEST(SameHardware, SwitchingTrainsHighCamMovesNothingWhereTheLowCamRuns) {
    const std::string file = "examples/honda_k20a.json";
    const auto low = speeds(1000.0, 5300.0, 100.0);
    expectSameCurve(
        fullThrottleTorques(file, [](EngineConfig&) {}, low),
        fullThrottleTorques(file, [](EngineConfig& e) { e.set("valvetrain.intake_cam_duration_deg", 280.0); }, low),
        low, 0.001, "high cam +30 deg");
}

}  // namespace
