/*
 * Checks the fuel description from three sides: the built-in presets, the range rules applied on
 * construction, and the reading of JSON fuel files. Preset tests compare stored figures and
 * cross-check them against the fuel's chemistry. Validation tests construct fuels directly and
 * compare the exception text. File tests write JSON into a scratch folder, load it with fromFile
 * and look at the resulting figures or at the message of the failure. Many expected texts are
 * matched in full or from their start, so rewording a message in the fuel code means changing it
 * here too.
 */
#include "systems/fuel/fuel_properties.hpp"

#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>


using velmok::systems::fuel::FuelProperties;

namespace {

// One row per preset: the factory to call and the figures it must carry, with density in kg/L and
// both heats in J/kg. The rows are positional, so the order of these fields must match the values
// in the instantiation.
struct PresetCase {
    FuelProperties (*make)();
    const char* name;
    double density, afr, lhv, aki, ron, mon, latent;
};

class FuelPresets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(FuelPresets, CarryTheirPublishedFigures) {
    const auto& c = GetParam();
    const FuelProperties f = c.make();
    EXPECT_EQ(f.name, c.name);
    EXPECT_DOUBLE_EQ(f.density_kg_per_L, c.density);
    EXPECT_DOUBLE_EQ(f.stoich_afr, c.afr);
    EXPECT_DOUBLE_EQ(f.lower_heating_value_J_per_kg, c.lhv);
    EXPECT_DOUBLE_EQ(f.octane_aki, c.aki);
    // Stops the test here if either rating is absent, because the lines below dereference both
    // optionals.
    ASSERT_TRUE(f.octane_ron && f.octane_mon);
    EXPECT_DOUBLE_EQ(*f.octane_ron, c.ron);
    EXPECT_DOUBLE_EQ(*f.octane_mon, c.mon);
    // The pump rating is the mean of research and motor octane (rounded up for E85).
    EXPECT_NEAR(f.octane_aki, (c.ron + c.mon) / 2.0, 1.0);
    EXPECT_DOUBLE_EQ(f.latent_heat_J_per_kg, c.latent);
    EXPECT_EQ(f.flame_speed_code, FuelProperties::kFlameSpeedOwnCoefficients);
    EXPECT_DOUBLE_EQ(f.cetane_number, 0.0);
    ASSERT_TRUE(f.composition && f.vapor_thermo);
    // Stoichiometric air-fuel ratio from the molecule CxHyOz: 4.76 * (x + y/4 - z/2) moles of
    // air per mole of fuel; must agree with the stated ratio within ten percent.
    const auto& m = *f.composition;
    // Each carbon atom takes one O2 and four hydrogen atoms take another, while oxygen already in
    // the fuel reduces the need. Methanol, CH4O, gives 1 + 4/4 - 1/2 = 1.5.
    const double molesO2 = m.carbon_atoms + m.hydrogen_atoms / 4.0 - m.oxygen_atoms / 2.0;
    // Nitrogen adds to the fuel's mass but has no part in the oxygen demand above.
    const double fuelMass = 12.011 * m.carbon_atoms + 1.008 * m.hydrogen_atoms +
                            15.999 * m.oxygen_atoms + 14.007 * m.nitrogen_atoms;
    // 28.96 g/mol is the molar mass of air. For methanol this gives 1.5 * 4.76 * 28.96 / 32.04,
    // about 6.45.
    const double afr = molesO2 * 4.76 * 28.96 / fuelMass;
    // Dividing first makes the tolerance relative, so gasoline near 14.7 and E85 near 9.8 are held
    // to the same ten percent.
    EXPECT_NEAR(afr / c.afr, 1.0, 0.10) << afr;
}

// The ratings come in the order AKI, RON, MON. For 87 octane the mean of 91 and 83 is exactly 87;
// for E85 the mean of 108 and 100 is 104 against a stated 105, which uses up the whole tolerance
// of 1.0 in the test above.
INSTANTIATE_TEST_SUITE_P(
    All, FuelPresets,
    ::testing::Values(
        PresetCase{&FuelProperties::gasoline87, "Regular Unleaded Gasoline (87 AKI)", 0.72, 14.7,
                   43.4e6, 87, 91, 83, 349000},
        PresetCase{&FuelProperties::gasoline89, "Mid-Grade Gasoline (89 AKI)", 0.72, 14.7, 43.5e6,
                   89, 93, 85, 349000},
        PresetCase{&FuelProperties::gasoline91, "Premium Gasoline (91 AKI)", 0.73, 14.7, 43.5e6, 91,
                   95, 87, 349000},
        PresetCase{&FuelProperties::gasoline93, "Premium Plus Gasoline (93 AKI)", 0.74, 14.7,
                   43.5e6, 93, 97, 89, 349000},
        PresetCase{&FuelProperties::e85, "E85 Ethanol Blend (85% ethanol)", 0.79, 9.8, 27e6, 105,
                   108, 100, 795000}));

TEST(FuelPresetData, GasolinesCarryTemperatureDataAndE85DoesNot) {
    const auto g = FuelProperties::gasoline93();
    ASSERT_TRUE(g.temperature_data);
    // The reference density of the temperature data repeats the preset's plain density of 0.74
    // kg/L, so the two have to be changed together.
    EXPECT_DOUBLE_EQ(g.temperature_data->density.rho_ref, 0.74);
    EXPECT_DOUBLE_EQ(g.temperature_data->watson.T_critical_K, 544.0);
    EXPECT_DOUBLE_EQ(g.autoignition.Ea_R_K, 3800.0);
    const auto e = FuelProperties::e85();
    EXPECT_FALSE(e.temperature_data);
    EXPECT_DOUBLE_EQ(e.autoignition.A_s, 0.025);
    EXPECT_DOUBLE_EQ(e.flame_speed.Bm, 0.465);
    // Molar mass of the vapour matches the composition (ethanol-rich blend, ~46 g/mol).
    EXPECT_NEAR(e.vapor_thermo->molar_mass_kg_per_mol, 0.04607, 1e-12);
}

// A broken fuel is reported with all its broken rules in one message, in a fixed order: density,
// air-fuel ratio, heating value, AKI, RON, MON. The whole text is compared, including the final
// newline.
TEST(FuelValidation, ListsEveryBrokenRuleInOrder) {
    struct Case {
        double density, afr, lhv, aki;
        std::optional<double> ron, mon;
        std::string expected;
    };
    // The heating value goes in as J/kg but is reported in MJ/kg, so 5e6 appears as 5. The second
    // and third cases also fall below 2.5 MJ per kg of air (43 / 40 = 1.075 and 5 / 14.7 = 0.34),
    // yet no such line is expected: the combined rule is not reported on top of a ratio or heating
    // value that is itself out of range.
    const Case cases[] = {
        {0.72, 14.7, 43e6, 87, 150.0, std::nullopt,
         "Invalid fuel properties for 'F':\n  - Octane RON out of range: 150 (valid: 0-140)\n"},
        {1.5, 40, 43e6, 87, std::nullopt, std::nullopt,
         "Invalid fuel properties for 'F':\n  - Density out of range: 1.5 kg/L (valid: 0.01-1.20)\n"
         "  - Stoichiometric AFR out of range: 40 (valid: 1.0-35.0)\n"},
        {0.72, 14.7, 5e6, -1, std::nullopt, 141.0,
         "Invalid fuel properties for 'F':\n  - Lower heating value out of range: 5 MJ/kg (valid: "
         "10-130)\n  - Octane AKI out of range: -1 (valid: 0-140)\n  - Octane MON out of range: 141 "
         "(valid: 0-140)\n"},
        // Each figure inside its range, but far more heat than a kilogram of air can release.
        {0.72, 1.0, 43.5e6, 87, std::nullopt, std::nullopt,
         "Invalid fuel properties for 'F':\n  - Heat released per kg of air out of range: 43.5 MJ/kg over a ratio "
         "of 1 is 43.5 MJ/kg (valid: 2.5-7)\n"},
    };
    for (const auto& c : cases) {
        try {
            // The object is discarded at once; the constructor's exception is what is wanted.
            FuelProperties("F", c.density, c.afr, c.lhv, c.aki, c.ron, c.mon);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.expected;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.expected);
        }
    }
}

