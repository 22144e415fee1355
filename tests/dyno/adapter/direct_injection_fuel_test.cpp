// A direct-injected fuel cools the charge by what its own data say, from its
// own latent heat, and never past the floor however those data read.
#include "dyno/dyno_engine_adapter.hpp"

#include "dyno/result_caveats.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;
using velmok::testing::ScratchFolder;
using velmok::utils::config::Config;

const std::filesystem::path kSource = VELMOK_SOURCE_DIR;

nlohmann::json example(const char* name) {
    std::ifstream in(kSource / "data/examples" / name);
    return nlohmann::json::parse(in);
}

// Methanol as a fuel file writes it: the NIST Antoine set (Ambrose and Sprake,
// 1970) in mmHg and degC, CH4O and, unless told otherwise, 1100 kJ/kg.
nlohmann::json methanolFile(std::optional<double> latentHeat_kJ = 1100.0) {
    nlohmann::json j = {{"name", "Methanol (NIST)"},
                        {"density_kg_per_L", 0.792},
                        {"stoichiometric_afr", 6.46},
                        {"lower_heating_value_MJ_per_kg", 19.9},
                        {"octane_aki", 100},
                        {"composition", {{"carbon_atoms", 1}, {"hydrogen_atoms", 4}, {"oxygen_atoms", 1}}},
                        {"temp_dep", {{"antoine", {{"A", 8.07919}, {"B", 1581.341}, {"C", 239.65}}}}}};
    if (latentHeat_kJ) j["h_vap_kJ_per_kg"] = *latentHeat_kJ;
    return j;
}

// The k20a (no ECU) on direct injection of the fuel `file` holds, with the
// configuration's fuel keys `fuel` on top.
EngineConfig k20aOnFile(const ScratchFolder& scratch, const nlohmann::json& file, const nlohmann::json& fuel) {
    nlohmann::json j = example("honda_k20a.json");
    j.erase("ecu");
    j["fuel"] = fuel;
    j["fuel"]["injection_type"] = "direct";
    j["fuel"]["properties_file"] = scratch.write("fuel.json", file.dump());
    return EngineConfig(Config(j));
}

// The cooling of the charge at 6000 rpm from 25 degC air (the port-warmed air
// is then 25 degC too).
double coolingAt6000(const EngineConfig& engine) {
    DynoEngineAdapter adapter(engine, false);
    adapter.getTorqueAtRPM(6000.0, 1.0);
    return adapter.lastIntakeTemperature() - adapter.lastChargeTemperature();
}

TEST(DirectInjectionFuel, TheFuelFilesLatentHeatCoolsWhereTheConfigurationGivesNone) {
    ScratchFolder scratch("velmok_di_fuel");
    const nlohmann::json methanolKeys = {{"type", "methanol"},
                                         {"density_kg_per_L", 0.792},
                                         {"stoichiometric_ratio", 6.46},
                                         {"lower_heating_value_J_per_kg", 19.9e6}};
    nlohmann::json withKey = methanolKeys;
    withKey["latent_heat_J_per_kg"] = 1.1e6;
    const double fromFile = coolingAt6000(k20aOnFile(scratch, methanolFile(), methanolKeys));
    const double fromKey = coolingAt6000(k20aOnFile(scratch, methanolFile(), withKey));
    EXPECT_NEAR(fromFile, fromKey, 1.0);
    // The NIST set holds the cooling where its vapour pressure stops the evaporation:
    // about a quarter of the methanol evaporates, 28.8 K by the hand equilibrium.
    EXPECT_NEAR(fromKey, 28.8, 0.3);
    // Where both are written the configuration's figure holds; where neither is, 350 kJ/kg.
    nlohmann::json lowKey = methanolKeys;
    lowKey["latent_heat_J_per_kg"] = 350000.0;
    const double keyOverFile = coolingAt6000(k20aOnFile(scratch, methanolFile(), lowKey));
    const double neither = coolingAt6000(k20aOnFile(scratch, methanolFile(std::nullopt), methanolKeys));
    EXPECT_DOUBLE_EQ(keyOverFile, neither);
    EXPECT_LT(neither, fromFile - 5.0);
}

// The configuration's fuel keys of an extreme fuel the loader takes, all of
// its latent heat asked for.
nlohmann::json extremeFuelKeys(const char* type, double afr, double heatingValue) {
    return {{"type", type},
            {"density_kg_per_L", 0.8},
            {"stoichiometric_ratio", afr},
            {"lower_heating_value_J_per_kg", heatingValue},
            {"latent_heat_J_per_kg", 1.2e6},
            {"injection_type", "direct"},
            {"charge_cooling_efficiency", 1.0}};
}

