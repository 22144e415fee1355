// The main window's user actions: configuration files and recent files, the
// run and its take-over, exports, the compatibility report, the catalogue
// notice and the documentation.
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "app/result_export.hpp"
#include "database/compatibility_checker.hpp"
#include "dyno/configured_files.hpp"
#include "platform/folders.hpp"
#include "platform/open_document.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/run_naming.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/config_field.hpp"
#include "ui/panels/dashboard_limits.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/text/visible_text.hpp"

namespace velmok::ui {

namespace fs = std::filesystem;
using core::engine::EngineConfig;
using utils::config::Config;

namespace {

constexpr double kWattsPerHp = 745.69987;
constexpr double kNmPerLbFt = 1.3558179;
constexpr std::size_t kMaxRecentFiles = 5;
// How long the guide's opener may take to fail. On a machine without a
// desktop, xdg-open tries each browser and terminal it knows before it gives
// up, which takes several seconds; one still running after this has handed
// the guide to a program that stays open.
constexpr std::chrono::milliseconds kGuideVerdictTime{10000};

// Reads a string member with a fallback, never throwing.
std::string textOr(const Config& document, const std::string& key, const std::string& fallback) {
    try {
        if (document.has(key)) return document.get<std::string>(key);
    } catch (const std::exception&) {
    }
    return fallback;
}

// Today's local date as YYYY-MM-DD, empty when the clock cannot say.
std::string localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    char date[16];
    return std::strftime(date, sizeof date, "%Y-%m-%d", &local) > 0 ? date : "";
}

}  // namespace

// ---- configuration files ---------------------------------------------------

void MainWindow::resetToNewConfig() {
    if (refusedWhileTestRuns()) return;
    const fs::path templatePath = platform::findDataDir() / main_window_text::kTemplateRelativePath;
    try {
        // A pipe or a device in the template's place would hold the window
        // until its other end acts, as in every other way in.
        if (const std::string kind = utils::io::nonRegularKind(templatePath.string()); !kind.empty()) {
            throw std::runtime_error("Not a regular file: it is " + kind + ".");
        }
        Config document = Config::fromFile(templatePath.string());
        EngineConfig fresh(document);
        const std::string source =
            textOr(fresh, "display_name", textOr(fresh, "name", templatePath.stem().string()));
        for (const char* key : {"display_name", "description", "engine_type", "manufacturer", "family"}) {
            if (fresh.has(key)) fresh.remove(key);
        }
        fresh.set("name", std::string("Untitled engine"));
        fresh.set("notes", "New configuration started from the " + source + " template (" +
                               templatePath.filename().string() +
                               "). Every value is still that engine's: edit them to describe yours "
                               "before trusting a result.");
        fresh.validate();
        engineConfig = std::move(fresh);
    } catch (const std::exception& e) {
        engineConfig = EngineConfig();
        showMessage(1, "New Configuration",
                    "The new-engine template could not be loaded:\n\n" + templatePath.string() + "\n" + e.what());
    }
    currentFilePath.clear();
    currentFileIsExample = false;
    unsavedChanges = false;
    takeOverNewConfiguration();
}

void MainWindow::takeOverNewConfiguration() {
    if (engineConfigPanel) engineConfigPanel->forgetRefusal();
    updateValidationStatus();
    // The run set-up runs in the new file's air, and the status bar's peaks
    // belonged to the engine before it (the Results window keeps that run).
    if (simulationConfigDialog) simulationConfigDialog->takeAirFrom(engineConfig);
    statusPeakHp = statusPeakHpRpm = statusPeakTorque = statusPeakTorqueRpm = 0.0;
    // Nor do the gauges show the engine before it: they start again at Idle
    // on the new engine's scales.
    if (dashboardPanel) {
        dashboardPanel->resetMetrics();
        dashboardPanel->applyLimits(panels::gaugeLimitsFor(panels::gaugeFactsOf(engineConfig)));
    }
}

