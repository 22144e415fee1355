#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "database/catalogue_test_support.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "fixtures/watchdog.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::ExportKind;
using velmok::ui::MainWindow;

const fs::path kSource = VELMOK_SOURCE_DIR;
const std::string kLs3 = (kSource / "data" / "engines" / "ls3_stock.json").string();

using velmok::test::noCatalogue;

// Each test runs in the source tree (so the data folder is found as the
// program finds it) with its own configuration folder.
class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
    }
    // Runs a whole run to its end and lets the frame take it over.
    static void finishRun(MainWindow& window) {
        auto outcome = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (window.run.isRunning() && std::chrono::steady_clock::now() < outcome) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(window.takeOverFinishedRun());
    }
    // Loads the LS3 and starts a brake sweep, which lasts long enough to be
    // paused, cancelled or drawn while it goes.
    static void startBrakeSweep(MainWindow& window) {
        window.loadConfigFromPath(kLs3);
        window.simulationConfigDialog->setup.dynoType = 1;
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
    }
    static velmok::dyno::DynoConfig staticRun(MainWindow& window) {
        window.simulationConfigDialog->setup.simulationMode = 1;
        window.simulationConfigDialog->setup.startRpm = 2000.0f;
        window.simulationConfigDialog->setup.endRpm = 3000.0f;
        return window.simulationConfigDialog->buildDynoConfig();
    }
    velmok::test::MainWindowHome home_{"velmok_main_window"};
    const fs::path& root_ = home_.root();
};

TEST_F(MainWindowTest, StartsWithNoConfigurationAndNoCatalogue) {
    MainWindow window(noCatalogue());
    EXPECT_EQ(window.validationState, 0);
    EXPECT_FALSE(window.configValid);
    EXPECT_FALSE(window.engineConfigPanel->configValid);
    EXPECT_EQ(window.statusText, "Idle");
    EXPECT_FALSE(window.partsSelectionPanel);
    EXPECT_TRUE(window.showPartsSelection) << "the parts window stays to say why it is empty";
    EXPECT_EQ(window.partsDatabaseMessage, "Parts database not found (looked in: nowhere)");
    EXPECT_FALSE(window.examples.empty());
    window.showPartsDatabaseUnavailable();
    EXPECT_TRUE(window.messageOpenRequested);
    EXPECT_EQ(window.messageTitle, "Parts Catalogue Unavailable");
    EXPECT_EQ(window.messageKind, 1);
}

TEST_F(MainWindowTest, ACatalogueThatCannotBeOpenedLeavesNoPartsBrowser) {
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeUsable;
    probe.path = root_ / "missing_folder" / "velmok.db";
    MainWindow window(probe);
    EXPECT_FALSE(window.partsDatabase);
    EXPECT_FALSE(window.partsSelectionPanel);
    EXPECT_EQ(window.partsDatabaseMessage.rfind("The parts database could not be opened: ", 0), 0u);
}

TEST_F(MainWindowTest, NewConfigurationIsValidAndHasNoPath) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.resetToNewConfig();
    EXPECT_TRUE(window.configValid) << window.validationMessage;
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_FALSE(window.unsavedChanges);
    EXPECT_EQ(window.engineConfig.get<std::string>("name"), "Untitled engine");
    EXPECT_FALSE(window.engineConfig.has("display_name"));
    EXPECT_NE(window.engineConfig.get<std::string>("notes").find("(honda_k20a.json)"), std::string::npos);
    EXPECT_FALSE(window.messageOpenRequested);
}

TEST_F(MainWindowTest, AFailedLoadKeepsWhatWasLoaded) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    ASSERT_TRUE(window.configValid) << window.validationMessage;
    const std::string name = window.engineConfig.getName();
    const fs::path bad = root_ / "bad.json";
    std::ofstream(bad) << "{ not json";
    window.loadConfigFromPath(bad.string());
    EXPECT_EQ(window.engineConfig.getName(), name);
    EXPECT_EQ(window.currentFilePath, kLs3);
    EXPECT_EQ(window.recentFiles, std::vector<std::string>{kLs3});
    EXPECT_TRUE(window.messageOpenRequested);
    EXPECT_EQ(window.messageTitle, "Could Not Open Configuration");
    EXPECT_EQ(window.messageBody.rfind(bad.string() + "\n\n", 0), 0u);
}

// A fuel file the run cannot use refuses the load, and a file that goes bad
// after the load refuses the run, each with the configuration error's text.
TEST_F(MainWindowTest, ABadFuelFileRefusesTheLoadOrTheRun) {
    const fs::path folder = root_ / "engine";
    fs::create_directories(folder);
    const fs::path config = folder / "e85.json";
    fs::copy_file(kSource / "data" / "examples" / "e85_fuel_file_inline4.json", config);
    // The example names its fuel file "../fuels/e85_blend.json".
    fs::create_directories(folder.parent_path() / "fuels");
    const fs::path named = folder.parent_path() / "fuels" / "e85_blend.json";
    const std::string refusal = "fuel.properties_file: " + fs::absolute(named).lexically_normal().string();

    MainWindow window(noCatalogue());
    fs::create_directory(named);
    window.loadConfigFromPath(config.string());
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_EQ(window.messageTitle, "Could Not Open Configuration");
    EXPECT_EQ(window.messageBody, config.string() + "\n\n" + refusal + " is a folder");

    fs::remove(named);
    fs::copy_file(kSource / "data" / "fuels" / "e85_blend.json", named);
    window.messageTitle.clear();
    window.loadConfigFromPath(config.string());
    ASSERT_EQ(window.currentFilePath, config.string()) << window.messageBody;
    ASSERT_TRUE(window.configValid) << window.validationMessage;
    EXPECT_TRUE(window.messageTitle.empty());

    std::ofstream(named, std::ios::trunc) << "{ \"name\": \"half a fuel\" ";
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);
    EXPECT_EQ(window.messageTitle, "Simulation Not Started");
    EXPECT_EQ(window.messageBody.rfind(refusal + " is not JSON: ", 0), 0u) << window.messageBody;
    // Started by other means (the dialog left open), the run is refused the same way.
    window.messageTitle.clear();
    window.runDynoSimulation(staticRun(window));
    EXPECT_FALSE(window.run.hasWorker());
    EXPECT_FALSE(window.simulationRunning);
    EXPECT_EQ(window.messageTitle, "Simulation Not Started");
}

