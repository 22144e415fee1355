/*
 * Checks the rules an engine document must pass at load, by breaking one setting at a time and
 * comparing the outcome. An edit is applied to a fresh valid petrol or diesel document,
 * firstFailure() builds an EngineConfig from it, and the exception text or the word "accepted" is
 * what the tests compare. Most tables pin the full message, because key, limits, unit and
 * offending value are what a user has to work from. Changing a limit or the wording in the rules
 * therefore means changing the strings here, and changing the order of the rules can change which
 * message appears first.
 */
#include "core/engine/config/engine_config.hpp"
#include "engine_test_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <sstream>
#include <limits>
#include <string>

using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;
using json = nlohmann::json;

namespace {

// Turns a load into a comparable string. Validation stops at its first broken rule, so there is
// one message even when several settings are wrong. Only ConfigException is caught: an exception
// of another kind escapes and fails the test, so a rule that throws the wrong type is noticed.
std::string firstFailure(const Config& doc) {
    try {
        EngineConfig e(doc);
    } catch (const ConfigException& e) {
        return e.what();
    }
    return "accepted";
}

// One row of a table: the edit is run on a fresh document and the resulting message is compared
// with the expected one.
struct BrokenCase {
    const char* label;
    std::function<void(Config&)> edit;
    std::string expected;  // exact message, or a prefix when it ends with "..."
    // Selects the diesel base document, whose ranges for compression ratio and redline differ. It
    // comes last with a default so that spark-ignition rows can leave it out.
    bool diesel = false;
};

// Compares a message in full, or up to the dots when the expected text ends with three of them.
// With "must be a whole number between..." the text after "between" is free. A message shorter
// than the prefix fails as well, since substr then returns just what there is. The full message is
// printed in the prefix case because the comparison itself shows only the cut text.
void expectMessage(const std::string& actual, const std::string& expected, const char* label) {
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        const std::string prefix = expected.substr(0, expected.size() - 3);
        EXPECT_EQ(actual.substr(0, prefix.size()), prefix) << label << "\n" << actual;
    } else {
        EXPECT_EQ(actual, expected) << label;
    }
}

// Returns an edit to be run later. The capture is by copy because the lambda outlives this call;
// the key is copied as a pointer, so it has to be a string literal or something else that lives as
// long as the table. The value is stored as a double.
auto setNum(const char* key, double v) {
    return [=](Config& c) { c.set(key, v); };
}
// Like setNum, but keeps the JSON kind of the value, which the rows need for arrays, whole
// sections, strings and integers too large for a double to hold exactly.
auto setJson(const char* key, json v) {
    return [=](Config& c) { c.createNestedKey(key, v); };
}
auto drop(const char* key) {
    return [=](Config& c) { c.remove(key); };
}

