/*
 * Builds engine configurations from one JSON template, turns them into the dyno's physics models
 * and checks what arrives there. Tests change a few keys of a fresh copy, hand it to a
 * DynoEngineAdapter or directly to a set-up function, then read back the models, the caveats, the
 * log or the work counters. Broken or implausible input must leave a usable engine and a message
 * in exact words. The tests on remembered results depend on the order of their calls, because an
 * earlier query decides whether a later one costs a simulation.
 */
#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/integrated_physics_setup.hpp"
#include "dyno/measured_valvetrain_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::airpath::ValveTrainKind;
using velmok::dyno::DynoEngineAdapter;
using velmok::utils::config::Config;

// The k20a template without its ECU section, edited by `edit`.
EngineConfig k20a(const std::function<void(json&)>& edit = {}) {
    // Parsed again on each call, so one test's edits cannot reach another. The path hangs on the
    // source directory macro, not on the directory the tests are started from.
    json j = Config::fromFile((fs::path(VELMOK_SOURCE_DIR) / "data/examples/honda_k20a.json").string()).root();
    j.erase("ecu");
    // The default argument is an empty std::function, which would throw if called; without an edit
    // the template is used as it stands.
    if (edit) edit(j);
    return EngineConfig(Config(j));
}

// Whole strings are compared, so a message that merely contains the expected text does not count.
bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s == text; });
}

// A failed set-up keeps the run going on the empirical models, and the run's
// results say so in the words of the log line, naming the key to fix.
TEST(IntegratedPhysicsSetUp, AFailedSetUpIsAWarningOfTheResults) {
    // What to break, the reason the set-up must report for it, and whether valveTrain() is still
    // non-null after the failure.
    struct Case {
        std::function<void(json&)> edit;
        std::string message;
        bool keepsValveTrain;
    };
    // The inner braces become JSON objects and the outer ones an array of two. Only entry 0 is
    // faulty, its "cd" being the text "0.3", so the message must name index 0 although entry 1
    // reads well.
    const std::vector<Case> cases = {
        {[](json& j) { j["valvetrain"]["intake_cd_table"] = {{{"ld", 0.1}, {"cd", "0.3"}}, {{"ld", 0.2}, {"cd", 0.4}}}; },
         "[json.exception.type_error.302] type must be number, but is string (valvetrain.intake_cd_table entry 0)", true},
    };
    for (const Case& c : cases) {
        const EngineConfig engine = k20a(c.edit);
        // The warning is written while the adapter is constructed, so the capture has to start
        // before that line.
        testing::internal::CaptureStderr();
        auto adapter = std::make_shared<DynoEngineAdapter>(engine, true);
        const std::string log = testing::internal::GetCapturedStderr();
        // The same sentence is looked for in three places: after the log prefix, as the sole
        // caveat of the adapter, and among the sweep's warnings.
        const std::string sentence = "Integrated physics init failed: " + c.message + " - using empirical models";
        EXPECT_NE(log.find("[WARN][dyno] " + sentence), std::string::npos) << log;
        EXPECT_FALSE(adapter->integratedPhysicsReady()) << c.message;
        EXPECT_EQ(adapter->cycleModel(), nullptr);
        EXPECT_EQ(adapter->valveTrain() != nullptr, c.keepsValveTrain);
        EXPECT_EQ(adapter->ecuState(), nullptr);
        EXPECT_EQ(adapter->getResultCaveats(), std::vector<std::string>{sentence});

        velmok::dyno::DynoConfig config;
        config.setDAQ(20.0, 3000.0, 3600.0, 3000.0);
        // At 2000 rpm/s the 600 rpm from 3000 to 3600 take 0.3 s of simulated ramp, which keeps
        // the run short.
        config.rampRate_RPMPerS = 2000.0;
        config.setBrakeDynoEnabled(true);
        velmok::dyno::BrakeDyno dyno(config);
        dyno.setEngineSource(adapter);
        std::atomic<bool> cancel{false};
        const auto result = dyno.runSweepSimulation(3000.0, 3600.0, {}, {}, &cancel);
        // Both halves matter: the run still yields points without the integrated models, and its
        // result carries the reason.
        EXPECT_FALSE(result.dataPoints.empty());
        EXPECT_TRUE(contains(result.warnings, sentence)) << c.message;
    }
}