TEST_F(MainWindowTest, SaveAsIntoAFolderThatCannotBeWrittenKeepsPathAndUnsavedFlag) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.unsavedChanges = true;
    // A regular file where the folder should be: no user, root included, can
    // write below it.
    std::ofstream(root_ / "locked") << "not a folder";
    window.actionSaveAsConfig();
    ASSERT_TRUE(window.saveConfigDialog->onSave);
    const std::string target = (root_ / "locked" / "copy.json").string();
    window.saveConfigDialog->onSave(target);
    EXPECT_EQ(window.messageTitle, "Save Failed");
    EXPECT_EQ(window.messageBody.rfind(target + "\n\n", 0), 0u);
    EXPECT_EQ(window.currentFilePath, kLs3);
    EXPECT_TRUE(window.unsavedChanges);
    EXPECT_EQ(window.recentFiles, std::vector<std::string>{kLs3});
}

// A file the user may only read is kept: Save, Save As and Export say so with
// the path and the reason. Root writes any file, so the writes are made by a
// child that has given up root.
TEST_F(MainWindowTest, SaveAndExportOntoAReadOnlyFileSayWhyAndKeepIt) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.unsavedChanges = true;
    window.currentResults.dataPoints.emplace_back();
    fs::permissions(root_, fs::perms::all);
    const std::string target = (root_ / "kept.json").string();
    std::ofstream(target) << "{\"kept\": true}";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // An export onto the configuration itself is refused for what it is: the
    // export goes to another read-only file.
    const std::string exportTarget = (root_ / "kept.csv").string();
    std::ofstream(exportTarget) << "kept";
    fs::permissions(exportTarget, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    window.currentFilePath = target;
    window.currentFileIsExample = false;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        const std::string reason = "cannot open file for writing (errno=13: Permission denied)";
        window.actionSaveConfig();
        if (window.messageTitle != "Save Failed" || window.messageBody.rfind(target + "\n\n", 0) != 0 ||
            window.messageBody.find(reason) == std::string::npos || !window.unsavedChanges) {
            ::_exit(3);
        }
        window.messageTitle.clear();
        window.actionSaveAsConfig();
        window.saveConfigDialog->onSave(target);
        if (window.messageTitle != "Save Failed" || window.messageBody.find(reason) == std::string::npos) ::_exit(4);
        window.writeExport(ExportKind::ResultsCsv, exportTarget);
        if (window.messageBody.find(exportTarget) == std::string::npos ||
            window.messageBody.find(reason) == std::string::npos) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 3: Save; 4: Save As; 5: Export";
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"kept\": true}");
    std::ifstream exported(exportTarget);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), "kept");
}

// Recent Files and Load Example reach a path the way Open does: one that has
// become a named pipe is refused at once, saying what it is, and what was
// loaded stays.
TEST_F(MainWindowTest, ALoadOfAPathThatIsNowAPipeReturnsAtOnceSayingSo) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    const std::string pipe = (root_ / "recent.json").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        const velmok::test::Watchdog guard(std::chrono::seconds(60), "loading a named pipe");
        window.loadConfigFromPath(pipe);
    }
    EXPECT_EQ(window.messageTitle, "Could Not Open Configuration");
    EXPECT_EQ(window.messageBody, pipe + "\n\nNot a regular file: it is a named pipe.");
    EXPECT_EQ(window.currentFilePath, kLs3);
}

TEST_F(MainWindowTest, SaveAsWritesTheFileAndRemembersIt) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.unsavedChanges = true;
    window.actionSaveAsConfig();
    EXPECT_TRUE(window.saveConfigDialog->isOpen);
    EXPECT_EQ(window.saveConfigDialog->fileNameText(), "ls3_stock.json");
    const std::string copy = (root_ / "copy.json").string();
    window.saveConfigDialog->onSave(copy);
    EXPECT_EQ(window.currentFilePath, copy);
    EXPECT_FALSE(window.unsavedChanges);
    EXPECT_EQ(window.recentFiles.front(), copy);
    MainWindow other(noCatalogue());
    other.loadConfigFromPath(copy);
    EXPECT_TRUE(other.configValid) << other.validationMessage;
}

