/*
 * Checks how finished runs are numbered, named, limited and deleted in the kept list, and how that
 * list reaches the comparison plots. Runs arrive by two roads, archiving the previous results or
 * adding under a typed name, and both feed one list and one counter, so the expected names depend
 * on the order of the calls. The power value put into a run's single data point is read back later
 * to prove that a name still belongs to its own results. No window is drawn; the panel and the
 * dialog are used as plain objects.
 */
#include "ui/main_window/results_history.hpp"

#include "ui/main_window/comparison_window.hpp"
#include "ui/panels/comparison_name_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::ui::ResultsHistory;

namespace {

// A one-point run told apart by its power.
DynoResults runWithPower(double watts, std::string date = {}, std::string time = {}) {
    DynoResults r;
    DynoDataPoint p;
    p.rpm = 3000.0;
    p.power_W = watts;
    r.dataPoints.push_back(p);
    // With both left empty an archived run gets no suffix, so tests that leave them out can expect
    // a bare "Run #1".
    r.metadata.testDate = std::move(date);
    r.metadata.testTime = std::move(time);
    return r;
}

}  // namespace

TEST(ResultsHistory, TwelveRunsKeepRunTwoToElevenAndTheTwelfthIsCurrent) {
    ResultsHistory history;
    DynoResults current;
    DynoResults previous;
    for (int n = 1; n <= 12; ++n) {
        previous = current;  // copied when the run starts
        // Power and minute both follow n: run 1 is 1 W at 10:11, run 12 is 12 W at 10:22.
        current = runWithPower(n, "2026-12-12", "10:" + std::to_string(10 + n));
        const bool archived = history.archive(previous);  // after it succeeded
        // On the first pass there is no earlier run, so previous has no points and nothing is
        // archived.
        EXPECT_EQ(archived, n > 1) << n;
        // Archiving leaves the caller's results without points, so the same run cannot be archived
        // a second time by mistake.
        EXPECT_TRUE(previous.dataPoints.empty());
        // Runs 2 to 11 fill the list; the twelfth run's archive of run 11 pushes run 1 out.
        EXPECT_EQ(history.droppedByLastAddition(), n == 12 ? "Run #1 (2026-12-12 10:11)" : "") << n;
    }
    // Twelve starts archive eleven runs, and the limit of ten leaves runs 2 to 11.
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.getHistoricalResultName(0), "Run #2 (2026-12-12 10:12)");
    EXPECT_EQ(history.getHistoricalResultName(9), "Run #11 (2026-12-12 10:21)");
    EXPECT_DOUBLE_EQ(history.results(0)->dataPoints[0].power_W, 2.0);
    EXPECT_DOUBLE_EQ(current.dataPoints[0].power_W, 12.0);
    // The counter counts runs numbered, not runs kept: eleven here, although the list holds ten.
    EXPECT_EQ(history.runCounter(), 11u);
    // Index 10 is one past the end; it yields an empty name and a null pointer.
    EXPECT_EQ(history.getHistoricalResultName(10), "");
    EXPECT_EQ(history.results(10), nullptr);
}

TEST(ResultsHistory, DateAndTimeSuffixVariants) {
    struct Case {
        const char* date;
        const char* time;
        const char* name;
    };
    const Case cases[] = {
        {"2026-01-02", "13:45", "Run #1 (2026-01-02 13:45)"},
        {"2026-01-02", "", "Run #1 (2026-01-02)"},
        {"", "13:45", "Run #1 (13:45)"},
        {"", "", "Run #1"},
    };
    // A new history for each case keeps the number at 1, so only the suffix differs.
    for (const Case& c : cases) {
        ResultsHistory history;
        DynoResults previous = runWithPower(1.0, c.date, c.time);
        ASSERT_TRUE(history.archive(previous));
        EXPECT_EQ(history.getHistoricalResultName(0), c.name);
    }
}

