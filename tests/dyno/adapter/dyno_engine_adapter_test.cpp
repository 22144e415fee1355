#include "dyno/dyno_engine_adapter.hpp"

#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_run_support.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;
using velmok::core::engine::thermodynamics::OttoCycle;
using velmok::dyno::DynoEngineAdapter;
using velmok::utils::config::Config;

const fs::path kAdapterSource = VELMOK_SOURCE_DIR;

nlohmann::json exampleJson(const std::string& relative) {
    return Config::fromFile((kAdapterSource / relative).string()).root();
}

// The k20a example without its ECU section, edited by `edit`.
EngineConfig k20a(const std::function<void(nlohmann::json&)>& edit = {}) {
    nlohmann::json j = exampleJson("data/examples/honda_k20a.json");
    j.erase("ecu");
    if (edit) edit(j);
    return EngineConfig(Config(j));
}

// The turbo example with its compressor map path made absolute.
EngineConfig turboExample(const std::function<void(nlohmann::json&)>& edit = {}) {
    nlohmann::json j = exampleJson("data/examples/turbo_inline4_ecu.json");
    j["forced_induction"]["turbo"]["compressor_map"] = (kAdapterSource / "data/maps/small_turbo_compressor.csv").string();
    if (edit) edit(j);
    return EngineConfig(Config(j));
}

nlohmann::json constantMap2D(const char* secondAxis, double value) {
    return {{"rpm_axis", {500, 9000}}, {secondAxis, {10, 400}}, {"values", {{value, value}, {value, value}}}};
}

TEST(DynoEngineAdapter, NaturallyAspiratedTorqueIsTheCycleModelTimesTheCylinders) {
    const EngineConfig cfg = k20a();
    DynoEngineAdapter adapter(cfg, false);
    EXPECT_FALSE(adapter.integratedPhysicsReady());
    EXPECT_NEAR(adapter.getMinRPM(), 750.0, 1e-4);
    EXPECT_NEAR(adapter.getMaxRPM(), 8400.0, 1e-4);
    for (double rpm : {1000.0, 4000.0, 7500.0}) {
        OttoCycle reference(cfg, false);
        const double expected = 4.0 * reference.calculateBrakeTorqueAtRPM(rpm, 1.0);
        EXPECT_DOUBLE_EQ(adapter.getTorqueAtRPM(rpm, 1.0), expected) << rpm;
        // Throttle outside 0..1 is limited.
        EXPECT_DOUBLE_EQ(adapter.getTorqueAtRPM(rpm, 1.5), expected) << rpm;
        EXPECT_DOUBLE_EQ(adapter.getTorqueAtRPM(rpm, -0.3), adapter.getTorqueAtRPM(rpm, 0.0)) << rpm;
    }
    try {
        adapter.getTorqueAtRPM(-1.0, 1.0);
        ADD_FAILURE() << "negative speed accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DynoEngineAdapter: RPM must be non-negative (got -1.000000)");
    }
    EXPECT_THROW(adapter.getTorqueAtRPM(std::nan(""), 1.0), std::invalid_argument);
    EXPECT_TRUE(adapter.getResultCaveats().empty());
    // Without a turbocharger the back-pressure search answers 1.5 x ambient.
    EXPECT_EQ(adapter.findExhaustPressure(0.1, 900.0, 100000.0), 150000.0);
}

TEST(DynoEngineAdapter, CylinderBalanceScalesTorqueBySumOfMultipliers) {
    DynoEngineAdapter uniform(k20a(), false);
    DynoEngineAdapter uneven(k20a([](nlohmann::json& j) { j["cylinder_ve_variation"] = {1.0, 1.0, 1.0, 1.3}; }),
                             false);
    EXPECT_TRUE(uniform.cylinderBalance().uniform);
    EXPECT_FALSE(uneven.cylinderBalance().uniform);
    const double sum = uneven.cylinderBalance().sum;
    EXPECT_NEAR(sum, 4.0, 1e-12);
    EXPECT_NEAR(uneven.getTorqueAtRPM(5000, 1.0), uniform.getTorqueAtRPM(5000, 1.0) * sum / 4.0, 1e-9);
}

