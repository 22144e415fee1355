// Construction, destruction, validation status and the panels' callbacks.
#include "ui/main_window/main_window.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include <sqlite3.h>

#include "platform/folders.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/config_file_path.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/shell/accessibility_settings.hpp"
#include "utils/logging/logging.hpp"

namespace velmok::ui {

namespace fs = std::filesystem;

namespace {
// The program only reads the catalogue: open it read-only, so a stray write
// can never change the user's file.
constexpr int kCatalogueOpenFlags = SQLITE_OPEN_READONLY;
// Another program writing the catalogue holds its lock for the length of one
// transaction, usually milliseconds; the window's thread waits that long at
// most, and the browser offers a retry when it was longer.
constexpr int kCatalogueBusyWaitMs = 250;
}  // namespace

MainWindow::MainWindow(const database::DatabaseProbe& probe) {
    // Catalogue.
    if (probe.status == database::kProbeUsable) {
        const std::string path = probe.path.string();
        try {
            database = std::make_unique<database::Database>(path, kCatalogueOpenFlags);
            sqlite3_busy_timeout(database->handle(), kCatalogueBusyWaitMs);
            partsDatabase = std::make_unique<database::PartsDatabase>(*database);
            std::cout << "Parts database loaded: " << path << std::endl;
        } catch (const std::exception& e) {
            partsDatabase.reset();
            partsDatabaseMessage = std::string("The parts database could not be opened: ") + e.what();
            // The program's start found it usable and said so; this it cannot know.
            std::cerr << "Warning: " << partsDatabaseMessage << std::endl;
        }
    } else {
        // The program's start has printed the probe's verdict; the parts
        // window stays, saying why it is empty.
        partsDatabaseMessage = probe.message;
    }

    engineConfigPanel = std::make_unique<panels::EngineConfigPanel>(engineConfig);
    engineConfigPanel->onRunSimulation = [this] { actionRunSimulation(); };
    engineConfigPanel->onSaveAs = [this] { actionSaveAsConfig(); };
    engineConfigPanel->onConfigChanged = [this] {
        unsavedChanges = true;
        updateValidationStatus();
    };

    dashboardPanel = std::make_unique<panels::DashboardPanel>();

    // Settings: an unusable configuration folder means defaults, said once.
    settingsPanel = std::make_unique<panels::SettingsPanel>();
    const AccessibilitySettings stored = panels::SettingsPanel::readStoredSettings();
    settingsPanel->loadFrom(stored);
    if (!stored.problem.empty()) fileNotices.push_back(stored.problem);

    examples = scanShippedConfigurations(platform::findDataDir());

    if (partsDatabase) {
        partsSelectionPanel = std::make_unique<panels::PartsSelectionPanel>(engineConfig, *partsDatabase);
        // Choosing parts or loading a profile changes only the build; the
        // engine is changed, and so unsaved, only by an apply.
        partsSelectionPanel->onChange = [this] { updateValidationStatus(); };
        partsSelectionPanel->onConfigApplied = [this] { unsavedChanges = true; };
    }

    loadConfigDialog = std::make_unique<dialogs::LoadConfigDialog>();
    saveConfigDialog = std::make_unique<dialogs::SaveConfigDialog>();
    exportDialog = std::make_unique<dialogs::SaveConfigDialog>();
    compatibilityReportDialog = std::make_unique<dialogs::CompatibilityReportDialog>();

    simulationConfigDialog = std::make_unique<dialogs::SimulationConfigDialog>();
    simulationConfigDialog->onRun = [this](const dyno::DynoConfig& config) { runDynoSimulation(config); };

    resultsPanel = std::make_unique<panels::ResultsPanel>(&currentResults);
    resultsPanel->onExport = [this](ExportKind kind) { requestExport(kind); };

    comparisonListView = std::make_unique<ComparisonWindow>();

    comparisonNameDialog = std::make_unique<dialogs::ComparisonNameDialog>();
    resultsPanel->onAddToComparison = [this] { proposeComparisonName(); };
    comparisonNameDialog->onConfirm = [this](const std::string& name) { addCurrentToComparison(name); };

    helpOverlay = std::make_unique<dialogs::HelpOverlay>();
    walkthroughTutorial = std::make_unique<dialogs::WalkthroughTutorial>();

    updateValidationStatus();
}

// `run` is the last member, so it is destroyed first: a worker still going is
// cancelled and joined ("Simulation thread cleaned up in destructor") before
// any panel, record or the catalogue goes.
MainWindow::~MainWindow() = default;

void MainWindow::updateValidationStatus() {
    validationErrors.clear();
    validationWarnings.clear();
    int state = 0;
    std::string message;
    if (engineConfig.has("geometry.bore_mm")) {
        try {
            engineConfig.validate();
            state = 1;
        } catch (const std::exception& e) {
            state = 2;
            message = e.what();
        }
    }
    validationState = state;
    validationMessage = message;
    configValid = state == 1;
    if (state == 2) validationErrors.push_back(validationMessage);
    if (engineConfigPanel) engineConfigPanel->configValid = configValid;
}

void MainWindow::showMessage(int kind, const std::string& title, const std::string& body) {
    messageKind = kind;
    messageTitle = title;
    messageBody = body;
    messageOpenRequested = true;
}

void MainWindow::proposeComparisonName() {
    if (!comparisonNameDialog) return;
    // Adding with no current results does nothing.
    if (currentResults.dataPoints.empty()) return;
    comparisonNameDialog->open(history.proposedName(&currentResults));
}

void MainWindow::addCurrentToComparison(const std::string& name) {
    if (!history.addByName(currentResults, name)) return;
    noteDroppedRun();
    currentKeptByHand = true;
    rebuildComparisonConfigs();
}

void MainWindow::rebuildComparisonConfigs() {
    ui::rebuildComparisonConfigs(history, resultsPanel.get());
}

void MainWindow::clearResultsHistory() {
    history.clear();
    comparisonNote.clear();
    rebuildComparisonConfigs();
}

void MainWindow::archiveCurrentResults() {
    if (previousKeptByHand) {
        // Already in the history under the user's name.
        previousResults = dyno::DynoResults{};
        previousKeptByHand = false;
        return;
    }
    if (history.archive(previousResults)) noteDroppedRun();
}

void MainWindow::noteDroppedRun() {
    const std::string& dropped = history.droppedByLastAddition();
    comparisonNote = dropped.empty() ? std::string()
                                     : "Comparison list full (" + std::to_string(ResultsHistory::kMaxRuns) +
                                           " runs): the oldest, \"" + dropped + "\", left it";
    if (!comparisonNote.empty()) std::cout << comparisonNote << std::endl;
}

}  // namespace velmok::ui
