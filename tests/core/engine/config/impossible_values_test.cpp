// Values of the right kind whose meaning no engine can have are refused when
// the definition is loaded, each message starting with the key that failed and
// giving its value; the shipped examples stay loadable at the edges.
#include "core/engine/config/engine_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;
using json = nlohmann::json;

namespace {

// Reads one of the example files afresh on each call, so the edits of one row never reach the
// next. The path is built from the source directory and does not depend on the working directory.
// A name that cannot be opened leaves the stream empty, and parse then throws instead of returning
// an empty document.
json example(const char* name) {
    std::ifstream in(std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples" / name);
    return json::parse(in);
}

// Sets each dotted path of `edits` in `doc`; a null removes the key.
void applyEdits(json& doc, const json& edits) {
    // A json object keeps its keys sorted, so edits are applied in that order and not in the order
    // written. A parent path sorts before its children, which means an edit of "a.b" is in place
    // before one of "a.b.c" adds to it.
    for (auto it = edits.begin(); it != edits.end(); ++it) {
        json* node = &doc;
        std::string path = it.key();
        // Each turn steps into the part before the first dot and cuts it off. For
        // "ecu.cam.vtec.engage_rpm" the node moves through ecu, cam and vtec, and the loop ends
        // with path holding "engage_rpm", the key to write in the innermost object.
        for (auto dot = path.find('.'); dot != std::string::npos; dot = path.find('.')) {
            // Indexing a missing key creates it as null, and a null turns into an object when it
            // is indexed in turn. A row can therefore write into a section its file lacks.
            // Stepping through a number or a string throws instead.
            node = &(*node)[path.substr(0, dot)];
            path.erase(0, dot + 1);
        }
        // Null is taken as the order to remove, so a row cannot store a null value. Erasing a key
        // that is absent from an existing object does nothing, but erase throws on a parent that
        // the walk has only just created as null.
        if (it.value().is_null()) {
            node->erase(path);
        } else {
            (*node)[path] = it.value();
        }
    }
}

// Turns a load into one string that rows can compare: the text of the refusal, or the word
// "accepted". The file is read and the edits are applied outside the try block, so a bad file name
// or malformed edit JSON escapes as its own exception and fails the test, and cannot be mistaken
// for a refusal.
std::string loadOutcome(const char* file, const char* edits) {
    json doc = example(file);
    applyEdits(doc, json::parse(edits));
    try {
        // Constructing the object is the whole trial, since the checks under test run at load and
        // no getter is called. The braces matter: with round brackets this line would declare a
        // function taking a Config, nothing would be built, and every row would come out as
        // accepted.
        EngineConfig engine{Config(doc)};
    } catch (const ConfigException& e) {
        // Only a ConfigException counts as a refusal. Any other exception type passes through and
        // fails the running test, which also ends its remaining rows.
        return e.what();
    }
    // Shares the return value with the messages, so a row that wrongly loads shows "accepted"
    // against the message it expected, and a row wrongly refused shows the reason.
    return "accepted";
}

// The rows lean on values inside these files as well as on their own edits. The first one's idle
// speed of 750 rpm, bore of 86 mm, exhaust valves of 30 mm and RON of 97 all appear in expected
// messages, so changing such a figure in the example means changing the rows that quote it.
constexpr const char* kK20 = "honda_k20a.json";
constexpr const char* kBlower = "supercharged_inline4.json";
constexpr const char* kDiesel = "na_diesel_inline4.json";
constexpr const char* kTurbo = "turbo_inline4_ecu.json";

// One trial: a base file, the changes made to it and the outcome. The pointers refer to string
// literals, which live as long as the program, so rows can be copied or referred to freely.
struct Row {
    const char* file;
    // JSON text of one object whose keys are dotted paths, in the form applyEdits takes. It is
    // parsed afresh for each row.
    const char* edits;
    const char* expected;  // exact message, "accepted", or a prefix ending in "..."
};

// Compares whole messages unless the row asks for a prefix, so a changed unit, bound or printed
// value shows up as a failure. The file and the edits are added to the failure text because all
// rows of a table report from the same source line.
void expectOutcome(const Row& r) {
    const std::string actual = loadOutcome(r.file, r.edits);
    std::string expected = r.expected;
    // The length must exceed 3, so a bare "..." is compared literally. Taken as a prefix it would
    // be empty and match any outcome at all. For "fuel.lower_heating_value_J_per_kg and..." the
    // last three characters are dropped and the rest must open the message.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        expected.resize(expected.size() - 3);
        // substr clips at the end of the string, so an outcome shorter than the prefix is compared
        // as it is and fails normally. "accepted" against a long prefix is such a case.
        EXPECT_EQ(actual.substr(0, expected.size()), expected) << r.file << " " << r.edits;
    } else {
        EXPECT_EQ(actual, expected) << r.file << " " << r.edits;
    }
}

// Where a rule ties two keys together, the message has to show both sides: the cut speed quotes
// the idle speed, the valve heads quote the bore, and the heat per kilogram of air names both fuel
// keys. Neighbouring rows that load pin the other side of a bound, so a check that became too
// strict fails here as surely as one that was lost.
TEST(ImpossibleValues, AreRefusedAtLoadNamingKeyAndValue) {
    // Some bounds come from other values. Half of the 86 mm bore is 43, so a spark offset of 43 mm
    // loads and -43.5 does not. A thousand 35 mm valve heads cover 962113 mm2 and two of 30 mm
    // another 1414, together the 963526 in the message. A cut at 750 rpm equals the idle speed and
    // is refused, as the bound is strict. The 50 mm bore row drops the stated displacement, which
    // belongs to the larger bore, and the altitude row drops the ambient pressure so that the
    // altitude sets it.
    const Row rows[] = {
        // The limiter needs a band between cut and release, and a cut above idle.
        {kK20, R"({"ecu.rev_limiter.hysteresis_rpm": 0})",
         "ecu.rev_limiter.hysteresis_rpm must be above 0 rpm (got 0 rpm)"},
        {kK20, R"({"ecu.rev_limiter.hysteresis_rpm": -200})", "ecu.rev_limiter.hysteresis_rpm must be above 0 rpm..."},
        {kK20, R"({"ecu.rev_limiter.hysteresis_rpm": 1e-9})", "accepted"},
        {kK20, R"({"ecu.rev_limiter.hard_cut_rpm": 500})",
         "ecu.rev_limiter.hard_cut_rpm must be above operating_limits.idle_rpm, 750 rpm (got 500 rpm)"},
        {kK20, R"({"ecu.rev_limiter.hard_cut_rpm": 750, "ecu.rev_limiter.hysteresis_rpm": 100})",
         "ecu.rev_limiter.hard_cut_rpm must be above operating_limits.idle_rpm..."},
        // Air path sizes, each naming its own key.
        {kK20, R"({"valvetrain.intake_valves_per_cylinder": 0})",
         "valvetrain.intake_valves_per_cylinder must be at least 1 (got 0)"},
        {kK20, R"({"valvetrain.exhaust_valves_per_cylinder": 0})",
         "valvetrain.exhaust_valves_per_cylinder must be at least 1 (got 0)"},
        {kK20, R"({"intake.runner_length_mm": 1e6})",
         "intake.runner_length_mm must be at least 50 mm and at most 1000 mm (got 1e+06 mm)"},
        {kK20, R"({"intake.runner_diameter_mm": 1e-6})",
         "intake.runner_diameter_mm must be at least 10 mm and at most 150 mm (got 1e-06 mm)"},
        {kK20, R"({"intake.plenum_volume_L": 1e-9})",
         "intake.plenum_volume_L must be at least 0.1 L and at most 20 L (got 1e-09 L)"},
        {kK20, R"({"intake_manifold.plenum_volume_L": 25})", "intake_manifold.plenum_volume_L must be at least 0.1 L..."},
        // Valve heads side by side cannot cover more than the bore.
        {kK20, R"({"valvetrain.intake_valves_per_cylinder": 1000})",
         "valvetrain.intake_valve_diameter_mm and valvetrain.exhaust_valve_diameter_mm: 1000 intake valve(s) of 35 "
         "mm and 2 exhaust valve(s) of 30 mm have heads of 963526 mm2 together, more than the 86 mm bore's area of "
         "5809 mm2 (geometry.bore_mm)"},
        {kK20, R"({"geometry.bore_mm": 50, "geometry.displacement_L": null, "valvetrain.intake_valve_diameter_mm": 35,
                  "valvetrain.exhaust_valve_diameter_mm": 30})",
         "valvetrain.intake_valve_diameter_mm and valvetrain.exhaust_valve_diameter_mm: 2 intake valve(s) of 35 mm "
         "and 2 exhaust valve(s) of 30 mm have heads of 3338 mm2 together, more than the 50 mm bore's area of 1963 "
         "mm2 (geometry.bore_mm)"},
        {kK20, R"({"valvetrain.intake_valve_diameter_mm": 44})", "accepted"},  // 77 % of the bore
        // Discharge coefficients: 0 only where the valve is shut.
        {kK20, R"({"valvetrain.intake_cd_table": [{"ld": 0, "cd": 0}, {"ld": 0.3, "cd": 0}]})",
         "valvetrain.intake_cd_table[1].cd must be above 0 at an open valve (got 0 at lift/diameter 0.3)"},
        {kK20, R"({"valvetrain.exhaust_cd_table": [{"ld": 0.1, "cd": -1}, {"ld": 0.3, "cd": 0.5}]})",
         "valvetrain.exhaust_cd_table[0].cd must be at least 0 (got -1)"},
        {kK20, R"({"valvetrain.intake_cd_table": [{"ld": 0, "cd": 0}, {"ld": 0.3, "cd": 0.5}]})", "accepted"},
        // Heat per kilogram of air, both keys named.
        {kK20, R"({"fuel.stoichiometric_ratio": 1})",
         "fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: 4.35e+07 J/kg over 1 releases 43.50 MJ "
         "per kg of air; real fuels release 2.5 to 7 MJ (gasoline about 3.0, nitromethane 6.6)"},
        {kK20, R"({"fuel.stoichiometric_ratio": 34.3, "fuel.lower_heating_value_J_per_kg": 1.2e7})",
         "fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: 1.2e+07 J/kg over 34.3 releases 0.35..."},
        {kK20, R"({"fuel.type": "hydrogen", "fuel.stoichiometric_ratio": 34.3, "fuel.lower_heating_value_J_per_kg": 1.2e8})",
         "accepted"},
        {kK20, R"({"fuel.type": "nitromethane", "fuel.stoichiometric_ratio": 1.7,
                   "fuel.lower_heating_value_J_per_kg": 1.13e7})",
         "accepted"},
        // Octane numbers at load, as the knock octane.
        {kK20, R"({"fuel.octane_aki": 200})", "fuel.octane_aki must be at least 0 and at most 140 (got 200)"},
        {kK20, R"({"fuel.octane_aki": -5})", "fuel.octane_aki must be at least 0 and at most 140 (got -5)"},
        {kK20, R"({"fuel.octane_ron": 200})", "fuel.octane_ron must be at least 1 and at most 140 (got 200)"},
        {kK20, R"({"fuel.octane_ron": 0, "fuel.octane_mon": 0})",
         "fuel.octane_ron must be at least 1 and at most 140 (got 0)"},
        {kK20, R"({"fuel.octane_mon": 120})", "fuel.octane_mon must be at most fuel.octane_ron, 97 (got 120)"},
        // Angles and coefficients that stop combustion.
        {kK20, R"({"combustion.ignition_timing_btdc": 720})",
         "combustion.ignition_timing_btdc must be at least -30 crank degrees and at most 90 crank degrees (got 720 "
         "crank degrees)"},
        {kK20, R"({"combustion.ignition_timing_btdc": 90})", "accepted"},
        {kK20, R"({"combustion.model": "predictive", "combustion.chamber.spark_depth_mm": 1e6})",
         "combustion.chamber.spark_depth_mm must be at least 0 mm and at most 20 mm (got 1e+06 mm)"},
        {kK20, R"({"combustion.chamber.spark_offset_x_mm": -43.5})",
         "combustion.chamber.spark_offset_x_mm must be at least -43 mm and at most 43 mm (got -43.5 mm)"},
        {kK20, R"({"combustion.chamber.spark_offset_x_mm": 43})", "accepted"},
        {kDiesel, R"({"injection.soi_btdc_deg": -180})",
         "injection.soi_btdc_deg must be at least -10 crank degrees and at most 60 crank degrees (got -180 crank "
         "degrees)"},
        {kK20, R"({"heat_transfer.enhanced": true, "heat_transfer.woschni_C1": 1e9})",
         "heat_transfer.woschni_C1 must be at least 10 and at most 400 (got 1e+09)"},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true,
                   "oil": {"A_v": 3.41e-5, "B_v": 1157, "C_v": 1000}}})",
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below 332.64 K, where the oil would turn to "
         "glass at mechanical.detailed_friction.oil.T_ref, 363.15 K (got 1000 K)"},
        // Without A and B the bound is that of the default oil, not of a zero A.
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil": {"C_v": 350}}})",
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below 335.05 K, where the oil would turn to "
         "glass at mechanical.detailed_friction.oil.T_ref, 363.15 K (got 350 K)"},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil": {"C_v": 165}}})", "accepted"},
        {kK20, R"({"vcr": {"enabled": true, "min_cr": 9, "max_cr": 13, "mechanism": "multi_link",
                          "min_stroke_mm": 1, "max_stroke_mm": 1000}})",
         "vcr.min_stroke_mm must be at least 50 mm and at most 150 mm (got 1 mm)"},
        // Switch speeds and phases.
        {kK20, R"({"ecu.cam.vtec.engage_rpm": -100, "ecu.cam.vtec.disengage_rpm": -200})",
         "ecu.cam.vtec.engage_rpm must be at least 0 rpm (got -100 rpm)"},
        // The blower.
        {kBlower, R"({"forced_induction.supercharger.drive_ratio": 0})",
         "forced_induction.supercharger.drive_ratio must be at least 0.25 and at most 40 (got 0)"},
        {kBlower, R"({"forced_induction.supercharger.displacement_cc": 0})",
         "forced_induction.supercharger.displacement_cc must be above 0 cm3 and at most 20000 cm3 (got 0 cm3)"},
        {kBlower, R"({"forced_induction.supercharger.volumetric_efficiency": 0})",
         "forced_induction.supercharger.volumetric_efficiency must be above 0 and at most 1 (got 0)"},
        {kBlower, R"({"forced_induction.supercharger.efficiency_map": {"pressure_ratio": [1.2, 1.6, 2.0],
                                                                      "efficiency": [0.6, 0.7]}})",
         "forced_induction.supercharger.efficiency_map.efficiency must hold one value per pressure_ratio point, 3 "
         "(got 2)"},
        {kBlower, R"({"forced_induction.supercharger.efficiency_map": {"pressure_ratio": [2.0, 1.5],
                                                                      "efficiency": [0.6, 0.7]}})",
         "forced_induction.supercharger.efficiency_map.pressure_ratio[1] must be above the point before it, 2 (got "
         "1.5)"},
        {kBlower, R"({"forced_induction.supercharger.efficiency_map": {"pressure_ratio": [1.2, 2.0],
                                                                      "efficiency": [0.6, 0]}})",
         "forced_induction.supercharger.efficiency_map.efficiency[1] must be above 0 and at most 1 (got 0)"},
        // ECU tables name the table and the cell.
        {kK20, R"({"ecu.fuel": {"lambda_map": {"rpm_axis": [1000, 8000], "map_axis_kPa": [30, 100],
                                                 "values": [[1, 1], [1, -1]]}}})",
         "ecu.fuel.lambda_map.values[1][1] must be above 0 and at most 5 (got -1)"},
        {kK20, R"({"ecu.ignition": {"timing_map": {"rpm_axis": [1000, 8000], "map_axis_kPa": [30, 100],
                                                     "values": [[20, 20], [1e308, 30]]}}})",
         "ecu.ignition.timing_map.values[1][0] must be at least -30 crank degrees and at most 90 crank degrees (got "
         "1e+308 crank degrees)"},
        {kK20, R"({"ecu.ignition": {"timing_map": {"rpm_axis": [3000, 1000], "map_axis_kPa": [30, 100],
                                                     "values": [[20, 20], [20, 30]]}}})",
         "ecu.ignition.timing_map.rpm_axis[1]: the axis must be strictly ascending (got 1000 after 3000)"},
        {kK20, R"({"ecu.boost": {"target_map": {"rpm_axis": [1000, 3000, 5000], "boost_kPa": [10, 20]}}})",
         "ecu.boost.target_map.boost_kPa: needs one value per rpm_axis point, 3 (got 2)"},
        {kK20, R"({"ecu.cam.vtec.engage_rpm": "fast"})", "ecu.cam.vtec.engage_rpm: must be a number, but is string"},
        // Gains, limits and retards below zero turn the controllers round.
        {kTurbo, R"({"ecu.boost.kP": -1})", "ecu.boost.kP must be at least 0 (got -1)"},
        {kTurbo, R"({"ecu.boost.max_boost_kPa": -1})", "ecu.boost.max_boost_kPa must be at least 0 kPa (got -1 kPa)"},
        {kTurbo, R"({"ecu.boost.overboost_resume_kPa": -1})",
         "ecu.boost.overboost_resume_kPa must be at least 0 kPa (got -1 kPa)"},
        {kTurbo, R"({"ecu.ignition.knock_retard.max_retard_deg": -1})",
         "ecu.ignition.knock_retard.max_retard_deg must be at least 0 crank degrees (got -1 crank degrees)"},
        {kTurbo, R"({"ecu.ignition.knock_retard.max_iterations_per_point": -1})",
         "ecu.ignition.knock_retard.max_iterations_per_point must be at least 0 (got -1)"},
        {kTurbo, R"({"ecu.ignition.knock_retard.retard_per_event_deg": 0, "ecu.boost.kP": 0})", "accepted"},
        // Pipes without a bore or a length, and fuels of negative figures.
        {kK20, R"({"exhaust.primary_diameter_mm": 0})", "exhaust.primary_diameter_mm must be at least 10 mm (got 0 mm)"},
        {kK20, R"({"exhaust.primary_length_mm": -1})", "exhaust.primary_length_mm must be at least 50 mm and at most 3000 mm (got -1 mm)"},
        {kK20, R"({"exhaust.muffler_inlet_diameter_mm": 0})",
         "exhaust.muffler_inlet_diameter_mm must be above 0 mm (got 0 mm)"},
        {kK20, R"({"exhaust.muffler_expansion_ratio": -1})", "exhaust.muffler_expansion_ratio must be above 0 (got -1)"},
        {kK20, R"({"exhaust.muffler_chambers": -1})", "exhaust.muffler_chambers must be at least 0 (got -1)"},
        {kDiesel, R"({"fuel.cetane_number": -1})", "fuel.cetane_number must be at least 0 (got -1)"},
        {kDiesel, R"({"fuel.cetane_number": 0, "fuel.latent_heat_J_per_kg": 0})", "accepted"},
        {kK20, R"({"fuel.latent_heat_J_per_kg": -1})", "fuel.latent_heat_J_per_kg must be at least 0 J/kg (got -1 J/kg)"},
        // The air, with the key and the value.
        {kK20, R"({"environment.ambient_pressure_Pa": null, "environment.altitude_m": 20000})",
         "environment.altitude_m 20000 m gives a standard-atmosphere pressure of 4.3 kPa, outside the 50 to 150 kPa "
         "the air model takes"},
        {kK20, R"({"environment.ambient_temperature_K": 0})",
         "environment.ambient_temperature_K must be at least 223.15 K and at most 353.15 K (got 0 K)"},
    };
    // A failed EXPECT does not stop the loop, so one run reports all rows that differ.
    for (const Row& r : rows) expectOutcome(r);
}