TEST(IntegratedPhysicsSetUp, RefusedMeasuredDataFallsBackAndIsShown) {
    // Both entries are numbers, so nothing fails to parse; the 1.4 of entry 1 is refused for its
    // size. The valid entry 0 is dropped with it, because the table is taken whole or not at all,
    // yet the physics stays ready.
    const EngineConfig engine = k20a([](json& j) {
        j["valvetrain"]["intake_cd_table"] = {{{"ld", 0.05}, {"cd", 0.2}}, {{"ld", 0.1}, {"cd", 1.4}}};
    });
    testing::internal::CaptureStderr();
    DynoEngineAdapter adapter(engine, true);
    // The text is not checked here, but the call is needed to end the capture and give stderr
    // back.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(adapter.integratedPhysicsReady());
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(adapter.veStrategy(), nullptr);
    EXPECT_EQ(adapter.veStrategy()->cdModel(), nullptr);  // the head-type model stays
    EXPECT_EQ(adapter.getResultCaveats(),
              std::vector<std::string>{"valvetrain.intake_cd_table ignored (entry 1 has Cd 1.400000, above the 0.9 a "
                                       "valve's discharge coefficient reaches); falling back to the head-type Cd model"});
}

TEST(IntegratedPhysicsSetUp, MeasuredDataReachesTheModels) {
    // Without measured data: a four-valve head without head-type keys flows as
    // "economy_4v" on the exhaust side, Cd 0.38 at L/D 0.15.
    DynoEngineAdapter plain(k20a([](json& j) { j["valvetrain"].erase("head_type"); }), true);
    ASSERT_TRUE(plain.integratedPhysicsReady());
    EXPECT_DOUBLE_EQ(plain.exhaustSystem()->exhaustValveCd, 0.38);
    EXPECT_TRUE(plain.getResultCaveats().empty());

    // An intake Cd table alone: the strategy uses it, the exhaust flows 0.88 of it.
    DynoEngineAdapter table(k20a([](json& j) {
                                j["valvetrain"]["intake_cd_table"] = {{{"ld", 0.1}, {"cd", 0.4}}, {{"ld", 0.2}, {"cd", 0.6}}};
                            }),
                            true);
    ASSERT_TRUE(table.integratedPhysicsReady());
    ASSERT_NE(table.veStrategy()->cdModel(), nullptr);
    // 0.15 lies midway between the entries at 0.1 and 0.2, so linear interpolation gives (0.4 +
    // 0.6) / 2 = 0.5. The exhaust figure below follows as 0.88 x 0.5 = 0.44.
    EXPECT_DOUBLE_EQ(table.veStrategy()->cdModel()->calculate(0.15), 0.5);
    EXPECT_NEAR(table.exhaustSystem()->exhaustValveCd, 0.88 * 0.5, 1e-12);
    // Shows that the table reaches the torque and not just the strategy object. Only a difference
    // is asked for, not its direction.
    EXPECT_NE(table.getTorqueAtRPM(5000.0, 1.0), plain.getTorqueAtRPM(5000.0, 1.0));

    // A lift profile peaking 0.6 mm above the lift key wins, with a warning,
    // and gives the strategy its lobe.
    json profile = json::array();
    // A parabola of 13 [angle, lift] pairs: 0 at -120 and 120 deg, 12.1 x 0.75 = 9.075 mm at 60
    // deg and the full 12.1 mm at 0. The step of 20 lands on 0, so the peak is sampled exactly and
    // the equality on maxLift_mm can hold.
    for (int a = -120; a <= 120; a += 20) profile.push_back({a, 12.1 * std::max(0.0, 1.0 - (a / 120.0) * (a / 120.0))});
    testing::internal::CaptureStderr();
    DynoEngineAdapter lobe(k20a([&](json& j) { j["valvetrain"]["intake_lift_profile"] = profile; }), true);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lobe.integratedPhysicsReady());
    EXPECT_NE(log.find("valvetrain.intake_lift_profile peak (12.100000 mm) disagrees with intake_valve_lift_mm; the "
                       "profile wins"),
              std::string::npos)
        << log;
    EXPECT_DOUBLE_EQ(lobe.valveTrain()->highIntake.maxLift_mm, 12.1);
    EXPECT_TRUE(lobe.veStrategy()->hasLobeTable());
}

