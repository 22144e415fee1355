// A catalogue charger fitted by the apply runs as that unit on the engine:
// the installation's wastegate keeps holding the boost it was set for, and a
// blower's size and drive set its boost and the power it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;

constexpr double kRadPerSecPerRpm = 6.283185307179586 / 60.0;

// Every catalogue turbocharger on the turbo example (5 psi spring, the ECU's
// cut at 140 kPa gauge): the spring stays, so no unit runs into the cut and
// every point of a full-load sweep makes torque.
TEST(ChargerSwapDyno, EveryCatalogueTurboKeepsTheSpringAndRunsBelowTheCut) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    const EngineConfig turbo = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    const auto units = parts.getTurbochargers();
    ASSERT_EQ(units.size(), 12u);
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.model);
        EngineConfig e = turbo;
        BuildSelection s;
        s.turbocharger = unit;
        const ApplyResult r = applyBuild(e, s, ApplyOptions{});
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_DOUBLE_EQ(e.get<double>("forced_induction.turbo.wastegate_spring_psi"), 5.0);
        dyno::DynoEngineAdapter adapter(e, true);
        for (double rpm = 1500.0; rpm <= 7000.0; rpm += 500.0) {
            EXPECT_GT(adapter.getTorqueAtRPM(rpm, 1.0), 0.0) << rpm << " rpm";
        }
        EXPECT_FALSE(adapter.overboostSpan().any) << adapter.overboostSpan().largest << " kPa";
    }
}


// The catalogue's smallest and largest lobe blowers on the supercharged
// example: each runs on its own displacement and drive ratio, with no bypass
// holding both at one boost, and the larger, spun to move more air, takes more
// drive power at every speed.
TEST(ChargerSwapDyno, BlowerSizeSetsBoostAndDrivePower) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    const EngineConfig example = testing::loadEngine("data/examples/supercharged_inline4.json");
    struct Run {
        double peak_W = 0.0;
        std::vector<double> drive_W;
    };
    const auto run = [&](const EngineConfig& base, int id) {
        EngineConfig e = base;
        BuildSelection s;
        s.supercharger = parts.getSupercharger(id);
        const ApplyResult r = applyBuild(e, s, ApplyOptions{});
        EXPECT_TRUE(r.ok) << r.message;
        dyno::DynoEngineAdapter adapter(e, true);
        Run out;
        for (double rpm = 2000.0; rpm <= 6500.0; rpm += 500.0) {
            out.peak_W = std::max(out.peak_W, adapter.getTorqueAtRPM(rpm, 1.0) * rpm * kRadPerSecPerRpm);
            out.drive_W.push_back(adapter.supercharger()->drivePower_W);
        }
        return out;
    };
    const Run small = run(example, 1);   // PR-62, 1016 cc at 2.2
    const Run large = run(example, 8);   // PR-255, 4179 cc at 1.9
    EXPECT_GT(std::abs(large.peak_W - small.peak_W), 0.05 * small.peak_W) << small.peak_W << " W, " << large.peak_W << " W";
    for (std::size_t i = 0; i < small.drive_W.size(); ++i) {
        EXPECT_GT(large.drive_W[i], small.drive_W[i]) << 2000.0 + 500.0 * static_cast<double>(i) << " rpm";
    }
}

// The PR-62 on the 6.2 L V8 delivers about 2.0 L of air a crank revolution
// (1016 cc x 2.2 x 0.9) where the engine draws about 2.8 L: the manifold
// stands below the ambient, and the engine makes less than unblown.
TEST(ChargerSwapDyno, BlowerSmallerThanTheEngineRestrictsIt) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    const EngineConfig ls3 = testing::loadEngine("data/engines/ls3_stock.json");
    EngineConfig blown = ls3;
    BuildSelection s;
    s.supercharger = parts.getSupercharger(1);
    ASSERT_TRUE(applyBuild(blown, s, ApplyOptions{}).ok);
    dyno::DynoEngineAdapter unblown(ls3, true);
    dyno::DynoEngineAdapter restricted(blown, true);
    const double na = unblown.getTorqueAtRPM(6600.0, 1.0);
    const double withBlower = restricted.getTorqueAtRPM(6600.0, 1.0);
    EXPECT_LT(restricted.lastIntakePressure(), 101325.0);
    EXPECT_LT(withBlower, 0.9 * na);
}

}  // namespace
}  // namespace velmok::database
