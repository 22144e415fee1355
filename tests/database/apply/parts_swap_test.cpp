// Applying parts over an engine that already carries a build: what the
// configuration holds afterwards must describe the engine the parts make.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "database/compatibility_checker.hpp"
#include "dyno/dyno_engine_adapter.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;

constexpr double kQuarterPi = 0.7853981633974483;

class PartsSwapTest : public ::testing::Test {
protected:
    Database db{testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY};
    PartsDatabase parts{db};

    static ApplyOptions browserOptions() {
        ApplyOptions o;
        o.gasketThicknessMm = 1.0;
        o.gasketBoreMm = 0.0;
        return o;
    }

    // The stock LS3 with the AX short block, Cathedral head and Stage 2 cam:
    // 103.25 x 92 mm, deck clearance 234.7 - (46 + 154.9 + 33.6) = 0.2 mm,
    // 68 cc chamber, 3 cc dish, 1.0 mm x 104.25 mm gasket.
    EngineConfig axBuiltLs3() {
        EngineConfig e = testing::loadEngine("data/engines/ls3_stock.json");
        BuildSelection s;
        s.engineBlock = parts.getEngineBlock(9);
        s.crankshaft = parts.getCrankshaft(9);
        s.connectingRod = parts.getConnectingRod(9);
        s.piston = parts.getPiston(9);
        s.cylinderHead = parts.getCylinderHead(9);
        s.camshaft = parts.getCamshaft(3);
        const ApplyResult r = applyBuild(e, s, browserOptions());
        EXPECT_TRUE(r.ok) << r.message;
        return e;
    }

    ApplyResult apply(EngineConfig& e, const std::function<void(BuildSelection&)>& select) {
        BuildSelection s;
        select(s);
        ApplyResult r = applyBuild(e, s, browserOptions());
        EXPECT_TRUE(r.ok) << r.message;
        return r;
    }
};

bool hasNoteStartingWith(const ApplyResult& r, const std::string& head) {
    return std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.rfind(head, 0) == 0; });
}

std::vector<CompatibilityIssue> findingsOf(const EngineConfig& e, const std::vector<std::string>& categories) {
    std::vector<CompatibilityIssue> out;
    for (const auto& issue : CompatibilityChecker::check(e).issues) {
        if (std::find(categories.begin(), categories.end(), issue.category) != categories.end()) out.push_back(issue);
    }
    return out;
}

double partsKey(const EngineConfig& e, const std::string& key) {
    return e.get<double>("geometry.compression_ratio_from_parts." + key);
}

// Each partial apply leaves the compression-ratio block describing the engine
// the configuration holds, and the ratio follows it (swept volume over the
// clearance volume above the piston, cc, one cylinder).
TEST_F(PartsSwapTest, PartialAppliesKeepTheCompressionStackTrue) {
    const EngineConfig built = axBuiltLs3();
    // Swept pi/4 x 10.325^2 x 9.2 = 770.296 cc; clearance pi/4 x 10.325^2 x
    // 0.02 + 68 + 3 + pi/4 x 10.425^2 x 0.1 = 81.210 cc; (770.296 + 81.210) /
    // 81.210 = 10.485.
    ASSERT_NEAR(built.getCompressionRatio(), 10.485, 0.001);

    // The 101.6 mm stroker crank alone: the piston rises (101.6 - 92) / 2 =
    // 4.8 mm, so the 0.2 mm clearance becomes -4.6 mm, the stack
    // 50.8 + 154.9 + 33.6 = 239.3 mm against the 234.7 mm deck. The ratio takes
    // the clamped 0: swept pi/4 x 10.325^2 x 10.16 = 850.675 cc, clearance
    // 68 + 3 + 8.536 = 79.536 cc, 930.211 / 79.536 = 11.696.
    EngineConfig stroker = built;
    const ApplyResult crank = apply(stroker, [&](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(10); });
    EXPECT_DOUBLE_EQ(partsKey(stroker, "stroke_mm"), 101.6);
    EXPECT_EQ(partsKey(stroker, "deck_height_mm"), 0.0);
    EXPECT_NEAR(stroker.get<double>(kStackDeckClearanceKey), -4.6, 1e-9);
    EXPECT_NEAR(stroker.getCompressionRatio(), 11.696, 0.001);
    EXPECT_TRUE(hasNoteStartingWith(crank, "StaticCompressionRatioCalculator: the rotating assembly puts the piston "
                                           "4.600000 mm above the deck"));
    EXPECT_TRUE(hasNoteStartingWith(crank, "Compression ratio from parts now 11.6955:1 (was 10.4852:1)."));
    const auto deck = findingsOf(stroker, {"Deck Height Stack"});
    ASSERT_EQ(deck.size(), 1u);
    EXPECT_EQ(deck[0].severity, 2);
    EXPECT_EQ(deck[0].message.rfind("Deck clearance -4.600 mm indicates severe piston protrusion", 0), 0u)
        << deck[0].message;

    // The 84 cc hemi head alone: clearance 84 + 3 + 1.675 + 8.536 = 97.210 cc,
    // (770.296 + 97.210) / 97.210 = 8.924.
    EngineConfig hemi = built;
    const ApplyResult head = apply(hemi, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(15); });
    EXPECT_DOUBLE_EQ(partsKey(hemi, "head_chamber_cc"), 84.0);
    EXPECT_NEAR(hemi.getCompressionRatio(), 8.924, 0.001);
    EXPECT_FALSE(hasNoteStartingWith(head, "Head swap changes flow inputs only"));

    // The 104.8 mm block alone on the fitted 92 mm crank: the stroke stays,
    // the gasket bore assumed from the old bore follows (105.8 mm), and the
    // clearance comes from its own 234.7 mm deck and the fitted stack. Swept
    // pi/4 x 10.48^2 x 9.2 = 793.597 cc; clearance pi/4 x 10.48^2 x 0.02 + 68 +
    // 3 + pi/4 x 10.58^2 x 0.1 = 81.517 cc; 875.114 / 81.517 = 10.735.
    EngineConfig block = built;
    const ApplyResult b = apply(block, [&](BuildSelection& s) { s.engineBlock = parts.getEngineBlock(10); });
    EXPECT_DOUBLE_EQ(block.get<double>("geometry.stroke_mm"), 92.0);
    EXPECT_DOUBLE_EQ(block.get<double>("geometry.bore_mm"), 104.8);
    EXPECT_DOUBLE_EQ(partsKey(block, "bore_mm"), 104.8);
    EXPECT_DOUBLE_EQ(partsKey(block, "gasket_bore_mm"), 105.8);
    EXPECT_DOUBLE_EQ(partsKey(block, "stroke_mm"), 92.0);
    EXPECT_NEAR(partsKey(block, "deck_height_mm"), 0.2, 1e-9);
    EXPECT_NEAR(block.getCompressionRatio(), 10.735, 0.001);
    EXPECT_TRUE(hasNoteStartingWith(b, "Block's nominal stroke 101.600000 mm not written"));
    EXPECT_TRUE(hasNoteStartingWith(b, "Piston-to-deck clearance now 0.200000 mm: the recorded deck height "
                                       "234.700000 mm"));

    // Without a compression-ratio block none is created.
    EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    apply(stock, [&](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(10); });
    EXPECT_EQ(stock.findKey("geometry.compression_ratio_from_parts"), nullptr);
}

