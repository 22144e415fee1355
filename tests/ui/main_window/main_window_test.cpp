/*
 * Drives a MainWindow by calling its actions, firing the callbacks it shares with its panels and
 * dialogs, and setting its request flags, then reads back its public state: path, unsaved flag,
 * validation status, message fields and recent files. Tests built on MainWindowTest construct
 * their own window, mostly without drawing a frame; those on DrawnMainWindowTest use the fixture's
 * window and send keys and clicks through headless ImGui frames. Files that a test writes go below
 * root_. Order matters: a save or load callback is fired after the action that opens its dialog,
 * and the message fields keep their last text, so a test clears them where a stale message could
 * pass for a new one.
 */
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "database/catalogue_test_support.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "fixtures/watchdog.hpp"
#include "main_window_fixture.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/program_entry.hpp"

namespace {

using namespace velmok::test::main_window;

// With nothing loaded, validationState is 0, which differs from both outcomes of a check: 1 after
// a valid edit and 2 after an invalid one, as later tests show.
TEST_F(MainWindowTest, StartsWithNoConfigurationAndNoCatalogue) {
    MainWindow window(noCatalogue());
    EXPECT_EQ(window.validationState, 0);
    EXPECT_FALSE(window.configValid);
    EXPECT_FALSE(window.engineConfigPanel->configValid);
    EXPECT_EQ(window.statusText, "Idle");
    EXPECT_FALSE(window.partsSelectionPanel);
    EXPECT_TRUE(window.showPartsSelection) << "the parts window stays to say why it is empty";
    EXPECT_EQ(window.partsDatabaseMessage, "Parts database not found (looked in: nowhere)");
    // The list of example engines does not depend on the parts catalogue, so it must be filled
    // here too.
    EXPECT_FALSE(window.examples.empty());
    window.showPartsDatabaseUnavailable();
    EXPECT_TRUE(window.messageOpenRequested);
    EXPECT_EQ(window.messageTitle, "Parts Catalogue Unavailable");
    // Kind 1 sets this apart from kind 0, the information style that a cancelled run uses.
    EXPECT_EQ(window.messageKind, 1);
}

// Without a usable catalogue the start of the program warns once; the window
// adds a warning only of a catalogue found usable that it could not open.
TEST_F(MainWindowTest, AMissingCatalogueIsWarnedOfOnce) {
    // Counts the occurrences of the prefix, each search starting one character past the last hit
    // so that the loop moves on. "Warning: a Warning: b" hits at 0 and 11, then finds nothing,
    // which gives 2.
    const auto warnings = [](const std::string& text) {
        std::size_t count = 0;
        for (auto at = text.find("Warning: "); at != std::string::npos; at = text.find("Warning: ", at + 1)) ++count;
        return count;
    };
    const velmok::database::DatabaseProbe missing = noCatalogue();
    testing::internal::CaptureStderr();
    // The start-up verdict and the window's construction share one capture, so the count covers
    // both: a second warning from the window would make it 2.
    velmok::ui::program_entry::printCatalogueVerdict(missing, std::cout, std::cerr);
    { const MainWindow window(missing); }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings(err), 1u) << err;

    // The probe claims a usable catalogue, but its folder does not exist, so the failure shows up
    // when the window itself opens the file. No verdict is printed in this half, so the one
    // warning counted is the window's own.
    velmok::database::DatabaseProbe unopenable;
    unopenable.status = velmok::database::kProbeUsable;
    unopenable.path = root_ / "missing_folder" / "velmok.db";
    testing::internal::CaptureStderr();
    { const MainWindow window(unopenable); }
    const std::string own = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings(own), 1u) << own;
    EXPECT_NE(own.find("Warning: The parts database could not be opened: "), std::string::npos) << own;
}

