// How the engine breathes comes from its valves, cams and ports: the rev limit
// and the idle shape no torque, power rolls over smoothly where the valve's
// flow runs out, and more flow acts there rather than at low speed.
#include "core/engine/airpath/ve_strategy.hpp"
#include "dyno/dyno_engine_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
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
    // So is a compressor map.
    if (j.contains("forced_induction") && j["forced_induction"].contains("turbo") &&
        j["forced_induction"]["turbo"].contains("compressor_map")) {
        auto& map = j["forced_induction"]["turbo"]["compressor_map"];
        map = ((fs::path(VELMOK_SOURCE_DIR) / relative).parent_path() / map.get<std::string>()).string();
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
// Flow-bench data (cfm at 28 inH2O) of a curtain Cd table at L/d 0.05 ... 0.30.
using CdColumn = std::array<double, 6>;
Edit benchData(const CdColumn& cd, double scale);

// A typical production port: curtain Cd 0.78 at L/d 0.05 falling to 0.54 at 0.30.
Edit headFlow(double scale) { return benchData({0.78, 0.73, 0.68, 0.63, 0.58, 0.54}, scale); }

Edit benchData(const CdColumn& cd, double scale) {
    return [=](nlohmann::json& j) {
        const double d = j["valvetrain"]["intake_valve_diameter_mm"].get<double>() / 1000.0;
        const int n = j["valvetrain"].value("intake_valves_per_cylinder", 1);
        const double airSpeed = std::sqrt(2.0 * 28.0 * 249.089 / 1.204);
        const double ld[] = {0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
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
    // Inside the band, so the flow and not the band's end sets it.
    EXPECT_LT(at8000, speeds.back());
    for (const double redline : {7000.0, 9000.0}) {
        EXPECT_EQ(peakPowerSpeed(speeds, torques(edited(kLs3, limits(700, redline)), speeds)), at8000) << redline;
    }
}

// A port that flows more moves the power peak up. The production port already
// flows about half as much again as the reference port, so a tenth more than it
// reaches the flow gain's upper limit of 1.5 and moves the peak by a few per
// cent, not more.
TEST(BreathingHardware, MoreHeadFlowMovesThePowerPeakUp) {
    const auto speeds = range(5000.0, 9000.0, 10.0);
    const Edit high = limits(700, 9000);
    const double production = peakPowerSpeed(speeds, torques(edited(kLs3, both(high, headFlow(1.0))), speeds));
    const double better = peakPowerSpeed(speeds, torques(edited(kLs3, both(high, headFlow(1.1))), speeds));
    EXPECT_GE(better, 1.015 * production) << production << " -> " << better;
}

// Less lift or more port flow acts where the flow limits the filling: at peak
// power, and by less than half as much, in per cent, at 2000 rpm. The K20A's
// long lobe and performance port keep its inlet Mach index near 0.4 up to its
// rev limit, short of where the flow limits the filling, so 2 mm less lift
// costs it less there than it costs the E85 example.
TEST(BreathingHardware, LiftAndPortFlowActWhereTheFlowLimitsFilling) {
    struct Case {
        const char* file;
        double leastLiftCost;
    };
    for (const Case& c : {Case{kK20aFile, 0.01}, Case{kE85File, 0.02}}) {
        // Named copies: a lambda may not capture a structured binding.
        const char* const file = c.file;
        const double leastLiftCost = c.leastLiftCost;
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
        EXPECT_LE(pLow / p0 - 1.0, -leastLiftCost) << file;
        EXPECT_LT(std::abs(tLow / t0 - 1.0), 0.5 * std::abs(pLow / p0 - 1.0)) << file;

        // The engines' own port class (performance_4v) as flow-bench data, and
        // a port flowing a tenth more at every lift.
        const CdColumn performance4v{0.23, 0.39, 0.49, 0.54, 0.54, 0.52};
        const auto [pPort, tPort] = figures(benchData(performance4v, 1.0));
        const auto [pMore, tMore] = figures(benchData(performance4v, 1.1));
        EXPECT_GE(pMore / pPort - 1.0, 0.01) << file;
        EXPECT_LT(std::abs(tMore / tPort - 1.0), 0.5 * std::abs(pMore / pPort - 1.0)) << file;
    }
}

namespace {

const char* const kDieselFile = "data/examples/na_diesel_inline4.json";

Edit scaleValue(const char* section, const char* key, double factor) {
    return [=](nlohmann::json& j) { j[section][key] = j[section][key].get<double>() * factor; };
}

// The power peak's speed and value over a band in 100 rpm steps, and the torque at 2000 rpm.
struct BuilderFigures {
    double peakSpeed = 0.0;
    double peakPower = 0.0;
    double torqueAt2000 = 0.0;
};

BuilderFigures builderFigures(const char* file, const Edit& edit, double from) {
    const EngineConfig engine = edited(file, edit);
    const double redline = engine.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
    auto speeds = range(from, redline, 100.0);
    speeds.push_back(2000.0);
    auto t = torques(engine, speeds);
    const double at2000 = t.back();
    speeds.pop_back();
    t.pop_back();
    return {peakPowerSpeed(speeds, t), peakPower(speeds, t), at2000};
}

// Volumetric efficiency and inlet Mach index per rpm of the engine as set up.
struct Breathing {
    std::vector<double> ve;
    double machIndexPerRpm = 0.0;
};

Breathing breathing(const EngineConfig& engine, const std::vector<double>& speeds) {
    DynoEngineAdapter adapter(engine, true);
    const auto* strategy = adapter.veStrategy();
    Breathing b;
    if (strategy == nullptr) return b;
    b.machIndexPerRpm = strategy->machIndexCoefficient();
    for (const double rpm : speeds) b.ve.push_back(strategy->calculate(rpm));
    return b;
}

}  // namespace

// A longer intake lobe on the same centreline closes later and holds the valve
// open longer: it fills less at low speed and more where the valve's flow
// limits the filling, so the power peak moves up and grows. A shorter lobe
// gives no less low-speed torque and no later power peak.
TEST(BreathingHardware, LongerIntakeLobeTradesLowSpeedForHighSpeedFilling) {
    struct Case {
        const char* file;
        double redline;
    };
    for (const Case& c : {Case{kLs3, 7500.0}, Case{kE85File, 9000.0}}) {
        auto withDuration = [&](double delta) {
            return builderFigures(c.file,
                                  both(limits(700, c.redline),
                                       [=](nlohmann::json& j) {
                                           auto& d = j["valvetrain"]["intake_cam_duration_deg"];
                                           d = d.get<double>() + delta;
                                       }),
                                  3000.0);
        };
        const BuilderFigures stock = withDuration(0.0);
        const BuilderFigures longer = withDuration(40.0);
        EXPECT_GE(longer.peakSpeed, stock.peakSpeed + 300.0) << c.file;
        EXPECT_GE(longer.peakPower, 1.03 * stock.peakPower) << c.file;
        EXPECT_LE(longer.torqueAt2000, 0.98 * stock.torqueAt2000) << c.file;
        const BuilderFigures shorter = withDuration(-20.0);
        EXPECT_GE(shorter.torqueAt2000, stock.torqueAt2000) << c.file;
        EXPECT_LE(shorter.peakSpeed, stock.peakSpeed) << c.file;
    }
}

// At one displacement with the same valves the inlet Mach index is the same at
// every speed, and so is the filling: only what follows the bore and stroke
// themselves (friction by piston speed, heat loss by wall area) moves torque.
TEST(BreathingHardware, BoreAndStrokeAtOneDisplacementKeepTheFilling) {
    struct Case {
        const char* file;
        double torqueFrom;
    };
    // The diesel's compression and slow cycle make wall area count at 1000 rpm.
    for (const Case& c : {Case{kLs3, 1000.0}, Case{kE85File, 1000.0}, Case{kDieselFile, 2000.0}}) {
        const Edit oversquare = [](nlohmann::json& j) {
            j["geometry"]["bore_mm"] = j["geometry"]["bore_mm"].get<double>() * 0.95;
            j["geometry"]["stroke_mm"] = j["geometry"]["stroke_mm"].get<double>() / (0.95 * 0.95);
        };
        const EngineConfig stock = edited(c.file, {});
        const EngineConfig other = edited(c.file, oversquare);
        const double redline = stock.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
        const auto speeds = range(1000.0, redline, 250.0);
        const Breathing a = breathing(stock, speeds);
        const Breathing b = breathing(other, speeds);
        ASSERT_EQ(a.ve.size(), speeds.size()) << c.file;
        ASSERT_EQ(b.ve.size(), speeds.size()) << c.file;
        for (std::size_t i = 0; i < speeds.size(); ++i)
            EXPECT_NEAR(b.ve[i] / a.ve[i], 1.0, 0.01) << c.file << " at " << speeds[i] << " rpm";

        const auto ta = torques(stock, speeds);
        const auto tb = torques(other, speeds);
        const double torquePeak = speeds[std::max_element(ta.begin(), ta.end()) - ta.begin()];
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            if (speeds[i] < c.torqueFrom || speeds[i] > torquePeak) continue;
            EXPECT_NEAR(tb[i] / ta[i], 1.0, 0.02) << c.file << " at " << speeds[i] << " rpm";
        }
    }
}

// Smaller intake valves cost power where their flow limits the filling, and
// little at 2000 rpm, where it does not (there the bell, moved down in speed
// with the valves' Mach index, may even give more).
TEST(BreathingHardware, SmallerIntakeValvesCostPowerWhereTheFlowLimitsFilling) {
    for (const char* file : {kLs3, kK20aFile}) {
        const BuilderFigures stock = builderFigures(file, {}, 3000.0);
        const BuilderFigures smaller =
            builderFigures(file, scaleValue("valvetrain", "intake_valve_diameter_mm", 0.9), 3000.0);
        const double powerChange = smaller.peakPower / stock.peakPower - 1.0;
        EXPECT_LE(powerChange, -0.05) << file;
        EXPECT_GT(smaller.torqueAt2000 / stock.torqueAt2000 - 1.0, 0.25 * powerChange) << file;
    }
}

// On every shipped example, no intake valve size moves the filling by more,
// in per cent, than it moves the valve area where the inlet Mach index is
// below 0.5 (there the valves do not limit it), nor anywhere by more than 1.2
// times that.
TEST(BreathingHardware, IntakeValveSizeMovesFillingNoMoreThanItsArea) {
    const fs::path folder = fs::path(VELMOK_SOURCE_DIR) / "data" / "examples";
    std::vector<std::string> files{kLs3};
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".json") files.push_back(fs::relative(entry.path(), VELMOK_SOURCE_DIR).string());
    for (const std::string& file : files) {
        const EngineConfig stock = edited(file, {});
        const double redline = stock.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
        const auto speeds = range(1000.0, redline, 250.0);
        const Breathing a = breathing(stock, speeds);
        ASSERT_EQ(a.ve.size(), speeds.size()) << file;
        int sizesRun = 0;
        for (const double scale : {0.85, 0.9, 1.1, 1.15}) {
            std::optional<EngineConfig> other;
            try {
                other.emplace(edited(file, scaleValue("valvetrain", "intake_valve_diameter_mm", scale)));
            } catch (const std::exception&) {
                continue;  // valves the engine rules refuse for this bore
            }
            ++sizesRun;
            const Breathing b = breathing(*other, speeds);
            ASSERT_EQ(b.ve.size(), speeds.size()) << file;
            const double areaChange = std::abs(scale * scale - 1.0);
            for (std::size_t i = 0; i < speeds.size(); ++i) {
                const double change = std::abs(b.ve[i] / a.ve[i] - 1.0);
                const bool belowLimit = std::max(a.machIndexPerRpm, b.machIndexPerRpm) * speeds[i] < 0.5;
                EXPECT_LE(change, (belowLimit ? 1.0 : 1.2) * areaChange)
                    << file << " valves x" << scale << " at " << speeds[i] << " rpm";
            }
        }
        EXPECT_GE(sizesRun, 1) << file;
    }
}

// The port class sets the intake's flow coefficient against the default class
// of the valve count, and a measured Cd table acts by the flow it gives
// against that same class: both act where the flow limits the filling.
TEST(BreathingHardware, PortClassAndMeasuredCdTableActByTheirFlow) {
    auto headType = [](const char* type) {
        return [=](nlohmann::json& j) { j["valvetrain"]["head_type"] = type; };
    };
    struct Case {
        const char* file;
        double least;
    };
    // The K20A's rev limit sits nearer where its flow starts to limit the filling.
    for (const Case& c : {Case{kE85File, 0.03}, Case{kK20aFile, 0.025}}) {
        const BuilderFigures economy = builderFigures(c.file, headType("economy_4v"), 3000.0);
        const BuilderFigures high = builderFigures(c.file, headType("high_port_4v"), 3000.0);
        const double powerChange = high.peakPower / economy.peakPower - 1.0;
        EXPECT_GE(powerChange, c.least) << c.file;
        EXPECT_LT(std::abs(high.torqueAt2000 / economy.torqueAt2000 - 1.0), 0.25 * powerChange) << c.file;
        // A file without the key runs as its valve count's default class.
        const BuilderFigures unset = builderFigures(
            c.file, [](nlohmann::json& j) { j["valvetrain"].erase("head_type"); }, 3000.0);
        EXPECT_NEAR(unset.peakPower / economy.peakPower, 1.0, 1e-9) << c.file;
        EXPECT_NEAR(unset.torqueAt2000 / economy.torqueAt2000, 1.0, 1e-9) << c.file;
    }
    // The built-in tables of the two classes written as the intake's Cd table.
    auto cdTable = [](std::vector<double> cd) {
        return [=](nlohmann::json& j) {
            nlohmann::json table = nlohmann::json::array();
            for (std::size_t i = 0; i < cd.size(); ++i) table.push_back({{"ld", 0.05 * i}, {"cd", cd[i]}});
            j["valvetrain"]["intake_cd_table"] = table;
        };
    };
    const BuilderFigures economyTable =
        builderFigures(kK20aFile, cdTable({0, 0.20, 0.36, 0.45, 0.50, 0.50, 0.48}), 3000.0);
    const BuilderFigures highTable = builderFigures(kK20aFile, cdTable({0, 0.26, 0.43, 0.54, 0.60, 0.60, 0.58}), 3000.0);
    EXPECT_GE(highTable.peakPower / economyTable.peakPower - 1.0, 0.025);
    const BuilderFigures economy = builderFigures(kK20aFile, headType("economy_4v"), 3000.0);
    const BuilderFigures high = builderFigures(kK20aFile, headType("high_port_4v"), 3000.0);
    EXPECT_NEAR(economyTable.peakPower / economy.peakPower, 1.0, 0.01);
    EXPECT_NEAR(highTable.peakPower / high.peakPower, 1.0, 0.01);
}

// A switching train's low cam, with less lift and a shorter lobe, flows less
// than its high cam: its own inlet Mach index, not the high cam's, limits the
// filling below the switch.
TEST(BreathingHardware, SwitchingTrainsLowCamFlowsByItsOwnLiftAndLobe) {
    DynoEngineAdapter adapter(edited(kK20aFile, {}), true);
    const auto* strategy = adapter.veStrategy();
    ASSERT_NE(strategy, nullptr);
    ASSERT_TRUE(strategy->useLowCamCurve());
    EXPECT_GT(strategy->lowCamMachIndexCoefficient(), 1.05 * strategy->machIndexCoefficient());
}
