#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

// Brake sweeps and pulls of real engines against the steady answers at the speed
// each point is labelled with, and where their data end.
namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

fs::path sourceFile(const char* relative) { return fs::path(VELMOK_SOURCE_DIR) / relative; }

DynoResults brakeSweep(const EngineConfig& engine, const fs::path& folder, double start, double end) {
    DynoConfig c;
    c.setBrakeDynoEnabled(true);
    c.startRPM = start;
    c.endRPM = end;
    c.recordFromRPM = start - 500.0;
    BrakeDyno dyno(c);
    dyno.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, folder));
    std::atomic<bool> cancel{false};
    return dyno.runSweepSimulation(start, end, {}, {}, &cancel);
}

// Every `stride`-th point against the static answer at its own speed.
void expectPointsAreStaticAtTheirSpeed(const DynoResults& r, const EngineConfig& engine, const fs::path& folder,
                                       std::size_t stride, double tolerance, const char* what) {
    DynoEngineAdapter steady(engine, true, folder);
    ASSERT_FALSE(r.dataPoints.empty()) << what;
    for (std::size_t i = 0; i < r.dataPoints.size(); i += stride) {
        const DynoDataPoint& p = r.dataPoints[i];
        const double settled = steady.getSettledTorqueAtRPM(p.rpm, 1.0);
        EXPECT_NEAR(p.torque_Nm, settled, tolerance * settled) << what << " at " << p.rpm << " rpm";
    }
}

// The turbocharged example in the band where the controller's limit cycle used
// to put its points 8-13 rpm from the speed their torque came from (0.67 % off
// at 1905 rpm).
TEST(BrakeSweepPoints, TurboExampleEqualsStaticAtEachPointsSpeed) {
    const fs::path file = sourceFile("data/examples/turbo_inline4_ecu.json");
    const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    const DynoResults r = brakeSweep(engine, file.parent_path(), 1800.0, 2300.0);
    expectPointsAreStaticAtTheirSpeed(r, engine, file.parent_path(), 7, 0.0005, "turbo example");
}

// Short bands on two engines reach their end speed (the last sample ends within
// 1 rpm of it, no label past it) and carry no warning of an early end or of a rev
// limit that played no part; a band of 1 rpm or less gives the one point of its
// start speed. The V8's top band is where its default sweep ends.
TEST(BrakeSweepPoints, ShortBandsReachTheirEndSpeed) {
    const struct {
        const char* file;
        double start;
        double end;
    } cases[] = {
        {"data/examples/honda_k20a.json", 3000.0, 3005.0}, {"data/examples/honda_k20a.json", 3000.0, 3002.0},
        {"data/examples/honda_k20a.json", 3000.0, 3001.0}, {"data/examples/honda_k20a.json", 3000.0, 3000.5},
        {"data/examples/honda_k20a.json", 8390.0, 8400.0}, {"data/engines/ls3_stock.json", 6590.0, 6600.0},
        {"data/engines/ls3_stock.json", 6500.0, 6600.0},   {"data/engines/ls3_stock.json", 1000.0, 1003.0},
        {"data/engines/ls3_stock.json", 3800.0, 3801.0},
    };
    for (const auto& k : cases) {
        const fs::path file = sourceFile(k.file);
        const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
        const DynoResults r = brakeSweep(engine, file.parent_path(), k.start, k.end);
        const std::string what = std::string(k.file) + " " + std::to_string(k.start) + "-" + std::to_string(k.end);
        ASSERT_FALSE(r.dataPoints.empty()) << what;
        for (const std::string& w : r.warnings) {
            EXPECT_EQ(w.find("ended at"), std::string::npos) << what << ": " << w;
            EXPECT_EQ(w.find("Rev limiter"), std::string::npos) << what << ": " << w;
        }
        const DynoDataPoint& last = r.dataPoints.back();
        EXPECT_LE(last.rpm, k.end) << what;
        if (k.end - k.start <= 1.0) {
            ASSERT_EQ(r.dataPoints.size(), 1u) << what;
            EXPECT_EQ(last.rpm, k.start) << what;
        } else {
            EXPECT_GE((last.omega_rad_s + 0.01 * last.alpha_rad_s2) * 30.0 / std::numbers::pi, k.end - 1.0) << what;
        }
    }
}