TEST(DynoEngineAdapter, DirectInjectionCoolsTheChargeAndAddsItsBonus) {
    const EngineConfig cfg = k20a([](nlohmann::json& j) {
        j["fuel"]["injection_type"] = "direct";
        j["fuel"]["latent_heat_J_per_kg"] = 350000.0;
    });
    DynoEngineAdapter adapter(cfg, false);
    const double torque = adapter.getTorqueAtRPM(4000, 1.0);
    // Evaporating 1/14.7 kg of fuel per kg of air: 0.85 x 350 kJ/kg over 14.7 x 1005 J/(kg K).
    const double cooled = 298.15 - 0.85 * 350000.0 / (14.7 * 1005.0);
    EXPECT_NEAR(adapter.chargeCoolingAsked_K(), 20.1, 0.05);
    EXPECT_NEAR(adapter.lastIntakeTemperature(), 298.15, 1e-9);
    EXPECT_NEAR(adapter.lastChargeTemperature(), cooled, 1e-9);
    EXPECT_FALSE(adapter.chargeCoolingLimitSpan().any);
    OttoCycle reference(cfg, false);
    // The walls give the cooled charge heat back: it fills as air at sqrt(T 298.15 K).
    OperatingState charge = reference.ambientState();
    charge.chargeTemperature_K = std::sqrt(cooled * 298.15);
    EXPECT_NEAR(torque, 4.0 * reference.calculateBrakeTorqueAtRPM(4000, 1.0, charge) * 1.02, 1e-9);

    // A boosted charge at room temperature takes the whole asked cooling: gasoline
    // evaporates whole into it.
    DynoEngineAdapter turbo(turboExample([](nlohmann::json& j) { j["fuel"]["injection_type"] = "direct"; }), true);
    for (const double rpm : {2500.0, 4300.0, 6000.0}) {
        turbo.getTorqueAtRPM(rpm, 1.0);
        EXPECT_NEAR(turbo.lastIntakeTemperature() - turbo.lastChargeTemperature(), 20.1, 0.05) << rpm;
    }
    EXPECT_FALSE(turbo.chargeCoolingLimitSpan().any);
}

// Air of a given temperature for the k20a with direct injection and its ECU.
double k20aDirectTorque(double air_K, double rpm) {
    nlohmann::json j = exampleJson("data/examples/honda_k20a.json");
    j["fuel"]["injection_type"] = "direct";
    j["environment"]["ambient_temperature_K"] = air_K;
    DynoEngineAdapter adapter(EngineConfig(Config(j)), true);
    return adapter.getTorqueAtRPM(rpm, 1.0);
}

TEST(DynoEngineAdapter, DirectInjectionInColdAirStillGainsFromTheDenserAir) {
    // Gasoline stops evaporating sooner in cold air, but the denser air more than
    // makes up for it.
    EXPECT_GT(k20aDirectTorque(273.15, 5000.0), k20aDirectTorque(283.15, 5000.0));
}

// The knock-limited example burning methanol (knock off) with port or direct
// injection, in air of a given temperature.
double methanolTorque(const char* injection, double air_K, double efficiency = 0.85) {
    nlohmann::json j = exampleJson("data/examples/knock_limited_regular_fuel.json");
    j["knock"]["enabled"] = false;
    j["fuel"]["stoichiometric_ratio"] = 6.46;
    j["fuel"]["lower_heating_value_J_per_kg"] = 19.9e6;
    j["fuel"]["latent_heat_J_per_kg"] = 1.1e6;
    j["fuel"]["injection_type"] = injection;
    j["fuel"]["charge_cooling_efficiency"] = efficiency;
    j["environment"]["ambient_temperature_K"] = air_K;
    DynoEngineAdapter adapter(EngineConfig(Config(j)), true);
    return adapter.getTorqueAtRPM(4500.0, 1.0);
}

TEST(DynoEngineAdapter, MethanolDirectInjectionGainsWhatItsEvaporationGives) {
    const double warmGain = methanolTorque("direct", 298.15) / methanolTorque("port", 298.15) - 1.0;
    const double coldGain = methanolTorque("direct", 273.15) / methanolTorque("port", 273.15) - 1.0;
    EXPECT_GT(warmGain, 0.02);
    EXPECT_LT(warmGain, 0.15);
    EXPECT_LT(coldGain, warmGain);
    // Asking for all the latent heat gives no more than the vapour pressure allows.
    EXPECT_DOUBLE_EQ(methanolTorque("direct", 298.15, 1.0), methanolTorque("direct", 298.15));
}