// A stated ratio over a bigger bore or a longer stroke: the chambers, gasket
// and deck clearance are not among the parts, so the clearance volume the
// stated 10.7:1 implies stays and the ratio grows with the swept volume. The
// 104.8 mm block with the 101.6 mm crank: swept 104.8^2 x 101.6 over
// 103.25^2 x 92 = 1.13773, 1 + 9.7 x 1.13773 = 12.036; the crank alone
// 1 + 9.7 x 101.6 / 92 = 11.712. Whether the two come in one apply or one
// after the other, in either order, the engine is the same.
TEST_F(PartsSwapTest, BoreAndStrokeCarryAStatedRatioWithTheClearanceVolume) {
    const auto crank = [&](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(10); };
    const auto block = [&](BuildSelection& s) { s.engineBlock = parts.getEngineBlock(10); };
    const auto fresh = [] { return testing::loadEngine("data/engines/ls3_stock.json"); };

    EngineConfig crankOnly = fresh();
    const ApplyResult r = apply(crankOnly, crank);
    EXPECT_NEAR(crankOnly.getCompressionRatio(), 11.712, 0.0005);
    EXPECT_EQ(crankOnly.findKey("geometry.compression_ratio_from_parts"), nullptr);
    EXPECT_TRUE(hasNoteStartingWith(r, "geometry.compression_ratio now 11.712:1 (was 10.7:1): the swept volume grew "
                                       "10.4 %"));

    EngineConfig together = fresh();
    apply(together, [&](BuildSelection& s) {
        crank(s);
        block(s);
    });
    EngineConfig crankFirst = fresh();
    apply(crankFirst, crank);
    apply(crankFirst, block);
    EngineConfig blockFirst = fresh();
    apply(blockFirst, block);
    apply(blockFirst, crank);
    for (const EngineConfig* e : {&together, &crankFirst, &blockFirst}) {
        EXPECT_DOUBLE_EQ(e->get<double>("geometry.bore_mm"), 104.8);
        EXPECT_DOUBLE_EQ(e->get<double>("geometry.stroke_mm"), 101.6);
        EXPECT_NEAR(e->getCompressionRatio(), 12.036, 0.0015);
    }

    // The static run of the applied build is the run of the stock file with
    // the new bore, stroke and ratio written by hand.
    EngineConfig byHand = fresh();
    byHand.createNestedKey("geometry.bore_mm", 104.8);
    byHand.createNestedKey("geometry.stroke_mm", 101.6);
    byHand.createNestedKey("geometry.displacement_L", 7.011);
    byHand.createNestedKey("geometry.compression_ratio", 12.036);
    dyno::DynoEngineAdapter applied(together, true);
    dyno::DynoEngineAdapter written(byHand, true);
    for (double rpm = 1500.0; rpm <= 6500.0; rpm += 1000.0) {
        EXPECT_EQ(applied.getTorqueAtRPM(rpm, 1.0), written.getTorqueAtRPM(rpm, 1.0)) << rpm << " rpm";
    }
}

