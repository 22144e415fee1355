// The engine rules: which configuration documents may be simulated.
#include "core/engine/config/bound_check.hpp"
#include "core/engine/config/engine_config.hpp"
#include "core/engine/config/key_schema.hpp"
#include "core/engine/config/named_choices.hpp"
#include "core/engine/config/value_kind.hpp"
#include "core/engine/ecu/ecu_config.hpp"
#include "core/engine/mechanical/chen_flynn_friction_model.hpp"
#include "core/engine/mechanical/oil_grade_library.hpp"
#include "utils/text/number_text.hpp"
#include "utils/text/visible_text.hpp"

#include <algorithm>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmok::core::engine {

using utils::config::ConfigException;
using rules::Bound;
using rules::checkBound;
using rules::fixed;
using rules::kUnbounded;
using rules::refusedText;
using rules::requireBound;
using rules::requireRange;

namespace {

// Messages of the rules that are plain sentences.
constexpr const char* kBankRuleMessage =
    "geometry.layout is required with a cylinder_balance block: its per-cylinder variation is "
    "laid out by bank (single, inline, v or flat)";
constexpr const char* kIdleAboveRedlineMessage = "Idle speed must be less than redline speed";
constexpr const char* kFiringOrderLengthMessage = "Firing order must have exactly ";
constexpr const char* kPartsInvalidMessage =
    "geometry.compression_ratio_from_parts produced an invalid compression ratio: ";
constexpr const char* kPartsOutOfRangeMessage =
    "geometry.compression_ratio_from_parts produced compression ratio ";

// Keys read as whole numbers somewhere in the system.
constexpr const char* kIntegerKeys[] = {
    "geometry.cylinders",
    "valvetrain.intake_valves_per_cylinder",
    "valvetrain.exhaust_valves_per_cylinder",
    "cylinder_balance.tolerance_seed",
    "exhaust.muffler_chambers",
    "forced_induction.turbo.num_turbos",
    "ecu.ignition.knock_retard.max_iterations_per_point",
};

bool fitsInt(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    if (v.is_number_float()) {
        // Fractions truncate toward zero, so the limits are exclusive one beyond the range.
        const double d = v.get<double>();
        return std::isfinite(d) && d > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
               d < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
    }
    return true;  // other kinds are the type checks' business
}

void requireWholeNumber(const std::string& key, const nlohmann::json& v) {
    if (!fitsInt(v)) {
        throw ConfigException(key + " must be a whole number between " +
                              std::to_string(std::numeric_limits<int>::min()) + " and " +
                              std::to_string(std::numeric_limits<int>::max()) + " (got " +
                              v.dump() + ")");
    }
}

// A key that may be absent, and when present must lie in [lo, hi].
struct OptionalRange {
    const char* key;
    double lo, hi;
    const char* unit = "";
};

template <std::size_t N>
void requireOptionalRangesOf(const EngineConfig& config, const OptionalRange (&table)[N]) {
    for (const auto& r : table) {
        if (config.findKey(r.key) != nullptr) requireRange(config, r.key, r.lo, r.hi, r.unit);
    }
}

// Every known key holds the kind of JSON value its readers take: a reader
// with a default would otherwise use the default in its place without a word.
void requireValueKinds(const EngineConfig& config) {
    const std::string message = schema::wrongKindsMessage(config.root());
    if (!message.empty()) throw ConfigException("Wrong kind of value: " + message);
}

// Names chosen from a list are names on it.
void requireNamedChoices(const EngineConfig& config) {
    auto refuse = [](const std::string& key, const std::string& given, std::vector<std::string> accepted) {
        std::sort(accepted.begin(), accepted.end());
        std::string list;
        for (const auto& a : accepted) list += (list.empty() ? "\"" : ", \"") + a + "\"";
        throw ConfigException(key + " '" + utils::text::quotedText(given) +
                              "' is not one of the accepted names: " + list);
    };
    if (const auto grade = config.getOptional<std::string>("mechanical.detailed_friction.oil_grade")) {
        const auto& grades = mechanical::OilGradeLibrary::grades();
        if (grades.count(mechanical::OilGradeLibrary::normaliseGrade(*grade)) == 0) {
            std::vector<std::string> names;
            for (const auto& [name, properties] : grades) names.push_back(name);
            refuse("mechanical.detailed_friction.oil_grade", *grade, names);
        }
    }
    // The boost hardware reader knows these names exactly; any other would
    // leave the engine naturally aspirated or with a Roots blower unasked.
    const std::vector<std::string> inductionTypes = {"none",         "na", "turbo", "turbocharger",
                                                     "twin_turbo",   "supercharger", "sc"};
    if (const auto type = config.getOptional<std::string>("forced_induction.type");
        type && std::find(inductionTypes.begin(), inductionTypes.end(), *type) == inductionTypes.end()) {
        refuse("forced_induction.type", *type, inductionTypes);
    }
    const std::vector<std::string> superchargerTypes = {"roots", "twin_screw", "centrifugal"};
    if (const auto type = config.getOptional<std::string>("forced_induction.supercharger.type");
        type && std::find(superchargerTypes.begin(), superchargerTypes.end(), *type) == superchargerTypes.end()) {
        refuse("forced_induction.supercharger.type", *type, superchargerTypes);
    }
    // Each reader below takes any other text as its default choice.
    for (const names::NamedChoice& choice : names::choicesThatMoveFigures()) {
        const auto given = config.getOptional<std::string>(choice.key);
        if (given && !names::isAcceptedName(choice, *given)) {
            refuse(choice.key, *given, {choice.names.begin(), choice.names.end()});
        }
    }
}

}  // namespace