TEST(DynoEngineAdapter, NoAcceptedFuelCoolsTheChargeBelowMinusTwentyCelsius) {
    struct FuelCase {
        const char* type;
        double afr, heatingValue, latentHeat;
    };
    // Each within the loader's limits, the latent heat at the most it takes, all
    // of it asked for.
    for (const FuelCase& f : {FuelCase{"gasoline87", 14.7, 43.4e6, 1.2e6}, FuelCase{"methanol", 6.46, 19.9e6, 1.2e6},
                              FuelCase{"e85", 9.8, 29.2e6, 1.2e6}, FuelCase{"nitromethane", 1.7, 11.3e6, 1.2e6},
                              FuelCase{"custom", 1.5, 10.0e6, 1.2e6}}) {
        for (const bool boosted : {false, true}) {
            EngineConfig cfg = boosted ? turboExample([&](nlohmann::json& j) {
                j["fuel"] = {{"type", f.type}, {"density_kg_per_L", 0.8}, {"stoichiometric_ratio", f.afr},
                             {"lower_heating_value_J_per_kg", f.heatingValue}, {"latent_heat_J_per_kg", f.latentHeat},
                             {"injection_type", "direct"}, {"charge_cooling_efficiency", 1.0}};
                j.erase("ecu");
            })
                                       : k20a([&](nlohmann::json& j) {
                                             j["fuel"] = {{"type", f.type},
                                                          {"density_kg_per_L", 0.8},
                                                          {"stoichiometric_ratio", f.afr},
                                                          {"lower_heating_value_J_per_kg", f.heatingValue},
                                                          {"latent_heat_J_per_kg", f.latentHeat},
                                                          {"injection_type", "direct"},
                                                          {"charge_cooling_efficiency", 1.0}};
                                         });
            DynoEngineAdapter adapter(cfg, false);
            adapter.getTorqueAtRPM(3000.0, 1.0);
            EXPECT_GT(adapter.lastChargeTemperature(), 253.15) << f.type << (boosted ? " boosted" : "");
            // The run says how much of the asked cooling it applied: where the
            // fuel's vapour pressure stopped it, or where the floor did.
            if (adapter.chargeCoolingFloorSpan().any) {
                EXPECT_FALSE(adapter.chargeCoolingLimitSpan().any) << f.type;
                EXPECT_EQ(velmok::dyno::chargeCoolingFloorNote(adapter.chargeCoolingFloorSpan())
                              ->rfind("Direct-injection charge cooling held at its floor at 3000 rpm", 0),
                          0u);
                continue;
            }
            ASSERT_TRUE(adapter.chargeCoolingLimitSpan().any) << f.type;
            const auto note = velmok::dyno::chargeCoolingLimitNote(adapter.chargeCoolingLimitSpan(),
                                                                   adapter.chargeCoolingAsked_K(),
                                                                   adapter.fuelVapourSource());
            ASSERT_TRUE(note.has_value());
            char asked[32];
            std::snprintf(asked, sizeof asked, "of the %.1f K", adapter.chargeCoolingAsked_K());
            EXPECT_NE(note->find(asked), std::string::npos) << *note;
            EXPECT_EQ(note->rfind("Direct-injection charge cooling limited at 3000 rpm", 0), 0u) << *note;
        }
    }
}

TEST(DynoEngineAdapter, FuelSettingsAreLimited) {
    // The kind is matched exactly: another case is no kind, refused on load
    // rather than run as port injection.
    EXPECT_THROW(k20a([](nlohmann::json& j) { j["fuel"]["injection_type"] = "Direct"; }),
                 velmok::utils::config::ConfigException);
    DynoEngineAdapter a(k20a([](nlohmann::json& j) {
                            j["fuel"]["injection_type"] = "port";
                            j["fuel"]["latent_heat_J_per_kg"] = 50000.0;
                            j["fuel"]["di_efficiency_bonus"] = 0.5;
                            j["fuel"]["charge_cooling_efficiency"] = -2.0;
                        }),
                        false);
    EXPECT_FALSE(a.directInjection());
    EXPECT_EQ(a.latentHeat(), 100000.0);
    EXPECT_EQ(a.diEfficiencyBonus(), 0.1);
    EXPECT_EQ(a.chargeCoolingEfficiency(), 0.0);
}

TEST(DynoEngineAdapter, RevLimiterCutsAndRestoresWithHysteresis) {
    nlohmann::json j = exampleJson("data/examples/honda_k20a.json");  // hard cut 8600, hysteresis 200
    DynoEngineAdapter adapter(EngineConfig(Config(j)), true);
    ASSERT_TRUE(adapter.integratedPhysicsReady());
    struct Step {
        double rpm;
        bool cut;
    };
    const Step steps[] = {{8500, false}, {8600, true}, {8700, true}, {8450, true}, {8399, false}};
    for (const Step& s : steps) {
        const double torque = adapter.getTorqueAtRPM(s.rpm, 1.0);
        if (s.cut) {
            EXPECT_LT(torque, 0.0) << s.rpm;  // the fuel cut, the engine motored
        } else {
            EXPECT_GT(torque, 0.0) << s.rpm;
        }
    }
}

