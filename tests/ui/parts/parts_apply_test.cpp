// Preview and apply: the dry run on a copy, the skipped parts, refusals and
// a failed apply that changes nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parts_browser_fixture.hpp"
#include "ui/parts/build_preview.hpp"

namespace velmok::test {
namespace {

using ui::panels::SelectedBuildPart;

// The K20A short block, head, cam, manifold and a turbocharger that fits it.
void addTurboK20Build(ui::panels::PartsSelectionPanel& panel) {
    // A part is named by id and category together, so id 1 stands for a different row in each
    // table. The eight entries are the count that the preview test expects to remain in the build
    // after applying.
    for (const auto& [id, key] : std::vector<std::pair<std::string, std::string>>{
             {"1", "ENGINES"}, {"1", "CRANKSHAFTS"}, {"1", "CONNECTING_RODS"}, {"1", "PISTONS"},
             {"1", "CYLINDER_HEADS"}, {"6", "CAMSHAFTS"}, {"6", "INTAKE_MANIFOLDS"}, {"12", "TURBOCHARGERS"}}) {
        panel.addPartToBuild(id, key);
    }
}

TEST_F(PartsBrowserTest, PreviewListsTheChangesWithoutTouchingTheLiveDefinition) {
    auto& panel = makePanel();
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    addTurboK20Build(panel);
    // Adding parts may itself notify, so counting restarts here and covers the preview alone.
    changes = 0;
    // The whole definition is compared as text, so a stray change to any key would show.
    const std::string before = engine_.root().dump();
    panel.requestApplyToConfig();
    EXPECT_TRUE(panel.applyPopupRequested);
    ASSERT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;
    EXPECT_FALSE(panel.applyPreview.changes.empty());
    EXPECT_TRUE(panel.applySkipped.empty());
    EXPECT_EQ(engine_.root().dump(), before);
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(panel.confirmApply());
    // Applying sends one notification for the whole batch, however many keys changed.
    EXPECT_EQ(changes, 1);
    EXPECT_NE(engine_.root().dump(), before);
    EXPECT_TRUE(panel.applyError.empty());
    EXPECT_EQ(panel.buildParts.size(), 8u) << "applying keeps the build";
}

TEST(KeyChangeLine, AbsentOldValuesAndQuotedStrings) {
    // Whole floating-point values keep their decimal point, so 86.0 is not shortened to 86.
    EXPECT_EQ(ui::panels::keyChangeLine({"geometry.bore_mm", 86.0, 101.6}), "geometry.bore_mm: 86.0 -> 101.6");
    // A null old value means that the key did not exist before.
    EXPECT_EQ(ui::panels::keyChangeLine({"build.parts.block.model", nullptr, "KR20"}),
              "build.parts.block.model: (absent) -> \"KR20\"");
    // The byte FF can never occur in UTF-8; it is shown as the replacement character, bytes EF BF
    // BD, instead of making the formatting throw.
    EXPECT_EQ(ui::panels::keyChangeLine({"k", "\xFF", "ok"}), "k: \"\xEF\xBF\xBD\" -> \"ok\"");
}

TEST_F(PartsBrowserTest, PartsThatCannotBeResolvedAreSkippedWithTheirReason) {
    // Rod 2 is deleted from the catalogue so that a well-formed id in a known category still finds
    // no row.
    openCatalogue("DELETE FROM connecting_rods WHERE id = 2;");
    auto& panel = makePanel();
    // The list is assigned directly, to hold entries of each failing kind. 99999999999 is all
    // digits but exceeds a 32-bit integer, whose largest value is 2147483647, while 1xyz parses as
    // 1.
    panel.buildParts = {{"6", "CAMSHAFTS", "Cam", "", 0.0f},
                        {"1", "WHEELS", "X", "", 0.0f},
                        {"abc", "PISTONS", "Letters", "", 0.0f},
                        {"99999999999", "PISTONS", "Huge", "", 0.0f},
                        {"2", "CONNECTING_RODS", "Gone rod", "", 0.0f},
                        {"1xyz", "CYLINDER_HEADS", "Head", "", 0.0f}};
    panel.requestApplyToConfig();
    // Four of the six entries are skipped, listed in build order; the cam and the head go on to
    // the preview.
    EXPECT_EQ(panel.applySkipped,
              (std::vector<std::string>{"'X' (WHEELS): no simulation mapping for this category.",
                                        "'Letters': unparseable part id 'abc'.",
                                        "'Huge': unparseable part id '99999999999'.",
                                        "'Gone rod': rod row not found."}));
    ASSERT_TRUE(panel.applySelection.camshaft);
    ASSERT_TRUE(panel.applySelection.cylinderHead) << "leading digits are the id";
    EXPECT_EQ(panel.applySelection.cylinderHead->id, 1);
    EXPECT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;

    // Pressed again after Cancel: everything recomputed, old skips gone.
    panel.buildParts = {{"6", "CAMSHAFTS", "Cam", "", 0.0f}};
    // The head chosen by the first request must not linger in the selection, or it would be
    // applied although it has left the build.
    panel.requestApplyToConfig();
    EXPECT_TRUE(panel.applySkipped.empty());
    EXPECT_FALSE(panel.applySelection.cylinderHead);

    // The build holds a part, but its id cannot be parsed, so the selection ends up empty and is
    // refused just like an empty build.
    panel.buildParts = {{"x", "PISTONS", "Only", "", 0.0f}};
    panel.requestApplyToConfig();
    EXPECT_FALSE(panel.applyPreview.ok);
    EXPECT_EQ(panel.applyPreview.message, "Nothing to apply: the build selection is empty.");
}

TEST_F(PartsBrowserTest, ABlockOfAnotherCylinderCountIsRefusedAndCannotBeApplied) {
    auto& panel = makePanel();
    panel.addPartToBuild("8", "ENGINES");  // a V8 on the four-cylinder template
    const std::string before = engine_.root().dump();
    panel.requestApplyToConfig();
    EXPECT_FALSE(panel.applyPreview.ok);
    // A result of 0 from rfind with start position 0 means that the message begins with this text;
    // whatever follows is left open.
    EXPECT_EQ(panel.applyPreview.message.rfind("Refusing to apply a 8-cylinder block to a 4-cylinder config", 0), 0u)
        << panel.applyPreview.message;
    EXPECT_TRUE(panel.applyPreview.changes.empty());
    // The refusal also has to disable applying, not only show a message.
    EXPECT_FALSE(panel.applyEnabled());
    EXPECT_EQ(engine_.root().dump(), before);
}

TEST_F(PartsBrowserTest, AFailedApplyKeepsItsReasonAndChangesNothing) {
    auto& panel = makePanel();
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    addTurboK20Build(panel);
    panel.requestApplyToConfig();
    ASSERT_TRUE(panel.applyEnabled());
    // Between preview and Apply the loaded definition lost its cylinder count.
    engine_.remove("geometry.cylinders");
    // Both the counter and the snapshot are taken after the removal, so they measure
    // confirmApply() alone.
    changes = 0;
    const std::string before = engine_.root().dump();
    // The preview was fine when it was made, so confirmApply() has to check the live definition
    // again instead of relying on that result.
    EXPECT_FALSE(panel.confirmApply());
    EXPECT_EQ(panel.applyError,
              "The loaded config has no cylinder count; load a complete engine configuration first.");
    EXPECT_EQ(engine_.root().dump(), before);
    EXPECT_EQ(changes, 0);
}

TEST_F(PartsBrowserTest, CatalogueTextThatIsNotUtf8PreviewsWithoutThrowing) {
    // SQLite's cast to TEXT keeps the bytes as they are, so the model name comes back with an
    // invalid FF in the middle.
    openCatalogue("UPDATE camshafts SET model = CAST(X'52FF28' AS TEXT) WHERE id = 6;");
    auto& panel = makePanel();
    panel.addPartToBuild("6", "CAMSHAFTS");
    // Asserted, because the checks below need a finished preview.
    ASSERT_NO_THROW(panel.requestApplyToConfig());
    ASSERT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;
    // Formatting a line turns the values into text again, a second place where the bad byte could
    // throw.
    for (const auto& c : panel.applyPreview.changes) EXPECT_NO_THROW(ui::panels::keyChangeLine(c));
}

}  // namespace
}  // namespace velmok::test