// Both ratings lie inside 0-140, so the comparison between them is the one rule that can refuse 96
// against 95. Equal values form the accepted boundary.
TEST(FuelValidation, MonMayEqualButNotExceedRon) {
    EXPECT_NO_THROW(FuelProperties("F", 0.72, 14.7, 43e6, 90, 95.0, 95.0));
    try {
        FuelProperties("F", 0.72, 14.7, 43e6, 90, 95.0, 96.0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("  - Octane MON 96 exceeds RON 95"), std::string::npos) << msg;
        EXPECT_EQ(msg.back(), '\n');
    }
}

TEST(FuelValidation, EveryRealFuelReleasesItsHeatPerKilogramOfAir) {
    // Lower heating value (MJ/kg) and stoichiometric ratio of fuels from
    // hydrogen to nitromethane, which carries its own oxygen.
    const std::pair<double, double> fuels[] = {{120.0, 34.3}, {50.0, 17.2}, {43.5, 14.7}, {27.0, 9.8},
                                               {19.9, 6.45}, {11.3, 1.7}};
    // The quotients run from 27.0 / 9.8 = 2.76 for the lowest to 11.3 / 1.7 = 6.65 for the
    // highest, inside the accepted 2.5-7 MJ per kg of air. Narrowing that band at either end would
    // soon refuse a real fuel.
    for (const auto& [lhv, afr] : fuels) EXPECT_NO_THROW(FuelProperties("F", 0.8, afr, lhv * 1e6, 87)) << lhv;
}

