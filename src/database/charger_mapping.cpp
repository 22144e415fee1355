#include "database/build_mapping.hpp"
#include "database/build_mapping_detail.hpp"

#include "utils/physics/dry_air.hpp"
#include "database/compatibility_checker.hpp"
#include "exhaust/exhaust_gas.hpp"
#include "forced_induction/intercooler_model.hpp"
#include "forced_induction/supercharger_model.hpp"
#include "forced_induction/turbocharger.hpp"
#include "utils/units/conversions.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

// The charger steps of applying a build: the turbocharger and the supercharger.
namespace velmok::database::build_mapping {

namespace {

using detail::kMmPerMetre;
using detail::kPartsPerCc;
using detail::kPartsPerRatio;
using detail::note;
using detail::roundedTo;

constexpr double kCubicCentimetresPerCubicInch = 16.387064;
constexpr const char* kTurboPrefix = "forced_induction.turbo.";

constexpr const char* kNoteCompressorMap =
    "Compressor map recorded in provenance only: the config's map key is a CSV file path and inline map data "
    "is not yet supported (VLM-0138).";
constexpr const char* kNoteCentrifugal =
    "Centrifugal supercharger: boost follows the model's generic speed-squared impeller curve, not this unit's "
    "compressor map (the catalog carries none).";
constexpr const char* kNoteCentrifugalUnrated =
    "The catalogue gives no rated flow for this unit, so its impeller speed cannot be set against its rating: the "
    "drive ratio is the belt's alone, without the unit's step-up gear, and its boost is far below a real unit's.";
constexpr const char* kNoteNoPulleyRange =
    "Supercharger row carries no pulley range; the model's default drive ratio applies.";
constexpr const char* kNoteBypassCap =
    "No bypass valve holds the boost (the catalog carries no bypass or boost rating): a lobe or screw blower's "
    "displacement and drive ratio against the air the engine draws set it. Set "
    "forced_induction.supercharger.bypass_target_psi to fit one.";
constexpr const char* kNoteParasiticDrag =
    "Catalogued parasitic drag recorded in provenance only; the model computes drive loss from the "
    "compression work.";

constexpr const char* kRefuseTwinCharging =
    "A build cannot carry both a turbocharger and a supercharger: compound charging is not modelled.";
constexpr const char* kRefuseSuperchargerType =
    "Supercharger row has no recognised type (roots, twin_screw or centrifugal).";
constexpr const char* kRefuseSuperchargerDisplacement =
    "Positive-displacement supercharger row carries no displacement; its boost cannot be simulated.";

// The turbocharger model's values where the definition gives none.
constexpr double kDefaultMaxPressureRatio = 3.5;
constexpr double kDefaultWastegateSpring_psi = 10.0;
constexpr double kDefaultMaxSpeed_rpm = 200000.0;
constexpr double kDefaultNominalSpeed_rpm = 150000.0;
constexpr double kDefaultWastegateArea_mm2 = 400.0;

namespace dry_air = utils::physics::dry_air;
constexpr double kAirGasConstant = dry_air::kGasConstant;
constexpr double kAirCp = dry_air::kCp;
constexpr double kAirIsentropicExponent = (dry_air::kGamma - 1.0) / dry_air::kGamma;
constexpr double kCubicMetresPerCubicFoot = 0.028316846592;
constexpr double kPoundsPerKilogram = 1.0 / 0.45359237;
constexpr double kStandardPressure_Pa = 101325.0;
constexpr double kStandardTemperature_K = 288.15;
// Full-load filling of the cylinders with the charge of the manifold: typical
// best volumetric efficiencies are 80 to 90 % (Heywood, Internal Combustion
// Engine Fundamentals, 1988); the upper end, as a charger is sized
// for the most the engine draws.
constexpr double kChargerSizingVolumetricEfficiency = 0.9;
// Turbine inlet temperature taken for sizing a wastegate: the upper end of the
// full-load exhaust temperatures of spark-ignition engines, about 950 C
// (Heywood 1988): the hotter the gas, the less of it the turbine
// needs, and the more the gate must pass.
constexpr double kGateSizingExhaust_K = 1223.15;
// Discharge coefficient of a poppet wastegate, as of a sharp-edged orifice:
// the run's gate takes the same.
constexpr double kWastegateDischarge = 0.6;
// Best isentropic efficiency of a turbocharger compressor, as the generic
// model reaches at its nominal speed.
constexpr double kBestCompressorEfficiency = 0.75;

// What the engine the charger is fitted to breathes: its swept volume (m3),
// its redline (rpm) and its air.
struct EngineBreath {
    double displacement_m3 = 0.0;
    double redline_rpm = 0.0;
    double ambient_Pa = 0.0;
    double ambient_K = 0.0;

