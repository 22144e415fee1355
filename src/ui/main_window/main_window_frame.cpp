// One frame of the main window: the run take-over, the dashboard feed, the
// shortcuts, the regions' windows, every dialog and modal, the walkthrough,
// the progress window and the status bar.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <exception>
#include <iostream>

#include "platform/version.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/modal_slot.hpp"
#include "ui/panels/onboarding_state.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/shell/elided_text.hpp"
#include "ui/shell/readable_colour.hpp"
#include "ui/shell/theme.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::ui {

namespace {

// Runs one frame of the main window. render() first takes in what the background work has
// produced, then handles the keys, sets out the regions, draws the windows and the status bar, and
// ends with the dialogs. A modal is asked for by raising a request flag, which its own render
// method acts on once no other popup is in the way, so a request may wait for several frames.
// Leaving the program goes through such flags too: a question about unsaved changes may come
// before quitRequested, and the last step of the frame can still take that flag back for unsaved
// favourites.
constexpr double kWattsPerHp = 745.69987;
// Both factors divide SI values: 74569.987 W shows as 100 hp, and 135.58179 N·m as 100 lb-ft.
constexpr double kNmPerLbFt = 1.3558179;
// A height of zero lets ImGui work out the button height from the font and the frame padding, so
// it follows the text size.
const ImVec2 kConfirmButton(120.0f, 0.0f);
// The docked windows keep their size whatever the text size: where larger
// text makes their content wider, they scroll across to it.
constexpr ImGuiWindowFlags kScrollsAcross = ImGuiWindowFlags_HorizontalScrollbar;
// ImGui builds a popup's identity from the part after "###" alone. The visible title in front of
// it can therefore change with each message while the popup stays the same one.
constexpr const char* kMessagePopupSuffix = "###VelmokMessageModal";
constexpr const char* kAboutParagraph =
    "A physics-based four-stroke engine and virtual dyno simulator. Pre-1.0 alpha: results are "
    "estimates, not measured dyno data. Measured accuracy and its limits are published in "
    "docs/validation/accuracy.generated.md and docs/physics/limitations.md.";

}  // namespace

void MainWindow::render() {
    // The take-over comes before any drawing, so the Results window and the status bar already
    // show a run that ended since the last frame.
    takeOverFinishedRun();
    feedDashboard();
    pollDocumentation();

    const ImGuiIO& io = ImGui::GetIO();
    keyCtrl = io.KeyCtrl;
    keyShift = io.KeyShift;
    keyAlt = io.KeyAlt;
    // While a text field has the keyboard the shortcuts are held back, or typing would trigger
    // them. The modifier keys above are still recorded on such frames.
    if (!io.WantTextInput) handleShortcuts();

    // Our layout stands in for docking: the first frame computes the regions.
    // The dashboard's strip needs a fixed height; what its area has beyond
    // that goes to the plots above it.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Worked out afresh on each frame because the font size and the style can change while the
    // program runs.
    const float dashboardNeed = layout::titledWindowHeight(
        style, ImGui::GetFontSize(), panels::DashboardPanel::stripHeight(style, ImGui::GetFontSize()) + style.ItemSpacing.y);
    if (windowLayout.beginFrame(/*hasMenuBar=*/true, dashboardNeed)) dockLayoutInitialized = true;

    renderMenuBar();
    renderDockedWindows();
    guideWindow.render();

    // The start-up check waits until the regions exist. The flag is set before the call, so the
    // check runs once even though this condition is tested on each frame.
    if (dockLayoutInitialized && !onboardingChecked) {
        onboardingChecked = true;
        checkOnboarding();
    }
    if (walkthroughTutorial) {
        walkthroughTutorial->render();
        if (!walkthroughTutorial->completionNotRecorded.empty()) {
            showMessage(1, "Walkthrough Not Saved", walkthroughTutorial->completionNotRecorded);
            // Cleared once handed over; otherwise the same message would be asked for again on the
            // next frame.
            walkthroughTutorial->completionNotRecorded.clear();
        }
    }
    if (run.isRunning()) renderSimulationProgress();
    renderStatusBar();

    // Dialogs and modals last: a window that first appears after a modal was
    // opened in the same frame trips the GUI library's modal bookkeeping, and
    // modals are drawn above every window whatever the order.
    renderDialogs();
    // Has to stay behind renderDialogs(): the buttons there can set quitRequested, and this check
    // must see it within the same frame.
    holdQuitForUnsavedFavourites();
}