TEST_F(MainWindowTest, SaveWithoutAPathAsksForANameFirst) {
    MainWindow window(noCatalogue());
    window.resetToNewConfig();
    window.actionSaveConfig();
    EXPECT_TRUE(window.saveConfigDialog->isOpen);
    EXPECT_EQ(window.saveConfigDialog->fileNameText(), "untitled_engine.json");
}

TEST_F(MainWindowTest, ALoadWhileDirtyAsksFirst) {
    MainWindow window(noCatalogue());
    window.resetToNewConfig();
    window.unsavedChanges = true;
    window.actionOpenConfig();
    ASSERT_TRUE(window.loadConfigDialog->onLoad);
    window.loadConfigDialog->onLoad(kLs3);
    EXPECT_TRUE(window.discardAndLoadRequested);
    EXPECT_EQ(window.pendingLoadPath, kLs3);
    EXPECT_TRUE(window.currentFilePath.empty());
    window.unsavedChanges = false;
    window.loadConfigDialog->onLoad(kLs3);
    EXPECT_EQ(window.currentFilePath, kLs3);
}

TEST_F(MainWindowTest, RecentFilesKeepFiveNewestFirstWithoutDuplicates) {
    MainWindow window(noCatalogue());
    window.addToRecentFiles("a");
    window.addToRecentFiles("b");
    window.addToRecentFiles("a");
    EXPECT_EQ(window.recentFiles, (std::vector<std::string>{"a", "b"}));
    for (const char* p : {"c", "d", "e", "f", "g"}) window.addToRecentFiles(p);
    EXPECT_EQ(window.recentFiles, (std::vector<std::string>{"g", "f", "e", "d", "c"}));
    EXPECT_EQ(MainWindow::fileNameOf("C:\\engines\\k20.json"), "k20.json");
    EXPECT_EQ(MainWindow::fileNameOf("/x/y/ls3.json"), "ls3.json");
    EXPECT_EQ(MainWindow::fileNameOf("plain.json"), "plain.json");
    // Two files of the same name are told apart by their folders in the menu.
    EXPECT_EQ(MainWindow::recentFileLabels({"/a/ls3.json", "/b/ls3.json", "/c/k20.json"}),
              (std::vector<std::string>{"ls3.json  (/a)", "ls3.json  (/b)", "k20.json"}));
}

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
    EXPECT_EQ(window.exportDialog->fileNameText(), "honda_k20a_type_r_comparison_2026-12-14.csv");
    window.exportDialog->isOpen = false;
    window.requestExport(ExportKind::ResultsJson);
    EXPECT_EQ(window.exportDialog->fileNameText(), "honda_k20a_type_r_pull_2026-12-14.json");
}

TEST_F(MainWindowTest, TheRunDialogIsPresetFromTheRedline) {
    MainWindow window(noCatalogue());
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);  // nothing loaded yet
    window.loadConfigFromPath(kLs3);
    window.engineConfig.set("operating_limits.redline_rpm", 6000.0);
    window.actionRunSimulation();
    const auto& setup = window.simulationConfigDialog->setup;
    EXPECT_TRUE(window.simulationConfigDialog->open);
    EXPECT_FLOAT_EQ(setup.endRpm, 6000.0f);
    EXPECT_FLOAT_EQ(setup.maxRpm, 6000.0f);
    EXPECT_LE(setup.startRpm, 5500.0f);
}