    // Air the cylinders take (kg/s) at an engine speed from a charge of this pressure and temperature.
    double airFlow(double rpm, double charge_Pa, double charge_K) const {
        return kChargerSizingVolumetricEfficiency * charge_Pa / (kAirGasConstant * charge_K) * displacement_m3 * rpm /
               120.0;
    }
};

std::optional<EngineBreath> engineBreath(const utils::config::Config& c, const core::engine::EngineConfig& original) {
    const auto bore = c.getOptional<double>("geometry.bore_mm");
    const auto stroke = c.getOptional<double>("geometry.stroke_mm");
    const auto cylinders = c.getOptional<int>("geometry.cylinders");
    const auto redline = c.getOptional<double>("operating_limits.redline_rpm");
    if (!bore || !stroke || !cylinders || !redline) return std::nullopt;
    EngineBreath e;
    e.displacement_m3 = std::numbers::pi / 4.0 * (*bore / kMmPerMetre) * (*bore / kMmPerMetre) * (*stroke / kMmPerMetre) *
                        *cylinders;
    e.redline_rpm = *redline;
    e.ambient_Pa = original.getAmbientPressure();
    e.ambient_K = original.ambient_temperature_K;
    if (!(e.displacement_m3 > 0.0 && e.redline_rpm > 0.0 && e.ambient_Pa > 0.0 && e.ambient_K > 0.0)) {
        return std::nullopt;
    }
    return e;
}

// Mass flow through a nozzle per unit of effective area (kg/(s m2)) of burnt
// gas from p and t into pa: compressible flow, choked at the critical ratio.
double exhaustOrificeFlowPerArea(double p, double t, double pa) {
    using namespace exhaust::gas;
    const double r = std::max(pa / p, kCriticalPressureRatio);
    const double psi = std::sqrt(std::max(
        kTwoGammaOverGammaMinusOne * (std::pow(r, kTwoOverGamma) - std::pow(r, kGammaPlusOneOverGamma)), 0.0));
    return p * psi / std::sqrt(kGasConstant * t);
}

std::string roundedText(double value, double partsPerUnit) {
    return part_detail::formatNumber(roundedTo(value, partsPerUnit) + 0.0);
}

// Highest pressure ratio of a catalogued compressor map, if it gives any.
std::optional<double> mapPressureRatioLimit(const std::string& mapJson) {
    const nlohmann::json map = detail::catalogueJson(mapJson);
    if (!map.is_object() || !map.contains("pressure_ratio") || !map["pressure_ratio"].is_array()) return std::nullopt;
    std::optional<double> highest;
    for (const auto& v : map["pressure_ratio"]) {
        if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() > 1.0) {
            highest = std::max(highest.value_or(0.0), v.get<double>());
        }
    }
    return highest;
}

// Shaft speed at which a radial compressor wheel of the given exducer reaches
// a pressure ratio: the Euler work sigma * U^2 at the tip, of which the
// compressor's efficiency is isentropic head cp * T * (PR^((g-1)/g) - 1).
double speedForPressureRatio(double exducer_mm, double pressureRatio) {
    constexpr double kStandardInlet_K = 288.15;
    constexpr double kSlipFactor = 0.9;                // radial wheel of typical blade count
    constexpr double kEfficiencyAtNominal = 0.75;      // the generic compressor model's at nominal speed
    const double head = kAirCp * kStandardInlet_K * (std::pow(pressureRatio, kAirIsentropicExponent) - 1.0);
    const double tipSpeed = std::sqrt(head / (kEfficiencyAtNominal * kSlipFactor));
    return tipSpeed * 60.0 / (std::numbers::pi * exducer_mm / kMmPerMetre);
}

// The replaced turbocharger's own compressor figures go with it: its map
// file, its pressure-ratio limit and the speed that limit is reached at.
void replaceCompressorFigures(StagedWriter& w, const Turbocharger& turbo) {
    const std::string k = kTurboPrefix;
    if (const auto* map = w.config.findKey(k + "compressor_map")) {
        note(w, "Compressor map file " + map->dump() +
                    " removed: it describes the replaced turbocharger, and this one's catalogued map cannot be "
                    "written as a file; the generic compressor model applies.");
        w.remove(k + "compressor_map");
    }

    double ratio = kDefaultMaxPressureRatio;
    if (const auto limit = mapPressureRatioLimit(turbo.compressor_map_data_json)) {
        ratio = *limit;
        w.set(k + "max_pressure_ratio", ratio);
        note(w, k + "max_pressure_ratio set to " + part_detail::formatNumber(ratio) +
                    ", the highest pressure ratio of this turbocharger's catalogued map.");
    } else if (w.config.findKey(k + "max_pressure_ratio") != nullptr) {
        w.remove(k + "max_pressure_ratio");
        note(w, k + "max_pressure_ratio removed with the replaced turbocharger: the catalogue gives none for this "
                    "one, so the model's " + part_detail::formatNumber(kDefaultMaxPressureRatio) + " applies.");
    }

    const double maxSpeed = w.config.get<double>(k + "max_speed_rpm", kDefaultMaxSpeed_rpm);
    if (turbo.compressor_exducer > 0.0) {
        const double speed = std::min(std::round(speedForPressureRatio(turbo.compressor_exducer, ratio)), maxSpeed);
        w.set(k + "nominal_speed_rpm", speed);
        note(w, k + "nominal_speed_rpm set to " + part_detail::formatNumber(speed) + ", where this turbocharger's " +
                    part_detail::formatNumber(turbo.compressor_exducer) + " mm compressor wheel reaches pressure ratio " +
                    part_detail::formatNumber(ratio) + " (at most its " + part_detail::formatNumber(maxSpeed) +
                    " rpm maximum).");
        return;
    }
    const bool hadNominal = w.config.findKey(k + "nominal_speed_rpm") != nullptr;
    w.remove(k + "nominal_speed_rpm");
    if (kDefaultNominalSpeed_rpm > maxSpeed) {
        w.set(k + "nominal_speed_rpm", maxSpeed);
        note(w, k + "nominal_speed_rpm set to this turbocharger's " + part_detail::formatNumber(maxSpeed) +
                    " rpm maximum: the catalogue gives no compressor wheel size to find the speed of its rated ratio.");
    } else if (hadNominal) {
        note(w, k + "nominal_speed_rpm removed with the replaced turbocharger: the catalogue gives no compressor "
                    "wheel size for this one, so the model's " + part_detail::formatNumber(kDefaultNominalSpeed_rpm) +
                    " rpm applies.");
    }
}

// A charger of the other kind replaces the one fitted: its section and its
// provenance go, while the installation around it (intercooler, ECU) stays.
void removeOtherCharger(StagedWriter& w, const std::string& section, const std::string& provenance,
                        const char* replaced, const char* fitted) {
    const bool hadSection = w.config.findKey("forced_induction." + section) != nullptr;
    const bool hadProvenance = w.config.findKey("build.parts." + provenance) != nullptr;
    if (!hadSection && !hadProvenance) return;
    w.remove("forced_induction." + section);
    w.remove("build.parts." + provenance);
    note(w, "forced_induction." + section + " removed: the " + fitted + " replaces the " + replaced +
                ", which the engine no longer carries; the intercooler and ECU settings stay.");
}

// The replaced blower's own figures that this one does not supply go with
// it, so the model's defaults apply instead of another unit's ratings.
void removeBlowerFigure(StagedWriter& w, const std::string& member, const std::string& what) {
    const std::string key = "forced_induction.supercharger." + member;
    const auto* old = w.config.findKey(key);
    if (old == nullptr) return;
    const std::string shown = old->is_object() ? std::string() : " " + old->dump();
    w.remove(key);
    note(w, key + shown + " removed with the replaced supercharger: the catalogue gives no " + what +
                " for this one, so the model's default applies.");
}

// What stays of a turbocharger installation through a swap: the number of
// units, anti-lag and the wastegate. A wastegate is sized to the exhaust flow
// it must bypass at the boost it holds, and its spring set to the boost the
// engine is built for: both belong to the engine, not the turbine beside it.
// A catalogued boost rating is the most the compressor gives, not a spring.
// The intercooler and ECU sections lie outside the turbo's.
bool isInstallationKey(const std::string& member) {
    static const std::set<std::string> keys{"num_turbos",          "wastegate_area_mm2",
                                            "wastegate_spring_psi", "anti_lag",
                                            "als_exhaust_temp_increase_k", "als_fuel_multiplier",
                                            "als_throttle_threshold"};
    return keys.count(member) != 0;
}

// Why a figure of the replaced unit that the catalogue does not give for the
// new one goes, and what the new one runs with instead.
std::string withoutFigure(const std::string& member) {
    struct Figure {
        const char* member;
        const char* what;
    };
    static const Figure figures[] = {
        {"a_r_ratio", "turbine housing A/R"},
        {"turbine_wheel_diameter_mm", "turbine wheel diameter"},
        {"turbine_trim", "turbine trim"},
        {"max_speed_rpm", "shaft speed limit"},
        {"rotor_inertia_kgm2", "rotor inertia"},
        {"turbine_peak_efficiency", "turbine efficiency"},
        {"turbine_optimal_velocity_ratio", "turbine blade-speed ratio"},
        {"turbine_discharge_coefficient", "turbine discharge coefficient"},
        {"bearing_friction_viscous", "bearing friction"},
        {"bearing_friction_windage", "bearing windage"},
    };
    for (const auto& f : figures) {
        if (member == f.member) {
            return std::string("the catalogue gives no ") + f.what + " for this one, so the model's default applies.";
        }
    }
    if (member == "vgt" || member == "turbine_type" || member.rfind("vgt_", 0) == 0) {
        return "the catalogue records no variable-geometry turbine for this one, so it runs with a fixed-geometry "
               "turbine and the installation's wastegate.";
    }
    if (member.rfind("twin_scroll", 0) == 0) {
        return "the catalogue records no divided turbine housing for this one, so it runs single-scroll.";
    }
    return "it describes that unit, and the catalogue gives no such figure for this one.";
}

// Every figure of the replaced unit that this apply did not write goes, each
// with a note; the installation's keys stay.
void removeReplacedUnitFigures(StagedWriter& w, const std::set<std::string>& written) {
    const auto* section = w.config.findKey("forced_induction.turbo");
    if (section == nullptr || !section->is_object()) return;
    std::vector<std::string> members;
    for (const auto& [member, value] : section->items()) members.push_back(member);
    for (const std::string& member : members) {
        if (written.count(member) != 0 || isInstallationKey(member)) continue;
        const std::string key = kTurboPrefix + member;
        // A member no dotted key reaches ("" or "a.b") is left for the
        // engine's validation to refuse by name.
        const auto* found = w.config.findKey(key);
        if (found == nullptr) continue;
        const auto& old = *found;
        const std::string shown = old.is_object() || old.is_array() ? std::string() : " " + old.dump();
        w.remove(key);
        note(w, key + shown + " removed with the replaced turbocharger: " + withoutFigure(member));
    }
}

// The installation keeps its units and its wastegate: said, so that a twin
// stays twin knowingly and a gate of no area is seen to hold nothing.
void noteInstallationKept(StagedWriter& w, const Turbocharger& turbo) {
    using part_detail::formatNumber;
    const std::string k = kTurboPrefix;
    const bool twin = w.config.get<std::string>("forced_induction.type", "") == "twin_turbo";
    const int configured = w.config.getOptional<int>(k + "num_turbos").value_or(twin ? 2 : 1);
    const int units = twin ? std::max(configured, 2) : configured;
    const auto gate = w.config.getOptional<double>(k + "wastegate_area_mm2");
    if (units > 1) {
        note(w, "The installation carries " + std::to_string(units) + " turbochargers" +
                    (twin ? " (forced_induction.type \"twin_turbo\")" : " (forced_induction.turbo.num_turbos)") +
                    ": this one is fitted " + std::to_string(units) + " times, each unit with its own wastegate" +
                    (gate ? " of " + formatNumber(*gate) + " mm2" : "") +
                    (turbo.max_flow ? " and its own rated flow of " + formatNumber(*turbo.max_flow) + " lb/min" : "") +
                    ".");
    }
    if (gate && !(*gate > 0.0)) {
        note(w, k + "wastegate_area_mm2 0 kept: the installation has no wastegate, so nothing but the shaft's speed "
                    "limit holds this turbocharger's boost.");
    }
}

// Air one unit's compressor passes at a boost at the redline, the
// charge cooled to ambient (the most the engine can draw).
double airAtBoost(const EngineBreath& e, double boost_Pa, int units) {
    return e.airFlow(e.redline_rpm, e.ambient_Pa + boost_Pa, e.ambient_K) / units;
}

// A wastegate for an installation that has none: the valve that passes, at
// the redline, the share of the exhaust the turbine does not need to drive
// its compressor at the spring's boost. The turbine's inlet is taken at the
// boost pressure, as a matched turbocharger holds it at its rated point
// (Watson and Janota, Turbocharging the Internal Combustion Engine, 1982);
// its power is cp T3 (1 - (pa / p3)^((g - 1) / g)) times its efficiency on
// each kilogram, the compressor's cp T1 (PR^((g - 1) / g) - 1) over its own;
// the gate is a compressible orifice of the gate's discharge coefficient.
void sizeWastegate(StagedWriter& w, const EngineBreath& e, double spring_Pa, int units) {
    using part_detail::formatNumber;
    const std::string k = kTurboPrefix;
    const double pa = e.ambient_Pa;
    const double p3 = pa + spring_Pa;
    const double air = airAtBoost(e, spring_Pa, units);
    const double afr = w.config.get<double>("fuel.stoichiometric_ratio", 14.7);
    const double exhaustFlow = air * (afr > 0.0 ? 1.0 + 1.0 / afr : 1.0);
    const double compressorPower = air * kAirCp * e.ambient_K *
                                   (std::pow(p3 / pa, kAirIsentropicExponent) - 1.0) / kBestCompressorEfficiency;
    const double turbineEfficiency = forced_induction::Turbocharger{}.turbinePeakEfficiency;
    const double workPerKg = exhaust::gas::kCp * kGateSizingExhaust_K *
                             (1.0 - std::pow(pa / p3, exhaust::gas::kIsentropicExponent)) * turbineEfficiency;
    const double turbineFlow = workPerKg > 0.0 ? compressorPower / workPerKg : exhaustFlow;
    if (!(spring_Pa > 0.0) || !(turbineFlow < exhaustFlow)) return;
    const double gateFlow = exhaustFlow - turbineFlow;
    const double area_m2 = gateFlow / (kWastegateDischarge * exhaustOrificeFlowPerArea(p3, kGateSizingExhaust_K, pa));
    const double area_mm2 = std::round(area_m2 * kMmPerMetre * kMmPerMetre);
    w.set(k + "wastegate_area_mm2", area_mm2);
    const double valve_mm = std::sqrt(4.0 * area_mm2 / std::numbers::pi);
    note(w, k + "wastegate_area_mm2 set to " + formatNumber(area_mm2) + " (a valve of " + roundedText(valve_mm, 1.0) +
                " mm): the installation has no wastegate, where the model would take a " +
                formatNumber(kDefaultWastegateArea_mm2) + " mm2 one whatever the engine. Sized to pass, at the spring's " +
                roundedText(spring_Pa / utils::units::kPascalsPerPsi, 10.0) + " psi and the " +
                formatNumber(e.redline_rpm) + " rpm redline, the " + roundedText(gateFlow, 1000.0) + " kg/s of up to " +
                roundedText(exhaustFlow, 1000.0) + " kg/s of exhaust" + (units > 1 ? " per unit" : "") +
                " that the turbine does not need to drive its compressor, with the turbine inlet at the boost "
                "pressure; assumed: cylinders filled to " + formatNumber(kChargerSizingVolumetricEfficiency * 100.0) +
                " % of the charge's density at ambient temperature, exhaust at " +
                formatNumber(kGateSizingExhaust_K - 273.15) + " C, turbine efficiency " +
                formatNumber(turbineEfficiency) + ", compressor " + formatNumber(kBestCompressorEfficiency) +
                ", gate discharge coefficient " + formatNumber(kWastegateDischarge) + ".");
}

// The boost the engine will run at, over its ambient: the ECU's highest boost
// target where the file has one (its figures are over the standard atmosphere,
// and the wastegate holds at least the spring), else the spring.
struct RunBoost {
    double boost_Pa = 0.0;
    bool fromEcu = false;
};

RunBoost boostTheEngineRuns(const utils::config::Config& c, const EngineBreath& e, double spring_Pa) {
    const auto* targets = c.findKey("ecu.boost.target_map.boost_kPa");
    if (targets == nullptr || !targets->is_array()) return {spring_Pa, false};
    std::optional<double> highest;
    for (const auto& t : *targets) {
        if (t.is_number()) highest = std::max(highest.value_or(t.get<double>()), t.get<double>());
    }
    if (!highest) return {spring_Pa, false};
    if (const auto cap = c.getOptional<double>("ecu.boost.max_boost_kPa")) highest = std::min(*highest, *cap);
    const double target_Pa = *highest * 1000.0 + kStandardPressure_Pa - e.ambient_Pa;
    return target_Pa > spring_Pa ? RunBoost{target_Pa, true} : RunBoost{spring_Pa, false};
}

// Says when the unit's rated flow is below what the engine draws at the boost
// it runs: its compressor then chokes, and the boost falls with speed.
void noteFlowShortfall(StagedWriter& w, const Turbocharger& turbo, const EngineBreath& e, double spring_Pa,
                       int units) {
    if (!turbo.max_flow || !(*turbo.max_flow > 0.0)) return;
    const RunBoost run = boostTheEngineRuns(w.config, e, spring_Pa);
    const double corrected = airAtBoost(e, run.boost_Pa, units) * std::sqrt(kStandardTemperature_K / e.ambient_K) *
                             kStandardPressure_Pa / e.ambient_Pa * 60.0 * kPoundsPerKilogram;
    if (!(corrected > *turbo.max_flow)) return;
    using part_detail::formatNumber;
    const double from_rpm = e.redline_rpm * *turbo.max_flow / corrected;
    const std::string boost = roundedText(run.boost_Pa / utils::units::kPascalsPerPsi, 10.0) + " psi";
    note(w, "This turbocharger's rated flow of " + formatNumber(*turbo.max_flow) + " lb/min is below the " +
                roundedText(corrected, 1.0) + " lb/min (corrected) the engine draws" + (units > 1 ? " per unit" : "") +
                (run.fromEcu ? " at the ECU's highest boost target, " + boost + " over its air," : " at the spring's " + boost) +
                " at its " + formatNumber(e.redline_rpm) + " rpm redline: from about " + roundedText(from_rpm, 0.01) +
                " rpm its compressor passes no more air, so the boost falls below " +
                (run.fromEcu ? "the target" : "the spring") + " as the speed rises; a larger unit suits this engine.");
}

// The installation's spring stays through a swap, said with the unit's rating
// where the compressor cannot reach it. Without one the model's default spring
// would apply, held to what the unit is rated to give.
void setWastegateSpring(StagedWriter& w, const Turbocharger& turbo) {
    using part_detail::formatNumber;
    const std::string key = std::string(kTurboPrefix) + "wastegate_spring_psi";
    if (const auto spring = w.config.getOptional<double>(key)) {
        std::string why = turbo.max_boost ? "" : " the catalogue gives no boost rating for this turbocharger, and";
        std::string rating;
        if (turbo.max_boost && *turbo.max_boost < *spring) {
            rating = " This turbocharger is rated to " + formatNumber(*turbo.max_boost) +
                     " psi, below the spring: its compressor may not reach the boost the spring holds.";
        }
        note(w, key + " " + formatNumber(*spring) + " kept:" + why +
                    " the wastegate belongs to the installation." + rating);
        return;
    }
    if (!turbo.max_boost) return;
    const double spring = std::min(kDefaultWastegateSpring_psi, *turbo.max_boost);
    w.setMeasure(turbo, key, spring);
    note(w, key + " set to " + formatNumber(spring) + ": the installation has no spring, and the model's " +
                formatNumber(kDefaultWastegateSpring_psi) + " psi is held to at most this turbocharger's " +
                formatNumber(*turbo.max_boost) + " psi boost rating.");
    if (const auto cut = CompatibilityChecker::overboostCutFinding(w.config)) {
        note(w, cut->message + " " + cut->suggestion);
    }
}

// Crank-to-impeller ratio of a centrifugal unit: the belt's ratio times its
// step-up gear. The catalogue gives no gear; the unit's rating does: 10 psi
// at its rated flow. The gear is the one at which the impeller curve gives
// that boost where the engine draws the rated flow at it (inlet volume, the
// charge heated by the impeller at the model's efficiency and cooled by the
// intercooler), with the belt at `referenceBelt`, the middle of its range.
// An engine that never draws the rated flow takes the rated boost at its
// redline, as a kit for a smaller engine is geared: a gear set against a
// flow beyond the redline would turn the impeller slower than the crank.
struct ImpellerDrive {
    double ratio = 0.0;        // crank to impeller
    double stepUp = 0.0;
    double ratedAt_rpm = 0.0;  // engine speed of the rated flow at the rated boost
    double redlineBoost_psi = 0.0;
};

constexpr double kRatedBoost_psi = 10.0;  // the boost the catalogue's flow rating is given at

std::optional<ImpellerDrive> impellerDrive(const utils::config::Config& c, const EngineBreath& e, double ratedCfm,
                                           double belt, double referenceBelt) {
    if (!(ratedCfm > 0.0) || !(belt > 0.0) || !(referenceBelt > 0.0)) return std::nullopt;
    const double boost_Pa = kRatedBoost_psi * utils::units::kPascalsPerPsi;
    const double ratio = 1.0 + boost_Pa / e.ambient_Pa;
    const double efficiency = forced_induction::SuperchargerModel{}.adiabaticEfficiency;
    const double heated = e.ambient_K * (1.0 + (std::pow(ratio, kAirIsentropicExponent) - 1.0) / efficiency);
    forced_induction::IntercoolerModel cooler;
    cooler.effectiveness = c.get<double>("forced_induction.intercooler.effectiveness", cooler.effectiveness);
    const double charge_K = cooler.outletTemperature(heated, e.ambient_K);
    const double inletPerRpm = e.airFlow(1.0, e.ambient_Pa + boost_Pa, charge_K) * kAirGasConstant * e.ambient_K /
                               e.ambient_Pa;  // m3/s at the inlet
    const double rated_m3ps = ratedCfm * kCubicMetresPerCubicFoot / 60.0;
    ImpellerDrive d;
    d.ratedAt_rpm = rated_m3ps / inletPerRpm;
    const double overall =
        forced_induction::impellerSpeedForPressureRatio(ratio) / std::min(d.ratedAt_rpm, e.redline_rpm);
    d.stepUp = roundedTo(overall / referenceBelt, kPartsPerRatio);
    d.ratio = roundedTo(belt * d.stepUp, kPartsPerRatio);
    const double atRedline = forced_induction::impellerPressureRatio(e.redline_rpm * d.ratio);
    d.redlineBoost_psi = (atRedline - 1.0) * e.ambient_Pa / utils::units::kPascalsPerPsi;
    return d;
}

}  // namespace

