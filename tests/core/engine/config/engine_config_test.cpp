/*
 * Checks how an engine definition turns a dotted-key JSON document into the SI values, fuel,
 * compression ratio and variable-compression settings that callers read. The tests start from a
 * known-good document, edit keys and build an EngineConfig from the result; that constructor
 * applies the rules and throws ConfigException, while the default constructor accepts an empty
 * definition. Edits made to a built definition are not checked until validate() is called, so the
 * getters have to cope with values the loader would refuse. Expected numbers are worked out by
 * hand or are the defaults a getter supplies for an absent key.
 */
#include "core/engine/config/engine_config.hpp"
#include "engine_test_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

using velmok::core::engine::EngineConfig;
using velmok::core::engine::VcrConfig;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;
using json = nlohmann::json;

namespace {

// Puts the value into a fresh valid document, replacing the key or adding it with its parent
// section, and builds the definition from that. A refused value therefore throws from inside this
// call, which is why tests can wrap it directly in EXPECT_THROW.
EngineConfig withKey(const std::string& key, const json& value) {
    Config doc = validEngineDocument();
    doc.createNestedKey(key, value);
    return EngineConfig(doc);
}

TEST(EngineDefinition, GettersConvertToSI) {
    const EngineConfig e(validEngineDocument());
    EXPECT_EQ(e.getName(), "Test Four");
    // Lengths are stated in millimetres and read in metres, so a bore of 86 mm comes back as
    // 0.086.
    EXPECT_DOUBLE_EQ(e.getBore(), 0.086);
    EXPECT_DOUBLE_EQ(e.getStroke(), 0.086);
    EXPECT_EQ(e.getCylinderCount(), 4);
    EXPECT_DOUBLE_EQ(e.getConnectingRodLength(), 0.140);
    EXPECT_DOUBLE_EQ(e.getIntakeValveDiameter(), 0.034);
    EXPECT_DOUBLE_EQ(e.getExhaustValveDiameter(), 0.029);
    EXPECT_NEAR(e.getIntakeCamDuration(), 250.0 * M_PI / 180.0, 1e-12);
    EXPECT_EQ(e.getIntakeValvesPerCylinder(), 1);
    EXPECT_EQ(e.getExhaustValvesPerCylinder(), 1);
    EXPECT_EQ(e.getFuelType(), "gasoline");
    EXPECT_FALSE(e.isDiesel());
    EXPECT_DOUBLE_EQ(e.getCombustionEfficiency(), 0.95);
    EXPECT_DOUBLE_EQ(e.getIgnitionTimingBTDC(), 20.0);
    EXPECT_FALSE(e.isEgrEnabled());
    EXPECT_DOUBLE_EQ(e.getEgrRate(), 0.0);
    // Speeds go from rpm to rad/s by 2*pi/60, rounded to nine digits: 800 rpm is about 83.78
    // rad/s. EXPECT_DOUBLE_EQ allows four units in the last place, so the getter has to use this
    // same rounded factor; the exact one would fail here.
    EXPECT_DOUBLE_EQ(e.getIdleSpeed(), 800 * 0.104719755);
    EXPECT_DOUBLE_EQ(e.getRedlineSpeed(), 7000 * 0.104719755);
    // The document states no layout; four cylinders without one read as inline.
    EXPECT_EQ(e.getLayoutString(), "inline");
    EXPECT_EQ(e.getFiringOrder(), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_DOUBLE_EQ(e.getCompressionRatio(), 10.0);
    // Ambient defaults when the environment section is absent.
    EXPECT_FALSE(e.altitude_m);
    EXPECT_FALSE(e.ambient_pressure_Pa);
    EXPECT_DOUBLE_EQ(e.ambient_temperature_K, 298.15);
    EXPECT_DOUBLE_EQ(e.relative_humidity, 0.0);
    EXPECT_EQ(e.correction_standard, "NONE");
}

TEST(EngineDefinition, OddValueKinds) {
    // The rules refuse a value of the wrong kind at load; on a definition
    // edited afterwards the getters fall back to their defaults.
    EXPECT_THROW(withKey("valvetrain.intake_valves_per_cylinder", true), ConfigException);
    EXPECT_THROW(withKey("egr.enabled", 1), ConfigException);
    EXPECT_TRUE(withKey("egr.enabled", true).isEgrEnabled());
    // Editing a built definition runs no rules, so these three values of the wrong kind get in and
    // reach the getters.
    EngineConfig edited(validEngineDocument());
    edited.createNestedKey("combustion.efficiency", true);
    edited.createNestedKey("egr.enabled", 1);
    edited.createNestedKey("valvetrain.intake_valves_per_cylinder", true);
    EXPECT_DOUBLE_EQ(edited.getCombustionEfficiency(), 0.95);
    EXPECT_FALSE(edited.isEgrEnabled());
    EXPECT_EQ(edited.getIntakeValvesPerCylinder(), 1);
    // The fuel type is compared with its case, so the capitalised word loads without error but
    // counts as spark ignition.
    EXPECT_FALSE(withKey("fuel.type", "Diesel").isDiesel());

    Config doc = validEngineDocument();
    // A fractional count is cut to its whole part, not rounded: 4.7 gives 4, which still matches
    // the four-entry firing order.
    doc.createNestedKey("geometry.cylinders", 4.7);
    EXPECT_EQ(EngineConfig(doc).getCylinderCount(), 4);
}

TEST(EngineDefinition, AmbientSettingsReadAfterValidation) {
    Config doc = validEngineDocument();
    doc.createNestedKey("environment", json::parse(R"({"altitude_m": 1600, "ambient_pressure_Pa": 83500,
        "ambient_temperature_K": 288.5, "relative_humidity": 0.55, "correction_standard": "SAE"})"));
    const EngineConfig e(doc);
    // Altitude and pressure are optionals that stay empty when absent, hence the dereference;
    // temperature and humidity are plain numbers with defaults.
    EXPECT_DOUBLE_EQ(*e.altitude_m, 1600);
    EXPECT_DOUBLE_EQ(*e.ambient_pressure_Pa, 83500);
    EXPECT_DOUBLE_EQ(e.ambient_temperature_K, 288.5);
    // A temperature written as text is refused, not replaced by the default.
    doc.createNestedKey("environment.ambient_temperature_K", "hot");
    // The braces matter: as a statement, EngineConfig(doc) would declare a new default-built
    // variable named doc, which checks nothing and never throws.
    EXPECT_THROW(EngineConfig{doc}, ConfigException);
    // The definition built earlier keeps its own values; the later edit of doc does not reach it.
    EXPECT_DOUBLE_EQ(e.relative_humidity, 0.55);
    EXPECT_EQ(e.correction_standard, "SAE");
    // A copy carries the ambient settings.
    const EngineConfig copy = e;
    EXPECT_DOUBLE_EQ(*copy.altitude_m, 1600);
}

// Layout words are matched without regard to case, and Vee and boxer are further names for v and
// flat. A refused word is quoted in the message as it was written.
TEST(EngineDefinition, LayoutWords) {
    struct Case {
        json layout;
        const char* expected;
    };
    for (const auto& c : {Case{"Vee", "v"}, Case{"BOXER", "flat"}, Case{"Inline", "inline"},
                          Case{"v", "v"}, Case{"Flat", "flat"}}) {
        EXPECT_EQ(withKey("geometry.layout", c.layout).getLayoutString(), c.expected);
    }
    try {
        withKey("geometry.layout", "W");
        // Reached only when the constructor accepts the word; without this line a missing
        // exception would let the test pass unnoticed.
        FAIL();
    } catch (const ConfigException& e) {
        EXPECT_STREQ(e.what(), "geometry.layout must be single, inline, v or flat (got 'W')");
    }
    Config single = validEngineDocument();
    single.set("geometry.cylinders", 1.0);
    // The firing order has to shrink with the cylinder count, as its length must equal the count,
    // or the load would fail before the layout is read. With no layout stated, one cylinder reads
    // as single.
    single.createNestedKey("geometry.firing_order", json::array({1}));
    EXPECT_EQ(EngineConfig(single).getLayoutString(), "single");
}

// An empty definition has fallbacks for name and fuel but none for the bore, so reading it throws,
// and validate() refuses the definition as a whole.
TEST(EngineDefinition, DefaultDefinition) {
    const EngineConfig e;
    EXPECT_EQ(e.getName(), "Unnamed Engine");
    EXPECT_EQ(e.getFuelType(), "gasoline");
    EXPECT_FALSE(e.isDiesel());
    EXPECT_THROW(e.getBore(), ConfigException);
    EXPECT_THROW(e.validate(), ConfigException);
}

TEST(CompressionRatio, FromPartsMatchesAHandCalculation) {
    // Bore 86, stroke 86, deck 0.5, chamber 45 cc, dish 5 cc, gasket 0.8 mm x 87 mm:
    // swept 499.56 cc; clearance 2.904 + 45 + 5 + 4.756 = 57.66 cc; ratio 9.664.
    Config doc = validEngineDocument();
    doc.remove("geometry.compression_ratio");
    doc.createNestedKey("geometry.compression_ratio_from_parts", json::parse(R"({
        "bore_mm": 86, "stroke_mm": 86, "deck_height_mm": 0.5, "head_chamber_cc": 45,
        "piston_dish_dome_cc": 5, "gasket_thickness_mm": 0.8, "gasket_bore_mm": 87})"));
    const EngineConfig e(doc);
    // Working in centimetres gives volumes in cc directly: the 0.5 mm deck becomes 0.05 and the
    // 0.8 mm gasket 0.08.
    const double swept = M_PI / 4 * 8.6 * 8.6 * 8.6;
    const double clearance = M_PI / 4 * 8.6 * 8.6 * 0.05 + 45 + 5 + M_PI / 4 * 8.7 * 8.7 * 0.08;
    EXPECT_NEAR(e.getCompressionRatio(), (swept + clearance) / clearance, 1e-9);
    EXPECT_NEAR(e.getCompressionRatio(), 9.66, 0.01);

    // The parts block wins over a stated ratio.
    doc.set("geometry.compression_ratio", 17.0);
    EXPECT_NEAR(EngineConfig(doc).getCompressionRatio(), 9.66, 0.01);

    // Missing deck and dish read as 0.
    doc.remove("geometry.compression_ratio_from_parts.deck_height_mm");
    doc.remove("geometry.compression_ratio_from_parts.piston_dish_dome_cc");
    // With deck and dish gone the clearance is 45 + 4.756 = 49.756 cc, so the ratio rises to about
    // 11.04.
    const double c2 = 45 + M_PI / 4 * 8.7 * 8.7 * 0.08;
    EXPECT_NEAR(EngineConfig(doc).getCompressionRatio(), (swept + c2) / c2, 1e-9);
}

TEST(VariableCompression, DefaultsAndReading) {
    const VcrConfig off = EngineConfig(validEngineDocument()).getVcrConfig();
    EXPECT_FALSE(off.enabled);
    EXPECT_DOUBLE_EQ(off.min_cr, 8);
    EXPECT_DOUBLE_EQ(off.max_cr, 14);
    // Only true switches it on; a 1 or a "true" is refused on load rather than read as off.
    for (const json& notBool : {json(1), json("true")}) {
        EXPECT_THROW(withKey("vcr", json{{"enabled", notBool}, {"min_cr", 9}}), ConfigException);
    }
    const VcrConfig v =
        withKey("vcr", json::parse(R"({"enabled": true, "min_cr": 9, "max_cr": 13,
                                        "strategy": "knock_reactive", "mechanism": "multi_link",
                                        "min_stroke_mm": 80, "max_stroke_mm": 90})"))
            .getVcrConfig();
    EXPECT_TRUE(v.enabled);
    // The block states no load ratios, so low load takes max_cr and high load min_cr as stated in
    // the block, not the built-in 14 and 8.
    EXPECT_DOUBLE_EQ(v.low_load_cr, 13);
    EXPECT_DOUBLE_EQ(v.high_load_cr, 9);
    EXPECT_EQ(v.strategy, VcrConfig::kStrategyKnockReactive);
    EXPECT_EQ(v.mechanism, VcrConfig::kMechanismMultiLink);
    EXPECT_DOUBLE_EQ(v.transition_load, 0.5);
    EXPECT_DOUBLE_EQ(v.knock_cr_step, 0.5);
    EXPECT_DOUBLE_EQ(v.recovery_rate_cr_per_cycle, 0.02);
    // Names match exactly: another case is no name of the list, refused rather than run as fixed.
    EXPECT_THROW(withKey("vcr", json::parse(R"({"enabled": true, "strategy": "Load_Map"})")), ConfigException);
    EXPECT_EQ(withKey("vcr", json::parse(R"({"enabled": true, "strategy": "load_map"})"))
                  .getVcrConfig()
                  .strategy,
              VcrConfig::kStrategyLoadMap);
}

TEST(FuelSelection, FromKeysDieselAndKnockOctane) {
    Config doc = validEngineDocument();
    doc.set("fuel.octane_aki", 91.0);
    doc.set("fuel.octane_ron", 96.0);
    auto f = EngineConfig(doc).getFuelProperties();
    EXPECT_EQ(f.name, "gasoline");
    EXPECT_DOUBLE_EQ(f.density_kg_per_L, 0.74);
    EXPECT_DOUBLE_EQ(f.octane_aki, 91);
    EXPECT_DOUBLE_EQ(*f.octane_ron, 96);
    // The motor octane stays empty when it is not stated; it is not worked out from the other two,
    // which would give 2 x 91 - 96 = 86.
    EXPECT_FALSE(f.octane_mon);

    // An octane outside 0..140 is refused with the definition.
    doc.set("fuel.octane_ron", 150.0);
    EXPECT_THROW(EngineConfig{doc}, ConfigException);

    const auto d = EngineConfig(validDieselDocument()).getFuelProperties();
    EXPECT_EQ(d.name, "Diesel #2");
    EXPECT_DOUBLE_EQ(d.cetane_number, 50);
    Config d2 = validDieselDocument();
    d2.set("fuel.cetane_number", 45.0);
    // For this diesel the cetane key takes effect but the density key does not: 0.9 is stated and
    // 0.835 comes back.
    d2.set("fuel.density_kg_per_L", 0.9);
    EXPECT_DOUBLE_EQ(EngineConfig(d2).getFuelProperties().cetane_number, 45);
    EXPECT_DOUBLE_EQ(EngineConfig(d2).getFuelProperties().density_kg_per_L, 0.835);

    // Research octane the knock model gets from the fuel type alone. Names match with their case,
    // so e85 gives 108 while E85 falls back to 95, the same figure as plain gasoline.
    struct Case {
        const char* type;
        double ron;
    };
    for (const auto& c : {Case{"gasoline87", 91}, Case{"pump_gas", 91}, Case{"gasoline89", 93},
                          Case{"gasoline", 95}, Case{"gasoline93", 97}, Case{"e85", 108},
                          Case{"methanol", 108.7}, Case{"E85", 95}, Case{"diesel", 95}}) {
        Config k = validEngineDocument();
        k.set("fuel.type", std::string(c.type));
        // Changing the type alone would be refused, since the spark-ignition document's ratio of
        // 10 lies below the diesel minimum of 14; the whole document is swapped instead.
        if (std::string(c.type) == "diesel") k = validDieselDocument();
        EXPECT_DOUBLE_EQ(EngineConfig(k).getKnockFuelRON(), c.ron) << c.type;
    }
    // Order of precedence for the knock octane: knock.fuel_ron, then fuel.octane_ron, then the
    // figure for the fuel type.
    Config both = validEngineDocument();
    both.set("fuel.octane_ron", 99.0);
    EXPECT_DOUBLE_EQ(EngineConfig(both).getKnockFuelRON(), 99.0);
    both.set("knock.fuel_ron", 101.0);
    EXPECT_DOUBLE_EQ(EngineConfig(both).getKnockFuelRON(), 101.0);
}

TEST(FuelSelection, FileWinsOverTheKeys) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmok_engine_fuel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "f.json").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(path) << R"({"name": "From File", "density_kg_per_L": 0.70,
        "stoichiometric_afr": 14.0, "lower_heating_value_J_per_kg": 44e6, "octane_aki": 90,
        "octane_ron": 100})";
    Config doc = validDieselDocument();
    doc.set("fuel.properties_file", path);
    const EngineConfig e(doc);
    EXPECT_EQ(e.getFuelProperties().name, "From File");
    // The file's octane never reaches the knock model.
    EXPECT_DOUBLE_EQ(e.getKnockFuelRON(), 95.0);
    std::filesystem::remove_all(dir);
    // The getter opens the file when it is called and keeps no copy from the earlier call, so
    // deleting the file makes the same definition throw.
    EXPECT_THROW(e.getFuelProperties(), std::runtime_error);
}

}  // namespace