// Losses, loads and efficiencies of the accessory, friction and oil-system
// sections, and the figures the run could not use, are refused at load below
// their physical bound, whether or not their model is switched on; the values
// their rows call valid, ends included, load.
TEST(ImpossibleValues, LossesAndFiguresTheRunCannotUseAreRefusedAtLoad) {
    // A message may name a key the row never wrote: raising only the relief crack pressure to 90
    // puts the full-open pressure of 80 below it, and that second key is reported. An inertia of
    // exactly -1 loads, although -0.5 is refused as below the range. The density 0.0099999999
    // would print as 0.01 at six digits and seem to meet its bound, so more digits are expected.
    // Air at 223.14999999999998 K is within rounding of the lower end and loads, while 223.149 K
    // is a real miss.
    const Row rows[] = {
        // A load below zero would drive the crank.
        {kK20, R"({"mechanical.accessories": {"enabled": true, "cooling_fan": {"type": "mechanical", "coefficient": -1}}})",
         "mechanical.accessories.cooling_fan.coefficient must be at least 0 (got -1)"},
        {kK20, R"({"mechanical.detailed_friction.oil_system": {"enabled": true, "windage_coeff": -1}})",
         "mechanical.detailed_friction.oil_system.windage_coeff must be at least 0 (got -1)"},
        {kK20, R"({"mechanical.fmep_coefficient": -1})", "mechanical.fmep_coefficient must be above 0 (got -1)"},
        {kK20, R"({"mechanical.fmep_coefficient": 0})", "mechanical.fmep_coefficient must be above 0 (got 0)"},
        {kK20, R"({"mechanical.accessories.alternator.rpm_coefficient": -1})",
         "mechanical.accessories.alternator.rpm_coefficient must be at least 0 W/rpm (got -1 W/rpm)"},
        {kK20, R"({"mechanical.accessories.power_steering.rpm_coefficient": -1e-9})",
         "mechanical.accessories.power_steering.rpm_coefficient must be at least 0 W/rpm (got -1e-09 W/rpm)"},
        {kK20, R"({"mechanical.accessories.alternator.base_power_W": -1})",
         "mechanical.accessories.alternator.base_power_W must be at least 0 W (got -1 W)"},
        {kK20, R"({"mechanical.accessories.ac_compressor.power_W": -0.5})",
         "mechanical.accessories.ac_compressor.power_W must be at least 0 W (got -0.5 W)"},
        {kK20, R"({"mechanical.accessories.cooling_fan.power_W": -1})",
         "mechanical.accessories.cooling_fan.power_W must be at least 0 W (got -1 W)"},
        {kK20, R"({"mechanical.accessories.power_steering.base_power_W": -1})",
         "mechanical.accessories.power_steering.base_power_W must be at least 0 W (got -1 W)"},
        {kK20, R"({"mechanical.accessories.water_pump.drive_ratio": 0})",
         "mechanical.accessories.water_pump.drive_ratio must be above 0 (got 0)"},
        {kK20, R"({"mechanical.accessories.alternator.efficiency": 1.5})",
         "mechanical.accessories.alternator.efficiency must be at least 0.01 and at most 1 (got 1.5)"},
        {kK20, R"({"mechanical.detailed_friction.oil_system.pump.mechanical_efficiency": 0})",
         "mechanical.detailed_friction.oil_system.pump.mechanical_efficiency must be above 0 and at most 1 (got 0)"},
        {kK20, R"({"mechanical.detailed_friction.oil_system.pump": {"relief_crack_pressure_psi": 90}})",
         "mechanical.detailed_friction.oil_system.pump.relief_full_open_pressure_psi must be above "
         "mechanical.detailed_friction.oil_system.pump.relief_crack_pressure_psi, 90 (got 80)"},
        {kK20, R"({"mechanical.accessories": {"enabled": true, "alternator": {"efficiency": 0.01, "rpm_coefficient": 0},
                   "cooling_fan": {"coefficient": 0}}, "mechanical.fmep_coefficient": 1e-3,
                   "mechanical.detailed_friction.oil_system.pump.mechanical_efficiency": 1})",
         "accepted"},
        // The oil stays a liquid at its reference and coolant temperatures.
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true,
                   "oil": {"A_v": 3.41e-5, "B_v": 1157, "C_v": 365}}})",
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below 332.64 K..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true,
                   "oil": {"A_v": 3.41e-5, "B_v": 1157, "C_v": 362}}})",
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below 332.64 K..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true,
                   "oil": {"A_v": 3.41e-5, "B_v": 1157, "C_v": 300}}})", "accepted"},
        // Ranges the reference gives as checked when the file is loaded.
        {kK20, R"({"cylinder_exhaust_variation": [0.84, 1, 1, 1]})",
         "cylinder_exhaust_variation[0] must be at least 0.85 and at most 1.15 (got 0.84)"},
        {kK20, R"({"cylinder_exhaust_variation": [0.85, 1.15, 1, 1]})", "accepted"},
        {kK20, R"({"cranktrain_dynamics": {"enabled": true, "total_rotating_inertia_kgm2": 2.5}})",
         "cranktrain_dynamics.total_rotating_inertia_kgm2 must be above 0 kg m2 and at most 2 kg m2 (got 2.5 kg m2)"},
        {kK20, R"({"cranktrain_dynamics": {"total_rotating_inertia_kgm2": 2.5}})",
         "cranktrain_dynamics.total_rotating_inertia_kgm2 must be above 0 kg m2 and at most 2 kg m2 (got 2.5 kg m2)"},
        {kK20, R"({"cranktrain_dynamics": {"total_rotating_inertia_kgm2": -0.5}})",
         "cranktrain_dynamics.total_rotating_inertia_kgm2 must be above 0 kg m2 and at most 2 kg m2 (got -0.5 kg m2)"},
        {kK20, R"({"cranktrain_dynamics": {"enabled": true, "total_rotating_inertia_kgm2": -1}})", "accepted"},
        {kK20, R"({"cranktrain_dynamics": {"enabled": true, "total_rotating_inertia_kgm2": 2}})", "accepted"},
        {kK20, R"({"geometry.layout": "inline", "cylinder_balance": {"manufacturing_tolerance": 1e9}})",
         "cylinder_balance.manufacturing_tolerance must be at least 0 and at most 0.25 (got 1e+09)"},
        {kK20, R"({"geometry.layout": "inline", "cylinder_balance": {"manufacturing_tolerance": 0.25,
                   "runner_variation": 0.25, "thermal_variation": 0.25}})",
         "accepted"},
        {kK20, R"({"valvetrain.head_flow": {"test_pressure_inH2O": 0}})",
         "valvetrain.head_flow.test_pressure_inH2O must be above 0 inH2O and at most 100 inH2O (got 0 inH2O)"},
        {kK20, R"({"valvetrain.head_flow": {"test_pressure_inH2O": -5}})",
         "valvetrain.head_flow.test_pressure_inH2O must be above 0 inH2O and at most 100 inH2O (got -5 inH2O)"},
        {kK20, R"({"valvetrain.head_flow": {"test_pressure_inH2O": 1e9}})",
         "valvetrain.head_flow.test_pressure_inH2O must be above 0 inH2O and at most 100 inH2O (got 1e+09 inH2O)"},
        {kK20, R"({"valvetrain.head_flow": {"intake": [[0, 0], [2, 0], [6, 0], [10, 0]]}})",
         "valvetrain.head_flow.intake[1] must flow above 0 cfm at an open valve (got 0 cfm at 2 mm lift)"},
        {kK20, R"({"valvetrain.head_flow": {"test_pressure_inH2O": 100, "intake": [[0, 0], [2, 40], [6, 150]]}})",
         "accepted"},
        // The value is printed so that it visibly fails its bound.
        {kK20, R"({"fuel.density_kg_per_L": 0.0099999999})",
         "fuel.density_kg_per_L must be at least 0.01 kg/L and at most 1.2 kg/L (got 0.0099999999 kg/L)"},
        {kBlower, R"({"forced_induction.supercharger.adiabatic_efficiency": -1e-9})",
         "forced_induction.supercharger.adiabatic_efficiency must be at least 0 and at most 1 (got -1e-09)"},
        // The air converted from degrees Celsius lands a rounding step off its ends.
        {kK20, R"({"environment.ambient_temperature_K": 223.15})", "accepted"},
        {kK20, R"({"environment.ambient_temperature_K": 223.14999999999998})", "accepted"},
        {kK20, R"({"environment.ambient_temperature_K": 353.15000000000003})", "accepted"},
        {kK20, R"({"environment.ambient_temperature_K": 223.149})",
         "environment.ambient_temperature_K must be at least 223.15 K and at most 353.15 K (got 223.149 K)"},
    };
    // Since loadOutcome rereads the base file, a row that replaces a whole section leaves nothing
    // behind, and rows can be added or reordered without affecting each other.
    for (const Row& r : rows) expectOutcome(r);
}

