#pragma once

// The one object that holds the interactive state of the program: the loaded
// engine definition, the catalogue, the results and their history, every panel
// and dialog, the message and confirmation modals, the run and the validation
// summary. Its members are plain so the program's behaviour can be driven and
// checked without a window; render() draws one frame.
//
// Names used elsewhere for the same members: currentPath = currentFilePath,
// configDirty = unsavedChanges, liveTorqueLbFt = the run's live torque curve.
// The worker thread, its progress and results records and the live curves are
// the state of `run` (simulationThread, simulationProgress, simulationResults,
// liveRpm, liveHp, liveTorque).

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/simulation_run_controller.hpp"
#include "app/write_targets.hpp"
#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "database/database.hpp"
#include "database/database_probe.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "ui/export_kind.hpp"
#include "ui/layout/layout.hpp"
#include "ui/main_window/example_discovery.hpp"
#include "ui/main_window/comparison_window.hpp"
#include "ui/main_window/results_history.hpp"
#include "ui/panels/guide_window.hpp"

namespace velmok::ui {

namespace panels {
class EngineConfigPanel;
class ResultsPanel;
class DashboardPanel;
class PartsSelectionPanel;
class SettingsPanel;
}  // namespace panels
namespace dialogs {
class LoadConfigDialog;
class SaveConfigDialog;
class CompatibilityReportDialog;
class SimulationConfigDialog;
class ComparisonNameDialog;
class HelpOverlay;
class WalkthroughTutorial;
}  // namespace dialogs

class MainWindow;

// One frame's verdict of the scripted smoke run.
struct SmokeStepResult {
    bool done = false;
    bool failed = false;
    std::string message;
};

// Exact texts of the main window.
namespace main_window_text {
inline constexpr const char* kSimulationAlreadyRunning = "Simulation already running";
inline constexpr const char* kFixConfigurationFirst = "Fix configuration errors first";
inline constexpr const char* kWaitForRun = "Wait for the simulation to finish before exporting.";
inline constexpr const char* kGuideNotFound =
    "The user guide was not found. It ships in docs/user_guide next to the data folder; the source "
    "tree or the installed copy it came from is missing it.";
inline constexpr const char* kUntitledFileName = "untitled_engine.json";
inline constexpr const char* kTemplateRelativePath = "examples/honda_k20a.json";
inline constexpr const char* kMenuBarTitlePrefix = "VELMOK Engine Simulator v";
inline constexpr const char* kNothingToSaveTitle = "Nothing to Save";
inline constexpr const char* kNothingToSave =
    "No engine configuration is loaded, so there is nothing to save. Start one with File > New "
    "Configuration or open a configuration file first.";
inline constexpr const char* kExitQuestionTitle = "Save Changes Before Exit?";
inline constexpr const char* kUnsavedFavouritesTitle = "Favourites Not Saved";
inline constexpr const char* kFilesNotReadTitle = "Files Not Read";
inline constexpr const char* kExampleFileTooltip =
    "A shipped example: Save asks for a new name in your own folder, so the example and the New "
    "Configuration template stay as shipped.";
inline constexpr const char* kLoadRefusedTitle = "Could Not Open Configuration";
inline constexpr const char* kRunRefusedTitle = "Simulation Not Started";
inline constexpr const char* kLoadWaitsForRunTitle = "Test Still Running";
inline constexpr const char* kLoadWaitsForRun =
    "A test of the loaded engine is running. Its results and peaks belong to that engine, so no other "
    "configuration is opened and no new one started until it ends.\n\nWait for it to finish, or stop it "
    "(Esc, or Simulation > Stop Simulation), then try again.";
inline constexpr const char* kRunCancelled = "Run cancelled";
inline constexpr const char* kRunCancelledBody =
    "The run was stopped before it finished. The results shown before it started are kept.";
}  // namespace main_window_text

class MainWindow {
public:
    explicit MainWindow(const database::DatabaseProbe& probe);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // One frame of the whole interface (inside the GUI frame).
    void render();

    // Actions of the menus, shortcuts and callbacks.
    void actionRunSimulation();
    void showPartsDatabaseUnavailable();
    void actionShowDocumentation();
    void resetToNewConfig();
    void actionOpenConfig();
    void actionSaveConfig();
    // Save As; `quitAfterSave` ends the program once the chosen file was written.
    void actionSaveAsConfig(bool quitAfterSave = false);
    void loadConfigFromPath(const std::string& path);
    void addToRecentFiles(const std::string& path);
    void requestExport(ExportKind kind);
    void actionShowCompatibilityReport();
    void updateValidationStatus();