TEST(FuelValidation, NotANumberIsRefused) {
    // Comparisons with NaN are false, so a range check written as "below minimum or above maximum"
    // would let it through. This case guards the validation against being rewritten that way.
    EXPECT_THROW(FuelProperties("F", std::nan(""), 14.7, 43e6, 87), std::invalid_argument);
}

TEST(DieselFuel, BuiltInFigures) {
    // The argument is the cetane number, which comes back unchanged below.
    const auto d = FuelProperties::diesel2(52);
    EXPECT_EQ(d.name, "Diesel #2");
    EXPECT_DOUBLE_EQ(d.density_kg_per_L, 0.835);
    EXPECT_DOUBLE_EQ(d.stoich_afr, 14.5);
    EXPECT_DOUBLE_EQ(d.cetane_number, 52);
    EXPECT_FALSE(d.octane_ron);
    EXPECT_EQ(d.flame_speed_code, FuelProperties::kFlameSpeedGeneric);
    ASSERT_TRUE(d.temperature_data);
    EXPECT_DOUBLE_EQ(d.temperature_data->antoine.C, 181.84);
}

class FuelFile : public ::testing::Test {
protected:
    // Must stay declared before dir_: members are initialised in declaration order, and dir_ is
    // bound to the path held by this object.
    velmok::testing::ScratchFolder scratch_{"velmok_fuel"};
    const std::filesystem::path& dir_ = scratch_.path();
    std::string write(const std::string& name, const std::string& text) { return scratch_.write(name, text); }
    // Loads the file and returns the exception's text, whatever standard exception type was
    // thrown. A file that loads returns "no failure", which matches no expected message and so
    // makes the caller's comparison fail with a readable text.
    std::string failure(const std::string& path) {
        try {
            FuelProperties::fromFile(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }
};

// Gives every optional block but leaves out some members inside them, so the test covers both the
// values read and the defaults that fill the gaps.
TEST_F(FuelFile, FullFileRoundTrip) {
    const auto path = write("full.json", R"({
        "name": "Test Blend", "density_kg_per_L": 0.75, "stoichiometric_afr": 14.1,
        "lower_heating_value_J_per_kg": 42.0e6, "octane_aki": 92, "octane_ron": 97,
        "octane_mon": 87, "h_vap_kJ_per_kg": 380, "cetane_number": 12,
        "composition": {"carbon_atoms": 7, "hydrogen_atoms": 13},
        "temp_dep": {"antoine": {"A": 6.9, "B": 1257.84, "C": 220.767}, "watson": {"n": 0.4},
                     "cp_liquid": {"c0": 900}},
        "flame_speed": {"Bm": 0.3, "alpha0": 2.0},
        "autoignition": {"Ea_R_K": 4000}})");
    const auto f = FuelProperties::fromFile(path);
    EXPECT_EQ(f.name, "Test Blend");
    EXPECT_DOUBLE_EQ(f.density_kg_per_L, 0.75);
    EXPECT_DOUBLE_EQ(f.lower_heating_value_J_per_kg, 42.0e6);
    EXPECT_DOUBLE_EQ(*f.octane_ron, 97);
    // The file states 380 kJ/kg, while the field holds J/kg.
    EXPECT_DOUBLE_EQ(f.latent_heat_J_per_kg, 380000.0);
    EXPECT_DOUBLE_EQ(f.cetane_number, 12);
    ASSERT_TRUE(f.composition);
    // Oxygen was left out of the composition block and counts as zero atoms.
    EXPECT_DOUBLE_EQ(f.composition->oxygen_atoms, 0.0);
    ASSERT_TRUE(f.temperature_data);
    EXPECT_DOUBLE_EQ(f.temperature_data->antoine.A, 6.9);
    // T_max_K is not in the file; a given antoine block keeps the default for its temperature
    // limits.
    EXPECT_DOUBLE_EQ(f.temperature_data->antoine.T_max_K, 450.0);
    EXPECT_DOUBLE_EQ(f.temperature_data->watson.n, 0.4);
    EXPECT_DOUBLE_EQ(f.temperature_data->density.T_ref_K, 298.15);
    // The presence of a flame_speed block selects the fuel's own coefficients. Those it omits,
    // such as beta1, take their defaults.
    EXPECT_EQ(f.flame_speed_code, FuelProperties::kFlameSpeedOwnCoefficients);
    EXPECT_DOUBLE_EQ(f.flame_speed.alpha0, 2.0);
    EXPECT_DOUBLE_EQ(f.flame_speed.beta1, 0.22);
    EXPECT_DOUBLE_EQ(f.autoignition.Ea_R_K, 4000);
    EXPECT_DOUBLE_EQ(f.autoignition.A_s, 0.01768);
    // The file supplies a composition but no vapour data, and none are made up from it.
    EXPECT_FALSE(f.vapor_thermo);
}

// A JSON parse that keeps one value per key would silently choose between 14.7 and 9.8, so the
// repetition has to be an error. The message names both lines, and a key inside a block carries
// the block's name in front.
TEST_F(FuelFile, AMemberNamedTwiceIsRefusedWithBothLines) {
    const std::string top = R"({"name": "A", "density_kg_per_L": 0.74,
        "stoichiometric_afr": 14.7, "lower_heating_value_MJ_per_kg": 43.4, "octane_aki": 87,
        "stoichiometric_afr": 9.8})";
    const std::string section = R"({"name": "A", "density_kg_per_L": 0.74,
        "stoichiometric_afr": 14.7, "lower_heating_value_MJ_per_kg": 43.4, "octane_aki": 87,
        "autoignition": {"Ea_R_K": 4000,
                         "A_s": 0.02, "Ea_R_K": 3000}})";
    for (const auto& [text, detail] : {std::pair{top, "duplicate key \"stoichiometric_afr\" (lines 2 and 3)"},
                                       std::pair{section, "duplicate key \"autoignition.Ea_R_K\" (lines 3 and 4)"}}) {
        const auto path = write("dup.json", text);
        EXPECT_EQ(failure(path), "Failed to parse fuel properties JSON file '" + path + "': " + detail);
    }
}

