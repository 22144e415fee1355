/*
 * Applies growing sets of catalogue parts to one example engine and prints the compression ratio
 * and the static pull's peaks for comparison by eye; a test failure comes only from an apply that
 * is refused.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
using namespace velmok;
TEST(Tmp, Baseline) {
    database::Database db(database::testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    database::PartsDatabase parts(db);
    for (int variant = 0; variant < 4; ++variant) {
    // Loaded afresh on every pass, so a variant starts from the stock file and carries no parts
    // over from the pass before.
    auto engine = database::testing::loadEngine("data/examples/honda_k20a.json");
    database::BuildSelection b;
    // The conditions add up: variant 0 stays stock, 1 fits block, crankshaft, rod, piston and
    // head, 2 adds a camshaft, 3 an intake manifold too.
    if (variant >= 1) { b.engineBlock = parts.getEngineBlock(1); b.crankshaft = parts.getCrankshaft(1); b.connectingRod = parts.getConnectingRod(1); b.piston = parts.getPiston(1); b.cylinderHead = parts.getCylinderHead(1);}
    if (variant >= 2) b.camshaft = parts.getCamshaft(6);
    if (variant >= 3) b.intakeManifold = parts.getIntakeManifold(6);
    if (variant) { auto r = database::applyBuild(engine, b, {}); ASSERT_TRUE(r.ok) << r.message; }
    auto adapter = std::make_shared<dyno::DynoEngineAdapter>(engine, true);
    dyno::DynoConfig c; c.setDAQ(20, 2000, 7000, 2000); c.setDrumProperties(dyno::DrumProperties(60, 0.3)); c.simulationMode = dyno::SimulationMode::STATIC;
    dyno::InertiaDyno calc(c); calc.setEngineSource(adapter); std::atomic<bool> cancel{false};
    auto r = calc.runPull({}, {}, &cancel);
    std::printf("variant %d CR %.2f peak %.1f Nm @%.0f %.1f kW\n", variant, engine.getCompressionRatio(), r.peakTorque_Nm, r.peakTorqueRPM, r.peakPower_W/1000);
    }
}