// An engine whose ratio comes from its own compression block, with no block
// or piston heights on record: the same parts give the same stack whatever
// order and grouping they come in. A crank's stroke and a rod's length move
// the piston in every grouping; a piston of unknown height against the stack
// leaves the clearance where it stands.
TEST_F(PartsSwapTest, TheSamePartsGiveTheSameStackInAnyGrouping) {
    const auto withOwnStack = [](const char* file, double bore, double stroke, double head, double dish, double deck) {
        EngineConfig e = testing::loadEngine(file);
        e.createNestedKey("geometry.compression_ratio_from_parts",
                          nlohmann::json{{"bore_mm", bore}, {"stroke_mm", stroke}, {"head_chamber_cc", head},
                                         {"piston_dish_dome_cc", dish}, {"gasket_thickness_mm", 1.0},
                                         {"gasket_bore_mm", bore + 1.0}, {"deck_height_mm", deck}});
        return e;
    };
    using Group = std::function<void(BuildSelection&)>;
    const auto crank = [&](int id) { return [this, id](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(id); }; };
    const auto rod = [&](int id) { return [this, id](BuildSelection& s) { s.connectingRod = parts.getConnectingRod(id); }; };
    const auto piston = [&](int id) { return [this, id](BuildSelection& s) { s.piston = parts.getPiston(id); }; };
    const auto both = [](std::vector<Group> gs) {
        return [gs](BuildSelection& s) {
            for (const auto& g : gs) g(s);
        };
    };
    const auto clearance = [](const EngineConfig& e) {
        const double key = partsKey(e, "deck_height_mm");
        return key == 0.0 ? e.get<double>(kStackDeckClearanceKey, 0.0) : key;
    };
    const auto stack = [](const EngineConfig& e) {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& f : findingsOf(e, {"Deck Height Stack", "Quench Clearance"})) out.emplace_back(f.severity, f.message);
        return out;
    };
    const struct {
        const char* engine;
        EngineConfig start;
        std::vector<std::pair<const char*, std::vector<Group>>> groupings;
        double clearance;
        double ratio;
    } engines[] = {
        // K20A 86 x 86 mm, 50 cc head, 7 cc dome, 1.0 x 87 mm gasket, 0.5 mm
        // deck; the 86 mm crank 1 and the 139 mm rod 1 are the engine's own.
        // Swept pi/4 x 8.6^2 x 8.6 = 499.556 cc; clearance 50 - 7 + pi/4 x
        // 8.7^2 x 0.1 + pi/4 x 8.6^2 x 0.05 = 51.849 cc; 551.405 / 51.849 = 10.635.
        {"K20A",
         withOwnStack("data/examples/honda_k20a.json", 86.0, 86.0, 50.0, -7.0, 0.5),
         {{"crank 1 with piston 1", {both({crank(1), piston(1)})}},
          {"crank 1, then piston 1", {crank(1), piston(1)}},
          {"piston 1, then crank 1", {piston(1), crank(1)}},
          {"79 mm crank 13, then crank 1 with piston 1", {crank(13), both({crank(1), piston(1)})}},
          {"crank 13, then piston 1, then crank 1", {crank(13), piston(1), crank(1)}},
          {"crank 13 and the 144 mm rod 5, then crank 1, rod 1 and piston 1",
           {both({crank(13), rod(5)}), both({crank(1), rod(1), piston(1)})}},
          // The rod alone puts the piston 4.5 mm above the deck.
          {"rod 5 with piston 1, then crank 13, then crank 1 with rod 1",
           {both({rod(5), piston(1)}), crank(13), both({crank(1), rod(1)})}}},
         0.5,
         10.635},
        // LS3 with a 0.2 mm deck: the 101.6 mm stroker crank 10 lifts the
        // piston (101.6 - 92) / 2 = 4.8 mm, 4.6 mm above the deck.
        {"LS3",
         withOwnStack("data/engines/ls3_stock.json", 103.25, 92.0, 68.0, 3.0, 0.2),
         {{"crank 10 with piston 9", {both({crank(10), piston(9)})}},
          {"crank 10, then piston 9", {crank(10), piston(9)}},
          {"piston 9, then crank 10", {piston(9), crank(10)}},
          {"crank 9, then crank 10 with piston 9", {crank(9), both({crank(10), piston(9)})}}},
         -4.6,
         // Swept pi/4 x 10.325^2 x 10.16 = 850.675 cc; clearance 68 + 3 +
         // pi/4 x 10.425^2 x 0.1 (the protrusion taken as 0) = 79.536 cc.
         11.696},
    };
    for (const auto& engine : engines) {
        std::optional<std::vector<std::pair<int, std::string>>> first;
        for (const auto& [name, groups] : engine.groupings) {
            SCOPED_TRACE(std::string(engine.engine) + ": " + name);
            EngineConfig e = engine.start;
            for (const Group& g : groups) apply(e, g);
            EXPECT_NEAR(clearance(e), engine.clearance, 1e-9);
            EXPECT_NEAR(e.getCompressionRatio(), engine.ratio, 0.001);
            if (!first) first = stack(e);
            EXPECT_EQ(stack(e), *first);
        }
    }
    // The protrusion is found, and critical.
    ASSERT_FALSE(engines[1].groupings.empty());
    EngineConfig stroker = engines[1].start;
    apply(stroker, both({crank(10), piston(9)}));
    const auto deck = findingsOf(stroker, {"Deck Height Stack"});
    ASSERT_EQ(deck.size(), 1u);
    EXPECT_EQ(deck[0].severity, 2);
    EXPECT_EQ(deck[0].message.rfind("Deck clearance -4.600 mm indicates severe piston protrusion", 0), 0u)
        << deck[0].message;
}