TEST(DynoEngineAdapter, VtecHysteresisChoosesTheHighCamLambdaMap) {
    // Two engines alike but for the high cam's lambda map: they part exactly
    // where the ECU runs the high cam, so the torque shows which map it chose.
    auto adapterWithHighCamLambda = [](double lambda) {
        nlohmann::json j = exampleJson("data/examples/honda_k20a.json");
        j["ecu"]["fuel"] = {{"lambda_map", constantMap2D("map_axis_kPa", 1.0)},
                            {"lambda_map_hi_cam", constantMap2D("map_axis_kPa", lambda)}};
        return std::make_unique<DynoEngineAdapter>(EngineConfig(Config(j)), true);
    };
    auto rich = adapterWithHighCamLambda(0.85);
    auto stoich = adapterWithHighCamLambda(1.0);
    auto query = [&](double rpm) {
        return std::pair{rich->getTorqueAtRPM(rpm, 0.5), stoich->getTorqueAtRPM(rpm, 0.5)};
    };
    auto [richLow, stoichLow] = query(5600);
    EXPECT_EQ(richLow, stoichLow);
    EXPECT_FALSE(rich->ecuState()->cam->vtecSwitch->state());
    query(5800);
    auto [richHigh, stoichHigh] = query(5600);
    EXPECT_TRUE(rich->ecuState()->cam->vtecSwitch->state());
    EXPECT_NE(richHigh, stoichHigh);
    auto [richOff, stoichOff] = query(5300);
    EXPECT_FALSE(rich->ecuState()->cam->vtecSwitch->state());
    EXPECT_EQ(richOff, stoichOff);
}

double torqueWithEcu(const nlohmann::json& ecu, double rpm, DynoEngineAdapter** keep = nullptr) {
    nlohmann::json j = exampleJson("data/examples/honda_k20a.json");
    j["ecu"] = ecu;
    static std::unique_ptr<DynoEngineAdapter> last;
    last = std::make_unique<DynoEngineAdapter>(EngineConfig(Config(j)), true);
    const double t = last->getTorqueAtRPM(rpm, 1.0);
    if (keep) *keep = last.get();
    return t;
}

TEST(DynoEngineAdapter, LambdaMapMovesTorque) {
    // The cycle takes the ECU's mixture together with its spark timing.
    auto lambdaEcu = [](double lambda) {
        return nlohmann::json{{"fuel", {{"lambda_map", constantMap2D("map_axis_kPa", lambda)}}},
                              {"ignition", {{"timing_map", constantMap2D("map_axis_kPa", 20.0)}}}};
    };
    const double stoich = torqueWithEcu(lambdaEcu(1.0), 4000);
    const double lean = torqueWithEcu(lambdaEcu(1.25), 4000);
    DynoEngineAdapter* rich = nullptr;
    const double richTorque = torqueWithEcu(lambdaEcu(0.85), 4000, &rich);
    // Less fuel for the same air: less work; a richer charge, up to best
    // power, a little more. The mixture law holds the surplus fuel's cooling,
    // so the charge enters at the air's temperature.
    EXPECT_LT(lean, stoich);
    EXPECT_GT(richTorque, stoich);
    EXPECT_EQ(rich->lastIntakeTemperature(), 298.15);
    // The overrides are cleared after each query.
    EXPECT_FALSE(rich->cycleModel()->lambdaOverrideActive);
    EXPECT_FALSE(rich->cycleModel()->sparkOverrideActive);
}

TEST(DynoEngineAdapter, IgnitionMapMovesTorqueTowardsBestTiming) {
    auto sparkEcu = [](double advance) {
        return nlohmann::json{{"ignition", {{"timing_map", constantMap2D("map_axis_kPa", advance)}}}};
    };
    const double late = torqueWithEcu(sparkEcu(0.0), 3000);
    const double mid = torqueWithEcu(sparkEcu(10.0), 3000);
    const double best = torqueWithEcu(sparkEcu(25.0), 3000);
    EXPECT_LT(late, mid);
    EXPECT_LT(mid, best);
}