// The run set-up takes the air a loaded file states (the pressure, else the
// standard atmosphere at the altitude), defaults where the file is silent,
// keeps the user's edits until the next load and never writes them back; the
// status bar's peaks belong to the engine they were run on.
TEST_F(MainWindowTest, ALoadOrNewTakesTheFilesAirAndClearsTheStatusBarsPeaks) {
    MainWindow window(noCatalogue());
    auto& dialog = *window.simulationConfigDialog;
    const auto& setup = dialog.setup;
    auto saved = [&](const char* name, auto edit) {
        window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
        edit(window.engineConfig);
        const std::string path = (root_ / name).string();
        window.engineConfig.saveToFile(path);
        return path;
    };
    const std::string hot = saved("hot.json", [](auto& e) {
        e.set("environment.ambient_pressure_Pa", 95000.0);
        e.set("environment.ambient_temperature_K", 308.15);
        e.set("environment.relative_humidity", 0.5);
        e.set("environment.correction_standard", std::string("DIN"));
    });
    const std::string high = saved("high.json", [](auto& e) {
        e.remove("environment");
        e.set("environment.altitude_m", 1500.0);
    });
    // 3600 m: a real test cell, but outside the range SAE J1349 corrects from.
    const std::string thin = saved("thin.json", [](auto& e) { e.set("environment.ambient_pressure_Pa", 65000.0); });

    window.statusPeakHp = 246.0;
    window.statusPeakTorque = 150.0;
    window.loadConfigFromPath(hot);
    EXPECT_DOUBLE_EQ(setup.pressureKPa, 95.0);
    EXPECT_NEAR(setup.temperatureC, 35.0f, 1e-4f);
    EXPECT_FLOAT_EQ(setup.humidityPercent, 50.0f);
    EXPECT_EQ(setup.getCorrectionStandard(), "DIN 70020");
    EXPECT_TRUE(dialog.airFromConfiguration());
    EXPECT_EQ(window.statusPeakHp, 0.0);
    EXPECT_EQ(window.statusPeakTorque, 0.0);
    EXPECT_EQ(dialog.buildDynoConfig().correctionStandard, "DIN 70020");

    // An edit lasts through closing and opening the set-up, and the file is
    // left as it was.
    dialog.setup.temperatureC = 20.0f;
    EXPECT_FALSE(dialog.airFromConfiguration());
    window.actionRunSimulation();
    EXPECT_FLOAT_EQ(setup.temperatureC, 20.0f);
    EXPECT_FALSE(dialog.hasError);
    dialog.cancel();
    EXPECT_DOUBLE_EQ(window.engineConfig.get<double>("environment.ambient_temperature_K"), 308.15);

    // Standard atmosphere at 1500 m: 101.325 kPa x (1 - 2.25577e-5 x 1500)^5.25588 = 84.56 kPa.
    window.loadConfigFromPath(high);
    EXPECT_NEAR(setup.pressureKPa, 84.56, 0.01);
    EXPECT_FLOAT_EQ(setup.temperatureC, 25.0f);  // the key's absent: the set-up's default
    EXPECT_EQ(setup.getCorrectionStandard(), "SAE J1349");
    EXPECT_TRUE(dialog.airFromConfiguration());

    // Refused air opens as the file states it, with the refusal shown.
    window.loadConfigFromPath(thin);
    window.actionRunSimulation();
    EXPECT_DOUBLE_EQ(setup.pressureKPa, 65.0);
    EXPECT_TRUE(dialog.hasError);
    EXPECT_NE(dialog.errorText.find("Pressure (65 kPa) is below typical dyno range"), std::string::npos)
        << dialog.errorText;
    dialog.cancel();

    // A file without an environment section, and New, go back to the defaults.
    dialog.setup.humidityPercent = 80.0f;
    window.loadConfigFromPath((kSource / "data" / "examples" / "supercharged_inline4.json").string());
    EXPECT_DOUBLE_EQ(setup.pressureKPa, 101.3);
    EXPECT_FLOAT_EQ(setup.temperatureC, 25.0f);
    EXPECT_FLOAT_EQ(setup.humidityPercent, 0.0f);
    EXPECT_EQ(setup.getCorrectionStandard(), "SAE J1349");
    EXPECT_FALSE(dialog.airFromConfiguration());
    window.loadConfigFromPath(hot);
    window.resetToNewConfig();  // the template states sea-level air
    EXPECT_DOUBLE_EQ(setup.pressureKPa, 101.325);
    EXPECT_TRUE(dialog.airFromConfiguration());
}

TEST_F(MainWindowTest, ThePanelsCallbacksReachTheMainWindow) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.engineConfigPanel->onConfigChanged();
    EXPECT_TRUE(window.unsavedChanges);
    EXPECT_EQ(window.validationState, 1);
    window.engineConfigPanel->onRunSimulation();
    EXPECT_TRUE(window.simulationConfigDialog->open);
    window.engineConfigPanel->onSaveAs();
    EXPECT_TRUE(window.saveConfigDialog->isOpen);
    window.resultsPanel->onExport(ExportKind::ResultsCsv);
    EXPECT_EQ(window.messageTitle, "Export Results (CSV)");
    // Adding to the comparison with no results does nothing.
    window.resultsPanel->onAddToComparison();
    EXPECT_FALSE(window.comparisonNameDialog->openRequested);
    window.currentResults.dataPoints.resize(3);
    window.resultsPanel->onAddToComparison();
    EXPECT_TRUE(window.comparisonNameDialog->openRequested);
    EXPECT_EQ(std::string(window.comparisonNameDialog->nameBuffer.data()), "Run #1");
    window.comparisonNameDialog->onConfirm("Mine");
    ASSERT_EQ(window.history.size(), 1u);
    EXPECT_EQ(window.history.getHistoricalResultName(0), "Mine");
    EXPECT_EQ(window.resultsPanel->comparisonConfigs.count("Mine"), 1u);
}

TEST_F(MainWindowTest, AnInvalidEditShowsInTheValidationStatus) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.engineConfig.set("operating_limits.idle_rpm", 9000.0);
    window.updateValidationStatus();
    EXPECT_EQ(window.validationState, 2);
    EXPECT_FALSE(window.configValid);
    EXPECT_EQ(window.validationErrors.size(), 1u);
    EXPECT_FALSE(window.validationMessage.empty());
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);
}

TEST_F(MainWindowTest, ARunIsTakenOverAndTheNextOneArchivesIt) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    EXPECT_TRUE(window.simulationRunning);
    // A second start before the join is refused.
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    EXPECT_FALSE(window.simulationRunning);
    EXPECT_EQ(window.statusText, "Complete");
    EXPECT_FALSE(window.currentResults.dataPoints.empty());
    EXPECT_TRUE(window.history.empty());  // nothing was current before
    EXPECT_GT(window.statusPeakHp, 0.0);

    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    ASSERT_EQ(window.history.size(), 1u);
    EXPECT_EQ(window.history.getHistoricalResultName(0).rfind("Run #1", 0), 0u);
}

TEST_F(MainWindowTest, ACancelledRunKeepsThePreviousResultsAndSaysWhy) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(2);
    startBrakeSweep(window);
    window.cancelSimulation();
    finishRun(window);
    EXPECT_EQ(window.currentResults.dataPoints.size(), 2u);
    // A cancel is the user's choice, not a failure: said as such, in the
    // information style, and the dashboard's card is neither red nor "Error".
    EXPECT_EQ(window.messageTitle, "Run cancelled");
    EXPECT_EQ(window.messageKind, 0);
    EXPECT_EQ(window.statusText, "Run cancelled");
    EXPECT_EQ(window.dashboardPanel->runState, 4);
    EXPECT_STREQ(window.dashboardPanel->statusCard(4).text, "Cancelled");
    EXPECT_NE(window.dashboardPanel->statusCard(4).color.x, window.dashboardPanel->criticalColor.x);
    EXPECT_FALSE(window.simulationRunning);
}

