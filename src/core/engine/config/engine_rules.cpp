// The engine rules: which configuration documents may be simulated.
#include "core/engine/config/engine_config.hpp"
#include "core/engine/config/key_schema.hpp"
#include "core/engine/config/value_kind.hpp"
#include "core/engine/ecu/ecu_config.hpp"
#include "core/engine/mechanical/chen_flynn_friction_model.hpp"
#include "core/engine/mechanical/oil_grade_library.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmok::core::engine {

using utils::config::ConfigException;

namespace {


std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Keys read as whole numbers somewhere in the system.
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
};

template <std::size_t N>
void requireOptionalRangesOf(const EngineConfig& config, const OptionalRange (&table)[N]) {
    for (const auto& r : table) {
        if (config.findKey(r.key) != nullptr) config.requireInRange(r.key, r.lo, r.hi);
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
        throw ConfigException(key + " '" + given + "' is not one of the accepted names: " + list);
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
    requireInRange("fuel.stoichiometric_ratio", 1.0, 35.0);
    requireInRange("fuel.lower_heating_value_J_per_kg", 1e7, 1.3e8);
    requireInRange("fuel.density_kg_per_L", 0.01, 1.2);

    validateCombustion();

    static constexpr OptionalRange kThermalMechanical[] = {
        {"thermal.wall_temperature_K", 400.0, 600.0},
        {"thermal.coolant_temperature_K", 323.15, 393.15},
        {"thermal.oil_temperature_K", 343.15, 413.15},
        {"mechanical.piston_mass_kg", 0.1, 2.0},
        {"mechanical.connecting_rod_mass_kg", 0.1, 2.0},
        {"mechanical.reciprocating_mass_fraction", 0.0, 1.0},
    };
    requireOptionalRangesOf(*this, kThermalMechanical);

    validateOperatingLimits();
    validateEnvironment();
    validateVcr();
    validateEcu();

    validateModelSettings();
    validatePhysicalBounds();
}

void EngineConfig::validateModelSettings() const {
    // Shares and efficiencies of the charger and oil-pump models: outside 0..1
    // they turn into charge cooled below ambient or power from nothing.
    static constexpr OptionalRange kFractions[] = {
        {"forced_induction.intercooler.effectiveness", 0.0, 1.0},
        {"forced_induction.supercharger.adiabatic_efficiency", 0.0, 1.0},
        {"forced_induction.supercharger.volumetric_efficiency", 0.0, 1.0},
        {"forced_induction.turbo.als_throttle_threshold", 0.0, 1.0},
        {"mechanical.detailed_friction.oil_system.pump.mechanical_efficiency", 0.0, 1.0},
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
    // the engine is left without boost.
    struct TurboRange {
        const char* key;
        double low;
        bool lowIncluded;
        double high;  // infinity: no upper bound
    };
    constexpr double kNoLimit = std::numeric_limits<double>::infinity();
    static constexpr TurboRange kTurbo[] = {
        {"forced_induction.turbo.max_pressure_ratio", 1.0, false, 10.0},
        {"forced_induction.turbo.max_corrected_flow_lb_per_min", 0.0, false, kNoLimit},
        {"forced_induction.turbo.max_speed_rpm", 0.0, false, 500000.0},
        {"forced_induction.turbo.rotor_inertia_kgm2", 0.0, false, 0.01},
        {"forced_induction.turbo.nominal_speed_rpm", 0.0, false, kNoLimit},
        {"forced_induction.turbo.a_r_ratio", 0.2, true, 2.0},
        {"forced_induction.turbo.turbine_wheel_diameter_mm", 20.0, true, 200.0},
        {"forced_induction.turbo.turbine_trim", 0.0, false, kNoLimit},
        {"forced_induction.turbo.turbine_discharge_coefficient", 0.0, false, kNoLimit},
        {"forced_induction.turbo.turbine_peak_efficiency", 0.0, false, 1.0},
        {"forced_induction.turbo.turbine_optimal_velocity_ratio", 0.0, false, kNoLimit},
        {"forced_induction.turbo.vgt_min_ar", 0.0, false, kNoLimit},
        {"forced_induction.turbo.vgt_max_ar", 0.0, false, kNoLimit},
        {"forced_induction.turbo.vgt_actuator_time_constant", 0.0, false, kNoLimit},
        {"forced_induction.turbo.wastegate_area_mm2", 0.0, true, kNoLimit},
        {"forced_induction.turbo.wastegate_spring_psi", 0.0, true, kNoLimit},
        {"forced_induction.turbo.twin_scroll_pulse_factor", 0.0, true, kNoLimit},
        {"forced_induction.turbo.bearing_friction_viscous", 0.0, true, kNoLimit},
        {"forced_induction.turbo.bearing_friction_windage", 0.0, true, kNoLimit},
        {"forced_induction.intercooler.pressure_drop_coeff", 0.0, true, kNoLimit},
    };
    for (const auto& r : kTurbo) {
        if (findKey(r.key) == nullptr) continue;
        const double v = get<double>(r.key);
        const bool aboveLow = r.lowIncluded ? v >= r.low : v > r.low;
        if (!(aboveLow && v <= r.high)) {
            std::string range = (r.lowIncluded ? " must be at least " : " must be above ") + utils::sixDecimalText(r.low);
            if (r.high < kNoLimit) range += " and at most " + utils::sixDecimalText(r.high);
            throw ConfigException(std::string(r.key) + range + " (got " + utils::sixDecimalText(v) + ")");
        }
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
                                  utils::sixDecimalText(limit) + " (got " + utils::sixDecimalText(nominal) + ")");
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

    if (const auto* v = findKey("knock.fuel_ron");
        v != nullptr && v->is_number() && !(v->get<double>() > 0.0 && v->get<double>() <= 140.0)) {
        throw ConfigException("knock.fuel_ron must be an octane number above 0 and at most 140 (got " +
                              fixed(v->get<double>(), 1) + ")");
    }
    const auto* cranktrainOn = findKey("cranktrain_dynamics.enabled");
    if (const auto* v = findKey("cranktrain_dynamics.angular_resolution_deg");
        v != nullptr && v->is_number() && cranktrainOn != nullptr && cranktrainOn->is_boolean() && cranktrainOn->get<bool>()) {
        const double step = v->get<double>();
        if (!(step > 0.0 && step <= 10.0)) {
            throw ConfigException("cranktrain_dynamics.angular_resolution_deg must be above 0 and at most 10 degrees (got " +
                                  fixed(step, 3) + ")");
        }
    }
    if (const auto* v = findKey("mechanical.friction_class"); v != nullptr && v->is_string()) {
        try {
            mechanical::ChenFlynnFrictionModel::getTypicalCoefficients(v->get<std::string>());
        } catch (const std::invalid_argument&) {
            throw ConfigException("mechanical.friction_class '" + v->get<std::string>() +
                                  "' is not a known friction class; see docs/user_guide/engine_configuration.md");
        }
    }

    // The crank train cannot be assembled with a rod no longer than the
    // stroke; the cycle model would refuse it only once a run had started.
    const double rod = get<double>("geometry.connecting_rod_length_mm");
    const double stroke = get<double>("geometry.stroke_mm");
    if (!(rod > stroke)) {
        throw ConfigException("Connecting rod length must be greater than the stroke (got rod " + fixed(rod, 1) +
                              " mm, stroke " + fixed(stroke, 1) + " mm)");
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
        throw ConfigException(
            "[Config] requireInRange failed: value out of range | Key: geometry.cylinders | "
            "Expected: [1, 16] | Actual: " +
            std::to_string(cylinders) +
            " | Hint: edit the configuration so the value falls within the documented bounds.");
    }

    requireInRange("geometry.bore_mm", 50.0, 150.0);
    requireInRange("geometry.stroke_mm", 50.0, 150.0);

    const bool diesel = isDiesel();
    const double crLo = diesel ? 14.0 : 6.0;
    const double crHi = diesel ? 24.0 : 18.0;
    if (fromParts) {
        double ratio = 0.0;
        try {
            ratio = getCompressionRatio();
        } catch (const std::invalid_argument& e) {
            throw ConfigException(std::string(kPartsInvalidMessage) + e.what());
        }
        if (ratio < crLo || ratio > crHi) {
            throw ConfigException(kPartsOutOfRangeMessage + fixed(ratio, 6) +
                                  " which is outside the allowed range [" + fixed(crLo, 6) + ", " +
                                  fixed(crHi, 6) + "]");
        }
    } else {
        requireInRange("geometry.compression_ratio", crLo, crHi);
    }

    requireInRange("geometry.connecting_rod_length_mm", 100.0, 250.0);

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
    requireInRange("valvetrain.intake_valve_diameter_mm", 20.0, 60.0);
    requireInRange("valvetrain.exhaust_valve_diameter_mm", 20.0, 60.0);
    requireInRange("valvetrain.intake_cam_duration_deg", 180.0, 300.0);
    requireInRange("valvetrain.exhaust_cam_duration_deg", 180.0, 300.0);
    if (findKey("valvetrain.intake_valve_lift_mm") != nullptr) {
        requireInRange("valvetrain.intake_valve_lift_mm", 4.0, 25.0);
    }
    if (findKey("valvetrain.exhaust_valve_lift_mm") != nullptr) {
        requireInRange("valvetrain.exhaust_valve_lift_mm", 4.0, 25.0);
    }
    if (isDiesel()) {
        requireInRange("valvetrain.lobe_separation_angle_deg", 100.0, 125.0);
        requireInRange("valvetrain.intake_centerline_deg", 95.0, 130.0);
    } else {
        requireInRange("valvetrain.lobe_separation_angle_deg", 100.0, 116.0);
        requireInRange("valvetrain.intake_centerline_deg", 100.0, 120.0);
    }
}

void EngineConfig::validateCombustion() const {
    struct Range {
        const char* key;
        double lo, hi;
    };
    static constexpr Range kRanges[] = {
        {"combustion.wiebe_efficiency", 1.0, 10.0},
        {"combustion.wiebe_form_factor", 0.5, 5.0},
        {"combustion.burn_duration_deg", 30.0, 90.0},
        {"combustion.efficiency", 0.8, 1.0},
    };
    for (const auto& r : kRanges) {
        if (findKey(r.key) != nullptr) requireInRange(r.key, r.lo, r.hi);
    }
}

void EngineConfig::validateOperatingLimits() const {
    require("operating_limits.idle_rpm");
    require("operating_limits.redline_rpm");
    requireInRange("operating_limits.idle_rpm", 500.0, 1500.0);
    if (isDiesel()) {
        requireInRange("operating_limits.redline_rpm", 2500.0, 5500.0);
    } else {
        requireInRange("operating_limits.redline_rpm", 4000.0, 9000.0);
    }
    if (findKey("operating_limits.max_cylinder_pressure_bar") != nullptr) {
        requireInRange("operating_limits.max_cylinder_pressure_bar", 80.0, 250.0);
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
                "environment.relative_humidity must be a fraction from 0 to 1 (got " + fixed(v, 6) +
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
    for (const auto& [key, value] : limits) {
        if (!(value >= lo && value <= hi)) {
            throw ConfigException(std::string(key) + " is " + fixed(value, 6) +
                                  ", outside the allowed compression-ratio range [" +
                                  fixed(lo, 6) + ", " + fixed(hi, 6) + "]");
        }
    }
    if (!(v.min_cr < v.max_cr)) {
        throw ConfigException("vcr.min_cr must be less than vcr.max_cr (got " + fixed(v.min_cr, 6) +
                              " and " + fixed(v.max_cr, 6) + ")");
    }
    if (v.mechanism == VcrConfig::kMechanismMultiLink &&
        !(v.min_stroke_mm > 0.0 && v.max_stroke_mm > 0.0 && v.min_stroke_mm <= v.max_stroke_mm)) {
        throw ConfigException(
            "vcr.mechanism multi_link needs positive stroke limits with vcr.min_stroke_mm not "
            "above vcr.max_stroke_mm (got " +
            fixed(v.min_stroke_mm, 6) + " and " + fixed(v.max_stroke_mm, 6) + " mm)");
    }
    // A multi-link crank varies the stroke within the span of strokes an
    // engine of these cylinders is built with (the geometry's own range).
    if (v.mechanism == VcrConfig::kMechanismMultiLink) {
        for (const auto& [key, stroke] : {std::pair<const char*, double>{"vcr.min_stroke_mm", v.min_stroke_mm},
                                          {"vcr.max_stroke_mm", v.max_stroke_mm}}) {
            if (!(stroke >= 50.0 && stroke <= 150.0)) {
                throw ConfigException(std::string(key) + " must be at least 50 mm and at most 150 mm (got " +
                                      fixed(stroke, 6) + " mm)");
            }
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

namespace {

using utils::streamText;

// One key's physical span; outside it the key, the value and the span are named.
struct Bound {
    const char* key;
    double low;
    bool lowIncluded;
    double high;  // infinity: no upper bound
    bool highIncluded;
    const char* unit;  // appended to the numbers, with its leading space
};

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

bool withinBound(const Bound& b, double v) {
    const bool aboveLow = b.lowIncluded ? v >= b.low : v > b.low;
    const bool belowHigh = b.highIncluded ? v <= b.high : v < b.high;
    return aboveLow && belowHigh;
}

void checkBound(const Bound& b, double v) {
    if (withinBound(b, v)) return;
    const std::string unit = b.unit;
    std::string span = (b.lowIncluded ? " must be at least " : " must be above ") + streamText(b.low) + unit;
    if (b.high < kUnbounded) span += (b.highIncluded ? " and at most " : " and below ") + streamText(b.high) + unit;
    throw ConfigException(b.key + span + " (got " + streamText(v) + unit + ")");
}

std::optional<double> numberOf(const EngineConfig& config, const char* key) {
    const auto* v = config.findKey(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

void requireBound(const EngineConfig& config, const Bound& b) {
    if (const auto v = numberOf(config, b.key)) checkBound(b, *v);
}

// Every bound the loader checks key by key. The reasons are physical:
// - valve counts: a cylinder breathes through at least one valve each way;
// - runners 50-1000 mm long and 10-150 mm wide, plenums 0.1-20 L: the span of
//   the air path's wave model, from motorcycle stubs to long tuned runners;
// - octane numbers: the knock scales run from 0 (n-heptane) to 140;
// - spark 30 degrees after to 90 before top dead centre: later, the whole burn
//   falls in the expansion; earlier, even the longest burn is over before top
//   dead centre;
// - spark plug depth 0-20 mm: a plug reaches into the chamber, never further
//   than the tallest chambers are high;
// - diesel injection 10 degrees after to 60 before top dead centre: later,
//   the fuel ignites with the gas already expanding too far to burn it;
//   earlier, it is sprayed into cold air far from the crown;
// - the Woschni-type coefficient 10-400: from a tenth of the published
//   constants (about 130 with pressure in bar) to three times them;
// - cam phase within one full cycle (720 crank degrees) either way;
// - supercharger drive, displacement and efficiencies above 0: a blower that
//   does not turn, move air or compress with any efficiency is no blower.
constexpr Bound kBounds[] = {
    {"valvetrain.intake_valves_per_cylinder", 1.0, true, kUnbounded, false, ""},
    {"valvetrain.exhaust_valves_per_cylinder", 1.0, true, kUnbounded, false, ""},
    {"intake.runner_length_mm", 50.0, true, 1000.0, true, " mm"},
    {"intake_manifold.runner_length_mm", 50.0, true, 1000.0, true, " mm"},
    {"intake.runner_diameter_mm", 10.0, true, 150.0, true, " mm"},
    {"intake_manifold.runner_diameter_mm", 10.0, true, 150.0, true, " mm"},
    {"intake.plenum_volume_L", 0.1, true, 20.0, true, " L"},
    {"intake_manifold.plenum_volume_L", 0.1, true, 20.0, true, " L"},
    {"fuel.octane_aki", 0.0, true, 140.0, true, ""},
    {"fuel.octane_ron", 0.0, false, 140.0, true, ""},
    {"fuel.octane_mon", 0.0, true, 140.0, true, ""},
    {"combustion.ignition_timing_btdc", -30.0, true, 90.0, true, " crank degrees"},
    {"combustion.chamber.spark_depth_mm", 0.0, true, 20.0, true, " mm"},
    {"injection.soi_btdc_deg", -10.0, true, 60.0, true, " crank degrees"},
    {"heat_transfer.woschni_C1", 10.0, true, 400.0, true, ""},
    {"valvetrain.intake_advance", -720.0, true, 720.0, true, " crank degrees"},
    {"valvetrain.exhaust_advance", -720.0, true, 720.0, true, " crank degrees"},
    {"forced_induction.supercharger.drive_ratio", 0.0, false, kUnbounded, false, ""},
    {"forced_induction.supercharger.bypass_target_psi", 0.0, true, kUnbounded, false, " psi"},
    {"forced_induction.supercharger.displacement_cc", 0.0, false, kUnbounded, false, " cm3"},
    {"forced_induction.supercharger.volumetric_efficiency", 0.0, false, 1.0, true, ""},
    {"forced_induction.supercharger.adiabatic_efficiency", 0.0, false, 1.0, true, ""},
};

// Measured discharge coefficients: below 0 the flow would run backwards, and 0
// at an open valve shuts it; only a closed valve (lift 0) passes nothing.
void requireCdTable(const EngineConfig& config, const char* key) {
    const auto* table = config.findKey(key);
    if (table == nullptr || !table->is_array()) return;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const auto& entry = (*table)[i];
        if (!entry.is_object()) continue;
        const auto ld = entry.find("ld");
        const auto cd = entry.find("cd");
        if (ld == entry.end() || cd == entry.end() || !ld->is_number() || !cd->is_number()) continue;
        const double l = ld->get<double>();
        const double c = cd->get<double>();
        const std::string where = std::string(key) + "[" + std::to_string(i) + "].cd";
        if (c < 0.0) throw ConfigException(where + " must be at least 0 (got " + streamText(c) + ")");
        if (c == 0.0 && l > 0.0) {
            throw ConfigException(where + " must be above 0 at an open valve (got 0 at lift/diameter " +
                                  streamText(l) + ")");
        }
    }
}

}  // namespace

void EngineConfig::validatePhysicalBounds() const {
    for (const auto& b : kBounds) requireBound(*this, b);

    // The heads of all the valves sit side by side in the roof of the bore:
    // together they cannot cover more than its area.
    {
        const double bore = get<double>("geometry.bore_mm");
        const double dIn = get<double>("valvetrain.intake_valve_diameter_mm");
        const double dEx = get<double>("valvetrain.exhaust_valve_diameter_mm");
        const int nIn = getIntakeValvesPerCylinder();
        const int nEx = getExhaustValvesPerCylinder();
        const double heads = nIn * dIn * dIn + nEx * dEx * dEx;  // in units of pi/4 mm^2
        if (heads > bore * bore) {
            constexpr double kQuarterPi = 0.7853981633974483;
            throw ConfigException(
                "valvetrain.intake_valve_diameter_mm and valvetrain.exhaust_valve_diameter_mm: " +
                std::to_string(nIn) + " intake valve(s) of " + streamText(dIn) + " mm and " + std::to_string(nEx) +
                " exhaust valve(s) of " + streamText(dEx) + " mm have heads of " +
                fixed(kQuarterPi * heads, 0) + " mm2 together, more than the " + streamText(bore) +
                " mm bore's area of " + fixed(kQuarterPi * bore * bore, 0) + " mm2");
        }
    }
    requireCdTable(*this, "valvetrain.intake_cd_table");
    requireCdTable(*this, "valvetrain.exhaust_cd_table");

    // Heat released per kilogram of air: burning takes the air's oxygen, and
    // each kilogram of oxygen releases close to 13 MJ whatever the fuel, so a
    // kilogram of air gives about 3 MJ (gasoline, alcohols, hydrogen 3.4);
    // only fuels that carry their own oxygen reach more (nitromethane 6.6).
    {
        const double lhv = get<double>("fuel.lower_heating_value_J_per_kg");
        const double afr = get<double>("fuel.stoichiometric_ratio");
        const double perAir = lhv / afr;
        if (!(perAir >= systems::fuel::FuelProperties::kMinHeatPerAir_J_per_kg &&
              perAir <= systems::fuel::FuelProperties::kMaxHeatPerAir_J_per_kg)) {
            throw ConfigException(
                "fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: " + streamText(lhv) +
                " J/kg over " + streamText(afr) + " releases " + fixed(perAir / 1e6, 2) +
                " MJ per kg of air; real fuels release " +
                streamText(systems::fuel::FuelProperties::kMinHeatPerAir_J_per_kg / 1e6) + " to " +
                streamText(systems::fuel::FuelProperties::kMaxHeatPerAir_J_per_kg / 1e6) +
                " MJ (gasoline about 3.0, nitromethane 6.6)");
        }
    }
    // A motor octane number is found under harsher conditions than the research one.
    if (const auto ron = numberOf(*this, "fuel.octane_ron")) {
        if (const auto mon = numberOf(*this, "fuel.octane_mon"); mon && *mon > *ron) {
            throw ConfigException("fuel.octane_mon must be at most fuel.octane_ron, " + streamText(*ron) +
                                  " (got " + streamText(*mon) + ")");
        }
    }
    // The oil's viscosity law, A exp(B / (T - C)), grows without bound as the
    // oil cools to C: C lies below the oil temperature a run starts from.
    if (const auto c = numberOf(*this, "mechanical.detailed_friction.oil.C_v")) {
        const double oil = get<double>("thermal.oil_temperature_K", 373.15);
        if (!(*c >= 0.0 && *c < oil)) {
            throw ConfigException("mechanical.detailed_friction.oil.C_v must be at least 0 K and below the oil "
                                  "temperature, thermal.oil_temperature_K " + streamText(oil) + " K (got " +
                                  streamText(*c) + " K)");
        }
    }
    // The plug sits over the bore.
    if (const auto offset = numberOf(*this, "combustion.chamber.spark_offset_x_mm")) {
        const double radius = get<double>("geometry.bore_mm") / 2.0;
        checkBound({"combustion.chamber.spark_offset_x_mm", -radius, true, radius, true, " mm"}, *offset);
    }
    // The limiter cuts above idle: at or below it the engine could not run at all.
    if (const auto* limiter = findKey("ecu.rev_limiter"); limiter != nullptr && limiter->is_object()) {
        const double idle = get<double>("operating_limits.idle_rpm");
        const double cut = get<double>("ecu.rev_limiter.hard_cut_rpm", ecu::RevLimiterConfig{}.hard_cut_rpm);
        if (!(cut > idle)) {
            throw ConfigException("ecu.rev_limiter.hard_cut_rpm must be above operating_limits.idle_rpm, " +
                                  streamText(idle) + " rpm (got " + streamText(cut) + " rpm)");
        }
    }
    // The blower's efficiency over pressure ratio: pairs of one axis point and
    // one efficiency, the axis rising, each efficiency a share above 0.
    const auto* ratios = findKey("forced_induction.supercharger.efficiency_map.pressure_ratio");
    const auto* efficiencies = findKey("forced_induction.supercharger.efficiency_map.efficiency");
    if (ratios != nullptr && efficiencies != nullptr && ratios->is_array() && efficiencies->is_array()) {
        if (ratios->size() < 2) {
            throw ConfigException("forced_induction.supercharger.efficiency_map.pressure_ratio needs at least 2 "
                                  "points (got " + std::to_string(ratios->size()) + ")");
        }
        if (ratios->size() != efficiencies->size()) {
            throw ConfigException("forced_induction.supercharger.efficiency_map.efficiency must hold one value per "
                                  "pressure_ratio point, " + std::to_string(ratios->size()) + " (got " +
                                  std::to_string(efficiencies->size()) + ")");
        }
        for (std::size_t i = 0; i < ratios->size(); ++i) {
            const auto& r = (*ratios)[i];
            const auto& e = (*efficiencies)[i];
            if (!r.is_number() || !e.is_number()) continue;
            const std::string index = "[" + std::to_string(i) + "]";
            if (i > 0 && (*ratios)[i - 1].is_number() && !((*ratios)[i - 1].get<double>() < r.get<double>())) {
                throw ConfigException("forced_induction.supercharger.efficiency_map.pressure_ratio" + index +
                                      " must be above the point before it, " +
                                      streamText((*ratios)[i - 1].get<double>()) + " (got " +
                                      streamText(r.get<double>()) + ")");
            }
            const std::string key = "forced_induction.supercharger.efficiency_map.efficiency" + index;
            checkBound({key.c_str(), 0.0, false, 1.0, true, ""}, e.get<double>());
        }
    }
    // The air the engine breathes: the span the air model and the dyno
    // corrections take, from the highest test sites to pressurised cells.
    constexpr Bound kAmbientPressure{"environment.ambient_pressure_Pa", 50000.0, true, 150000.0, true, " Pa"};
    if (const auto p = numberOf(*this, kAmbientPressure.key)) {
        checkBound(kAmbientPressure, *p);
    } else if (const auto altitude = numberOf(*this, "environment.altitude_m")) {
        const double p = standardAtmospherePressure(*altitude);
        if (!withinBound(kAmbientPressure, p)) {
            throw ConfigException("environment.altitude_m " + streamText(*altitude) +
                                  " m gives a standard-atmosphere pressure of " + fixed(p / 1000.0, 1) +
                                  " kPa, outside the 50 to 150 kPa the air model takes");
        }
    }
    requireBound(*this, {"environment.ambient_temperature_K", 223.15, true, 353.15, true, " K"});
}

}  // namespace velmok::core::engine