TEST(DynoEngineAdapter, TurboBoostRisesWithSpeedToTheEcuTargetAndOverboostCuts) {
    DynoEngineAdapter adapter(turboExample(), true);
    ASSERT_TRUE(adapter.forcedInductionActive());
    ASSERT_TRUE(adapter.turbocharger());
    double previous = 0.0;
    for (double rpm : {1500.0, 2500.0, 3500.0, 4500.0}) {
        EXPECT_GT(adapter.getTorqueAtRPM(rpm, 1.0), 0.0);
        const double boost = adapter.lastIntakePressure() - 101325.0;
        EXPECT_GT(boost, previous) << rpm;
        previous = boost;
    }
    // At 4500 rpm the ECU asks 106.25 kPa (110 at 4000 rpm, 95 at 6000); the
    // intercooler core loses a little.
    EXPECT_NEAR(previous, 106250.0, 3000.0);
    EXPECT_LE(previous, 106250.0);
    EXPECT_GT(adapter.lastExhaustBackPressure(), 101325.0);
    // At 5500 rpm it asks less, 98.75 kPa, where the compressor below its
    // speed limit still delivers it to the engine's larger flow.
    adapter.getTorqueAtRPM(5500, 1.0);
    EXPECT_NEAR(adapter.lastIntakePressure() - 101325.0, 98750.0, 3000.0);
    EXPECT_LT(adapter.lastIntakePressure() - 101325.0, previous);

    // Overboost cut below the target: the engine motors (below zero). With the fuel
    // cut the turbine gets no combustion heat, so the next query's boost falls under
    // the resume value and the fuel returns; fuelled again, the boost cuts again.
    DynoEngineAdapter cut(turboExample([](nlohmann::json& j) {
                              j["ecu"]["boost"]["overboost_cut_kPa"] = 60;
                              j["ecu"]["boost"]["overboost_resume_kPa"] = 30;
                          }),
                          true);
    EXPECT_LT(cut.getTorqueAtRPM(5000, 1.0), 0.0);
    EXPECT_GT(cut.getTorqueAtRPM(4500, 1.0), 0.0);
    EXPECT_LT(cut.lastIntakePressure() - 101325.0, 30000.0);
    EXPECT_LT(cut.getTorqueAtRPM(4500, 1.0), 0.0);
    EXPECT_GT(cut.getTorqueAtRPM(1500, 1.0), 0.0);
}

TEST(DynoEngineAdapter, TransientRunSpoolsTheTurbochargerAndResetsIt) {
    DynoEngineAdapter adapter(turboExample(), true);
    adapter.beginTransientRun(0.01);
    EXPECT_TRUE(adapter.transientMode());
    EXPECT_EQ(adapter.transientStep(), 0.01);
    const double first = adapter.getTorqueAtRPM(5000, 1.0);
    double later = first;
    for (int i = 0; i < 60; ++i) later = adapter.getTorqueAtRPM(5000, 1.0);
    EXPECT_GT(adapter.turbocharger()->shaftSpeed, 0.0);
    EXPECT_GT(later, first);
    adapter.endTransientRun();
    EXPECT_FALSE(adapter.transientMode());
    EXPECT_EQ(adapter.transientStep(), 0.001);
    adapter.beginTransientRun(0.01);
    EXPECT_EQ(adapter.turbocharger()->shaftSpeed, 0.0);
    EXPECT_THROW(adapter.beginTransientRun(0.0), std::invalid_argument);
    EXPECT_EQ(adapter.turbocharger()->boostPressure_Pa, 0.0);
}

TEST(DynoEngineAdapter, BackPressureSearchUsesTheTurbineAsBuilt) {
    DynoEngineAdapter adapter(turboExample([](nlohmann::json& j) { j["forced_induction"]["turbo"]["vgt"] = true; }),
                              true);
    const double before = adapter.findExhaustPressure(0.12, 1000.0, 101325.0);
    EXPECT_GT(before, 1.01 * 101325.0);
    adapter.beginTransientRun(0.02);
    for (int i = 0; i < 20; ++i) adapter.getTorqueAtRPM(5000, 1.0);
    // The vanes moved the turbocharger's own turbine, not the search's copy.
    EXPECT_NE(adapter.turbocharger()->turbine.arRatio, 0.63);
    EXPECT_EQ(adapter.findExhaustPressure(0.12, 1000.0, 101325.0), before);
}

