/*
 * Judges the dotted keys of an engine config against fixed lists and words a message about those
 * it does not know. unknownKeysMessage drives the work: one walk gathers members whose names
 * cannot be part of a dotted key, a second flattens the tree into leaf paths, classify sorts the
 * leaves, and suggestKey looks for a known key close to each unknown one. The lists, and a set
 * built from the longest, are shared and constant, so calls do not affect each other.
 * nestedDeeperThan stands apart and measures depth without recursion, whereas both walks recurse
 * once per level.
 */
#include "core/engine/config/key_schema.hpp"

#include "utils/text/near_miss.hpp"
#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace velmok::core::engine::schema {

// Section names such as "blowby" stand beside their members because collectLeaves reports a
// section by its own path when it is empty or not an object, as in {"blowby": {}}. The size in the
// type must follow the list: one entry too many does not compile, and one too few leaves an empty
// view at the end, which simulatedSet would then hold as a key.
const std::array<std::string_view, 289> kSimulatedKeys = {
    "blowby", "blowby.crankcase.dynamic", "blowby.crankcase.temperature_K",
    "blowby.crankcase.volume_L", "blowby.enabled", "blowby.land_volume_12_cc",
    "blowby.land_volume_23_cc", "blowby.model", "blowby.pcv.enabled", "blowby.pcv.flow_coeff",
    "blowby.pcv.max_flow", "blowby.wear_factor", "combustion.A_zimont", "combustion.C_K",
    "combustion.burn_duration_deg", "combustion.chamber.shape",
    "combustion.chamber.spark_depth_mm", "combustion.chamber.spark_offset_x_mm",
    "combustion.efficiency", "combustion.ignition_timing_btdc", "combustion.model",
    "combustion.spark_energy_mJ", "combustion.swirl_ratio", "combustion.tumble_ratio",
    "combustion.watson.m_d", "combustion.watson.m_p", "combustion.watson.premixed_a",
    "combustion.watson.premixed_b", "combustion.watson.premixed_c", "combustion.wiebe_efficiency",
    "combustion.wiebe_form_factor", "cranktrain_dynamics.angular_resolution_deg",
    "cranktrain_dynamics.enabled", "cranktrain_dynamics.total_rotating_inertia_kgm2",
    "cylinder_balance", "cylinder_balance.custom_multipliers",
    "cylinder_balance.manufacturing_tolerance", "cylinder_balance.quality_preset",
    "cylinder_balance.runner_variation", "cylinder_balance.thermal_variation",
    "cylinder_balance.tolerance_seed", "cylinder_exhaust_variation", "cylinder_ve_variation",
    "ecu.boost.kP", "ecu.boost.max_boost_kPa", "ecu.boost.open_loop_duty.duty",
    "ecu.boost.open_loop_duty.rpm_axis", "ecu.boost.overboost_cut_kPa",
    "ecu.boost.overboost_resume_kPa", "ecu.boost.target_map.boost_kPa",
    "ecu.boost.target_map.rpm_axis", "ecu.cam.vtec.disengage_rpm", "ecu.cam.vtec.engage_rpm",
    "ecu.cam.vtec.type", "ecu.cam.vvt_exhaust_retard.load_axis",
    "ecu.cam.vvt_exhaust_retard.rpm_axis", "ecu.cam.vvt_exhaust_retard.values",
    "ecu.cam.vvt_intake_advance.load_axis", "ecu.cam.vvt_intake_advance.rpm_axis",
    "ecu.cam.vvt_intake_advance.values", "ecu.fuel.lambda_map.map_axis_kPa",
    "ecu.fuel.lambda_map.rpm_axis", "ecu.fuel.lambda_map.values",
    "ecu.fuel.lambda_map_hi_cam.map_axis_kPa", "ecu.fuel.lambda_map_hi_cam.rpm_axis",
    "ecu.fuel.lambda_map_hi_cam.values", "ecu.fuel.wot_lambda.lambda",
    "ecu.fuel.wot_lambda.rpm_axis", "ecu.ignition.boost_retard.map_axis_kPa",
    "ecu.ignition.boost_retard.retard_deg", "ecu.ignition.cylinder_trim_deg",
    "ecu.ignition.knock_retard.max_iterations_per_point",
    "ecu.ignition.knock_retard.max_retard_deg", "ecu.ignition.knock_retard.retard_per_event_deg",
    "ecu.ignition.timing_map.map_axis_kPa", "ecu.ignition.timing_map.rpm_axis",
    "ecu.ignition.timing_map.values", "ecu.ignition.timing_map_hi_cam.map_axis_kPa",
    "ecu.ignition.timing_map_hi_cam.rpm_axis", "ecu.ignition.timing_map_hi_cam.values",
    "ecu.phi_peak", "ecu.rev_limiter.hard_cut_rpm", "ecu.rev_limiter.hysteresis_rpm",
    "ecu.ve_1d_blend", "egr.enabled", "egr.fixed_rate", "egr.max_rate", "environment.altitude_m",
    "environment.ambient_pressure_Pa", "environment.ambient_temperature_K",
    "environment.correction_standard", "environment.relative_humidity", "exhaust.muffler_chambers",
    "exhaust.muffler_expansion_ratio", "exhaust.muffler_inlet_diameter_mm",
    "exhaust.primary_diameter_mm", "exhaust.primary_length_mm", "exhaust.use_exhaust_tuning",
    "forced_induction.intercooler.effectiveness",
    "forced_induction.intercooler.pressure_drop_coeff",
    "forced_induction.supercharger.adiabatic_efficiency",
    "forced_induction.supercharger.bypass_target_psi",
    "forced_induction.supercharger.displacement_cc", "forced_induction.supercharger.drive_ratio",
    "forced_induction.supercharger.efficiency_map.efficiency",
    "forced_induction.supercharger.efficiency_map.pressure_ratio",
    "forced_induction.supercharger.rated_boost_psi", "forced_induction.supercharger.rated_flow_cfm",
    "forced_induction.supercharger.type", "forced_induction.supercharger.volumetric_efficiency",
    "forced_induction.turbo.a_r_ratio", "forced_induction.turbo.als_exhaust_temp_increase_k",
    "forced_induction.turbo.als_fuel_multiplier", "forced_induction.turbo.als_throttle_threshold",
    "forced_induction.turbo.anti_lag", "forced_induction.turbo.bearing_friction_viscous",
    "forced_induction.turbo.bearing_friction_windage", "forced_induction.turbo.compressor_map",
    "forced_induction.turbo.max_corrected_flow_lb_per_min",
    "forced_induction.turbo.max_pressure_ratio", "forced_induction.turbo.max_speed_rpm",
    "forced_induction.turbo.nominal_speed_rpm", "forced_induction.turbo.num_turbos",
    "forced_induction.turbo.rotor_inertia_kgm2",
    "forced_induction.turbo.turbine_discharge_coefficient",
    "forced_induction.turbo.turbine_optimal_velocity_ratio",
    "forced_induction.turbo.turbine_peak_efficiency", "forced_induction.turbo.turbine_trim",
    "forced_induction.turbo.turbine_type", "forced_induction.turbo.turbine_wheel_diameter_mm",
    "forced_induction.turbo.twin_scroll", "forced_induction.turbo.twin_scroll_pulse_factor",
    "forced_induction.turbo.vgt", "forced_induction.turbo.vgt_actuator_time_constant",
    "forced_induction.turbo.vgt_max_ar", "forced_induction.turbo.vgt_min_ar",
    "forced_induction.turbo.wastegate_area_mm2", "forced_induction.turbo.wastegate_spring_psi",
    "forced_induction.type", "fuel.cetane_number", "fuel.charge_cooling_efficiency",
    "fuel.density_kg_per_L", "fuel.di_efficiency_bonus", "fuel.injection_type",
    "fuel.latent_heat_J_per_kg", "fuel.lower_heating_value_J_per_kg", "fuel.octane_aki",
    "fuel.octane_mon", "fuel.octane_ron", "fuel.properties_file", "fuel.stoichiometric_ratio",
    "fuel.type", "geometry.bore_mm", "geometry.compression_ratio",
    "geometry.compression_ratio_from_parts", "geometry.compression_ratio_from_parts.bore_mm",
    "geometry.compression_ratio_from_parts.deck_height_mm",
    "geometry.compression_ratio_from_parts.gasket_bore_mm",
    "geometry.compression_ratio_from_parts.gasket_thickness_mm",
    "geometry.compression_ratio_from_parts.head_chamber_cc",
    "geometry.compression_ratio_from_parts.piston_compression_height_mm",
    "geometry.compression_ratio_from_parts.piston_dish_dome_cc",
    "geometry.compression_ratio_from_parts.stroke_mm", "geometry.connecting_rod_length_mm",
    "geometry.cylinders", "geometry.firing_order", "geometry.layout", "geometry.pin_offset_mm",
    "geometry.stroke_mm", "heat_transfer.coolant_temp", "heat_transfer.enhanced",
    "heat_transfer.intake_wall_temp", "heat_transfer.port_heat_transfer",
    "heat_transfer.thermal_network", "heat_transfer.woschni_C1", "injection.rail_pressure_bar",
    "injection.soi_btdc_deg", "intake.plenum_volume_L", "intake.runner_diameter_mm",
    "intake.runner_length_mm", "intake_manifold.manifold_type", "intake_manifold.plenum_volume_L",
    "intake_manifold.runner_diameter_mm", "intake_manifold.runner_length_mm", "knock.enabled",
    "knock.fuel_ron", "knock.induction_time_multiplier",
    "mechanical.accessories.ac_compressor.drive_ratio",
    "mechanical.accessories.ac_compressor.enabled", "mechanical.accessories.ac_compressor.power_W",
    "mechanical.accessories.ac_compressor.reference_rpm",
    "mechanical.accessories.ac_compressor.rpm_exponent",
    "mechanical.accessories.alternator.base_power_W",
    "mechanical.accessories.alternator.drive_ratio",
    "mechanical.accessories.alternator.efficiency",
    "mechanical.accessories.alternator.electrical_load_W",
    "mechanical.accessories.alternator.rpm_coefficient",
    "mechanical.accessories.cooling_fan.coefficient", "mechanical.accessories.cooling_fan.power_W",
    "mechanical.accessories.cooling_fan.type", "mechanical.accessories.enabled",
    "mechanical.accessories.power_steering.base_power_W",
    "mechanical.accessories.power_steering.enabled",
    "mechanical.accessories.power_steering.rpm_coefficient",
    "mechanical.accessories.power_steering.type", "mechanical.accessories.water_pump.coefficient",
    "mechanical.accessories.water_pump.drive_ratio", "mechanical.connecting_rod_mass_kg",
    "mechanical.detailed_friction.coolant_temp_K",
    "mechanical.detailed_friction.crank_angle_resolved", "mechanical.detailed_friction.enabled",
    "mechanical.detailed_friction.oil.A_v", "mechanical.detailed_friction.oil.B_v",
    "mechanical.detailed_friction.oil.C_v", "mechanical.detailed_friction.oil.T_ref",
    "mechanical.detailed_friction.oil_grade", "mechanical.detailed_friction.oil_mass_kg",
    "mechanical.detailed_friction.oil_system.cooler_thermostat.enabled",
    "mechanical.detailed_friction.oil_system.cooler_thermostat.full_open_temp_C",
    "mechanical.detailed_friction.oil_system.cooler_thermostat.max_htc_W_per_K",
    "mechanical.detailed_friction.oil_system.cooler_thermostat.open_temp_C",
    "mechanical.detailed_friction.oil_system.enabled",
    "mechanical.detailed_friction.oil_system.pump.displacement_cc",
    "mechanical.detailed_friction.oil_system.pump.drive_ratio",
    "mechanical.detailed_friction.oil_system.pump.leakage_coeff",
    "mechanical.detailed_friction.oil_system.pump.mechanical_efficiency",
    "mechanical.detailed_friction.oil_system.pump.relief_crack_pressure_psi",
    "mechanical.detailed_friction.oil_system.pump.relief_full_open_pressure_psi",
    "mechanical.detailed_friction.oil_system.pump.system_resistance",
    "mechanical.detailed_friction.oil_system.pump.vol_efficiency_0",
    "mechanical.detailed_friction.oil_system.sump_type",
    "mechanical.detailed_friction.oil_system.windage_coeff",
    "mechanical.detailed_friction.oil_thermal_feedback",
    "mechanical.detailed_friction.ring_pack_width", "mechanical.detailed_friction.ring_tension",
    "mechanical.detailed_friction.viscosity_exponent", "mechanical.fmep_coefficient",
    "mechanical.friction_class", "mechanical.peak_piston_speed_m_per_s",
    "mechanical.piston_mass_kg", "mechanical.reciprocating_mass_fraction",
    "operating_limits.idle_rpm", "operating_limits.max_cylinder_pressure_bar",
    "operating_limits.redline_rpm", "thermal.coolant_temperature_K", "thermal.oil_temperature_K",
    "thermal.wall_temperature_K", "valvetrain.exhaust_advance",
    "valvetrain.exhaust_cam_duration_deg", "valvetrain.exhaust_head_type",
    "valvetrain.exhaust_lift_profile", "valvetrain.exhaust_valve_diameter_mm",
    "valvetrain.exhaust_valve_lift_mm", "valvetrain.exhaust_valves_per_cylinder",
    "valvetrain.head_flow", "valvetrain.head_flow.intake", "valvetrain.head_flow.exhaust",
    "valvetrain.head_flow.test_pressure_inH2O", "valvetrain.intake_cd_table",
    "valvetrain.exhaust_cd_table", "valvetrain.head_type", "valvetrain.intake_advance",
    "valvetrain.intake_cam_duration_deg", "valvetrain.intake_centerline_deg",
    "valvetrain.intake_lift_profile", "valvetrain.intake_valve_diameter_mm",
    "valvetrain.intake_valve_lift_mm", "valvetrain.intake_valves_per_cylinder",
    "valvetrain.lobe_separation_angle_deg", "valvetrain.vvt_type", "vcr.actuator_speed_cr_per_sec",
    "vcr.enabled", "vcr.knock_cr_step", "vcr.load_map.high_load_cr", "vcr.load_map.low_load_cr",
    "vcr.load_map.transition_load", "vcr.max_cr", "vcr.max_stroke_mm", "vcr.mechanism",
    "vcr.min_cr", "vcr.min_stroke_mm", "vcr.recovery_rate_cr_per_cycle", "vcr.strategy",
    "vvt.exhaust.crossover_rpm", "vvt.exhaust.max_advance_deg", "vvt.exhaust.max_retard_deg",
    "vvt.intake.crossover_rpm", "vvt.intake.max_advance_deg", "vvt.intake.max_retard_deg",
};