// The wastegate spring is the installation's: a swap keeps it, saying where the
// unit is rated below it. Without one the model's 10 psi (68.9 kPa) spring is
// written, held to the unit's rating; at or above the ECU's cut, the preview
// and the report say so.
TEST_F(PartsSwapTest, SwapKeepsTheSpringAndSaysWhereItMeetsTheCut) {
    const std::string spring = "forced_induction.turbo.wastegate_spring_psi";
    const EngineConfig turbo = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    const struct {
        const char* name;
        std::optional<double> before;
        int unit;
        std::optional<double> rating;  // the row's, where changed
        double after;
        bool ratingNote;
    } cases[] = {
        {"5 psi spring, 22 psi unit", 5.0, 1, std::nullopt, 5.0, false},
        {"30 psi spring, 18 psi unit", 30.0, 9, std::nullopt, 30.0, true},
        {"no spring, 22 psi unit", std::nullopt, 1, std::nullopt, 10.0, false},
        {"no spring, unit rated 8 psi", std::nullopt, 1, 8.0, 8.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig e = turbo;
        if (c.before) e.createNestedKey(spring, *c.before); else e.remove(spring);
        const ApplyResult r = apply(e, [&](BuildSelection& s) {
            s.turbocharger = parts.getTurbocharger(c.unit);
            if (c.rating) s.turbocharger->max_boost = c.rating;
        });
        EXPECT_DOUBLE_EQ(e.get<double>(spring), c.after);
        EXPECT_EQ(hasNoteStartingWith(r, spring + " " + part_detail::formatNumber(c.after) + " kept"),
                  c.before.has_value());
        EXPECT_EQ(std::any_of(r.notes.begin(), r.notes.end(),
                              [](const std::string& n) { return n.find("below the spring") != std::string::npos; }),
                  c.ratingNote);
    }

    const auto findingAndNote = [&](EngineConfig e) {
        e.remove(spring);
        const ApplyResult r = apply(e, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(1); });
        const auto n = std::find_if(r.notes.begin(), r.notes.end(),
                                    [](const std::string& t) { return t.find("overboost") != std::string::npos; });
        return std::pair{findingsOf(e, {"Boost Control"}), n == r.notes.end() ? std::string() : *n};
    };
    EngineConfig lowCut = turbo;
    lowCut.createNestedKey("ecu.boost.overboost_cut_kPa", 60.0);
    lowCut.createNestedKey("ecu.boost.overboost_resume_kPa", 50.0);
    const auto [findings, note] = findingAndNote(lowCut);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, 1);
    for (const std::string& text : {findings[0].message, note}) {
        EXPECT_NE(text.find("Wastegate spring 68.9 kPa (10.0 psi) reaches the ECU overboost cut of 60.0 kPa"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(note.find("Fit a wastegate spring below 60.0 kPa"), std::string::npos) << note;
    EXPECT_NE(note.find("raise ecu.boost.overboost_cut_kPa above 68.9 kPa"), std::string::npos) << note;

    EngineConfig noBoostSection = lowCut;
    noBoostSection.remove("ecu.boost");
    for (const EngineConfig& quiet : {turbo, noBoostSection}) {
        const auto [f, n] = findingAndNote(quiet);
        EXPECT_TRUE(f.empty());
        EXPECT_TRUE(n.empty()) << n;
    }
}

// The new turbocharger runs on its own compressor figures, the head on its
// own flow model; the installation's wastegate, intercooler and ECU stay.
TEST_F(PartsSwapTest, SwappedTurboOrHeadLeavesNothingOfTheOldOne) {
    EngineConfig e = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    const EngineConfig before = e;
    const ApplyResult r = apply(e, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(11); });
    const std::string k = "forced_induction.turbo.";
    EXPECT_EQ(e.findKey(k + "compressor_map"), nullptr);
    EXPECT_EQ(e.findKey(k + "max_pressure_ratio"), nullptr);  // the catalogue rates no ratio for HT-88116
    EXPECT_DOUBLE_EQ(e.get<double>(k + "max_speed_rpm"), 95000.0);
    const double nominal = e.get<double>(k + "nominal_speed_rpm");
    EXPECT_LT(nominal, 95000.0);
    // A 116 mm wheel at that speed: a tip speed that plausibly makes the
    // model's 3.5 pressure ratio (400-480 m/s on radial automotive wheels).
    const double tipSpeed = nominal / 60.0 * 3.141592653589793 * 0.116;
    EXPECT_GT(tipSpeed, 400.0);
    EXPECT_LT(tipSpeed, 480.0);
    for (const std::string& removed : {k + "compressor_map", k + "max_pressure_ratio", k + "nominal_speed_rpm"}) {
        EXPECT_TRUE(hasNoteStartingWith(r, removed == k + "compressor_map" ? "Compressor map file" : removed)) << removed;
    }
    for (const std::string& kept : {k + "wastegate_area_mm2", std::string("forced_induction.intercooler"),
                                    std::string("ecu.boost")}) {
        ASSERT_NE(e.findKey(kept), nullptr) << kept;
        ASSERT_NE(before.findKey(kept), nullptr) << kept;
        EXPECT_EQ(*e.findKey(kept), *before.findKey(kept)) << kept;
    }
    // A turbocharger with a catalogued map takes its highest pressure ratio.
    EngineConfig mapped = before;
    apply(mapped, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(4); });
    EXPECT_DOUBLE_EQ(mapped.get<double>(k + "max_pressure_ratio"), 3.0);
    EXPECT_LT(mapped.get<double>(k + "nominal_speed_rpm"), 150000.0);

    // The four-valve H35 head on the two-valve LS3: the old head's type goes,
    // and its 11.5 mm maximum lift is below the cam's 14.0 / 13.26 mm.
    EngineConfig ls3 = testing::loadEngine("data/engines/ls3_stock.json");
    const ApplyResult h = apply(ls3, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(11); });
    EXPECT_EQ(ls3.findKey("valvetrain.head_type"), nullptr);
    EXPECT_TRUE(hasNoteStartingWith(h, "valvetrain.head_type 'performance_2v' removed with the replaced head"));
    EXPECT_EQ(ls3.getIntakeValvesPerCylinder(), 2);
    const auto lift = findingsOf(ls3, {"Valve Lift"});
    ASSERT_EQ(lift.size(), 1u);
    EXPECT_EQ(lift[0].message,
              "Valve lift above the head's rated maximum of 11.500 mm: intake 14.000 mm, exhaust 13.260 mm.");
}