// Takes a quit back when the parts panel still holds user data that is not on disk, unless the
// user has accepted the loss. Because it runs after the dialogs are drawn, the question it asks
// for appears in the next frame at the earliest.
void MainWindow::holdQuitForUnsavedFavourites() {
    if (!quitRequested || favouritesLossAccepted || !partsSelectionPanel) return;
    if (!partsSelectionPanel->hasUnsavedUserData()) return;
    quitRequested = false;
    unsavedFavouritesRequested = true;
}

// A pending request counts as well as an open dialog, so the answer is already true in the frames
// between asking for a modal and its appearance.
bool MainWindow::anyDialogOpen() const {
    return (loadConfigDialog && loadConfigDialog->isOpen) || (saveConfigDialog && saveConfigDialog->isOpen) ||
           (exportDialog && exportDialog->isOpen) || (simulationConfigDialog && simulationConfigDialog->open) ||
           (compatibilityReportDialog && compatibilityReportDialog->open) ||
           (comparisonNameDialog && comparisonNameDialog->isOpen) || (helpOverlay && helpOverlay->open) ||
           messageOpenRequested || aboutRequested ||
           clearHistoryRequested || discardChangesRequested || discardAndLoadRequested || exitQuestionRequested ||
           unsavedFavouritesRequested;
}

// Looks only at the configuration. Unsaved favourites are checked separately at the end of the
// frame, whichever way quitRequested came to be set.
void MainWindow::requestQuit() {
    if (unsavedChanges) {
        exitQuestionRequested = true;
    } else {
        quitRequested = true;
    }
}

// With unsaved changes the answer is false at first, because only the question has been asked for.
// Once a quit is set, a further close request does not ask again.
bool MainWindow::windowCloseRequested() {
    if (!quitRequested) requestQuit();
    return quitRequested;
}

// Hands the gauges the run's points from dashboardFedPoints on, which runDynoSimulation() sets
// back to zero for each run. With 40 points fed and 43 recorded, the call fetches three and moves
// the counter to 43. The metric numbers 0, 1 and 2 stand for speed, power and torque, and
// finishDashboard() relies on the same order.
void MainWindow::feedDashboard() {
    if (!dashboardPanel || !run.progress()) return;
    // Every point since the last frame is judged, not only the latest: a
    // run may pass a limit and fall back between two frames.
    const app::LiveCurves fresh = run.liveCurvesFrom(dashboardFedPoints);
    // The speed list sets the length of the loop, so the power and torque lists must be at least
    // as long.
    for (std::size_t i = 0; i < fresh.rpm.size(); ++i) {
        dashboardPanel->UpdateMetric(0, static_cast<float>(fresh.rpm[i]));
        dashboardPanel->UpdateMetric(1, static_cast<float>(fresh.power_hp[i]));
        dashboardPanel->UpdateMetric(2, static_cast<float>(fresh.torque_lbft[i]));
    }
    // Counts the points in the copy just fed, so any that the run adds in the meantime are left
    // for the next call.
    dashboardFedPoints += fresh.rpm.size();
}

// Settles the gauges at the end of a run. A cancelled or failed run passes null and keeps the
// peaks the gauges saw themselves; a completed run with points shows its summary instead. A peak
// of 300000 W then reads about 402.3 hp, and 600 N·m about 442.5 lb-ft.
void MainWindow::finishDashboard(const dyno::DynoResults* results) {
    if (!dashboardPanel) return;
    // Feeds the points that arrived after the last frame, so that the peaks read below include
    // them.
    feedDashboard();
    std::array<float, 3> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = dashboardPanel->metrics[i].runPeak;
    if (results != nullptr && !results->dataPoints.empty()) {
        // The summary's peaks; the speed the run reached.
        double topRpm = 0.0;
        // Searches all points for the highest speed, so the result does not depend on the order in
        // which they were recorded.
        for (const auto& p : results->dataPoints) topRpm = std::max(topRpm, p.rpm);
        shown = {static_cast<float>(topRpm), static_cast<float>(results->peakPower_W / kWattsPerHp),
                 static_cast<float>(results->peakTorque_Nm / kNmPerLbFt)};
    }
    dashboardPanel->finishRun(shown);
}

