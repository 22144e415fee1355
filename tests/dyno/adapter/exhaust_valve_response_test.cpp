// The exhaust valve's size and timing act on the engine through its blowdown,
// the exhaust stroke's pumping and the exhaust the overlap pushes back.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/exhaust_valve_process.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;

using velmok::testing::dataFile;

using velmok::testing::fullThrottleTorques;

double torquePeakPower(const std::vector<double>& torque, const std::vector<double>& speeds) {
    double best = 0.0;
    for (std::size_t i = 0; i < speeds.size(); ++i) best = std::max(best, torque[i] * speeds[i]);
    return best;
}

// Exhaust valves of 0.85 of the diameter blow down more slowly and make the
// piston push the gas out harder, a loss that grows with speed: at least 1 %
// of peak power on every shipped engine, and at 2000 rpm (in per cent) at most
// half as much.
TEST(ExhaustValveResponse, SmallerExhaustValvesCostPowerAtSpeed) {
    const struct {
        const char* file;
        std::vector<double> nearPeak;
    } engines[] = {{"engines/ls3_stock.json", {6000.0, 6300.0, 6600.0}},
                   {"examples/e85_fuel_file_inline4.json", {7000.0, 7400.0, 7800.0}},
                   {"examples/exhaust_tuned_inline4.json", {6400.0, 6800.0, 7200.0}},
                   {"examples/honda_k20a.json", {7800.0, 8100.0, 8400.0}},
                   {"examples/knock_limited_regular_fuel.json", {5600.0, 6000.0, 6400.0}},
                   {"examples/na_diesel_inline4.json", {3000.0, 3300.0, 3600.0}},
                   {"examples/supercharged_inline4.json", {6000.0, 6400.0, 6800.0}},
                   {"examples/turbo_inline4_ecu.json", {6400.0, 6800.0, 7000.0}}};
    for (const auto& engine : engines) {
        std::vector<double> speeds = engine.nearPeak;
        speeds.push_back(2000.0);
        const auto stock = fullThrottleTorques(engine.file, [](EngineConfig&) {}, speeds);
        const auto small = fullThrottleTorques(
            engine.file,
            [](EngineConfig& e) {
                e.set("valvetrain.exhaust_valve_diameter_mm",
                      e.get<double>("valvetrain.exhaust_valve_diameter_mm") * 0.85);
            },
            speeds);
        const double peakLoss = 1.0 - torquePeakPower(small, speeds) / torquePeakPower(stock, speeds);
        const double lowLoss = 1.0 - small.back() / stock.back();
        EXPECT_GE(peakLoss, 0.01) << engine.file;
        EXPECT_GE(peakLoss, 2.0 * std::abs(lowLoss)) << engine.file;
    }
}

// At 1000 rpm the blowdown has ten times the time it has at the top speed and
// the stroke's flow is slow: exhaust valves of 0.85 or 1.15 of the diameter
// move torque there by less than 0.3 % on every shipped engine, since the
// valves' size acts only through their own event.
TEST(ExhaustValveResponse, ExhaustValveSizeCostsNothingMeasurableAtLowSpeed) {
    std::vector<std::string> files = {"engines/ls3_stock.json"};
    for (const auto& entry : std::filesystem::directory_iterator(dataFile("examples"))) {
        if (entry.path().extension() == ".json") files.push_back("examples/" + entry.path().filename().string());
    }
    ASSERT_GE(files.size(), 8u);
    for (const auto& file : files) {
        const double stock = fullThrottleTorques(file, [](EngineConfig&) {}, {1000.0})[0];
        for (const double k : {0.85, 1.15}) {
            const double t = fullThrottleTorques(
                file,
                [k](EngineConfig& e) {
                    e.set("valvetrain.exhaust_valve_diameter_mm",
                          e.get<double>("valvetrain.exhaust_valve_diameter_mm") * k);
                },
                {1000.0})[0];
            EXPECT_NEAR(t, stock, 0.003 * stock) << file << " exhaust valves x" << k;
        }
    }
}

