// Where the intake cam closes decides how much charge the cylinder keeps:
// phasing a shipped engine's intake cam moves its static curve the way a
// real engine's moves.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;

using velmok::testing::dataFile;

struct Curve {
    double torqueAt2000 = 0.0;
    double peakTorqueRpm = 0.0;
    double peakPower_kW = 0.0;
};

Curve staticCurve(const std::string& file, const std::function<void(EngineConfig&)>& edit, double end) {
    const auto path = dataFile(file);
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
    edit(e);
    // Full-throttle points 100 rpm apart, as a static run has them.
    DynoEngineAdapter adapter(e, true, path.parent_path());
    Curve c;
    double bestTorque = 0.0;
    for (double rpm = 1500.0; rpm <= end + 1e-9; rpm += 100.0) {
        const double torque = adapter.getTorqueAtRPM(rpm, 1.0);
        if (rpm == 2000.0) c.torqueAt2000 = torque;
        if (torque > bestTorque) {
            bestTorque = torque;
            c.peakTorqueRpm = rpm;
        }
        c.peakPower_kW = std::max(c.peakPower_kW, torque * rpm * std::numbers::pi / 30.0 / 1000.0);
    }
    return c;
}

Curve withIntakeAdvance(const std::string& file, double advance_deg, double end) {
    return staticCurve(file, [&](EngineConfig& e) { e.set("valvetrain.intake_advance", advance_deg); }, end);
}

// An earlier closing keeps more charge at low speed, where the inflow stops
// soon after bottom centre, and less at high speed, where the inflow's
// inertia would have kept filling the cylinder. At the furthest a cam is
// phased, a closing far before bottom centre loses most of the charge and one
// far into the compression stroke pushes some back even at full speed.
TEST(CamPhaseResponse, IntakeClosingDecidesTrappedCharge) {
    const struct {
        const char* file;
        double end;
    } engines[] = {{"engines/ls3_stock.json", 6600.0}, {"examples/honda_k20a.json", 8400.0}};
    for (const auto& engine : engines) {
        const Curve stock = withIntakeAdvance(engine.file, 0.0, engine.end);
        const Curve advanced = withIntakeAdvance(engine.file, 20.0, engine.end);
        const Curve retarded = withIntakeAdvance(engine.file, -20.0, engine.end);
        EXPECT_GT(advanced.torqueAt2000, stock.torqueAt2000) << engine.file;
        EXPECT_LE(advanced.peakPower_kW, stock.peakPower_kW) << engine.file;
        EXPECT_LT(retarded.torqueAt2000, stock.torqueAt2000) << engine.file;
        EXPECT_GT(retarded.peakTorqueRpm, stock.peakTorqueRpm) << engine.file;
        EXPECT_LE(withIntakeAdvance(engine.file, 70.0, engine.end).peakPower_kW, 0.8 * stock.peakPower_kW)
            << engine.file;
        EXPECT_LT(withIntakeAdvance(engine.file, -70.0, engine.end).peakPower_kW, stock.peakPower_kW) << engine.file;
    }
}

// A smaller centreline is an advanced cam too: the field and the phaser agree.
TEST(CamPhaseResponse, SmallerCentrelineActsAsAdvance) {
    const char* file = "engines/ls3_stock.json";
    const Curve stock = staticCurve(file, [](EngineConfig&) {}, 6600.0);
    const Curve smaller = staticCurve(
        file, [](EngineConfig& e) { e.set("valvetrain.intake_centerline_deg", 106.0); }, 6600.0);
    const Curve advanced = withIntakeAdvance(file, 10.0, 6600.0);
    EXPECT_GT(smaller.torqueAt2000, stock.torqueAt2000);
    EXPECT_LT(smaller.peakPower_kW, stock.peakPower_kW);
    EXPECT_NEAR(smaller.peakPower_kW, advanced.peakPower_kW, 0.01 * stock.peakPower_kW);
}

// A phaser scheduled to hold advance at low speed gives more torque there. The
// overlap more advance adds lets back exhaust that takes the charge's place, so
// twice the advance need not beat the first; it still beats none.
TEST(CamPhaseResponse, MoreLowSpeedAdvanceInTheScheduleGivesMoreLowSpeedTorque) {
    auto scheduled = [](double maxAdvance) {
        return staticCurve(
                   "examples/exhaust_tuned_inline4.json",
                   [&](EngineConfig& e) {
                       e.set("valvetrain.vvt_type", std::string("VVTi"));
                       e.set("vvt.intake.max_advance_deg", maxAdvance);
                   },
                   2500.0)
            .torqueAt2000;
    };
    const double none = scheduled(0.0);
    const double some = scheduled(25.0);
    const double more = scheduled(50.0);
    EXPECT_GT(some, none);
    EXPECT_GT(more, none);
}

}  // namespace