// The pull labels its points as the brake sweep does, with the speed their torque was
// computed at: a naturally aspirated engine without rig losses then gives the static
// torque at each label (a label at the sample's mean speed would put the V8 0.29 % off
// at 6307 rpm and its last label 8 rpm past the end).
TEST(PullPoints, EqualStaticAtTheirLabelsAndNonePassesTheEnd) {
    const fs::path file = sourceFile("data/engines/ls3_stock.json");
    const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    // The Run Simulation dialog's drum.
    DynoConfig c;
    c.setDrumProperties(DrumProperties(50.0, 0.3));
    c.startRPM = 5800.0;
    c.endRPM = 6600.0;
    c.recordFromRPM = c.startRPM - 500.0;
    InertiaDyno dyno(c);
    dyno.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path()));
    std::atomic<bool> cancel{false};
    const DynoResults r = dyno.runPull({}, {}, &cancel);
    ASSERT_GT(r.dataPoints.size(), 20u);
    EXPECT_LE(r.dataPoints.back().rpm, c.endRPM);
    EXPECT_GT(r.dataPoints.back().rpm, c.endRPM - 60.0);
    expectPointsAreStaticAtTheirSpeed(r, engine, file.parent_path(), 3, 0.0005, "V8 pull");
}

// The V8 with the turbocharged example's boost hardware and a 20 psi spring,
// and its brake sweep from 1000 to 6600 rpm (run once for the tests below).
struct TwentyPsiV8 {
    fs::path folder;
    EngineConfig engine;
    DynoResults sweep;
};

const TwentyPsiV8& twentyPsiV8() {
    static const TwentyPsiV8 v8 = [] {
        const fs::path file = sourceFile("data/engines/ls3_stock.json");
        EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
        engine.set("forced_induction.type", std::string("turbo"));
        engine.set("forced_induction.turbo.compressor_map",
                   sourceFile("data/maps/small_turbo_compressor.csv").string());
        engine.set("forced_induction.turbo.a_r_ratio", 0.63);
        engine.set("forced_induction.turbo.turbine_wheel_diameter_mm", 47.0);
        engine.set("forced_induction.turbo.max_speed_rpm", 190000.0);
        engine.set("forced_induction.turbo.nominal_speed_rpm", 150000.0);
        engine.set("forced_induction.turbo.max_pressure_ratio", 2.8);
        engine.set("forced_induction.turbo.wastegate_spring_psi", 20.0);
        engine.set("forced_induction.turbo.wastegate_area_mm2", 700.0);
        engine.set("forced_induction.intercooler.effectiveness", 0.75);
        engine.set("forced_induction.intercooler.pressure_drop_coeff", 100.0);
        DynoResults r = brakeSweep(engine, file.parent_path(), 1000.0, 6600.0);
        return TwentyPsiV8{file.parent_path(), engine, std::move(r)};
    }();
    return v8;
}

// The absorber's warning of the 20 psi V8, "Absorber at its 1000 N·m limit from
// A to B rpm: ...", or empty.
std::string absorberWarning(const DynoResults& r) {
    for (const std::string& w : r.warnings) {
        if (w.rfind("Absorber at its 1000 N\xC2\xB7m limit from ", 0) == 0) return w;
    }
    return {};
}

// The 20 psi V8 makes more than the absorber's 1000 N·m from the sweep's start:
// it runs ahead of the target and stands against the saturated absorber until
// its own torque falls to the absorber's, where the absorber brings it back to
// the target. That is no stall: the sweep runs on, names the stretch from its
// start to the speed where the engine's steady torque falls through 1000 N·m,
// and every point is still the engine's steady torque at its speed.
TEST(BrakeSweepPoints, EngineStrongerThanTheAbsorberRunsOnWithAWarning) {
    const TwentyPsiV8& v8 = twentyPsiV8();
    const DynoResults& r = v8.sweep;
    ASSERT_FALSE(r.dataPoints.empty());
    EXPECT_GT(r.dataPoints.back().rpm, 6595.0);
    for (const std::string& w : r.warnings) EXPECT_EQ(w.rfind("Sweep ended", 0), std::string::npos) << w;
    const std::string warning = absorberWarning(r);
    ASSERT_FALSE(warning.empty());
    EXPECT_NE(warning.find(" rpm: the engine ran ahead of the target"), std::string::npos) << warning;
    double from = 0.0, to = 0.0;
    ASSERT_EQ(std::sscanf(warning.c_str(), "Absorber at its 1000 N\xC2\xB7m limit from %lf to %lf rpm", &from, &to), 2)
        << warning;
    // Where the steady torque first falls below the absorber's, to a few rpm.
    DynoEngineAdapter steady(v8.engine, true, v8.folder);
    double below = 1000.0;
    while (below < 6600.0 && steady.getSettledTorqueAtRPM(below, 1.0) >= 1000.0) below += 50.0;
    ASSERT_LT(below, 6600.0) << "the engine never falls below the absorber's torque";
    double above = below - 50.0;
    while (below - above > 2.0) {
        const double mid = 0.5 * (above + below);
        (steady.getSettledTorqueAtRPM(mid, 1.0) >= 1000.0 ? above : below) = mid;
    }
    EXPECT_LT(from, 1100.0) << warning;
    EXPECT_NEAR(to, below, 20.0) << warning;
    expectPointsAreStaticAtTheirSpeed(r, v8.engine, v8.folder, r.dataPoints.size() / 25, 0.0005, "20 psi");
}