// A failed open must leave both pointers null, the database and the browser built on it, with the
// reason kept as text for the parts window.
TEST_F(MainWindowTest, ACatalogueThatCannotBeOpenedLeavesNoPartsBrowser) {
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeUsable;
    probe.path = root_ / "missing_folder" / "velmok.db";
    MainWindow window(probe);
    EXPECT_FALSE(window.partsDatabase);
    EXPECT_FALSE(window.partsSelectionPanel);
    // rfind with position 0 can match at the very start or not at all, so a result of 0 means
    // "begins with". The reason that follows the prefix is left open.
    EXPECT_EQ(window.partsDatabaseMessage.rfind("The parts database could not be opened: ", 0), 0u);
}

TEST_F(MainWindowTest, NewConfigurationIsValidAndHasNoPath) {
    MainWindow window(noCatalogue());
    // Loading an engine first gives the reset a path to clear; on a fresh window the empty path
    // below would prove nothing.
    window.loadConfigFromPath(kLs3);
    window.resetToNewConfig();
    EXPECT_TRUE(window.configValid) << window.validationMessage;
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_FALSE(window.unsavedChanges);
    EXPECT_EQ(window.engineConfig.get<std::string>("name"), "Untitled engine");
    EXPECT_FALSE(window.engineConfig.has("display_name"));
    // The new engine comes from a template, and its notes must name the example file it was taken
    // from.
    EXPECT_NE(window.engineConfig.get<std::string>("notes").find("(honda_k20a.json)"), std::string::npos);
    EXPECT_FALSE(window.messageOpenRequested);
}

TEST_F(MainWindowTest, AFailedLoadKeepsWhatWasLoaded) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    ASSERT_TRUE(window.configValid) << window.validationMessage;
    const std::string name = window.engineConfig.getName();
    const fs::path bad = root_ / "bad.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load reads it.
    std::ofstream(bad) << "{ not json";
    window.loadConfigFromPath(bad.string());
    EXPECT_EQ(window.engineConfig.getName(), name);
    EXPECT_EQ(window.currentFilePath, kLs3);
    // The refused path must not enter the recent files, or the menu would offer a file that never
    // loaded.
    EXPECT_EQ(window.recentFiles, std::vector<std::string>{kLs3});
    EXPECT_TRUE(window.messageOpenRequested);
    EXPECT_EQ(window.messageTitle, "Could Not Open Configuration");
    // Load and save failures share one layout: the full path, a blank line, then the reason.
    EXPECT_EQ(window.messageBody.rfind(bad.string() + "\n\n", 0), 0u);
}