    // Whether an engine definition is loaded at all (valid or not): without
    // one there is nothing to save.
    bool hasEngineDefinition() const;
    // File > Exit and the window's close button: asks first when the
    // configuration has unsaved changes, else sets `quitRequested`.
    void requestQuit();
    // The close button of the window: a set close flag becomes a quit
    // request. Returns whether the window may close now.
    bool windowCloseRequested();
    // Whether a dialog or modal is open or waiting to open; the shortcuts
    // stay out of its way.
    bool anyDialogOpen() const;

    // The run.
    void runDynoSimulation(const dyno::DynoConfig& config);
    // Whether the files the loaded engine names (fuel file, compressor map)
    // can be used for a run; when not, shows why and returns false.
    bool configuredFilesUsable();
    void cancelSimulation();
    void togglePause();
    void renderSimulationProgress();
    // Joins a worker whose run has ended and takes its outcome over; returns
    // whether it did (called at the start of every frame).
    bool takeOverFinishedRun();

    // The results history.
    void rebuildComparisonConfigs();
    void clearResultsHistory();
    void archiveCurrentResults();
    // Sets `comparisonNote` from the history's last addition.
    void noteDroppedRun();

    // The scripted smoke run: one step per frame.
    SmokeStepResult smokeStep();

    // Shows the message modal from the next frame on.
    void showMessage(int kind, const std::string& title, const std::string& body);

    // What the load handler, recent files and examples do with a path.
    void requestLoad(const std::string& path);
    // File > New Configuration and Ctrl+N.
    void requestNewConfig();
    // While a test runs the loaded engine stays: says so and returns true.
    bool refusedWhileTestRuns();
    // The export writer for one kind, given the confirmed path.
    void writeExport(ExportKind kind, const std::string& path);

    // Label of a recent-file menu item: the part after the last slash or
    // backslash.
    static std::string fileNameOf(const std::string& path);
    // Labels of the recent-file items: the file name, with its folder where
    // another listed file has the same name.
    static std::vector<std::string> recentFileLabels(const std::vector<std::string>& paths);
    // Label of a Load Example menu item.
    static std::string exampleLabel(const ExampleEntry& entry);

    // ---- state (declaration order follows ownership: destroyed last first) ----
    core::engine::EngineConfig engineConfig;
    std::unique_ptr<database::Database> database;
    std::unique_ptr<database::PartsDatabase> partsDatabase;
    dyno::DynoResults currentResults;
    // Archived runs and their names (resultsHistory, resultsHistoryNames,
    // runCounter).
    ResultsHistory history;
    dyno::DynoResults previousResults;
    // The current run was added to the comparison by hand; the flag travels
    // with the copy taken when the next run starts, so the archiving after
    // it does not keep the same run a second time.
    // The engine definitions the running test and the current results were
    // run on, to tell whether the editor still holds that engine.
    nlohmann::json runningEngine;
    nlohmann::json currentResultsEngine;
    bool currentKeptByHand = false;
    bool previousKeptByHand = false;
    // Which run the last addition pushed out of the full comparison list and
    // why, for the status bar; empty when none left it.
    std::string comparisonNote;

    std::unique_ptr<panels::EngineConfigPanel> engineConfigPanel;
    std::unique_ptr<panels::ResultsPanel> resultsPanel;
    std::unique_ptr<panels::DashboardPanel> dashboardPanel;
    std::unique_ptr<panels::PartsSelectionPanel> partsSelectionPanel;
    std::unique_ptr<panels::SettingsPanel> settingsPanel;
    // State of the "Comparison" window.
    std::unique_ptr<ComparisonWindow> comparisonListView;
    std::unique_ptr<dialogs::LoadConfigDialog> loadConfigDialog;
    std::unique_ptr<dialogs::SaveConfigDialog> saveConfigDialog;
    std::unique_ptr<dialogs::CompatibilityReportDialog> compatibilityReportDialog;
    std::unique_ptr<dialogs::SimulationConfigDialog> simulationConfigDialog;
    std::unique_ptr<dialogs::ComparisonNameDialog> comparisonNameDialog;
    std::unique_ptr<dialogs::HelpOverlay> helpOverlay;
    std::unique_ptr<dialogs::WalkthroughTutorial> walkthroughTutorial;
    bool onboardingChecked = false;

    bool showEngineConfig = true;
    bool showResults = true;
    bool showDashboard = true;
    bool showPartsSelection = true;
    bool showSettings = false;
    bool showComparison = true;
    bool aboutRequested = false;
    std::string partsDatabaseMessage;

    bool messageOpenRequested = false;
    int messageKind = 0;  // 0 information, 1 error
    std::string messageTitle;
    std::string messageBody;

