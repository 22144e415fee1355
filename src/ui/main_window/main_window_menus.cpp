// The menu bar, the keyboard shortcuts and the status bar.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/readable_colour.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/version.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/run_progress_text.hpp"
#include "ui/main_window/status_bar_fit.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/config_field.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/shell/elided_text.hpp"
#include "ui/shell/imgui_compat.hpp"

namespace velmok::ui {

namespace {

const ImVec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ImVec4 kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kRunBlue(0.3f, 0.8f, 1.0f, 1.0f);

}  // namespace

// Both separators count, so "C:\cfg/a.json" gives "a.json". A path with no separator comes back
// whole, and one that ends in a separator gives an empty string.
std::string MainWindow::fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result has one label per path in the same order, and renderFileMenu relies on that when it
// uses one index for both lists. For "/a/x.json", "/b/x.json" and "/b/y.json" the labels are
// "x.json  (/a)", "x.json  (/b)" and "y.json".
std::vector<std::string> MainWindow::recentFileLabels(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fileNameOf(path));
    // Duplicates are counted in names, which stays untouched while labels is edited. Counting in
    // the edited list would miss the last of a group, since its twins would already carry their
    // folders.
    std::vector<std::string> labels = names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (std::count(names.begin(), names.end(), names[i]) < 2) continue;
        // Files of the same name tell apart by their folders.
        const std::size_t slash = paths[i].find_last_of("/\\");
        // A bare file name has no folder to show, so it keeps its plain label even when another
        // path shares the name.
        if (slash != std::string::npos) labels[i] = names[i] + "  (" + paths[i].substr(0, slash) + ")";
    }
    return labels;
}

// An example without an engine type shows its name alone, so no empty brackets appear in the menu.
std::string MainWindow::exampleLabel(const ExampleEntry& entry) {
    if (entry.engineType.empty()) return entry.displayName;
    return entry.displayName + "  (" + entry.engineType + ")";
}

// Returns true when the caller must stop, and by then the user has been told why. The worker is
// checked as well as the flag, so a worker that is still held blocks a load even if
// simulationRunning is already false. Callers ask this first, before they touch any pending state.
bool MainWindow::refusedWhileTestRuns() {
    if (!simulationRunning && !run.hasWorker()) return false;
    showMessage(0, main_window_text::kLoadWaitsForRunTitle, main_window_text::kLoadWaitsForRun);
    return true;
}

// With unsaved changes nothing is reset here: only the request flag is raised and the
// configuration stays as it is. Without them the reset happens at once.
void MainWindow::requestNewConfig() {
    if (refusedWhileTestRuns()) return;
    if (unsavedChanges) {
        discardChangesRequested = true;
    } else {
        resetToNewConfig();
    }
}

void MainWindow::requestLoad(const std::string& path) {
    if (refusedWhileTestRuns()) return;
    if (unsavedChanges) {
        // The load does not happen in this call, so the path has to be kept along with the flag
        // that asks for it.
        pendingLoadPath = path;
        discardAndLoadRequested = true;
    } else {
        loadConfigFromPath(path);
    }
}

// Reached from both the Simulation menu and the Space key. It does nothing until the run has
// progress to report. The flag, the run itself, the status text and the dashboard state change
// together here, so a new way to pause should go through this method.
void MainWindow::togglePause() {
    if (!simulationRunning || !run.progress()) return;
    simulationPaused = !simulationPaused;
    run.setPaused(simulationPaused);
    statusText = simulationPaused ? "Paused" : "Running";
    // The dashboard takes its state as a number: 5 while paused and 1 while running. The panel may
    // be absent, hence the check.
    if (dashboardPanel) dashboardPanel->runState = simulationPaused ? 5 : 1;
}