// Parts that cannot go together are found from the figures the apply records
// with each part; ordinary pairings stay quiet.
TEST_F(PartsSwapTest, ReportFindsPartsThatDoNotFit) {
    const EngineConfig ax = axBuiltLs3();
    struct Finding {
        int severity;
        std::string category;
        std::string message;
    };
    struct Case {
        const char* name;
        std::function<void(EngineConfig&)> build;
        std::vector<Finding> findings;
    };
    const auto piston = [&](double diameter) {
        return [this, diameter](EngineConfig& e) {
            apply(e, [&](BuildSelection& s) {
                s.piston = parts.getPiston(9);
                s.piston->bore_size = diameter;
            });
        };
    };
    const Case cases[] = {
        {"the AX build", [](EngineConfig&) {}, {}},
        // Its bore is near enough; its cylinders are 113.0 mm apart, the block's 111.76 mm.
        {"hemi head for another bore spacing",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(15); }); },
         {{2, "Bore Spacing",
           "Cylinder head made for a 113.000 mm bore spacing on a block of 111.760 mm: it does not bolt on."}}},
        {"four-cylinder KR20 head on the AX block",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(1); }); },
         {{2, "Head Bore",
           "Cylinder head made for a 86.000 mm bore sits on a 103.250 mm bore: 17.250 mm apart, more than a gasket or "
           "an overbore can bridge; its chambers and valves do not fit the cylinders."},
          {2, "Bore Spacing",
           "Cylinder head made for a 94.000 mm bore spacing on a block of 111.760 mm: it does not bolt on."},
          {1, "Valve Lift", "Valve lift above the head's rated maximum of 12.500 mm: intake 15.200 mm, exhaust 15.000 mm."}}},
        // Without a block on record the spacing cannot be judged; the bore can.
        {"KR20 head on the stock LS3",
         [&](EngineConfig& e) {
             e = testing::loadEngine("data/engines/ls3_stock.json");
             apply(e, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(1); });
         },
         {{2, "Head Bore",
           "Cylinder head made for a 86.000 mm bore sits on a 103.250 mm bore: 17.250 mm apart, more than a gasket or "
           "an overbore can bridge; its chambers and valves do not fit the cylinders."},
          {1, "Valve Lift", "Valve lift above the head's rated maximum of 12.500 mm: intake 14.000 mm, exhaust 13.260 mm."}}},
        // The run lifts the valves by the cam's curves (15.2 / 15.0 mm), whatever the scalar keys say.
        {"scalar lift below the cam's curves under a 14.0 mm head",
         [&](EngineConfig& e) {
             apply(e, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(8); });
             e.createNestedKey("valvetrain.intake_valve_lift_mm", 13.5);
             e.createNestedKey("valvetrain.exhaust_valve_lift_mm", 13.5);
         },
         {{1, "Valve Lift", "Valve lift above the head's rated maximum of 14.000 mm: intake 15.200 mm, exhaust 15.000 mm."}}},
        {"piston 0.4 mm over the bore", piston(103.65), {}},
        {"KR20 86 mm piston in the AX block",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.piston = parts.getPiston(1); }); },
         {{2, "Piston Fit", "Piston diameter 86.000 mm is 17.250 mm smaller than the 103.250 mm bore: it does not fit."}}},
        {"piston 0.75 mm over the bore", piston(104.0),
         {{1, "Piston Fit",
           "Piston diameter 104.000 mm is 0.750 mm larger than the 103.250 mm bore: the block must be bored to it."}}},
        {"V-Max 104.8 mm piston in the AX block",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.piston = parts.getPiston(10); }); },
         {{2, "Piston Fit",
           "Piston diameter 104.800 mm is 1.550 mm larger than the 103.250 mm bore, beyond a plausible overbore (about "
           "1.5 mm)."}}},
        {"17.8 mm cam under the Cathedral head",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.camshaft = parts.getCamshaft(5); }); },
         {{1, "Valve Lift",
           "Valve lift above the head's rated maximum of 15.200 mm: intake 17.800 mm, exhaust 17.500 mm."}}},
        {"OP-16 head for 81 mm on the 86 mm KR20 block",
         [&](EngineConfig& e) {
             e = testing::loadEngine("data/examples/honda_k20a.json");
             apply(e, [&](BuildSelection& s) {
                 s.engineBlock = parts.getEngineBlock(1);
                 s.cylinderHead = parts.getCylinderHead(2);
             });
         },
         // Its 9.0 mm maximum lift is also below the engine's 11.5 / 10.7 mm cam.
         {{1, "Head Bore",
           "Cylinder head made for a 81.000 mm bore sits on a 86.000 mm bore: its chamber and valves do not match the "
           "cylinder."},
          {2, "Bore Spacing", "Cylinder head made for a 88.000 mm bore spacing on a block of 94.000 mm: it does not bolt on."},
          {1, "Valve Lift", "Valve lift above the head's rated maximum of 9.000 mm: intake 11.500 mm, exhaust 10.700 mm."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig e = ax;
        c.build(e);
        const auto found = findingsOf(e, {"Piston Fit", "Head Bore", "Bore Spacing", "Valve Lift"});
        ASSERT_EQ(found.size(), c.findings.size()) << (found.empty() ? "" : found.front().message);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].severity, c.findings[i].severity);
            EXPECT_EQ(found[i].category, c.findings[i].category);
            EXPECT_EQ(found[i].message, c.findings[i].message);
            EXPECT_FALSE(found[i].suggestion.empty());
        }
    }
    // The figures are the configuration's own, so a saved file keeps them.
    EXPECT_DOUBLE_EQ(ax.get<double>(kPistonDiameterKey), 103.25);
    EXPECT_DOUBLE_EQ(ax.get<double>(kHeadRatedBoreKey), 103.25);
    EXPECT_DOUBLE_EQ(ax.get<double>(kHeadMaxLiftKey), 15.2);
    EXPECT_DOUBLE_EQ(ax.get<double>(kHeadBoreSpacingKey), 111.76);
    EXPECT_DOUBLE_EQ(ax.get<double>(kBlockBoreSpacingKey), 111.76);
}