// A fuel file the run cannot use refuses the load, and a file that goes bad
// after the load refuses the run, each with the configuration error's text.
TEST_F(MainWindowTest, ABadFuelFileRefusesTheLoadOrTheRun) {
    // The configuration sits one folder below root_ so that its "../fuels" leads to root_/fuels,
    // which this test fills and spoils without touching the source tree.
    const fs::path folder = root_ / "engine";
    fs::create_directories(folder);
    const fs::path config = folder / "e85.json";
    fs::copy_file(kSource / "data" / "examples" / "e85_fuel_file_inline4.json", config);
    // The example names its fuel file "../fuels/e85_blend.json".
    fs::create_directories(folder.parent_path() / "fuels");
    const fs::path named = folder.parent_path() / "fuels" / "e85_blend.json";
    // The message gives the resolved path, so the expected text is normalised as well:
    // root_/engine/../fuels/e85_blend.json reads root_/fuels/e85_blend.json.
    const std::string refusal = "fuel.properties_file: " + fs::absolute(named).lexically_normal().string();

    MainWindow window(noCatalogue());
    // A folder under the fuel file's name makes a path that exists but cannot be read as a file,
    // which is a different case from a missing one.
    fs::create_directory(named);
    window.loadConfigFromPath(config.string());
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_EQ(window.messageTitle, "Could Not Open Configuration");
    EXPECT_EQ(window.messageBody, config.string() + "\n\n" + refusal + " is a folder");

    // The empty folder has to go before the real fuel file can be copied to the same name.
    fs::remove(named);
    fs::copy_file(kSource / "data" / "fuels" / "e85_blend.json", named);
    // Cleared so that the empty title checked after the load shows that this load raised no
    // message, rather than finding the text of the refused one.
    window.messageTitle.clear();
    window.loadConfigFromPath(config.string());
    ASSERT_EQ(window.currentFilePath, config.string()) << window.messageBody;
    ASSERT_TRUE(window.configValid) << window.validationMessage;
    EXPECT_TRUE(window.messageTitle.empty());

    // The object is never closed, so the file exists but does not parse. The engine is already
    // loaded and valid, so the refusal below depends on the fuel file being read again when a run
    // is asked for.
    std::ofstream(named, std::ios::trunc) << "{ \"name\": \"half a fuel\" ";
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);
    EXPECT_EQ(window.messageTitle, "Simulation Not Started");
    EXPECT_EQ(window.messageBody.rfind(refusal + " is not JSON: ", 0), 0u) << window.messageBody;
    // Started by other means (the dialog left open), the run is refused the same way.
    window.messageTitle.clear();
    // This call skips the check made when the dialog opens. hasWorker() must stay false: the
    // refusal has to come before a worker is started, not after.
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
    // The action opens the dialog and leaves its onSave callback set. Calling that callback with a
    // path takes the place of the user's confirmation, so no frame has to be drawn.
    window.actionSaveAsConfig();
    ASSERT_TRUE(window.saveConfigDialog->onSave);
    const std::string target = (root_ / "locked" / "copy.json").string();
    window.saveConfigDialog->onSave(target);
    EXPECT_EQ(window.messageTitle, "Save Failed");
    EXPECT_EQ(window.messageBody.rfind(target + "\n\n", 0), 0u);
    // Path, unsaved flag and recent files may change after a successful write and not before;
    // otherwise the next Save would go to a file that was never written.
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
    // One point is enough for the CSV export to have results to write.
    window.currentResults.dataPoints.emplace_back();
    // The child runs as another user once it has given up root, so this folder is opened to
    // everyone. The refusals must then come from the files' own read-only modes.
    fs::permissions(root_, fs::perms::all);
    const std::string target = (root_ / "kept.json").string();
    std::ofstream(target) << "{\"kept\": true}";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // An export onto the configuration itself is refused for what it is: the
    // export goes to another read-only file.
    const std::string exportTarget = (root_ / "kept.csv").string();
    std::ofstream(exportTarget) << "kept";
    fs::permissions(exportTarget, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Set by hand, without a load, so that Save goes straight to the read-only file.
    window.currentFilePath = target;
    window.currentFileIsExample = false;
    // An expectation that fails in the child would be recorded in the child's copy of the test
    // state and lost to the parent. The child therefore reports through its exit code, one number
    // for each step.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child at once, without running exit handlers or flushing the stdio
        // buffers copied from the parent, which would otherwise print twice.
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        const std::string reason = "cannot open file for writing (errno=13: Permission denied)";
        window.actionSaveConfig();
        if (window.messageTitle != "Save Failed" || window.messageBody.rfind(target + "\n\n", 0) != 0 ||
            window.messageBody.find(reason) == std::string::npos || !window.unsavedChanges) {
            ::_exit(3);
        }
        // Save has just left the same title, so it is cleared to make Save As raise its own.
        window.messageTitle.clear();
        window.actionSaveAsConfig();
        window.saveConfigDialog->onSave(target);
        if (window.messageTitle != "Save Failed" || window.messageBody.find(reason) == std::string::npos) ::_exit(4);
        window.writeExport(ExportKind::ResultsCsv, exportTarget);
        // The message may still hold the reason left by Save As, which has the same wording. The
        // export's own path has not appeared in a message before, so finding it shows that the
        // text is new.
        if (window.messageBody.find(exportTarget) == std::string::npos ||
            window.messageBody.find(reason) == std::string::npos) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code; this separates a crash from the numbered
    // failures below.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 3: Save; 4: Save As; 5: Export";
    // The parent reads both files back, since an open that truncates before it fails would lose
    // the contents even though an error was reported.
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
        // A blocking open of a pipe for reading waits until a writer appears, and none ever does
        // here. The guard covers the load alone, so that a hang is reported as such instead of
        // stalling the whole test run.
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
    // The suggested name is that of the loaded file, without its folder.
    EXPECT_EQ(window.saveConfigDialog->fileNameText(), "ls3_stock.json");
    const std::string copy = (root_ / "copy.json").string();
    window.saveConfigDialog->onSave(copy);
    EXPECT_EQ(window.currentFilePath, copy);
    EXPECT_FALSE(window.unsavedChanges);
    EXPECT_EQ(window.recentFiles.front(), copy);
    // A second window reads the copy from disk, so the check covers what was written and not what
    // the first window still holds in memory.
    MainWindow other(noCatalogue());
    other.loadConfigFromPath(copy);
    EXPECT_TRUE(other.configValid) << other.validationMessage;
}