// The exhaust pushed back through the overlap follows one law at every speed:
// no step where the valves overlap widely (intake 40 deg advanced, exhaust 20
// deg retarded).
TEST(ExhaustValveResponse, WideOverlapTorqueHasNoStepInSpeed) {
    std::vector<double> speeds;
    for (double rpm = 2990.0; rpm <= 3010.0; rpm += 1.0) speeds.push_back(rpm);
    const auto t = fullThrottleTorques(
        "examples/e85_fuel_file_inline4.json",
        [](EngineConfig& e) {
            e.set("valvetrain.intake_advance", 40.0);
            e.set("valvetrain.exhaust_advance", -20.0);
        },
        speeds);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i], t[i - 1], 0.001 * t[i - 1]) << speeds[i];
}

// At 2000 rpm the exhaust the overlap lets back takes the fresh charge's
// place: an exhaust valve closing later (its opening held) never adds torque,
// on an engine whose valves already overlap (the K20A) and one whose lobes
// start apart (the E85 example).
TEST(ExhaustValveResponse, MoreOverlapAtLowSpeedAddsNoTorque) {
    for (const char* file : {"examples/e85_fuel_file_inline4.json", "examples/honda_k20a.json"}) {
        double previous = 0.0;
        for (const double later : {0.0, 10.0, 20.0, 30.0}) {
            const double t = fullThrottleTorques(
                file,
                [&](EngineConfig& e) {
                    e.set("valvetrain.exhaust_cam_duration_deg",
                          e.get<double>("valvetrain.exhaust_cam_duration_deg") + 2.0 * later);
                    e.set("valvetrain.exhaust_advance", -later);
                },
                {2000.0})[0];
            if (previous > 0.0) {
                EXPECT_LE(t, previous) << file << ": closing " << later << " deg later";
            }
            previous = t;
        }
    }
}

// Torque at `rpm` of an example with knock off and its exhaust closing
// `later` deg later (its opening held), with the manifold's pressure over the
// exhaust's at that point.
struct ClosingLater {
    double torque = 0.0;
    double manifoldOverExhaust_Pa = 0.0;
};
ClosingLater closingLater(const char* file, double rpm, double later) {
    const auto path = dataFile(file);
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
    e.createNestedKey("knock.enabled", false);
    e.set("valvetrain.exhaust_cam_duration_deg", e.get<double>("valvetrain.exhaust_cam_duration_deg") + 2.0 * later);
    e.set("valvetrain.exhaust_advance", -later);
    DynoEngineAdapter adapter(e, true, path.parent_path());
    ClosingLater out;
    out.torque = adapter.getTorqueAtRPM(rpm, 1.0);
    const double exhaust = adapter.lastExhaustBackPressure() > 0.0 ? adapter.lastExhaustBackPressure() : 101325.0;
    out.manifoldOverExhaust_Pa = adapter.lastIntakePressure() - exhaust;
    return out;
}

// The overlap flows whichever way the pressures drive it. A blower holds its
// manifold well above the exhaust at 2000 rpm, so a longer overlap blows fresh
// charge through and scavenges the residual: closing the exhaust later costs
// nothing. Where a turbo's inlet stands above its boost (the turbo example at
// 5000 rpm) the exhaust still pushes back and a later closing costs torque.
TEST(ExhaustValveResponse, OverlapFlowFollowsTheManifoldAgainstTheExhaust) {
    const ClosingLater blown = closingLater("examples/supercharged_inline4.json", 2000.0, 0.0);
    ASSERT_GT(blown.manifoldOverExhaust_Pa, 20000.0);
    for (const double later : {10.0, 20.0, 30.0}) {
        EXPECT_GE(closingLater("examples/supercharged_inline4.json", 2000.0, later).torque, blown.torque) << later;
    }
    const ClosingLater turbo = closingLater("examples/turbo_inline4_ecu.json", 5000.0, 0.0);
    ASSERT_LT(turbo.manifoldOverExhaust_Pa, -20000.0);
    EXPECT_LT(closingLater("examples/turbo_inline4_ecu.json", 5000.0, 30.0).torque, 0.995 * turbo.torque);
}

}  // namespace

