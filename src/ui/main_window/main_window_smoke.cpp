// The scripted smoke run: thirteen stages, one step per frame, through the
// real windows and actions of the main window.
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "platform/folders.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"

namespace velmok::ui {

namespace {

// The call that begins a stage and the four after it return running; the sixth begins the next
// stage. The simulation stage waits for its run instead.
constexpr int kFramesPerStage = 5;
constexpr int kSimulationStage = 6;
// Has no case of its own, so it lands in default and ends the run. A stage added under this number
// needs the constant raised, or smokeStep would begin it again and again without advancing.
constexpr int kLastStage = 12;
constexpr int kSimulationLimitSeconds = 120;

// A default result lets the script go on. In the others the first flag ends it and the second
// tells failure from success.
SmokeStepResult running() { return {}; }
SmokeStepResult failed(std::string message) { return {true, true, std::move(message)}; }

}  // namespace

// Every stage begins with this, so what an earlier one opened does not cover the next. The dialog
// objects themselves stay, which the simulation stage needs: it builds its configuration from a
// dialog closed here.
void MainWindow::closeSmokeSurfaces() {
    if (loadConfigDialog) {
        loadConfigDialog->isOpen = false;
        loadConfigDialog->selectedPath.clear();
        loadConfigDialog->selectedIndex = -1;
    }
    for (dialogs::SaveConfigDialog* dialog : {saveConfigDialog.get(), exportDialog.get()}) {
        if (dialog == nullptr) continue;
        dialog->isOpen = false;
        dialog->confirmOverwrite = false;
    }
    if (compatibilityReportDialog) compatibilityReportDialog->open = false;
    // The first stage shows Settings with every panel; later stages need the panels uncovered.
    showSettings = false;
    if (settingsPanel) settingsPanel->isOpen = false;
    if (simulationConfigDialog) simulationConfigDialog->open = false;
    if (helpOverlay) helpOverlay->close();
    // Open popups live in ImGui's own stack, which the flags above do not empty; a null window
    // closes the whole stack. The popup query needs a context, so that test comes first.
    if (ImGui::GetCurrentContext() != nullptr &&
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        ImGui::ClosePopupsOverWindow(nullptr, false);
    }
}

SmokeStepResult MainWindow::beginSmokeStage() {
    closeSmokeSurfaces();
    // Nonzero tells smokeStep that this stage has begun; set before the switch, it holds even when
    // the stage fails.
    smokeFrame = 1;
    switch (smokeStage) {
        case 0:
            showEngineConfig = showResults = showDashboard = true;
            showSettings = true;
            if (settingsPanel) settingsPanel->isOpen = true;
            if (partsDatabase) {
                showPartsSelection = true;
            } else {
                showPartsDatabaseUnavailable();
            }
            showComparison = true;
            comparisonListView->open = true;
            break;
        case 1:
            resetToNewConfig();
            if (!configValid) return failed("File > New produced an engine that does not validate");
            break;
        case 2: {
            const std::string path = (platform::findDataDir() / "engines/ls3_stock.json").string();
            loadConfigFromPath(path);
            // configValid can still be true from the stage before, so the path has to match as
            // well to show that this file was loaded.
            if (currentFilePath != path || !configValid) return failed("could not load a valid engine from " + path);
            break;
        }
        case 3:
            actionOpenConfig();
            break;
        case 4:
            actionSaveAsConfig();
            break;
        case 5:
            actionRunSimulation();
            // Also covers the next stage, which uses the dialog pointer without a test of its own.
            if (!simulationConfigDialog || !simulationConfigDialog->open) {
                return failed("Run Simulation did not open its dialog for a valid engine");
            }
            break;
        case kSimulationStage:
            smokeRunStart = std::chrono::steady_clock::now();
            runDynoSimulation(simulationConfigDialog->buildDynoConfig());
            break;
        case 7:
            requestExport(ExportKind::ResultsCsv);
            // smokeStep leaves the simulation stage only with data points, so there is something
            // to export here.
            if (!exportDialog || !exportDialog->isOpen) return failed("Export did not open its dialog although results exist");
            break;
        case 8:
            actionShowCompatibilityReport();
            break;
        case 9:
            if (helpOverlay) helpOverlay->requestOpen();
            break;
        case 10:
            aboutRequested = true;
            break;
        case 11:
            showMessage(0, "Smoke Test", "The scripted GUI smoke run reached its last surface.");
            break;
        default:
            return {true, false,
                    "rendered every stage; the smoke simulation produced " +
                        std::to_string(currentResults.dataPoints.size()) + " data points"};
    }
    return running();
}

SmokeStepResult MainWindow::smokeStep() {
    if (smokeStage == kSimulationStage && smokeFrame >= 1) {
        // Both must be over before the results are read; until then the stage lasts as many frames
        // as the run takes, up to the time limit.
        if (simulationRunning || run.hasWorker()) {
            const auto elapsed = std::chrono::steady_clock::now() - smokeRunStart;
            if (elapsed > std::chrono::seconds(kSimulationLimitSeconds)) {
                cancelSimulation();
                return failed("the smoke simulation did not finish within " +
                              std::to_string(kSimulationLimitSeconds) + " s");
            }
            ++smokeFrame;
            return running();
        }
        if (currentResults.dataPoints.empty()) {
            return failed("the smoke simulation produced no results: " + statusText);
        }
        // Begins the export stage in this same call, without holding the finished run for five
        // frames.
        smokeStage = kSimulationStage + 1;
        smokeFrame = 0;
        return beginSmokeStage();
    }
    if (smokeFrame == 0) return beginSmokeStage();  // the very first call
    ++smokeFrame;
    if (smokeFrame <= kFramesPerStage) return running();
    if (smokeStage >= kLastStage) return beginSmokeStage();
    ++smokeStage;
    return beginSmokeStage();
}

}  // namespace velmok::ui