// Save has nowhere to write after New, so it must lead to the Save As dialog. The suggestion
// follows the engine's name: "Untitled engine" gives untitled_engine.json.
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
    // With unsaved changes the callback loads nothing: it parks the path in pendingLoadPath and
    // raises the flag for the question. The same call loads at once when the flag is down, as the
    // end of the test shows.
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
    // Adding a known path moves it to the front: a, then b a, then a b, not a b a.
    window.addToRecentFiles("a");
    EXPECT_EQ(window.recentFiles, (std::vector<std::string>{"a", "b"}));
    // From a b, adding c, d and e fills the five places as e d c a b; f then pushes out b, and g
    // pushes out a.
    for (const char* p : {"c", "d", "e", "f", "g"}) window.addToRecentFiles(p);
    EXPECT_EQ(window.recentFiles, (std::vector<std::string>{"g", "f", "e", "d", "c"}));
    // Backslashes count as separators on every platform, so a path written on Windows is shortened
    // too.
    EXPECT_EQ(MainWindow::fileNameOf("C:\\engines\\k20.json"), "k20.json");
    EXPECT_EQ(MainWindow::fileNameOf("/x/y/ls3.json"), "ls3.json");
    EXPECT_EQ(MainWindow::fileNameOf("plain.json"), "plain.json");
    // Two files of the same name are told apart by their folders in the menu.
    EXPECT_EQ(MainWindow::recentFileLabels({"/a/ls3.json", "/b/ls3.json", "/c/k20.json"}),
              (std::vector<std::string>{"ls3.json  (/a)", "ls3.json  (/b)", "k20.json"}));
}

TEST_F(MainWindowTest, TheRunDialogIsPresetFromTheRedline) {
    MainWindow window(noCatalogue());
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);  // nothing loaded yet
    window.loadConfigFromPath(kLs3);
    // Changed in memory after the load, so the 6000 below must come from the engine as edited and
    // not from the file.
    window.engineConfig.set("operating_limits.redline_rpm", 6000.0);
    window.actionRunSimulation();
    const auto& setup = window.simulationConfigDialog->setup;
    EXPECT_TRUE(window.simulationConfigDialog->open);
    EXPECT_FLOAT_EQ(setup.endRpm, 6000.0f);
    EXPECT_FLOAT_EQ(setup.maxRpm, 6000.0f);
    // The sweep must keep a span of at least 500 rpm: with the end at 6000 it may start at 5500 at
    // the latest.
    EXPECT_LE(setup.startRpm, 5500.0f);
}