// The pumping is the pipes' loss plus the valves' difference from a normal
// exhaust, held at minus the normal exhaust's own loss (what a perfect exhaust
// saves), and the run names where it was held.
TEST(ExhaustValveResponse, PumpingStopsAtWhatAPerfectExhaustSaves) {
    using velmok::dyno::exhaustPumping;
    const struct {
        double pipes, difference, normal, pmep, below;
    } cases[] = {
        {1000.0, -3000.0, 3000.0, -2000.0, 0.0},     // better than normal, short of perfect
        {1000.0, -4000.0, 3000.0, -3000.0, 0.0},     // exactly perfect
        {1000.0, -5500.0, 3000.0, -3000.0, 1500.0},  // past perfect: held
        {1000.0, 2000.0, 3000.0, 3000.0, 0.0},       // worse than normal
    };
    for (const auto& c : cases) {
        const auto p = exhaustPumping(c.pipes, {c.difference, c.normal, 0.0});
        EXPECT_DOUBLE_EQ(p.pmep_Pa, c.pmep) << c.difference;
        EXPECT_EQ(p.atFloor, c.below > 0.0) << c.difference;
        EXPECT_DOUBLE_EQ(p.belowFloor_Pa, c.below) << c.difference;
    }
    velmok::dyno::RpmSpan span;
    EXPECT_FALSE(velmok::dyno::exhaustPumpingFloorNote(span));
    span.note(5000.0, 1500.0);
    span.note(6000.0, 3200.0);
    EXPECT_EQ(velmok::dyno::exhaustPumpingFloorNote(span).value_or(""),
              "Exhaust pumping held at its floor from 5000 to 6000 rpm: the exhaust valves and pipes would have saved "
              "up to 3.2 kPa of pumping mean pressure more than a perfect exhaust saves over a normal one, so the "
              "pumping there is a perfect exhaust's");
}

// An exhaust that breathes better than normal keeps counting: on the diesel
// and the supercharged example, which the pumping's former hold at zero kept
// from any gain, larger exhaust valves and a longer exhaust lobe each add peak
// power, and the pumping never passes the floor.
TEST(ExhaustValveResponse, BetterExhaustKeepsCountingBelowZeroPumping) {
    const struct {
        const char* file;
        std::vector<double> nearPeak;
    } engines[] = {{"examples/na_diesel_inline4.json", {3000.0, 3400.0, 3800.0}},
                   {"examples/supercharged_inline4.json", {5800.0, 6400.0, 6800.0}}};
    auto scaledValves = [](double k) {
        return [k](EngineConfig& e) {
            e.set("valvetrain.exhaust_valve_diameter_mm", e.get<double>("valvetrain.exhaust_valve_diameter_mm") * k);
        };
    };
    auto longerLobe = [](double deg) {
        return [deg](EngineConfig& e) {
            e.set("valvetrain.exhaust_cam_duration_deg", e.get<double>("valvetrain.exhaust_cam_duration_deg") + deg);
        };
    };
    for (const auto& engine : engines) {
        auto peak = [&](const std::function<void(EngineConfig&)>& edit) {
            return torquePeakPower(fullThrottleTorques(engine.file, edit, engine.nearPeak), engine.nearPeak);
        };
        const double stock = peak([](EngineConfig&) {});
        const double valves110 = peak(scaledValves(1.1));
        const double valves115 = peak(scaledValves(1.15));
        EXPECT_GE(valves110, 1.0005 * stock) << engine.file;
        EXPECT_GE(valves115, 1.0005 * valves110) << engine.file;
        const double lobe15 = peak(longerLobe(15.0));
        EXPECT_GE(lobe15, 1.0005 * stock) << engine.file;
        EXPECT_GE(peak(longerLobe(30.0)), 1.0005 * lobe15) << engine.file;

        const auto path = dataFile(engine.file);
        EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
        scaledValves(1.15)(e);
        DynoEngineAdapter adapter(e, true, path.parent_path());
        for (const double rpm : engine.nearPeak) {
            adapter.clearExhaustPumpingFloorSpan();
            adapter.getTorqueAtRPM(rpm, 1.0);
            EXPECT_FALSE(adapter.exhaustPumpingFloorSpan().any) << engine.file << " at " << rpm;
        }
    }
}
