/*
 * Supplies the built-in fuels and reads a fuel from a JSON file. Both routes build the object
 * through the FuelProperties constructor, which range-checks the basic figures; latent heat,
 * composition, temperature data and the flame and ignition coefficients are set afterwards,
 * outside those checks, so the file route tests several of them itself. fromFile() first judges
 * the document as a whole, refusing doubled and unknown members, then takes the required figures,
 * constructs the fuel and adds the optional blocks. Bad input ends in an exception:
 * std::runtime_error from the reading steps, std::invalid_argument from the constructor.
 */
#include "systems/fuel/fuel_properties.hpp"

#include <nlohmann/json.hpp>

#include "systems/fuel/charge_evaporation.hpp"
#include "systems/fuel/fuel_file_members.hpp"

#include "utils/config/json_text.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/text/number_text.hpp"
#include "utils/text/visible_text.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace velmok::systems::fuel {

namespace {

// Plain range test that also refuses NaN and infinities, which no fuel can have.
bool within(double v, double lo, double hi) {
    // Both ends belong to the range: a ratio of exactly 35 passes.
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Uses the stream's default of six significant digits, so 1.2000000001 comes out as 1.2; refused()
// makes up for that.
std::string num(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// A refused value as given: six digits, or as many more as it takes when six
// would round it on to a value inside the range (1.2000000001 is no 1.2).
std::string refused(double v, double lo, double hi) {
    const std::string text = num(v);
    // The short text is read back and tested: "1.25" is still outside 0.01-1.2 and is kept. Value
    // and limits must share one unit, which is why the heating value is passed in MJ with limits
    // of 10 and 130.
    return within(std::strtod(text.c_str(), nullptr), lo, hi) ? utils::exactText(v) : text;
}

// Atoms in the order carbon, hydrogen, oxygen, nitrogen; fractions are fine, since a blend is
// described by an average molecule.
FuelComposition gasolineComposition() { return {7.0, 13.7, 0.1, 0.0}; }

// Coefficients of cp/R as a polynomial in kelvin, lowest power first, then the molar mass in
// kg/mol. At 298.15 K the polynomial gives about 19.95, which is 19.95 * 8.314 / 0.11423 = 1452
// J/(kg K).
FuelVaporThermo gasolineVapor() {
    return {{-1.26836, 0.0854356, -5.25347e-05, 1.62946e-08, -2.02395e-12}, 0.11423};
}

// The gasoline presets differ here only in their reference density. The Antoine set puts the
// boiling point at 1257.84 / (6.82064 - 2.88081) - 220.767 = 98.5 °C, and the liquid's heat
// capacity at 298.15 K comes to about 2044 J/(kg K).
FuelTemperatureData gasolineTemperatureData(double density) {
    FuelTemperatureData t;
    t.antoine = {6.82064, 1257.84, 220.767, 245.0, 372.0};
    t.watson = {307500.0, 372.4, 544.0, 0.38};
    t.density = {density, 298.15, 0.00095};
    t.viscosity = {-10.49, 1303.0};
    t.surface_tension = {0.0187, 298.15, 544.0};
    t.cp_liquid = {925.0, 4.35, -0.002};
    return t;
}

// Common base of the gasoline presets: the caller gives what differs between grades, the rest is
// shared. The figures pass through the checking constructor, so a preset edited out of range
// throws when it is built.
FuelProperties gasoline(const char* name, double density, double lhv, double aki, double ron,
                        double mon) {
    FuelProperties f(name, density, 14.7, lhv, aki, ron, mon);
    f.latent_heat_J_per_kg = 349000.0;
    f.composition = gasolineComposition();
    f.vapor_thermo = gasolineVapor();
    f.temperature_data = gasolineTemperatureData(density);
    f.flame_speed_code = FuelProperties::kFlameSpeedOwnCoefficients;
    f.flame_speed = {0.35, -0.97, 1.08, 2.18, -0.8, -0.16, 0.22, 2.1};
    f.autoignition = {0.01768, 3.402, -1.7, 3800.0};
    return f;
}

// Opens with the same words as the type_error handler in fromFile(), so both kinds of mismatch
// read alike. It throws std::runtime_error, which that function's JSON handlers do not catch, so
// the text is not wrapped twice.
[[noreturn]] void invalidType(const std::string& what) {
    throw std::runtime_error("Invalid type for field in fuel properties JSON: " + what);
}

// The test is negated as a whole so that NaN, which fails any comparison, is refused along with 0,
// negatives and infinity.
void requirePositive(const char* key, double value) {
    if (!(value > 0.0 && std::isfinite(value))) {
        throw std::runtime_error(std::string("Fuel properties: ") + key + " must be above 0 (got " + num(value) + ")");
    }
}

// The fallback stands in for an absent member only. One that is present as null or text makes
// get<double>() throw a type_error, which fromFile() rewords.
double numberOr(const nlohmann::json& obj, const char* key, double fallback) {
    auto it = obj.find(key);
    return it == obj.end() ? fallback : it->get<double>();
}

// A vapour-pressure set is read whole: a member left out is no 0 (an absent A
// would turn the set's pressures down by ten to the power A, and the cooling
// it limits off), and the set must describe a liquid a charge can meet.
FuelTemperatureData::Antoine readAntoine(const nlohmann::json& b) {
    for (const char* member : {"A", "B", "C"}) {
        if (!b.contains(member)) {
            throw std::runtime_error(std::string("Fuel properties: temp_dep.antoine lacks \"") + member +
                                     "\": a vapour-pressure set needs all of A, B and C");
        }
    }
    // The two temperature limits may be left out and get 250 and 450. A, B or C written as null
    // passes the presence test above but fails here as a wrong type.
    FuelTemperatureData::Antoine a{b.at("A").get<double>(), b.at("B").get<double>(), b.at("C").get<double>(),
                                   numberOr(b, "T_min_K", 250), numberOr(b, "T_max_K", 450)};
    // The problem text starts with the member at fault, so the message reads "temp_dep.antoine B
    // must be above 0 ...".
    if (const std::string problem = antoineSetProblem(a.A, a.B, a.C); !problem.empty()) {
        throw std::runtime_error("Fuel properties: temp_dep.antoine " + problem);
    }
    return a;
}

// Atoms per molecule: none below 0, and a fuel carries carbon or hydrogen to burn.
FuelComposition readComposition(const nlohmann::json& c) {
    // Absent counts are 0, so an oxygen-free fuel need not say so; an empty object gets past the
    // loop and is refused by the carbon-or-hydrogen test.
    const FuelComposition out{numberOr(c, "carbon_atoms", 0.0), numberOr(c, "hydrogen_atoms", 0.0),
                              numberOr(c, "oxygen_atoms", 0.0), numberOr(c, "nitrogen_atoms", 0.0)};
    const std::pair<const char*, double> counts[] = {{"carbon_atoms", out.carbon_atoms},
                                                     {"hydrogen_atoms", out.hydrogen_atoms},
                                                     {"oxygen_atoms", out.oxygen_atoms},
                                                     {"nitrogen_atoms", out.nitrogen_atoms}};
    for (const auto& [member, count] : counts) {
        if (!(count >= 0.0 && std::isfinite(count))) {
            throw std::runtime_error(std::string("Fuel properties: composition.") + member +
                                     " must be at least 0 (got " + num(count) + ")");
        }
    }
    if (!(out.carbon_atoms > 0.0 || out.hydrogen_atoms > 0.0)) {
        throw std::runtime_error("Fuel properties: composition needs carbon_atoms or hydrogen_atoms above 0 (got " +
                                 num(out.carbon_atoms) + " and " + num(out.hydrogen_atoms) + ")");
    }
    return out;
}

}  // namespace

// Faults are gathered in `lines` instead of thrown one at a time, so a single exception names them
// all; an empty `lines` means the fuel is accepted. RON and MON are tested only where given.
FuelProperties::FuelProperties(std::string name_, double density, double afr, double lhv,
                               double aki, std::optional<double> ron, std::optional<double> mon)
    : name(std::move(name_)),
      density_kg_per_L(density),
      stoich_afr(afr),
      lower_heating_value_J_per_kg(lhv),
      octane_aki(aki),
      octane_ron(ron),
      octane_mon(mon) {
    std::string lines;
    if (!within(density, 0.01, 1.2)) {
        lines += "  - Density out of range: " + refused(density, 0.01, 1.2) + " kg/L (valid: 0.01-1.20)\n";
    }
    if (!within(afr, 1.0, 35.0)) {
        lines += "  - Stoichiometric AFR out of range: " + refused(afr, 1.0, 35.0) + " (valid: 1.0-35.0)\n";
    }
    if (!within(lhv, 1e7, 1.3e8)) {
        lines += "  - Lower heating value out of range: " + refused(lhv / 1e6, 10.0, 130.0) +
                 " MJ/kg (valid: 10-130)\n";
    }
    // Tested only when both figures pass on their own, which also keeps a ratio of 0 out of the
    // division. Regular gasoline gives 43.4 / 14.7 = 2.95 MJ per kg of air; 10 MJ/kg over a ratio
    // of 35 gives 0.29 and is refused although each figure is in range.
    if (within(afr, 1.0, 35.0) && within(lhv, 1e7, 1.3e8) &&
        !within(lhv / afr, kMinHeatPerAir_J_per_kg, kMaxHeatPerAir_J_per_kg)) {
        lines += "  - Heat released per kg of air out of range: " + num(lhv / 1e6) + " MJ/kg over a ratio of " +
                 num(afr) + " is " + num(lhv / afr / 1e6) + " MJ/kg (valid: 2.5-7)\n";
    }
    if (!within(aki, 0.0, 140.0)) {
        lines += "  - Octane AKI out of range: " + refused(aki, 0.0, 140.0) + " (valid: 0-140)\n";
    }
    if (ron && !within(*ron, 0.0, 140.0)) {
        lines += "  - Octane RON out of range: " + refused(*ron, 0.0, 140.0) + " (valid: 0-140)\n";
    }
    if (mon && !within(*mon, 0.0, 140.0)) {
        lines += "  - Octane MON out of range: " + refused(*mon, 0.0, 140.0) + " (valid: 0-140)\n";
    }
    // Equal ratings pass. A NaN compares false here and has already been reported by its range
    // test.
    if (ron && mon && *mon > *ron) {
        lines += "  - Octane MON " + num(*mon) + " exceeds RON " + num(*ron) +
                 " (MON must not be above RON)\n";
    }
    if (!lines.empty()) {
        // Uses the member `name`: the parameter `name_` was moved from in the initialiser list.
        throw std::invalid_argument("Invalid fuel properties for '" + utils::text::quotedText(name) + "':\n" + lines);
    }
}

// AKI is the mean of RON and MON, (91 + 83) / 2 = 87, and the other gasoline grades keep to it.
// The constructor does not test this relation, so change the three numbers together.
// referenceVolatility() takes its gasoline figures from this preset.
FuelProperties FuelProperties::gasoline87() {
    return gasoline("Regular Unleaded Gasoline (87 AKI)", 0.72, 43.4e6, 87, 91, 83);
}
FuelProperties FuelProperties::gasoline89() {
    return gasoline("Mid-Grade Gasoline (89 AKI)", 0.72, 43.5e6, 89, 93, 85);
}
FuelProperties FuelProperties::gasoline91() {
    return gasoline("Premium Gasoline (91 AKI)", 0.73, 43.5e6, 91, 95, 87);
}
FuelProperties FuelProperties::gasoline93() {
    return gasoline("Premium Plus Gasoline (93 AKI)", 0.74, 43.5e6, 93, 97, 89);
}

// Sets no temperature data, so the vapour pressure for this type comes from the ethanol figures in
// referenceVolatility(). Its 27 / 9.8 = 2.76 MJ per kg of air lies near the lower limit of 2.5.
FuelProperties FuelProperties::e85() {
    FuelProperties f("E85 Ethanol Blend (85% ethanol)", 0.79, 9.8, 27e6, 105, 108, 100);
    f.latent_heat_J_per_kg = 795000.0;
    f.composition = FuelComposition{2.75, 7.25, 0.85, 0.0};
    f.vapor_thermo = FuelVaporThermo{{4.8587, -0.0037401, 6.9555e-05, -8.8654e-08, 3.5168e-11},
                                     0.04607};
    f.flame_speed_code = kFlameSpeedOwnCoefficients;
    f.flame_speed = {0.465, -0.862, 1.075, 1.75, -0.31, -0.17, 0.25, 2.1};
    f.autoignition = {0.025, 3.402, -1.7, 4200.0};
    return f;
}

// Gives no RON or MON and sets no flame-speed or autoignition coefficients. The Antoine set boils
// at 1580 / (6.9813 - 2.88081) - 181.84 = 203.5 °C, or 476.6 K, inside its own limits of 370 to
// 520 K.
FuelProperties FuelProperties::diesel2(double cetane) {
    FuelProperties f("Diesel #2", 0.835, 14.5, 42.5e6, 80);
    f.latent_heat_J_per_kg = 270000.0;
    f.cetane_number = cetane;
    f.composition = FuelComposition{12.3, 22.2, 0.0, 0.0};
    f.vapor_thermo =
        FuelVaporThermo{{-1.6333, 0.12148, -7.3481e-05, 2.243e-08, -2.753e-12}, 0.17034};
    FuelTemperatureData t;
    t.antoine = {6.9813, 1580.0, 181.84, 370.0, 520.0};
    t.watson = {256000.0, 489.5, 658.1, 0.38};
    // Repeats the density passed to the constructor above; change both together.
    t.density = {0.835, 298.15, 0.0008};
    t.viscosity = {-11.94, 2108.0};
    t.surface_tension = {0.0254, 298.15, 658.1};
    t.cp_liquid = {1050.0, 3.8, 0.0};
    f.temperature_data = t;
    return f;
}

// Callers have two exception types to expect: std::runtime_error for a file that cannot be read or
// understood, and std::invalid_argument, passed on from the constructor, for figures out of range.
FuelProperties FuelProperties::fromFile(const std::string& path) {
    const auto file = utils::io::readRegularFile(path);
    // Kept apart from other read failures because the file was found: `problem` completes the
    // sentence with the reason, where the general message would wrongly suggest that it could not
    // be opened.
    if (file.status == utils::io::RegularFileRead::Status::TooLarge) {
        throw std::runtime_error("Fuel properties file " + utils::text::shownPath(path) + " is " + file.problem);
    }
    if (!file.ok()) {
        throw std::runtime_error("Failed to open fuel properties file: " + utils::text::shownPath(path));
    }
    const std::string& text = file.content;
    nlohmann::json j;
    // This block covers parsing alone, so whatever the parser throws gets the file's path added,
    // while later errors keep their own wording.
    try {
        j = utils::config::parseJsonText(text);
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to parse fuel properties JSON file '" + utils::text::shownPath(path) +
                                 "': " + e.what());
    }
    // A figure given under both its spellings says two things: the file is
    // refused rather than one of them read and the other never checked.
    for (const auto& [first, second] : {std::pair<const char*, const char*>{"density_kg_per_L", "density_g_per_cm3"},
                                        {"lower_heating_value_J_per_kg", "lower_heating_value_MJ_per_kg"}}) {
        if (j.is_object() && j.contains(first) && j.contains(second)) {
            throw std::runtime_error(std::string("Fuel properties file gives one figure twice: \"") + first +
                                     "\" and \"" + second + "\"; keep one of them");
        }
    }
    // Must come before the required members are read: a misspelt "octane_aki" is then named as it
    // was written, instead of being reported as missing.
    if (const std::string unknown = unknownFuelFileMembers(j); !unknown.empty()) {
        throw std::runtime_error(unknown);
    }
    try {
        auto name = j.at("name").get<std::string>();
        double density = 0.0;
        if (j.contains("density_kg_per_L")) {
            density = j.at("density_kg_per_L").get<double>();
        } else if (j.contains("density_g_per_cm3")) {
            // No conversion is needed: 0.72 g/cm3 is 0.72 kg/L.
            density = j.at("density_g_per_cm3").get<double>();
        } else {
            throw std::runtime_error("Missing density field");
        }
        const double afr = j.at("stoichiometric_afr").get<double>();
        double lhv = 0.0;
        if (j.contains("lower_heating_value_J_per_kg")) {
            lhv = j.at("lower_heating_value_J_per_kg").get<double>();
        } else if (j.contains("lower_heating_value_MJ_per_kg")) {
            // The constructor expects J/kg, so 43.4 becomes 43.4e6.
            lhv = j.at("lower_heating_value_MJ_per_kg").get<double>() * 1e6;
        } else {
            throw std::runtime_error("Missing LHV field");
        }
        const double aki = j.at("octane_aki").get<double>();
        std::optional<double> ron, mon;
        if (j.contains("octane_ron")) ron = j.at("octane_ron").get<double>();
        if (j.contains("octane_mon")) mon = j.at("octane_mon").get<double>();

        // The basic figures are judged here, before an optional block is read, so a fault in them
        // is reported ahead of one in "composition" or "temp_dep".
        FuelProperties f(std::move(name), density, afr, lhv, aki, ron, mon);

        if (j.contains("h_vap_kJ_per_kg")) {
            const double kJ = j.at("h_vap_kJ_per_kg").get<double>();
            // It cools a direct-injected charge: a liquid takes heat to evaporate.
            requirePositive("h_vap_kJ_per_kg", kJ);
            f.latent_heat_J_per_kg = kJ * 1000.0;
        }
        if (j.contains("cetane_number")) f.cetane_number = j.at("cetane_number").get<double>();
        if (j.contains("composition")) {
            const auto& c = j.at("composition");
            if (!c.is_object()) {
                invalidType(std::string("composition: type must be object, but is ") + c.type_name());
            }
            f.composition = readComposition(c);
        }
        if (j.contains("temp_dep")) {
            const auto& td = j.at("temp_dep");
            FuelTemperatureData t;
            if (td.is_object()) {
                // Returns null for an absent block, which then keeps the defaults of
                // FuelTemperatureData; a block of another kind, null included, is refused. The
                // pointer refers into `j` and owns nothing, so `j` must not change while it is in
                // use.
                auto block = [&](const char* key) -> const nlohmann::json* {
                    auto it = td.find(key);
                    if (it == td.end()) return nullptr;
                    if (!it->is_object()) {
                        invalidType(std::string(key) + ": type must be object, but is " +
                                     it->type_name());
                    }
                    return &*it;
                };
                if (const auto* b = block("antoine")) t.antoine = readAntoine(*b);
                if (const auto* b = block("watson")) {
                    // Braces fill by position, here and in the blocks below, so the order of the
                    // reads must follow the order of the struct's members.
                    t.watson = {numberOr(*b, "h_vap_ref_J_kg", 0), numberOr(*b, "T_ref_K", 0),
                                numberOr(*b, "T_critical_K", 0), numberOr(*b, "n", 0.38)};
                }
                if (const auto* b = block("density")) {
                    t.density = {numberOr(*b, "rho_ref", 0), numberOr(*b, "T_ref_K", 298.15),
                                 numberOr(*b, "alpha_per_K", 0)};
                }
                if (const auto* b = block("viscosity")) {
                    t.viscosity = {numberOr(*b, "A", 0), numberOr(*b, "B", 0)};
                }
                if (const auto* b = block("surface_tension")) {
                    t.surface_tension = {numberOr(*b, "sigma_ref", 0),
                                         numberOr(*b, "T_ref_K", 298.15),
                                         numberOr(*b, "T_critical_K", 0)};
                }
                if (const auto* b = block("cp_liquid")) {
                    // With all three left out the heat capacity works out as 0, which
                    // volatilityFromData() does not accept; it keeps its fallback's figure
                    // instead.
                    t.cp_liquid = {numberOr(*b, "c0", 0), numberOr(*b, "c1", 0),
                                   numberOr(*b, "c2", 0)};
                }
            }
            f.temperature_data = t;
        }
        if (j.contains("flame_speed")) {
            const auto& b = j.at("flame_speed");
            if (!b.is_object()) {
                invalidType(std::string("flame_speed: type must be object, but is ") + b.type_name());
            }
            // The last five defaults equal the gasoline presets' coefficients, so a file may give
            // just the first three.
            f.flame_speed = {numberOr(b, "Bm", 0),         numberOr(b, "B2", 0),
                             numberOr(b, "phi_m", 0),      numberOr(b, "alpha0", 2.18),
                             numberOr(b, "alpha1", -0.8),  numberOr(b, "beta0", -0.16),
                             numberOr(b, "beta1", 0.22),   numberOr(b, "residual_factor", 2.1)};
            // S_L = (Bm + B2 (phi - phi_m)^2) ...: the peak speed and the
            // equivalence ratio it is reached at, where written, are above 0.
            if (b.contains("Bm")) requirePositive("flame_speed.Bm", f.flame_speed.Bm);
            if (b.contains("phi_m")) requirePositive("flame_speed.phi_m", f.flame_speed.phi_m);
            // The same code that gasoline() and e85() set next to their coefficients; it is set
            // only once the block has passed its checks.
            f.flame_speed_code = kFlameSpeedOwnCoefficients;
        }
        if (j.contains("autoignition")) {
            const auto& b = j.at("autoignition");
            if (!b.is_object()) {
                invalidType(std::string("autoignition: type must be object, but is ") +
                             b.type_name());
            }
            // The defaults are the gasoline presets' four values, so an empty block yields
            // gasoline's ignition delay.
            f.autoignition = {numberOr(b, "A_s", 0.01768), numberOr(b, "octane_exponent", 3.402),
                              numberOr(b, "pressure_exponent", -1.7),
                              numberOr(b, "Ea_R_K", 3800.0)};
            // The delay is A_s (ON/100)^a p^n exp(Ea_R_K / T): a scale and an
            // activation temperature at or below 0 give no delay or one that
            // shortens as the gas cools.
            requirePositive("autoignition.A_s", f.autoignition.A_s);
            requirePositive("autoignition.Ea_R_K", f.autoignition.Ea_R_K);
        }
        return f;
    } catch (const nlohmann::json::out_of_range& e) {
        // at() throws this for a key that is not there, which is how a missing "name",
        // "stoichiometric_afr" or "octane_aki" is reported. Density and heating value have two
        // spellings each and throw their own messages above.
        throw std::runtime_error(std::string("Missing required field in fuel properties JSON: ") +
                                 e.what());
    } catch (const nlohmann::json::type_error& e) {
        throw std::runtime_error(std::string("Invalid type for field in fuel properties JSON: ") +
                                 e.what());
    }
}

}  // namespace velmok::systems::fuel
