// Side-by-side comparison of marked parts.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parts_browser_fixture.hpp"
#include "ui/parts/parts_compare_dialog.hpp"

namespace velmok::test {
namespace {

// Keeps the labels in table order without sorting them, so the caller can check the order the
// table itself has.
std::vector<std::string> labels(const ui::dialogs::CompareTable& t) {
    std::vector<std::string> out;
    for (const auto& r : t.rows) out.push_back(r.label);
    return out;
}

// Returns a reference into the table, valid only until the table is rebuilt. A missing label
// throws with its name, so the test fails there instead of reading a row that is not present.
const ui::dialogs::CompareTable::Row& row(const ui::dialogs::CompareTable& t, const std::string& label) {
    for (const auto& r : t.rows) {
        if (r.label == label) return r;
    }
    throw std::runtime_error("no row " + label);
}

TEST_F(PartsBrowserTest, ThreeCamshaftsSideBySideInKeyOrder) {
    auto& panel = makePanel();
    // Marks are written directly as id and category pairs. Headers and cells are expected in this
    // same order: 1, 2, 3.
    panel.compareMarks = {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}};
    panel.openCompareDialog();
    const auto& dialog = panel.compareDialog;
    EXPECT_TRUE(dialog.openRequested);
    EXPECT_TRUE(dialog.message.empty());
    const auto& t = dialog.table;
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Ridgeway Speed Parts RS Street 268H",
                                                   "Ridgeway Speed Parts RS Solid 282S",
                                                   "Almeda Racing Components AX Stage 2 Roller"}));
    const auto l = labels(t);
    EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
    // A missing "category" would be found at the end and fail this check. A missing "id" would
    // slip through it, but the next line's row() call throws in that case.
    EXPECT_LT(std::find(l.begin(), l.end(), "category"), std::find(l.begin(), l.end(), "id"));
    EXPECT_TRUE(row(t, "id").differs);
    EXPECT_EQ(row(t, "id").cells, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(row(t, "category").cells[0], "camshaft") << "strings without quotes";
    EXPECT_FALSE(row(t, "category").differs);
    // A part without a note shows a dash, and the dash counts as a value: one note against two
    // dashes makes the row differ.
    EXPECT_EQ(row(t, "notes").cells, (std::vector<std::string>{"Mild street profile.", "-", "-"}));
    EXPECT_TRUE(row(t, "notes").differs);
    EXPECT_EQ(panel.compareMarks.size(), 3u) << "comparing leaves the marks";
}

TEST_F(PartsBrowserTest, ComparisonRefusals) {
    // With piston 2 deleted, a mark on it is well formed but finds no row.
    openCatalogue("DELETE FROM pistons WHERE id = 2;");
    auto& panel = makePanel();
    struct Case {
        const char* what;
        std::vector<ui::panels::CompareMark> marks;
        const char* message;
    };
    // Marks that cannot be resolved are dropped before the count: {1, 2} with 2 deleted leaves one
    // part, and so does {x, 3}. Both give the "at least two" message rather than a read error.
    const Case cases[] = {
        {"no marks", {}, "Select at least two parts to compare."},
        {"one row deleted", {{"1", "PISTONS"}, {"2", "PISTONS"}}, "Select at least two parts to compare."},
        {"unparseable id dropped", {{"x", "PISTONS"}, {"3", "PISTONS"}}, "Select at least two parts to compare."},
        {"two categories", {{"1", "CAMSHAFTS"}, {"1", "PISTONS"}}, "Parts must be of the same category to compare."},
        {"four parts", {{"1", "PISTONS"}, {"3", "PISTONS"}, {"4", "PISTONS"}, {"5", "PISTONS"}},
         "Compare at most three parts at a time."},
    };
    for (const auto& c : cases) {
        panel.compareMarks = c.marks;
        // No frame is drawn here to consume the request, so it is cleared by hand; otherwise the
        // flag left by one case would satisfy the check in the next.
        panel.compareDialog.openRequested = false;
        panel.openCompareDialog();
        EXPECT_EQ(panel.compareDialog.message, c.message) << c.what;
        EXPECT_TRUE(panel.compareDialog.openRequested) << c.what;
        EXPECT_TRUE(panel.compareDialog.table.rows.empty()) << c.what;
    }
    panel.compareMarks = {{"1", "PISTONS"}, {"3", "PISTONS"}};
    panel.openCompareDialog();
    EXPECT_TRUE(panel.compareDialog.message.empty()) << "a success empties the earlier message";
    EXPECT_FALSE(panel.compareDialog.table.rows.empty());
}

TEST_F(PartsBrowserTest, AFailedReadIsReportedWithTheCatalogueMessage) {
    // Without the view, reading a camshaft's full row fails in the database, which is a different
    // outcome from a row that does not exist.
    openCatalogue("DROP VIEW v_camshafts_full;");
    ::testing::internal::CaptureStderr();
    auto& panel = makePanel();
    panel.compareMarks = {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}};
    panel.openCompareDialog();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 is a starts-with test. Both reads fail: the dialog's message names the
    // later mark, #2, while #1 is looked for in the log below.
    EXPECT_EQ(panel.compareDialog.message.rfind("A selected part could not be read -- CAMSHAFTS #2: database error: ",
                                                0),
              0u)
        << panel.compareDialog.message;
    EXPECT_NE(log.find("[WARN][parts] CAMSHAFTS #1: database error: "), std::string::npos) << log;
}

TEST_F(PartsBrowserTest, CatalogueTextThatIsNotUtf8ComparesWithoutThrowing) {
    // SQLite stores the cast bytes as text without checking them. The JSON library throws by
    // default when it dumps a string that is not UTF-8, so turning such a cell into text needs a
    // tolerant path.
    openCatalogue("UPDATE camshafts SET notes = CAST(X'FF' AS TEXT), lift_curve_data_json = CAST(X'5BFF5D' AS TEXT) "
                  "WHERE id = 1;");
    auto& panel = makePanel();
    panel.compareMarks = {{"1", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}};
    ASSERT_NO_THROW(panel.openCompareDialog());
    EXPECT_TRUE(panel.compareDialog.message.empty()) << panel.compareDialog.message;
}

}  // namespace
}  // namespace velmok::test
