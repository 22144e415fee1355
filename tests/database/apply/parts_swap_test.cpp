// Applying parts over an engine that already carries a build: what the
// configuration holds afterwards must describe the engine the parts make.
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
    // clearance is kept (the new deck height is not recorded). Swept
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
    EXPECT_TRUE(hasNoteStartingWith(b, "Piston-to-deck clearance 0.200000 mm kept: the new block's deck height"));

    // Without a compression-ratio block none is created.
    EngineConfig stock = testing::loadEngine("data/engines/ls3_stock.json");
    apply(stock, [&](BuildSelection& s) { s.crankshaft = parts.getCrankshaft(10); });
    EXPECT_EQ(stock.findKey("geometry.compression_ratio_from_parts"), nullptr);
    EXPECT_DOUBLE_EQ(stock.getCompressionRatio(), 10.7);
}

// NB-4459 writes a 22 psi (151.7 kPa) spring; the turbo example's ECU cuts at 140 kPa.
TEST_F(PartsSwapTest, SpringAtTheOverboostCutIsSaidInThePreviewAndTheReport) {
    const auto findingAndNote = [&](EngineConfig e) {
        const ApplyResult r = apply(e, [&](BuildSelection& s) { s.turbocharger = parts.getTurbocharger(1); });
        const auto n = std::find_if(r.notes.begin(), r.notes.end(),
                                    [](const std::string& t) { return t.find("overboost") != std::string::npos; });
        return std::pair{findingsOf(e, {"Boost Control"}), n == r.notes.end() ? std::string() : *n};
    };
    const EngineConfig turbo = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    const auto [findings, note] = findingAndNote(turbo);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, 1);
    for (const std::string& text : {findings[0].message, note}) {
        EXPECT_NE(text.find("Wastegate spring 151.7 kPa (22.0 psi) reaches the ECU overboost cut of 140.0 kPa"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(note.find("Fit a wastegate spring below 140.0 kPa"), std::string::npos) << note;
    EXPECT_NE(note.find("raise ecu.boost.overboost_cut_kPa above 151.7 kPa"), std::string::npos) << note;

    EngineConfig higherCut = turbo;
    higherCut.createNestedKey("ecu.boost.overboost_cut_kPa", 160.0);
    EngineConfig noBoostSection = turbo;
    noBoostSection.remove("ecu.boost");
    for (const EngineConfig& quiet : {higherCut, noBoostSection}) {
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
        {"hemi head rated for 103.9 mm",
         [&](EngineConfig& e) { apply(e, [&](BuildSelection& s) { s.cylinderHead = parts.getCylinderHead(15); }); },
         {}},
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
          {1, "Valve Lift", "Valve lift above the head's rated maximum of 9.000 mm: intake 11.500 mm, exhaust 10.700 mm."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig e = ax;
        c.build(e);
        const auto found = findingsOf(e, {"Piston Fit", "Head Bore", "Valve Lift"});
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
}

}  // namespace
}  // namespace velmok::database