void MainWindow::actionOpenConfig() {
    if (!loadConfigDialog || refusedWhileTestRuns()) return;
    loadConfigDialog->onLoad = [this](const std::string& path) { requestLoad(path); };
    loadConfigDialog->open("");
}

bool MainWindow::hasEngineDefinition() const {
    const auto& document = engineConfig.root();
    return document.is_object() && !document.empty();
}

bool MainWindow::saveDocumentTo(const std::string& path, bool asNewFile) {
    // An empty definition would be written as `null` over the chosen file.
    if (!hasEngineDefinition()) {
        showMessage(0, main_window_text::kNothingToSaveTitle, main_window_text::kNothingToSave);
        return false;
    }
    if (const auto refused = refusedWriteTarget(path, "configuration")) {
        std::cerr << utils::text::visibleLines(*refused) << std::endl;
        showMessage(1, "Save Failed", *refused);
        return false;
    }
    // Relative file names are written to lead to the same files from the new
    // folder, and the session goes on with what a reopen would read.
    EngineConfig written = engineConfig;
    try {
        dyno::rebaseConfiguredFiles(written, fs::path(path).parent_path());
        written.saveToFile(path);
    } catch (const std::exception& e) {
        std::cerr << "Error saving configuration: " << utils::text::visibleLines(e.what()) << std::endl;
        showMessage(1, "Save Failed", path + "\n\n" + e.what());
        return false;
    }
    engineConfig = std::move(written);
    if (asNewFile) {
        currentFilePath = path;
        currentFileIsExample = isShippedConfiguration(path, platform::findDataDir());
    }
    unsavedChanges = false;
    if (asNewFile) addToRecentFiles(path);
    std::cout << "Configuration saved: " << path << std::endl;
    return true;
}

void MainWindow::actionSaveConfig() {
    if (!hasEngineDefinition()) {
        showMessage(0, main_window_text::kNothingToSaveTitle, main_window_text::kNothingToSave);
        return;
    }
    // A shipped example is never written over: it is also the template of
    // New Configuration.
    if (currentFilePath.empty() || currentFileIsExample) {
        actionSaveAsConfig();
        return;
    }
    saveDocumentTo(currentFilePath, /*asNewFile=*/false);
}

std::string MainWindow::saveAsStartPath() const {
    if (!currentFileIsExample) return currentFilePath;
    std::error_code ec;
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::is_directory(home, ec)) return home;
    return {};  // the dialog keeps its own folder
}

void MainWindow::actionSaveAsConfig(bool quitAfterSave) {
    if (!saveConfigDialog) return;
    if (!hasEngineDefinition()) {
        showMessage(0, main_window_text::kNothingToSaveTitle, main_window_text::kNothingToSave);
        return;
    }
    saveConfigDialog->onSave = [this, quitAfterSave](const std::string& path) {
        if (saveDocumentTo(path, /*asNewFile=*/true) && quitAfterSave) quitRequested = true;
    };
    const std::string proposed =
        currentFilePath.empty() ? main_window_text::kUntitledFileName : fs::path(currentFilePath).filename().string();
    saveConfigDialog->open(saveAsStartPath(), proposed);
}

void MainWindow::loadConfigFromPath(const std::string& path) {
    if (refusedWhileTestRuns()) return;
    // Every way in (Open, Recent Files, Load Example) gets the Open dialog's
    // check: a pipe or a device would hold the window until its other end acts.
    if (const std::string kind = utils::io::nonRegularKind(path); !kind.empty()) {
        std::cerr << "Error loading configuration: " << utils::text::visibleText(path) << " is " << kind
                  << ", not a regular file" << std::endl;
        showMessage(1, main_window_text::kLoadRefusedTitle, path + "\n\nNot a regular file: it is " + kind + ".");
        return;
    }
    try {
        Config document = Config::fromFile(path);
        EngineConfig loaded(document);
        loaded.configurationFolder = fs::path(path).parent_path();
        dyno::checkConfiguredFiles(loaded, loaded.configurationFolder);
        engineConfig = std::move(loaded);
    } catch (const std::exception& e) {
        std::cerr << "Error loading configuration: " << utils::text::visibleLines(e.what()) << std::endl;
        showMessage(1, main_window_text::kLoadRefusedTitle, path + "\n\n" + e.what());
        return;
    }
    currentFilePath = path;
    currentFileIsExample = isShippedConfiguration(path, platform::findDataDir());
    unsavedChanges = false;
    takeOverNewConfiguration();
    addToRecentFiles(path);
    std::cout << "Loaded configuration: " << path << std::endl;
}