// A run in which no point shows torque (the K20A with its fuel cut below the
// band) is shown as a failure; it neither replaces the results nor reads as
// a 0.0 result in the status line.
TEST_F(MainWindowTest, ARunWithoutTorqueIsShownAsAFailure) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
    window.engineConfig.set("ecu.rev_limiter.hard_cut_rpm", 1500.0);
    window.currentResults.dataPoints.resize(2);
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    EXPECT_EQ(window.messageTitle, "Simulation Failed");
    EXPECT_NE(window.messageBody.find("No point of this run shows positive torque"), std::string::npos)
        << window.messageBody;
    EXPECT_EQ(window.currentResults.dataPoints.size(), 2u);
    EXPECT_EQ(window.statusText.rfind("Simulation failed: ", 0), 0u) << window.statusText;
    EXPECT_EQ(window.dashboardPanel->runState, 3);
}

TEST_F(MainWindowTest, CompatibilityReportOfALoadedEngine) {
    MainWindow window(noCatalogue());
    window.actionShowCompatibilityReport();
    EXPECT_FALSE(window.compatibilityReportDialog->open);  // no geometry, nothing happens
    window.loadConfigFromPath(kLs3);
    window.actionShowCompatibilityReport();
    EXPECT_TRUE(window.compatibilityReportDialog->open);
    EXPECT_GE(window.compatibilityReportDialog->infoCount, 2);
    const auto rows = window.compatibilityReportDialog->issues.size();
    window.actionShowCompatibilityReport();
    EXPECT_EQ(window.compatibilityReportDialog->issues.size(), rows);  // replaced, not appended
}

TEST_F(MainWindowTest, ExampleLabels) {
    velmok::ui::ExampleEntry entry;
    entry.displayName = "Honda K20A";
    EXPECT_EQ(MainWindow::exampleLabel(entry), "Honda K20A");
    entry.engineType = "I4";
    EXPECT_EQ(MainWindow::exampleLabel(entry), "Honda K20A  (I4)");
}

// Whole frames without a window in the main states, each modal shown.
TEST_F(MainWindowTest, DrawsEveryMainStateWithoutAWindow) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    EXPECT_GT(gui.frames(3, draw), 0);
    EXPECT_TRUE(window.dockLayoutInitialized);
    EXPECT_TRUE(window.onboardingChecked);
    EXPECT_TRUE(window.walkthroughTutorial->active);  // no onboarding file yet
    EXPECT_TRUE(HeadlessImGui::windowShown("Engine Configuration"));
    EXPECT_TRUE(HeadlessImGui::windowShown("Dashboard"));
    EXPECT_TRUE(HeadlessImGui::windowShown("##StatusBar"));
    EXPECT_TRUE(HeadlessImGui::windowShown("Parts Selection")) << "without a catalogue it says why";
    window.walkthroughTutorial->active = false;
    window.loadConfigFromPath(kLs3);
    window.unsavedChanges = true;
    gui.frames(2, draw);

    const auto closeAll = [&] {
        gui.frame([&] {
            window.render();
            ImGui::ClosePopupsOverWindow(nullptr, false);
        });
        gui.frame(draw);
    };
    struct Modal {
        bool MainWindow::*request;
        const char* title;
    };
    window.messageTitle = "Save Failed";
    for (const Modal& modal : {Modal{&MainWindow::aboutRequested, "About VELMOK"},
                               Modal{&MainWindow::discardChangesRequested, "Discard Changes?"},
                               Modal{&MainWindow::discardAndLoadRequested, "Discard Changes and Load?"},
                               Modal{&MainWindow::messageOpenRequested, "Save Failed###VelmokMessageModal"}}) {
        window.*(modal.request) = true;
        gui.frames(2, draw);
        EXPECT_TRUE(HeadlessImGui::windowShown(modal.title)) << modal.title;
        closeAll();
        EXPECT_FALSE(HeadlessImGui::windowShown(modal.title)) << modal.title;
    }
    window.actionRunSimulation();
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown("Run Simulation"));
    closeAll();
    window.simulationConfigDialog->open = false;
    window.actionShowCompatibilityReport();
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown("Compatibility Report"));
}

TEST_F(MainWindowTest, DiscardAndLoadAnswersAreHonoured) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    window.resetToNewConfig();
    window.unsavedChanges = true;
    window.requestLoad(kLs3);
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId("Discard Changes and Load?", {"Cancel"}), draw);
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_TRUE(window.pendingLoadPath.empty());
    window.requestLoad(kLs3);
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId("Discard Changes and Load?", {"Load"}), draw);
    EXPECT_EQ(window.currentFilePath, kLs3);
    EXPECT_FALSE(window.unsavedChanges);
}