// g/cm3 and kg/L are numerically equal, so 0.74 passes through unchanged, whereas 43.4 MJ/kg must
// be scaled by a million.
TEST_F(FuelFile, AlternativeUnitsGiveTheSameFigures) {
    const auto path = write("alt.json", R"({"name": "A", "density_g_per_cm3": 0.74,
        "stoichiometric_afr": 14.7, "lower_heating_value_MJ_per_kg": 43.4, "octane_aki": 87,
        "temp_dep": 5})");
    const auto f = FuelProperties::fromFile(path);
    EXPECT_DOUBLE_EQ(f.density_kg_per_L, 0.74);
    EXPECT_DOUBLE_EQ(f.lower_heating_value_J_per_kg, 43.4e6);
    // No flame_speed block is given, so the generic flame speed applies.
    EXPECT_EQ(f.flame_speed_code, FuelProperties::kFlameSpeedGeneric);
    ASSERT_TRUE(f.temperature_data);  // a non-object block gives all defaults
    EXPECT_DOUBLE_EQ(f.temperature_data->antoine.T_min_K, 250.0);
}

TEST_F(FuelFile, ErrorsNameTheirCause) {
    struct Case {
        const char* file;
        const char* text;
        const char* prefix;
    };
    // The members that most cases share, without braces, so that each text can put its own faulty
    // or missing member in front.
    const std::string base = R"("stoichiometric_afr": 14.7, "lower_heating_value_J_per_kg": 43e6,
        "octane_aki": 87)";
    const Case cases[] = {
        {"noname.json", nullptr, "Missing required field in fuel properties JSON: "},
        {"nodensity.json", nullptr, "Missing density field"},
        {"nolhv.json", nullptr, "Missing LHV field"},
        {"badcomp.json", nullptr, "Invalid type for field in fuel properties JSON: "},
        {"root.json", "[1, 2]", "Invalid type for field in fuel properties JSON: "},
        {"badname.json", nullptr, "Invalid type for field in fuel properties JSON: "},
        {"syntax.json", "{\"name\": ", "Failed to parse fuel properties JSON file '"},
        {"range.json", nullptr, "Invalid fuel properties for 'R':\n"},
    };
    // Matched to cases by index. The entries for root.json and syntax.json are placeholders, since
    // those cases bring their own text; a case inserted above needs an entry at the same position
    // here.
    const std::string texts[] = {
        "{\"density_kg_per_L\": 0.7, " + base + "}",
        "{\"name\": \"N\", " + base + "}",
        R"({"name": "N", "density_kg_per_L": 0.7, "stoichiometric_afr": 14.7, "octane_aki": 87})",
        "{\"name\": \"N\", \"density_kg_per_L\": 0.7, \"composition\": 3, " + base + "}",
        "",
        "{\"name\": 5, \"density_kg_per_L\": 0.7, " + base + "}",
        "",
        "{\"name\": \"R\", \"density_kg_per_L\": 7, " + base + "}",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string text = cases[i].text ? cases[i].text : texts[i];
        const std::string msg = failure(write(cases[i].file, text));
        // rfind with position 0 succeeds only when the message begins with the prefix. The rest,
        // such as the parser's own wording, may vary.
        EXPECT_EQ(msg.rfind(cases[i].prefix, 0), 0u) << cases[i].file << ": " << msg;
    }
    // This file is not written first, so opening it fails before any parsing.
    EXPECT_EQ(failure((dir_ / "absent.json").string()),
              "Failed to open fuel properties file: " + (dir_ / "absent.json").string());
}