    std::unique_ptr<dialogs::SaveConfigDialog> exportDialog;
    std::string lastExportDirectory;
    // The files the running test reads, and those the shown results' run
    // read: no export or save may write over them.
    std::vector<app::RunInput> runningTestInputs;
    std::vector<app::RunInput> shownRunInputs;
    bool clearHistoryRequested = false;
    ClearHistoryConfirmation clearHistoryConfirmation;
    bool discardChangesRequested = false;
    bool discardAndLoadRequested = false;
    std::string pendingLoadPath;
    std::string currentFilePath;
    // The file is a shipped example or engine: it keeps its path, but Save
    // asks for a new name in the user's folder instead of writing over it.
    bool currentFileIsExample = false;
    bool unsavedChanges = false;
    std::vector<std::string> recentFiles;
    std::vector<ExampleEntry> examples;
    bool quitRequested = false;
    bool exitQuestionRequested = false;  // "Save Changes Before Exit?"
    // Favourites or profiles that could not be written: the exit asks first.
    bool unsavedFavouritesRequested = false;
    bool favouritesLossAccepted = false;
    // The window's own files that exist but could not be used, said once on
    // the first frame.
    std::vector<std::string> fileNotices;
    bool dockLayoutInitialized = false;  // the first frame's layout was computed

    bool simulationRunning = false;
    bool simulationPaused = false;
    // The speed band of the running test, which the live plot spans.
    double liveBandFromRpm = 1000.0;
    double liveBandToRpm = 7000.0;
    std::string statusText = "Idle";
    bool cancelConfirmRequested = false;
    // Live points of the current run the dashboard has judged so far.
    std::size_t dashboardFedPoints = 0;

    std::vector<std::string> validationErrors;
    int validationState = 0;  // 0 no configuration, 1 valid, 2 invalid
    std::string validationMessage;
    std::vector<std::string> validationWarnings;
    bool configValid = true;

    double statusPeakHp = 0.0;
    double statusPeakHpRpm = 0.0;
    double statusPeakTorque = 0.0;
    double statusPeakTorqueRpm = 0.0;

    bool keyCtrl = false;
    bool keyShift = false;
    bool keyAlt = false;

    // Position of the smoke script.
    int smokeStage = 0;
    int smokeFrame = 0;
    std::chrono::steady_clock::time_point smokeRunStart{};

    // The user guide being opened in the background; its verdict arrives on
    // a later frame.
    std::future<bool> documentationOpening;
    std::string documentationTarget;
    // The program that hands a document to the desktop's default handler.
    std::vector<std::string> documentLauncher{"xdg-open"};
    // The guide inside the program, where the desktop has no handler for it.
    panels::GuideWindow guideWindow;

    layout::Layout windowLayout;

    // Owns the worker thread, the progress record and the live curves. The
    // last member, so destruction cancels and joins a running worker first.
    app::SimulationRunController run;

private:
    void renderMenuBar();
    void renderFileMenu();
    void renderSimulationMenu();
    void renderToolsMenu();
    void renderHelpMenu();
    void handleShortcuts();
    void renderStatusBar();
    void renderDockedWindows();
    void renderComparisonWindow();
    void renderDialogs();
    void renderMessageModal();
    void renderConfirmationModals();
    void renderAboutModal();
    void checkOnboarding();
    void pollDocumentation();
    void feedDashboard();
    // The ended run's cards: its highest speed and its peaks, with the
    // highest state each reached.
    void finishDashboard(const dyno::DynoResults* results);
    void proposeComparisonName();
    void addCurrentToComparison(const std::string& name);
    bool saveDocumentTo(const std::string& path, bool asNewFile);
    // Why `path` may not receive the `written` text ("results",
    // "configuration"): it is not a regular file, or it is a file the loaded
    // engine or the shown results' run reads (for a configuration, the fuel
    // file and the map only: writing over its own file is Save).
    std::optional<std::string> refusedWriteTarget(const std::string& path, const std::string& written) const;
    // The files the loaded engine and the shown results' run read.
    std::vector<app::RunInput> filesRunsRead() const;
    // Where Save As starts: the current file's folder, or the user's home
    // folder for a shipped example.
    std::string saveAsStartPath() const;
    void renderExitQuestion();
    void renderUnsavedFavouritesQuestion();
    // Holds back a quit while favourites or profiles are still unwritten.
    void holdQuitForUnsavedFavourites();
    // The parts window when there is no catalogue: why, in words.
    void renderPartsUnavailableWindow();
    // What a load and New share once the new definition is in place.
    void takeOverNewConfiguration();
    void closeSmokeSurfaces();
    SmokeStepResult beginSmokeStage();
};

}  // namespace velmok::ui