TEST(EngineRules, FirstBrokenRuleIsReportedExactly) {
    // The first row breaks two rules, an unknown key and a bore of 10 mm, and expects the unknown
    // key to be reported: a misspelt key has to surface before any range does. In the displacement
    // row, 86 mm x 86 mm x 4 cylinders gives 1.998 L, so a stated 2.1 L is about 5 % off. The
    // compression rows show the range following the fuel: 20 is too high for spark ignition and 10
    // too low for a diesel.
    const BrokenCase cases[] = {
        {"unknown key first", [](Config& c) { c.set("geometry.bore", 86.0); c.set("geometry.bore_mm", 10.0); },
         "Unrecognised engine config key: 'geometry.bore' (did you mean 'geometry.bore_mm'?). An "
         "unrecognised key has no effect on the simulation; see "
         "docs/user_guide/engine_configuration.md for the keys that do."},
        {"missing bore", drop("geometry.bore_mm"),
         "[Config] require failed: configuration key not found | Key: geometry.bore_mm | First "
         "missing component: bore_mm | Available top-level keys: fuel, geometry, name, "
         "operating_limits, valvetrain | Hint: check for typos in the dotted key path or add the "
         "value to the configuration."},
        {"missing ratio", drop("geometry.compression_ratio"),
         "[Config] require failed: configuration key not found | Key: geometry.compression_ratio..."},
        {"bank rule", setJson("cylinder_balance", json::object({{"quality_preset", "production"}})),
         "geometry.layout is required with a cylinder_balance block: its per-cylinder variation is "
         "laid out by bank (single, inline, v or flat)"},
        {"17 cylinders", setNum("geometry.cylinders", 17),
         "geometry.cylinders must be at least 1 and at most 16 (got 17)"},
        {"0 cylinders", setNum("geometry.cylinders", 0), "geometry.cylinders must be at least 1 and at most 16 (got 0)"},
        {"bore", setNum("geometry.bore_mm", 160), "geometry.bore_mm must be at least 50 mm and at most 150 mm (got 160 mm)"},
        {"SI ratio 20", setNum("geometry.compression_ratio", 20), "geometry.compression_ratio must be at least 6 and at most 18 (got 20)"},
        {"diesel ratio 10", setNum("geometry.compression_ratio", 10), "geometry.compression_ratio must be at least 14 and at most 24 (got 10)", true},
        {"rod", setNum("geometry.connecting_rod_length_mm", 90), "geometry.connecting_rod_length_mm must be at least 100 mm and at most 250 mm (got 90 mm)"},
        {"displacement", setNum("geometry.displacement_L", 2.1),
         "geometry.displacement_L is 2.100 L but bore, stroke and cylinder count give 1.998 L; the "
         "simulation uses the geometry. Correct or remove displacement_L."},
        {"firing order length", setJson("geometry.firing_order", json::array({1, 3, 2})),
         "Firing order must have exactly 4 entries"},
        {"valve diameter", setNum("valvetrain.intake_valve_diameter_mm", 61), "valvetrain.intake_valve_diameter_mm must be at least 20 mm and at most 60 mm (got 61 mm)"},
        {"lift 3 mm", setNum("valvetrain.intake_valve_lift_mm", 3), "valvetrain.intake_valve_lift_mm must be at least 4 mm and at most 25 mm (got 3 mm)"},
        {"SI lobe separation", setNum("valvetrain.lobe_separation_angle_deg", 126), "valvetrain.lobe_separation_angle_deg must be at least 100 cam degrees and at most 125 cam degrees (got 126 cam degrees)"},
        {"missing fuel type", drop("fuel.type"), "[Config] require failed: configuration key not found | Key: fuel.type..."},
        {"heating value", setNum("fuel.lower_heating_value_J_per_kg", 5e6), "fuel.lower_heating_value_J_per_kg must be at least 1e+07 J/kg and at most 1.3e+08 J/kg (got 5e+06 J/kg)"},
        {"burn duration", setNum("combustion.burn_duration_deg", 95), "combustion.burn_duration_deg must be at least 30 and at most 90 (got 95)"},
        {"wall temperature", setNum("thermal.wall_temperature_K", 700), "thermal.wall_temperature_K must be at least 400 K and at most 600 K (got 700 K)"},
        {"SI redline 3000", setNum("operating_limits.redline_rpm", 3000), "operating_limits.redline_rpm must be at least 4000 rpm and at most 9000 rpm (got 3000 rpm)"},
        {"diesel redline 6000", setNum("operating_limits.redline_rpm", 6000), "operating_limits.redline_rpm must be at least 2500 rpm and at most 5500 rpm (got 6000 rpm)", true},
        {"peak pressure", setNum("operating_limits.max_cylinder_pressure_bar", 300), "operating_limits.max_cylinder_pressure_bar must be at least 80 bar and at most 250 bar (got 300 bar)"},
        {"idle above redline", [](Config& c) { c.set("operating_limits.idle_rpm", 1500.0); c.set("operating_limits.redline_rpm", 4000.0); }, "accepted"},
    };
    for (const auto& c : cases) {
        // A new document for each row keeps one edit from leaking into the next.
        Config doc = c.diesel ? validDieselDocument() : validEngineDocument();
        c.edit(doc);
        expectMessage(firstFailure(doc), c.expected, c.label);
    }
}