TEST(DynoEngineAdapter, SuperchargerAddsBoostAndChargesItsDriveTorque) {
    auto blown = [](double driveRatio) {
        return k20a([driveRatio](nlohmann::json& j) {
            j["forced_induction"] = {{"type", "supercharger"},
                                     {"supercharger", {{"type", "roots"}, {"displacement_cc", 1000.0},
                                                       {"drive_ratio", driveRatio}}}};
        });
    };
    DynoEngineAdapter na(k20a(), true);
    // The blower must out-deliver the engine's own breathing (calibrated VE
    // near 1 at 6000 rpm) before it builds any boost.
    DynoEngineAdapter small(blown(1.4), true);
    DynoEngineAdapter large(blown(2.2), true);
    const double tNa = na.getTorqueAtRPM(6000, 1.0);
    const double tSmall = small.getTorqueAtRPM(6000, 1.0);
    const double pSmall = small.lastIntakePressure();
    const double tLarge = large.getTorqueAtRPM(6000, 1.0);
    const double pLarge = large.lastIntakePressure();
    EXPECT_GT(pLarge, pSmall);
    EXPECT_GT(pSmall, 101325.0);
    EXPECT_GT(tSmall, tNa);
    EXPECT_GT(tLarge, tSmall);
    EXPECT_GT(large.supercharger()->drivePower_W, small.supercharger()->drivePower_W);
}

// The knock probability of a point is that of the timing it ran at: a 13:1 engine on
// regular fuel, knocking at its configured advance, runs knock-limited. Where even the
// full retard leaves knock the probability is above one half, and where the retard cures
// it below, whether a torque query ran the point first or the knock query runs it itself.
TEST(DynoEngineAdapter, KnockProbabilityIsThatOfTheTimingRun) {
    const EngineConfig engine(Config(exampleJson("data/examples/knock_limited_regular_fuel.json")));
    DynoEngineAdapter adapter(engine, true);
    DynoEngineAdapter untouched(engine, true);
    ASSERT_GT(adapter.getTorqueAtRPM(5800.0, 1.0), 0.0);
    EXPECT_FALSE(adapter.knockAtRetardLimitSpan().any);
    EXPECT_LT(adapter.getKnockProbability(5800.0, 1.0), 0.5);
    EXPECT_LT(untouched.getKnockProbability(5800.0, 1.0), 0.5);
    adapter.clearKnockRetardSpan();
    for (const double rpm : {1200.0, 1800.0, 2400.0}) {
        EXPECT_GE(untouched.getKnockProbability(rpm, 1.0), 0.5) << rpm;
        ASSERT_GT(adapter.getTorqueAtRPM(rpm, 1.0), 0.0);
        EXPECT_GE(adapter.getKnockProbability(rpm, 1.0), 0.5) << rpm;
    }
    EXPECT_TRUE(adapter.knockAtRetardLimitSpan().any);
    const velmok::dyno::KnockRetardSpan& span = adapter.knockRetardSpan();
    ASSERT_TRUE(span.any);
    EXPECT_EQ(span.lowRpm, 1200.0);
    EXPECT_EQ(span.highRpm, 2400.0);
    EXPECT_GT(span.largest, 0.0);
}

// The record of knock at the retard limit holds just the speeds whose spark search still
// knocked at its most retarded timing: on the engine built to run knock-limited the low
// and middle speeds, not the top end, where the spark is held back by less than the range.
TEST(DynoEngineAdapter, KnockAtTheRetardLimitSpansOnlyThePointsThatKnockedThere) {
    const EngineConfig engine(Config(exampleJson("data/examples/knock_limited_regular_fuel.json")));
    DynoEngineAdapter adapter(engine, true);
    adapter.clearKnockRetardSpan();
    for (const double rpm : {2000.0, 3000.0, 6000.0}) ASSERT_GT(adapter.getTorqueAtRPM(rpm, 1.0), 0.0) << rpm;
    const velmok::dyno::KnockAtRetardLimitSpan& atLimit = adapter.knockAtRetardLimitSpan();
    ASSERT_TRUE(atLimit.any);
    EXPECT_EQ(atLimit.lowRpm, 2000.0);
    EXPECT_EQ(atLimit.highRpm, 3000.0);
    EXPECT_NEAR(atLimit.limit_deg, 15.0, 1e-9);  // the base-timing search's whole range
    EXPECT_GT(atLimit.largest, 0.0);
    const velmok::dyno::KnockRetardSpan& retarded = adapter.knockRetardSpan();
    EXPECT_EQ(retarded.highRpm, 6000.0);
    adapter.clearKnockRetardSpan();
    EXPECT_FALSE(adapter.knockAtRetardLimitSpan().any);
}

TEST(DynoEngineAdapter, CaveatsAndKnockQueries) {
    DynoEngineAdapter diesel(EngineConfig(Config(exampleJson("data/examples/na_diesel_inline4.json"))), false);
    const auto caveats = diesel.getResultCaveats();
    ASSERT_EQ(caveats.size(), 1u);
    EXPECT_EQ(caveats[0],
              "Diesel result: indicative only. The compression-ignition model is not validated against "
              "measured data (see docs/physics/limitations.md).");
    DynoEngineAdapter petrol(k20a(), true);
    EXPECT_EQ(petrol.getKnockProbability(0.0, 1.0), 0.0);
    EXPECT_EQ(petrol.getKnockProbability(-100.0, 1.0), 0.0);
    const double k = petrol.getKnockProbability(4000, 1.7);
    EXPECT_GE(k, 0.0);
    EXPECT_LE(k, 1.0);
    EXPECT_EQ(k, petrol.getKnockProbability(4000, 1.0));
}