TEST(ResultsHistory, AddingByNameSharesTheCounterAndNeedsPoints) {
    ResultsHistory history;
    DynoResults a = runWithPower(1.0), b = runWithPower(2.0);
    history.archive(a);
    history.archive(b);
    // Asking for the proposal does not use up number 3; the counter is still 2 below.
    EXPECT_EQ(history.proposedName(), "Run #3");
    EXPECT_FALSE(history.addByName(DynoResults{}, "Nothing"));  // no current results
    EXPECT_EQ(history.runCounter(), 2u);
    EXPECT_EQ(history.size(), 2u);
    // The typed name takes number 3 from the counter, whatever its text says, which is why the
    // next archived run is "Run #4".
    ASSERT_TRUE(history.addByName(runWithPower(3.0, "2026-01-01", "09:00"), "Run #3"));
    EXPECT_EQ(history.getHistoricalResultName(2), "Run #3");  // as typed, no date
    EXPECT_EQ(history.runCounter(), 3u);
    DynoResults next = runWithPower(4.0);
    history.archive(next);
    EXPECT_EQ(history.getHistoricalResultName(3), "Run #4");
    // Empty previous results: nothing archived, the counter stays.
    DynoResults empty;
    EXPECT_FALSE(history.archive(empty));
    EXPECT_EQ(history.runCounter(), 4u);
}

TEST(ResultsHistory, ANameInUseGetsASuffixByEitherRoadSoEveryRunHasItsEntry) {
    ResultsHistory history;
    const DynoResults current = runWithPower(1.0);
    history.addByName(current, "Same, name");
    history.addByName(runWithPower(2.0), "Same, name");
    history.addByName(runWithPower(3.0), "Same, name");
    // No kept run is called "Current", yet the name still gets "(2)", because it is reserved.
    history.addByName(runWithPower(4.0), "Current");  // the current run's own label in plot and export
    history.addByName(runWithPower(5.0), "Run #6");   // typed ahead of the numbering
    DynoResults previous = runWithPower(6.0);
    history.archive(previous);  // the sixth run: "Run #6" by number
    // The second run already holds this name, so a further suffix follows the typed one: "Same,
    // name (2) (2)".
    history.addByName(runWithPower(7.0), "Same, name (2)");
    const std::vector<std::string> expected = {"Same, name",   "Same, name (2)", "Same, name (3)", "Current (2)",
                                               "Run #6",       "Run #6 (2)",     "Same, name (2) (2)"};
    ASSERT_EQ(history.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(history.getHistoricalResultName(i), expected[i]);

    DynoResults shown;
    velmok::ui::panels::ResultsPanel panel(&shown);
    panel.dirty = false;
    // An entry with no run behind it; the size check after the rebuild fails if it survives.
    panel.comparisonConfigs["Stale"] = {"Stale", nullptr};
    velmok::ui::rebuildComparisonConfigs(history, &panel);
    EXPECT_TRUE(panel.dirty);
    ASSERT_EQ(panel.comparisonConfigs.size(), expected.size()) << "every kept run is drawn";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = panel.comparisonConfigs.at(expected[i]);
        EXPECT_EQ(entry.name, expected[i]);
        ASSERT_NE(entry.results, nullptr);
        // The powers were given as 1 to 7 in the order of adding, so entry i must hold i + 1; a
        // renamed run that pointed at its namesake's results would show here.
        EXPECT_DOUBLE_EQ(entry.results->dataPoints[0].power_W, static_cast<double>(i + 1));
    }
    EXPECT_NE(panel.comparisonConfigs.at("Same, name").results, &current);  // the history's own copy
    velmok::ui::rebuildComparisonConfigs(history, nullptr);  // no panel: nothing happens

    // A name freed by a delete is given out again as typed.
    history.remove(0);
    history.addByName(runWithPower(8.0), "Same, name");
    EXPECT_EQ(history.getHistoricalResultName(history.size() - 1), "Same, name");
}