// Keys that classify answers with Recorded rather than Simulated. unknownKeysMessage stays quiet
// about both classes, so moving a key between the two lists changes its class but not the message.
const std::array<std::string_view, 8> kRecordedKeys = {
    "intake_manifold.num_runners", "operating_limits.max_coolant_temp_C",
    "operating_limits.max_intake_pressure_kPa", "forced_induction.intercooler.type",
    "vvt.intake.type", "vvt.exhaust.type", "egr.cooled", "egr.cooler_efficiency"};

// Matched as whole keys, so "name" counts only at the root: "geometry.name" is still Unknown.
const std::array<std::string_view, 8> kMetadataKeys = {
    "name", "family", "manufacturer", "notes", "description", "display_name", "engine_type",
    "geometry.displacement_L"};

// The closing dot belongs to each entry. It stops "validation_x" from passing as part of
// "validation.", and both classify and insideDescriptiveSubtree rely on it, so a new entry needs
// one too.
const std::array<std::string_view, 4> kMetadataSubtrees = {
    "build_details.", "performance_targets.", "validation.", "build.parts."};

namespace {

// Ends without a colon or plural because unknownKeysMessage appends ": " or "s: " after counting
// the entries.
constexpr const char* kUnknownKeyHead = "Unrecognised engine config key";
// Starts with the full stop that closes whatever sentence precedes it, either the list of keys or
// the advice on member names.
constexpr const char* kUnknownKeyTail =
    ". An unrecognised key has no effect on the simulation; see "
    "docs/user_guide/engine_configuration.md for the keys that do.";

// A hash set spares classify a scan of the longest list for each leaf. It is filled once, on the
// first call, and holds views rather than copies, which is sound because the keys are string
// literals.
const std::unordered_set<std::string_view>& simulatedSet() {
    static const std::unordered_set<std::string_view> set(kSimulatedKeys.begin(),
                                                          kSimulatedKeys.end());
    return set;
}

// The array length is a template parameter, so lists of different sizes can share this linear
// search. It is meant for the short lists; the long one goes through simulatedSet.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

// Tries the exact lists first, then the descriptive prefixes, then the "notes" ending, and the
// first match decides. Matching is case-sensitive and takes the key as collectLeaves joins it,
// with no trimming.
KeyClass classify(const std::string& key) {
    if (simulatedSet().count(key) != 0) return KeyClass::Simulated;
    if (listed(kRecordedKeys, key)) return KeyClass::Recorded;
    if (listed(kMetadataKeys, key)) return KeyClass::Metadata;
    for (auto prefix : kMetadataSubtrees) {
        // Only the start is compared, so anything below the section passes: "build_details.shop"
        // matches on its first 14 characters. The bare "build_details" is one character short of
        // the prefix and does not match.
        if (key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            return KeyClass::Metadata;
        }
    }
    const auto dot = key.rfind('.');
    // The whole last part has to be "notes", so a note may sit in any section: "ecu.boost.notes"
    // is Metadata, while "ecu.boost.footnotes" falls through to Unknown. A plain "notes" has no
    // dot and was already caught by kMetadataKeys.
    if (dot != std::string::npos && key.compare(dot + 1, std::string::npos, "notes") == 0) {
        return KeyClass::Metadata;
    }
    return KeyClass::Unknown;
}

// Appends to out without clearing it, one path per leaf, in the order the JSON object iterates.
// {"geometry": {"bore_mm": 86, "notes": "x"}} gives "geometry.bore_mm" and "geometry.notes".
void collectLeaves(const nlohmann::json& value, const std::string& prefix,
                   std::vector<std::string>& out) {
    // Arrays count as leaves, so a map's values are reported under one key and not element by
    // element. An empty object is a leaf too; otherwise a misspelt empty section would go
    // unnoticed. The root has no path, so an empty or non-object root adds nothing.
    if (!value.is_object() || value.empty()) {
        if (!prefix.empty()) out.push_back(prefix);
        return;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The dot is left out at the root, since a path starting with "." would match no listed
        // key.
        collectLeaves(it.value(), prefix.empty() ? it.key() : prefix + "." + it.key(), out);
    }
}

// Tells whether objects and arrays nest more than limit levels, counting the root as the first.
// {"a": {"b": 1}} has two levels: limit 2 gives false, limit 1 gives true. With limit 0 any object
// or array is too deep, even an empty one.
bool nestedDeeperThan(const nlohmann::json& value, std::size_t limit) {
    // An explicit stack replaces recursion, so deep input costs heap memory and not call stack.
    // The pointers refer into value, which is not changed during the walk.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> stack{{&value, 0}};
    while (!stack.empty()) {
        // Copied out before pop_back, as a reference to the top entry would dangle once it is
        // removed.
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Scalars never count as a level, so a number lying exactly at the limit is accepted.
        if (!node->is_structured()) continue;
        if (depth >= limit) return true;
        for (const auto& child : *node) stack.emplace_back(&child, depth + 1);
    }
    return false;
}

// Returns a known key that the given one may have been meant as, or an empty string when the
// near-miss search yields none; callers have to test for that.
std::string suggestKey(const std::string& key) {
    if (const auto dot = key.find('.'); dot != std::string::npos) {
        std::string rest = key.substr(dot + 1);
        // Catches a key wrapped in one section too many: "engine.geometry.bore_mm" loses "engine."
        // and the rest is a simulated key. Only the first part is dropped, and this runs before
        // the spelling search because an exact hit is the stronger hint.
        if (classify(rest) != KeyClass::Unknown) return rest;
    }
    utils::text::NearMiss nearMiss(key);
    // The candidates are complete keys from the three exact lists. kMetadataSubtrees is left out
    // because its entries are prefixes, not keys anyone could write.
    for (auto k : kSimulatedKeys) nearMiss.consider(k);
    for (auto k : kRecordedKeys) nearMiss.consider(k);
    for (auto k : kMetadataKeys) nearMiss.consider(k);
    return nearMiss.best();
}

namespace {

bool insideDescriptiveSubtree(const std::string& path) {
    for (auto prefix : kMetadataSubtrees) {
        // Adding a dot to the path makes the section itself count as inside: "validation" becomes
        // "validation." and matches, which classify would not accept for the bare name. That lets
        // the walk stop at the section before looking at its members.
        if (path.size() + 1 >= prefix.size() && (path + ".").compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Members named "" or with a "." in the name: no dotted key reaches them, so
// nothing would ever read them while their name looks like a key that is read.
struct BadMember {
    std::string dotted;  // as collectLeaves joins it
    std::string shown;   // the member's own name in quotes
};

// Needed beside collectLeaves because joining hides the mistake: {"geometry.bore_mm": 86} flattens
// to the same text as the properly nested key and would classify as Simulated. Like that walk, it
// does not look inside arrays.
void collectUnaddressable(const nlohmann::json& value, const std::string& path, std::vector<BadMember>& out) {
    // Names below a descriptive section are free text, so a dot or an empty name there is not
    // reported.
    if (!value.is_object() || (!path.empty() && insideDescriptiveSubtree(path))) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& name = it.key();
        if (name.empty() || name.find('.') != std::string::npos) {
            const std::string parent = path.empty() ? "" : path + ".";
            // A member "bore.mm" under "geometry" gives dotted geometry.bore.mm, for comparing
            // with leaves, and shown geometry."bore.mm", which lets the reader see where the name
            // begins and ends. The walk does not go below such a member, so only the outermost bad
            // name on a path is listed.
            out.push_back({parent + name, parent + "\"" + name + "\""});
        } else {
            collectUnaddressable(it.value(), path.empty() ? name : path + "." + name, out);
        }
    }
}

}  // namespace

// Returns an empty string when there is nothing to report, so callers can use emptiness as the
// test. A root that is not an object also gives an empty string, as neither walk collects anything
// from it.
std::string unknownKeysMessage(const nlohmann::json& root) {
    std::vector<BadMember> unaddressable;
    // Has to come before the leaves are sorted, because the loop below uses these entries to leave
    // out leaves that would be reported twice.
    collectUnaddressable(root, "", unaddressable);
    std::vector<std::string> leaves;
    collectLeaves(root, "", leaves);
    std::vector<std::string> unknown;
    for (auto& leaf : leaves) {
        // Leaves below a badly named member are named by that member alone.
        const bool belowBadName = std::any_of(unaddressable.begin(), unaddressable.end(), [&](const BadMember& bad) {
            // The added dot keeps the match to whole parts: a bad member "a.b" covers the leaf
            // "a.b.c" but not "a.bc". A leaf shorter than the prefix simply compares unequal.
            return leaf == bad.dotted || leaf.compare(0, bad.dotted.size() + 1, bad.dotted + ".") == 0;
        });
        // The leaf is moved only after classify has read it, and leaves is not used again once the
        // loop is done.
        if (!belowBadName && classify(leaf) == KeyClass::Unknown) unknown.push_back(std::move(leaf));
    }
    if (unknown.empty() && unaddressable.empty()) return {};
    std::string msg = kUnknownKeyHead;
    // Both kinds count towards the plural, since they share one list: one unknown key and one bad
    // member make two entries and give "keys: ".
    msg += unknown.size() + unaddressable.size() == 1 ? ": " : "s: ";
    std::string list;
    for (const auto& key : unknown) {
        // The separator depends on the list being empty, not on the loop index, so the second loop
        // can carry on the same list without knowing whether the first added anything.
        list += (list.empty() ? "'" : ", '") + utils::text::quotedText(key) + "'";
        if (auto s = suggestKey(key); !s.empty()) list += " (did you mean '" + s + "'?)";
    }
    for (const auto& bad : unaddressable) {
        // No suggestion is offered here; the advice on nesting added below covers every bad member
        // at once.
        list += (list.empty() ? "'" : ", '") + utils::text::quotedText(bad.shown) + "'";
    }
    msg += list;
    // Added once however many bad members there are, and left out when all the entries are merely
    // unknown keys. It opens with a full stop and ends without one, so the tail joins on either
    // way.
    if (!unaddressable.empty()) {
        msg += ". A member name is one part of a key, never empty and without a \".\": a key is a path of "
               "nested objects, so write \"geometry.bore_mm\" as {\"geometry\": {\"bore_mm\": ...}}";
    }
    msg += kUnknownKeyTail;
    return msg;
}

}  // namespace velmok::core::engine::schema
