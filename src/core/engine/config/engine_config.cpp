/*
 * Turns a parsed configuration document into a checked engine definition and answers questions
 * about it in SI units. The constructor vets the document's shape, copies it into the base class,
 * runs the engine rules and only then fills the ambient members. The getters keep no cache: they
 * read the stored document at each call, convert units there and supply defaults for optional
 * keys. The rules call some of these getters themselves, so a change to a getter or its default
 * also changes which documents are accepted. Loading from a file adds the folder against which
 * relative file names are resolved.
 */
#include "core/engine/config/engine_config.hpp"

#include "utils/environment/environmental_correction.hpp"
#include "utils/text/ascii_case.hpp"
#include "utils/text/visible_text.hpp"
#include "core/engine/config/key_schema.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace velmok::core::engine {

using utils::config::Config;
using utils::config::ConfigException;

namespace {

constexpr double kMillimetre = 0.001;
constexpr double kStandardAmbientPressure = 101325.0;  // Pa
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kCubicMetrePerCc = 1e-6;

// An absent key and a value that is not a number both come back empty, so the constructor can
// leave a member at its default instead of throwing.
std::optional<double> numberAt(const Config& c, const std::string& key) {
    const auto* v = c.findKey(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// A stream keeps six significant digits at whatever magnitude, so a volume of -0.00000406 m³
// prints as -4.06e-06, where std::to_string would cut it to -0.000004.
std::string streamNumber(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Copying a JSON value recurses once per level, so an absurdly deep document is
// refused before it is copied.
const Config& shallowEnough(const Config& document) {
    // Keys are members of one object; any other document has none to name.
    if (!document.root().is_object()) {
        throw ConfigException(std::string("Engine configuration holds a JSON ") + document.root().type_name() +
                              ", not an object: its keys are the members of one object, {\"geometry\": {...}, ...}");
    }
    if (schema::nestedDeeperThan(document.root(), schema::kMaxNestingDepth)) {
        throw ConfigException("Engine configuration nests objects and arrays more than " +
                              std::to_string(schema::kMaxNestingDepth) + " levels deep");
    }
    // Handing back the same reference lets the checks sit in the base initialiser, ahead of the
    // copy.
    return document;
}

}  // namespace

// The rules run while the ambient members still hold their defaults and configurationFolder is
// empty, so a rule must read ambient values from the document, not from the members. If a rule
// throws, no object comes into being.
EngineConfig::EngineConfig(const Config& document) : Config(shallowEnough(document)) {
    validate();
    altitude_m = numberAt(*this, "environment.altitude_m");
    ambient_pressure_Pa = numberAt(*this, "environment.ambient_pressure_Pa");
    if (auto t = numberAt(*this, "environment.ambient_temperature_K")) ambient_temperature_K = *t;
    if (auto rh = numberAt(*this, "environment.relative_humidity")) relative_humidity = *rh;
    if (auto s = getOptional<std::string>("environment.correction_standard")) {
        correction_standard = *s;
    }
}

double EngineConfig::getAmbientPressure() const {
    if (ambient_pressure_Pa) return *ambient_pressure_Pa;
    if (altitude_m) return standardAtmospherePressure(*altitude_m);
    return kStandardAmbientPressure;
}

// The base falls linearly with height: 1500 m gives 1 - 9.75 / 288.15 = 0.96616 and about 84556
// Pa. It reaches zero near 44331 m; beyond that, pow of a negative base with a fractional exponent
// would be NaN, hence the 0.
double EngineConfig::standardAtmospherePressure(double altitude) {
    const double base = 1.0 - 0.0065 * altitude / 288.15;
    return base > 0.0 ? kStandardAmbientPressure * std::pow(base, 5.256005821505894) : 0.0;
}

// The ambient members are public and can be changed after validation, so the humidity is capped at
// 1 here again and the result is held at 0 or above. A humidity of 0 or less skips the vapour
// calculation.
double EngineConfig::getDryAirPressure() const {
    const double total = getAmbientPressure();
    double vapour = 0.0;
    if (relative_humidity > 0.0) {
        vapour = utils::EnvironmentalCorrection::calculateVaporPressure(
            utils::units::Temperature(ambient_temperature_K), std::min(relative_humidity, 1.0));
    }
    return std::max(total - vapour, 0.0);
}

std::string EngineConfig::getName() const { return get<std::string>("name", std::string(kDefaultName)); }
// Getters that pass no default, like this one, rely on validate() having required their key; a
// default-constructed definition has a null document and nothing for them to read. A bore_mm of 86
// comes back as 0.086.
double EngineConfig::getBore() const { return get<double>("geometry.bore_mm") * kMillimetre; }
double EngineConfig::getStroke() const { return get<double>("geometry.stroke_mm") * kMillimetre; }
int EngineConfig::getCylinderCount() const { return get<int>("geometry.cylinders"); }
double EngineConfig::getConnectingRodLength() const {
    return get<double>("geometry.connecting_rod_length_mm") * kMillimetre;
}
double EngineConfig::getIntakeValveDiameter() const {
    return get<double>("valvetrain.intake_valve_diameter_mm") * kMillimetre;
}
double EngineConfig::getExhaustValveDiameter() const {
    return get<double>("valvetrain.exhaust_valve_diameter_mm") * kMillimetre;
}
double EngineConfig::getIntakeCamDuration() const {
    return get<double>("valvetrain.intake_cam_duration_deg") * kRadPerDeg;
}
int EngineConfig::getIntakeValvesPerCylinder() const {
    return get<int>("valvetrain.intake_valves_per_cylinder", 1);
}
int EngineConfig::getExhaustValvesPerCylinder() const {
    return get<int>("valvetrain.exhaust_valves_per_cylinder", 1);
}
std::string EngineConfig::getFuelType() const { return get<std::string>("fuel.type", "gasoline"); }
// The comparison is exact and case-sensitive. Its answer also selects the limits in the rules, for
// instance a compression ratio of 14 to 24 for "diesel" and 6 to 18 for other names.
bool EngineConfig::isDiesel() const { return getFuelType() == "diesel"; }
double EngineConfig::getCombustionEfficiency() const {
    return get<double>("combustion.efficiency", 0.95);
}
double EngineConfig::getIgnitionTimingBTDC() const {
    return get<double>("combustion.ignition_timing_btdc", 20.0);
}
bool EngineConfig::isEgrEnabled() const { return get<bool>("egr.enabled", false); }
// Returns the rate whether or not egr.enabled is set, so a caller has to ask isEgrEnabled() as
// well.
double EngineConfig::getEgrRate() const { return get<double>("egr.fixed_rate", 0.0); }
double EngineConfig::getIdleSpeed() const {
    return get<double>("operating_limits.idle_rpm") * kRadPerSecPerRpm;
}
double EngineConfig::getRedlineSpeed() const {
    return get<double>("operating_limits.redline_rpm") * kRadPerSecPerRpm;
}

// validateGeometry() calls this and discards the result, just to have an unknown layout name
// refused at load time.
std::string EngineConfig::getLayoutString() const {
    if (auto text = getOptional<std::string>("geometry.layout")) {
        const std::string lower = utils::asciiLower(*text);
        if (lower == "single") return "single";
        if (lower == "inline") return "inline";
        if (lower == "v" || lower == "vee") return "v";
        if (lower == "flat" || lower == "boxer") return "flat";
        throw ConfigException("geometry.layout must be single, inline, v or flat (got '" +
                              utils::text::quotedText(*text) + "')");
    }
    // Without a layout key the cylinder count decides, so a V engine has to say so or it is
    // reported as inline.
    return getCylinderCount() == 1 ? "single" : "inline";
}

std::vector<int> EngineConfig::getFiringOrder() const {
    return get<std::vector<int>>("geometry.firing_order");
}

// The parts block wins over a stated geometry.compression_ratio, and its bore and stroke are its
// own, separate from geometry.bore_mm and geometry.stroke_mm. Bad parts throw
// std::invalid_argument, which validateGeometry() rewraps as a ConfigException.
double EngineConfig::getCompressionRatio() const {
    const std::string block = "geometry.compression_ratio_from_parts";
    if (findKey(block) == nullptr) return get<double>("geometry.compression_ratio");

    const double bore = get<double>(block + ".bore_mm");
    const double stroke = get<double>(block + ".stroke_mm");
    const double deck = get<double>(block + ".deck_height_mm", 0.0);
    const double chamberCc = get<double>(block + ".head_chamber_cc");
    const double dishDomeCc = get<double>(block + ".piston_dish_dome_cc", 0.0);
    const double gasketThickness = get<double>(block + ".gasket_thickness_mm");
    const double gasketBore = get<double>(block + ".gasket_bore_mm");

    const std::pair<double, const char*> inputs[] = {
        {bore, "bore"},
        {stroke, "stroke"},
        {deck, "deck height"},
        {chamberCc, "head chamber volume"},
        {dishDomeCc, "piston dish/dome volume"},
        {gasketThickness, "gasket thickness"},
        {gasketBore, "gasket bore"}};
    // This has to come before the sign checks: NaN compares false with everything and would pass
    // each "<= 0" test below.
    for (const auto& [value, name] : inputs) {
        if (!std::isfinite(value)) {
            throw std::invalid_argument(std::string("StaticCompressionRatioCalculator: ") + name +
                                        " is not finite");
        }
    }
    const std::string calc = "StaticCompressionRatioCalculator: ";
    if (bore <= 0) throw std::invalid_argument(calc + "block bore must be > 0 mm");
    if (stroke <= 0) throw std::invalid_argument(calc + "block stroke must be > 0 mm");
    if (chamberCc <= 0) {
        throw std::invalid_argument(calc + "cylinder head chamber volume must be > 0 cc");
    }
    if (gasketBore <= 0) throw std::invalid_argument(calc + "gasket bore must be > 0 mm");
    if (gasketThickness < 0) throw std::invalid_argument(calc + "gasket thickness must be >= 0 mm");
    if (deck < 0) throw std::invalid_argument(calc + "block deck height must be >= 0 mm");

    const double b = bore * kMillimetre;
    const double s = stroke * kMillimetre;
    const double gt = gasketThickness * kMillimetre;
    const double gb = gasketBore * kMillimetre;
    const double d = deck * kMillimetre;
    const std::string detailed = "calculateDetailedCompressionRatio: ";
    if (b <= 0) throw std::invalid_argument(detailed + "bore must be positive");
    if (s <= 0) throw std::invalid_argument(detailed + "stroke must be positive");
    if (gt <= 0) throw std::invalid_argument(detailed + "gasketThickness must be positive");
    if (gb <= 0) throw std::invalid_argument(detailed + "gasketBore must be positive");

    // Swept volume of one cylinder and the clearance volume above the piston at top
    // dead centre: deck clearance, head chamber, dish (or minus dome) and gasket ring.
    const double swept = kQuarterPi * b * b * s;
    const double clearance = kQuarterPi * b * b * d + chamberCc * kCubicMetrePerCc +
                             dishDomeCc * kCubicMetrePerCc + kQuarterPi * gb * gb * gt;
    // Chamber and gasket are positive and the deck is not negative by now, so it is a dome, a
    // negative piston_dish_dome_cc, that can use up the clearance: 50 cc of chamber and 5.94 cc of
    // gasket with a dome of -60 cc leave -4.06 cc.
    if (clearance <= 0) {
        throw std::invalid_argument(
            detailed + "total clearance volume must be positive, got " + streamNumber(clearance) +
            " m\xC2\xB3 (check piston dome volume - large dome may exceed other volumes)");
    }
    // An 86 x 86 mm cylinder sweeps 499.56 cc. With a 50 cc chamber, a flat piston at deck height
    // and a 1 mm gasket of 87 mm bore (5.94 cc), the clearance is 55.94 cc and the ratio 555.50 /
    // 55.94 = 9.93.
    return (swept + clearance) / clearance;
}

// Anything but a boolean true in vcr.enabled returns the untouched default configuration.
// validateVcr() checks the values produced here, defaults included: a diesel that leaves out
// vcr.min_cr gets 8.0 and is refused for being below 14.
VcrConfig EngineConfig::getVcrConfig() const {
    VcrConfig v;
    const auto* enabled = findKey("vcr.enabled");
    if (enabled == nullptr || !enabled->is_boolean() || !enabled->get<bool>()) return v;
    v.enabled = true;
    v.min_cr = get<double>("vcr.min_cr", 8.0);
    v.max_cr = get<double>("vcr.max_cr", 14.0);
    const std::string strategy = get<std::string>("vcr.strategy", "fixed");
    v.actuator_speed_cr_per_sec = get<double>("vcr.actuator_speed_cr_per_sec", 2.0);
    // The load map falls back on the limits read above, so those must be read first: with limits
    // of 9 and 13 and no map, low load runs at 13 and high load at 9.
    v.low_load_cr = get<double>("vcr.load_map.low_load_cr", v.max_cr);
    v.high_load_cr = get<double>("vcr.load_map.high_load_cr", v.min_cr);
    v.transition_load = get<double>("vcr.load_map.transition_load", 0.5);
    const std::string mechanism = get<std::string>("vcr.mechanism", "clearance_volume");
    // Zero stands for "not given"; validateVcr() refuses it when the mechanism is multi_link.
    v.min_stroke_mm = get<double>("vcr.min_stroke_mm", 0.0);
    v.max_stroke_mm = get<double>("vcr.max_stroke_mm", 0.0);
    v.knock_cr_step = get<double>("vcr.knock_cr_step", 0.5);
    v.recovery_rate_cr_per_cycle = get<double>("vcr.recovery_rate_cr_per_cycle", 0.02);
    if (strategy == "load_map") {
        v.strategy = VcrConfig::kStrategyLoadMap;
    } else if (strategy == "knock_reactive") {
        v.strategy = VcrConfig::kStrategyKnockReactive;
    }
    if (mechanism == "multi_link") v.mechanism = VcrConfig::kMechanismMultiLink;
    return v;
}

// A properties file takes precedence over the fuel keys. Otherwise the type decides: the built-in
// diesel receives only the cetane number, while other fuels are built from the keys.
systems::fuel::FuelProperties EngineConfig::getFuelProperties() const {
    using systems::fuel::FuelProperties;
    if (findKey("fuel.properties_file") != nullptr) {
        return FuelProperties::fromFile(resolveConfiguredPath(get<std::string>("fuel.properties_file")));
    }
    const std::string name = get<std::string>("fuel.type", "Custom Fuel");
    const double density = get<double>("fuel.density_kg_per_L");
    const double afr = get<double>("fuel.stoichiometric_ratio");
    const double lhv = get<double>("fuel.lower_heating_value_J_per_kg");
    if (isDiesel()) return FuelProperties::diesel2(get<double>("fuel.cetane_number", 50.0));
    // Left empty when the key is absent, so that an unstated octane number is passed on as
    // unstated and not as a figure.
    std::optional<double> ron, mon;
    if (findKey("fuel.octane_ron") != nullptr) ron = get<double>("fuel.octane_ron");
    if (findKey("fuel.octane_mon") != nullptr) mon = get<double>("fuel.octane_mon");
    return FuelProperties(name, density, afr, lhv, get<double>("fuel.octane_aki", 87.0), ron, mon);
}

// The first source found wins: knock.fuel_ron, then fuel.octane_ron, then the fuel type. A
// "gasoline93" with knock.fuel_ron of 100 therefore gives 100, and without either key 97.
// fuel.octane_aki is not consulted.
double EngineConfig::getKnockFuelRON() const {
    if (findKey("knock.fuel_ron") != nullptr) return get<double>("knock.fuel_ron");
    if (findKey("fuel.octane_ron") != nullptr) return get<double>("fuel.octane_ron");
    const std::string type = getFuelType();
    if (type == "gasoline87" || type == "pump_gas") return 91.0;
    if (type == "gasoline89") return 93.0;
    if (type == "gasoline91" || type == "gasoline") return 95.0;
    if (type == "gasoline93") return 97.0;
    if (type == "e85") return 108.0;
    if (type == "methanol") return 108.7;  // RON of neat methanol (M100)
    return 95.0;                           // the premium-gasoline figure
}

std::string EngineConfig::resolveConfiguredPath(const std::string& configured) const {
    const std::filesystem::path path(configured);
    if (path.is_relative() && !configurationFolder.empty()) {
        std::error_code ec;
        const std::filesystem::path beside = configurationFolder / path;
        // The error_code overload makes a failed lookup count as "not there" instead of throwing;
        // the name is then returned as configured.
        if (std::filesystem::exists(beside, ec)) {
            return beside.string();
        }
    }
    return configured;
}

EngineConfig loadEngineConfigFile(const std::string& path) {
    EngineConfig engine(utils::config::Config::fromFile(path));
    // Set after construction, so paths resolved during validation do not see it. For a bare file
    // name parent_path() is empty, and relative names are then left to the working directory,
    // which is where that file was found.
    engine.configurationFolder = std::filesystem::path(path).parent_path();
    return engine;
}

}  // namespace velmok::core::engine