// Every row of the key reference holds at its end and refuses just past it,
// naming the key and the value; cam phases are held to what a cam can be
// installed and phased at, also cell by cell in the ECU's cam tables.
TEST(ImpossibleValues, DocumentedRangesHoldAtTheirEnds) {
    // Each entry is a pair of values on either side of one bound, and the pair shows which kind it
    // is. With 1e-9 loading and 0 refused, zero itself is outside; with 0 loading and -1e-9
    // refused, zero is inside. A range with two ends takes two entries, as the coolant temperature
    // does at 236 and 402. The lower end of 298.15 for the intake wall is not a fixed number: it
    // holds for the temperatures in the base file and moves with them.
    const struct End {
        const char* key;
        double end;   // loads
        double past;  // refused
        // Entries with three values get this default; those needing a diesel or a turbocharged
        // base name their file as a fourth.
        const char* file = kK20;
    } ends[] = {
        {"combustion.A_zimont", 1e-9, 0},
        {"combustion.C_K", 1e-9, -1},
        {"combustion.spark_energy_mJ", 1e-9, -1},
        {"combustion.swirl_ratio", 0, -1e-9},
        {"combustion.tumble_ratio", 0, -1e-9},
        {"combustion.watson.m_d", 1e-9, 0, kDiesel},
        {"combustion.watson.m_p", 1e-9, 0, kDiesel},
        {"combustion.watson.premixed_a", 1e-9, 0, kDiesel},
        {"combustion.watson.premixed_b", 1e-9, 0, kDiesel},
        {"combustion.watson.premixed_c", 1e-9, 0, kDiesel},
        {"forced_induction.turbo.als_exhaust_temp_increase_k", 0, -1, kTurbo},
        {"forced_induction.turbo.als_fuel_multiplier", 1, 0.999, kTurbo},
        {"heat_transfer.coolant_temp", 236, 235.9},
        {"heat_transfer.coolant_temp", 402, 402.1},
        {"mechanical.detailed_friction.coolant_temp_K", 236, -1},
        {"heat_transfer.intake_wall_temp", 298.15, 298.1},
        {"knock.induction_time_multiplier", 1e-6, 9.99e-7},
        {"vcr.actuator_speed_cr_per_sec", 1e-9, 0},
        {"vcr.knock_cr_step", 0, -1e-9},
        {"vcr.recovery_rate_cr_per_cycle", 0, -1e-9},
        {"vvt.intake.crossover_rpm", 1e-9, 0},
        {"vvt.exhaust.crossover_rpm", 1e-9, -1},
        {"vvt.intake.max_advance_deg", 70, 70.001},
        {"vvt.intake.max_retard_deg", 0, -1e-9},
        {"vvt.exhaust.max_advance_deg", 0, -1},
        {"vvt.exhaust.max_retard_deg", 70, 90},
        {"valvetrain.intake_advance", 70, 70.001},
        {"valvetrain.intake_advance", -70, 720},
        {"valvetrain.exhaust_advance", -70, -70.001},
        {"valvetrain.exhaust_advance", 70, -720},
    };
    for (const End& e : ends) {
        // The nested braces make an object with one member, the dotted key, which is the form
        // applyEdits expects. dump writes a double with enough digits to read back as the same
        // value, so 9.99e-7 or 70.001 reaches the check exactly as it stands in the table.
        EXPECT_EQ(loadOutcome(e.file, json{{e.key, e.end}}.dump().c_str()), "accepted") << e.key << " " << e.end;
        const std::string refused = loadOutcome(e.file, json{{e.key, e.past}}.dump().c_str());
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the key. A value that loads gives "accepted", for which
        // rfind returns npos and the check fails.
        EXPECT_EQ(refused.rfind(std::string(e.key) + " must be ", 0), 0u) << refused;
        std::ostringstream past;
        // The bracket stays open because a unit may follow the number. A stream prints six
        // significant digits by default, so -1e-9 becomes "-1e-09" and 70.001 stays whole. A new
        // past value should fit in six digits: a longer one would be rounded here, while the
        // message may print it in full and no longer contain this text.
        past << "(got " << e.past;
        EXPECT_NE(refused.find(past.str()), std::string::npos) << refused;
    }
    // The intake wall is held to the colder of coolant and air: with coolant at 300 K and air at
    // 298.15 K, 250 is refused, while 280 with coolant at 280 just loads. For the fuel, 4.35e7
    // J/kg over 13.05 gives 3.333 MJ and loads, and over 13.04 gives 3.336 and does not; at the
    // low end 15.94 gives 2.729 and 15.95 gives 2.727. The limits in the message are therefore
    // rounded. The 7.00 MJ row fits the wide range for real fuels and fails only on its type.
    const Row rows[] = {
        {kK20, R"({"valvetrain.intake_advance": 720})",
         "valvetrain.intake_advance must be at least -70 crank degrees and at most 70 crank degrees (got 720 crank "
         "degrees)"},
        {kK20, R"({"heat_transfer.coolant_temp": -1})",
         "heat_transfer.coolant_temp must be at least 236 K and at most 402 K (got -1 K)"},
        // A port wall colder than both the coolant and the air.
        {kK20, R"({"heat_transfer.intake_wall_temp": 0})",
         "heat_transfer.intake_wall_temp must be above 0 K (got 0 K)"},
        {kK20, R"({"heat_transfer.intake_wall_temp": 250, "heat_transfer.coolant_temp": 300})",
         "heat_transfer.intake_wall_temp must be at least 298.15 K, the colder of the coolant "
         "(heat_transfer.coolant_temp) and the air (environment.ambient_temperature_K): a port wall between the two "
         "is never colder than both (got 250 K)"},
        {kK20, R"({"heat_transfer.intake_wall_temp": 280, "heat_transfer.coolant_temp": 280})", "accepted"},
        // The ECU's cam tables, cell by cell.
        {kK20, R"({"ecu.cam.vvt_intake_advance": {"rpm_axis": [1000, 8000], "load_axis": [30, 100],
                                                  "values": [[-70, 0], [0, 70]]}})", "accepted"},
        {kK20, R"({"ecu.cam.vvt_intake_advance": {"rpm_axis": [1000, 8000], "load_axis": [30, 100],
                                                  "values": [[0, 0], [0, 70.5]]}})",
         "ecu.cam.vvt_intake_advance.values[1][1] must be at least -70 crank degrees and at most 70 crank degrees "
         "(got 70.5 crank degrees)"},
        {kK20, R"({"ecu.cam.vvt_exhaust_retard": {"rpm_axis": [1000, 8000], "load_axis": [30, 100],
                                                  "values": [[720, 0], [0, 0]]}})",
         "ecu.cam.vvt_exhaust_retard.values[0][0] must be at least -70 crank degrees and at most 70 crank degrees "
         "(got 720 crank degrees)"},
        // Heat per kilogram of air against the fuel's type: 2.73 to 3.33 MJ for
        // the fuels that burn with the air's oxygen alone.
        {kK20, R"({"fuel.lower_heating_value_J_per_kg": 1.3e8, "fuel.stoichiometric_ratio": 18.58})",
         "fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: 1.3e+08 J/kg over 18.58 releases 7.00 MJ "
         "per kg of air; a fuel of type \"gasoline93\" burns with the air's oxygen alone and releases 2.73 to 3.33 "
         "MJ (gasoline about 2.96)"},
        {kK20, R"({"fuel.stoichiometric_ratio": 13.05})", "accepted"},
        {kK20, R"({"fuel.stoichiometric_ratio": 13.04})", "fuel.lower_heating_value_J_per_kg and..."},
        {kK20, R"({"fuel.stoichiometric_ratio": 15.94})", "accepted"},
        {kK20, R"({"fuel.stoichiometric_ratio": 15.95})", "fuel.lower_heating_value_J_per_kg and..."},
        {kK20, R"({"fuel.type": "nitromethane", "fuel.lower_heating_value_J_per_kg": 1.13e7,
                   "fuel.stoichiometric_ratio": 1.7})", "accepted"},
    };
    // These rows complement the pairs above, which check only the key and the value: here the
    // bounds, units and explanations are compared as well, except where a row ends in dots.
    for (const Row& r : rows) expectOutcome(r);
}

