#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// Brake sweeps of real engines against the steady answers at the speed each
// point is labelled with.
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

// The V8 at the top of its band: the controller's integral leaves its speed
// short of the target; the data end within 5 rpm of the end speed or the
// run says where they end.
TEST(BrakeSweepPoints, DataReachTheEndSpeedOrTheRunSaysWhereTheyEnd) {
    const fs::path file = sourceFile("data/engines/ls3_stock.json");
    const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    const DynoResults r = brakeSweep(engine, file.parent_path(), 5600.0, 6600.0);
    ASSERT_FALSE(r.dataPoints.empty());
    const double last = r.dataPoints.back().rpm;
    if (last < 6595.0) {
        ASSERT_FALSE(r.warnings.empty());
        const std::string where = "Sweep ended at " + std::to_string(static_cast<long>(last)) + " RPM";
        EXPECT_EQ(r.warnings.front().rfind("Sweep ended at ", 0), 0u) << r.warnings.front();
        // The speed it names is where the data end (the end of the last sample).
        const double named = std::atof(r.warnings.front().c_str() + 15);
        EXPECT_NEAR(named, last, 5.0) << r.warnings.front();
    }
}

// The V8 with the turbocharged example's boost hardware and a 20 psi spring
// makes more than the absorber's 1000 N·m from about 1000 to 2170 rpm: it runs
// ahead of the target and stands against the saturated absorber until the
// target catches up. That is no stall: the sweep runs on, names the stretch,
// and every point is still the engine's steady torque at its speed.
TEST(BrakeSweepPoints, EngineStrongerThanTheAbsorberRunsOnWithAWarning) {
    const fs::path file = sourceFile("data/engines/ls3_stock.json");
    EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("forced_induction.type", std::string("turbo"));
    engine.set("forced_induction.turbo.compressor_map", sourceFile("data/maps/small_turbo_compressor.csv").string());
    engine.set("forced_induction.turbo.a_r_ratio", 0.63);
    engine.set("forced_induction.turbo.turbine_wheel_diameter_mm", 47.0);
    engine.set("forced_induction.turbo.max_speed_rpm", 190000.0);
    engine.set("forced_induction.turbo.nominal_speed_rpm", 150000.0);
    engine.set("forced_induction.turbo.max_pressure_ratio", 2.8);
    engine.set("forced_induction.turbo.wastegate_spring_psi", 20.0);
    engine.set("forced_induction.turbo.wastegate_area_mm2", 700.0);
    engine.set("forced_induction.intercooler.effectiveness", 0.75);
    engine.set("forced_induction.intercooler.pressure_drop_coeff", 100.0);
    const DynoResults r = brakeSweep(engine, file.parent_path(), 1000.0, 6600.0);
    ASSERT_FALSE(r.dataPoints.empty());
    EXPECT_GT(r.dataPoints.back().rpm, 6595.0);
    bool named = false;
    for (const std::string& w : r.warnings) {
        EXPECT_EQ(w.rfind("Sweep ended", 0), std::string::npos) << w;
        if (w.rfind("Absorber at its 1000 N\xC2\xB7m limit from 10", 0) == 0) {
            named = true;
            EXPECT_NE(w.find(" to 217"), std::string::npos) << w;
            EXPECT_NE(w.find(" rpm: the engine ran ahead of the target"), std::string::npos) << w;
        }
    }
    EXPECT_TRUE(named);
    expectPointsAreStaticAtTheirSpeed(r, engine, file.parent_path(), 197, 0.0005, "20 psi");
}

}  // namespace
