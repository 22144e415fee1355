// The loader's physical bounds: each key's span, and the figures judged together.
#include "core/engine/config/bound_check.hpp"
#include "core/engine/config/engine_config.hpp"
#include "core/engine/ecu/ecu_config.hpp"
#include "core/engine/mechanical/oil_grade_library.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>
#include <utility>

namespace velmok::core::engine {

using utils::config::ConfigException;
using rules::Bound;
using rules::checkBound;
using rules::fixed;
using rules::kUnbounded;
using rules::numberOf;
using rules::refusedText;
using rules::requireBound;
using utils::streamText;

namespace {

constexpr double kMaxCamPhase_deg = ecu::kCamPhaseLimit_deg;
constexpr double kCoolantFreezes_K = 236.0;
constexpr double kCoolantBoils_K = 402.0;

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
// - a cam phased at most 70 crank degrees either way of where its centreline
//   puts it, by the fixed offset or a phaser's sweep, as the ECU's cam
//   tables are (the reason is given with the limit);
// - constants of the burn-rate laws, the spark's energy and the knock
//   model's induction-time multiplier above 0 (at 0 the flame or the
//   autoignition clock stands still); swirl and tumble at least 0, a ratio of
//   speeds; a phaser crossing over at a speed above 0;
// - coolant a liquid: a 50/50 water-glycol mixture freezes at about 236 K and
//   boils under a 1.1 bar cap at about 402 K;
// - anti-lag: an exhaust temperature rise at least 0 and a fuel multiplier at
//   least 1 (anti-lag adds fuel and heat, it never takes them away);
// - a compression-ratio actuator that moves (above 0 per second) and knock
//   steps and recovery at least 0;
// - exhaust primaries 50 mm to 3 m long: from the runners' shortest stub to
//   pipes whose quarter wave falls below any idle speed, where a pipe is the
//   whole exhaust rather than a header; a bore above 0, a muffler with a way in;
//   negative chamber counts, expansion ratios, cetane numbers and latent heats
//   describe no exhaust and no fuel;
// - supercharger displacement and efficiencies above 0: a blower that does
//   not move air or compress with any efficiency is no blower; a drive ratio
//   (crank to rotor or impeller, gear included) of 0.25 to 40: a positive-
//   displacement blower turned slower than a quarter of the crank, far below
//   the most underdriven ones, moves a small share of the air the engine
//   draws and holds the intake nearly shut, and the fastest impellers
//   (about 200000 rpm) turn 40 times a crank at 5000 rpm; at most 20000 cm3
//   per turn, past any blower built (the catalogue's largest moves 4.2 L);
// - octane numbers and the knock delay's multiplier: the delay goes as the
//   octane number to the 3.4th power, so a research octane number below 1 or
//   a multiplier below a millionth already knocks every cycle at once, and
//   further down the delay underflows to nothing;
// - accessory, friction and oil-system losses at least 0: a load below zero
//   would drive the crank, power from nothing; drive ratios, the pump's
//   displacement and the oil's constants above 0;
// - efficiencies of the alternator and the oil pump at most 1 (no machine
//   gives more than it takes) and above 0; the alternator at least 0.01, the
//   least its load model takes (it would draw a hundred times its output);
// - the per-cylinder variations of the balance block at most 0.25 of the
//   volumetric efficiency each: all three at their ends still leave every
//   cylinder breathing, where more would give a cylinder none; real engines
//   vary by a few hundredths;
// - the crank train's rotating inertia above 0 (or -1 for the estimate) and at
//   most 2 kg m2, the span the crank-train model takes;
// - a flow bench pulls at a depression above 0 and at most 100 inH2O.
constexpr Bound kBounds[] = {
    {"mechanical.fmep_coefficient", 0.0, false, kUnbounded, false, ""},
    {"mechanical.accessories.ac_compressor.drive_ratio", 0.0, false, kUnbounded, false, ""},
    {"mechanical.accessories.ac_compressor.power_W", 0.0, true, kUnbounded, false, " W"},
    {"mechanical.accessories.ac_compressor.reference_rpm", 1.0, false, kUnbounded, false, " rpm"},
    {"mechanical.accessories.alternator.base_power_W", 0.0, true, kUnbounded, false, " W"},
    {"mechanical.accessories.alternator.drive_ratio", 0.0, false, kUnbounded, false, ""},
    {"mechanical.accessories.alternator.efficiency", 0.01, true, 1.0, true, ""},
    {"mechanical.accessories.alternator.electrical_load_W", 0.0, true, kUnbounded, false, " W"},
    {"mechanical.accessories.alternator.rpm_coefficient", 0.0, true, kUnbounded, false, " W/rpm"},
    {"mechanical.accessories.cooling_fan.coefficient", 0.0, true, kUnbounded, false, ""},
    {"mechanical.accessories.cooling_fan.power_W", 0.0, true, kUnbounded, false, " W"},
    {"mechanical.accessories.power_steering.base_power_W", 0.0, true, kUnbounded, false, " W"},
    {"mechanical.accessories.power_steering.rpm_coefficient", 0.0, true, kUnbounded, false, " W/rpm"},
    {"mechanical.accessories.water_pump.coefficient", 0.0, true, kUnbounded, false, ""},
    {"mechanical.accessories.water_pump.drive_ratio", 0.0, false, kUnbounded, false, ""},
    {"mechanical.detailed_friction.coolant_temp_K", kCoolantFreezes_K, true, kCoolantBoils_K, true, " K"},
    {"mechanical.detailed_friction.oil.A_v", 0.0, false, kUnbounded, false, " Pa s"},
    {"mechanical.detailed_friction.oil.B_v", 0.0, false, kUnbounded, false, " K"},
    {"mechanical.detailed_friction.oil_mass_kg", 0.0, false, kUnbounded, false, " kg"},
    {"mechanical.detailed_friction.ring_pack_width", 0.0, false, kUnbounded, false, " m"},
    {"mechanical.detailed_friction.ring_tension", 0.0, false, kUnbounded, false, " N"},
    {"mechanical.detailed_friction.viscosity_exponent", 0.0, true, kUnbounded, false, ""},
    {"mechanical.detailed_friction.oil_system.cooler_thermostat.max_htc_W_per_K", 0.0, true, kUnbounded, false, " W/K"},
    {"mechanical.detailed_friction.oil_system.pump.displacement_cc", 0.0, false, kUnbounded, false, " cm3"},
    {"mechanical.detailed_friction.oil_system.pump.drive_ratio", 0.0, false, kUnbounded, false, ""},
    {"mechanical.detailed_friction.oil_system.pump.leakage_coeff", 0.0, true, kUnbounded, false, ""},
    {"mechanical.detailed_friction.oil_system.pump.mechanical_efficiency", 0.0, false, 1.0, true, ""},
    {"mechanical.detailed_friction.oil_system.pump.relief_crack_pressure_psi", 0.0, false, kUnbounded, false, " psi"},
    {"mechanical.detailed_friction.oil_system.pump.system_resistance", 0.0, false, kUnbounded, false, " Pa s/m3"},
    {"mechanical.detailed_friction.oil_system.windage_coeff", 0.0, true, kUnbounded, false, ""},
    {"cylinder_balance.manufacturing_tolerance", 0.0, true, 0.25, true, ""},
    {"cylinder_balance.runner_variation", 0.0, true, 0.25, true, ""},
    {"cylinder_balance.thermal_variation", 0.0, true, 0.25, true, ""},
    {"cranktrain_dynamics.angular_resolution_deg", 0.0, false, 10.0, true, " crank degrees"},
    {"valvetrain.head_flow.test_pressure_inH2O", 0.0, false, 100.0, true, " inH2O"},
    {"valvetrain.intake_valves_per_cylinder", 1.0, true, kUnbounded, false, ""},
    {"valvetrain.exhaust_valves_per_cylinder", 1.0, true, kUnbounded, false, ""},
    {"intake.runner_length_mm", 50.0, true, 1000.0, true, " mm"},
    {"intake_manifold.runner_length_mm", 50.0, true, 1000.0, true, " mm"},
    {"intake.runner_diameter_mm", 10.0, true, 150.0, true, " mm"},
    {"intake_manifold.runner_diameter_mm", 10.0, true, 150.0, true, " mm"},
    {"intake.plenum_volume_L", 0.1, true, 20.0, true, " L"},
    {"intake_manifold.plenum_volume_L", 0.1, true, 20.0, true, " L"},
    {"fuel.octane_aki", 0.0, true, 140.0, true, ""},
    {"fuel.octane_ron", 1.0, true, 140.0, true, ""},
    {"fuel.octane_mon", 0.0, true, 140.0, true, ""},
    {"combustion.ignition_timing_btdc", -30.0, true, 90.0, true, " crank degrees"},
    {"combustion.chamber.spark_depth_mm", 0.0, true, 20.0, true, " mm"},
    {"injection.soi_btdc_deg", -10.0, true, 60.0, true, " crank degrees"},
    {"heat_transfer.woschni_C1", 10.0, true, 400.0, true, ""},
    {"valvetrain.intake_advance", -kMaxCamPhase_deg, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"valvetrain.exhaust_advance", -kMaxCamPhase_deg, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"vvt.intake.max_advance_deg", 0.0, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"vvt.intake.max_retard_deg", 0.0, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"vvt.exhaust.max_advance_deg", 0.0, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"vvt.exhaust.max_retard_deg", 0.0, true, kMaxCamPhase_deg, true, " crank degrees"},
    {"vvt.intake.crossover_rpm", 0.0, false, kUnbounded, false, " rpm"},
    {"vvt.exhaust.crossover_rpm", 0.0, false, kUnbounded, false, " rpm"},
    {"combustion.A_zimont", 0.0, false, kUnbounded, false, ""},
    {"combustion.C_K", 0.0, false, kUnbounded, false, ""},
    {"combustion.spark_energy_mJ", 0.0, false, kUnbounded, false, " mJ"},
    {"combustion.swirl_ratio", 0.0, true, kUnbounded, false, ""},
    {"combustion.tumble_ratio", 0.0, true, kUnbounded, false, ""},
    {"combustion.watson.m_d", 0.0, false, kUnbounded, false, ""},
    {"combustion.watson.m_p", 0.0, false, kUnbounded, false, ""},
    {"combustion.watson.premixed_a", 0.0, false, kUnbounded, false, ""},
    {"combustion.watson.premixed_b", 0.0, false, kUnbounded, false, ""},
    {"combustion.watson.premixed_c", 0.0, false, kUnbounded, false, ""},
    {"knock.induction_time_multiplier", 1e-6, true, kUnbounded, false, ""},
    {"heat_transfer.coolant_temp", kCoolantFreezes_K, true, kCoolantBoils_K, true, " K"},
    {"heat_transfer.intake_wall_temp", 0.0, false, kUnbounded, false, " K"},
    {"forced_induction.turbo.als_exhaust_temp_increase_k", 0.0, true, kUnbounded, false, " K"},
    {"forced_induction.turbo.als_fuel_multiplier", 1.0, true, kUnbounded, false, ""},
    {"vcr.actuator_speed_cr_per_sec", 0.0, false, kUnbounded, false, " per second"},
    {"vcr.knock_cr_step", 0.0, true, kUnbounded, false, ""},
    {"vcr.recovery_rate_cr_per_cycle", 0.0, true, kUnbounded, false, " per cycle"},
    {"forced_induction.supercharger.drive_ratio", 0.25, true, 40.0, true, ""},
    {"forced_induction.supercharger.bypass_target_psi", 0.0, true, kUnbounded, false, " psi"},
    {"forced_induction.supercharger.displacement_cc", 0.0, false, 20000.0, true, " cm3"},
    {"forced_induction.supercharger.volumetric_efficiency", 0.0, false, 1.0, true, ""},
    {"forced_induction.supercharger.adiabatic_efficiency", 0.0, false, 1.0, true, ""},
    {"exhaust.primary_length_mm", 50.0, true, 3000.0, true, " mm"},
    // No narrower than the intake runners' floor: a pipe narrower than that
    // carries the exhaust of no engine, and far below it the pipe's area
    // underflows to nothing.
    {"exhaust.primary_diameter_mm", 10.0, true, kUnbounded, false, " mm"},
    {"exhaust.muffler_inlet_diameter_mm", 0.0, false, kUnbounded, false, " mm"},
    {"exhaust.muffler_expansion_ratio", 0.0, false, kUnbounded, false, ""},
    {"exhaust.muffler_chambers", 0.0, true, kUnbounded, false, ""},
    {"fuel.cetane_number", 0.0, true, kUnbounded, false, ""},
    {"fuel.latent_heat_J_per_kg", 0.0, true, kUnbounded, false, " J/kg"},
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
                " mm bore's area of " + fixed(kQuarterPi * bore * bore, 0) + " mm2 (geometry.bore_mm)");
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
    // Fuels of the named types burn with the air's oxygen alone: about 13.1 MJ
    // per kg of oxygen for hydrocarbons and alcohols alike (Huggett's oxygen-
    // consumption constant), 3.03 MJ per kg of air with its 23.14 % oxygen;
    // within a tenth of that lie gasolines (2.96), E85 (2.98), methanol (3.09)
    // and diesel (2.93). Only fuels of other names may carry their own oxygen.
    {
        const std::string type = getFuelType();
        static constexpr const char* kAirBreathing[] = {"gasoline87", "gasoline89", "gasoline91", "gasoline93",
                                                        "gasoline",   "pump_gas",   "e85",        "methanol",
                                                        "diesel"};
        const bool named = std::find_if(std::begin(kAirBreathing), std::end(kAirBreathing),
                                        [&](const char* t) { return type == t; }) != std::end(kAirBreathing);
        const double lhv = get<double>("fuel.lower_heating_value_J_per_kg");
        const double afr = get<double>("fuel.stoichiometric_ratio");
        const double perAir = lhv / afr;
        constexpr double kPerAir = 13.1e6 * 0.2314;
        if (named && !(perAir >= 0.9 * kPerAir && perAir <= 1.1 * kPerAir)) {
            throw ConfigException("fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: " +
                                  streamText(lhv) + " J/kg over " + streamText(afr) + " releases " +
                                  fixed(perAir / 1e6, 2) + " MJ per kg of air; a fuel of type \"" + type +
                                  "\" burns with the air's oxygen alone and releases " + fixed(0.9 * kPerAir / 1e6, 2) +
                                  " to " + fixed(1.1 * kPerAir / 1e6, 2) + " MJ (gasoline about 2.96)");
        }
    }
    // The intake port's wall sits between the coolant around it and the air
    // through it: nothing in an engine cools it below the colder of the two.
    if (const auto wall = numberOf(*this, "heat_transfer.intake_wall_temp")) {
        const double coolant = get<double>("heat_transfer.coolant_temp", 363.15);
        const double air = get<double>("environment.ambient_temperature_K", 298.15);
        const bool coolantColder = coolant < air;
        const double coldest = coolantColder ? coolant : air;
        if (*wall < coldest) {
            throw ConfigException(
                "heat_transfer.intake_wall_temp must be at least " + streamText(coldest) + " K, the colder of " +
                "the coolant (heat_transfer.coolant_temp) and the air (environment.ambient_temperature_K): a port "
                "wall between the two is never colder than both (got " + streamText(*wall) + " K)");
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
    // oil cools towards C. The oil of a run is never colder than where it
    // starts, its reference temperature or the coolant it sheds heat to, and
    // there it must still be a liquid: below the 1e12 Pa s at which a liquid
    // turns to glass. That puts C below T - B / ln(1e12 Pa s / A). Any one
    // constant written is judged with the others the run then takes: the
    // file's, else its grade's, else the default oil's.
    const std::string oilKey = "mechanical.detailed_friction.oil.";
    const auto writtenA = numberOf(*this, (oilKey + "A_v").c_str());
    const auto writtenB = numberOf(*this, (oilKey + "B_v").c_str());
    const auto writtenC = numberOf(*this, (oilKey + "C_v").c_str());
    const auto writtenTref = numberOf(*this, (oilKey + "T_ref").c_str());
    if (writtenA || writtenB || writtenC || writtenTref) {
        mechanical::OilProperties oil = mechanical::OilGradeLibrary::defaultOil();
        if (const auto grade = getOptional<std::string>("mechanical.detailed_friction.oil_grade")) {
            const auto& grades = mechanical::OilGradeLibrary::grades();
            if (const auto it = grades.find(mechanical::OilGradeLibrary::normaliseGrade(*grade)); it != grades.end()) {
                oil = it->second;
            }
        }
        const double a = writtenA.value_or(oil.A);
        const double b = writtenB.value_or(oil.B);
        const double c = writtenC.value_or(oil.C);
        const std::pair<const char*, double> temperatures[] = {
            {"thermal.oil_temperature_K", get<double>("thermal.oil_temperature_K", 373.15)},
            {"mechanical.detailed_friction.oil.T_ref",
             get<double>("mechanical.detailed_friction.oil.T_ref", oil.referenceTemp)},
            {"mechanical.detailed_friction.coolant_temp_K",
             get<double>("mechanical.detailed_friction.coolant_temp_K", 363.15)},
        };
        const auto* coldest = &temperatures[0];
        for (const auto& t : temperatures) {
            if (t.second < coldest->second) coldest = &t;
        }
        constexpr double kGlassViscosity_Pa_s = 1e12;
        const double t = coldest->second;
        const std::string where = std::string(", where the oil would turn to glass at ") + coldest->first + ", " +
                                  streamText(t) + " K";
        // The oil's own reference written alone: the constants stand, so the
        // temperature is what must move, to above C + B / ln(1e12 Pa s / A).
        if (writtenTref && !writtenA && !writtenB && !writtenC && a > 0.0 && a < kGlassViscosity_Pa_s) {
            const double lowestT = c + b / std::log(kGlassViscosity_Pa_s / a);
            if (!(*writtenTref > lowestT)) {
                throw ConfigException(oilKey + "T_ref must be above " + fixed(lowestT, 2) +
                                      " K, where the oil (A_v " + streamText(a) + " Pa s, B_v " + streamText(b) +
                                      " K, C_v " + streamText(c) + " K) turns to glass, and so above C_v (got " +
                                      refusedText({"", lowestT, false, kUnbounded, false, ""}, *writtenTref) + " K)");
            }
        }
        if (!(a < kGlassViscosity_Pa_s)) {
            throw ConfigException(oilKey + "A_v must be above 0 Pa s and below 1e+12 Pa s, where a liquid turns to "
                                  "glass (got " + streamText(a) + " Pa s)");
        }
        const double highestC = t - b / std::log(kGlassViscosity_Pa_s / a);
        if (writtenC && !(c >= 0.0 && c < highestC)) {
            throw ConfigException(oilKey + "C_v must be at least 0 K and below " + fixed(highestC, 2) + " K" + where +
                                  " (got " + streamText(c) + " K)");
        }
        if (!(c >= 0.0 && c < highestC)) {
            // With C fixed, B bounds the rise and A the scale: name the one written.
            if (writtenB) {
                const double highestB = (t - c) * std::log(kGlassViscosity_Pa_s / a);
                throw ConfigException(oilKey + "B_v must be above 0 K and below " + fixed(std::max(highestB, 0.0), 2) +
                                      " K with oil.C_v " + streamText(c) + " K" + where + " (got " + streamText(b) +
                                      " K)");
            }
            const double highestA = t > c ? kGlassViscosity_Pa_s * std::exp(-b / (t - c)) : 0.0;
            throw ConfigException(oilKey + "A_v must be above 0 Pa s and below " + streamText(highestA) +
                                  " Pa s with oil.B_v " + streamText(b) + " K and oil.C_v " + streamText(c) + " K" +
                                  where + " (got " + streamText(a) + " Pa s)");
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
    // The Run dialog and the command line give the air in degrees Celsius: a
    // millionth of a kelvin, far below any thermometer, keeps their -50 and
    // 80 degrees on the ends once K = C + 273.15 has rounded.
    requireBound(*this, {"environment.ambient_temperature_K", 223.15, true, 353.15, true, " K", 1e-6});

    // The crank train's inertia is -1 for the estimate from the geometry, or the assembly's own.
    if (const auto j = numberOf(*this, "cranktrain_dynamics.total_rotating_inertia_kgm2"); j && *j != -1.0) {
        checkBound({"cranktrain_dynamics.total_rotating_inertia_kgm2", 0.0, false, 2.0, true, " kg m2"}, *j);
    }
    // A relief valve opens fully above where it cracks, a thermostat above where it starts to open.
    const std::pair<const char*, const char*> opensAbove[] = {
        {"mechanical.detailed_friction.oil_system.pump.relief_full_open_pressure_psi",
         "mechanical.detailed_friction.oil_system.pump.relief_crack_pressure_psi"},
        {"mechanical.detailed_friction.oil_system.cooler_thermostat.full_open_temp_C",
         "mechanical.detailed_friction.oil_system.cooler_thermostat.open_temp_C"},
    };
    const double defaultsOfOpening[][2] = {{80.0, 60.0}, {120.0, 110.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [full, start] = opensAbove[i];
        if (findKey(full) == nullptr && findKey(start) == nullptr) continue;
        const double f = get<double>(full, defaultsOfOpening[i][0]);
        const double s = get<double>(start, defaultsOfOpening[i][1]);
        if (!(f > s)) {
            throw ConfigException(std::string(full) + " must be above " + start + ", " + streamText(s) + " (got " +
                                  streamText(f) + ")");
        }
    }
    // Exhaust multipliers of single cylinders: the spread of real manifolds.
    if (const auto* list = findKey("cylinder_exhaust_variation"); list != nullptr && list->is_array()) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].is_number()) continue;
            const std::string key = "cylinder_exhaust_variation[" + std::to_string(i) + "]";
            checkBound({key.c_str(), 0.85, true, 1.15, true, ""}, (*list)[i].get<double>());
        }
    }
    // A port on the flow bench passes air once its valve is open: a flow of 0
    // at an open valve is a shut port, below 0 air flowing backwards.
    for (const char* side : {"valvetrain.head_flow.intake", "valvetrain.head_flow.exhaust"}) {
        const auto* points = findKey(side);
        if (points == nullptr || !points->is_array()) continue;
        for (std::size_t i = 0; i < points->size(); ++i) {
            const auto& p = (*points)[i];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) continue;
            const double lift = p[0].get<double>();
            const double cfm = p[1].get<double>();
            const std::string where = std::string(side) + "[" + std::to_string(i) + "]";
            if (cfm < 0.0) throw ConfigException(where + " must flow at least 0 cfm (got " + streamText(cfm) + " cfm)");
            if (cfm == 0.0 && lift > 0.0) {
                throw ConfigException(where + " must flow above 0 cfm at an open valve (got 0 cfm at " +
                                      streamText(lift) + " mm lift)");
            }
        }
    }
}

}  // namespace velmok::core::engine