TEST(ResultsHistory, DeleteKeepsOrderAndClearKeepsNumbering) {
    ResultsHistory history;
    // The three runs are archived as #1 to #3, with powers to match.
    for (double w : {1.0, 2.0, 3.0}) {
        DynoResults r = runWithPower(w);
        history.archive(r);
    }
    // Index 1 is "Run #2". Run #3 moves down to that index but keeps its number and its results.
    history.remove(1);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.getHistoricalResultName(0), "Run #1");
    EXPECT_EQ(history.getHistoricalResultName(1), "Run #3");
    EXPECT_DOUBLE_EQ(history.results(1)->dataPoints[0].power_W, 3.0);
    // An index past the end is ignored.
    history.remove(7);
    EXPECT_EQ(history.size(), 2u);

    history.clear();
    EXPECT_TRUE(history.empty());
    // The counter stood at 3 before the clear, so the next run is #4 and no number is used twice.
    DynoResults r = runWithPower(4.0);
    history.archive(r);
    EXPECT_EQ(history.getHistoricalResultName(0), "Run #4");
}

TEST(ResultsHistory, TheLimitHoldsForRunsAddedByName) {
    ResultsHistory history;
    // Eleven runs, n0 to n10, are one more than the limit, so the oldest, n0, goes.
    for (int i = 0; i < 11; ++i) history.addByName(runWithPower(i), "n" + std::to_string(i));
    EXPECT_EQ(history.size(), ResultsHistory::kMaxRuns);
    EXPECT_EQ(history.getHistoricalResultName(0), "n1");
    EXPECT_EQ(history.droppedByLastAddition(), "n0");
    // Room made by a deletion: the next run pushes none out.
    history.remove(3);
    history.addByName(runWithPower(11), "n11");
    EXPECT_EQ(history.droppedByLastAddition(), "");
    history.addByName(runWithPower(12), "n12");
    EXPECT_EQ(history.droppedByLastAddition(), "n1");
}

// However long the engine's name, the name proposed for Add to Comparison is
// one the dialog accepts: the engine's name is cut, on a character boundary,
// and the test stays; an archived run's name is as short.
TEST(ResultsHistory, AProposedNameFitsTheDialogWhateverTheEngineName) {
    using velmok::ui::dialogs::ComparisonNameDialog;
    // The ellipsis as UTF-8, three bytes long; the sizes below are in bytes, not characters.
    const std::string cut = "\xE2\x80\xA6";
    // Three ways to be too long: plain letters, nothing but spaces, and fifty two-byte letters
    // where a cut at a fixed byte could split one.
    for (const std::string& engine : {std::string(20000, 'W'), std::string(2000000, ' '),
                                      [] {
                                          std::string s;
                                          for (int i = 0; i < 50; ++i) s += "\xC3\x84";  // two bytes each
                                          return s;
                                      }()}) {
        SCOPED_TRACE(engine.size());
        ResultsHistory history;
        DynoResults run = runWithPower(1.0, "2026-12-14", "19:33");
        run.metadata.engineDescription = engine;
        run.metadata.testName = "Time-Based Dyno Pull";
        const std::string proposed = history.proposedName(&run);
        EXPECT_LE(proposed.size(), ComparisonNameDialog::kMaxNameLength) << proposed;
        EXPECT_EQ(proposed.rfind("Run #1: ", 0), 0u) << proposed;
        // The 6 is the length of ", pull", so this compares exactly the end of the name: the cut
        // mark and then the test.
        EXPECT_EQ(proposed.substr(proposed.size() - cut.size() - 6), cut + ", pull") << proposed;
        // Whole characters only: no cut inside the two-byte letters.
        EXPECT_EQ(proposed.find("\xC3" + cut), std::string::npos) << proposed;
        ComparisonNameDialog dialog;
        // The dialog itself has the last word: it must accept the proposal unchanged.
        dialog.open(proposed);
        EXPECT_TRUE(dialog.confirm()) << dialog.errorText;

        DynoResults previous = run;
        ASSERT_TRUE(history.archive(previous));
        // The archived name may exceed the dialog's limit only by its date and time suffix, 19
        // bytes here.
        EXPECT_LE(history.getHistoricalResultName(0).size(),
                  ComparisonNameDialog::kMaxNameLength + std::string(" (2026-12-14 19:33)").size());
    }
    // A short name is proposed whole.
    ResultsHistory history;
    DynoResults run = runWithPower(1.0);
    run.metadata.engineDescription = "Honda K20A";
    run.metadata.testName = "Time-Based Dyno Pull";
    EXPECT_EQ(history.proposedName(&run), "Run #1: Honda K20A, pull");
}