// A limit gives the same verdict on every bore: the figures are judged in
// hundredths of a millimetre, whatever binary value a bore of 103.25 mm has.
TEST_F(PartsSwapTest, FitLimitsGiveTheSameVerdictOnEveryBore) {
    struct Case {
        const char* key;
        double belowBore;  // mm
        std::vector<std::pair<int, std::string>> findings;
    };
    const Case cases[] = {
        {kPistonDiameterKey, 0.50, {}},
        {kPistonDiameterKey, 0.51, {{2, "Piston Fit"}}},
        {kPistonDiameterKey, -0.50, {}},
        {kPistonDiameterKey, -0.51, {{1, "Piston Fit"}}},
        {kHeadRatedBoreKey, 2.00, {}},
        {kHeadRatedBoreKey, 2.01, {{1, "Head Bore"}}},
        {kHeadRatedBoreKey, -5.00, {{1, "Head Bore"}}},
        {kHeadRatedBoreKey, 5.01, {{2, "Head Bore"}}},
    };
    for (const char* file : {"data/engines/ls3_stock.json", "data/examples/honda_k20a.json"}) {
        const EngineConfig engine = testing::loadEngine(file);
        const double bore = engine.get<double>("geometry.bore_mm");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.key + " " + std::to_string(c.belowBore));
            EngineConfig e = engine;
            e.createNestedKey(c.key, bore - c.belowBore);
            std::vector<std::pair<int, std::string>> found;
            for (const auto& f : findingsOf(e, {"Piston Fit", "Head Bore"})) found.emplace_back(f.severity, f.category);
            EXPECT_EQ(found, c.findings);
        }
    }
}