TEST(EngineRules, BoundariesAndDieselRanges) {
    struct Case {
        const char* key;
        double value;
        bool diesel;
        bool accepted;
    };
    // Values on and just beyond the limits. The long number is the displacement in litres from
    // bore, stroke and four cylinders; the factors on it bracket the tolerance, with 0.82 % over
    // accepted and 1.02 % over or under refused. A displacement of 0 is refused, not read as "not
    // stated". A centreline of 96 passes for a diesel and fails for spark ignition, so one value
    // tests both ranges.
    const Case cases[] = {
        {"geometry.compression_ratio", 20, true, true},   {"geometry.compression_ratio", 10, false, true},
        {"geometry.compression_ratio", 18, false, true},  {"geometry.compression_ratio", 18.01, false, false},
        {"geometry.displacement_L", 2.015 * 1.9982288568717088 / 2.0, false, true},
        {"geometry.displacement_L", 0.0, false, false},   {"geometry.displacement_L", -2.0, false, false},
        {"geometry.displacement_L", 1.0082 * 1.9982288568717088, false, true},
        {"geometry.displacement_L", 1.0102 * 1.9982288568717088, false, false},
        {"geometry.displacement_L", 0.9898 * 1.9982288568717088, false, false},
        {"valvetrain.lobe_separation_angle_deg", 120, true, true},
        // A factory spark-ignition cam on 121 deg, installed straight up.
        {"valvetrain.lobe_separation_angle_deg", 121, false, true},
        {"valvetrain.intake_centerline_deg", 121, false, true},
        {"valvetrain.lobe_separation_angle_deg", 125.5, false, false},
        {"valvetrain.intake_centerline_deg", 130.5, false, false},
        {"valvetrain.intake_centerline_deg", 96, true, true},
        {"valvetrain.intake_centerline_deg", 96, false, false},
        {"mechanical.reciprocating_mass_fraction", 0, false, true},
        {"operating_limits.idle_rpm", 500, false, true},
    };
    for (const auto& c : cases) {
        Config doc = c.diesel ? validDieselDocument() : validEngineDocument();
        doc.set(c.key, c.value);
        // This table compares the outcome alone, not the message, so a refused row would also pass
        // if another rule refused it.
        EXPECT_EQ(firstFailure(doc) == "accepted", c.accepted) << c.key << " " << c.value;
    }
    // A fuel type that is a number passes the require rule and counts as spark ignition.
    Config numericType = validEngineDocument();
    numericType.createNestedKey("fuel.type", 3);
    EXPECT_EQ(firstFailure(numericType), "accepted");
    EXPECT_FALSE(EngineConfig(numericType).isDiesel());
    // Layout lifts the bank rule, as do explicit multipliers or a single cylinder.
    Config balanced = validEngineDocument();
    balanced.createNestedKey("cylinder_balance", json::object({{"quality_preset", "production"}}));
    balanced.set("geometry.layout", std::string("inline"));
    EXPECT_EQ(firstFailure(balanced), "accepted");
    // The layout goes first, so that the multipliers alone have to satisfy the rule. There is one
    // for each of the four cylinders.
    balanced.remove("geometry.layout");
    balanced.createNestedKey("cylinder_balance.custom_multipliers", json::array({1, 1, 1, 1}));
    EXPECT_EQ(firstFailure(balanced), "accepted");
}