// The run set-up takes the air a loaded file states (the pressure, else the
// standard atmosphere at the altitude), defaults where the file is silent,
// keeps the user's edits until the next load and never writes them back; the
// status bar's peaks belong to the engine they were run on.
TEST_F(MainWindowTest, ALoadOrNewTakesTheFilesAirAndClearsTheStatusBarsPeaks) {
    MainWindow window(noCatalogue());
    // Both references point at the window's own dialog, so they show the new values after each
    // load without being fetched again.
    auto& dialog = *window.simulationConfigDialog;
    const auto& setup = dialog.setup;
    // Loads the K20A, applies the edit in memory, saves the result under root_ and returns its
    // path. As a side effect the window still holds the edited K20A, so each check below starts
    // with a load of its own.
    auto saved = [&](const char* name, auto edit) {
        window.loadConfigFromPath((kSource / "data" / "examples" / "honda_k20a.json").string());
        edit(window.engineConfig);
        const std::string path = (root_ / name).string();
        window.engineConfig.saveToFile(path);
        return path;
    };
    // The file states pascals, kelvins and a fraction, the dialog shows kPa, degrees Celsius and
    // percent: 95000 becomes 95, 308.15 - 273.15 becomes 35 and 0.5 becomes 50. The short "DIN"
    // becomes the full "DIN 70020".
    const std::string hot = saved("hot.json", [](auto& e) {
        e.set("environment.ambient_pressure_Pa", 95000.0);
        e.set("environment.ambient_temperature_K", 308.15);
        e.set("environment.relative_humidity", 0.5);
        e.set("environment.correction_standard", std::string("DIN"));
    });
    // The whole section is removed first because a stated pressure takes precedence over the
    // altitude; a pressure left over from the K20A would hide the conversion under test.
    const std::string high = saved("high.json", [](auto& e) {
        e.remove("environment");
        e.set("environment.altitude_m", 1500.0);
    });
    // 3600 m: a real test cell, but outside the range SAE J1349 corrects from.
    const std::string thin = saved("thin.json", [](auto& e) { e.set("environment.ambient_pressure_Pa", 65000.0); });

    // Peaks are planted as if a run had ended, so that the zeros below show the load clearing
    // them.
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
    // Changing one value is enough for the air to stop counting as the configuration's.
    EXPECT_FALSE(dialog.airFromConfiguration());
    // Opening the dialog again presets the rpm band but must leave the air alone, or the user's
    // edit would be lost.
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
    // The refused 65 kPa is shown as it stands. Clamping it into the accepted range would run the
    // engine in air that the file does not state.
    EXPECT_DOUBLE_EQ(setup.pressureKPa, 65.0);
    EXPECT_TRUE(dialog.hasError);
    EXPECT_NE(dialog.errorText.find("Pressure (65 kPa) is below typical dyno range"), std::string::npos)
        << dialog.errorText;
    dialog.cancel();

    // A file without an environment section, and New, go back to the defaults.
    dialog.setup.humidityPercent = 80.0f;
    window.loadConfigFromPath((kSource / "data" / "examples" / "supercharged_inline4.json").string());
    // The default is 101.3 kPa, while the template used by New states 101.325. The small
    // difference tells the two sources apart, here and at the end of the test.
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
    // Firing the callbacks directly tests the wiring to the window without drawing the panels or
    // finding their buttons.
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
    // Three empty points are enough: the comparison asks whether there are results, not what they
    // hold.
    window.currentResults.dataPoints.resize(3);
    window.resultsPanel->onAddToComparison();
    EXPECT_TRUE(window.comparisonNameDialog->openRequested);
    EXPECT_EQ(std::string(window.comparisonNameDialog->nameBuffer.data()), "Run #1");
    // Confirming files the results twice under the typed name, in the run history and among the
    // panel's comparison entries, so the suggested "Run #1" must appear in neither.
    window.comparisonNameDialog->onConfirm("Mine");
    ASSERT_EQ(window.history.size(), 1u);
    EXPECT_EQ(window.history.getHistoricalResultName(0), "Mine");
    EXPECT_EQ(window.resultsPanel->comparisonConfigs.count("Mine"), 1u);
}