// Methanol as a fuel file writes it: the NIST Antoine set (Ambrose and Sprake,
// 1970) in mmHg and degC, CH4O, 1100 kJ/kg; `edit` changes it.
std::string methanolFile(const std::function<void(nlohmann::json&)>& edit = {}) {
    // nlohmann turns a braced list of name and value pairs into an object, so this is the file's
    // structure. Every refused case starts from it, which leaves the edit as the sole reason for a
    // refusal.
    nlohmann::json j = {{"name", "Methanol (NIST)"},
                        {"density_kg_per_L", 0.792},
                        {"stoichiometric_afr", 6.46},
                        {"lower_heating_value_MJ_per_kg", 19.9},
                        {"octane_aki", 100},
                        {"h_vap_kJ_per_kg", 1100},
                        {"composition", {{"carbon_atoms", 1}, {"hydrogen_atoms", 4}, {"oxygen_atoms", 1}}},
                        {"temp_dep", {{"antoine", {{"A", 8.07919}, {"B", 1581.341}, {"C", 239.65}}}}}};
    // A default-constructed std::function tests as false, so calling without an argument gives the
    // plain, valid fuel.
    if (edit) edit(j);
    return j.dump();
}

// Each case spoils one part of the valid methanol file, and the message must name the member at
// fault. Accepting such data would feed impossible vapour pressures or molar masses into later
// calculations.
TEST_F(FuelFile, DataThatDescribeNoLiquidFuelAreRefusedWithTheirKey) {
    struct Case {
        const char* label;
        std::function<void(nlohmann::json&)> edit;
        const char* expected;  // the start of the message
    };
    auto antoine = [](double a, double b, double c) {
        // The inner lambda captures by value because it runs after the outer call has returned and
        // its parameters are gone. The assignment replaces the whole block, including any
        // temperature limits.
        return [=](nlohmann::json& j) { j["temp_dep"]["antoine"] = {{"A", a}, {"B", b}, {"C", c}}; };
    };
    // The boiling point is where the vapour pressure reaches 760 mmHg: t = B / (A - log10(760)) -
    // C, with log10(760) about 2.881. A 6, B 3000, C 150 gives 3000 / 3.119 - 150, about 811.8 °C.
    // With A at 2.5 the denominator is negative, so one atmosphere is out of reach.
    const Case cases[] = {
        // Boils below absolute zero: no charge is cold enough to hold it.
        {"A 40, B 1, C 300", antoine(40, 1, 300), "Fuel properties: temp_dep.antoine {A 40, B 1, C 300} boils at -300.0 °C"},
        {"A 100", antoine(100, 1581.341, 239.65), "Fuel properties: temp_dep.antoine {A 100, B 1581.34, C 239.65} boils at -223.4 °C"},
        {"missing A", [](nlohmann::json& j) { j["temp_dep"]["antoine"].erase("A"); },
         "Fuel properties: temp_dep.antoine lacks \"A\": a vapour-pressure set needs all of A, B and C"},
        {"missing C", [](nlohmann::json& j) { j["temp_dep"]["antoine"].erase("C"); }, "Fuel properties: temp_dep.antoine lacks \"C\""},
        {"B at 0", antoine(8.07919, 0, 239.65), "Fuel properties: temp_dep.antoine B must be above 0 (got 0)"},
        // log10 p = A - B / (C + t) with C 30 has its pole at -30 degC, inside the charge's range.
        {"pole in the charge's range", antoine(8.07919, 1581.341, 30), "Fuel properties: temp_dep.antoine C must be above 5"},
        {"never reaches one atmosphere", antoine(2.5, 1581.341, 239.65), "Fuel properties: temp_dep.antoine A must be above log10(760)"},
        {"heavier than any fuel", antoine(6.0, 3000, 150), "Fuel properties: temp_dep.antoine {A 6, B 3000, C 150} boils at 811.8 °C"},
        {"negative atom count", [](nlohmann::json& j) { j["composition"]["hydrogen_atoms"] = -4; },
         "Fuel properties: composition.hydrogen_atoms must be at least 0 (got -4)"},
        {"neither carbon nor hydrogen", [](nlohmann::json& j) { j["composition"] = {{"oxygen_atoms", 1}}; },
         "Fuel properties: composition needs carbon_atoms or hydrogen_atoms above 0 (got 0 and 0)"},
        {"latent heat below 0", [](nlohmann::json& j) { j["h_vap_kJ_per_kg"] = -1100; },
         "Fuel properties: h_vap_kJ_per_kg must be above 0 (got -1100)"},
    };
    for (const Case& c : cases) {
        const std::string message = failure(write("refused.json", methanolFile(c.edit)));
        // Only the beginning is compared, so an expected text may stop before the message does; a
        // number at its end may therefore be cut short.
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << c.label << ": " << message;
    }
}

