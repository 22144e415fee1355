/*
 * Builds a cranktrain from an engine config with known masses and checks what its constructor
 * derives: reciprocating mass, rotating inertia, firing phases, rod ratio and piston area. The
 * static inertia estimate is tested alone first and then through a constructed object. Refusals go
 * through a helper that turns the constructor's exception into its message, with altered copies of
 * one valid engine as input.
 */
#include "core/engine/mechanical/cranktrain_dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "../cycle/cycle_test_engine.hpp"

namespace mech = velmok::core::engine::mechanical;
using velmok::core::engine::CranktrainDynamicsConfig;
using velmok::core::engine::EngineConfig;

namespace {

// 2.0 L four (86 x 86 mm) with 0.3 kg pistons and 0.6 kg rods: two thirds of
// the rod reciprocates, 0.7 kg in all.
nlohmann::json crankJson() {
    auto doc = velmok::test::cycleTestEngineJson();
    // The masses have to be added here, since the shared test engine without them makes the
    // constructor throw.
    doc["mechanical"]["piston_mass_kg"] = 0.3;
    doc["mechanical"]["connecting_rod_mass_kg"] = 0.6;
    return doc;
}

// An inertia of -1 asks for the estimate. The braces fill the config by position: switch, inertia
// in kg m^2, then angular resolution in degrees, so reordering its fields would change the
// meaning.
CranktrainDynamicsConfig enabled(double inertia = -1.0, double resolution = 1.0) {
    return CranktrainDynamicsConfig{true, inertia, resolution};
}

// Returns the message of the refusal, or an empty string when the constructor accepts the input.
// Exceptions of other types pass through and fail the calling test.
std::string error(const EngineConfig& engine, const CranktrainDynamicsConfig& cfg) {
    try {
        mech::CranktrainDynamics crank(engine, cfg);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(CranktrainDynamics, InertiaEstimateMatchesHandFigure) {
    // Two litres, four cylinders, 0.7 kg, 43 mm crank radius:
    // 0.05 + 0.04 + 0.06 * 2^0.8 + 0.3 * 0.7 * 4 * 0.043^2 = 0.19602 kg m^2.
    EXPECT_NEAR(mech::CranktrainDynamics::estimateInertia(2.0, 4, 0.7, 0.043), 0.19602, 5e-6);
    // Six cylinders take 0.8 of the sum, five do not; big V8s stop at 0.8 kg m^2.
    const double sum6 = 0.025 * 3.0 + 0.04 + 0.015 * 6 * std::pow(3.0, 0.8) + 0.3 * 0.6 * 6 * 0.04 * 0.04;
    EXPECT_NEAR(mech::CranktrainDynamics::estimateInertia(3.0, 6, 0.6, 0.04), 0.8 * sum6, 1e-12);
    const double sum5 = 0.025 * 2.5 + 0.04 + 0.015 * 5 * std::pow(2.5, 0.8) + 0.3 * 0.6 * 5 * 0.04 * 0.04;
    EXPECT_NEAR(mech::CranktrainDynamics::estimateInertia(2.5, 5, 0.6, 0.04), sum5, 1e-12);
    // The sum is about 1.89 kg m^2 here and 0.8 of it still about 1.51, so the upper limit decides
    // the result.
    EXPECT_DOUBLE_EQ(mech::CranktrainDynamics::estimateInertia(20.0, 8, 2.0, 0.08), 0.8);

    const mech::CranktrainDynamics crank(velmok::test::cycleTestEngine(crankJson()), enabled());
    EXPECT_NEAR(crank.reciprocatingMass(), 0.7, 1e-12);
    EXPECT_NEAR(crank.rotatingInertia(), 0.19602, 2e-4);  // 1.998 L rather than 2.0
    EXPECT_DOUBLE_EQ(mech::CranktrainDynamics(velmok::test::cycleTestEngine(crankJson()), enabled(0.3))
                         .rotatingInertia(),
                     0.3);
}

TEST(CranktrainDynamics, FiringPhasesFollowFiringOrder) {
    const mech::CranktrainDynamics crank(velmok::test::cycleTestEngine(crankJson()), enabled());
    // Entries are indexed by cylinder, not by place in the firing order. Cylinders fire 720 / 4 =
    // 180 degrees apart, so the order 1-3-4-2 gives cylinder 2 the last phase, 540.
    EXPECT_EQ(crank.firingPhases(), (std::vector<double>{0.0, 540.0, 180.0, 360.0}));
    EXPECT_EQ(crank.layout(), mech::CranktrainDynamics::kInline);
    // The rod ratio is rod length over crank radius, not over stroke: 0.139 / 0.043 = 3.23.
    EXPECT_NEAR(crank.kinematics().rodRatio(), 0.139 / 0.043, 1e-12);
    EXPECT_NEAR(crank.forces().pistonArea(), M_PI * 0.043 * 0.043, 1e-12);
}

TEST(CranktrainDynamics, BadSettingsAndFiringOrdersAreRefused) {
    const EngineConfig engine = velmok::test::cycleTestEngine(crankJson());
    EXPECT_EQ(error(engine, enabled(-1.0, 0.0)), "angular_resolution_deg must be (0, 10]");
    EXPECT_EQ(error(engine, enabled(-1.0, 10.5)), "angular_resolution_deg must be (0, 10]");
    EXPECT_EQ(error(engine, enabled(2.5)), "total_rotating_inertia_kgm2 must be [-1, 2] or -1 for auto");

    EngineConfig repeated = engine;
    // Four entries pass the length check, so the repeated 1 is noticed through the cylinder that
    // has no place.
    repeated.createNestedKey("geometry.firing_order", nlohmann::json::array({1, 1, 3, 4}));
    EXPECT_EQ(error(repeated, enabled()), "Cylinder 2 not found in firing order");
    EngineConfig shortOrder = engine;
    // Cylinder 2 is missing here as well, yet the size message is expected, so the length must be
    // checked before the search for cylinders.
    shortOrder.createNestedKey("geometry.firing_order", nlohmann::json::array({1, 3, 4}));
    EXPECT_EQ(error(shortOrder, enabled()), "Firing order size must match cylinder count");

    EngineConfig massless = engine;
    massless.set("mechanical.piston_mass_kg", 0.0);
    massless.set("mechanical.connecting_rod_mass_kg", 0.0);
    // Zero masses are read without complaint and give 0 + 2/3 * 0 = 0 kg, which the force analysis
    // then refuses.
    EXPECT_EQ(error(massless, enabled()), "ForceAnalysis: reciprocating mass must be positive, got 0.000000");
    EngineConfig noMasses = velmok::test::cycleTestEngine();
    // Absent keys may raise another exception type than a bad value does, so the helper, which
    // catches just invalid_argument, is not used.
    EXPECT_THROW(mech::CranktrainDynamics(noMasses, enabled()), std::exception);
}