TEST_F(MainWindowTest, AnInvalidEditShowsInTheValidationStatus) {
    MainWindow window(noCatalogue());
    window.loadConfigFromPath(kLs3);
    // Writing to the configuration directly does not go through the panel's change callback, so
    // the validation has to be asked for on the next line.
    window.engineConfig.set("operating_limits.idle_rpm", 9000.0);
    window.updateValidationStatus();
    EXPECT_EQ(window.validationState, 2);
    EXPECT_FALSE(window.configValid);
    EXPECT_EQ(window.validationErrors.size(), 1u);
    EXPECT_FALSE(window.validationMessage.empty());
    // An invalid engine is stopped before the run dialog opens, not when the run starts.
    window.actionRunSimulation();
    EXPECT_FALSE(window.simulationConfigDialog->open);
}

TEST_F(MainWindowTest, CompatibilityReportOfALoadedEngine) {
    MainWindow window(noCatalogue());
    window.actionShowCompatibilityReport();
    EXPECT_FALSE(window.compatibilityReportDialog->open);  // no geometry, nothing happens
    window.loadConfigFromPath(kLs3);
    window.actionShowCompatibilityReport();
    EXPECT_TRUE(window.compatibilityReportDialog->open);
    EXPECT_GE(window.compatibilityReportDialog->infoCount, 2);
    // Taken before the second report, so that rows added to the old ones would show as a larger
    // count.
    const auto rows = window.compatibilityReportDialog->issues.size();
    window.actionShowCompatibilityReport();
    EXPECT_EQ(window.compatibilityReportDialog->issues.size(), rows);  // replaced, not appended
}

// An entry without an engine type must not end in empty brackets.
TEST_F(MainWindowTest, ExampleLabels) {
    velmok::ui::ExampleEntry entry;
    entry.displayName = "Honda K20A";
    EXPECT_EQ(MainWindow::exampleLabel(entry), "Honda K20A");
    entry.engineType = "I4";
    EXPECT_EQ(MainWindow::exampleLabel(entry), "Honda K20A  (I4)");
}

// Whole frames without a window in the main states, each modal shown.
TEST_F(MainWindowTest, DrawsEveryMainStateWithoutAWindow) {
    // Declared before the window and so destroyed after it: the ImGui context outlives the window
    // that draws in it.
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

    // ClosePopupsOverWindow with a null window closes every open popup. It has to run inside a
    // frame, after the render that has already drawn the popup, so a second frame is needed before
    // windowShown reports it gone.
    const auto closeAll = [&] {
        gui.frame([&] {
            window.render();
            ImGui::ClosePopupsOverWindow(nullptr, false);
        });
        gui.frame(draw);
    };
    // Pairs a request flag with the title of the modal it opens; the pointer to member lets one
    // loop raise each flag on the same window.
    struct Modal {
        bool MainWindow::*request;
        const char* title;
    };
    // The message modal takes its visible title from this field. ImGui builds the identity from
    // the part starting at ###, so the popup stays the same one whatever the title says.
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
    // closeAll works on ImGui's popup stack; the dialog's own open flag is lowered separately so
    // that it stays away while the report is checked.
    window.simulationConfigDialog->open = false;
    window.actionShowCompatibilityReport();
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown("Compatibility Report"));
}

TEST_F(DrawnMainWindowTest, DiscardAndLoadAnswersAreHonoured) {
    window.resetToNewConfig();
    window.unsavedChanges = true;
    window.requestLoad(kLs3);
    gui.frames(2, draw);
    // Cancel must also forget the parked path, or a later question could load a file the user had
    // turned down. The changes stay unsaved, so the second request asks again.
    gui.click(HeadlessImGui::itemId("Discard Changes and Load?", {"Cancel"}), draw);
    EXPECT_TRUE(window.currentFilePath.empty());
    EXPECT_TRUE(window.pendingLoadPath.empty());
    window.requestLoad(kLs3);
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId("Discard Changes and Load?", {"Load"}), draw);
    EXPECT_EQ(window.currentFilePath, kLs3);
    EXPECT_FALSE(window.unsavedChanges);
}