// A camshaft's lift curves win over its scalar lift in the run, so a curve
// the new camshaft does not give must not stay behind from the old one.
TEST_F(PartsSwapTest, CamWithoutLiftCurvesLeavesNoneOfTheOldOnes) {
    const EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    EngineConfig cammed = stock;
    apply(cammed, [&](BuildSelection& s) { s.camshaft = parts.getCamshaft(3); });

    // The torque cam over the stage 2 cam is the torque cam over the stock engine.
    EngineConfig swapped = cammed;
    const ApplyResult r = apply(swapped, [&](BuildSelection& s) { s.camshaft = parts.getCamshaft(4); });
    EngineConfig direct = stock;
    apply(direct, [&](BuildSelection& s) { s.camshaft = parts.getCamshaft(4); });
    EXPECT_EQ(swapped.root(), direct.root());
    EXPECT_TRUE(hasNoteStartingWith(r, "valvetrain.intake_lift_profile removed with the replaced camshaft"));
    EXPECT_TRUE(hasNoteStartingWith(r, "valvetrain.exhaust_lift_profile removed with the replaced camshaft"));

    const std::string fourPoints = R"([[-60,0],[-30,5],[30,5],[60,0]])";
    const std::string fivePoints = R"([[-60,0],[-30,6],[0,12],[30,6],[60,0]])";
    const struct {
        const char* name;
        std::string curves;
        bool intake, exhaust, skippedNote;
    } cases[] = {
        {"only the exhaust curve usable", R"({"intake":)" + fourPoints + R"(,"exhaust":)" + fivePoints + "}", false,
         true, false},
        {"only the intake curve given", R"({"intake":)" + fivePoints + "}", true, false, false},
        {"no curve usable", R"({"intake":)" + fourPoints + "}", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig e = cammed;
        const ApplyResult partial = apply(e, [&](BuildSelection& s) {
            s.camshaft = parts.getCamshaft(3);
            s.camshaft->lift_curve_data_json = c.curves;
        });
        EXPECT_EQ(e.findKey("valvetrain.intake_lift_profile") != nullptr, c.intake);
        EXPECT_EQ(e.findKey("valvetrain.exhaust_lift_profile") != nullptr, c.exhaust);
        EXPECT_EQ(hasNoteStartingWith(partial, "valvetrain.intake_lift_profile removed"), !c.intake);
        EXPECT_EQ(hasNoteStartingWith(partial, "valvetrain.exhaust_lift_profile removed"), !c.exhaust);
        EXPECT_EQ(hasNoteStartingWith(partial, "Camshaft lift-curve data present but not in the lobe-relative shape"),
                  c.skippedNote);
    }
}

// The block's deck height and the piston's compression height stay on
// record, so swapping one part of the stack moves the clearance and the
// ratio as applying the whole stack at once does.
TEST_F(PartsSwapTest, SinglePartSwapsMoveTheStackAsAWholeBuild) {
    const auto kr20 = [&] {
        BuildSelection s;
        s.engineBlock = parts.getEngineBlock(1);
        s.crankshaft = parts.getCrankshaft(1);
        s.connectingRod = parts.getConnectingRod(1);
        s.piston = parts.getPiston(1);
        s.cylinderHead = parts.getCylinderHead(1);
        s.camshaft = parts.getCamshaft(6);
        return s;
    };
    const EngineConfig k20a = testing::loadEngine("data/examples/honda_k20a.json");
    EngineConfig built = k20a;
    ASSERT_TRUE(applyBuild(built, kr20(), browserOptions()).ok);

    // 212 - (43 + 139 + 27.8) = 2.2 mm with the lower piston; 210 - (43 + 139
    // + 29.8) = -1.8 mm (proud, a -0.8 mm quench) with the lower deck.
    const struct {
        const char* name;
        std::function<void(BuildSelection&)> change;  // of the whole build
        std::function<void(BuildSelection&, const BuildSelection&)> single;
        double clearance;
    } cases[] = {
        {"piston 2 mm shorter to the pin", [](BuildSelection& s) { s.piston->compression_height = 27.8; },
         [](BuildSelection& s, const BuildSelection& whole) { s.piston = whole.piston; }, 2.2},
        {"block decked 2 mm lower", [](BuildSelection& s) { s.engineBlock->deck_height = 210.0; },
         [](BuildSelection& s, const BuildSelection& whole) { s.engineBlock = whole.engineBlock; }, -1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildSelection whole = kr20();
        c.change(whole);
        EngineConfig asOneBuild = k20a;
        ASSERT_TRUE(applyBuild(asOneBuild, whole, browserOptions()).ok);

        EngineConfig swapped = built;
        const ApplyResult r = apply(swapped, [&](BuildSelection& s) { c.single(s, whole); });
        EXPECT_TRUE(hasNoteStartingWith(r, "Piston-to-deck clearance now "));

        const auto clearance = [](const EngineConfig& e) {
            const double key = e.get<double>("geometry.compression_ratio_from_parts.deck_height_mm");
            return key == 0.0 ? e.get<double>(kStackDeckClearanceKey, 0.0) : key;
        };
        EXPECT_NEAR(clearance(swapped), c.clearance, 1e-9);
        EXPECT_NEAR(clearance(asOneBuild), c.clearance, 1e-9);
        EXPECT_DOUBLE_EQ(swapped.getCompressionRatio(), asOneBuild.getCompressionRatio());
        const auto stack = [&](const EngineConfig& e) {
            std::vector<std::pair<int, std::string>> out;
            for (const auto& f : findingsOf(e, {"Deck Height Stack", "Quench Clearance"})) {
                out.emplace_back(f.severity, f.message);
            }
            return out;
        };
        EXPECT_EQ(stack(swapped), stack(asOneBuild));
    }
}

// A blower replaces the one fitted with nothing of the old unit's ratings
// left, and a charger of the other kind replaces the fitted one whole.
TEST_F(PartsSwapTest, SwappedChargerLeavesNothingOfTheOldOne) {
    EngineConfig e = testing::loadEngine("data/examples/supercharged_inline4.json");
    e.createNestedKey("forced_induction.supercharger.efficiency_map.pressure_ratio", nlohmann::json{1.2, 1.8});
    e.createNestedKey("forced_induction.supercharger.efficiency_map.efficiency", nlohmann::json{0.6, 0.55});
    const ApplyResult roots = apply(e, [&](BuildSelection& s) { s.supercharger = parts.getSupercharger(1); });
    // 62 cubic inches; the 1.8-2.6 pulley range's midpoint.
    ASSERT_NE(e.findKey("forced_induction.supercharger"), nullptr);
    EXPECT_EQ(*e.findKey("forced_induction.supercharger"),
              (nlohmann::json{{"type", "roots"}, {"displacement_cc", 1016.0}, {"drive_ratio", 2.2}}));
    for (const char* key : {"adiabatic_efficiency 0.7", "volumetric_efficiency 0.9", "efficiency_map",
                            "bypass_target_psi 8.7"}) {
        EXPECT_TRUE(hasNoteStartingWith(roots, std::string("forced_induction.supercharger.") + key + " removed"))
            << key;
    }

    EngineConfig turbo = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    const EngineConfig before = turbo;
    apply(turbo, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(12); });
    const ApplyResult blower = apply(turbo, [&](BuildSelection& s) { s.supercharger = parts.getSupercharger(9); });
    EXPECT_EQ(turbo.findKey("forced_induction.turbo"), nullptr);
    EXPECT_EQ(turbo.findKey("build.parts.turbocharger"), nullptr);
    EXPECT_TRUE(hasNoteStartingWith(blower, "forced_induction.turbo removed: the supercharger replaces"));
    for (const char* kept : {"forced_induction.intercooler", "ecu"}) {
        ASSERT_NE(turbo.findKey(kept), nullptr) << kept;
        ASSERT_NE(before.findKey(kept), nullptr) << kept;
        EXPECT_EQ(*turbo.findKey(kept), *before.findKey(kept)) << kept;
    }
    const ApplyResult back = apply(turbo, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(12); });
    EXPECT_EQ(turbo.findKey("forced_induction.supercharger"), nullptr);
    EXPECT_EQ(turbo.findKey("build.parts.supercharger"), nullptr);
    EXPECT_TRUE(hasNoteStartingWith(back, "forced_induction.supercharger removed: the turbocharger replaces"));
}

// Figures the apply computes are written at the precision they are known
// to, not with the arithmetic's binary noise.
TEST_F(PartsSwapTest, ComputedFiguresAreWrittenWithoutNoise) {
    const EngineConfig ax = axBuiltLs3();
    // The text of a key's value, or a mark that it is missing.
    const auto text = [](const EngineConfig& c, const std::string& key) {
        const auto* v = c.findKey(key);
        return v != nullptr ? v->dump() : std::string("(missing)");
    };
    EXPECT_EQ(text(ax, "geometry.compression_ratio_from_parts.deck_height_mm"), "0.2");
    EngineConfig stroker = ax;
    apply(stroker, [&](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(10); });
    EXPECT_EQ(text(stroker, kStackDeckClearanceKey), "-4.6");
    EngineConfig blower = testing::loadEngine("data/examples/supercharged_inline4.json");
    apply(blower, [&](BuildSelection& s) { s.supercharger = parts.getSupercharger(1); });
    EXPECT_EQ(text(blower, "forced_induction.supercharger.displacement_cc"), "1016.0");
    EXPECT_EQ(text(blower, "forced_induction.supercharger.drive_ratio"), "2.2");
}

}  // namespace
}  // namespace velmok::database