std::optional<Refusal> applyTurbocharger(StagedWriter& w, const BuildSelection& s,
                                        const core::engine::EngineConfig& original) {
    const Turbocharger& turbo = *s.turbocharger;
    removeOtherCharger(w, "supercharger", "supercharger", "supercharger", "turbocharger");
    // The turbo count is the installation's: a twin-turbo engine gets the new unit twice.
    if (w.config.get<std::string>("forced_induction.type", "") != "twin_turbo") w.set("forced_induction.type", "turbo");
    const std::string k = kTurboPrefix;
    std::set<std::string> written;
    const auto put = [&](const std::string& member, double value) {
        w.setMeasure(turbo, k + member, value);
        written.insert(member);
    };
    if (turbo.turbine_housing_ar) put("a_r_ratio", *turbo.turbine_housing_ar);
    if (turbo.turbine_inducer > 0.0) put("turbine_wheel_diameter_mm", turbo.turbine_inducer);
    // The catalogue gives the trim as a percentage (area ratio x 100); the
    // engine definition holds the area ratio itself, as its 0.75 default shows.
    if (turbo.turbine_trim) put("turbine_trim", static_cast<double>(*turbo.turbine_trim) / 100.0);
    if (turbo.max_rpm) put("max_speed_rpm", static_cast<double>(*turbo.max_rpm));
    // The catalogue rates compressors in corrected lb/min; without it the wheel is not limited.
    const std::string flowKey = k + "max_corrected_flow_lb_per_min";
    written.insert("max_corrected_flow_lb_per_min");
    if (turbo.max_flow) {
        w.setMeasure(turbo, flowKey, *turbo.max_flow);
    } else if (w.config.findKey(flowKey) != nullptr) {
        w.remove(flowKey);
        note(w, flowKey + " removed with the replaced turbocharger: the catalogue gives no rated flow for this one, "
                          "so its compressor is not limited in flow.");
    }
    setWastegateSpring(w, turbo);
    if (!turbo.compressor_map_data_json.empty()) note(w, kNoteCompressorMap);
    // The old unit's speed limit goes before the compressor's speeds are set against the limit.
    written.insert({"compressor_map", "max_pressure_ratio", "nominal_speed_rpm"});
    removeReplacedUnitFigures(w, written);
    replaceCompressorFigures(w, turbo);
    noteInstallationKept(w, turbo);
    if (const auto breath = engineBreath(w.config, original)) {
        const bool twin = w.config.get<std::string>("forced_induction.type", "") == "twin_turbo";
        const int configured = w.config.getOptional<int>(k + "num_turbos").value_or(twin ? 2 : 1);
        const int units = std::max(twin ? std::max(configured, 2) : configured, 1);
        const double spring_Pa =
            w.config.get<double>(k + "wastegate_spring_psi", kDefaultWastegateSpring_psi) * utils::units::kPascalsPerPsi;
        if (w.config.findKey(k + "wastegate_area_mm2") == nullptr) sizeWastegate(w, *breath, spring_Pa, units);
        noteFlowShortfall(w, turbo, *breath, spring_Pa, units);
    }
    detail::removeEmptySection(w, "forced_induction.turbo");
    writeProvenance(w, "turbocharger", turbo);
    if (s.supercharger) return Refusal{kRefuseTwinCharging};
    return std::nullopt;
}

