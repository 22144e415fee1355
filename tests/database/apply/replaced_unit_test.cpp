// A part fitted over an engine that already carries one of its kind: nothing
// of the replaced part stays in the configuration, what belongs to the
// installation around it does, and each removal is said in a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "database/compatibility_checker.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;
using nlohmann::json;

class ReplacedUnitTest : public ::testing::Test {
protected:
    Database db{testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY};
    PartsDatabase parts{db};

    // Applies as the parts browser does: a preview on a copy, then the apply,
    // which must say and do exactly what the preview said.
    static ApplyResult apply(EngineConfig& e, const BuildSelection& s) {
        ApplyOptions o;
        o.gasketThicknessMm = 1.0;
        EngineConfig copy = e;
        const ApplyResult preview = applyBuild(copy, s, o);
        const ApplyResult r = applyBuild(e, s, o);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(preview, r);
        EXPECT_EQ(copy.root(), e.root());
        return r;
    }
};

bool hasNoteBeginning(const ApplyResult& r, const std::string& head) {
    return std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.rfind(head, 0) == 0; });
}

std::vector<std::string> findings(const EngineConfig& e) {
    std::vector<std::string> out;
    for (const auto& issue : CompatibilityChecker::check(e).issues) out.push_back(issue.category + ": " + issue.message);
    return out;
}

// A member whose name no dotted key reaches stays unread by the swap: the
// apply refuses the document by that member's name and leaves it as it was.
TEST_F(ReplacedUnitTest, TurboSwapOverADottedMemberIsRefused) {
    EngineConfig e = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    ASSERT_NE(e.findKey("forced_induction.turbo"), nullptr);
    json turbo = *e.findKey("forced_induction.turbo");
    turbo["old.notes"] = "bought used";
    e.createNestedKey("forced_induction.turbo", turbo);
    const json before = e.root();
    BuildSelection s;
    s.turbocharger = parts.getTurbocharger(3);
    const ApplyResult r = applyBuild(e, s, ApplyOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("'forced_induction.turbo.\"old.notes\"'"), std::string::npos) << r.message;
    EXPECT_EQ(e.root(), before);
}