void EngineConfig::validate() const {
    validateKeys();
    requireValueKinds(*this);
    validateIntegerKeys();
    validateGeometry();
    validateValvetrain();

    require("fuel.type");
    require("fuel.stoichiometric_ratio");
    require("fuel.lower_heating_value_J_per_kg");
    require("fuel.density_kg_per_L");
    requireRange(*this, "fuel.stoichiometric_ratio", 1.0, 35.0);
    requireRange(*this, "fuel.lower_heating_value_J_per_kg", 1e7, 1.3e8, " J/kg");
    requireRange(*this, "fuel.density_kg_per_L", 0.01, 1.2, " kg/L");

    validateCombustion();

    static constexpr OptionalRange kThermalMechanical[] = {
        {"thermal.wall_temperature_K", 400.0, 600.0, " K"},
        {"thermal.coolant_temperature_K", 323.15, 393.15, " K"},
        {"thermal.oil_temperature_K", 343.15, 413.15, " K"},
        {"mechanical.piston_mass_kg", 0.1, 2.0, " kg"},
        {"mechanical.connecting_rod_mass_kg", 0.1, 2.0, " kg"},
        {"mechanical.reciprocating_mass_fraction", 0.0, 1.0},
    };
    requireOptionalRangesOf(*this, kThermalMechanical);

    validateOperatingLimits();
    validateEnvironment();
    validateVcr();
    validateEcu();

    validateModelSettings();
    validatePhysicalBounds();
    validateSuperchargerRating();
}