void MainWindow::renderMenuBar() {
    // EndMainMenuBar may be called only when this returned true, so the early return skips it. The
    // same holds for BeginMenu and EndMenu in the menus below.
    if (!ImGui::BeginMainMenuBar()) return;
    renderFileMenu();
    renderSimulationMenu();
    renderToolsMenu();
    renderHelpMenu();
    // Built on the first call and kept, so later frames only measure and draw it.
    static const std::string title = main_window_text::kMenuBarTitlePrefix + utils::getVersionString();
    const float titleWidth = ImGui::CalcTextSize(title.c_str()).x;
    // Right-aligned with a 20 pixel margin: in a window 1280 wide, a title of 200 starts at 1060.
    const float titleX = ImGui::GetWindowWidth() - titleWidth - 20.0f;
    // The menus come first: on a narrow window the title gives way rather
    // than be drawn over them.
    if (titleX >= ImGui::GetCursorPosX() + ImGui::GetStyle().ItemSpacing.x) {
        ImGui::SetCursorPosX(titleX);
        ImGui::TextUnformatted(title.c_str());
    }
    ImGui::EndMainMenuBar();
}

void MainWindow::renderFileMenu() {
    if (!ImGui::BeginMenu("File")) return;
    // The shortcut strings given to MenuItem are only drawn beside the label. ImGui does not act
    // on them; the keys are read in handleShortcuts, so a change of key has to be made in both
    // places.
    if (ImGui::MenuItem("New Configuration", "Ctrl+N")) requestNewConfig();
    ImGui::Separator();
    if (ImGui::MenuItem("Open Config...", "Ctrl+O")) actionOpenConfig();
    if (ImGui::BeginMenu("Recent Files", !recentFiles.empty())) {
        // A copy: choosing an item can reorder the list.
        const std::vector<std::string> files = recentFiles;
        const std::vector<std::string> labels = recentFileLabels(files);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // ImGui derives an item's ID from its label, so two rows with equal labels would
            // clash. The index keeps them apart.
            ImGui::PushID(static_cast<int>(i));
            const bool chosen = ImGui::MenuItem(labels[i].c_str());
            // IsItemHovered speaks of the last item submitted, so it has to follow the MenuItem
            // before anything else is drawn.
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::TextUnformatted(files[i].c_str());
                ImGui::EndTooltip();
            }
            ImGui::PopID();
            // The click is remembered and acted on only after PopID, outside this row's ID scope.
            if (chosen) requestLoad(files[i]);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Load Example", !examples.empty())) {
        for (std::size_t i = 0; i < examples.size(); ++i) {
            const ExampleEntry& entry = examples[i];
            ImGui::PushID(static_cast<int>(i));
            const std::string label = exampleLabel(entry);
            const bool chosen = ImGui::MenuItem(label.c_str());
            if (ImGui::IsItemHovered() && !entry.description.empty()) {
                ImGui::BeginTooltip();
                // Wraps long descriptions at 30 times the font size, for example 390 pixels with a
                // 13 pixel font, so the width follows the text scale.
                ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
                ImGui::TextUnformatted(entry.description.c_str());
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
            ImGui::PopID();
            if (chosen) requestLoad(entry.path.string());
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    // Both save items need an engine definition. Save also needs a file to write to, so a
    // configuration that has no path yet can only use Save As.
    const bool canSave = hasEngineDefinition();
    if (ImGui::MenuItem("Save Config", "Ctrl+S", false, canSave && !currentFilePath.empty())) actionSaveConfig();
    if (ImGui::MenuItem("Save As...", "Ctrl+Shift+S", false, canSave)) actionSaveAsConfig();
    ImGui::Separator();
    // The other export kinds live in the results panel's own File menu.
    if (ImGui::MenuItem("Export Results", "Ctrl+E", false, !currentResults.dataPoints.empty())) {
        requestExport(ExportKind::ResultsCsv);
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Exit", "Alt+F4")) requestQuit();
    ImGui::EndMenu();
}

void MainWindow::renderSimulationMenu() {
    if (!ImGui::BeginMenu("Simulation")) return;
    const bool canRun = configValid && !simulationRunning;
    if (ImGui::MenuItem("Run Simulation", "Ctrl+R", false, canRun)) actionRunSimulation();
    // ImGui reports no hover on a disabled item unless asked to, and this tooltip exists just for
    // the disabled case. A run in progress is named as the reason before an invalid configuration.
    if (!canRun && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", simulationRunning ? main_window_text::kSimulationAlreadyRunning
                                                  : main_window_text::kFixConfigurationFirst);
    }
    if (simulationRunning) {
        if (ImGui::MenuItem(simulationPaused ? "Resume" : "Pause", "Space")) togglePause();
    }
    if (ImGui::MenuItem("Stop Simulation", "Ctrl+L", false, simulationRunning)) cancelSimulation();
    ImGui::EndMenu();
}

void MainWindow::renderToolsMenu() {
    if (!ImGui::BeginMenu("Tools")) return;
    if (ImGui::MenuItem("Preferences", "Ctrl+,")) {
        // The window's state is held in two places, this flag and the panel's own isOpen, so both
        // are set. The Ctrl+comma shortcut does the same.
        showSettings = true;
        if (settingsPanel) settingsPanel->isOpen = true;
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Parts Database")) {
        showPartsSelection = true;  // without a catalogue it says why
    }
    if (ImGui::MenuItem("Compatibility Report...", nullptr, false, panels::hasEngineGeometry(engineConfig))) {
        actionShowCompatibilityReport();
    }
    if (ImGui::MenuItem("Results History")) {
        // This item only opens the window, while Comparison List below toggles it. It comes before
        // comparisonShown is worked out, so the check mark is right in the same frame.
        showComparison = true;
        comparisonListView->open = true;
    }
    // The check shows whether the window is up, whichever way it was closed.
    const bool comparisonShown = showComparison && comparisonListView->open;
    if (ImGui::MenuItem("Comparison List", nullptr, comparisonShown)) {
        // Toggles from what is really shown, not from the flag. If the window closed itself,
        // showComparison is still true but open is false; comparisonShown is then false, and one
        // click sets both to true again.
        showComparison = !comparisonShown;
        comparisonListView->open = showComparison;
    }
    // A closed editor, results window or dashboard comes back here, with its state kept.
    if (ImGui::MenuItem("Engine Configuration", nullptr, showEngineConfig)) showEngineConfig = !showEngineConfig;
    if (ImGui::MenuItem("Results", nullptr, showResults)) showResults = !showResults;
    if (ImGui::MenuItem("Dashboard", nullptr, showDashboard)) showDashboard = !showDashboard;
    if (ImGui::MenuItem("Reset Layout")) windowLayout.resetToAreas();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Puts every panel back in its place in the window");
    ImGui::Separator();
    // Only raises a request; the history is not cleared while the menu is being drawn.
    if (ImGui::MenuItem("Clear Results History", nullptr, false, !history.empty())) {
        clearHistoryRequested = true;
    }
    ImGui::EndMenu();
}

void MainWindow::renderHelpMenu() {
    if (!ImGui::BeginMenu("Help")) return;
    if (ImGui::MenuItem("Documentation", "F1")) actionShowDocumentation();
    if (ImGui::MenuItem("Field Reference")) helpOverlay->requestOpen();
    // Disabled until the dock layout has been set up.
    if (ImGui::MenuItem("Show Walkthrough...", nullptr, false, dockLayoutInitialized)) {
        walkthroughTutorial->start();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("About VELMOK")) aboutRequested = true;
    ImGui::EndMenu();
}

namespace {

// Settings, the build-profile windows and the guide serve as dialogs: Escape
// closes the one that has the keyboard focus.
bool dialogWindowFocused() {
    // NavWindow is ImGui's internal record of the focused window, and is null when no window has
    // focus.
    const ImGuiWindow* focused = GImGui->NavWindow;
    if (focused == nullptr) return false;
    // Focus may sit in a child region, so the name is taken from the root window. As a string_view
    // it is compared by content, and a title must match the window's name exactly.
    const std::string_view name = focused->RootWindow->Name;
    return name == panels::SettingsPanel::kWindowTitle || name == panels::PartsSelectionPanel::kProfilesTitle ||
           name == panels::PartsSelectionPanel::kSaveProfileTitle || name == panels::GuideWindow::kTitle;
}

}  // namespace

void MainWindow::handleShortcuts() {
    using compat::isKeyPressed;
    using compat::isLetterPressed;
    // With both flags set the ID is ignored and any open popup at any level counts. Open menus are
    // popups too, so shortcuts also rest while a menu is down.
    const bool popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    // A shortcut that opened a second dialog over the first would fight it
    // for the screen: while any dialog or popup is up only Escape acts.
    const bool dialogUp = popupOpen || anyDialogOpen();
    if (keyCtrl && !dialogUp) {
        if (isLetterPressed('N')) requestNewConfig();
        if (isLetterPressed('O')) actionOpenConfig();
        if (isLetterPressed('S') && hasEngineDefinition()) {
            // Shift is tested inside the S branch, so Ctrl+Shift+S saves under a new name and does
            // not also run the plain save.
            if (keyShift) {
                actionSaveAsConfig();
            } else {
                actionSaveConfig();
            }
        }
        if (isLetterPressed('E')) requestExport(ExportKind::ResultsCsv);
        if (isLetterPressed('R')) actionRunSimulation();
        if (isLetterPressed('L') && simulationRunning) cancelSimulation();
        if (isKeyPressed(compat::kKeyComma)) {
            showSettings = true;
            if (settingsPanel) settingsPanel->isOpen = true;
        }
    }
    if (!dialogUp && isKeyPressed(compat::kKeyF1)) actionShowDocumentation();
    if (!dialogUp && simulationRunning && isKeyPressed(compat::kKeySpace)) togglePause();
    // Escape closes a popup or a window that serves as a dialog, or ends the
    // walkthrough first; only with none of them in the way does it cancel the run.
    const bool walkthroughActive = walkthroughTutorial && walkthroughTutorial->active;
    // This tests popups and the focused window rather than dialogUp, so a Settings window that is
    // open but not focused does not keep Escape from cancelling the run.
    if (simulationRunning && !popupOpen && !walkthroughActive && !dialogWindowFocused() &&
        isKeyPressed(compat::kKeyEscape, false)) {
        cancelSimulation();
    }
}

void MainWindow::renderStatusBar() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    // One line of text between the frame paddings, as tall as the style
    // makes it: a fixed height would cut the text at larger scales.
    const float height = layout::statusBarHeight(style, ImGui::GetFontSize());
    // The viewport's position is added because its origin need not be zero. With a height of 1080
    // and a bar of 24, the bar starts 1056 below the top.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + viewport->Size.y - height));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(style.WindowPadding.x, style.FramePadding.y + style.WindowBorderSize));
    // With small text the bar is lower than the style's smallest window,
    // which would push its bottom off the screen.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0.0f, 0.0f));
    const bool shown = ImGui::Begin("##StatusBar", nullptr, flags);
    // Begin has already used both values, so they are popped at once, whether or not the bar is
    // shown. Tooltips opened below then get the normal padding.
    ImGui::PopStyleVar(2);
    if (shown) {
        // An empty item followed by SameLine indents the first text by 8 pixels and keeps it on
        // the first line.
        ImGui::Spacing();
        ImGui::SameLine(0, 8);
        // State 0 is tested first, so it shows "No config" whatever configValid says.
        if (validationState == 0) {
            ImGui::TextDisabled("No config");
        } else if (configValid) {
            ImGui::TextColored(readableText(kGreen), "\xE2\x9C\x93");  // check mark
        } else {
            ImGui::TextColored(readableText(kRed), "\xE2\x9C\x97");  // ballot x
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::TextUnformatted(shortened(validationMessage, kShownMessageCharacters).c_str());
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0, 8);
        if (simulationRunning) {
            ImGui::TextColored(readableText(kRunBlue), "%s", simulationPaused ? "Paused" : "Running");
        } else {
            ImGui::TextUnformatted("Idle");
        }
        if (!validationErrors.empty()) {
            ImGui::SameLine(0, 16);
            ImGui::TextColored(readableText(kRed), "%zu error(s)", validationErrors.size());
        }
        if (!validationWarnings.empty()) {
            ImGui::SameLine(0, 16);
            ImGui::TextColored(readableText(kYellow), "%zu warning(s)", validationWarnings.size());
        }
        ImGui::SameLine(0, 16);
        const auto progress = run.progress();
        if (simulationRunning && progress) {
            ImGui::TextColored(readableText(kRunBlue), "| Time: %.1f s", run.runningSeconds());
        } else {
            // The bare bar keeps the separator in place when there is no running time to show.
            ImGui::TextUnformatted("|");
        }
        if (!currentFilePath.empty()) {
            ImGui::SameLine(0, 16);
            ImGui::Text(currentFileIsExample ? "Example: %s" : "File: %s", fileNameOf(currentFilePath).c_str());
            // The hover test has to come before the star is drawn, or it would refer to the star
            // instead of the file name.
            if (currentFileIsExample && ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", main_window_text::kExampleFileTooltip);
            }
            if (unsavedChanges) {
                ImGui::SameLine(0, 0);
                ImGui::TextColored(readableText(kYellow), " *");
            }
        }
        // The right-hand texts end at the right padding by their measured
        // widths; what would run into the left-hand text is left out. The
        // message between them gives way first: it is cut to the room left.
        ImGui::SameLine(0, 0);
        // SameLine with no spacing puts the cursor back at the end of the last text, so this reads
        // where the left-hand part stops.
        const float leftEnd = ImGui::GetCursorPosX();
        // These buffers, like version below, must live until the drawing loop ends, because the
        // entries in right only point to their text. snprintf cuts anything longer than the
        // buffer.
        char peakHp[96] = "";
        char peakTq[96] = "";
        // Speeds rounded as the Results window rounds them.
        std::snprintf(peakHp, sizeof peakHp, "| Peak HP: %.0f @%s RPM", statusPeakHp,
                      run_progress_text::wholeRpm(statusPeakHpRpm).c_str());
        std::snprintf(peakTq, sizeof peakTq, "| Peak TQ: %.0f @%s RPM", statusPeakTorque,
                      run_progress_text::wholeRpm(statusPeakTorqueRpm).c_str());
        const std::string version = "| v" + utils::getVersionString();
        struct Right {
            const char* text;
            bool disabled;
        };
        std::vector<Right> right;
        // A peak of zero is left out, so before there are results only the version stands here.
        if (statusPeakHp > 0.0) right.push_back({peakHp, false});
        if (statusPeakTorque > 0.0) right.push_back({peakTq, false});
        right.push_back({version.c_str(), true});
        std::vector<float> widths;
        // The widths keep the order of right, because the fit returns a count that is used as an
        // index into that list.
        for (const Right& r : right) widths.push_back(ImGui::CalcTextSize(r.text).x);
        constexpr float kGap = 16.0f;
        // The note is cut twice: here to a number of characters, and later to the room in pixels
        // that the fit leaves for it.
        const std::string note = shortened(comparisonNote, kShownMessageCharacters);
        const float message = note.empty() ? 0.0f : ImGui::CalcTextSize(note.c_str()).x;
        const auto bar = status_bar_fit::fitWithMessage(widths, kGap, leftEnd, message,
                                                        ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x);
        const auto& fit = bar.right;
        if (!note.empty()) {
            const std::string shown = elideToWidth(note, bar.messageRoom);
            if (!shown.empty()) {
                ImGui::SameLine(leftEnd + kGap);
                ImGui::TextColored(readableText(kYellow), "%s", shown.c_str());
                // The tooltip appears only if the width cut something off, and it shows the note
                // as shortened above.
                if (shown != note && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", note.c_str());
            }
        }
        // Entries are drawn from the front, so when count is smaller than the list the version,
        // being last, is the first to go. The first entry is placed at the computed x and the
        // others follow by kGap, which must stay the gap given to the fit or the right edge would
        // no longer line up.
        for (std::size_t i = 0; i < fit.count; ++i) {
            if (i == 0) {
                ImGui::SameLine(fit.x);
            } else {
                ImGui::SameLine(0, kGap);
            }
            if (right[i].disabled) {
                ImGui::TextDisabled("%s", right[i].text);
            } else {
                ImGui::TextUnformatted(right[i].text);
            }
        }
    }
    // Unlike EndMenu, End must be called even when Begin returned false, so it stands outside the
    // block.
    ImGui::End();
}

}  // namespace velmok::ui