TEST_F(MainWindowTest, MenuItemsAndTheirShortcutsAct) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    window.loadConfigFromPath(kLs3);
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_R, draw, /*ctrl=*/true);
    EXPECT_TRUE(window.simulationConfigDialog->open);
    window.simulationConfigDialog->open = false;
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_S, draw, /*ctrl=*/true, /*shift=*/true);
    EXPECT_TRUE(window.saveConfigDialog->isOpen);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheDashboardIsFedWhileARunGoes) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    startBrakeSweep(window);
    float fedRpm = 0.0f;
    while (window.run.isRunning() && fedRpm <= 0.0f) {
        gui.frame(draw);
        fedRpm = window.dashboardPanel->metrics[0].value;
    }
    EXPECT_GT(fedRpm, 0.0f);
    window.cancelSimulation();
}

// A finished run leaves the gauges on its last point, not on zero, even when it
// ended between two frames (a short run on a slow display is never seen running).
TEST_F(MainWindowTest, TheDashboardShowsTheLastPointWhenTheRunCompletes) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    while (window.run.isRunning()) std::this_thread::yield();
    gui.frames(3, draw);
    ASSERT_EQ(window.dashboardPanel->runState, 2) << window.statusText;
    for (const auto& m : window.dashboardPanel->metrics) {
        EXPECT_GT(m.value, 0.0f) << m.label;
        EXPECT_GT(m.displayValue, 0.0f) << m.label;
    }
}

TEST_F(MainWindowTest, EscapeClosesAPopupOrTheWalkthroughBeforeItCancelsARun) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    startBrakeSweep(window);

    window.showMessage(0, "Note", "A message over the run");
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Note###VelmokMessageModal"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown("Note###VelmokMessageModal"));
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());

    window.walkthroughTutorial->start();
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());
    window.walkthroughTutorial->active = false;

    // Settings closes; the question whether to cancel is answered "No, Continue".
    window.showSettings = true;
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Settings"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(window.showSettings);
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());
    window.cancelConfirmRequested = true;
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Cancel Simulation?"));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown("Cancel Simulation?"));
    EXPECT_FALSE(window.run.progress()->cancelRequested.load());

    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_TRUE(window.run.progress()->cancelRequested.load());
}

TEST_F(MainWindowTest, ASecondStartBeforeTheJoinIsRefused) {
    MainWindow window(noCatalogue());
    startBrakeSweep(window);
    const auto config = window.simulationConfigDialog->buildDynoConfig();
    const auto firstProgress = window.run.progress();
    window.simulationConfigDialog->open = true;
    testing::internal::CaptureStderr();
    window.runDynoSimulation(config);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Simulation already running"), std::string::npos);
    EXPECT_FALSE(window.simulationConfigDialog->open);
    EXPECT_EQ(window.run.progress(), firstProgress);
    window.cancelSimulation();
}

TEST_F(MainWindowTest, PauseThenCancelEndsTheRunAndKeepsThePreviousResults) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(4);
    startBrakeSweep(window);
    window.togglePause();
    EXPECT_TRUE(window.simulationPaused);
    EXPECT_EQ(window.statusText, "Paused");
    window.cancelSimulation();
    finishRun(window);
    EXPECT_EQ(window.currentResults.dataPoints.size(), 4u);
    EXPECT_EQ(window.messageTitle, "Run cancelled");
    EXPECT_EQ(window.dashboardPanel->runState, 4);
}

TEST_F(MainWindowTest, DestroyingTheWindowDuringARunCancelsAndJoinsIt) {
    auto window = std::make_unique<MainWindow>(noCatalogue());
    startBrakeSweep(*window);
    const auto progress = window->run.progress();
    testing::internal::CaptureStdout();
    window.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Simulation thread cleaned up in destructor"), std::string::npos);
    EXPECT_TRUE(progress->cancelRequested.load());
    EXPECT_FALSE(progress->running.load());
}

TEST_F(MainWindowTest, ExportAllRunsSaysWhichRunDidNotFit) {
    MainWindow window(noCatalogue());
    velmok::dyno::DynoResults run;
    run.dataPoints.resize(3);
    for (int i = 0; i < 10; ++i) {
        velmok::dyno::DynoResults copy = run;
        window.history.archive(copy);
    }
    window.currentResults = run;
    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    EXPECT_TRUE(fs::exists(path));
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
    window.comparisonNameDialog->onConfirm("Run #4");
    window.previousResults = runOf(70000.0);
    window.archiveCurrentResults();
    window.rebuildComparisonConfigs();
    ASSERT_EQ(window.history.size(), 4u);
    EXPECT_EQ(window.resultsPanel->comparisonConfigs.size(), 4u);

    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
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
    EXPECT_EQ(window.history.getHistoricalResultName(1).rfind("Run #2", 0), 0u);
}