// The turbo section is the new unit's figures, as on an engine that never had
// a turbocharger, plus the installation's own keys; a twin stays twin.
TEST_F(ReplacedUnitTest, TurboSwapKeepsTheInstallationAndNothingOfTheOldUnit) {
    const std::string k = "forced_induction.turbo.";
    const json installation = {{"num_turbos", 2},
                               {"wastegate_area_mm2", 650.0},
                               {"anti_lag", true},
                               {"als_exhaust_temp_increase_k", 150.0},
                               {"als_fuel_multiplier", 1.2},
                               {"als_throttle_threshold", 0.2}};
    const json oldUnit = {{"a_r_ratio", 0.82},
                          {"turbine_wheel_diameter_mm", 62.0},
                          {"max_speed_rpm", 160000.0},
                          {"turbine_trim", 0.7},
                          {"vgt", true},
                          {"turbine_type", "vgt"},
                          {"vgt_min_ar", 0.5},
                          {"vgt_max_ar", 1.0},
                          {"vgt_actuator_time_constant", 0.2},
                          {"twin_scroll", true},
                          {"twin_scroll_pulse_factor", 0.15},
                          {"rotor_inertia_kgm2", 3e-5},
                          {"turbine_peak_efficiency", 0.7},
                          {"turbine_optimal_velocity_ratio", 0.65},
                          {"turbine_discharge_coefficient", 0.8},
                          {"bearing_friction_viscous", 2e-6},
                          {"bearing_friction_windage", 2e-10}};
    const auto withTurbo = [](const char* file, const char* type, json section) {
        EngineConfig e = testing::loadEngine(file);
        e.createNestedKey("forced_induction.type", type);
        e.createNestedKey("forced_induction.turbo", std::move(section));
        return e;
    };
    json everything = oldUnit;
    everything.update(installation);
    json ecuTurboSection = testing::loadEngine("data/examples/turbo_inline4_ecu.json").root()["forced_induction"]["turbo"];
    ecuTurboSection.update(oldUnit);

    struct Case {
        const char* name;
        EngineConfig engine;
        int turbo;
        std::function<void(Turbocharger&)> row;
        const char* type;
        json kept;  // the installation's keys the section keeps beside the new unit's
        std::vector<std::string> removed;
    };
    const std::vector<std::string> allOld = {"a_r_ratio 0.82",  // replaced, not removed, where the row gives it
                                             "vgt true", "turbine_type \"vgt\"", "vgt_min_ar 0.5", "vgt_max_ar 1.0",
                                             "vgt_actuator_time_constant 0.2", "twin_scroll true",
                                             "twin_scroll_pulse_factor 0.15", "rotor_inertia_kgm2 3e-05",
                                             "turbine_peak_efficiency 0.7", "turbine_optimal_velocity_ratio 0.65",
                                             "turbine_discharge_coefficient 0.8", "bearing_friction_viscous 2e-06",
                                             "bearing_friction_windage 2e-10"};
    const std::vector<std::string> unitOnly(allOld.begin() + 1, allOld.end());
    const Case cases[] = {
        {"variable-geometry twin-scroll unit on a V8", withTurbo("data/engines/ls3_stock.json", "turbo", oldUnit), 3,
         nullptr, "turbo", json::object(), unitOnly},
        // Each of the two units gets a gate for half the exhaust.
        {"twin-turbo V8", withTurbo("data/engines/ls3_stock.json", "twin_turbo", {{"a_r_ratio", 0.82}}), 3, nullptr,
         "twin_turbo", {{"wastegate_area_mm2", 1520.0}}, {}},
        {"twin V8 with its whole installation", withTurbo("data/engines/ls3_stock.json", "twin_turbo", everything), 3,
         nullptr, "twin_turbo", installation, unitOnly},
        {"the ECU turbo example with an old unit's turbine figures",
         withTurbo("data/examples/turbo_inline4_ecu.json", "turbo", ecuTurboSection), 12, nullptr, "turbo",
         {{"wastegate_area_mm2", 700.0}, {"wastegate_spring_psi", 5.0}}, unitOnly},
        // A row that gives no housing, wheel, speed limit or boost rating: the old unit's go, the spring stays.
        {"a row without turbine figures",
         withTurbo("data/examples/turbo_inline4_ecu.json", "turbo", ecuTurboSection), 12,
         [](Turbocharger& t) {
             t.turbine_housing_ar.reset();
             t.turbine_inducer = 0.0;
             t.turbine_trim.reset();
             t.max_rpm.reset();
             t.max_boost.reset();
         },
         "turbo", {{"wastegate_area_mm2", 700.0}, {"wastegate_spring_psi", 5.0}},
         [&] {
             std::vector<std::string> v = allOld;
             v.insert(v.end(), {"turbine_wheel_diameter_mm 62.0", "max_speed_rpm 160000.0", "turbine_trim 0.7"});
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildSelection s;
        s.turbocharger = parts.getTurbocharger(c.turbo);
        if (c.row) c.row(*s.turbocharger);

        EngineConfig e = c.engine;
        const ApplyResult r = apply(e, s);

        // The same unit on the same engine without any turbocharger.
        EngineConfig bare = c.engine;
        bare.remove("forced_induction");
        apply(bare, s);
        json expected = bare.root()["forced_induction"]["turbo"];
        expected.update(c.kept);
        EXPECT_EQ(e.root()["forced_induction"]["turbo"], expected);
        EXPECT_EQ(e.get<std::string>("forced_induction.type"), c.type);
        for (const char* section : {"forced_induction.intercooler", "ecu"}) {
            const auto* before = c.engine.findKey(section);
            const auto* after = e.findKey(section);
            ASSERT_EQ(before == nullptr, after == nullptr) << section;
            if (before != nullptr) {
                EXPECT_EQ(*after, *before) << section;
            }
        }
        for (const std::string& old : c.removed) {
            const bool replaced = old == allOld.front() && s.turbocharger->turbine_housing_ar.has_value();
            EXPECT_EQ(hasNoteBeginning(r, k + old + " removed with the replaced turbocharger"), !replaced) << old;
        }
        EXPECT_EQ(hasNoteBeginning(r, "The installation carries 2 turbochargers"),
                  std::string(c.type) == "twin_turbo")
            << (r.notes.empty() ? "" : r.notes.back());
        EXPECT_EQ(hasNoteBeginning(r, k + "wastegate_spring_psi 5 kept"), c.kept.contains("wastegate_spring_psi"));

        // The compatibility check judges the engine as the one built afresh.
        EngineConfig fresh = bare;
        fresh.createNestedKey("forced_induction.type", c.type);
        for (const auto& [member, value] : c.kept.items()) fresh.createNestedKey(k + member, value);
        EXPECT_EQ(findings(e), findings(fresh));
    }
}

// The run reads a discharge-coefficient table before flow-bench data, so a
// table left from the old head would hide the new head's flow.
TEST_F(ReplacedUnitTest, HeadSwapRemovesTheOldHeadsDischargeCoefficients) {
    const EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    EngineConfig tabled = stock;
    const json table = json::array({{{"ld", 0.05}, {"cd", 0.3}}, {{"ld", 0.15}, {"cd", 0.5}}, {{"ld", 0.3}, {"cd", 0.6}}});
    tabled.createNestedKey("valvetrain.intake_cd_table", table);
    tabled.createNestedKey("valvetrain.exhaust_cd_table", table);
    const struct {
        int head;
        const char* then;
    } cases[] = {{9, "follows this head's flow-bench data."}, {15, "follows this head's valve sizes."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        BuildSelection s;
        s.cylinderHead = parts.getCylinderHead(c.head);
        EngineConfig swapped = tabled;
        const ApplyResult r = apply(swapped, s);
        EngineConfig direct = stock;
        apply(direct, s);
        EXPECT_EQ(swapped.root(), direct.root());
        EXPECT_EQ(findings(swapped), findings(direct));
        for (const char* side : {"intake", "exhaust"}) {
            EXPECT_TRUE(hasNoteBeginning(r, std::string("valvetrain.") + side +
                                                   "_cd_table removed with the replaced head: it measured that "
                                                   "head's ports, so breathing " + c.then));
        }
    }
}

// A catalogue camshaft has one profile per valve: a switching valve train and
// the ECU's switch go with the old cams; phasing stays.
TEST_F(ReplacedUnitTest, SingleProfileCamEndsCamSwitching) {
    EngineConfig k20a = testing::loadEngine("data/examples/honda_k20a.json");
    k20a.remove("ecu.cam");  // the cases add the switch
    EngineConfig fixedCams = k20a;
    fixedCams.remove("valvetrain.vvt_type");
    const json sw = {{"engage_rpm", 5800.0}, {"disengage_rpm", 5400.0}};
    const json hiCamLambda = {{"rpm_axis", {1000, 8000}}, {"map_axis_kPa", {30, 100}}, {"values", {{0.9, 0.9}, {0.9, 0.9}}}};
    const struct {
        const char* name;
        json ecuSwitch;
        bool hiCamMap;
        const char* kind;  // the valve train kind before the apply
    } cases[] = {
        {"VTEC", nullptr, false, "VTEC"},
        {"vtec with its ECU switch", sw, false, "vtec"},
        {"VTEC with a switch and a high-cam map", sw, true, "VTEC"},
        {"VVTi phasing stays", nullptr, false, "VVTi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig e = k20a;
        e.createNestedKey("valvetrain.vvt_type", c.kind);
        if (!c.ecuSwitch.is_null()) e.createNestedKey("ecu.cam.vtec", c.ecuSwitch);
        if (c.hiCamMap) {
            e.createNestedKey("ecu.fuel.lambda_map", hiCamLambda);
            e.createNestedKey("ecu.fuel.lambda_map_hi_cam", hiCamLambda);
        }
        BuildSelection s;
        s.camshaft = parts.getCamshaft(6);
        const ApplyResult r = apply(e, s);

        const bool switching = std::string(c.kind) != "VVTi";
        EngineConfig expected = fixedCams;
        if (!switching) expected.createNestedKey("valvetrain.vvt_type", c.kind);
        if (c.hiCamMap) {
            expected.createNestedKey("ecu.fuel.lambda_map", hiCamLambda);
            expected.createNestedKey("ecu.fuel.lambda_map_hi_cam", hiCamLambda);
        }
        apply(expected, s);
        EXPECT_EQ(e.root(), expected.root());
        EXPECT_EQ(findings(e), findings(expected));
        EXPECT_EQ(hasNoteBeginning(r, std::string("valvetrain.vvt_type '") + c.kind + "' removed"), switching);
        EXPECT_EQ(hasNoteBeginning(r, "ecu.cam.vtec removed with the switching valve train"),
                  !c.ecuSwitch.is_null());
        const bool mapNamed = std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& n) {
            return n.find("ecu.fuel.lambda_map_hi_cam stay in the file") != std::string::npos;
        });
        EXPECT_EQ(mapNamed, c.hiCamMap);
    }
}

// The saved document does not depend on the order of manifold applies: a
// manifold without a plenum takes the old plenum figure (either spelling) away.
TEST_F(ReplacedUnitTest, ManifoldWithoutPlenumRemovesTheOldPlenum) {
    const EngineConfig k20a = testing::loadEngine("data/examples/honda_k20a.json");
    const auto manifold = [&](int id) {
        BuildSelection s;
        s.intakeManifold = parts.getIntakeManifold(id);
        return s;
    };
    EngineConfig viaLog = k20a;
    apply(viaLog, manifold(11));
    ASSERT_DOUBLE_EQ(viaLog.get<double>("intake_manifold.plenum_volume_L"), 5.0);
    const ApplyResult r = apply(viaLog, manifold(5));
    EngineConfig direct = k20a;
    const ApplyResult d = apply(direct, manifold(5));
    EXPECT_EQ(viaLog.root(), direct.root());
    EXPECT_EQ(direct.findKey("intake_manifold.plenum_volume_L"), nullptr);
    EXPECT_TRUE(hasNoteBeginning(r, "intake_manifold.plenum_volume_L 5.0 removed with the replaced manifold: "
                                       "individual throttle bodies have no plenum."));
    EXPECT_TRUE(hasNoteBeginning(d, "intake.plenum_volume_L 3.0 removed with the replaced manifold"));

    // A plenum manifold whose row gives no volume runs the model's default plenum.
    BuildSelection unrated = manifold(6);
    unrated.intakeManifold->plenum_volume.reset();
    EngineConfig e = k20a;
    const ApplyResult u = apply(e, unrated);
    EXPECT_EQ(e.findKey("intake.plenum_volume_L"), nullptr);
    EXPECT_TRUE(hasNoteBeginning(u, "intake.plenum_volume_L 3.0 removed with the replaced manifold: the catalogue "
                                       "gives no plenum volume for this one"));
}

}  // namespace
}  // namespace velmok::database
