// The exports of a run and of the kept runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "main_window_fixture.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"

namespace {

using namespace velmok::test::main_window;

// Two refusals are checked in turn: first no data points, then, with one point present, a run
// still going. Both only set the message and leave the dialog closed.
TEST_F(MainWindowTest, ExportRequestsWithoutResultsOrDuringARunOnlyExplain) {
    MainWindow window(noCatalogue());
    window.requestExport(ExportKind::ResultsJson);
    EXPECT_EQ(window.messageKind, 0);
    EXPECT_EQ(window.messageTitle, "Export Results (JSON)");
    EXPECT_EQ(window.messageBody, "There are no results to export yet. Run a simulation first.");
    EXPECT_FALSE(window.exportDialog->isOpen);
    window.currentResults.dataPoints.resize(1);
    window.simulationRunning = true;
    window.requestExport(ExportKind::AllRunsCsv);
    EXPECT_EQ(window.messageTitle, "Export All Runs (CSV)");
    EXPECT_EQ(window.messageBody, "Wait for the simulation to finish before exporting.");
    EXPECT_FALSE(window.exportDialog->isOpen);
    window.simulationRunning = false;
    // The suggested name says whose run it is, which test and when.
    window.currentResults.metadata.engineDescription = "Honda K20A (Type R)";
    window.currentResults.metadata.testName = "Time-Based Dyno Pull";
    window.currentResults.metadata.testDate = "2026-12-14";
    window.requestExport(ExportKind::AllRunsCsv);
    EXPECT_TRUE(window.exportDialog->isOpen);
    EXPECT_EQ(window.exportDialog->title, "Export All Runs (CSV)");
    // The engine's name is lower-cased and its blanks and brackets become single underscores, then
    // the kind of export and the test's date follow. The same run saved as plain results says
    // "pull" in place of "comparison".
    EXPECT_EQ(window.exportDialog->fileNameText(), "honda_k20a_type_r_comparison_2026-12-14.csv");
    window.exportDialog->isOpen = false;
    window.requestExport(ExportKind::ResultsJson);
    EXPECT_EQ(window.exportDialog->fileNameText(), "honda_k20a_type_r_pull_2026-12-14.json");
}

TEST_F(MainWindowTest, ExportAllRunsSaysWhichRunDidNotFit) {
    MainWindow window(noCatalogue());
    velmok::dyno::DynoResults run;
    run.dataPoints.resize(3);
    // Ten archived runs and the current one make eleven, one more than the file holds. Each pass
    // archives its own copy, so `run` stays whole for currentResults.
    for (int i = 0; i < 10; ++i) {
        velmok::dyno::DynoResults copy = run;
        window.history.archive(copy);
    }
    window.currentResults = run;
    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    EXPECT_TRUE(fs::exists(path));
    // A run left out does not make the export a failure: the kind stays 0 and the message names
    // the run.
    EXPECT_EQ(window.messageKind, 0);
    EXPECT_NE(window.messageBody.find("Results exported to"), std::string::npos);
    EXPECT_NE(window.messageBody.find("not included: Run #"), std::string::npos) << window.messageBody;
    EXPECT_EQ(window.lastExportDirectory, root_.string());
}

TEST_F(MainWindowTest, RunsKeptUnderOneNameAllReachThePlotAndTheExport) {
    MainWindow window(noCatalogue());
    const auto runOf = [](double watts) {
        velmok::dyno::DynoResults run;
        for (double rpm : {2000.0, 3000.0}) {
            velmok::dyno::DynoDataPoint p;
            p.rpm = rpm;
            p.power_W = watts;
            run.dataPoints.push_back(p);
        }
        return run;
    };
    // By hand twice under one name, then the automatic archive of a run
    // whose number the user had typed as a name.
    window.currentResults = runOf(50000.0);
    window.comparisonNameDialog->onConfirm("Same, name");
    window.currentResults = runOf(60000.0);
    window.comparisonNameDialog->onConfirm("Same, name");
    // This is the third kept run, so the automatic archive below is the fourth and would itself be
    // called "Run #4". The clash is settled by adding "(2)", as for the name given twice by hand.
    window.comparisonNameDialog->onConfirm("Run #4");
    window.previousResults = runOf(70000.0);
    // Archives previousResults, not the current run, which is why the 70000 W run is put there
    // first.
    window.archiveCurrentResults();
    window.rebuildComparisonConfigs();
    ASSERT_EQ(window.history.size(), 4u);
    EXPECT_EQ(window.resultsPanel->comparisonConfigs.size(), 4u);

    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    // A name with a comma is quoted in the header, since the comma would otherwise split it into
    // two columns; "Run #4" needs no quotes.
    for (const char* column : {"\"Same, name Power (HP)\"", "\"Same, name (2) Power (HP)\"", "Run #4 Power (HP)",
                               "Run #4 (2) Power (HP)"}) {
        EXPECT_NE(header.find(column), std::string::npos) << column << " in " << header;
    }
}

TEST_F(MainWindowTest, ARunKeptByHandIsNotArchivedAgainByTheNextRun) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    // Confirming a name keeps the current results, so this must come after finishRun has taken
    // them over.
    window.comparisonNameDialog->onConfirm("Mine");
    ASSERT_EQ(window.history.size(), 1u);

    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    ASSERT_EQ(window.history.size(), 1u) << window.history.getHistoricalResultName(1);
    EXPECT_EQ(window.history.getHistoricalResultName(0), "Mine");