TEST(IntegratedPhysicsSetUp, ValveTrainKindAndLobes) {
    // A null vvtType and an empty one are different cases: null removes the key and leaves the
    // choice to name and duration, while "" is a text that is not recognised.
    struct Case {
        const char* name;
        double duration;
        const char* vvtType;  // null: key absent
        ValveTrainKind kind;
    };
    // Spellings are matched case by case: "VTEC" and "vtec" switch profiles, "Vtec" does not.
    // Without the key, the K20 name switches from 280 deg inclusive (279.9 stays fixed), and "a
    // honda" stays fixed even at 300.
    const std::vector<Case> cases = {
        {"Test", 260.0, "VTEC", ValveTrainKind::PROFILE_SWITCHING},
        {"Test", 260.0, "vtec", ValveTrainKind::PROFILE_SWITCHING},
        {"Test", 260.0, "Vtec", ValveTrainKind::FIXED},
        {"Test", 260.0, "vvti", ValveTrainKind::FIXED},
        {"Test", 260.0, "dualvvti", ValveTrainKind::FIXED},
        {"Test", 260.0, "", ValveTrainKind::FIXED},
        {"Test", 260.0, "VVTi", ValveTrainKind::INTAKE_PHASING},
        {"Test", 260.0, "vvt-i", ValveTrainKind::INTAKE_PHASING},
        {"Test", 260.0, "DualVVTi", ValveTrainKind::DUAL_PHASING},
        {"Test", 260.0, "VANOS", ValveTrainKind::INTAKE_PHASING},
        {"Test", 260.0, "valvetronic", ValveTrainKind::VARIABLE_LIFT},
        {"Test", 260.0, "dual-vvt-i", ValveTrainKind::DUAL_PHASING},
        {"K20 copy", 279.9, nullptr, ValveTrainKind::FIXED},
        {"K20 copy", 280.0, nullptr, ValveTrainKind::PROFILE_SWITCHING},
        {"a honda", 300.0, nullptr, ValveTrainKind::FIXED},
    };
    for (const Case& c : cases) {
        const EngineConfig engine = k20a([&](json& j) {
            j["name"] = c.name;
            j["valvetrain"]["intake_cam_duration_deg"] = c.duration;
            // Erased first, so that a value from the template cannot survive into the cases where
            // the key should be absent.
            j["valvetrain"].erase("vvt_type");
            if (c.vvtType) j["valvetrain"]["vvt_type"] = c.vvtType;
        });
        // Fresh for each case, as the checks below count the notes of this one call.
        velmok::dyno::SetupNotes notes;
        EXPECT_EQ(velmok::dyno::selectValveTrainKind(engine, c.duration, &notes), c.kind) << c.name << " " << c.duration;
        // Only a text that is none of the accepted spellings is warned about.
        const bool unrecognised = c.vvtType != nullptr && c.kind == ValveTrainKind::FIXED;
        // Deriving the expectation from FIXED works because no accepted spelling in the table
        // yields that kind; a new one that did would need its own flag. The ASSERT guards the read
        // of notes[0].
        ASSERT_EQ(notes.size(), unrecognised ? 1u : 0u) << (c.vvtType ? c.vvtType : "(absent)");
        if (unrecognised) {
            EXPECT_EQ(notes[0], "valvetrain.vvt_type \"" + std::string(c.vvtType) +
                                    "\" is not a valve-train kind (accepted spellings: \"VTEC\", \"vtec\", "
                                    "\"VVTi\", \"vvt-i\", \"VANOS\", \"vanos\", \"Valvetronic\", "
                                    "\"valvetronic\", \"DualVVTi\", \"dual-vvt-i\"); the cams are fixed");
        }
    }

    // The warning travels with the adapter's caveats, which every test copies
    // into its results.
    const DynoEngineAdapter typo(k20a([](json& j) { j["valvetrain"]["vvt_type"] = "vvti"; }), true);
    const auto caveats = typo.getResultCaveats();
    // Exactly one: a caveat that is missing or reported twice fails alike.
    EXPECT_EQ(std::count(caveats.begin(), caveats.end(),
                         velmok::dyno::unrecognisedValveTrainKindWarning("vvti")),
              1);

    // The low-speed lobes of a switching valve train.
    DynoEngineAdapter a(k20a([](json& j) {
                            j["valvetrain"]["intake_cam_duration_deg"] = 300.0;
                            j["valvetrain"]["exhaust_cam_duration_deg"] = 200.0;
                            j["vvt"] = {{"intake", {{"max_advance_deg", 40.0}}}};
                        }),
                        true);
    // The reference taken below points into the adapter, so the pointer is checked first and the
    // adapter has to outlive it.
    ASSERT_NE(a.valveTrain(), nullptr);
    const auto& v = *a.valveTrain();
    EXPECT_EQ(v.kind, ValveTrainKind::PROFILE_SWITCHING);
    // The 300 deg intake comes down to 230 on the low cam while the 200 deg exhaust keeps its
    // length; the high lobe still has the full 300.
    EXPECT_DOUBLE_EQ(v.baseIntake.duration_deg, 230.0);
    EXPECT_DOUBLE_EQ(v.baseExhaust.duration_deg, 200.0);
    // 0.75 x 11.5 = 8.625 mm; the exhaust centreline two lines down works out at 224 - 110 - 3 =
    // 111 deg.
    EXPECT_DOUBLE_EQ(v.baseIntake.maxLift_mm, 0.75 * 11.5);
    EXPECT_DOUBLE_EQ(v.baseIntake.centerline_deg, 115.0);
    EXPECT_DOUBLE_EQ(v.baseExhaust.centerline_deg, 2.0 * 112.0 - 110.0 - 3.0);
    EXPECT_DOUBLE_EQ(v.highIntake.duration_deg, 300.0);
    EXPECT_DOUBLE_EQ(v.intakeMaxAdvance_deg, 40.0);
    EXPECT_DOUBLE_EQ(v.intakeMaxRetard_deg, 0.0);
}