void MainWindow::addToRecentFiles(const std::string& path) {
    std::erase(recentFiles, path);
    recentFiles.insert(recentFiles.begin(), path);
    if (recentFiles.size() > kMaxRecentFiles) recentFiles.resize(kMaxRecentFiles);
}

// ---- the run ---------------------------------------------------------------

void MainWindow::actionRunSimulation() {
    if (!configValid || simulationRunning || !simulationConfigDialog) return;
    if (!configuredFilesUsable()) return;
    double redlineRpm = 0.0;
    if (engineConfig.has("operating_limits.redline_rpm")) {
        try {
            redlineRpm = static_cast<float>(engineConfig.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm);
        } catch (const std::exception&) {
            redlineRpm = 0.0;
        }
    }
    simulationConfigDialog->openForRun(redlineRpm);
}

void MainWindow::runDynoSimulation(const dyno::DynoConfig& config) {
    if (simulationConfigDialog) simulationConfigDialog->open = false;
    if (run.hasWorker()) {
        std::cerr << main_window_text::kSimulationAlreadyRunning << std::endl;
        return;
    }
    // The files may have changed since the load or the editor named others.
    if (!configuredFilesUsable()) return;
    if (dashboardPanel) {
        dashboardPanel->resetMetrics();
        // The gauges judge this engine by its own limits and size; a run of
        // the same engine shown now widens the scales to what it made.
        panels::EngineGaugeFacts facts = panels::gaugeFactsOf(engineConfig);
        if (!currentResults.dataPoints.empty() && currentResults.metadata.engineDescription == engineConfig.getName()) {
            facts.previousPeakHp = currentResults.peakPower_W / kWattsPerHp;
            facts.previousPeakLbFt = currentResults.peakTorque_Nm / kNmPerLbFt;
        }
        dashboardPanel->applyLimits(panels::gaugeLimitsFor(facts));
        dashboardPanel->runState = 1;
    }
    previousResults = currentResults;
    previousKeptByHand = currentKeptByHand;
    run.setPaused(false);
    if (!run.start(engineConfig, config, engineConfig.configurationFolder)) return;
    runningTestInputs = app::runInputs(currentFilePath, engineConfig, engineConfig.configurationFolder);
    runningEngine = engineConfig.root();
    dashboardFedPoints = 0;
    liveBandFromRpm = config.recordFromRPM;
    liveBandToRpm = config.endRPM;
    simulationRunning = true;
    simulationPaused = false;
    statusText = "Running";
}

bool MainWindow::configuredFilesUsable() {
    try {
        dyno::checkConfiguredFiles(engineConfig, engineConfig.configurationFolder);
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        showMessage(1, main_window_text::kRunRefusedTitle, e.what());
        return false;
    }
}

void MainWindow::cancelSimulation() {
    if (!run.progress()) return;
    run.cancel();
}

