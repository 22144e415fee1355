/*
 * Exercises applyBuild, which turns a selection of catalogue parts into key writes on a JSON
 * engine definition and reports them as changes and notes. Parts come from a read-only seeded
 * catalogue, and tests alter them in the selection to reach unusual rows. A typical test applies a
 * selection to the fixture's engine or to a copy of it, checks ok, then compares the reported
 * changes with what findKey returns. A refusal or a failed validation has to leave the document as
 * it was. Two further tests call the firing-order and lift-curve checks of build_mapping directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "database/build_mapping.hpp"
#include "database/compatibility_checker.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;
using nlohmann::json;

// GoogleTest builds a new fixture object for every test, so a test may apply parts straight to
// engine without affecting the next one. Within one test the writes do accumulate, which is why
// table-driven tests that succeed in applying work on a copy per case.
class ApplyBuildTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so db has to stay above parts, which is
    // constructed from it. The read-only flag makes SQLite reject an accidental write to the
    // seeded catalogue file that the tests read.
    Database db{testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY};
    PartsDatabase parts{db};
    // Four cylinders, 86 x 86 mm, 139 mm rod, 1.998 L stored.
    EngineConfig engine = testing::loadEngine("data/examples/honda_k20a.json");

    // Spells out the options so that expected notes and numbers do not depend on defaults. The
    // gasket bore of 0 is not written as such: the short-block test below finds 87 mm for an 86 mm
    // cylinder bore. Cylinder count changes are refused unless a test turns them on.
    static ApplyOptions browserOptions() {
        ApplyOptions o;
        o.gasketThicknessMm = 1.0;
        o.gasketBoreMm = 0.0;
        o.allowCylinderCountChange = false;
        return o;
    }

    // The KR20 short block and head, sized for this engine.
    BuildSelection kr20ShortBlock() {
        // These five parts together are enough for applyBuild to derive the compression ratio:
        // bore, stroke, rod length, piston height and volume, chamber volume and deck height.
        // Tests that need an incomplete or ill-fitting stack start here and reset or overwrite
        // single members.
        BuildSelection s;
        s.engineBlock = parts.getEngineBlock(1);
        s.crankshaft = parts.getCrankshaft(1);
        s.connectingRod = parts.getConnectingRod(1);
        s.piston = parts.getPiston(1);
        s.cylinderHead = parts.getCylinderHead(1);
        return s;
    }
};

// Keeps the order and any repeats of the change list. Comparing the result with a literal list
// therefore checks the order of the apply steps and that no key was written twice, not merely
// which keys were touched.
std::vector<std::string> keysOf(const ApplyResult& r) {
    std::vector<std::string> keys;
    for (const auto& c : r.changes) keys.push_back(c.key);
    return keys;
}

// Returns the first change of that key as a reference into r, so r has to outlive its use; pass a
// named result rather than a temporary. A missing key throws with its name, which GoogleTest
// reports as a failure of the running test.
const KeyChange& changeAt(const ApplyResult& r, const std::string& key) {
    for (const auto& c : r.changes) {
        if (c.key == key) return c;
    }
    throw std::runtime_error("no change of " + key);
}

// Covers the refusals decided before anything is written: wrong counts, contradictory or
// incomplete parts, and values that must not reach the document. The exact message is compared, so
// rewording one in applyBuild means changing it here too.
TEST_F(ApplyBuildTest, RefusalsChangeNothingAndCarryNoNotes) {
    // The rows are prepared before the table because its lambdas capture them by reference. Each
    // is spoiled in a single member, so the refusal can be traced to that member and not to some
    // other gap in the row.
    const auto sixCylinderBlock = parts.getEngineBlock(6);
    const auto sixCylinderCrank = parts.getCrankshaft(6);
    auto unknownBlower = parts.getSupercharger(1);
    unknownBlower->type = SuperchargerType::Unknown;
    auto roots = parts.getSupercharger(1);
    roots->displacement_ci.reset();
    auto twinScrew = parts.getSupercharger(5);
    twinScrew->displacement_ci.reset();
    auto negativeBoost = parts.getTurbocharger(1);  // a hand-edited catalogue row
    negativeBoost->max_boost = -5.0;
    // JSON has no notation for NaN, and nlohmann::json writes it out as null. Such a value would
    // look present in memory and be lost on saving, so the apply has to refuse it beforehand.
    auto nanPlenum = parts.getIntakeManifold(6);
    nanPlenum->plenum_volume = std::nan("");

    // A case receives the options as well as the selection because one of them switches
    // allowCylinderCountChange on and must still be refused for being empty. The name goes into
    // SCOPED_TRACE, so a failure inside the loop tells which row it belongs to.
    const struct {
        const char* name;
        std::function<void(BuildSelection&, ApplyOptions&)> set;
        std::string message;
    } cases[] = {
        {"empty", [](BuildSelection&, ApplyOptions&) {}, "Nothing to apply: the build selection is empty."},
        {"empty with count change allowed", [](BuildSelection&, ApplyOptions& o) { o.allowCylinderCountChange = true; },
         "Nothing to apply: the build selection is empty."},
        {"block count", [&](BuildSelection& s, ApplyOptions&) { s.engineBlock = sixCylinderBlock; },
         "Refusing to apply a 6-cylinder block to a 4-cylinder config: firing order and dependent sections would be "
         "invalidated. Set allowCylinderCountChange (and include a matching crankshaft) to override."},
        {"block count reported before crank count",
         [&](BuildSelection& s, ApplyOptions&) {
             // Both parts have six cylinders, so either count check could refuse. The expected
             // text is the block's, which fixes the order of the two checks.
             s.engineBlock = sixCylinderBlock;
             s.crankshaft = sixCylinderCrank;
         },
         "Refusing to apply a 6-cylinder block to a 4-cylinder config: firing order and dependent sections would be "
         "invalidated. Set allowCylinderCountChange (and include a matching crankshaft) to override."},
        {"crank count",
         [&](BuildSelection& s, ApplyOptions&) {
             // The four-cylinder block passes its own check, which leaves the crankshaft as the
             // part to be refused. Without this row a mismatched crankshaft could hide behind a
             // correct block.
             s.engineBlock = parts.getEngineBlock(1);
             s.crankshaft = sixCylinderCrank;
         },
         "Refusing to apply a 6-cylinder crankshaft to a 4-cylinder config. Set allowCylinderCountChange to override."},
        {"turbo and supercharger",
         [&](BuildSelection& s, ApplyOptions&) {
             // The camshaft is acceptable by itself and is there as a witness: had its step run
             // before the conflict was noticed, its valvetrain keys would show up in the
             // comparison with the original document.
             s.camshaft = parts.getCamshaft(6);
             s.turbocharger = parts.getTurbocharger(1);
             s.supercharger = parts.getSupercharger(1);
         },
         "A build cannot carry both a turbocharger and a supercharger: compound charging is not modelled."},
        {"supercharger type unknown",
         [&](BuildSelection& s, ApplyOptions&) {
             // As above, an acceptable camshaft accompanies the refused part, so a partial write
             // would be seen.
             s.camshaft = parts.getCamshaft(1);
             s.supercharger = unknownBlower;
         },
         "Supercharger row has no recognised type (roots, twin_screw or centrifugal)."},
        {"roots without displacement", [&](BuildSelection& s, ApplyOptions&) { s.supercharger = roots; },
         "Positive-displacement supercharger row carries no displacement; its boost cannot be simulated."},
        {"twin screw without displacement", [&](BuildSelection& s, ApplyOptions&) { s.supercharger = twinScrew; },
         "Positive-displacement supercharger row carries no displacement; its boost cannot be simulated."},
        {"part writing a value that is not positive",
         [&](BuildSelection& s, ApplyOptions&) { s.turbocharger = negativeBoost; },
         "Refusing to apply the turbocharger 'NB-4459': it would write forced_induction.turbo.wastegate_spring_psi "
         "as -5, which is not a positive number."},
        {"value that cannot be saved", [&](BuildSelection& s, ApplyOptions&) { s.intakeManifold = nanPlenum; },
         "Refusing to apply the build: it would write intake_manifold.plenum_volume_L as a value that is not a "
         "finite number."},
    };
    // One snapshot serves the whole table, because no case may alter engine. If one did, the
    // comparison would fail for it and also for the cases after it, so look at the first failing
    // trace.
    const json before = engine.root();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildSelection s;
        ApplyOptions o = browserOptions();
        c.set(s, o);
        // Applied to the fixture's engine itself rather than to a copy, so that the comparison
        // with before says something about the caller's object.
        const ApplyResult r = applyBuild(engine, s, o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(r.changes.empty());
        EXPECT_TRUE(r.notes.empty());
        EXPECT_EQ(engine.root(), before);
    }

    // A default-constructed config has a null root. The rod has nothing to do with the cylinder
    // count, yet the apply is refused since there is no engine to fit it to. The final null check
    // matters because nlohmann::json turns a null value into an object on a mere non-const
    // operator[] access by key.
    EngineConfig noDocument;
    BuildSelection rod;
    rod.connectingRod = parts.getConnectingRod(1);
    const ApplyResult r = applyBuild(noDocument, rod, browserOptions());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The loaded config has no cylinder count; load a complete engine configuration first.");
    EXPECT_TRUE(noDocument.root().is_null());
}

// A part is judged by what its step writes: members the apply never reads do
// not refuse a build, however the catalogue row holds them.
TEST_F(ApplyBuildTest, MembersTheApplyNeverWritesDoNotRefuseTheBuild) {
    // Three parts are given one member each that their own validate() objects to, but that has no
    // counterpart among the keys the apply writes. The build must go through, so applyBuild cannot
    // simply call validate() on the selected parts.
    BuildSelection s;
    s.crankshaft = parts.getCrankshaft(1);
    s.crankshaft->main_bearing_count = 0;
    s.camshaft = parts.getCamshaft(1);
    s.camshaft->manufacturer.clear();
    s.turbocharger = parts.getTurbocharger(1);
    s.turbocharger->compressor_trim = 95;
    // These are preconditions. If validate() stopped objecting to the altered members, the rest of
    // the test would pass without showing anything, so it aborts here instead.
    ASSERT_FALSE(s.crankshaft->validate().empty());
    ASSERT_FALSE(s.camshaft->validate().empty());
    ASSERT_FALSE(s.turbocharger->validate().empty());
    const ApplyResult r = applyBuild(engine, s, browserOptions());
    EXPECT_TRUE(r.ok) << r.message;
    // Success alone could also mean that the crankshaft was skipped; finding its stroke among the
    // changes shows that the part was applied despite the member validate() rejects.
    EXPECT_EQ(changeAt(r, "geometry.stroke_mm").value, s.crankshaft->stroke);
}

// One row of the table below: a selection together with the complete list of keys and notes it
// must yield, both in order. select gets the database as an argument, so the lambdas need no
// captures and the rows stay independent of the fixture.
struct KindCase {
    const char* name;
    std::function<void(BuildSelection&, PartsDatabase&)> select;
    std::vector<std::string> keys;
    std::vector<std::string> notes;
};

// Pins the complete output for single parts, plus the one pair whose steps interact. Adding a key
// or a note to an apply step, or moving a step, has to be matched here. The strings below are
// named because several rows share them.
TEST_F(ApplyBuildTest, EachKindWritesItsKeysAndNotesInStepOrder) {
    // The engine switches cam profiles; a catalogue camshaft has one.
    const std::string vtecGone =
        "valvetrain.vvt_type 'VTEC' removed: this camshaft has one lobe profile per valve, so the valves follow it at "
        "every speed.";
    // The switch settings are removed in two recorded changes, ecu.cam.vtec first and then
    // ecu.cam, but explained by this one note. The rows for both camshafts expect that order.
    const std::string switchGone =
        "ecu.cam.vtec removed with the switching valve train: with one cam profile there is no cam to switch.";
    const std::string noFlow =
        "This head has no flow-bench data in the catalogue: the swap changes valve sizes and count only, and "
        "breathing still comes from the engine's own model, not from measured flow for this head.";
    // Expected last for either head, since a head alone lacks the block and piston needed to
    // derive a ratio. A full short block gets the compression ratio keys instead, as the
    // short-block test shows.
    const std::string headOnly =
        "Head swap changes flow inputs only; compression ratio unchanged (add block + piston to the build to derive "
        "CR from parts).";
    const std::string pistonOnly =
        "A piston changes results only through the derived compression ratio, which needs the block and head in the "
        "same build; provenance recorded.";
    // Expected for the roots unit but not for the centrifugal one, whose boost comes from an
    // impeller curve. The drive ratio test further down also relies on this note following the
    // ones about the ratio.
    const std::string bypass =
        "No bypass valve holds the boost (the catalog carries no bypass or boost rating): a lobe or screw blower's "
        "displacement and drive ratio against the air the engine draws set it. Set "
        "forced_induction.supercharger.bypass_target_psi to fit one.";
    // Comes last for both kinds of supercharger, whatever notes about ratio and rating precede it.
    const std::string drag =
        "Catalogued parasitic drag recorded in provenance only; the model computes drive loss from the compression "
        "work.";
    // The replaced head's type sits in the loaded definition, so this note appears for a new head
    // with flow data as well as for one without. In both rows it follows the note about flow.
    const std::string headType =
        "valvetrain.head_type 'performance_4v' removed with the replaced head: where no measured flow applies, "
        "breathing follows the generic head of this one's valve count.";
    // Some figures in the rows can be checked by hand. The turbocharger's 10 psi is 68.95 kPa over
    // 101.325, giving 170.27 kPa; 8400 rpm means 70 intake strokes a second per cylinder; and
    // 0.2504 kg/s is 33 lb/min, above the rated 32. A gate of 1255 mm2 has a diameter of sqrt(4 x
    // 1255 / pi) = 40 mm. The drive ratios are midpoints, (1.8 + 2.6) / 2 = 2.2 and (3 + 3.8) / 2
    // = 3.4, and the centrifugal unit needs 40413 / 8400 = 4.811, which is 3.4 times 1.415.
    const KindCase cases[] = {
        {"block", [](BuildSelection& s, PartsDatabase& p) { s.engineBlock = p.getEngineBlock(1); },
         {"geometry.bore_mm", "geometry.stroke_mm", "build.parts.block"},
         {}},
        {"crankshaft", [](BuildSelection& s, PartsDatabase& p) { s.crankshaft = p.getCrankshaft(1); },
         {"geometry.stroke_mm", "geometry.firing_order", "build.parts.crankshaft"},
         {}},
        {"block and crankshaft: the crank's stroke alone",
         [](BuildSelection& s, PartsDatabase& p) {
             // With both parts present the stroke moves from the block step to the crankshaft
             // step: geometry.stroke_mm appears once, after the block's provenance, and a note
             // says whose figure was taken.
             s.engineBlock = p.getEngineBlock(1);
             s.crankshaft = p.getCrankshaft(1);
         },
         {"geometry.bore_mm", "build.parts.block", "geometry.stroke_mm", "geometry.firing_order",
          "build.parts.crankshaft"},
         {"Crankshaft stroke wins over the block's nominal stroke figure."}},
        {"rod", [](BuildSelection& s, PartsDatabase& p) { s.connectingRod = p.getConnectingRod(1); },
         {"geometry.connecting_rod_length_mm", "build.parts.rod"},
         {}},
        {"piston of another bore", [](BuildSelection& s, PartsDatabase& p) { s.piston = p.getPiston(2); },
         {"build.parts.piston"},
         {"Piston bore 81.000000 mm differs from the engine bore 86.000000 mm by more than 0.5 mm -- check the "
          "selection.",
          pistonOnly}},
        {"camshaft with lift curves", [](BuildSelection& s, PartsDatabase& p) { s.camshaft = p.getCamshaft(6); },
         {"valvetrain.intake_cam_duration_deg", "valvetrain.exhaust_cam_duration_deg",
          "valvetrain.lobe_separation_angle_deg", "valvetrain.intake_centerline_deg", "valvetrain.intake_valve_lift_mm",
          "valvetrain.exhaust_valve_lift_mm", "valvetrain.intake_lift_profile", "valvetrain.exhaust_lift_profile",
          "valvetrain.vvt_type", "ecu.cam.vtec", "ecu.cam", "build.parts.camshaft"},
         {vtecGone, switchGone}},
        {"camshaft with a rocker ratio", [](BuildSelection& s, PartsDatabase& p) { s.camshaft = p.getCamshaft(12); },
         {"valvetrain.intake_cam_duration_deg", "valvetrain.exhaust_cam_duration_deg",
          "valvetrain.lobe_separation_angle_deg", "valvetrain.intake_centerline_deg", "valvetrain.intake_valve_lift_mm",
          "valvetrain.exhaust_valve_lift_mm", "valvetrain.vvt_type", "ecu.cam.vtec", "ecu.cam", "build.parts.camshaft"},
         {"Rocker ratio recorded in provenance only; lift is already at-the-valve.", vtecGone, switchGone}},
        {"head without flow data", [](BuildSelection& s, PartsDatabase& p) { s.cylinderHead = p.getCylinderHead(2); },
         {"valvetrain.intake_valve_diameter_mm", "valvetrain.exhaust_valve_diameter_mm",
          "valvetrain.intake_valves_per_cylinder", "valvetrain.exhaust_valves_per_cylinder", "valvetrain.head_type",
          "build.parts.head"},
         {noFlow, headType, headOnly}},
        {"head with flow data", [](BuildSelection& s, PartsDatabase& p) { s.cylinderHead = p.getCylinderHead(1); },
         {"valvetrain.intake_valve_diameter_mm", "valvetrain.exhaust_valve_diameter_mm",
          "valvetrain.intake_valves_per_cylinder", "valvetrain.exhaust_valves_per_cylinder", "valvetrain.head_flow",
          "valvetrain.head_type", "build.parts.head"},
         {"Head flow-bench data applied (28 inH2O assumed -- the catalog does not record the test depression).",
          headType, headOnly}},
        {"turbocharger", [](BuildSelection& s, PartsDatabase& p) { s.turbocharger = p.getTurbocharger(1); },
         {"forced_induction.type", "forced_induction.turbo.a_r_ratio", "forced_induction.turbo.turbine_wheel_diameter_mm",
          "forced_induction.turbo.turbine_trim", "forced_induction.turbo.max_speed_rpm",
          "forced_induction.turbo.max_corrected_flow_lb_per_min",
          "forced_induction.turbo.wastegate_spring_psi", "forced_induction.turbo.max_pressure_ratio",
          "forced_induction.turbo.nominal_speed_rpm", "forced_induction.turbo.wastegate_area_mm2",
          "build.parts.turbocharger"},
         {"forced_induction.turbo.wastegate_spring_psi set to 10: the installation has no spring, and the model's "
          "10 psi is held to at most this turbocharger's 22 psi boost rating.",
          "Compressor map recorded in provenance only: the config's map key is a CSV file path and inline map data is "
          "not yet supported (VLM-0138).",
          "forced_induction.turbo.max_pressure_ratio set to 2.8, the highest pressure ratio of this turbocharger's "
          "catalogued map.",
          "forced_induction.turbo.nominal_speed_rpm set to 123999, where this turbocharger's 59 mm compressor wheel "
          "reaches pressure ratio 2.8 (at most its 190000 rpm maximum).",
          // 0.9 x 170.27 kPa / (287.058 x 298.15 K) x 1.998 L x 70/s = 0.2504 kg/s of air, 0.2675 kg/s of exhaust.
          "forced_induction.turbo.wastegate_area_mm2 set to 1255 (a valve of 40 mm): the installation has no "
          "wastegate, where the model would take a 400 mm2 one whatever the engine. Sized to pass, at the spring's "
          "10 psi and the 8400 rpm redline, the 0.141 kg/s of up to 0.267 kg/s of exhaust that the turbine does not "
          "need to drive its compressor, with the turbine inlet at the boost pressure; assumed: cylinders filled to "
          "90 % of the charge's density at ambient temperature, exhaust at 950 C, turbine efficiency 0.78, "
          "compressor 0.75, gate discharge coefficient 0.6.",
          "This turbocharger's rated flow of 32 lb/min is below the 33 lb/min (corrected) the engine draws at the "
          "spring's 10 psi at its 8400 rpm redline: from about 8300 rpm its compressor passes no more air, so the "
          "boost falls below the spring as the speed rises; a larger unit suits this engine."}},
        {"roots supercharger", [](BuildSelection& s, PartsDatabase& p) { s.supercharger = p.getSupercharger(1); },
         {"forced_induction.type", "forced_induction.supercharger.type", "forced_induction.supercharger.displacement_cc",
          "forced_induction.supercharger.drive_ratio", "build.parts.supercharger"},
         {"Drive ratio assumed at 2.2, the midpoint of the catalogued 1.8-2.6 range; the pulley is the builder's "
          "choice, so set it explicitly.",
          bypass, drag}},
        {"centrifugal supercharger", [](BuildSelection& s, PartsDatabase& p) { s.supercharger = p.getSupercharger(9); },
         {"forced_induction.type", "forced_induction.supercharger.type", "forced_induction.supercharger.rated_flow_cfm",
          "forced_induction.supercharger.rated_boost_psi", "forced_induction.supercharger.drive_ratio",
          "build.parts.supercharger"},
         {"Centrifugal supercharger: boost follows the model's generic speed-squared impeller curve, not this unit's "
          "compressor map (the catalog carries none).",
          "Drive ratio assumed at 3.4, the midpoint of the catalogued 3-3.8 range; the pulley is the builder's "
          "choice, so set it explicitly.",
          "forced_induction.supercharger.rated_flow_cfm set to 900 and rated_boost_psi to 10, this unit's rating: its "
          "impeller passes at most that much inlet air, its speed line falling into choke there.",
          // 60000 x sqrt(0.6805 / 1.5) = 40413 rpm of impeller at 10 psi, over the 8400 rpm redline.
          "forced_induction.supercharger.drive_ratio set to 4.811, crank to impeller: the belt's 3.4 times a step-up "
          "gear of 1.415. The catalogue gives no gear; it is taken from the unit's rating, 900 cfm at 10 psi: with "
          "the belt at 3.4 the model's impeller curve gives 10 psi at the 8400 rpm redline, as this engine never "
          "draws that flow (it would at about 18000 rpm), taking the cylinders to fill to 90 % of the charge's "
          "density. At the 8400 rpm redline it gives about 10 psi against its 10 psi rating.",
          drag}},
        {"itb manifold without plenum", [](BuildSelection& s, PartsDatabase& p) { s.intakeManifold = p.getIntakeManifold(5); },
         {"intake_manifold.runner_length_mm", "intake_manifold.runner_diameter_mm", "intake.plenum_volume_L",
          "intake_manifold.manifold_type", "build.parts.intake_manifold"},
         {"intake.plenum_volume_L 3.0 removed with the replaced manifold: individual throttle bodies have no plenum."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same untouched definition. Applying to engine directly would
        // let one row's removals, such as the head type, go missing from a later row.
        EngineConfig e = engine;
        BuildSelection s;
        c.select(s, parts);
        const ApplyResult r = applyBuild(e, s, browserOptions());
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.message.empty());
        // Keys are compared before values because a difference in order or number is the more
        // telling failure; the loop below then only has to check what each change says.
        EXPECT_EQ(keysOf(r), c.keys);
        EXPECT_EQ(r.notes, c.notes);
        // Every recorded value is now in the document; a removed key is gone.
        for (const auto& change : r.changes) {
            // findKey returns a null pointer for an absent key, which is turned into a null json
            // here. A removal is recorded with a null value, so the same comparison covers written
            // keys and removed ones.
            const auto* now = e.findKey(change.key);
            EXPECT_EQ(now ? *now : json(), change.value) << change.key;
        }
    }
}

// Looks at values, their JSON types and the previous entries, which the key lists above leave
// open. Five parts of different kinds go in together, so it also shows that their steps do not
// disturb one another.
TEST_F(ApplyBuildTest, ValuesAreCatalogueFiguresInTheirJsonTypes) {
    BuildSelection s;
    s.crankshaft = parts.getCrankshaft(1);
    s.cylinderHead = parts.getCylinderHead(14);  // five valves: three intake, two exhaust
    s.camshaft = parts.getCamshaft(6);
    s.turbocharger = parts.getTurbocharger(1);
    s.intakeManifold = parts.getIntakeManifold(2);
    const ApplyResult r = applyBuild(engine, s, browserOptions());
    ASSERT_TRUE(r.ok) << r.message;

    // The catalogue holds the firing order as text; the document gets an array of integers. The
    // previous value is already the same array, and the change is recorded all the same.
    EXPECT_EQ(changeAt(r, "geometry.firing_order").value, json::parse("[1, 3, 4, 2]"));
    EXPECT_EQ(changeAt(r, "geometry.firing_order").previous, json::parse("[1, 3, 4, 2]"));
    // The type needs its own check, because nlohmann::json treats 86 and 86.0 as equal and a
    // comparison of values would not notice an integer.
    EXPECT_TRUE(changeAt(r, "geometry.stroke_mm").value.is_number_float());
    const json intakeValves = changeAt(r, "valvetrain.intake_valves_per_cylinder").value;
    // Valve counts must be integers for the same reason in reverse: 3.0 would pass the comparison
    // with 3 below.
    EXPECT_TRUE(intakeValves.is_number_integer());
    EXPECT_EQ(intakeValves, 3);
    EXPECT_EQ(changeAt(r, "valvetrain.exhaust_valves_per_cylinder").value, 2);
    EXPECT_EQ(changeAt(r, "valvetrain.intake_valves_per_cylinder").previous, 2);
    // The head without flow data still writes no head_flow.
    EXPECT_EQ(engine.findKey("valvetrain.head_flow"), nullptr);

    // Turbine trim is a percentage in the catalogue and a fraction in the document, so 79 becomes
    // 79 / 100 = 0.79. Written unconverted it would be a hundred times too large.
    const json trim = changeAt(r, "forced_induction.turbo.turbine_trim").value;
    EXPECT_TRUE(trim.is_number_float());
    EXPECT_DOUBLE_EQ(trim.get<double>(), 0.79);  // the catalogue's 79 % as an area ratio
    EXPECT_DOUBLE_EQ(changeAt(r, "forced_induction.turbo.max_speed_rpm").value.get<double>(), 190000.0);
    // A null previous value means that the key did not exist: the engine had no forced induction
    // before this apply.
    EXPECT_TRUE(changeAt(r, "forced_induction.type").previous.is_null());
    EXPECT_EQ(changeAt(r, "forced_induction.type").value, "turbo");
    EXPECT_EQ(changeAt(r, "intake_manifold.manifold_type").value, "plenum");
    // Provenance identifies the part by id, manufacturer and model and nothing more. Because whole
    // objects are compared, an extra member would fail here.
    EXPECT_EQ(changeAt(r, "build.parts.turbocharger").value,
              json::parse(R"({"id": 1, "manufacturer": "Norrland Boost", "model": "NB-4459"})"));
    EXPECT_EQ(changeAt(r, "valvetrain.intake_lift_profile").value.size(), 13u);

    // Writing a key to the value it already had is still a change.
    EXPECT_EQ(changeAt(r, "geometry.stroke_mm").previous, changeAt(r, "geometry.stroke_mm").value);
}

// Follows a complete short block from part figures to the final ratio: first the keys and their
// order, then the derived values, and last the ratio that EngineConfig computes from them.
TEST_F(ApplyBuildTest, ShortBlockWritesTheCompressionRatioKeysWithThePistonToDeckClearance) {
    const ApplyResult r = applyBuild(engine, kr20ShortBlock(), browserOptions());
    ASSERT_TRUE(r.ok) << r.message;
    const std::string p = "geometry.compression_ratio_from_parts.";
    const std::vector<std::string> keys = keysOf(r);
    // The ratio keys close the list because they are derived after the parts' own steps. A
    // displacement write would come later still, but 86 x 86 mm with four cylinders still rounds
    // to the stored 1.998 L, so none follows here.
    const std::vector<std::string> tail(keys.end() - 7, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{p + "bore_mm", p + "stroke_mm", p + "head_chamber_cc",
                                              p + "piston_dish_dome_cc", p + "gasket_thickness_mm",
                                              p + "gasket_bore_mm", p + "deck_height_mm"}));
    // 212 mm deck - (43 + 139 + 29.8) mm stack.
    EXPECT_NEAR(engine.get<double>(p + "deck_height_mm"), 0.2, 1e-9);
    // The options passed a gasket bore of 0, so the apply chose one itself: 1 mm more than the 86
    // mm cylinder bore. The note checked below reports the assumption.
    EXPECT_DOUBLE_EQ(engine.get<double>(p + "gasket_bore_mm"), 87.0);
    // The sign matters: a negative figure takes volume away from the clearance, as the 50 - 7 in
    // the sum below shows. Reversing it would lower the ratio noticeably.
    EXPECT_DOUBLE_EQ(engine.get<double>(p + "piston_dish_dome_cc"), -7.0);
    EXPECT_EQ(r.notes.back(), "Gasket 1.000000 mm x 87.000000 mm bore assumed (no gasket data in the catalog).");

    // The compression ratio now follows from the parts: swept over clearance volume.
    const double swept = 0.7853981633974483 * 8.6 * 8.6 * 8.6;
    // Lengths are in centimetres so that volumes come out in cc: the 0.2 mm deck is 0.02 and the 1
    // mm gasket 0.1. The two discs add 7.106 cc to 50 - 7, giving 50.106 cc. With 499.56 cc swept,
    // the ratio is about 10.97.
    const double clearance = 0.7853981633974483 * (8.6 * 8.6 * 0.02 + 8.7 * 8.7 * 0.1) + 50.0 - 7.0;
    EXPECT_NEAR(engine.getCompressionRatio(), (swept + clearance) / clearance, 1e-9);
}

// Goes through the three outcomes of the deck calculation in turn: a piston above the deck, a
// stack completed from the engine's own figures, and a block without a deck height. It also
// applies one build over another, to show that no figure from the earlier build survives.
TEST_F(ApplyBuildTest, DeckClearanceClampsAboveTheDeckAndAssumesZeroDeckWithoutTheStackFigures) {
    // 200 mm deck with a 90 mm stroke, 140 mm rod and 20 mm compression height: 5 mm proud.
    BuildSelection s = kr20ShortBlock();
    // The stack is half the stroke plus rod plus compression height, 45 + 140 + 20 = 205 mm,
    // against a 200 mm deck. Block and crankshaft both get the 90 mm stroke, so the outcome does
    // not hinge on which of them wins.
    s.engineBlock->deck_height = 200.0;
    s.engineBlock->stroke = 90.0;
    s.crankshaft->stroke = 90.0;
    s.connectingRod->center_to_center_length = 140.0;
    s.piston->compression_height = 20.0;
    EngineConfig proud = engine;
    const ApplyResult r = applyBuild(proud, s, browserOptions());
    EXPECT_EQ(r.notes.back(),
              "StaticCompressionRatioCalculator: the rotating assembly puts the piston 5.000000 mm above the deck; "
              "verify the stack -- clearance clamped to 0 for the CR calculation.");
    EXPECT_EQ(changeAt(r, "geometry.compression_ratio_from_parts.deck_height_mm").value, 0.0);
    // The compression ratio takes the clamped 0, but the compatibility check
    // judges the real protrusion: parts that do not fit are critical, never
    // "very tight".
    ASSERT_TRUE(r.ok) << r.message;
    // The signed clearance is stored under a key of its own next to the clamped one. The ratio
    // needs a value that is not negative, while the compatibility check would otherwise see 0 and
    // miss the 5 mm of protrusion.
    EXPECT_DOUBLE_EQ(proud.get<double>(kStackDeckClearanceKey), -5.0);
    // Runs the check anew on each call, so it reflects the config as it is at that moment. When
    // there is no such finding, a default issue comes back, whose message does not contain the
    // text searched for below.
    const auto deckFinding = [](const EngineConfig& e) {
        for (const auto& issue : CompatibilityChecker::check(e).issues) {
            if (issue.category == "Deck Height Stack") return issue;
        }
        return CompatibilityIssue{};
    };
    EXPECT_EQ(deckFinding(proud).severity, 2);
    EXPECT_NE(deckFinding(proud).message.find("Deck clearance -5.000 mm indicates severe piston protrusion"),
              std::string::npos)
        << deckFinding(proud).message;
    // A stack that fits, applied afterwards, takes the record away with the protrusion.
    const ApplyResult fits = applyBuild(proud, kr20ShortBlock(), browserOptions());
    // proud still carries the -5 record when the fitting stack is applied. Were the key not
    // removed, the finding below would go on reporting a protrusion for parts that now fit.
    ASSERT_TRUE(fits.ok) << fits.message;
    EXPECT_EQ(proud.findKey(kStackDeckClearanceKey), nullptr);
    EXPECT_NE(deckFinding(proud).message.find("0.200 mm is very tight"), std::string::npos);

    // Without crankshaft and rod the stack is the engine's own stroke and rod
    // (86 and 139 mm): 212 - (43 + 139 + 29.8) = 0.2 mm, as with them.
    BuildSelection noCrankOrRod = kr20ShortBlock();
    // Leaving these two out does not make the stack unknown, because the definition supplies
    // stroke and rod length. The deck height and compression height have no such fallback in this
    // test and still come from the selected block and piston.
    noCrankOrRod.crankshaft.reset();
    noCrankOrRod.connectingRod.reset();
    EngineConfig ownStack = engine;
    ASSERT_TRUE(applyBuild(ownStack, noCrankOrRod, browserOptions()).ok);
    EXPECT_NEAR(ownStack.get<double>("geometry.compression_ratio_from_parts.deck_height_mm"), 0.2, 1e-12);

    // A block whose deck height the catalogue does not give: nothing to compute from.
    BuildSelection noStack = kr20ShortBlock();
    noStack.engineBlock->deck_height.reset();
    EngineConfig zeroDeck = engine;
    const ApplyResult z = applyBuild(zeroDeck, noStack, browserOptions());
    ASSERT_TRUE(z.ok) << z.message;
    EXPECT_EQ(z.notes.back(),
              "Zero-deck assumed for the CR calculation (add crank + rod to the build to compute the real "
              "piston-to-deck clearance).");
    // The clearance was not computed: the key stays out (zero deck is the
    // compression ratio's own default) and the deck and quench findings stay
    // silent; a full build's computed clearance keeps them.
    EXPECT_EQ(zeroDeck.findKey("geometry.compression_ratio_from_parts.deck_height_mm"), nullptr);
    // The other ratio keys are written even though the clearance is unknown. Only the deck height
    // stays out, so an assumed zero cannot be mistaken for a measured one.
    EXPECT_DOUBLE_EQ(zeroDeck.get<double>("geometry.compression_ratio_from_parts.stroke_mm"), 86.0);
    // Collects the category of every finding, with repeats, so that the counts below can tell a
    // silent check from one that reports once.
    const auto categories = [](const EngineConfig& e) {
        std::vector<std::string> out;
        for (const auto& issue : CompatibilityChecker::check(e).issues) out.push_back(issue.category);
        return out;
    };
    // An assumed zero deck must not raise a warning about tight clearance, as nobody has measured
    // it. The quench figure is likewise left at 0.0 rather than being built from the assumption.
    const auto partial = categories(zeroDeck);
    EXPECT_EQ(std::count(partial.begin(), partial.end(), "Deck Height Stack"), 0);
    EXPECT_EQ(std::count(partial.begin(), partial.end(), "Quench Clearance"), 0);
    EXPECT_EQ(CompatibilityChecker::check(zeroDeck).quenchClearanceMm, 0.0);
    // Applied over a full build, the assumed figure does not keep the old computed one.
    EngineConfig fullThenPartial = engine;
    // Establishes the older, computed clearance first. The finding counted below confirms that it
    // is really there, so its later disappearance means something.
    ASSERT_TRUE(applyBuild(fullThenPartial, kr20ShortBlock(), browserOptions()).ok);
    const auto full = categories(fullThenPartial);
    EXPECT_EQ(std::count(full.begin(), full.end(), "Deck Height Stack"), 1);  // 0.2 mm: very tight
    const ApplyResult again = applyBuild(fullThenPartial, noStack, browserOptions());
    ASSERT_TRUE(again.ok) << again.message;
    // The removal is listed as a change with a null value, so a preview can show it and replaying
    // the list reproduces it.
    EXPECT_TRUE(changeAt(again, "geometry.compression_ratio_from_parts.deck_height_mm").value.is_null());
    EXPECT_EQ(fullThenPartial.findKey("geometry.compression_ratio_from_parts.deck_height_mm"), nullptr);
}

// The parser returns an empty list for text it cannot read and does not check the order against an
// engine; the cylinder count is compared later, in the apply step, as the next test shows.
TEST(BuildMapping, FiringOrderText) {
    using build_mapping::parseFiringOrder;
    EXPECT_EQ(parseFiringOrder("1-3-4-2"), (std::vector<int>{1, 3, 4, 2}));
    // A dash at the very end adds no member, whereas an empty member in the middle makes the whole
    // text unreadable, as in the double dash below.
    EXPECT_EQ(parseFiringOrder("1-3-4-2-"), (std::vector<int>{1, 3, 4, 2}));
    // Each member is read as a leading integer: a space or plus sign in front and stray characters
    // behind are ignored, so +3 gives 3 and 4x gives 4.
    EXPECT_EQ(parseFiringOrder(" 1-+3-4x-2"), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_TRUE(parseFiringOrder("1--3-4-2").empty());
    EXPECT_TRUE(parseFiringOrder("A-B-C-D").empty());
    // The middle number exceeds the range of a 32-bit int. It must lead to an empty result,
    // neither a wrapped value nor an exception that escapes.
    EXPECT_TRUE(parseFiringOrder("1-99999999999-3").empty());
}

// The three texts fail in different ways: two cannot be parsed and one parses to three entries for
// four cylinders. Each gives the same note, the stroke is still written, and the engine keeps the
// order it had.
TEST_F(ApplyBuildTest, FiringOrderThatDoesNotFitIsANoteNotAWrite) {
    for (const char* text : {"1--3-4-2", "1-3-4", "A-B-C-D"}) {
        SCOPED_TRACE(text);
        BuildSelection s;
        s.crankshaft = parts.getCrankshaft(1);
        s.crankshaft->firing_order = text;
        EngineConfig e = engine;
        const ApplyResult r = applyBuild(e, s, browserOptions());
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(keysOf(r), (std::vector<std::string>{"geometry.stroke_mm", "build.parts.crankshaft"}));
        EXPECT_EQ(r.notes,
                  std::vector<std::string>{std::string("Crankshaft firing order '") + text +
                                           "' does not match the cylinder count; skipped."});
    }
}

TEST(BuildMapping, LiftProfileShape) {
    using build_mapping::lobeArraySuitsProfileKey;
    // The accepted rows mark the limits: five points are enough and exactly -180 and 180 are
    // allowed, while the two sides of the lobe need not match (5.5 against 5). Each refused row
    // breaks the first one in a single respect, and the last two are not arrays at all, which must
    // yield false rather than throw.
    const struct {
        const char* text;
        bool suits;
    } cases[] = {
        {"[[-90,0],[-45,5],[0,10],[45,5],[90,0]]", true},
        {"[[-180,0],[-45,5.5],[0,10],[45,5],[180,0]]", true},
        {"[[-90,0],[-45,5],[0,10],[90,0]]", false},           // four points
        {"[[-90,0],[-45,5],[-45,10],[45,5],[90,0]]", false},  // repeated angle
        {"[[-90,0],[-45,5],[0,10],[45,5],[181,0]]", false},   // beyond 180
        {"[[-90,0],[-45,-1],[0,10],[45,5],[90,0]]", false},   // negative lift
        {"[[-90,0],[-45,5],[0,10],[45,5],[90,0,1]]", false},  // three members
        {"[[-90,0],[-45,5],[0,\"x\"],[45,5],[90,0]]", false},
        {"{\"a\": 1}", false},
        {"12", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lobeArraySuitsProfileKey(json::parse(c.text)), c.suits) << c.text;
}

// Intake and exhaust curves are judged separately, and a curve that does not suit is left out
// without refusing the camshaft.
TEST_F(ApplyBuildTest, LiftCurvesWriteOnlyTheSuitableProfile) {
    // The two curves differ by one point, five against four, which is the smallest difference that
    // decides whether a profile is written.
    const std::string good = "[[-90,0],[-45,5],[0,10],[45,5],[90,0]]";
    const std::string shortOne = "[[-90,0],[-45,5],[0,10],[90,0]]";
    const std::string skipped =
        "Camshaft lift-curve data present but not in the lobe-relative shape the lift-profile keys require; skipped "
        "(scalar lift still applied).";
    // The note is expected when no profile at all could be written. In the third row the intake
    // curve is unsuitable but the exhaust one is used, and no note appears.
    const struct {
        std::string curves;
        bool intake, exhaust;
        bool note;
    } cases[] = {
        {R"({"intake":)" + shortOne + "}", false, false, true},
        {R"({"intake":)" + good + "}", true, false, false},
        {R"({"intake":)" + shortOne + R"(,"exhaust":)" + good + "}", false, true, false},
        {"not json", false, false, true},
        {"[1, 2]", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curves);
        BuildSelection s;
        s.camshaft = parts.getCamshaft(8);
        // Replaces the row's curve text, so the result depends on the case alone. The camshaft's
        // scalar lift stays as catalogued and can still be applied.
        s.camshaft->lift_curve_data_json = c.curves;
        EngineConfig e = engine;
        const ApplyResult r = applyBuild(e, s, browserOptions());
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(e.findKey("valvetrain.intake_lift_profile") != nullptr, c.intake);
        EXPECT_EQ(e.findKey("valvetrain.exhaust_lift_profile") != nullptr, c.exhaust);
        // Counts exact matches rather than comparing the whole list, as this camshaft brings other
        // notes along. The expected 1 also rules out one note per curve.
        EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), skipped), c.note ? 1 : 0);
    }
}

// Applies heads one after another to the same engine. Flow measured on the old head would be wrong
// for the new one, so a head without data has to remove it instead of leaving the key alone.
TEST_F(ApplyBuildTest, HeadWithoutFlowDataRemovesTheOldHeadsFlow) {
    BuildSelection withFlow;
    withFlow.cylinderHead = parts.getCylinderHead(1);
    ASSERT_TRUE(applyBuild(engine, withFlow, browserOptions()).ok);
    // Takes a copy, not the pointer: the next apply removes the key, after which the pointer could
    // no longer be used.
    const json oldFlow = *engine.findKey("valvetrain.head_flow");
    EXPECT_EQ(oldFlow.at("test_pressure_inH2O"), 28.0);
    EXPECT_EQ(oldFlow.at("intake").size(), 6u);

    BuildSelection without;
    without.cylinderHead = parts.getCylinderHead(2);
    const ApplyResult r = applyBuild(engine, without, browserOptions());
    ASSERT_TRUE(r.ok) << r.message;
    // The old table is kept as the previous value, so the report still holds what was lost, while
    // the null value marks the removal.
    const KeyChange& removal = changeAt(r, "valvetrain.head_flow");
    EXPECT_EQ(removal.previous, oldFlow);
    EXPECT_TRUE(removal.value.is_null());
    EXPECT_EQ(engine.findKey("valvetrain.head_flow"), nullptr);

    // Text that is not JSON is treated like missing data, with a note of its own at the front of
    // the list.
    BuildSelection garbled;
    garbled.cylinderHead = parts.getCylinderHead(2);
    garbled.cylinderHead->flow_data_json = "{broken";
    EXPECT_EQ(applyBuild(engine, garbled, browserOptions()).notes.front(),
              "Head flow data present but unparseable; skipped.");
}

// Shows where the drive ratio comes from: the caller's choice if there is one, otherwise the
// middle of the catalogued pulley range.
TEST_F(ApplyBuildTest, SuperchargerDriveRatio) {
    auto blower = parts.getSupercharger(7);  // twin-screw, 80 ci
    // Round limits in place of the row's own make the midpoint easy to follow: (2 + 3) / 2 = 2.5.
    blower->pulley_ratio_min = 2.0;
    blower->pulley_ratio_max = 3.0;
    const std::string noRange = "Supercharger row carries no pulley range; the model's default drive ratio applies.";
    // A choice outside the range is reported but respected, so 3.5 is written. A choice of 0 is
    // reported too, but cannot serve as a ratio: nothing is written, and a second note says that
    // the model's default applies.
    const struct {
        std::optional<double> chosen;
        std::optional<double> written;
        std::vector<std::string> notes;  // ahead of the bypass note
    } cases[] = {
        {std::nullopt, 2.5,
         {"Drive ratio assumed at 2.5, the midpoint of the catalogued 2-3 range; the pulley is the builder's choice, "
          "so set it explicitly."}},
        {3.5, 3.5, {"Drive ratio 3.5 is outside this unit's catalogued range (2-3)."}},
        {2.25, 2.25, {}},
        {0.0, std::nullopt, {"Drive ratio 0 is outside this unit's catalogued range (2-3).", noRange}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or(-1));
        BuildSelection s;
        s.supercharger = blower;
        ApplyOptions o = browserOptions();
        o.superchargerDriveRatio = c.chosen;
        EngineConfig e = engine;
        const ApplyResult r = applyBuild(e, s, o);
        ASSERT_TRUE(r.ok) << r.message;
        const auto* ratio = e.findKey("forced_induction.supercharger.drive_ratio");
        // Has to be an ASSERT, since the pointer is dereferenced just below when a value is
        // expected.
        ASSERT_EQ(ratio != nullptr, c.written.has_value());
        if (c.written) {
            EXPECT_DOUBLE_EQ(ratio->get<double>(), *c.written);
        }
        // At least one more note, the one about the bypass, must follow the expected ones. The
        // check also keeps the iterator range and the index below within the list.
        ASSERT_GT(r.notes.size(), c.notes.size());
        EXPECT_EQ(std::vector<std::string>(r.notes.begin(), r.notes.begin() + c.notes.size()), c.notes);
        // rfind with position 0 can match at the start of the string only, so the result 0 means
        // that the note begins with this text.
        EXPECT_EQ(r.notes[c.notes.size()].rfind("No bypass valve holds the boost", 0), 0u);
        // 80 cubic inches, 1310.96512 cc, written to the hundredth.
        EXPECT_EQ(e.get<double>("forced_induction.supercharger.displacement_cc"), 1310.97);
    }
}

// The stored displacement is a derived figure. It is corrected when it disagrees with bore, stroke
// and cylinder count, left alone when it agrees, and not added when the definition has none.
TEST_F(ApplyBuildTest, StoredDisplacementFollowsTheGeometry) {
    BuildSelection cam;
    cam.camshaft = parts.getCamshaft(6);

    // 86 x 86 mm x 4 gives 1.99825 L, stored as 1.998.
    EngineConfig stale = engine;
    // The camshaft touches neither bore nor stroke, so the correction here is caused by the stale
    // figure alone. It is also the last change, after the camshaft's own.
    stale.createNestedKey("geometry.displacement_L", 1.999);
    const ApplyResult r = applyBuild(stale, cam, browserOptions());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.changes.back().key, "geometry.displacement_L");
    EXPECT_EQ(r.changes.back().previous, 1.999);
    EXPECT_EQ(r.changes.back().value, 1.998);

    EngineConfig current = engine;
    // Unlike a part's keys, which are recorded even when the value stays the same, an already
    // correct displacement produces no change.
    EXPECT_NE(keysOf(applyBuild(current, cam, browserOptions())).back(), "geometry.displacement_L");

    EngineConfig without = engine;
    without.remove("geometry.displacement_L");
    ASSERT_TRUE(applyBuild(without, cam, browserOptions()).ok);
    EXPECT_EQ(without.findKey("geometry.displacement_L"), nullptr);

    // A smaller bore moves the stored figure with it: 81 x 86 x 4 = 1.77265 L.
    BuildSelection bore;
    bore.engineBlock = parts.getEngineBlock(1);
    // Altering the bore alone keeps the 86 mm stroke; the 1.77265 L is then stored to three
    // decimals as 1.773.
    bore.engineBlock->bore = 81.0;
    EngineConfig rebored = engine;
    ASSERT_TRUE(applyBuild(rebored, bore, browserOptions()).ok);
    EXPECT_DOUBLE_EQ(rebored.get<double>("geometry.displacement_L"), 1.773);
}

// A six-cylinder block let through on a four-cylinder engine keeps its
// four-entry firing order, which validation refuses: nothing may change.
TEST_F(ApplyBuildTest, FailedValidationLeavesTheDefinitionByteIdentical) {
    testing::TempDir dir;
    const auto beforeFile = dir.path() / "before.json";
    const auto afterFile = dir.path() / "after.json";
    engine.saveToFile(beforeFile.string());

    BuildSelection s;
    // There is no six-cylinder crankshaft here to bring a matching firing order. The camshaft and
    // head would be acceptable, so their writes are what has to be undone along with the block's.
    s.engineBlock = parts.getEngineBlock(6);
    s.camshaft = parts.getCamshaft(6);
    s.cylinderHead = parts.getCylinderHead(1);
    ApplyOptions o = browserOptions();
    o.allowCylinderCountChange = true;

    // The failure is provoked on a copy as well: a preview must predict a refused apply just as
    // exactly as a successful one.
    EngineConfig preview = engine;
    const ApplyResult previewed = applyBuild(preview, s, o);
    const ApplyResult r = applyBuild(engine, s, o);
    EXPECT_FALSE(r.ok);
    // The first letter is left out so that the test accepts the phrase with or without a capital.
    EXPECT_NE(r.message.find("iring order"), std::string::npos) << r.message;
    EXPECT_TRUE(r.changes.empty());
    // A build that fails in validation keeps the notes gathered on the way, unlike the early
    // refusals, which carry none. The change list is emptied, because nothing in it took effect.
    EXPECT_EQ(r.notes.front(), "Cylinder count changed; validate() arbitrates the firing order and dependent sections.");
    EXPECT_EQ(r, previewed);

    engine.saveToFile(afterFile.string());
    // Comparing file contents is stricter than comparing roots: 4 and 4.0 are equal as
    // nlohmann::json values but are written differently.
    EXPECT_EQ(testing::readFile(afterFile), testing::readFile(beforeFile));
    EXPECT_EQ(preview.root(), engine.root());
}

// A caller can preview by applying to a copy. That holds only if the result depends on nothing but
// the definition, the selection and the options, so both whole results and both documents are
// compared.
TEST_F(ApplyBuildTest, PreviewOnACopyPredictsTheApplyExactly) {
    BuildSelection s = kr20ShortBlock();
    s.camshaft = parts.getCamshaft(6);
    s.turbocharger = parts.getTurbocharger(12);
    s.intakeManifold = parts.getIntakeManifold(6);

    EngineConfig copy = engine;
    const ApplyResult preview = applyBuild(copy, s, browserOptions());
    const ApplyResult applied = applyBuild(engine, s, browserOptions());
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(applied, preview);
    EXPECT_EQ(engine.root(), copy.root());

    // Replaying the changes on the original document gives the applied one,
    // so the list holds every write and nothing else.
    EngineConfig replay = testing::loadEngine("data/examples/honda_k20a.json");
    // The list is replayed in order, and each previous value is checked against the document as it
    // stands just before that step. A key changed twice would thus have to name the intermediate
    // value.
    for (const auto& c : applied.changes) {
        EXPECT_EQ(replay.findKey(c.key) ? *replay.findKey(c.key) : json(), c.previous) << c.key;
        // A null value stands for a removal. Writing null instead would leave the key in place and
        // make the final comparison fail.
        if (c.value.is_null()) {
            replay.remove(c.key);
        } else {
            replay.createNestedKey(c.key, c.value);
        }
    }
    EXPECT_EQ(replay.root(), engine.root());
    // The ambient settings are not the build's to change.
    EXPECT_EQ(engine.correction_standard, copy.correction_standard);
}

}  // namespace
}  // namespace velmok::database

namespace velmok::database {
namespace {

// A block of another arrangement makes an engine of that arrangement; one of
// the engine's own arrangement leaves the layout alone.
TEST_F(ApplyBuildTest, BlockSetsTheCylinderLayout) {
    // In contrast to the failed validation above, the eight-cylinder block comes with its
    // crankshaft, which supplies a firing order of the right length, so the changed cylinder count
    // passes.
    BuildSelection v8;
    v8.engineBlock = parts.getEngineBlock(8);
    v8.crankshaft = parts.getCrankshaft(8);
    ApplyOptions o = browserOptions();
    o.allowCylinderCountChange = true;
    const ApplyResult r = applyBuild(engine, v8, o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(engine.getCylinderCount(), 8);
    EXPECT_EQ(engine.getLayoutString(), "v");
    EXPECT_EQ(changeAt(r, "geometry.layout").value, "v");

    // Loaded afresh, because engine has become an eight-cylinder by now and would refuse the
    // four-cylinder block.
    EngineConfig k20 = testing::loadEngine("data/examples/honda_k20a.json");
    BuildSelection inline4;
    inline4.engineBlock = parts.getEngineBlock(1);
    const ApplyResult same = applyBuild(k20, inline4, browserOptions());
    ASSERT_TRUE(same.ok) << same.message;
    const auto keys = keysOf(same);
    // The key must be missing from the list altogether. Recording the layout with its old value,
    // as the stroke is recorded, would count as a failure here.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "geometry.layout"), keys.end());
}

}  // namespace
}  // namespace velmok::database