// Starts the walkthrough if the check asks for it, and adds the check's notice to those already in
// fileNotices. They are joined with blank lines into a single message, since the message modal
// shows one title and one body.
void MainWindow::checkOnboarding() {
    // Never throws: a missing, broken or unreadable state (or an unusable
    // configuration folder) starts the walkthrough.
    const dialogs::WalkthroughCheck check = dialogs::checkWalkthrough();
    if (check.start && walkthroughTutorial) walkthroughTutorial->start();
    if (!check.notice.empty()) fileNotices.push_back(check.notice);
    if (fileNotices.empty()) return;
    std::string body;
    for (const auto& notice : fileNotices) body += (body.empty() ? "" : "\n\n") + notice;
    showMessage(1, main_window_text::kFilesNotReadTitle, body);
}

// Each window is drawn only if its show flag is set and its panel exists. ImGui clears the flag
// passed to Begin when the user closes the window. End must follow Begin even when Begin returns
// false for a collapsed window, which is why it stands outside the condition.
void MainWindow::renderDockedWindows() {
    if (showEngineConfig && engineConfigPanel) {
        windowLayout.placeNextWindow(layout::kLeftDock, "Engine Configuration");
        if (ImGui::Begin("Engine Configuration", &showEngineConfig, kScrollsAcross)) {
            elideCutTitle(ImGui::GetCurrentWindow());  // a cut title ends in an ellipsis
            // The panel keeps its own copy of the run state, so it is refreshed before each
            // drawing.
            engineConfigPanel->simulationRunning = simulationRunning;
            engineConfigPanel->render();
            layout::clearHorizontalScrollbar();
        }
        ImGui::End();
    }
    if (showResults && resultsPanel) {
        windowLayout.placeNextWindow(layout::kCenterDock, "Results");
        // This panel has its own open flag: it is set before drawing and read back afterwards, so
        // that closing the window also clears showResults. The settings panel below works the same
        // way.
        resultsPanel->open = true;
        // Emptied first, so that a getName() that throws leaves no name from an earlier frame.
        resultsPanel->loadedEngineName.clear();
        // Compares the definition the shown run was started with against the one loaded now. An
        // edit after the run makes them differ, and putting the old values back makes them equal
        // again. Without a definition on both sides nothing is reported as different.
        resultsPanel->loadedEngineDiffers = hasEngineDefinition() && !currentResultsEngine.is_null() &&
                                            currentResultsEngine != engineConfig.root();
        try {
            if (hasEngineDefinition()) resultsPanel->loadedEngineName = engineConfig.getName();
        } catch (const std::exception&) {
            // A name of the wrong kind names no engine: nothing is marked.
        }
        resultsPanel->render();
        showResults = resultsPanel->open;
    }
    if (showDashboard && dashboardPanel) {
        windowLayout.placeNextWindow(layout::kBottomDock, "Dashboard");
        // Follows a theme switch from the next frame on, as the style does.
        dashboardPanel->applyTheme(Theme::currentPalette_);
        if (ImGui::Begin("Dashboard", &showDashboard, kScrollsAcross)) {
            elideCutTitle(ImGui::GetCurrentWindow());  // a cut title ends in an ellipsis
            dashboardPanel->render();
            layout::clearHorizontalScrollbar();
        }
        ImGui::End();
    }
    // Without a parts panel, a window of the same name explains why. Both use the same show flag
    // and the same region, so closing and placing work alike for either.
    if (showPartsSelection && !partsSelectionPanel) renderPartsUnavailableWindow();
    if (showPartsSelection && partsSelectionPanel) {
        windowLayout.placeNextWindow(layout::kRightDock, layout::kPartsSelectionWindow);
        if (ImGui::Begin("Parts Selection", &showPartsSelection, kScrollsAcross)) {
            elideCutTitle(ImGui::GetCurrentWindow());  // a cut title ends in an ellipsis
            partsSelectionPanel->render();
            layout::clearHorizontalScrollbar();
        }
        ImGui::End();
    }
    if (showSettings && settingsPanel) {
        settingsPanel->isOpen = true;
        settingsPanel->render();
        showSettings = settingsPanel->isOpen;
    }
    if (showComparison && comparisonListView && comparisonListView->open) {
        windowLayout.placeNextWindow(layout::kRightDock, layout::kComparisonWindow);
        renderComparisonWindow();
    }
}

