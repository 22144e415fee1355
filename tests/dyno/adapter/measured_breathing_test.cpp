// The intake lift an engine file states, and the lift it leaves to the default,
// move the static figures as the flow they let through would.
#include "core/engine/config/engine_config.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::testing::staticTorqueRows;

using velmok::testing::dataFile;

EngineConfig load(const std::string& relative) {
    return velmok::core::engine::loadEngineConfigFile(dataFile(relative).string());
}

std::map<long, double> rows(const EngineConfig& e, const std::string& relative, double start, double end) {
    return staticTorqueRows(e, dataFile(relative).parent_path(), start, end);
}

double measuredPeakPower_kW(const std::map<long, double>& r) {
    double best = 0.0;
    for (const auto& [rpm, torque] : r) best = std::max(best, torque * rpm * std::numbers::pi / 30.0 / 1000.0);
    return best;
}

// One engine described twice: with the intake lift left to the default (0.28 of
// the valve diameter) and with exactly that lift written down. Both must give
// one curve, the switching train's low cam included.
TEST(MeasuredBreathing, StatedDefaultLiftGivesTheCurveOfNoLiftKey) {
    for (const std::string file : {"examples/honda_k20a.json", "examples/e85_fuel_file_inline4.json",
                                   "examples/supercharged_inline4.json", "examples/exhaust_tuned_inline4.json",
                                   "examples/turbo_inline4_ecu.json"}) {
        EngineConfig unstated = load(file);
        unstated.remove("valvetrain.intake_valve_lift_mm");
        unstated.remove("valvetrain.exhaust_valve_lift_mm");
        EngineConfig stated = unstated;
        stated.set("valvetrain.intake_valve_lift_mm", 0.28 * stated.getIntakeValveDiameter() * 1000.0);
        const auto a = rows(unstated, file, 2000.0, 7000.0);
        const auto b = rows(stated, file, 2000.0, 7000.0);
        ASSERT_EQ(a.size(), b.size()) << file;
        for (const auto& [rpm, torque] : a) EXPECT_NEAR(b.at(rpm), torque, 0.002 * torque) << file << " at " << rpm;
    }
}

// Lift adds flow once, in proportion, and past the port's last measured point
// the curtain no longer limits the flow: the LS3 (55 mm intake valve, 14 mm
// stock lift) gains under 30 % from 10 to 14 mm, and from 16 to 20 mm (past
// L/d 0.30) under a third as much per mm, yet never loses power with more lift.
TEST(MeasuredBreathing, LiftGainsInProportionAndSaturatesPastThePort) {
    const std::string file = "engines/ls3_stock.json";
    std::map<double, double> peak;
    for (const double lift : {10.0, 14.0, 16.0, 20.0}) {
        EngineConfig e = load(file);
        e.set("valvetrain.intake_valve_lift_mm", lift);
        peak[lift] = measuredPeakPower_kW(rows(e, file, 3000.0, 6600.0));
    }
    EXPECT_LT(peak[14.0], 1.30 * peak[10.0]);
    EXPECT_LT(peak[20.0] / peak[16.0] - 1.0, (peak[14.0] / peak[10.0] - 1.0) / 3.0);
    EXPECT_GT(peak[14.0], peak[10.0]);
    EXPECT_GT(peak[16.0], peak[14.0]);
    EXPECT_GT(peak[20.0], peak[16.0]);
}

}  // namespace