// The oil's glass bound holds whichever Vogel constant is written, judged
// with the constants the run takes for the others.
TEST(ImpossibleValues, OilStaysLiquidWhicheverConstantIsWritten) {
    // Vogel's law gives the viscosity as A exp(B / (T - C)), and the limit falls where that
    // reaches 1e12 Pa s. For A 3.41e-5, B 1157 and T 363.15 K, the logarithm of 1e12 / A is 37.92,
    // so T - C must exceed 1157 / 37.92 = 30.51 K and C must stay below 332.64 K. The same
    // relation limits B or A when the others are held. An A of 1e12 leaves no room for any
    // positive B. When B and C are both written, the row expects C to be named.
    const Row rows[] = {
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil": {"B_v": 12000}}})",
         "mechanical.detailed_friction.oil.B_v must be above 0 K and below..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil": {"B_v": 1e6}}})",
         "mechanical.detailed_friction.oil.B_v must be above 0 K and below..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil": {"B_v": 12000, "C_v": 161}}})",
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil_grade": "10W-40", "oil": {"B_v": 12000}}})",
         "mechanical.detailed_friction.oil.B_v must be above 0 K and below..."},
        {kK20, R"({"mechanical.detailed_friction": {"oil": {"A_v": 1e12}}})",
         "mechanical.detailed_friction.oil.A_v must be above 0 Pa s and below 1e+12 Pa s..."},
        {kK20, R"({"mechanical.detailed_friction": {"oil": {"A_v": 1e11}}})",
         "mechanical.detailed_friction.oil.A_v must be above 0 Pa s and below..."},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true, "oil_grade": "0W-20", "oil": {"B_v": 900}}})",
         "accepted"},
    };
    // Most of the expected texts stop at "below", so the computed limit, which depends on the
    // constants of the default oil or the chosen grade, is not fixed by these rows. What they do
    // fix is which constant is named.
    for (const Row& r : rows) expectOutcome(r);
}

}  // namespace
