// Building the engine-cycle model from an engine definition.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/engine/cycle/otto_cycle.hpp"
#include "cycle_test_engine.hpp"

using velmok::core::engine::EngineConfig;
using velmok::core::engine::thermodynamics::OttoCycle;
using velmok::test::cycleTestEngine;
using velmok::test::cycleTestEngineJson;

namespace {

// Builds a model just to see whether its constructor objects, and hands back the text of the
// std::invalid_argument it threw. A return without text means the model was built. Other exception
// types are not caught here and fail the calling test. Simple mode is the default, so these checks
// run without the detailed simulation.
std::string constructionError(const EngineConfig& engine, bool detailed = false) {
    try {
        OttoCycle cycle(engine, detailed);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(OttoCycleConstruction, GeometryOutsideTheModelsLimitsIsRefused) {
    // The definition's rules run at load time; later edits (the editor writes keys
    // one by one) can still hand the model values it cannot use.
    struct Case {
        const char* key;
        double value;
        const char* message;
    };
    // Zero bore and a ratio of 1.0 are stopped by the volume calculations, whose messages differ
    // from those of the range checks that 210 mm and 20:1 reach. A rod of 86 mm equals the stroke,
    // which is already too short; 431 mm lies just past five strokes, 5 x 86 = 430 mm.
    const Case cases[] = {
        {"geometry.bore_mm", 0.0, "calculateSweptVolume: bore must be positive"},
        {"geometry.bore_mm", 210.0, "Bore must be positive and reasonable (got 210.000000 mm)"},
        {"geometry.stroke_mm", 310.0, "Stroke must be positive and reasonable (got 310.000000 mm)"},
        {"geometry.connecting_rod_length_mm", 86.0,
         "Rod length must be greater than stroke and reasonable (got 86.000000 mm, stroke 86.000000 mm)"},
        {"geometry.connecting_rod_length_mm", 431.0,
         "Rod length must be greater than stroke and reasonable (got 431.000000 mm, stroke 86.000000 mm)"},
        {"geometry.compression_ratio", 20.0,
         "Compression ratio must be between 6:1 and 18.000000:1 (got 20.000000:1)"},
        {"geometry.compression_ratio", 1.0, "calculateClearanceVolume: compressionRatio must be > 1.0, got 1"},
    };
    for (const Case& c : cases) {
        // A new configuration for each case keeps one bad value from hiding the next.
        EngineConfig engine = cycleTestEngine();
        engine.set(c.key, c.value);
        // rfind with start position 0 can match just at the beginning, so this is a prefix test:
        // the error may go on after the listed message, but must start with it.
        EXPECT_EQ(constructionError(engine).rfind(c.message, 0), 0u) << c.key << " = " << c.value;
    }
}

// Companion to the refusal table: values exactly on a limit must pass, so turning an inclusive
// comparison into a strict one fails here.
TEST(OttoCycleConstruction, LimitsIncludeTheirEdgesAndDieselAllowsHigherCompression) {
    EngineConfig edges = cycleTestEngine();
    edges.set("geometry.bore_mm", 200.0);
    edges.set("geometry.stroke_mm", 300.0);
    // The longest rod allowed depends on the stroke set above: 1500 mm is exactly 5 x 300 mm.
    edges.set("geometry.connecting_rod_length_mm", 1500.0);
    edges.set("geometry.compression_ratio", 18.0);
    EXPECT_EQ(constructionError(edges), "");
    edges.set("geometry.compression_ratio", 6.0);
    EXPECT_EQ(constructionError(edges), "");

    EngineConfig diesel = cycleTestEngine();
    diesel.set("fuel.type", std::string("diesel"));
    // The same 20:1 that the refusal table expects to fail on gasoline.
    diesel.set("geometry.compression_ratio", 20.0);
    EXPECT_EQ(constructionError(diesel), "");
    const OttoCycle cycle(diesel, false);
    EXPECT_TRUE(cycle.isDiesel());
    // Clearance volume is swept volume / (ratio - 1), so 20:1 divides by 19.
    EXPECT_DOUBLE_EQ(cycle.getClearanceVolume(), cycle.getSweptVolume() / 19.0);
}

TEST(OttoCycleConstruction, AmbientStateComesFromPressureAltitudeOrStandardAtmosphere) {
    auto doc = cycleTestEngineJson();
    // With no environment section the model falls back to standard sea-level pressure.
    EXPECT_DOUBLE_EQ(OttoCycle(cycleTestEngine(doc), false).getAmbientPressure(), 101325.0);
    doc["environment"]["altitude_m"] = 1500.0;
    // Standard-atmosphere formula with a lapse of 0.0065 K/m from 288.15 K: at 1500 m the base is
    // about 0.9662 and the pressure about 84,556 Pa.
    const double barometric = 101325.0 * std::pow(1.0 - 0.0065 * 1500.0 / 288.15, 5.256005821505894);
    EXPECT_NEAR(OttoCycle(cycleTestEngine(doc), false).getAmbientPressure(), barometric, 1e-6);
    // The altitude stays in the document, so getting 95000 Pa back proves that a stated pressure
    // takes precedence over the barometric one.
    doc["environment"]["ambient_pressure_Pa"] = 95000.0;
    doc["environment"]["ambient_temperature_K"] = 310.0;
    const OttoCycle stated(cycleTestEngine(doc), false);
    EXPECT_DOUBLE_EQ(stated.getAmbientPressure(), 95000.0);
    EXPECT_DOUBLE_EQ(stated.getAmbientTemperature(), 310.0);
}

TEST(OttoCycleConstruction, VolumetricEfficiencyCurveFollowsValveGear) {
    auto doc = cycleTestEngineJson();
    doc["valvetrain"]["intake_valves_per_cylinder"] = 1;
    doc["valvetrain"]["exhaust_valves_per_cylinder"] = 1;
    doc["valvetrain"]["intake_valve_diameter_mm"] = 40.0;
    doc["valvetrain"]["exhaust_valve_diameter_mm"] = 34.0;
    doc["valvetrain"]["intake_cam_duration_deg"] = 180.0;
    const OttoCycle cycle(cycleTestEngine(doc), false);
    // One 40 mm valve over an 86 mm bore (area ratio 0.21633), exhaust valves of
    // 0.72 of its area: the 220 deg reference lobe's filling, 0.90 + 0.02 x 0.4,
    // whatever the valve area, no valve-count or exhaust-area terms.
    const auto& ve = cycle.volumetricEfficiency();
    EXPECT_NEAR(ve.peakVE, 0.908, 1e-12);
    EXPECT_NEAR(ve.floorVE, 0.7, 1e-12);
    // Its speeds come from the valves and the stroke, not from idle or redline:
    // the reference lobe peaks where the inlet Mach index at a mean flow
    // coefficient of 0.35 over the valve area reaches 0.33 x (1 + 0.36 x 0.4).
    // Mean piston speed per rpm 0.172 / 60 m/s, sound at 298.15 K 346.13 m/s:
    // 0.33 x 1.144 x 0.35 x 0.21633 x 346.13 / (0.172 / 60) = 3451.6 rpm, as wide.
    EXPECT_NEAR(ve.peakRpm, 3451.6, 0.5);
    EXPECT_NEAR(ve.widthRpm, ve.peakRpm, 1e-9);
    EXPECT_EQ(ve.strategy, nullptr);
    doc["operating_limits"]["redline_rpm"] = 6000.0;
    doc["operating_limits"]["idle_rpm"] = 1000.0;
    const OttoCycle limited(cycleTestEngine(doc), false);
    // Exact equality is intended: valves and stroke are unchanged, so if idle or redline entered
    // the calculation at all, the peak speed would move.
    EXPECT_EQ(limited.volumetricEfficiency().peakRpm, ve.peakRpm);
}

TEST(OttoCycleConstruction, ExhaustVariationIsFittedToTheCylinderCount) {
    struct Case {
        nlohmann::json values;
        std::vector<double> expected;
    };
    // For four cylinders, a short list is filled up with the neutral factor 1.0 and a long one is
    // cut after the fourth entry. An empty list stays empty instead of becoming four ones.
    const Case cases[] = {
        {{0.95, 1.05}, {0.95, 1.05, 1.0, 1.0}},
        {{1.0, 1.01, 1.02, 1.03, 1.04, 1.05}, {1.0, 1.01, 1.02, 1.03}},
        {nlohmann::json::array(), {}},
    };
    for (const Case& c : cases) {
        auto doc = cycleTestEngineJson();
        doc["cylinder_exhaust_variation"] = c.values;
        EXPECT_EQ(OttoCycle(cycleTestEngine(doc), false).getCylinderExhaustVariation(), c.expected)
            << c.values.dump();
    }
    // The loader refuses it first; a document changed after loading still meets the model's own check.
    auto doc = cycleTestEngineJson();
    doc["cylinder_exhaust_variation"] = {1.0, 1.0, 0.8};
    EXPECT_ANY_THROW(cycleTestEngine(doc));
    EngineConfig engine = cycleTestEngine();
    // Writing the array into an already loaded configuration gets past the loader's refusal, so
    // the constructor's own range check is reached. The index in its message counts from zero: [2]
    // is the third factor, 0.8.
    engine.createNestedKey("cylinder_exhaust_variation", nlohmann::json{1.0, 1.0, 0.8});
    EXPECT_EQ(constructionError(engine),
              "cylinder_exhaust_variation[2] = 0.800000 outside valid range [0.85, 1.15]");
}

TEST(OttoCycleConstruction, CranktrainIsBuiltOnlyWhenEnabledAndItsSettingsAreChecked) {
    auto doc = cycleTestEngineJson();
    doc["mechanical"]["piston_mass_kg"] = 0.3;
    doc["mechanical"]["connecting_rod_mass_kg"] = 0.6;
    EngineConfig disabled = cycleTestEngine(doc);
    disabled.set("cranktrain_dynamics.angular_resolution_deg", 20.0);  // the loader refuses it; ignored while disabled
    // The document has no enabled flag for the crank train, so no object is built and the unusable
    // resolution raises no error.
    EXPECT_EQ(OttoCycle(disabled, false).getCranktrainDynamics(), nullptr);

    doc["cranktrain_dynamics"]["enabled"] = true;
    // Loading needs a valid resolution; the bad values are set afterwards to reach the model's
    // checks.
    doc["cranktrain_dynamics"]["angular_resolution_deg"] = 1.0;
    EngineConfig engine = cycleTestEngine(doc);
    engine.set("cranktrain_dynamics.angular_resolution_deg", 11.0);
    EXPECT_EQ(constructionError(engine), "angular_resolution_deg must be (0, 10]");
    // Put back in range first, so that the inertia is the one remaining fault and its message is
    // the one reported.
    engine.set("cranktrain_dynamics.angular_resolution_deg", 1.0);
    engine.set("cranktrain_dynamics.total_rotating_inertia_kgm2", 2.5);
    EXPECT_EQ(constructionError(engine), "total_rotating_inertia_kgm2 must be [-1, 2] or -1 for auto");
    engine.set("cranktrain_dynamics.total_rotating_inertia_kgm2", 0.3);
    const OttoCycle cycle(engine, false);
    // ASSERT ends the test on a null pointer, which the next line would otherwise dereference.
    ASSERT_NE(cycle.getCranktrainDynamics(), nullptr);
    // A stated inertia is used as given; -1 is the value that asks for an automatic one.
    EXPECT_DOUBLE_EQ(cycle.getCranktrainDynamics()->rotatingInertia(), 0.3);
}

TEST(OttoCycleConstruction, DetailedModeBuildsTheBurnModelTheKeysAsk) {
    auto doc = cycleTestEngineJson();
    EXPECT_EQ(OttoCycle(cycleTestEngine(doc), true).getDetailedSimulation()->getBurnRateProvider(), nullptr);
    doc["combustion"]["model"] = "auto";
    // Asking for "auto" is not enough: without a tumble ratio there is still no burn-rate
    // provider. Adding the ratio below is what makes the model build one.
    EXPECT_EQ(OttoCycle(cycleTestEngine(doc), true).getDetailedSimulation()->getBurnRateProvider(), nullptr);
    doc["combustion"]["tumble_ratio"] = 1.8;
    EXPECT_NE(OttoCycle(cycleTestEngine(doc), true).getDetailedSimulation()->getBurnRateProvider(), nullptr);

    doc["combustion"]["burn_duration_deg"] = 45.0;
    doc["thermal"]["wall_temperature_K"] = 480.0;
    doc["knock"]["enabled"] = false;
    const OttoCycle cycle(cycleTestEngine(doc), true);
    const auto& cfg = cycle.getDetailedSimulation()->getConfig();
    EXPECT_DOUBLE_EQ(cfg.burnDuration, 45.0);
    // The single wall temperature is spread over several surfaces by fixed offsets: from 480 K,
    // entry 1 is 50 K hotter and entry 2 is 25 K cooler.
    EXPECT_DOUBLE_EQ(cfg.wallTemperatures[1], 530.0);
    EXPECT_DOUBLE_EQ(cfg.wallTemperatures[2], 455.0);
    EXPECT_FALSE(cfg.knockEnabled);
    // No knock.fuel_ron is given, so the octane number comes from the fuel's RON of 95, not its
    // AKI of 91. It is filled in even with knock switched off.
    EXPECT_DOUBLE_EQ(cfg.knockOctaneNumber, 95.0);
    // The unedited document states no burn duration, which leaves the default of 60 degrees.
    EXPECT_DOUBLE_EQ(OttoCycle(cycleTestEngine(), true).getDetailedSimulation()->getConfig().burnDuration, 60.0);
    // In simple mode the getter returns null, so callers must check the mode or the pointer before
    // using it.
    EXPECT_EQ(OttoCycle(cycleTestEngine(), false).getDetailedSimulation(), nullptr);
}