TEST(IntegratedPhysicsSetUp, IntakeDescription) {
    // 86 x 86 mm: 499.56 cm³ a cylinder; a runner of 12 x sqrt(499.56) mm.
    auto c = velmok::dyno::buildIntakeSystemConfig(k20a([](json& j) {
                                                       j.erase("intake");
                                                       j["environment"].erase("ambient_pressure_Pa");
                                                       j["environment"]["altitude_m"] = 1500.0;
                                                   }),
                                                   4);
    const double cylinder_cm3 = M_PI / 4.0 * 8.6 * 8.6 * 8.6;
    // With the intake section erased the runner comes from the cylinder size: 12 x sqrt(499.56) =
    // 268 mm, or 0.268 m.
    EXPECT_NEAR(c.runnerLength_m, 12.0 * std::sqrt(cylinder_cm3) / 1000.0, 1e-12);
    EXPECT_DOUBLE_EQ(c.runnerDiameter_m, 0.03);  // 0.85 x 35 mm, raised to the 30 mm floor
    // 1.5 times the displacement of four cylinders, 1.5 x 4 x 499.56 cm³, is about 3.0 litres.
    EXPECT_NEAR(c.plenumVolume_m3, 1.5 * 4.0 * cylinder_cm3 * 1e-6, 1e-12);
    // With the pressure key gone the altitude decides, by the standard atmosphere: at 1500 m the
    // factor is 0.9662^5.256 = 0.8345, so about 84.6 kPa.
    EXPECT_NEAR(c.ambientPressure_Pa, 101325.0 * std::pow(1.0 - 0.0065 * 1500.0 / 288.15, 5.256005821505894), 1e-6);
    EXPECT_EQ(c.manifoldType, 0);

    c = velmok::dyno::buildIntakeSystemConfig(k20a([](json& j) {
                                                  j["intake"].erase("runner_length_mm");
                                                  j["intake"]["runner_length_mm"] = 400.0;
                                                  j["intake_manifold"] = {{"manifold_type", "ITB"}};
                                              }),
                                              4);
    // A length given in the configuration takes the place of the 268 mm derived from the cylinder.
    EXPECT_DOUBLE_EQ(c.runnerLength_m, 0.4);
    EXPECT_EQ(c.manifoldType, 1);
}

TEST(IntegratedPhysicsSetUp, ExhaustTuningReplacesThePlainCallbacks) {
    // The two adapters differ in this one key, so any difference between them below comes from the
    // tuning.
    DynoEngineAdapter off(k20a([](json& j) { j["exhaust"]["use_exhaust_tuning"] = false; }), true);
    EXPECT_FALSE(off.exhaustTuningEnabled());
    EXPECT_EQ(off.exhaustTuning(), nullptr);

    DynoEngineAdapter on(k20a([](json& j) { j["exhaust"]["use_exhaust_tuning"] = true; }), true);
    ASSERT_TRUE(on.integratedPhysicsReady());
    ASSERT_NE(on.exhaustTuning(), nullptr);
    EXPECT_TRUE(on.exhaustTuningConfig().tuningEnabled);
    EXPECT_EQ(on.exhaustTuningConfig().mufflerChambers, 2);  // the default stays
    // The same pipes' losses either way; the waves reach the residual.
    const auto air = on.cycleModel()->ambientState();
    // Compared exactly, not within a tolerance: switching the tuning on must leave the pumping
    // loss untouched.
    EXPECT_EQ(on.cycleModel()->pumpingLossCallback(6000.0, air), off.cycleModel()->pumpingLossCallback(6000.0, air));
    // Has to run before the memo and counter checks below, which expect this operating point to
    // have been analysed.
    EXPECT_GE(on.cycleModel()->getResidualGasFractionCalculator()(6000.0, air), 0.02);
    EXPECT_GT(on.exhaustTuning()->memoSize(), 0u);
    const long analyses = on.workCounters().exhaustAnalyses;
    EXPECT_EQ(analyses, on.exhaustTuning()->analysesSimulated());
    EXPECT_GT(analyses, 0);
    // The value is dropped on purpose; only the unchanged count afterwards matters.
    on.cycleModel()->getResidualGasFractionCalculator()(6000.0, air);
    EXPECT_EQ(on.workCounters().exhaustAnalyses, analyses);  // the same point is remembered
    EXPECT_EQ(off.workCounters().exhaustAnalyses, 0);
}