// The 20 psi V8's sweep as recorded when the models last changed on purpose:
// where the absorber let go, and the steady torque at the points that stride
// picks out. A deliberate model change records the new figures.
TEST(BrakeSweepPoints, TwentyPsiV8SweepStaysAsRecorded) {
    const TwentyPsiV8& v8 = twentyPsiV8();
    const std::string warning = absorberWarning(v8.sweep);
    EXPECT_NE(warning.find(" to 2353"), std::string::npos) << warning;
    expectPointsAreStaticAtTheirSpeed(v8.sweep, v8.engine, v8.folder, 197, 0.0005, "20 psi");
}

// The V8 with a twin-screw supercharger and knock off out-pulls the absorber for
// half the sweep and stands against it until the target catches up. Once the
// target passes, the absorber lets go and the engine follows it to the end speed,
// where its power is the static figure: an integral left to wind up while the
// absorber stands at its limit would keep braking and end the sweep short (about
// 56 rpm at 18 psi).
TEST(BrakeSweepPoints, SuperchargedV8PastTheAbsorberLimitReachesTheEnd) {
    const fs::path file = sourceFile("data/engines/ls3_stock.json");
    for (const double bypass_psi : {18.0, 15.5}) {
        EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
        engine.set("knock.enabled", false);
        engine.set("forced_induction.type", std::string("supercharger"));
        engine.set("forced_induction.supercharger.type", std::string("twin_screw"));
        engine.set("forced_induction.supercharger.displacement_cc", 2900.0);
        engine.set("forced_induction.supercharger.drive_ratio", 2.4);
        engine.set("forced_induction.supercharger.volumetric_efficiency", 0.9);
        engine.set("forced_induction.supercharger.adiabatic_efficiency", 0.7);
        engine.set("forced_induction.supercharger.bypass_target_psi", bypass_psi);
        engine.set("forced_induction.intercooler.effectiveness", 0.7);
        engine.set("forced_induction.intercooler.pressure_drop_coeff", 100.0);
        const std::string what = std::to_string(bypass_psi) + " psi";
        const DynoResults r = brakeSweep(engine, file.parent_path(), 1000.0, 6600.0);
        ASSERT_FALSE(r.dataPoints.empty()) << what;
        bool absorberNamed = false;
        for (const std::string& w : r.warnings) {
            EXPECT_EQ(w.find("ended at"), std::string::npos) << what << ": " << w;
            absorberNamed = absorberNamed || w.rfind("Absorber at its 1000 N\xC2\xB7m limit from ", 0) == 0;
        }
        EXPECT_TRUE(absorberNamed) << what;
        const DynoDataPoint& last = r.dataPoints.back();
        EXPECT_GE((last.omega_rad_s + 0.01 * last.alpha_rad_s2) * 30.0 / std::numbers::pi, 6599.0) << what;
        DynoEngineAdapter steady(engine, true, file.parent_path());
        // The brake peak is a static point at its own labelled speed.
        const double staticPower =
            steady.getSettledTorqueAtRPM(r.peakPowerRPM, 1.0) * r.peakPowerRPM * std::numbers::pi / 30.0;
        EXPECT_NEAR(r.peakPower_W, staticPower, 0.001 * staticPower) << what;
    }
}

}  // namespace