TEST(DirectInjectionFuel, NoFuelFileTheLoaderAcceptsCoolsTheChargeBelowMinusTwentyCelsius) {
    ScratchFolder scratch("velmok_di_floor");
    // Vapour-pressure sets a fuel file may hold, at the edges of what the loader
    // takes: boiling at -42 degC like propane, the lightest liquid fuel, and
    // one whose pole sits just below the coldest charge.
    auto fileWith = [](double a, double b, double c) {
        nlohmann::json j = methanolFile(1200.0);
        j["temp_dep"]["antoine"] = {{"A", a}, {"B", b}, {"C", c}};
        return j;
    };
    struct FuelCase {
        const char* label;
        nlohmann::json keys;
        nlohmann::json file;
    };
    // (The configuration's extreme fuels, without a file, are the adapter's own test.)
    const FuelCase fuels[] = {
        {"a file boiling at -42 degC", extremeFuelKeys("custom", 1.5, 10.0e6), fileWith(7.93, 1000.0, 240.0)},
        {"a file with its pole near the coldest charge", extremeFuelKeys("custom", 1.5, 10.0e6),
         fileWith(4.2, 150.0, 60.0)},
        {"the NIST methanol file", extremeFuelKeys("custom", 1.5, 10.0e6), methanolFile(1200.0)},
    };
    for (const FuelCase& f : fuels) {
        for (const bool boosted : {false, true}) {
            nlohmann::json j = example(boosted ? "turbo_inline4_ecu.json" : "honda_k20a.json");
            j.erase("ecu");
            if (boosted) {
                j["forced_induction"]["turbo"]["compressor_map"] =
                    (kSource / "data/maps/small_turbo_compressor.csv").string();
            }
            j["fuel"] = f.keys;
            j["fuel"]["properties_file"] = scratch.write("fuel.json", f.file.dump());
            DynoEngineAdapter adapter{EngineConfig(Config(j)), false};
            for (const double rpm : {2000.0, 4000.0, 6000.0}) {
                adapter.getTorqueAtRPM(rpm, 1.0);
                EXPECT_GE(adapter.lastChargeTemperature(), 253.15)
                    << f.label << (boosted ? " boosted at " : " at ") << rpm;
            }
            // The run says how much of the asked cooling it applied.
            EXPECT_TRUE(adapter.chargeCoolingLimitSpan().any || adapter.chargeCoolingFloorSpan().any) << f.label;
        }
    }
}

TEST(DirectInjectionFuel, TheFloorIsNamedWhereItHolds) {
    velmok::dyno::RpmSpan span;
    span.note(3000.0, 31.26);
    EXPECT_EQ(velmok::dyno::chargeCoolingFloorNote(span).value_or(""),
              "Direct-injection charge cooling held at its floor at 3000 rpm: the fuel's data ask for more than "
              "methanol's evaporation, the most of any liquid fuel, gives the same air, so at most 31.3 K was applied");
    EXPECT_FALSE(velmok::dyno::chargeCoolingFloorNote({}).has_value());
}

TEST(DirectInjectionFuel, ABoostedEngineMeetingOneChargeTemperatureAtTwoPressuresCoolsEachByItsOwn) {
    // The supercharged example with a centrifugal blower, whose boost grows with
    // speed, and a perfect intercooler, which delivers the charge at the air's
    // temperature whatever the boost; methanol's evaporation stops at its vapour
    // pressure, so the cooling depends on the boost.
    auto methanolBlown = [] {
        nlohmann::json j = example("supercharged_inline4.json");
        j["forced_induction"]["supercharger"] = {{"type", "centrifugal"}, {"drive_ratio", 8.0}};
        j["forced_induction"]["intercooler"]["effectiveness"] = 1.0;
        j["fuel"] = {{"type", "methanol"},           {"density_kg_per_L", 0.792},
                     {"stoichiometric_ratio", 6.46}, {"lower_heating_value_J_per_kg", 19.9e6},
                     {"latent_heat_J_per_kg", 1.1e6}, {"injection_type", "direct"}};
        return std::make_unique<DynoEngineAdapter>(EngineConfig(Config(j)), true);
    };
    auto first = methanolBlown();
    first->getTorqueAtRPM(2000.0, 1.0);
    const double lowBoost_Pa = first->lastIntakePressure();
    const double air_K = first->lastIntakeTemperature();
    const double lowBoostCharge_K = first->lastChargeTemperature();
    first->getTorqueAtRPM(5000.0, 1.0);
    ASSERT_EQ(first->lastIntakeTemperature(), air_K);
    ASSERT_GT(first->lastIntakePressure(), lowBoost_Pa + 20000.0);
    // Denser air holds less vapour: the higher boost cools less.
    EXPECT_GT(first->lastChargeTemperature(), lowBoostCharge_K + 1.0);
    auto fresh = methanolBlown();
    fresh->getTorqueAtRPM(5000.0, 1.0);
    EXPECT_EQ(first->lastChargeTemperature(), fresh->lastChargeTemperature());
}

}  // namespace