void EngineConfig::validateModelSettings() const {
    // Shares and efficiencies of the charger and oil-pump models: outside 0..1
    // they turn into charge cooled below ambient or power from nothing.
    static constexpr OptionalRange kFractions[] = {
        {"forced_induction.intercooler.effectiveness", 0.0, 1.0},
        {"forced_induction.supercharger.adiabatic_efficiency", 0.0, 1.0},
        {"forced_induction.supercharger.volumetric_efficiency", 0.0, 1.0},
        {"forced_induction.turbo.als_throttle_threshold", 0.0, 1.0},
        {"mechanical.detailed_friction.oil_system.pump.vol_efficiency_0", 0.0, 1.0},
        {"vcr.load_map.transition_load", 0.0, 1.0},
    };
    requireOptionalRangesOf(*this, kFractions);

    // Turbocharger figures the boost model cannot work with. It divides by the
    // nominal speed and needs a turbine nozzle (A/R, wheel, trim, discharge
    // coefficient) and an efficiency above zero: at zero the boost comes out
    // 0/0 and the engine would run unboosted without a word. A pressure ratio
    // of 1 or less gives no boost, and the shaft needs a speed and an inertia.
    // Areas, springs, friction and an intercooler's pressure drop below zero
    // turn the physics round; a gate area of 0 is a turbocharger without a
    // wastegate. The turbine's A/R and wheel diameter span what turbochargers
    // for engines of these cylinders are built with, with a margin: far
    // outside it the turbine takes the exhaust without a pressure drop and
    // the engine is left without boost. A spring holds the gate shut up to
    // its pressure: above 150 psi, past the 10 atmospheres of the highest
    // pressure ratio taken here, no gate would ever open. An intercooler's
    // loss coefficient of 10000, a hundred times the default, already costs
    // the turbo example half its boost; above a million the core is a wall
    // and the loss no longer computable at the charger's flows.
    static constexpr Bound kTurbo[] = {
        {"forced_induction.turbo.max_pressure_ratio", 1.0, false, 10.0, true, ""},
        {"forced_induction.turbo.max_corrected_flow_lb_per_min", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.max_speed_rpm", 0.0, false, 500000.0, true, ""},
        {"forced_induction.turbo.rotor_inertia_kgm2", 0.0, false, 0.01, true, ""},
        {"forced_induction.turbo.nominal_speed_rpm", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.a_r_ratio", 0.2, true, 2.0, true, ""},
        {"forced_induction.turbo.turbine_wheel_diameter_mm", 20.0, true, 200.0, true, ""},
        {"forced_induction.turbo.turbine_trim", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.turbine_discharge_coefficient", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.turbine_peak_efficiency", 0.0, false, 1.0, true, ""},
        {"forced_induction.turbo.turbine_optimal_velocity_ratio", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.vgt_min_ar", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.vgt_max_ar", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.vgt_actuator_time_constant", 0.0, false, kUnbounded, false, ""},
        {"forced_induction.turbo.wastegate_area_mm2", 0.0, true, kUnbounded, false, ""},
        {"forced_induction.turbo.wastegate_spring_psi", 0.0, true, 150.0, true, ""},
        {"forced_induction.turbo.twin_scroll_pulse_factor", 0.0, true, kUnbounded, false, ""},
        {"forced_induction.turbo.bearing_friction_viscous", 0.0, true, kUnbounded, false, ""},
        {"forced_induction.turbo.bearing_friction_windage", 0.0, true, kUnbounded, false, ""},
        {"forced_induction.intercooler.pressure_drop_coeff", 0.0, true, 1e6, true, ""},
    };
    for (const auto& b : kTurbo) {
        if (findKey(b.key) != nullptr) checkBound(b, get<double>(b.key));
    }
    // The compressor without a map is rated at its nominal speed: above the
    // speed limit the rotor never reaches the rating. A map replaces the rating.
    if (findKey("forced_induction.turbo.nominal_speed_rpm") != nullptr &&
        findKey("forced_induction.turbo.compressor_map") == nullptr) {
        const double nominal = get<double>("forced_induction.turbo.nominal_speed_rpm");
        const double limit = get<double>("forced_induction.turbo.max_speed_rpm", kDefaultTurboSpeedLimit_rpm);
        if (nominal > limit) {
            throw ConfigException("forced_induction.turbo.nominal_speed_rpm must be at most "
                                  "forced_induction.turbo.max_speed_rpm, " +
                                  utils::exactText(limit) + " (got " + utils::exactText(nominal) + ")");
        }
    }
    // The exhaust and air flows are shared between the turbochargers, and
    // each turbine needs the exhaust of at least one cylinder.
    if (findKey("forced_induction.turbo.num_turbos") != nullptr) {
        const int count = get<int>("forced_induction.turbo.num_turbos");
        if (count < 1) {
            throw ConfigException("forced_induction.turbo.num_turbos must be at least 1 (got " +
                                  std::to_string(count) + ")");
        }
        if (count > getCylinderCount()) {
            throw ConfigException("forced_induction.turbo.num_turbos must be at most the number of cylinders, " +
                                  std::to_string(getCylinderCount()) + " (got " + std::to_string(count) + ")");
        }
    }
    requireNamedChoices(*this);

    // The knock delay goes as the octane number to the 3.4th power: below 1
    // every cycle already knocks at once, and towards 0 the delay underflows.
    requireBound(*this, {"knock.fuel_ron", 1.0, true, 140.0, true, ""});
    if (const auto* v = findKey("mechanical.friction_class"); v != nullptr && v->is_string()) {
        try {
            mechanical::ChenFlynnFrictionModel::getTypicalCoefficients(v->get<std::string>());
        } catch (const std::invalid_argument&) {
            throw ConfigException("mechanical.friction_class '" + utils::text::quotedText(v->get<std::string>()) +
                                  "' is not a known friction class; see docs/user_guide/engine_configuration.md");
        }
    }

    // The crank train cannot be assembled with a rod no longer than the
    // stroke; the cycle model would refuse it only once a run had started.
    const double rod = get<double>("geometry.connecting_rod_length_mm");
    const double stroke = get<double>("geometry.stroke_mm");
    if (!(rod > stroke)) {
        throw ConfigException("geometry.connecting_rod_length_mm must be above geometry.stroke_mm, " +
                              utils::exactText(stroke) + " mm (got " + utils::exactText(rod) + " mm)");
    }
}

void EngineConfig::validateKeys() const {
    if (schema::nestedDeeperThan(root(), schema::kMaxNestingDepth)) {
        throw ConfigException("Engine configuration nests objects and arrays more than " +
                              std::to_string(schema::kMaxNestingDepth) + " levels deep");
    }
    const std::string message = schema::unknownKeysMessage(root());
    if (!message.empty()) throw ConfigException(message);
}

void EngineConfig::validateIntegerKeys() const {
    for (const char* key : kIntegerKeys) {
        if (const auto* v = findKey(key)) requireWholeNumber(key, *v);
    }
    if (const auto* order = findKey("geometry.firing_order"); order && order->is_array()) {
        for (const auto& v : *order) requireWholeNumber("geometry.firing_order", v);
    }
}

void EngineConfig::validateGeometry() const {
    require("geometry.cylinders");
    require("geometry.bore_mm");
    require("geometry.stroke_mm");
    const bool fromParts = findKey("geometry.compression_ratio_from_parts") != nullptr;
    if (!fromParts) require("geometry.compression_ratio");
    require("geometry.connecting_rod_length_mm");
    require("geometry.firing_order");

    (void)getLayoutString();

    if (findKey("geometry.layout") == nullptr && getCylinderCount() >= 2 &&
        findKey("cylinder_balance") != nullptr &&
        findKey("cylinder_balance.custom_multipliers") == nullptr) {
        throw ConfigException(kBankRuleMessage);
    }

    const int cylinders = getCylinderCount();
    if (cylinders < 1 || cylinders > 16) {
        throw ConfigException("geometry.cylinders must be at least 1 and at most 16 (got " +
                              std::to_string(cylinders) + ")");
    }

    requireRange(*this, "geometry.bore_mm", 50.0, 150.0, " mm");
    requireRange(*this, "geometry.stroke_mm", 50.0, 150.0, " mm");

    const bool diesel = isDiesel();
    const double crLo = diesel ? 14.0 : 6.0;
    const double crHi = diesel ? 24.0 : 18.0;
    if (fromParts) {
        // The parts the ratio is computed from: a length, a bore and a chamber
        // of nothing describe no engine; the crown may sit down to the deck.
        static constexpr const char* kPartsRequired[] = {
            "geometry.compression_ratio_from_parts.bore_mm", "geometry.compression_ratio_from_parts.stroke_mm",
            "geometry.compression_ratio_from_parts.head_chamber_cc",
            "geometry.compression_ratio_from_parts.gasket_thickness_mm",
            "geometry.compression_ratio_from_parts.gasket_bore_mm"};
        for (const char* key : kPartsRequired) require(key);
        static constexpr Bound kParts[] = {
            {"geometry.compression_ratio_from_parts.bore_mm", 0.0, false, kUnbounded, false, " mm"},
            {"geometry.compression_ratio_from_parts.stroke_mm", 0.0, false, kUnbounded, false, " mm"},
            {"geometry.compression_ratio_from_parts.head_chamber_cc", 0.0, false, kUnbounded, false, " cm3"},
            {"geometry.compression_ratio_from_parts.gasket_thickness_mm", 0.0, false, kUnbounded, false, " mm"},
            {"geometry.compression_ratio_from_parts.gasket_bore_mm", 0.0, false, kUnbounded, false, " mm"},
            {"geometry.compression_ratio_from_parts.deck_height_mm", 0.0, true, kUnbounded, false, " mm"},
        };
        for (const auto& b : kParts) requireBound(*this, b);
        double ratio = 0.0;
        try {
            ratio = getCompressionRatio();
        } catch (const std::invalid_argument& e) {
            throw ConfigException(std::string(kPartsInvalidMessage) + e.what());
        }
        // Parts too large to add up give no ratio at all.
        if (!std::isfinite(ratio)) {
            throw ConfigException(std::string(kPartsInvalidMessage) + "its volumes are too large to compute");
        }
        if (ratio < crLo || ratio > crHi) {
            throw ConfigException(kPartsOutOfRangeMessage + fixed(ratio, 6) +
                                  " which is outside the allowed range [" + fixed(crLo, 6) + ", " +
                                  fixed(crHi, 6) + "]");
        }
    } else {
        requireRange(*this, "geometry.compression_ratio", crLo, crHi);
    }

    requireRange(*this, "geometry.connecting_rod_length_mm", 100.0, 250.0, " mm");

    if (findKey("geometry.displacement_L") != nullptr) {
        const double declared = get<double>("geometry.displacement_L");
        const double bore = getBore();
        const double computed =
            0.7853981633974483 * bore * bore * getStroke() * cylinders / 0.001;
        if (!(declared > 0.0) || std::fabs(declared / computed - 1.0) > 0.01) {
            throw ConfigException("geometry.displacement_L is " + fixed(declared, 3) +
                                  " L but bore, stroke and cylinder count give " +
                                  fixed(computed, 3) +
                                  " L; the simulation uses the geometry. Correct or remove "
                                  "displacement_L.");
        }
    }

    const std::vector<int> order = getFiringOrder();
    if (order.size() != static_cast<std::size_t>(cylinders)) {
        throw ConfigException(kFiringOrderLengthMessage + std::to_string(cylinders) + " entries");
    }
    // Each cylinder must fire exactly once per cycle, or the per-cylinder models
    // cannot be laid out.
    std::vector<bool> seen(static_cast<std::size_t>(cylinders) + 1, false);
    for (int c : order) {
        if (c < 1 || c > cylinders || seen[static_cast<std::size_t>(c)]) {
            throw ConfigException("Firing order must list every cylinder number from 1 to " +
                                  std::to_string(cylinders) + " exactly once");
        }
        seen[static_cast<std::size_t>(c)] = true;
    }
}

void EngineConfig::validateValvetrain() const {
    require("valvetrain.intake_valve_diameter_mm");
    require("valvetrain.exhaust_valve_diameter_mm");
    require("valvetrain.intake_cam_duration_deg");
    require("valvetrain.exhaust_cam_duration_deg");
    require("valvetrain.lobe_separation_angle_deg");
    require("valvetrain.intake_centerline_deg");
    requireRange(*this, "valvetrain.intake_valve_diameter_mm", 20.0, 60.0, " mm");
    requireRange(*this, "valvetrain.exhaust_valve_diameter_mm", 20.0, 60.0, " mm");
    requireRange(*this, "valvetrain.intake_cam_duration_deg", 180.0, 300.0, " crank degrees");
    requireRange(*this, "valvetrain.exhaust_cam_duration_deg", 180.0, 300.0, " crank degrees");
    if (findKey("valvetrain.intake_valve_lift_mm") != nullptr) {
        requireRange(*this, "valvetrain.intake_valve_lift_mm", 4.0, 25.0, " mm");
    }
    if (findKey("valvetrain.exhaust_valve_lift_mm") != nullptr) {
        requireRange(*this, "valvetrain.exhaust_valve_lift_mm", 4.0, 25.0, " mm");
    }
    // Production cams are ground on separations up to the low 120s (a factory
    // spark-ignition cam on 121 deg among them) and installed near straight up,
    // so both kinds of engine share the diesel's upper ends.
    requireRange(*this, "valvetrain.lobe_separation_angle_deg", 100.0, 125.0, " cam degrees");
    requireRange(*this, "valvetrain.intake_centerline_deg", isDiesel() ? 95.0 : 100.0, 130.0, " crank degrees");
}

void EngineConfig::validateCombustion() const {
    static constexpr OptionalRange kRanges[] = {
        {"combustion.wiebe_efficiency", 1.0, 10.0},
        {"combustion.wiebe_form_factor", 0.5, 5.0},
        {"combustion.burn_duration_deg", 30.0, 90.0},
        {"combustion.efficiency", 0.8, 1.0},
    };
    requireOptionalRangesOf(*this, kRanges);
}

void EngineConfig::validateOperatingLimits() const {
    require("operating_limits.idle_rpm");
    require("operating_limits.redline_rpm");
    requireRange(*this, "operating_limits.idle_rpm", 500.0, 1500.0, " rpm");
    if (isDiesel()) {
        requireRange(*this, "operating_limits.redline_rpm", 2500.0, 5500.0, " rpm");
    } else {
        requireRange(*this, "operating_limits.redline_rpm", 4000.0, 9000.0, " rpm");
    }
    if (findKey("operating_limits.max_cylinder_pressure_bar") != nullptr) {
        requireRange(*this, "operating_limits.max_cylinder_pressure_bar", 80.0, 250.0, " bar");
    }
    const double idle = get<double>("operating_limits.idle_rpm") * kRadPerSecPerRpm;
    if (!(getRedlineSpeed() > idle)) {
        throw ConfigException(kIdleAboveRedlineMessage);
    }
}

void EngineConfig::validateEnvironment() const {
    // Humidity enters the vapour-pressure correction as a fraction; a percentage
    // written as 55 would otherwise give a negative dry-air pressure.
    const auto* rh = findKey("environment.relative_humidity");
    if (rh != nullptr && rh->is_number()) {
        const double v = rh->get<double>();
        if (!(v >= 0.0 && v <= 1.0)) {
            throw ConfigException(
                "environment.relative_humidity must be a fraction from 0 to 1 (got " +
                refusedText({"", 0.0, true, 1.0, true, ""}, v) +
                "); write a relative humidity of 55 % as 0.55");
        }
    }
}

void EngineConfig::validateVcr() const {
    const VcrConfig v = getVcrConfig();
    if (!v.enabled) return;
    const bool diesel = isDiesel();
    const double lo = diesel ? 14.0 : 6.0;
    const double hi = diesel ? 24.0 : 18.0;
    const std::pair<const char*, double> limits[] = {{"vcr.min_cr", v.min_cr},
                                                     {"vcr.max_cr", v.max_cr}};
    for (const auto& [key, value] : limits) checkBound({key, lo, true, hi, true, ""}, value);
    if (!(v.min_cr < v.max_cr)) {
        throw ConfigException("vcr.min_cr must be less than vcr.max_cr (got " + utils::exactText(v.min_cr) +
                              " and " + utils::exactText(v.max_cr) + ")");
    }
    if (v.mechanism == VcrConfig::kMechanismMultiLink &&
        !(v.min_stroke_mm > 0.0 && v.max_stroke_mm > 0.0 && v.min_stroke_mm <= v.max_stroke_mm)) {
        throw ConfigException(
            "vcr.mechanism multi_link needs positive stroke limits with vcr.min_stroke_mm not "
            "above vcr.max_stroke_mm (got " +
            utils::exactText(v.min_stroke_mm) + " and " + utils::exactText(v.max_stroke_mm) + " mm)");
    }
    // A multi-link crank varies the stroke within the span of strokes an
    // engine of these cylinders is built with (the geometry's own range).
    if (v.mechanism == VcrConfig::kMechanismMultiLink) {
        for (const auto& [key, stroke] : {std::pair<const char*, double>{"vcr.min_stroke_mm", v.min_stroke_mm},
                                          {"vcr.max_stroke_mm", v.max_stroke_mm}}) {
            checkBound({key, 50.0, true, 150.0, true, " mm"}, stroke);
        }
    }
}

void EngineConfig::validateEcu() const {
    try {
        (void)ecu::parseECUConfig(root());
    } catch (const std::invalid_argument& e) {
        throw ConfigException(e.what());
    } catch (const nlohmann::json::exception& e) {
        throw ConfigException(std::string("ecu: a value in the ecu section has the wrong kind: ") +
                              e.what());
    }
}


}  // namespace velmok::core::engine
