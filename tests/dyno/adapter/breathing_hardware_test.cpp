// How the engine breathes comes from its valves, cams and ports: the rev limit
// and the idle shape no torque, power rolls over smoothly where the valve's
// flow runs out, and more flow acts there rather than at low speed.
#include "dyno/dyno_engine_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;
using velmok::utils::config::Config;
using Edit = std::function<void(nlohmann::json&)>;

constexpr double kPi = 3.14159265358979323846;

nlohmann::json fileJson(const std::string& relative) {
    return Config::fromFile((fs::path(VELMOK_SOURCE_DIR) / relative).string()).root();
}

EngineConfig edited(const std::string& relative, const Edit& edit) {
    nlohmann::json j = fileJson(relative);
    // A fuel file named relative to the engine file's folder.
    if (j.contains("fuel") && j["fuel"].contains("properties_file")) {
        const fs::path folder = (fs::path(VELMOK_SOURCE_DIR) / relative).parent_path();
        j["fuel"]["properties_file"] = (folder / j["fuel"]["properties_file"].get<std::string>()).string();
    }
    if (edit) edit(j);
    return EngineConfig(Config(j));
}

std::vector<double> torques(const EngineConfig& engine, const std::vector<double>& speeds) {
    DynoEngineAdapter adapter(engine, true);
    std::vector<double> out;
    for (const double rpm : speeds) out.push_back(adapter.getTorqueAtRPM(rpm, 1.0));
    return out;
}

std::vector<double> range(double from, double to, double step) {
    std::vector<double> v;
    for (double rpm = from; rpm <= to + 1e-9; rpm += step) v.push_back(rpm);
    return v;
}

Edit limits(double idle, double redline) {
    return [=](nlohmann::json& j) {
        j["operating_limits"]["idle_rpm"] = idle;
        j["operating_limits"]["redline_rpm"] = redline;
    };
}

// Speed of the highest power over speeds (torque times speed).
double peakPowerSpeed(const std::vector<double>& speeds, const std::vector<double>& torque) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < speeds.size(); ++i)
        if (torque[i] * speeds[i] > torque[best] * speeds[best]) best = i;
    return speeds[best];
}

double peakPower(const std::vector<double>& speeds, const std::vector<double>& torque) {
    double best = 0.0;
    for (std::size_t i = 0; i < speeds.size(); ++i) best = std::max(best, torque[i] * speeds[i]);
    return best;
}

// Intake head-flow data (cfm at 28 inH2O) of a port whose curtain discharge
// coefficient falls from 0.78 at L/d 0.05 to 0.54 at 0.30, times `scale`.
Edit headFlow(double scale) {
    return [=](nlohmann::json& j) {
        const double d = j["valvetrain"]["intake_valve_diameter_mm"].get<double>() / 1000.0;
        const int n = j["valvetrain"].value("intake_valves_per_cylinder", 1);
        const double airSpeed = std::sqrt(2.0 * 28.0 * 249.089 / 1.204);
        const double ld[] = {0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
        const double cd[] = {0.78, 0.73, 0.68, 0.63, 0.58, 0.54};
        nlohmann::json points = nlohmann::json::array();
        for (int i = 0; i < 6; ++i) {
            const double lift = ld[i] * d;
            const double cfm = scale * cd[i] * kPi * d * lift * n * airSpeed / 0.0004719474;
            points.push_back({lift * 1000.0, cfm});
        }
        j["valvetrain"]["head_flow"] = {{"intake", points}};
    };
}

Edit both(const Edit& a, const Edit& b) {
    return [=](nlohmann::json& j) {
        a(j);
        b(j);
    };
}

const char* const kLs3 = "data/engines/ls3_stock.json";
const char* const kK20aFile = "data/examples/honda_k20a.json";
const char* const kE85File = "data/examples/e85_fuel_file_inline4.json";

}  // namespace