bool MainWindow::takeOverFinishedRun() {
    if (!run.hasWorker() || !run.progress() || run.isRunning()) return false;
    // Prints the joining line, joins and hands over the outcome.
    std::optional<app::RunOutcome> outcome = run.pollFinished();
    if (!outcome) return false;
    simulationRunning = false;
    simulationPaused = false;
    if (outcome->cancelled) {
        // The user stopped it: not a failure. The console keeps its line.
        std::cerr << outcome->error << std::endl;
        showMessage(0, main_window_text::kRunCancelled, main_window_text::kRunCancelledBody);
        finishDashboard(nullptr);
        if (dashboardPanel) dashboardPanel->runState = 4;
        statusText = main_window_text::kRunCancelled;
        return true;
    }
    if (!outcome->succeeded) {
        std::cerr << outcome->error << std::endl;  // the error already says "Simulation failed: "
        showMessage(1, "Simulation Failed", "The simulation did not complete:\n\n" + outcome->error);
        finishDashboard(nullptr);
        if (dashboardPanel) dashboardPanel->runState = 3;
        statusText = outcome->error;
        return true;
    }
    std::cout << "Simulation completed successfully" << std::endl;
    currentResults = std::move(outcome->results);
    shownRunInputs = std::move(runningTestInputs);
    runningTestInputs.clear();
    currentResultsEngine = std::move(runningEngine);
    currentKeptByHand = false;
    archiveCurrentResults();
    rebuildComparisonConfigs();
    if (resultsPanel) resultsPanel->dirty = true;
    showResults = true;
    std::cout << "Peak Power: " << currentResults.peakPower_W << " W @ " << currentResults.peakPowerRPM << " RPM"
              << std::endl;
    std::cout << "Peak Torque: " << currentResults.peakTorque_Nm << " N·m @ " << currentResults.peakTorqueRPM
              << " RPM" << std::endl;
    statusPeakHp = currentResults.peakPower_W / kWattsPerHp;
    statusPeakHpRpm = currentResults.peakPowerRPM;
    statusPeakTorque = currentResults.peakTorque_Nm / kNmPerLbFt;
    statusPeakTorqueRpm = currentResults.peakTorqueRPM;
    finishDashboard(&currentResults);
    if (dashboardPanel) dashboardPanel->runState = 2;
    statusText = "Complete";
    return true;
}

// ---- exports ---------------------------------------------------------------

void MainWindow::requestExport(ExportKind kind) {
    const int k = static_cast<int>(kind);
    const std::string title = app::exportTitle(k);
    if (simulationRunning) {
        showMessage(0, title, main_window_text::kWaitForRun);
        return;
    }
    if (currentResults.dataPoints.empty() || !exportDialog) {
        showMessage(0, title, app::kNoResultsMessage);
        return;
    }
    const std::string extension = kind == ExportKind::ResultsJson ? ".json" : ".csv";
    exportDialog->title = title;
    exportDialog->defaultExtension = extension;
    exportDialog->onSave = [this, kind](const std::string& path) { writeExport(kind, path); };
    exportDialog->open(lastExportDirectory, suggestedExportName(kind, currentResults.metadata, localDate()));
}

void MainWindow::writeExport(ExportKind kind, const std::string& path) {
    const std::string title = app::exportTitle(static_cast<int>(kind));
    if (currentResults.dataPoints.empty()) {
        showMessage(0, title, app::kNoResultsMessage);
        return;
    }
    if (const auto refused = refusedWriteTarget(path, "results")) {
        std::cerr << utils::text::visibleLines(*refused) << std::endl;
        showMessage(1, title, *refused);
        return;
    }
    // Checked again by the writer when it writes: the name may lead elsewhere by then.
    const std::vector<utils::io::FileIdentity> keep = app::identitiesOf(filesRunsRead());
    app::ExportOutcome outcome;
    std::string leftOut;
    if (kind == ExportKind::AllRunsCsv) {
        const app::ExportSelection selection = app::collectExportRuns(&currentResults, history.keptRuns());
        const std::vector<app::ExportRun>& runs = selection.runs;
        // The file holds at most ten runs: say which kept runs did not fit.
        for (const std::string& name : selection.leftOut) leftOut += (leftOut.empty() ? "" : ", ") + name;
        outcome = app::writeExportFile(
            path, [&runs](std::ostream& out) { app::writeAllRunsCsv(out, runs); }, keep);
    } else if (kind == ExportKind::ResultsJson) {
        outcome = app::writeExportFile(
            path, [this](std::ostream& out) { app::writeResultsJson(out, currentResults); }, keep);
    } else {
        outcome = app::writeExportFile(
            path, [this](std::ostream& out) { app::writeResultsCsv(out, currentResults); }, keep);
    }
    if (!outcome.ok) {
        showMessage(1, title, app::exportFailureMessage(path, outcome.error));
        return;
    }
    lastExportDirectory = fs::path(path).parent_path().string();
    std::string body = app::exportSuccessMessage(path);
    if (!leftOut.empty()) {
        body += "\n\nThe file holds at most " + std::to_string(app::kMaxExportRuns) +
                " runs; not included: " + leftOut + ".";
    }
    showMessage(0, title, body);
}

