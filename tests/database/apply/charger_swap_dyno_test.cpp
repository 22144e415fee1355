// A catalogue charger fitted by the apply runs as that unit on the engine:
// the installation's wastegate keeps holding the boost it was set for.
#include <gtest/gtest.h>

#include <memory>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;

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

}  // namespace
}  // namespace velmok::database