TEST(EngineRules, CompressionRatioFromPartsFailures) {
    // Builds a document whose ratio comes from parts. The stated ratio is removed, and the given
    // members are laid over a base block that is valid as it stands: it has no deck or dish, which
    // read as 0, and gives about 11.04.
    auto withParts = [](json parts) {
        Config doc = validEngineDocument();
        doc.remove("geometry.compression_ratio");
        json base = json::parse(R"({"bore_mm": 86, "stroke_mm": 86, "head_chamber_cc": 45,
                                     "gasket_thickness_mm": 0.8, "gasket_bore_mm": 87})");
        // update() replaces members that exist and adds those that do not, so a case names just
        // what it changes; an empty object leaves the base as it is.
        base.update(parts);
        doc.createNestedKey("geometry.compression_ratio_from_parts", base);
        return doc;
    };
    EXPECT_EQ(firstFailure(withParts(json::object())), "accepted");
    // 45 cc chamber + 4.756 cc gasket - 60 cc dome = -10.244 cc.
    EXPECT_EQ(firstFailure(withParts({{"piston_dish_dome_cc", -60}})),
              "geometry.compression_ratio_from_parts produced an invalid compression ratio: "
              "calculateDetailedCompressionRatio: total clearance volume must be positive, got "
              "-1.02443e-05 m\xC2\xB3 (check piston dome volume - large dome may exceed other "
              "volumes)");
    // The gasket must be above 0 while the deck height may be 0, hence "above" in this message and
    // "at least" in the next.
    EXPECT_EQ(firstFailure(withParts({{"gasket_thickness_mm", 0}})),
              "geometry.compression_ratio_from_parts.gasket_thickness_mm must be above 0 mm (got 0 mm)");
    EXPECT_EQ(firstFailure(withParts({{"deck_height_mm", -1}})),
              "geometry.compression_ratio_from_parts.deck_height_mm must be at least 0 mm (got -1 mm)");
    // 10 cc chamber: (499.56 + 14.756) / 14.756 = 34.86, far above the spark-ignition limit.
    EXPECT_EQ(firstFailure(withParts({{"head_chamber_cc", 10}})),
              "geometry.compression_ratio_from_parts produced compression ratio 34.855104 which is "
              "outside the allowed range [6.000000, 18.000000]");
    // update() cannot take a member away, so the chamber is removed from the finished document.
    Config noChamber = withParts(json::object());
    noChamber.remove("geometry.compression_ratio_from_parts.head_chamber_cc");
    // Missing, a member of the block is a missing required key like any other.
    expectMessage(firstFailure(noChamber),
                  "[Config] require failed: configuration key not found | Key: "
                  "geometry.compression_ratio_from_parts.head_chamber_cc | First missing component: head_chamber_cc...",
                  "missing chamber");
}