TEST_F(MainWindowTest, BuildingAndLoadingProfilesLeaveTheEngineUnchangedAndUnmarked) {
    const fs::path catalogue = root_ / "catalogue.db";
    velmok::database::testing::writeDatabaseFile(catalogue, velmok::database::testing::seedSql());
    velmok::database::DatabaseProbe probe;
    probe.path = catalogue;
    probe.status = velmok::database::kProbeUsable;
    MainWindow window(probe);
    ASSERT_NE(window.partsSelectionPanel, nullptr);
    auto& parts = *window.partsSelectionPanel;

    // With no engine loaded, and with one: choosing parts and loading a
    // profile change the build, not the engine.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "engine loaded" : "no engine");
        if (loaded) window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
        const std::string engine = window.engineConfig.root().dump();
        parts.addPartToBuild("1", "ENGINES");
        parts.addPartToBuild("6", "CAMSHAFTS");
        std::snprintf(parts.profileNameBuffer.data(), parts.profileNameBuffer.size(), "p%d", loaded ? 1 : 0);
        ASSERT_TRUE(parts.saveProfile()) << parts.saveProfileError;
        parts.clearBuild();
        parts.loadProfile(parts.profiles.back().id);
        EXPECT_EQ(parts.buildParts.size(), 2u);
        EXPECT_EQ(window.engineConfig.root().dump(), engine);
        EXPECT_FALSE(window.unsavedChanges);
        window.requestQuit();
        EXPECT_TRUE(window.quitRequested) << "nothing to ask about";
        EXPECT_FALSE(window.exitQuestionRequested);
        window.quitRequested = false;
    }
    // Applying the build changes the engine: that is unsaved.
    parts.requestApplyToConfig();
    ASSERT_TRUE(parts.applyPreview.ok) << parts.applyPreview.message;
    ASSERT_TRUE(parts.confirmApply()) << parts.applyError;
    EXPECT_TRUE(window.unsavedChanges);
}

TEST_F(MainWindowTest, AnExportThatCannotBeWrittenSaysSo) {
    MainWindow window(noCatalogue());
    window.currentResults.dataPoints.resize(3);
    const std::string path = (root_ / "no_such_folder" / "r.csv").string();
    window.writeExport(ExportKind::ResultsCsv, path);
    EXPECT_EQ(window.messageKind, 1);
    EXPECT_NE(window.messageBody.find("Could not write"), std::string::npos);
    EXPECT_TRUE(window.lastExportDirectory.empty());
}

// Where the desktop cannot open the guide, the program shows it itself.
TEST_F(MainWindowTest, AGuideTheLauncherCannotOpenIsShownInAWindowOfTheProgram) {
    HeadlessImGui gui(ImVec2(1280, 720));
    MainWindow window(noCatalogue());
    const fs::path failing = root_ / "fails.sh";
    std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
    fs::permissions(failing, fs::perms::owner_all);
    window.documentLauncher = {failing.string()};
    window.actionShowDocumentation();
    ASSERT_TRUE(window.documentationOpening.valid());
    window.documentationOpening.wait();
    gui.frames(2, [&] { window.render(); });
    EXPECT_TRUE(window.messageTitle.empty()) << window.messageBody;
    EXPECT_TRUE(window.guideWindow.open);
    EXPECT_TRUE(HeadlessImGui::windowShown(velmok::ui::panels::GuideWindow::kTitle));
    EXPECT_GE(velmok::test::findDrawnText(velmok::ui::panels::GuideWindow::kTitle, "VELMOK user guide", true).found, 1);

    const fs::path ok = root_ / "ok.sh";
    std::ofstream(ok) << "#!/bin/sh\nexit 0\n";
    fs::permissions(ok, fs::perms::owner_all);
    window.documentLauncher = {ok.string()};
    window.guideWindow.open = false;
    window.actionShowDocumentation();
    window.documentationOpening.wait();
    gui.frame([&] { window.render(); });
    EXPECT_TRUE(window.messageTitle.empty());
    EXPECT_FALSE(window.guideWindow.open) << "the desktop opened it";
}

namespace {

// The packages tools/install_deps.sh installs: the words of its PACKAGES list.
std::set<std::string> packagesOfTheSetUp() {
    std::ifstream in(kSource / "tools" / "install_deps.sh");
    std::set<std::string> packages;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PACKAGES=(", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.rfind(")", 0) == 0) break;
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string w; words >> w;) packages.insert(w);
    }
    return packages;
}

// Whether a program name is found on PATH as an executable file.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return true;
    }
    return false;
}

}  // namespace

// Every program the window starts comes from the documented set-up: the only
// code that starts programs is the document opener, and its launcher is a
// program of a package the set-up script installs.
TEST_F(MainWindowTest, EveryProgramTheWindowStartsIsInstalledByTheSetUp) {
    const std::map<std::string, std::string> packageOf = {{"xdg-open", "xdg-utils"}};
    const std::set<std::string> packages = packagesOfTheSetUp();
    ASSERT_TRUE(packages.count("cmake")) << "the package list was read";

    std::vector<std::string> starters;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* call : {"posix_spawn", "execv", "execl", "popen(", "system("}) {
            if (text.find(call) != std::string::npos) {
                starters.push_back(entry.path().filename().string());
                break;
            }
        }
    }
    EXPECT_EQ(starters, std::vector<std::string>{"open_document.cpp"});

    const MainWindow window(noCatalogue());
    ASSERT_FALSE(window.documentLauncher.empty());
    const std::string launcher = window.documentLauncher.front();
    ASSERT_TRUE(packageOf.count(launcher)) << launcher << " has no package named here";
    EXPECT_TRUE(packages.count(packageOf.at(launcher))) << packageOf.at(launcher) << " is not in install_deps.sh";
}