TEST_F(DrawnMainWindowTest, MenuItemsAndTheirShortcutsAct) {
    window.loadConfigFromPath(kLs3);
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_R, draw, /*ctrl=*/true);
    EXPECT_TRUE(window.simulationConfigDialog->open);
    // Closed and drawn once more before the next shortcut, so that Ctrl+Shift+S is not pressed
    // while the run dialog is up.
    window.simulationConfigDialog->open = false;
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_S, draw, /*ctrl=*/true, /*shift=*/true);
    EXPECT_TRUE(window.saveConfigDialog->isOpen);
}

TEST_F(MainWindowTest, BuildingAndLoadingProfilesLeaveTheEngineUnchangedAndUnmarked) {
    const fs::path catalogue = root_ / "catalogue.db";
    // A small seeded catalogue is written to disk because the window opens it by path, as it would
    // the real one.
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
        // The whole configuration as text, so that a change to any key shows up in the comparison
        // below.
        const std::string engine = window.engineConfig.root().dump();
        parts.addPartToBuild("1", "ENGINES");
        parts.addPartToBuild("6", "CAMSHAFTS");
        // Each pass gets a name of its own, p0 and then p1, since the first profile is still in
        // the catalogue during the second pass.
        std::snprintf(parts.profileNameBuffer.data(), parts.profileNameBuffer.size(), "p%d", loaded ? 1 : 0);
        ASSERT_TRUE(parts.saveProfile()) << parts.saveProfileError;
        // Emptied first, so that the two parts counted below must come from the loaded profile.
        parts.clearBuild();
        parts.loadProfile(parts.profiles.back().id);
        EXPECT_EQ(parts.buildParts.size(), 2u);
        EXPECT_EQ(window.engineConfig.root().dump(), engine);
        EXPECT_FALSE(window.unsavedChanges);
        window.requestQuit();
        EXPECT_TRUE(window.quitRequested) << "nothing to ask about";
        EXPECT_FALSE(window.exitQuestionRequested);
        // Lowered again so that the second pass sees its own request and not the one left by the
        // first.
        window.quitRequested = false;
    }
    // Applying the build changes the engine: that is unsaved.
    parts.requestApplyToConfig();
    // The request prepares a preview and confirmApply carries it out, so the preview must be good
    // first. The build is the one left by the loop's second pass, with the K20A loaded.
    ASSERT_TRUE(parts.applyPreview.ok) << parts.applyPreview.message;
    ASSERT_TRUE(parts.confirmApply()) << parts.applyError;
    EXPECT_TRUE(window.unsavedChanges);
}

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
    // Covers each way in, including resetToNewConfig, which runs after the question has been
    // answered: a run could have started in between, so the guard is needed there as well.
    const Attempt attempts[] = {
        {"load", [&] { window.loadConfigFromPath(other); }},
        {"recent or example", [&] { window.requestLoad(other); }},
        {"open dialog", [&] { window.actionOpenConfig(); }},
        {"new", [&] { window.requestNewConfig(); }},
        {"new, confirmed", [&] { window.resetToNewConfig(); }},
    };
    for (const Attempt& a : attempts) {
        // Cleared on each turn so that every attempt has to raise the message itself.
        window.messageTitle.clear();
        a.act();
        EXPECT_EQ(window.currentFilePath, kLs3) << a.what;
        EXPECT_EQ(window.engineConfig.get<std::string>("name"), loadedName) << a.what;
        EXPECT_EQ(window.messageTitle, velmok::ui::main_window_text::kLoadWaitsForRunTitle) << a.what;
        EXPECT_FALSE(window.loadConfigDialog->isOpen) << a.what;
    }
    // Cancelling merely asks the run to stop. The engine stays locked until finishRun has seen the
    // run end, so the load has to come after it.
    window.cancelSimulation();
    finishRun(window);
    window.loadConfigFromPath(other);
    EXPECT_EQ(window.currentFilePath, other);
}

}  // namespace