// Faults mended beyond the plain rules: each is refused at load with a plain sentence.
TEST(EngineRules, MendedRefusals) {
    // Several rows hold values that pass a simple check on their own and fail in combination: a
    // stroke of 145 mm with a rod of 140 mm, or a vcr minimum of 13 with a maximum of 9. The huge
    // and infinite counts must be refused before conversion, because C++ leaves the conversion of
    // a double outside the int range undefined. A NaN bore needs care too: comparisons with NaN
    // are false, so a test for "below the minimum or above the maximum" would let it through.
    const BrokenCase cases[] = {
        {"repeated cylinder", setJson("geometry.firing_order", json::array({1, 3, 3, 2})),
         "Firing order must list every cylinder number from 1 to 4 exactly once"},
        {"cylinder out of range", setJson("geometry.firing_order", json::array({1, 3, 5, 2})),
         "Firing order must list every cylinder number from 1 to 4 exactly once"},
        {"zero-based order", setJson("geometry.firing_order", json::array({0, 2, 3, 1})),
         "Firing order must list every cylinder number from 1 to 4 exactly once"},
        {"ecu error", setJson("ecu", json::parse(R"({"ignition": {"knock_retard": {"max_retard_deg": 8}}})")),
         "ecu.ignition.timing_map: missing: an ecu.ignition section needs it"},
        {"ecu map error", setJson("ecu", json::parse(R"({"boost": {"target_map": {"rpm_axis": [2000, 1000], "boost_kPa": [1, 2]}}})")),
         "ecu.boost.target_map.rpm_axis[1]: the axis must be strictly ascending (got 1000 after 2000)"},
        {"ecu wrong kind", setJson("ecu", json::parse(R"({"phi_peak": "0.9"})")),
         "ecu.phi_peak: must be a number, but is string"},
        {"humidity as percent", setNum("environment.relative_humidity", 55),
         "environment.relative_humidity must be a fraction from 0 to 1 (got 55); write a "
         "relative humidity of 55 % as 0.55"},
        {"negative humidity", setNum("environment.relative_humidity", -0.1),
         "environment.relative_humidity must be a fraction from 0 to 1 (got -0.1)..."},
        {"vcr ratio outside rules", setJson("vcr", json::parse(R"({"enabled": true, "min_cr": 5, "max_cr": 14})")),
         "vcr.min_cr must be at least 6 and at most 18 (got 5)"},
        {"vcr spark-ignition ratio on a diesel", setJson("vcr", json::parse(R"({"enabled": true, "min_cr": 12, "max_cr": 20})")),
         "vcr.min_cr must be at least 14 and at most 24 (got 12)", true},
        {"vcr min above max", setJson("vcr", json::parse(R"({"enabled": true, "min_cr": 13, "max_cr": 9})")),
         "vcr.min_cr must be less than vcr.max_cr (got 13 and 9)"},
        {"multi-link without strokes", setJson("vcr", json::parse(R"({"enabled": true, "mechanism": "multi_link"})")),
         "vcr.mechanism multi_link needs positive stroke limits with vcr.min_stroke_mm not above "
         "vcr.max_stroke_mm (got 0 and 0 mm)"},
        {"huge cylinder count", setJson("geometry.cylinders", 1e12),
         "geometry.cylinders must be a whole number between -2147483648 and 2147483647 (got 1000000000000.0)"},
        {"huge unsigned valve count", setJson("valvetrain.intake_valves_per_cylinder", json(std::uint64_t{18446744073709551615u})),
         "valvetrain.intake_valves_per_cylinder must be a whole number between -2147483648 and 2147483647 (got 18446744073709551615)"},
        {"huge firing order entry", setJson("geometry.firing_order", json::array({1, 3, 4, 3e10})),
         "geometry.firing_order must be a whole number between..."},
        {"infinite muffler chambers", setJson("exhaust.muffler_chambers", std::numeric_limits<double>::infinity()),
         "exhaust.muffler_chambers must be a whole number between..."},
        {"NaN bore", setNum("geometry.bore_mm", std::nan("")), "geometry.bore_mm must be at least 50 mm and at most 150 mm (got nan mm)"},
        {"rod no longer than the stroke", setNum("geometry.stroke_mm", 145.0),
         "geometry.connecting_rod_length_mm must be above geometry.stroke_mm, 145 mm (got 140 mm)"},
        {"knock octane of zero", setNum("knock.fuel_ron", 0.0),
         "knock.fuel_ron must be at least 1 and at most 140 (got 0)"},
        {"crank-train step of zero", setJson("cranktrain_dynamics", json::parse(R"({"enabled": true, "angular_resolution_deg": 0})")),
         "cranktrain_dynamics.angular_resolution_deg must be above 0 crank degrees and at most 10 crank degrees (got 0 crank "
         "degrees)"},
        {"unknown friction class", setJson("mechanical.friction_class", "bogus"),
         "mechanical.friction_class 'bogus' is not a known friction class; see "
         "docs/user_guide/engine_configuration.md"},
        {"intercooler cooling below ambient", setNum("forced_induction.intercooler.effectiveness", 1.5),
         "forced_induction.intercooler.effectiveness must be at least 0 and at most 1 (got 1.5)"},
        {"supercharger efficiency as percent", setNum("forced_induction.supercharger.adiabatic_efficiency", 70),
         "forced_induction.supercharger.adiabatic_efficiency must be at least 0 and at most 1 (got 70)"},
    };
    for (const auto& c : cases) {
        // The diesel flag matters for the vcr rows: their ratios are held to the range of the
        // fuel, 6 to 18 for spark ignition and 14 to 24 for a diesel, so 12 is refused here for a
        // diesel only.
        Config doc = c.diesel ? validDieselDocument() : validEngineDocument();
        c.edit(doc);
        expectMessage(firstFailure(doc), c.expected, c.label);
    }
    // Usable settings of the same kinds are accepted.
    for (const char* ok : {R"({"enabled": true, "min_cr": 9, "max_cr": 13, "mechanism": "multi_link", "min_stroke_mm": 80, "max_stroke_mm": 90})",
                           R"({"enabled": false, "min_cr": 1})"}) {
        Config doc = validEngineDocument();
        doc.createNestedKey("vcr", json::parse(ok));
        // The second setting has a minimum ratio of 1, far below the limit, and still loads
        // because the block is disabled: its ratios are checked only when it is switched on.
        EXPECT_EQ(firstFailure(doc), "accepted") << ok;
    }
    Config rh = validEngineDocument();
    // The upper end of the fraction is included: saturated air, 1.0, is a valid setting.
    rh.set("environment.relative_humidity", 1.0);
    EXPECT_EQ(firstFailure(rh), "accepted");
}