    // The run after that was not kept by hand: it is archived as usual.
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    ASSERT_EQ(window.history.size(), 2u);
    // rfind with position 0 tests for a prefix, so the archived name may go on after its number.
    EXPECT_EQ(window.history.getHistoricalResultName(1).rfind("Run #2", 0), 0u);
}

TEST_F(MainWindowTest, AnExportThatCannotBeWrittenSaysSo) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(3);
    // The parent folder does not exist, so the file cannot be opened.
    const std::string path = (root_ / "no_such_folder" / "r.csv").string();
    window.writeExport(ExportKind::ResultsCsv, path);
    EXPECT_EQ(window.messageKind, 1);
    EXPECT_NE(window.messageBody.find("Could not write"), std::string::npos);
    // The folder is remembered only after an export that worked.
    EXPECT_TRUE(window.lastExportDirectory.empty());
}

// The comparison file holds Current and the nine most recently kept runs; the
// message names the older one left out.
TEST_F(MainWindowTest, ExportAllRunsNamesTheKeptRunLeftOut) {
    MainWindow window(noCatalogue());
    velmok::dyno::DynoResults run;
    for (double rpm : {2000.0, 3000.0}) {
        velmok::dyno::DynoDataPoint p;
        p.rpm = rpm;
        p.torque_Nm = 200.0;
        // Power is torque times angular speed, and 0.10472 turns rpm into rad/s: 200 Nm at 2000
        // rpm gives 41888 W.
        p.power_W = 200.0 * rpm * 0.10472;
        run.dataPoints.push_back(p);
    }
    window.currentResults = run;
    // Adds ten runs, #3 to #12. With Current taking one of the ten places, #4 to #12 fit and #3,
    // the oldest, is left out.
    for (int n = 3; n <= 12; ++n) window.history.addByName(run, "Run #" + std::to_string(n));
    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    EXPECT_NE(window.messageBody.find("not included: Run #3."), std::string::npos) << window.messageBody;
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.find("Run #3 "), std::string::npos) << header;
    EXPECT_LT(header.find("Current Power"), header.find("Run #4 Power"));
    // Sorted as text, "Run #10" would come before "Run #9", so this pair tells the two orders
    // apart.
    EXPECT_LT(header.find("Run #9 Power"), header.find("Run #10 Power")) << "kept order, not text order";
    EXPECT_NE(header.find("Run #12 Power"), std::string::npos) << header;
}

}  // namespace