// On the documented set-up Help > Documentation ends with the guide open:
// handed to the desktop by an installed opener, or, where the opener finds
// no handler (no desktop here: its display is taken away), in the program.
TEST_F(MainWindowTest, TheGuideOpensOnTheDocumentedSetUp) {
    HeadlessImGui gui(ImVec2(1280, 720));
    MainWindow window(noCatalogue());
    ASSERT_TRUE(onPath(window.documentLauncher.front()))
        << window.documentLauncher.front() << " is not installed: run tools/install_deps.sh";
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "BROWSER"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    window.actionShowDocumentation();
    ASSERT_TRUE(window.documentationOpening.valid());
    window.documentationOpening.wait();
    gui.frames(2, [&] { window.render(); });
    for (const auto& [name, value] : saved) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
    EXPECT_TRUE(window.messageTitle.empty()) << window.messageBody;
    if (window.guideWindow.open) {
        EXPECT_GE(velmok::test::findDrawnText(velmok::ui::panels::GuideWindow::kTitle, "VELMOK user guide", true).found, 1);
    }
}

}  // namespace

namespace {

// A run's peaks and results belong to the engine it was started on: while it
// goes, nothing replaces that engine; once it has ended a load works again.
TEST_F(MainWindowTest, LoadingOrNewWaitsForTheRunningTest) {
    MainWindow window(noCatalogue());
    startBrakeSweep(window);
    ASSERT_TRUE(window.simulationRunning);
    const std::string other = (kSource / "data" / "examples" / "knock_limited_regular_fuel.json").string();
    const std::string loadedName = window.engineConfig.get<std::string>("name");
    struct Attempt {
        const char* what;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"load", [&] { window.loadConfigFromPath(other); }},
        {"recent or example", [&] { window.requestLoad(other); }},
        {"open dialog", [&] { window.actionOpenConfig(); }},
        {"new", [&] { window.requestNewConfig(); }},
        {"new, confirmed", [&] { window.resetToNewConfig(); }},
    };
    for (const Attempt& a : attempts) {
        window.messageTitle.clear();
        a.act();
        EXPECT_EQ(window.currentFilePath, kLs3) << a.what;
        EXPECT_EQ(window.engineConfig.get<std::string>("name"), loadedName) << a.what;
        EXPECT_EQ(window.messageTitle, velmok::ui::main_window_text::kLoadWaitsForRunTitle) << a.what;
        EXPECT_FALSE(window.loadConfigDialog->isOpen) << a.what;
    }
    window.cancelSimulation();
    finishRun(window);
    window.loadConfigFromPath(other);
    EXPECT_EQ(window.currentFilePath, other);
}

}  // namespace

namespace {

// The comparison file holds Current and the nine most recently kept runs; the
// message names the older one left out.
TEST_F(MainWindowTest, ExportAllRunsNamesTheKeptRunLeftOut) {
    MainWindow window(noCatalogue());
    velmok::dyno::DynoResults run;
    for (double rpm : {2000.0, 3000.0}) {
        velmok::dyno::DynoDataPoint p;
        p.rpm = rpm;
        p.torque_Nm = 200.0;
        p.power_W = 200.0 * rpm * 0.10472;
        run.dataPoints.push_back(p);
    }
    window.currentResults = run;
    for (int n = 3; n <= 12; ++n) window.history.addByName(run, "Run #" + std::to_string(n));
    const std::string path = (root_ / "all.csv").string();
    window.writeExport(ExportKind::AllRunsCsv, path);
    EXPECT_NE(window.messageBody.find("not included: Run #3."), std::string::npos) << window.messageBody;
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.find("Run #3 "), std::string::npos) << header;
    EXPECT_LT(header.find("Current Power"), header.find("Run #4 Power"));
    EXPECT_LT(header.find("Run #9 Power"), header.find("Run #10 Power")) << "kept order, not text order";
    EXPECT_NE(header.find("Run #12 Power"), std::string::npos) << header;
}

// Another engine loaded: the cards no longer show the engine before it.
TEST_F(MainWindowTest, LoadingAnotherEnginePutsTheGaugesBackToIdle) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    window.dashboardPanel->UpdateMetric(0, 6000.0f);
    window.dashboardPanel->finishRun({6000.0f, 400.0f, 420.0f});
    window.dashboardPanel->runState = 2;
    window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
    for (const auto& m : window.dashboardPanel->metrics) EXPECT_EQ(m.value, 0.0f) << m.label;
    EXPECT_EQ(window.dashboardPanel->runState, 0);
    EXPECT_FLOAT_EQ(window.dashboardPanel->metrics[0].critThreshold, 8600.0f) << "the K20A's rev limiter";
}

}  // namespace

namespace {

// The figures are marked as not the loaded engine's once the engine in the
// editor is no longer the one run, even under the same name.
TEST_F(MainWindowTest, ResultsOfTheEngineBeforeAnEditAreMarked) {
    HeadlessImGui gui(ImVec2(1920, 1080));
    MainWindow window(noCatalogue());
    const auto draw = [&] { window.render(); };
    gui.frames(2, draw);
    window.walkthroughTutorial->active = false;
    window.loadConfigFromPath(kLs3);
    window.runDynoSimulation(staticRun(window));
    finishRun(window);
    gui.frames(2, draw);
    ASSERT_FALSE(window.currentResults.dataPoints.empty()) << window.statusText;
    EXPECT_EQ(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 0);

    window.engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::Bore, 104.0);
    ASSERT_TRUE(window.unsavedChanges) << window.engineConfigPanel->lastError;
    gui.frames(2, draw);
    EXPECT_GE(velmok::test::findDrawnText("Results", "Not the loaded engine", false).found, 1);
}

}  // namespace