// The cached strategy answers exactly what the calibrated one computes, also
// after the ECU moves the cams.
TEST(IntegratedPhysicsSetUp, CachedVolumetricEfficiencyIsBitIdentical) {
    DynoEngineAdapter a(k20a(), true);
    const auto& cached = *a.cycleModel()->volumetricEfficiency().strategy;
    const auto& calibrated = *a.veStrategy();
    // The test plays the ECU and moves the cams in place through the adapter's own valve train.
    // The cast is needed because the accessor is read-only, and it is valid only while the object
    // behind it is not const.
    auto* valves = const_cast<velmok::core::engine::airpath::ValveTrainSystem*>(a.valveTrain());
    // 2000 rpm comes back after 6200, and each speed runs on both cams, so a stale value kept for
    // another speed or cam would show.
    for (double rpm : {2000.0, 6200.0, 2000.0}) {
        for (bool high : {false, true}) {
            valves->externalSwitchControl = true;
            valves->highCamEngaged = high;
            // The cached strategy is asked first and the calibrated one second; the repeat
            // afterwards, with nothing changed, must return the same bits.
            const double first = cached.calculate(rpm);
            EXPECT_EQ(first, calibrated.calculate(rpm)) << rpm << high;
            EXPECT_EQ(cached.calculate(rpm), first);
        }
    }
}

// Only simulations that actually run are counted: the set-up's reference
// sweep, then one per grid speed (25 rpm apart) not yet solved for the cam.
TEST(IntegratedPhysicsSetUp, IntakeSolutionCounterCountsMemoMissesOnly) {
    DynoEngineAdapter a(k20a(), true);
    // The set-up's own solutions are the baseline; the later checks count only what is added to
    // it.
    const long afterSetUp = a.workCounters().intakeSolutions;
    EXPECT_EQ(afterSetUp, a.veStrategy()->intakeSolutions());
    EXPECT_GT(afterSetUp, 0);
    const auto& ve = *a.cycleModel()->volumetricEfficiency().strategy;
    // 4321 lies between 4300 and 4325, so the solutions needed are 4275, 4300, 4325 and 4350. 4322
    // falls in the same interval and adds none.
    ve.calculate(4321.0);  // between grid speeds: the four around it
    ve.calculate(4321.0);
    EXPECT_EQ(a.workCounters().intakeSolutions, afterSetUp + 4);
    ve.calculate(4322.0);  // the same four
    EXPECT_EQ(a.workCounters().intakeSolutions, afterSetUp + 4);
    // A speed on the grid needs its own solution only; speeds asked for again
    // (the reference cycle's) stay remembered however many other speeds pass by.
    const double reference = ve.calculate(3000.0);
    EXPECT_EQ(a.workCounters().intakeSolutions, afterSetUp + 5);
    // 2000 and 2050 are grid speeds; 2010 and 2020 need 1975 to 2050, 2030 and 2040 need 2000 to
    // 2075, 2060 and 2070 need 2025 to 2100. Together that is 1975, 2000, 2025, 2050, 2075 and
    // 2100. Asking for 3000 in between must add nothing.
    for (int i = 0; i < 8; ++i) {
        ve.calculate(2000.0 + 10.0 * i);
        EXPECT_EQ(ve.calculate(3000.0), reference);
    }
    // 2000 on the grid, then 1975..2050 around 2010..2070: six grid speeds.
    EXPECT_EQ(a.workCounters().intakeSolutions, afterSetUp + 5 + 6);
    // With the integrated physics switched off no intake simulation runs, not even a reference
    // sweep.
    DynoEngineAdapter plain(k20a(), false);
    EXPECT_EQ(plain.workCounters().intakeSolutions, 0);
}

}  // namespace