// Refused charger figures leave the engine naturally aspirated, and every
// result says so instead of passing for a boosted engine's figures.
TEST(DynoEngineAdapter, BlowerMapTheModelCannotBuildNeverReachesTheSetUp) {
    // A falling pressure-ratio axis is refused with the definition, naming the
    // point, so the engine never runs unboosted in its place.
    try {
        (void)turboExample([](nlohmann::json& j) {
            j["forced_induction"]["type"] = "supercharger";
            j["forced_induction"]["supercharger"]["efficiency_map"] = {{"pressure_ratio", {2.0, 1.5}},
                                                                      {"efficiency", {0.6, 0.7}}};
        });
        ADD_FAILURE() << "falling map axis accepted";
    } catch (const velmok::utils::config::ConfigException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("forced_induction.supercharger.efficiency_map.pressure_ratio[1]", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(DynoEngineAdapter(turboExample(), true).getResultCaveats().empty());
}

TEST(DynoEngineAdapter, RefusedDefinitionsAndHardware) {
    // A definition that breaks the engine rules.
    try {
        DynoEngineAdapter bad(k20a([](nlohmann::json& j) { j["geometry"]["cylinders"] = 4; }), false);
        EngineConfig broken = k20a();
        broken.set("geometry.bore_mm", -5.0);
        DynoEngineAdapter refused(broken, false);
        ADD_FAILURE() << "broken definition accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("DynoEngineAdapter: invalid engine configuration - ", 0), 0u)
            << e.what();
    }
    // A turbocharger count below one is refused with the definition.
    EXPECT_THROW(turboExample([](nlohmann::json& j) { j["forced_induction"]["turbo"]["num_turbos"] = 0; }),
                 velmok::utils::config::ConfigException);
}

TEST(DynoEngineAdapter, CompressorMapIsFoundBesideTheConfigurationOrFailsTheRun) {
    const fs::path dir = fs::temp_directory_path() / ("velmok_adapter_map_" + std::to_string(::getpid()));
    fs::create_directories(dir / "maps");
    fs::copy_file(kAdapterSource / "data/maps/small_turbo_compressor.csv", dir / "maps/turbo.csv",
                  fs::copy_options::overwrite_existing);
    const EngineConfig relative = turboExample(
        [](nlohmann::json& j) { j["forced_induction"]["turbo"]["compressor_map"] = "maps/turbo.csv"; });
    DynoEngineAdapter found(relative, true, dir);
    EXPECT_TRUE(found.turbocharger()->compressorMap != nullptr);
    EXPECT_FALSE(found.turbocharger()->compressorMap->empty());
    try {
        DynoEngineAdapter missing(relative, true, kAdapterSource);
        ADD_FAILURE() << "missing map accepted";
    } catch (const velmok::utils::config::ConfigException& e) {
        EXPECT_EQ(std::string(e.what()), "forced_induction.turbo.compressor_map: " +
                                             (kAdapterSource / "maps/turbo.csv").lexically_normal().string() +
                                             " does not exist (nor does " +
                                             (fs::current_path() / "maps/turbo.csv").string() +
                                             " in the working directory)");
    }
    std::ofstream(dir / "maps/broken.csv") << "speed,flow,pr,eff\n60000,0.05,1.4,0.68\n60000,0.07,oops,0.7\n";
    try {
        DynoEngineAdapter broken(turboExample([](nlohmann::json& j) {
                                     j["forced_induction"]["turbo"]["compressor_map"] = "maps/broken.csv";
                                 }),
                                 true, dir);
        ADD_FAILURE() << "broken map accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("maps/broken.csv"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

// A run reads its map once: the load check, the adapter's own check and its
// charger share one parsed map; a map rewritten during the run is read again,
// and nothing is kept from one run to the next.
TEST(DynoEngineAdapter, OneRunParsesItsCompressorMapOnce) {
    const velmok::testing::ScratchFolder folder("velmok_map_reads");
    std::ifstream source(kAdapterSource / "data/maps/small_turbo_compressor.csv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    folder.write("map.csv", text);
    const EngineConfig engine =
        turboExample([](nlohmann::json& j) { j["forced_induction"]["turbo"]["compressor_map"] = "map.csv"; });
    using velmok::dyno::loadCompressorMap;
    const auto outside = loadCompressorMap("map.csv", folder.path());
    std::shared_ptr<const velmok::forced_induction::CompressorMap> rewritten;
    {
        velmok::dyno::CompressorMapRunScope run;
        const auto checked = loadCompressorMap("map.csv", folder.path());
        EXPECT_NE(checked.get(), outside.get());
        DynoEngineAdapter adapter(engine, true, folder.path());
        EXPECT_EQ(adapter.turbocharger()->compressorMap.get(), checked.get());

        // The header and the first two speed lines of six points: another
        // size, so another file.
        std::size_t cut = 0;
        for (int line = 0; line < 13; ++line) cut = text.find('\n', cut) + 1;
        folder.write("map.csv", text.substr(0, cut));
        rewritten = loadCompressorMap("map.csv", folder.path());
        EXPECT_NE(rewritten.get(), checked.get());
        EXPECT_EQ(rewritten->lines().size(), 2u);
        EXPECT_EQ(loadCompressorMap("map.csv", folder.path()).get(), rewritten.get());
    }
    EXPECT_NE(loadCompressorMap("map.csv", folder.path()).get(), rewritten.get());
}

TEST(DynoEngineAdapter, NonFiniteIntermediateEndsTheQueryNamingTheStage) {
    // A centrifugal blower with a vanishing efficiency heats the charge without bound.
    DynoEngineAdapter adapter(k20a([](nlohmann::json& j) {
                                  j["forced_induction"] = {{"type", "supercharger"},
                                                           {"supercharger", {{"type", "centrifugal"},
                                                                             {"adiabatic_efficiency", 1e-320}}}};
                              }),
                              true);
    try {
        adapter.getTorqueAtRPM(6000, 1.0);
        ADD_FAILURE() << "non-finite charge accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("forced induction"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

// The ISO 1585 correction of a diesel weighs the fuel the whole engine takes
// per cycle and litre (q/r, mg), which the adapter reports for every cylinder.
TEST(DynoEngineAdapter, DieselFuelPerLitreAndCycleIsTheWholeEngines) {
    EngineConfig cfg(Config(exampleJson("data/examples/na_diesel_inline4.json")));
    DynoEngineAdapter adapter(cfg, true);
    const double rpm = 2500.0;
    adapter.getTorqueAtRPM(rpm, 1.0);
    const double litres = adapter.engineKind().sweptVolume_L;
    ASSERT_NEAR(litres, 2.776, 0.001);
    const double qOverR = adapter.fuelPerCycleOfLastQuery_mg() / litres;
    // By hand: a litre of the dry part of the file's air (101325 Pa less 30 % of the
    // 3169 Pa of saturated vapour at 25 C) holds 1.1728 g; the engine fills it by its
    // VE and burns it at the full-load lambda 1/0.82 on a ratio of 14.5.
    const double airPerLitre_mg = (101325.0 - 0.3 * 3169.0) / (287.058 * 298.15) * 1000.0;
    ASSERT_NE(adapter.veStrategy(), nullptr);
    const double hand = airPerLitre_mg * adapter.veStrategy()->calculate(rpm) * 0.82 / 14.5;
    EXPECT_NEAR(qOverR, hand, 0.1 * hand);
    EXPECT_GT(qOverR, 40.0);  // within the standard's sloping band of fm

    velmok::dyno::DynoConfig config;
    config.setEnvironment(101325.0, 298.15, 0.3);
    config.setCorrectionStandard("ISO 1585");
    velmok::dyno::DynoResults r;
    velmok::dyno::DynoDataPoint d;
    d.rpm = rpm;
    d.torque_Nm = 100.0;
    d.power_W = 1000.0;
    d.fuelPerCycle_mg = adapter.fuelPerCycleOfLastQuery_mg();
    d.chargePressureRatio = adapter.chargePressureRatioOfLastQuery();
    r.dataPoints.push_back(d);
    velmok::dyno::detail::applyCorrection(r, config, adapter.engineKind());
    // fa of an aspirated diesel: (99 kPa / dry pressure) (T / 298 K)^0.7.
    const double fa = 99.0 / ((101325.0 - 0.3 * 3169.0) / 1000.0) * std::pow(298.15 / 298.0, 0.7);
    const double fm = std::clamp(0.036 * qOverR - 1.14, 0.3, 1.2);
    EXPECT_NEAR(r.dataPoints[0].correctedTorque_Nm / 100.0, std::pow(fa, fm), 2e-3);
}

}  // namespace
