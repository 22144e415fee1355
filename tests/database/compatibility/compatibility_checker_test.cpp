/*
 * Fixes the limits and the wording of the findings drawn from an engine definition: rod ratio,
 * valve clearance, compression ratio, deck clearance and quench clearance. The boundary tests call
 * one rule at a time with a fresh report and values on and beside its limits, and compare the full
 * texts through expectFinding. The later tests run the whole check on the template engine, on one
 * with a parts block and on one built from the catalogue, and look at the order of findings, the
 * flags and the errors. Engines are varied by writing single keys over the template.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "database/compatibility_checker.hpp"
#include "utils/config/config.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;
using utils::config::ConfigException;

// One dash character as its three UTF-8 bytes. The expected messages are compared byte for byte,
// so a plain hyphen in its place would not match.
const std::string kDash = "\xE2\x80\x94";

// The severity runs from 0, a remark, through 1, a warning, to 2, critical. In the whole check a 1
// goes with hasWarnings and a 2 with hasCriticalIssues.
struct Expected {
    int severity;
    std::string category;
    std::string message;
    std::string suggestion;
};

// No finding, or exactly one with this severity, category and texts.
void expectFinding(const CompatibilityReport& r, const std::optional<Expected>& e) {
    if (!e) {
        // front() is safe to write here because googletest evaluates the streamed text only when
        // the expectation fails, that is, when there is at least one issue.
        EXPECT_TRUE(r.issues.empty()) << r.issues.front().message;
        return;
    }
    // Stops before issues[0] is read from an empty list. ASSERT leaves only this helper, so the
    // caller's loop still goes on to its next case.
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].severity, e->severity);
    EXPECT_EQ(r.issues[0].category, e->category);
    EXPECT_EQ(r.issues[0].message, e->message);
    EXPECT_EQ(r.issues[0].suggestion, e->suggestion);
}

// The shipped template: rod ratio 139/86, no overlap trouble, 11.5:1, no parts block.
EngineConfig baseline() { return testing::loadEngine("data/examples/honda_k20a.json"); }

TEST(CompatibilityChecker, SoundTemplateEngineHasNoFindings) {
    const CompatibilityReport r = CompatibilityChecker::check(baseline());
    EXPECT_TRUE(r.issues.empty());
    EXPECT_FALSE(r.hasCriticalIssues);
    EXPECT_FALSE(r.hasWarnings);
    EXPECT_NEAR(r.rodRatio, 139.0 / 86.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.compressionRatio, 11.5);
    // The stack is rod length plus half the stroke, 139 + 86 / 2 = 182 mm. A piston's compression
    // height joins it only when the parts block gives one.
    EXPECT_NEAR(r.deckStackMm, 139.0 + 43.0, 1e-9);
    // Zero here means that no quench was worked out, since the template has no parts block. Judged
    // as a real clearance it would be critical, being below 0.762 mm.
    EXPECT_DOUBLE_EQ(r.quenchClearanceMm, 0.0);
    // Durations 250/240 at 0.050 in: 245 - 112 = 133 degrees of overlap term, 8.75 mm lift estimate.
    EXPECT_NEAR(r.valveClearanceMm, 4.0 - 133.0 / 250.0 * 8.75 * 0.35, 1e-9);
}

TEST(CompatibilityChecker, RodRatioBoundaries) {
    const std::string low = "Use a longer connecting rod or shorter stroke crankshaft.";
    const std::string below = "Consider a longer rod or check piston pin/bore clearances.";
    const std::string high = "No action needed. High rod ratios are generally beneficial.";
    // A ratio on a limit belongs to the milder side: 1.4 is a warning, no longer critical, and 1.5
    // and 2.1 give no finding. The messages cut the figure to four characters and do not round it,
    // so 1.399 reads 1.39 and not 1.40, which would contradict the "< 1.4" beside it.
    const struct {
        double ratio;
        std::optional<Expected> finding;
    } cases[] = {
        {0.0, Expected{2, "Rod Ratio", "Rod ratio of 0.00 is extremely low (< 1.4). High side loads on piston.", low}},
        {1.399, Expected{2, "Rod Ratio", "Rod ratio of 1.39 is extremely low (< 1.4). High side loads on piston.", low}},
        {1.4,
         Expected{1, "Rod Ratio", "Rod ratio of 1.40 is below typical range (1.5-2.0). Higher piston side loading.",
                  below}},
        {1.5, std::nullopt},
        {2.1, std::nullopt},
        {2.1001,
         Expected{0, "Rod Ratio", "Rod ratio of 2.10 is above typical range. Good for reducing piston side loads.", high}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        CompatibilityReport r;
        CompatibilityChecker::checkRodRatio(c.ratio, r);
        // The ratio is recorded whether or not there is a finding.
        EXPECT_DOUBLE_EQ(r.rodRatio, c.ratio);
        expectFinding(r, c.finding);
    }
}

TEST(CompatibilityChecker, ValveClearanceBoundaries) {
    const std::string critical = "Use fly-cut pistons, reduce cam duration, or increase lobe separation.";
    const std::string tight = "Verify clearance with clay check. Consider valve relief pockets.";
    // Below 0.5 mm is critical, from there to just under 1.5 mm is tight. With 200/200 degrees and
    // an 80 mm valve, an LSA of 100 gives 4 - 100/200 x 20 x 0.35 = 0.5, still only tight; 99.9
    // gives 0.4965, critical. The message cuts the figure to five characters, hence 0.496 and, for
    // -171.875, the bare "-171.".
    const struct {
        double intake, exhaust, lsa, valve;
        double clearance;
        std::optional<Expected> finding;
    } cases[] = {
        // (280 + 280)/2 - 110 = 170; 4 - 170/280 x 12.5 x 0.35.
        {280, 280, 110, 50, 1.34375,
         Expected{1, "Valve Clearance", "Estimated valve-to-piston clearance is 1.343 mm (tight).", tight}},
        {200, 200, 100, 80, 0.5,
         Expected{1, "Valve Clearance", "Estimated valve-to-piston clearance is 0.500 mm (tight).", tight}},
        {200, 200, 99.9, 80, 0.4965,
         Expected{2, "Valve Clearance", "Estimated valve-to-piston clearance is 0.496 mm (< 0.5mm minimum).",
                  critical}},
        {280, 280, 80, 40, 1.5, std::nullopt},
        {280, 280, 79.9, 40, 1.49875,
         Expected{1, "Valve Clearance", "Estimated valve-to-piston clearance is 1.498 mm (tight).", tight}},
        // No overlap: the nominal 4 mm.
        {200, 200, 200, 50, 4.0, std::nullopt},
        // Intake duration below one degree divides by 1: 4 - 50.25 x 10 x 0.35.
        {0.5, 300, 100, 40, -171.875,
         Expected{2, "Valve Clearance", "Estimated valve-to-piston clearance is -171. mm (< 0.5mm minimum).",
                  critical}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lsa);
        EngineConfig e = baseline();
        // Despite its name the call also replaces a value that is already there, which is how the
        // template's own durations give way to those of the case.
        e.createNestedKey("valvetrain.intake_cam_duration_deg", c.intake);
        e.createNestedKey("valvetrain.exhaust_cam_duration_deg", c.exhaust);
        e.createNestedKey("valvetrain.lobe_separation_angle_deg", c.lsa);
        e.createNestedKey("valvetrain.intake_valve_diameter_mm", c.valve);
        CompatibilityReport r;
        CompatibilityChecker::checkValveClearance(e, r);
        EXPECT_NEAR(r.valveClearanceMm, c.clearance, 1e-9);
        expectFinding(r, c.finding);
    }
}

TEST(CompatibilityChecker, CompressionRatioBoundaries) {
    const std::string extreme = "Use higher octane fuel, reduce CR with thicker head gasket or dished pistons.";
    const std::string premium = "Ensure fuel octane is sufficient. Consider detonation risk under load.";
    const std::string low = "Low CR is typical for forced induction. For NA, consider higher compression.";
    // Above 14.0 is critical and below 7.0 a remark, with 14.0 still a warning and 7.0 free of
    // findings. 12.5 gives nothing while 12.8 already asks for premium fuel. The figure is cut to
    // five characters, so 6.99 is shown as 6.990.
    const struct {
        double ratio;
        std::optional<Expected> finding;
    } cases[] = {
        {14.01, Expected{2, "Compression Ratio", "CR of 14.01:1 is extremely high for gasoline.", extreme}},
        {14.0, Expected{1, "Compression Ratio", "CR of 14.00:1 requires premium fuel (93+ AKI).", premium}},
        {12.8, Expected{1, "Compression Ratio", "CR of 12.80:1 requires premium fuel (93+ AKI).", premium}},
        {12.5, std::nullopt},
        {7.0, std::nullopt},
        {6.99, Expected{0, "Compression Ratio", "CR of 6.990:1 is low for NA operation.", low}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        EngineConfig e = baseline();
        e.createNestedKey("geometry.compression_ratio", c.ratio);
        CompatibilityReport r;
        CompatibilityChecker::checkCompressionRatio(e, r);
        EXPECT_DOUBLE_EQ(r.compressionRatio, c.ratio);
        expectFinding(r, c.finding);
    }
    // The gasoline thresholds say nothing of a diesel's 21.5:1.
    const EngineConfig diesel = testing::loadEngine("data/examples/na_diesel_inline4.json");
    CompatibilityReport r;
    CompatibilityChecker::checkCompressionRatio(diesel, r);
    // The diesel's ratio is still entered in the report; only the judgement is left out.
    EXPECT_DOUBLE_EQ(r.compressionRatio, diesel.getCompressionRatio());
    expectFinding(r, std::nullopt);
}

TEST(CompatibilityChecker, DeckClearanceBoundaries) {
    const std::string severe =
        "Use a shorter compression-height piston, shorter rod, or shorter stroke crankshaft; verify deck height is "
        "correct.";
    const std::string protrudes =
        "Requires a custom head gasket and quench review; verify the combustion chamber accommodates the protrusion.";
    const std::string veryTight =
        "Verify deck and piston compression heights with measurement; consider a thicker gasket or decking "
        "adjustments.";
    const std::string adequate =
        "Acceptable for most builds; tighter quench bands may need a thicker gasket to maintain safe quench.";
    const std::string cat = "Deck Height Stack";
    // The bands run upwards, and a value on a limit falls into the milder one: -1.5 merely
    // protrudes, 0.0 is very tight, 1.0 is adequate and 2.0 passes. Negative values mean that the
    // piston stands above the deck.
    const struct {
        double clearance;
        std::optional<Expected> finding;
    } cases[] = {
        {-1.6, Expected{2, cat,
                        "Deck clearance -1.600 mm indicates severe piston protrusion (< -1.5 mm) " + kDash +
                            " parts physically don't fit.",
                        severe}},
        {-1.5, Expected{1, cat, "Deck clearance -1.500 mm " + kDash + " piston protrudes above the deck plane.",
                        protrudes}},
        {0.0, Expected{1, cat,
                       "Deck clearance 0.000 mm is very tight (< 1.0 mm) " + kDash + " within machining tolerance band.",
                       veryTight}},
        {0.2, Expected{1, cat,
                       "Deck clearance 0.200 mm is very tight (< 1.0 mm) " + kDash + " within machining tolerance band.",
                       veryTight}},
        {1.0, Expected{0, cat, "Deck clearance 1.000 mm is adequate but tighter than ideal (< 2.0 mm).", adequate}},
        {2.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clearance);
        CompatibilityReport r;
        CompatibilityChecker::checkDeckClearance(c.clearance, r);
        expectFinding(r, c.finding);
    }
}

TEST(CompatibilityChecker, QuenchClearanceBoundaries) {
    const std::string cat = "Quench Clearance";
    const std::string contact =
        "Increase deck height, use a thicker head gasket, or shorten the compression-height/rod-length stack.";
    const std::string clay = "Verify with a clay check; consider a slightly thicker gasket for additional margin.";
    const std::string wide = "Reduce gasket thickness or deck the block to tighten the quench band.";
    // The limits are inch figures turned into millimetres: 0.030 in is 0.762, 0.040 in is 1.016
    // and 0.060 in is 1.524. 0.762 itself is tight and not critical, and both ends of the band
    // from 1.016 to 1.524 give no finding.
    const struct {
        double quench;
        std::optional<Expected> finding;
    } cases[] = {
        {0.7, Expected{2, cat,
                       "Quench clearance 0.700 mm is below the 0.030\" (0.762 mm) safe minimum " + kDash +
                           " contact risk under thermal expansion + rod stretch.",
                       contact}},
        {0.762, Expected{1, cat, "Quench clearance 0.762 mm is tight (between 0.030\" and 0.040\").", clay}},
        {1.016, std::nullopt},
        {1.524, std::nullopt},
        {1.6, Expected{0, cat,
                       "Quench clearance 1.600 mm exceeds 0.060\" " + kDash +
                           " quench effect diminished; expect higher detonation tendency.",
                       wide}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quench);
        CompatibilityReport r;
        CompatibilityChecker::checkQuenchClearance(c.quench, r);
        expectFinding(r, c.finding);
    }
}

// The parts block as applying the KR20 short block (212 mm deck, 86 mm
// stroke, 139 mm rod, 29.8 mm compression height) writes it: the deck key
// holds the piston-to-deck clearance, 212 - (43 + 139 + 29.8) = 0.2 mm.
EngineConfig builtKr20(double gasketMm, bool withCompressionHeight) {
    EngineConfig e = baseline();
    const std::string p = "geometry.compression_ratio_from_parts.";
    e.createNestedKey(p + "bore_mm", 86.0);
    e.createNestedKey(p + "stroke_mm", 86.0);
    e.createNestedKey(p + "head_chamber_cc", 50.0);
    // Counted with its sign in the clearance volume: -7 takes 7 cc off the chamber's 50, so a dome
    // is negative and a dish positive.
    e.createNestedKey(p + "piston_dish_dome_cc", -7.0);
    e.createNestedKey(p + "gasket_thickness_mm", gasketMm);
    e.createNestedKey(p + "gasket_bore_mm", 87.0);
    e.createNestedKey(p + "deck_height_mm", 0.2);
    if (withCompressionHeight) e.createNestedKey(p + "piston_compression_height_mm", 29.8);
    e.validate();
    return e;
}

// The deck key is the piston-to-deck clearance everywhere: a sound build
// with a 0.2 mm clearance is tight, not a "parts don't fit" protrusion of
// 0.2 - (139 + 43 + 29.8) mm.
TEST(CompatibilityChecker, DeckKeyIsReadAsThePistonToDeckClearance) {
    const CompatibilityReport r = CompatibilityChecker::check(builtKr20(1.0, true));
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].category, "Deck Height Stack");
    EXPECT_EQ(r.issues[0].severity, 1);
    EXPECT_NE(r.issues[0].message.find("0.200 mm is very tight"), std::string::npos);
    EXPECT_FALSE(r.hasCriticalIssues);
    EXPECT_TRUE(r.hasWarnings);
    EXPECT_NEAR(r.deckStackMm, 139.0 + 43.0 + 29.8, 1e-9);
    // Quench is the deck clearance plus the gasket, 0.2 + 1.0 = 1.2 mm. That lies inside the band
    // without findings, so the deck finding stands alone.
    EXPECT_NEAR(r.quenchClearanceMm, 1.2, 1e-12);

    // Swept 499.56 cc over a clearance of 1.16 (deck) + 50 - 7 + 5.94 (gasket) cc.
    const double swept = 0.7853981633974483 * 8.6 * 8.6 * 8.6;
    // Lengths are in centimetres to give cc, so the 0.2 mm deck is 0.02 and the 1 mm gasket 0.1.
    // The clearance comes to about 50.1 cc and the ratio to about 10.97, too low for a compression
    // finding.
    const double clearance = 0.7853981633974483 * (8.6 * 8.6 * 0.02 + 8.7 * 8.7 * 0.1) + 50.0 - 7.0;
    EXPECT_NEAR(r.compressionRatio, (swept + clearance) / clearance, 1e-9);

    // A thinner gasket closes the quench band below the safe minimum.
    const CompatibilityReport thin = CompatibilityChecker::check(builtKr20(0.5, true));
    // 0.2 + 0.5 = 0.7 mm is below 0.762, which adds the critical finding behind the deck warning.
    // The thinner gasket also lifts the ratio, to about 11.6, but that stays under 12.5 and adds
    // nothing.
    ASSERT_EQ(thin.issues.size(), 2u);
    EXPECT_EQ(thin.issues[1].category, "Quench Clearance");
    EXPECT_EQ(thin.issues[1].severity, 2);
    EXPECT_NE(thin.issues[1].message.find("0.700 mm"), std::string::npos);
    EXPECT_TRUE(thin.hasCriticalIssues);

    // The compression height only adds to the stack figure.
    const CompatibilityReport noHeight = CompatibilityChecker::check(builtKr20(1.0, false));
    EXPECT_EQ(noHeight.issues.size(), 1u);
    EXPECT_NEAR(noHeight.deckStackMm, 139.0 + 43.0, 1e-9);
    EXPECT_NEAR(noHeight.quenchClearanceMm, 1.2, 1e-12);
}

TEST(CompatibilityChecker, ApplyingTheSeedShortBlockReportsNoCriticalFinding) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    EngineConfig engine = baseline();
    BuildSelection build;
    build.engineBlock = parts.getEngineBlock(1);
    build.crankshaft = parts.getCrankshaft(1);
    build.connectingRod = parts.getConnectingRod(1);
    build.piston = parts.getPiston(1);
    build.cylinderHead = parts.getCylinderHead(1);
    ApplyOptions options;
    options.gasketThicknessMm = 1.0;
    const ApplyResult applied = applyBuild(engine, build, options);
    // Stops here if the parts were refused, since the findings below would then say nothing about
    // the built engine.
    ASSERT_TRUE(applied.ok) << applied.message;
    // Written after the apply so that the engine carries the same 29.8 mm as builtKr20 and the
    // stack figure includes the piston.
    engine.createNestedKey("geometry.compression_ratio_from_parts.piston_compression_height_mm", 29.8);

    const CompatibilityReport r = CompatibilityChecker::check(engine);
    EXPECT_FALSE(r.hasCriticalIssues);
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].category, "Deck Height Stack");
    // The 1.0 mm gasket from the options plus the 0.2 mm left at the deck: the catalogue's parts
    // lead to the same quench as the hand-written block above.
    EXPECT_NEAR(r.quenchClearanceMm, 1.2, 1e-9);
}

TEST(CompatibilityChecker, FindingsComeInRuleOrderWithFlags) {
    EngineConfig e = baseline();
    e.createNestedKey("geometry.connecting_rod_length_mm", 125.0);  // 125/86 = 1.453
    e.createNestedKey("geometry.compression_ratio", 14.5);
    // The rod warning comes before the critical compression finding, so the list follows the order
    // of the rules and is not sorted by severity. Callers that want the worst finding must look at
    // the flags or search the list.
    const CompatibilityReport r = CompatibilityChecker::check(e);
    ASSERT_EQ(r.issues.size(), 2u);
    EXPECT_EQ(r.issues[0].category, "Rod Ratio");
    EXPECT_EQ(r.issues[0].severity, 1);
    EXPECT_EQ(r.issues[0].message, "Rod ratio of 1.45 is below typical range (1.5-2.0). Higher piston side loading.");
    EXPECT_EQ(r.issues[1].category, "Compression Ratio");
    EXPECT_EQ(r.issues[1].severity, 2);
    EXPECT_TRUE(r.hasCriticalIssues);
    EXPECT_TRUE(r.hasWarnings);

    // A stroke of 0 is no error: the ratio is 0 and critical.
    e.createNestedKey("geometry.stroke_mm", 0.0);
    // at(0) relies on the rod ratio being the first rule, and throws if there is no finding.
    EXPECT_EQ(CompatibilityChecker::check(e).issues.at(0).severity, 2);
    EXPECT_DOUBLE_EQ(CompatibilityChecker::check(e).rodRatio, 0.0);
}

TEST(CompatibilityChecker, UnreadableDefinitionThrowsTheDefinitionsError) {
    EngineConfig missing = baseline();
    missing.remove("valvetrain.exhaust_cam_duration_deg");
    try {
        CompatibilityChecker::check(missing);
        // Reached only if check did not throw. An exception of another type passes the handler by
        // and fails the test as well.
        FAIL() << "expected a configuration error";
    } catch (const ConfigException& e) {
        // The error must name the missing key, so that the user can tell which entry of the
        // definition to mend.
        EXPECT_NE(std::string(e.what()).find("valvetrain.exhaust_cam_duration_deg"), std::string::npos) << e.what();
    }

    EngineConfig textDeck = builtKr20(1.0, true);
    // Set after builtKr20 has run validate(), so the error has to come from check itself, when it
    // reads a text where it needs a number.
    textDeck.createNestedKey("geometry.compression_ratio_from_parts.piston_compression_height_mm", "tall");
    EXPECT_THROW(CompatibilityChecker::check(textDeck), ConfigException);

    // A piston standing above the deck cannot give a compression ratio.
    EngineConfig protruding = builtKr20(1.0, true);
    protruding.createNestedKey("geometry.compression_ratio_from_parts.deck_height_mm", -0.5);
    // The whole check ends in an exception here, of a different type from the one for unreadable
    // keys, whereas checkDeckClearance called alone turns a negative clearance into a finding.
    EXPECT_THROW(CompatibilityChecker::check(protruding), std::invalid_argument);
}

}  // namespace
}  // namespace velmok::database