// Turbocharger figures the boost model divides by or needs above zero, or
// that no turbocharger for these engines has: each is refused at load with its
// key, value and range, whatever the charger type, so a figure never turns the
// turbocharger silently off at run time.
TEST(EngineRules, TurbochargerFiguresTheModelCannotComputeAreRefused) {
    struct Case {
        const char* key;  // below "forced_induction."
        double value;
        const char* range;  // the message's words between the key and the value
    };
    // The range text shows which ends are included: "above 0" refuses 0 itself, as for figures
    // used as divisors, while "at least 0" accepts it. Rows with 0 therefore test the first kind
    // and negative rows the second. The very large values test the upper limits.
    const Case cases[] = {
        {"turbo.nominal_speed_rpm", 0.0, " must be above 0"},
        {"turbo.a_r_ratio", 0.0, " must be at least 0.2 and at most 2"},
        {"turbo.a_r_ratio", -0.5, " must be at least 0.2 and at most 2"},
        {"turbo.a_r_ratio", 1e9, " must be at least 0.2 and at most 2"},
        {"turbo.turbine_wheel_diameter_mm", 0.0, " must be at least 20 and at most 200"},
        {"turbo.turbine_wheel_diameter_mm", 1e6, " must be at least 20 and at most 200"},
        {"intercooler.pressure_drop_coeff", -5.0, " must be at least 0 and at most 1e+06"},
        {"intercooler.pressure_drop_coeff", -1e6, " must be at least 0 and at most 1e+06"},
        {"turbo.turbine_discharge_coefficient", 0.0, " must be above 0"},
        {"turbo.turbine_trim", 0.0, " must be above 0"},
        {"turbo.turbine_peak_efficiency", 0.0, " must be above 0 and at most 1"},
        {"turbo.turbine_peak_efficiency", 1.2, " must be above 0 and at most 1"},
        {"turbo.turbine_optimal_velocity_ratio", 0.0, " must be above 0"},
        {"turbo.vgt_min_ar", 0.0, " must be above 0"},
        {"turbo.vgt_max_ar", -1.0, " must be above 0"},
        {"turbo.vgt_actuator_time_constant", -0.15, " must be above 0"},
        {"turbo.wastegate_area_mm2", -100.0, " must be at least 0"},
        {"turbo.wastegate_spring_psi", -5.0, " must be at least 0 and at most 150"},
        {"turbo.twin_scroll_pulse_factor", -0.1, " must be at least 0"},
        {"turbo.bearing_friction_viscous", -1e-6, " must be at least 0"},
        {"turbo.bearing_friction_windage", -1e-10, " must be at least 0"},
    };
    for (const auto& c : cases) {
        const std::string key = std::string("forced_induction.") + c.key;
        // The stream's default format, six significant digits, has to match the one in the
        // message: 1e6 is written as 1e+06 and -0.5 as it stands.
        std::ostringstream got;
        got << " (got " << c.value << ")";
        // The figures are checked with no charger selected too, so a bad value does not lie
        // unnoticed until the type is changed.
        for (const char* type : {"turbo", "none"}) {
            Config doc = validEngineDocument();
            doc.createNestedKey("forced_induction.type", type);
            doc.createNestedKey(key, c.value);
            EXPECT_EQ(firstFailure(doc), key + c.range + got.str()) << type;
        }
    }
    // The stated number of turbochargers is checked even where the type is twin_turbo; 0 or a
    // negative count is refused, not replaced by two.
    for (int count : {0, -2}) {
        Config doc = validEngineDocument();
        doc.createNestedKey("forced_induction.type", "twin_turbo");
        doc.createNestedKey("forced_induction.turbo.num_turbos", count);
        EXPECT_EQ(firstFailure(doc),
                  "forced_induction.turbo.num_turbos must be at least 1 (got " + std::to_string(count) + ")");
    }
    // Each turbine needs the exhaust of at least one cylinder (the document has four).
    for (int count : {5, 1000000}) {
        Config doc = validEngineDocument();
        // No charger type is set here, so this limit does not depend on one either. Five is the
        // first count above the four cylinders.
        doc.createNestedKey("forced_induction.turbo.num_turbos", count);
        EXPECT_EQ(firstFailure(doc), "forced_induction.turbo.num_turbos must be at most the number of cylinders, 4 (got " +
                                         std::to_string(count) + ")");
    }
    // A nominal speed the rotor's limit (given, or 200000 rpm) keeps it from
    // reaching; with a map, which replaces the rating, it is not read.
    struct Nominal {
        double nominal;
        double limit;  // 0: not given
    };
    // The rows are a nominal speed far above the stated limit, one just above it, and one above
    // the 200000 rpm that applies when no limit is stated.
    for (const Nominal n : {Nominal{400000.0, 190000.0}, Nominal{190000.1, 190000.0}, Nominal{250000.0, 0.0}}) {
        Config doc = validEngineDocument();
        doc.createNestedKey("forced_induction.turbo.nominal_speed_rpm", n.nominal);
        // Leaving the key out, rather than writing 0, is what makes the default limit apply.
        if (n.limit > 0.0) doc.createNestedKey("forced_induction.turbo.max_speed_rpm", n.limit);
        std::ostringstream expected;
        // Seven digits are needed for the row with 190000.1: at the default six it would print as
        // 190000, the same as its limit. The precision stays set for the numbers that follow on
        // this stream.
        expected << std::setprecision(7) << "forced_induction.turbo.nominal_speed_rpm must be at most "
                 << "forced_induction.turbo.max_speed_rpm, " << (n.limit > 0.0 ? n.limit : 200000.0) << " (got "
                 << n.nominal << ")";
        EXPECT_EQ(firstFailure(doc), expected.str());
        // The same document, with its nominal speed still too high, becomes valid once a map is
        // named. This test writes no such file, so naming the map is enough for the rule.
        doc.createNestedKey("forced_induction.turbo.compressor_map", "map.csv");
        EXPECT_EQ(firstFailure(doc), "accepted");
    }
    // The edges that the model can compute stay accepted: no wastegate (area
    // 0), a spring of 0, no twin-scroll gain, frictionless bearings, one turbo.
    Config edges = validEngineDocument();
    // Lowest accepted values, the counterpart of the refusals above: a 0 where the message says
    // "at least 0", and the exact lower limits 0.2 and 20. The peak efficiency of 1 is an upper
    // limit that is included.
    edges.createNestedKey("forced_induction", json::parse(R"({"type": "turbo", "turbo": {
        "wastegate_area_mm2": 0, "wastegate_spring_psi": 0, "twin_scroll_pulse_factor": 0,
        "bearing_friction_viscous": 0, "bearing_friction_windage": 0, "num_turbos": 1,
        "turbine_peak_efficiency": 1, "nominal_speed_rpm": 1, "a_r_ratio": 0.2, "turbine_wheel_diameter_mm": 20},
        "intercooler": {"pressure_drop_coeff": 0}})"));
    EXPECT_EQ(firstFailure(edges), "accepted");
    // Highest accepted values: as many turbochargers as cylinders, and a nominal speed equal to
    // the rotor's limit, since the rule asks for "at most".
    Config top = validEngineDocument();
    top.createNestedKey("forced_induction", json::parse(R"({"type": "turbo", "turbo": {"num_turbos": 4,
        "a_r_ratio": 2, "turbine_wheel_diameter_mm": 200, "nominal_speed_rpm": 190000, "max_speed_rpm": 190000}})"));
    EXPECT_EQ(firstFailure(top), "accepted");
}

TEST(EngineRules, ValidateNeverChangesTheDocument) {
    Config doc = validEngineDocument();
    doc.set("geometry.bore_mm", 200.0);
    // A full copy of the JSON tree, so that a change made during the failed load would show in the
    // comparison. The bore of 200 mm, above the limit of 150, makes validation run and fail.
    const json before = doc.root();
    EXPECT_THROW(EngineConfig{doc}, ConfigException);
    EXPECT_EQ(doc.root(), before);
    // A definition edited into an invalid state is caught by validate().
    EngineConfig e(validEngineDocument());
    // set() itself checks nothing, so the definition holds the bad idle speed until validate()
    // runs. An idle of 1500 rpm is accepted in the first table; 2000 is too high.
    e.set("operating_limits.idle_rpm", 2000.0);
    EXPECT_THROW(e.validate(), ConfigException);
}

}  // namespace