void MainWindow::renderPartsUnavailableWindow() {
    windowLayout.placeNextWindow(layout::kRightDock, layout::kPartsSelectionWindow);
    if (ImGui::Begin("Parts Selection", &showPartsSelection, kScrollsAcross)) {
        elideCutTitle(ImGui::GetCurrentWindow());
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(ImVec4(0.95f, 0.45f, 0.40f, 1.0f)));
        ImGui::TextUnformatted("Parts catalogue unavailable");
        ImGui::PopStyleColor();
        ImGui::Separator();
        // A wrap position of zero wraps the text at the window's right edge, whatever its width.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(partsDatabaseMessage.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

void MainWindow::renderComparisonWindow() {
    // A true result means the comparison data has to be rebuilt from the history, as after
    // clearing it.
    if (comparisonListView->render(history)) rebuildComparisonConfigs();
}

// The modal methods are called on every frame, even with nothing to show: they act on waiting
// requests, and ImGui keeps a modal on screen only while it is submitted each frame.
void MainWindow::renderDialogs() {
    if (comparisonNameDialog) comparisonNameDialog->render();
    if (loadConfigDialog && loadConfigDialog->isOpen) loadConfigDialog->render();
    if (saveConfigDialog && saveConfigDialog->isOpen) saveConfigDialog->render();
    if (exportDialog && exportDialog->isOpen) exportDialog->render();
    if (compatibilityReportDialog) compatibilityReportDialog->render();
    if (simulationConfigDialog && simulationConfigDialog->open) simulationConfigDialog->render();
    renderAboutModal();
    renderMessageModal();
    renderConfirmationModals();
    if (helpOverlay) helpOverlay->render();
}

void MainWindow::renderAboutModal() {
    panels::openWhenFree("About VELMOK", aboutRequested);
    ImGui::SetNextWindowSize(ImVec2(500, 300), ImGuiCond_FirstUseEver);
    // ImGui wants EndPopup only after a BeginPopupModal that returned true, so a closed popup
    // leaves here.
    if (!ImGui::BeginPopupModal("About VELMOK", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("VELMOK Engine Simulator");
    ImGui::Separator();
    ImGui::Text("Version: %s", utils::getVersionString().c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The window sizes itself to its content, so the text needs a wrap width of its own; the
    // window's edge would depend on the text.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    ImGui::TextUnformatted(kAboutParagraph);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextDisabled("Simulated figures only; no warranty of fitness for any engine build.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The button stands first in the condition because calling it also draws it. With a key test
    // in front, a key press would skip the button for that frame.
    if (ImGui::Button("Close", kConfirmButton) || panels::escapePressedInDialog() || panels::enterPressedInDialog()) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void MainWindow::renderMessageModal() {
    const std::string popupName = messageTitle + kMessagePopupSuffix;
    // A message asked for while a dialog is up waits until the dialog closes.
    panels::openWhenFree(popupName.c_str(), messageOpenRequested);
    // The width stays between 360 and 720 while the height is free. The text below wraps after
    // 680, which leaves 40 for the margins.
    ImGui::SetNextWindowSizeConstraints(ImVec2(360, 0), ImVec2(720, FLT_MAX));
    if (!ImGui::BeginPopupModal(popupName.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Kind 1, used for failures, repeats the title in red above the text. Other kinds show it in
    // the title bar only.
    if (messageKind == 1) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(ImVec4(0.95f, 0.45f, 0.40f, 1.0f)));
        ImGui::TextUnformatted(messageTitle.c_str());
        ImGui::PopStyleColor();
        ImGui::Separator();
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 680.0f);
    // The shortened text is a temporary that lives until the call ends, which is long enough for
    // ImGui to take in the characters.
    ImGui::TextUnformatted(shortened(messageBody, kShownMessageCharacters).c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("OK", kConfirmButton) || panels::escapePressedInDialog() || panels::enterPressedInDialog()) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void MainWindow::renderConfirmationModals() {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize;
    // The clear-history question has its own request step, so the wait for other popups is written
    // out here. The flag stays set until none is open at this level.
    if (clearHistoryRequested && !panels::popupLevelBusy()) {
        clearHistoryConfirmation.request();
        clearHistoryRequested = false;
    }
    if (clearHistoryConfirmation.render(history)) rebuildComparisonConfigs();

    panels::openWhenFree("Discard Changes?", discardChangesRequested);
    if (ImGui::BeginPopupModal("Discard Changes?", nullptr, flags)) {
        ImGui::TextUnformatted("The current configuration has unsaved changes.");
        ImGui::TextUnformatted("Discard them and start a new configuration?");
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (ImGui::Button("Discard", kConfirmButton)) {
            // If the template cannot be loaded, this call asks for a message of its own. The
            // message modal has already had its turn in this frame, so it appears later, once this
            // popup has closed.
            resetToNewConfig();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        // Escape cancels, but no key confirms: discarding changes takes a click.
        if (ImGui::Button("Cancel", kConfirmButton) || panels::escapePressedInDialog()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    panels::openWhenFree("Discard Changes and Load?", discardAndLoadRequested);
    if (ImGui::BeginPopupModal("Discard Changes and Load?", nullptr, flags)) {
        ImGui::TextUnformatted("The current configuration has unsaved changes.");
        ImGui::TextUnformatted("Discard them and load:");
        ImGui::TextUnformatted(pendingLoadPath.c_str());
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (ImGui::Button("Load", kConfirmButton)) {
            // loadConfigFromPath() takes its argument by reference, so it gets a copy; passing the
            // member itself would hand it the string just cleared. The pending path is gone even
            // if the load is refused.
            const std::string path = pendingLoadPath;
            pendingLoadPath.clear();
            loadConfigFromPath(path);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", kConfirmButton) || panels::escapePressedInDialog()) {
            pendingLoadPath.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    renderExitQuestion();
    renderUnsavedFavouritesQuestion();
}

void MainWindow::renderUnsavedFavouritesQuestion() {
    const char* title = main_window_text::kUnsavedFavouritesTitle;
    panels::openWhenFree(title, unsavedFavouritesRequested);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Favourites or build profiles changed in this session could not be saved.");
    if (partsSelectionPanel && !partsSelectionPanel->userDataNotice.empty()) {
        // The wrap width follows the text size: at a font size of 16 it is 640.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
        ImGui::TextUnformatted(partsSelectionPanel->userDataNotice.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::TextUnformatted("Exiting now loses them.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Try Again", kConfirmButton)) {
        // Closed before the new attempt, so that the question can be opened afresh if saving fails
        // again.
        ImGui::CloseCurrentPopup();
        if (partsSelectionPanel) partsSelectionPanel->persistUserData();
        // Written now, the quit goes on; else the check asks again.
        quitRequested = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Exit Anyway", kConfirmButton)) {
        ImGui::CloseCurrentPopup();
        // Makes holdQuitForUnsavedFavourites() let the quit below pass, although the data is still
        // unsaved.
        favouritesLossAccepted = true;
        quitRequested = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", kConfirmButton) || panels::escapePressedInDialog()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The upper part deals with a waiting request, the lower part with the popup itself. The popup is
// drawn without looking at the flag, since it stays open over many frames after the request has
// been served.
void MainWindow::renderExitQuestion() {
    const char* title = main_window_text::kExitQuestionTitle;
    if (exitQuestionRequested) {
        if (!unsavedChanges) {
            // Saved meanwhile (the question waited for a dialog): nothing to ask.
            exitQuestionRequested = false;
            quitRequested = true;
        } else if (ImGui::IsPopupOpen(title)) {
            exitQuestionRequested = false;  // already asking
        } else {
            panels::openWhenFree(title, exitQuestionRequested);
        }
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("The current configuration has unsaved changes.");
    ImGui::TextUnformatted("Save them before exiting?");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Save", kConfirmButton)) {
        // Closes this popup first, which makes room for the save dialog or for the message about a
        // failed save.
        ImGui::CloseCurrentPopup();
        // An untitled configuration asks for a name first and quits only once
        // it was written; a failed or cancelled save keeps the program running.
        if (currentFilePath.empty() || currentFileIsExample) {
            actionSaveAsConfig(/*quitAfterSave=*/true);
        } else if (saveDocumentTo(currentFilePath, /*asNewFile=*/false)) {
            quitRequested = true;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Discard", kConfirmButton)) {
        ImGui::CloseCurrentPopup();
        // Leaves unsavedChanges as it is. If the quit is then held for unsaved favourites and
        // cancelled there, the next attempt to leave asks about the configuration again.
        quitRequested = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", kConfirmButton) || panels::escapePressedInDialog()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace velmok::ui