// Raising the rev limit or moving the idle changes no torque at any speed both
// settings run.
TEST(BreathingHardware, RevLimitAndIdleShapeNoTorque) {
    struct Case {
        const char* file;
        double idleA, redlineA, idleB, redlineB;
    };
    const Case cases[] = {{kLs3, 700, 6600, 700, 7500},
                          {kLs3, 500, 6600, 1000, 6600},
                          {kK20aFile, 750, 8400, 750, 9000},
                          {kK20aFile, 750, 8400, 1000, 8400}};
    for (const Case& c : cases) {
        const double top = std::min(c.redlineA, c.redlineB);
        const auto speeds = range(1000.0, top, 700.0);
        const auto a = torques(edited(c.file, limits(c.idleA, c.redlineA)), speeds);
        const auto b = torques(edited(c.file, limits(c.idleB, c.redlineB)), speeds);
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            EXPECT_NEAR(b[i] / a[i], 1.0, 0.002) << c.file << " idle " << c.idleB << " redline " << c.redlineB
                                                 << " at " << speeds[i] << " rpm";
        }
    }
}

// Power near its peak has no knee: the slope changes by little from one 10 rpm
// step to the next, and an engine whose flow runs out below its rev limit
// peaks at the same speed whatever that limit.
TEST(BreathingHardware, PowerRollsOverSmoothlyWhereTheFlowRunsOut) {
    struct Case {
        const char* file;
        Edit edit;
    };
    const Case cases[] = {{kLs3, limits(700, 8000)}, {kE85File, {}}};
    for (const Case& c : cases) {
        const EngineConfig engine = edited(c.file, c.edit);
        const double redline = engine.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
        const auto speeds = range(5000.0, redline, 10.0);
        const auto t = torques(engine, speeds);
        const double peak = peakPower(speeds, t);
        double worst = 0.0;
        for (std::size_t i = 2; i < speeds.size(); ++i) {
            const double p0 = t[i - 2] * speeds[i - 2], p1 = t[i - 1] * speeds[i - 1], p2 = t[i] * speeds[i];
            worst = std::max(worst, std::abs(p2 - 2.0 * p1 + p0) / peak);
        }
        EXPECT_LE(worst, 0.0002) << c.file;
    }
    const auto speeds = range(4000.0, 7000.0, 100.0);
    const double at8000 = peakPowerSpeed(speeds, torques(edited(kLs3, limits(700, 8000)), speeds));
    EXPECT_LT(at8000, 6600.0);
    for (const double redline : {7000.0, 9000.0}) {
        EXPECT_EQ(peakPowerSpeed(speeds, torques(edited(kLs3, limits(700, redline)), speeds)), at8000) << redline;
    }
}

// A port that flows more moves the power peak up.
TEST(BreathingHardware, MoreHeadFlowMovesThePowerPeakUp) {
    const auto speeds = range(5000.0, 8000.0, 10.0);
    const Edit high = limits(700, 8000);
    const double yardstick = peakPowerSpeed(speeds, torques(edited(kLs3, both(high, headFlow(1.0))), speeds));
    const double better = peakPowerSpeed(speeds, torques(edited(kLs3, both(high, headFlow(1.1))), speeds));
    EXPECT_GE(better, 1.03 * yardstick) << yardstick << " -> " << better;
}

// Less lift or more port flow acts where the flow limits the filling: at peak
// power, and by less than half as much, in per cent, at 2000 rpm.
TEST(BreathingHardware, LiftAndPortFlowActWhereTheFlowLimitsFilling) {
    for (const char* file : {kK20aFile, kE85File}) {
        const EngineConfig base = edited(file, {});
        const double redline = base.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
        const auto speeds = range(redline - 2400.0, redline, 100.0);
        auto figures = [&](const Edit& e) {
            const EngineConfig engine = edited(file, e);
            return std::pair{peakPower(speeds, torques(engine, speeds)), torques(engine, {2000.0})[0]};
        };
        const auto [p0, t0] = figures({});
        const auto [pLow, tLow] = figures([](nlohmann::json& j) {
            j["valvetrain"]["intake_valve_lift_mm"] = j["valvetrain"]["intake_valve_lift_mm"].get<double>() - 2.0;
        });
        EXPECT_LE(pLow / p0 - 1.0, -0.02) << file;
        EXPECT_LT(std::abs(tLow / t0 - 1.0), 0.5 * std::abs(pLow / p0 - 1.0)) << file;

        const auto [pPort, tPort] = figures(headFlow(1.0));
        const auto [pMore, tMore] = figures(headFlow(1.1));
        EXPECT_GE(pMore / pPort - 1.0, 0.01) << file;
        EXPECT_LT(std::abs(tMore / tPort - 1.0), 0.5 * std::abs(pMore / pPort - 1.0)) << file;
    }
}