// The counterpart of the refusals above: tightening the plausibility limits must not shut out
// genuine fuels.
TEST_F(FuelFile, VapourDataOfRealFuelsAreAccepted) {
    const auto methanol = FuelProperties::fromFile(write("methanol.json", methanolFile()));
    ASSERT_TRUE(methanol.temperature_data);
    EXPECT_DOUBLE_EQ(methanol.temperature_data->antoine.C, 239.65);
    // The presets' own sets, gasoline (boils at 99 degC) and diesel (204 degC), and
    // the mean formula of the shipped E85 blend.
    const FuelProperties diesel = FuelProperties::diesel2();
    // The braced list copies both coefficient sets, so the temporary made by gasoline87() may end
    // before the loop body runs.
    for (const auto& t : {FuelProperties::gasoline87().temperature_data->antoine, diesel.temperature_data->antoine}) {
        EXPECT_NO_THROW(FuelProperties::fromFile(write("preset.json", methanolFile([&](nlohmann::json& j) {
            j["temp_dep"]["antoine"] = {{"A", t.A}, {"B", t.B}, {"C", t.C}};
        })))) << t.B;
    }
    // Picks up whatever lies directly in data/fuels, so a newly shipped fuel is covered without a
    // change here, and a file of another kind put there would fail the test.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELMOK_SOURCE_DIR) / "data/fuels")) {
        EXPECT_NO_THROW(FuelProperties::fromFile(entry.path().string())) << entry.path();
    }
    const auto e85 = FuelProperties::fromFile(std::string(VELMOK_SOURCE_DIR) + "/data/fuels/e85_blend.json");
    // A blend's composition is a mean formula, so atom counts need not be whole numbers.
    EXPECT_DOUBLE_EQ(e85.composition->carbon_atoms, 2.36);
}