std::vector<app::RunInput> MainWindow::filesRunsRead() const {
    std::vector<app::RunInput> inputs = app::runInputs(currentFilePath, engineConfig, engineConfig.configurationFolder);
    inputs.insert(inputs.end(), shownRunInputs.begin(), shownRunInputs.end());
    return inputs;
}

std::optional<std::string> MainWindow::refusedWriteTarget(const std::string& path, const std::string& written) const {
    // A pipe or a device would hold the window until its reader reads.
    if (auto refused = app::notARegularTarget(path)) return refused;
    std::vector<app::RunInput> inputs = filesRunsRead();
    if (written == "configuration") {
        std::erase_if(inputs, [](const app::RunInput& input) { return input.key.empty(); });
    }
    return app::overwritesRunInput(path, inputs, written);
}

// ---- compatibility report --------------------------------------------------

void MainWindow::actionShowCompatibilityReport() {
    if (!panels::hasEngineGeometry(engineConfig) || !compatibilityReportDialog) return;
    using Dialog = dialogs::CompatibilityReportDialog;
    std::vector<Dialog::CompatibilityIssue> rows;
    try {
        Dialog::appendReportRows(database::CompatibilityChecker::check(engineConfig), rows);
    } catch (const std::exception& e) {
        rows.push_back(Dialog::checkFailedRow(e.what()));
    }
    compatibilityReportDialog->setIssues(rows);
}

// ---- catalogue notice and documentation -----------------------------------

void MainWindow::showPartsDatabaseUnavailable() {
    showMessage(1, "Parts Catalogue Unavailable", partsDatabaseMessage);
}

void MainWindow::actionShowDocumentation() {
    if (documentationOpening.valid()) return;  // one request at a time
    const fs::path guide = platform::findDataDir().parent_path() / "docs" / "user_guide" / "README.md";
    std::error_code ec;
    fs::path target;
    if (fs::is_regular_file(guide, ec)) {
        target = fs::absolute(guide, ec);
        if (ec) target.clear();
    }
    if (target.empty()) {
        showMessage(1, "Documentation", main_window_text::kGuideNotFound);
        return;
    }
    documentationTarget = target.string();
    // Wait for the launcher's verdict off the GUI thread. Where it fails the
    // program shows the guide itself, so the guide's folder is tried only
    // when the program cannot read the guide either.
    documentationOpening = std::async(std::launch::async, [target, launcher = documentLauncher] {
        if (platform::openOne(target, launcher, kGuideVerdictTime)) return true;
        return !std::ifstream(target).good() && platform::openOne(target.parent_path(), launcher);
    });
}

void MainWindow::pollDocumentation() {
    if (!documentationOpening.valid()) return;
    if (documentationOpening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const bool opened = documentationOpening.get();
    // A machine without a desktop has no handler for Markdown: the guide is
    // then read in a window of the program.
    if (!opened && !guideWindow.show(documentationTarget)) {
        showMessage(1, "Documentation", "Could not open " + documentationTarget + " or its folder.");
    }
}

}  // namespace velmok::ui
