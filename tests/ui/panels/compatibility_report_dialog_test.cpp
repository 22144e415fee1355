/*
 * Checks how compatibility findings turn into report rows and how the modal shows them.
 * fromFindings() maps the database's severities to the dialog's own, setIssues() stores the rows,
 * recounts them and opens the dialog, and render() draws it until Close is clicked. The two
 * severity scales run in opposite directions, so rows should pass through fromFindings() before
 * they are counted.
 */
#include "ui/panels/compatibility_report_dialog.hpp"

#include <gtest/gtest.h>

#include "fixtures/imgui_headless.hpp"
#include "popup_probe.hpp"

using velmok::test::HeadlessImGui;
using velmok::ui::dialogs::CompatibilityReportDialog;
using Row = CompatibilityReportDialog::CompatibilityIssue;

TEST(CompatibilityReportDialog, FindingsBecomeRowsWithSeverityTurnedAround) {
    const std::vector<velmok::database::CompatibilityIssue> findings = {
        {2, "Rod Ratio", "Rod ratio 1.35 is critically short", "Use a longer rod"},
        {1, "Compression", "Compression ratio 12.8:1 is high for pump fuel", ""},
        {0, "Quench", "Quench 0.9 mm", ""},
        {5, "Odd", "unknown severity", ""},
    };
    // Severity is turned around as 2 to 0, 1 to 1 and 0 to 2. The unknown 5 also lands on 2, so it
    // is shown as information and not as an error.
    const auto rows = CompatibilityReportDialog::fromFindings(findings);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].severity, 0);  // critical: an error
    EXPECT_EQ(rows[1].severity, 1);
    EXPECT_EQ(rows[2].severity, 2);  // information
    EXPECT_EQ(rows[3].severity, 2);
    EXPECT_EQ(rows[0].category, "Rod Ratio");
    EXPECT_EQ(rows[0].suggestion, "Use a longer rod");

    CompatibilityReportDialog d;
    d.setIssues(rows);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.errorCount, 1);
    EXPECT_EQ(d.warningCount, 1);
    // Two, because the row with the unknown severity was already mapped to information.
    EXPECT_EQ(d.infoCount, 2);

    // A new report replaces the rows and the counts; odd severities are not counted.
    d.open = false;
    // Severity -1 skips the mapping here: the row is kept, giving three issues, but it adds to
    // none of the counters, which total two.
    d.setIssues({{1, "a", "b", ""}, {1, "c", "d", ""}, {-1, "e", "f", ""}});
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.issues.size(), 3u);
    EXPECT_EQ(d.errorCount, 0);
    EXPECT_EQ(d.warningCount, 2);
    EXPECT_EQ(d.infoCount, 0);
    d.setIssues({});
    EXPECT_EQ(d.warningCount, 0);
}

TEST(CompatibilityReportDialogRender, EmptyAndFullReportsAndTheCloseButton) {
    HeadlessImGui gui;
    CompatibilityReportDialog d;
    const auto draw = [&] { d.render(); };
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(CompatibilityReportDialog::kTitle));

    // An empty report still opens the modal, so the user gets an answer even when there is nothing
    // to list.
    d.setIssues({});
    EXPECT_GT(gui.frames(2, draw), 0);
    EXPECT_TRUE(HeadlessImGui::windowShown(CompatibilityReportDialog::kTitle));

    // Texts from the definition carry format directives: drawn as text they
    // are harmless; read as a format they would read arguments that are not there.
    d.setIssues({{0, "%s%s%s", "%n%s %d", "%s"},
                 {1, "Compression", "100% of %s", ""},
                 {2, "Quench", "fine", "keep %x"},
                 {7, "?", "other", ""}});
    // The last row's severity 7 lies outside 0 to 2, so drawing must also cope with a row that has
    // no known level.
    EXPECT_GT(gui.frames(2, draw), 0);
    EXPECT_TRUE(HeadlessImGui::windowShown(CompatibilityReportDialog::kTitle));

    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(CompatibilityReportDialog::kTitle, {"Close"}), draw));
    EXPECT_FALSE(d.open);
    gui.frame(draw);
    EXPECT_FALSE(velmok::test::popupOnStack(CompatibilityReportDialog::kTitle));
    EXPECT_EQ(d.issues.size(), 4u) << "closing keeps the rows";
}