TEST_F(FuelFile, AnUnknownMemberIsRefusedWithItsNearMiss) {
    struct Case {
        std::function<void(nlohmann::json&)> edit;
        const char* expected;
    };
    // The message uses the plural for several members and lists them by full dotted name. In the
    // second case banana comes first although the edit adds it last, as dump() writes an object's
    // keys in sorted order. The first case differs from the real name by one letter's case, so
    // matching is case-sensitive.
    const Case cases[] = {
        {[](nlohmann::json& j) { j["h_vap_kj_per_kg"] = j["h_vap_kJ_per_kg"]; j.erase("h_vap_kJ_per_kg"); },
         "Unrecognised fuel properties member: 'h_vap_kj_per_kg' (did you mean 'h_vap_kJ_per_kg'?). A fuel-properties "
         "file takes only the members listed under \"Fuel-properties files\" in docs/user_guide/engine_configuration.md"},
        // Inside a block the hint is that block's member; a name near nothing gets none.
        {[](nlohmann::json& j) { j["temp_dep"]["antoine"]["T_max"] = 400; j["autoignition"] = {{"banana", 1}}; },
         "Unrecognised fuel properties members: 'autoignition.banana', 'temp_dep.antoine.T_max' (did you mean "
         "'temp_dep.antoine.T_max_K'?). "},
        {[](nlohmann::json& j) { j["temp_dep"]["antonie"] = j["temp_dep"]["antoine"]; j["temp_dep"].erase("antoine"); },
         "Unrecognised fuel properties member: 'temp_dep.antonie' (did you mean 'temp_dep.antoine'?). "},
    };
    for (const Case& c : cases) {
        const std::string message = failure(write("unknown.json", methanolFile(c.edit)));
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
    }
}

}  // namespace