std::optional<Refusal> applySupercharger(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o,
                                         const core::engine::EngineConfig& original) {
    const Supercharger& sc = *s.supercharger;
    if (sc.type != SuperchargerType::Roots && sc.type != SuperchargerType::TwinScrew &&
        sc.type != SuperchargerType::Centrifugal) {
        return Refusal{kRefuseSuperchargerType};
    }
    removeOtherCharger(w, "turbo", "turbocharger", "turbocharger", "supercharger");
    w.set("forced_induction.type", "supercharger");
    w.set("forced_induction.supercharger.type", superchargerTypeToString(sc.type));
    if (sc.type == SuperchargerType::Centrifugal) {
        note(w, kNoteCentrifugal);
        removeBlowerFigure(w, "displacement_cc", "displacement (a centrifugal compressor has none)");
    } else if (sc.displacement_ci) {
        w.setMeasure(sc, "forced_induction.supercharger.displacement_cc",
                     roundedTo(*sc.displacement_ci * kCubicCentimetresPerCubicInch, kPartsPerCc));
    } else {
        return Refusal{kRefuseSuperchargerDisplacement};
    }

    using part_detail::formatNumber;
    const bool hasRange = sc.pulley_ratio_min && sc.pulley_ratio_max;
    std::optional<double> ratio;
    if (o.superchargerDriveRatio) {
        ratio = *o.superchargerDriveRatio;
        if (hasRange && (*ratio < *sc.pulley_ratio_min || *ratio > *sc.pulley_ratio_max)) {
            note(w, "Drive ratio " + formatNumber(*ratio) + " is outside this unit's catalogued range (" +
                        formatNumber(*sc.pulley_ratio_min) + "-" + formatNumber(*sc.pulley_ratio_max) + ").");
        }
    } else if (hasRange) {
        ratio = roundedTo((*sc.pulley_ratio_min + *sc.pulley_ratio_max) * 0.5, kPartsPerRatio);
        note(w, "Drive ratio assumed at " + formatNumber(*ratio) + ", the midpoint of the catalogued " +
                    formatNumber(*sc.pulley_ratio_min) + "-" + formatNumber(*sc.pulley_ratio_max) +
                    " range; the pulley is the builder's choice, so set it explicitly.");
    }
    const bool centrifugal = sc.type == SuperchargerType::Centrifugal;
    // An impeller's rating bounds the air it passes; a lobe or screw blower's
    // delivery follows its displacement, and the rating says nothing more.
    if (centrifugal && sc.max_cfm_at_10psi && *sc.max_cfm_at_10psi > 0.0) {
        w.setMeasure(sc, "forced_induction.supercharger.rated_flow_cfm", *sc.max_cfm_at_10psi);
        w.set("forced_induction.supercharger.rated_boost_psi", kRatedBoost_psi);
        note(w, "forced_induction.supercharger.rated_flow_cfm set to " + formatNumber(*sc.max_cfm_at_10psi) +
                    " and rated_boost_psi to " + formatNumber(kRatedBoost_psi) +
                    ", this unit's rating: its impeller passes at most that much inlet air, its speed line falling "
                    "into choke there.");
    } else {
        for (const char* member : {"rated_flow_cfm", "rated_boost_psi"}) {
            const std::string key = std::string("forced_induction.supercharger.") + member;
            const auto* old = w.config.findKey(key);
            if (old == nullptr) continue;
            const std::string shown = old->is_object() ? std::string() : " " + old->dump();
            w.remove(key);
            note(w, key + shown + " removed with the replaced supercharger: " +
                        (centrifugal ? "the catalogue gives no rated flow for this one, so no flow limit is known."
                                     : "it rates an impeller, and this blower's delivery follows its displacement."));
        }
    }
    std::optional<ImpellerDrive> drive;
    if (centrifugal && ratio && *ratio > 0.0 && sc.max_cfm_at_10psi) {
        if (const auto breath = engineBreath(w.config, original)) {
            const double reference = hasRange ? (*sc.pulley_ratio_min + *sc.pulley_ratio_max) * 0.5 : *ratio;
            drive = impellerDrive(w.config, *breath, *sc.max_cfm_at_10psi, *ratio, reference);
            if (drive) {
                w.set("forced_induction.supercharger.drive_ratio", drive->ratio);
                note(w, "forced_induction.supercharger.drive_ratio set to " + formatNumber(drive->ratio) +
                            ", crank to impeller: the belt's " + formatNumber(*ratio) + " times a step-up gear of " +
                            formatNumber(drive->stepUp) +
                            ". The catalogue gives no gear; it is taken from the unit's rating, " +
                            formatNumber(*sc.max_cfm_at_10psi) + " cfm at 10 psi: with the belt at " +
                            formatNumber(reference) + " the model's impeller curve gives 10 psi " +
                            (drive->ratedAt_rpm > breath->redline_rpm
                                 ? "at the " + formatNumber(breath->redline_rpm) +
                                       " rpm redline, as this engine never draws that flow (it would at about " +
                                       roundedText(drive->ratedAt_rpm, 0.01) + " rpm)"
                                 : "where this engine draws that flow at that boost, about " +
                                       roundedText(drive->ratedAt_rpm, 0.01) + " rpm") +
                            ", taking the cylinders to fill to " +
                            formatNumber(kChargerSizingVolumetricEfficiency * 100.0) +
                            " % of the charge's density. " +
                            (drive->ratedAt_rpm < breath->redline_rpm
                                 ? "Past that speed the impeller is at its rated flow and passes no more (a choked "
                                   "wheel): the boost falls as the engine speed rises, below the " +
                                       roundedText(drive->redlineBoost_psi, 10.0) +
                                       " psi its speed alone would give at the " + formatNumber(breath->redline_rpm) +
                                       " rpm redline."
                                 : "At the " + formatNumber(breath->redline_rpm) + " rpm redline it gives about " +
                                       roundedText(drive->redlineBoost_psi, 10.0) + " psi against its 10 psi rating."));
            }
        }
    }
    if (drive) {
        // Written above, with its reasons.
    } else if (ratio && *ratio > 0.0) {
        w.set("forced_induction.supercharger.drive_ratio", *ratio);
        if (centrifugal) note(w, kNoteCentrifugalUnrated);
    } else {
        w.remove("forced_induction.supercharger.drive_ratio");
        note(w, kNoteNoPulleyRange);
    }
    removeBlowerFigure(w, "adiabatic_efficiency", "adiabatic efficiency");
    removeBlowerFigure(w, "volumetric_efficiency", "volumetric efficiency");
    removeBlowerFigure(w, "efficiency_map", "efficiency map");
    removeBlowerFigure(w, "bypass_target_psi", "bypass or boost rating");
    // An impeller's boost follows its speed, not the engine's draw: no bypass holds it.
    if (!centrifugal) note(w, kNoteBypassCap);
    if (sc.parasitic_drag_hp_at_redline) note(w, kNoteParasiticDrag);
    writeProvenance(w, "supercharger", sc);
    return std::nullopt;
}

}  // namespace velmok::database::build_mapping
