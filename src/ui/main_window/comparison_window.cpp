/*
 * Draws the list of archived runs and the confirmation for emptying it, and copies the history
 * into the results panel. Both render methods change the history directly and return true when
 * they did, which is the caller's cue to run the refill, since neither touches the panel. Within
 * the list, a click is only noted while drawing and acted on once the window has ended.
 */
#include "ui/main_window/comparison_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/layout/layout.hpp"
#include "ui/shell/elided_text.hpp"
#include "ui/panels/modal_slot.hpp"

#include <algorithm>
#include <string>

namespace velmok::ui {

namespace {
constexpr float kModalButtonWidth = 120.0f;
}

void rebuildComparisonConfigs(const ResultsHistory& history, panels::ResultsPanel* panel) {
    if (panel == nullptr) return;
    // Clearing first drops overlays of runs that have left the history; the loop alone would only
    // add or replace.
    panel->comparisonConfigs.clear();
    panel->dirty = true;
    for (const auto& [name, results] : history.comparisonRuns()) {
        panel->comparisonConfigs[name] = panels::ResultsPanel::ComparisonConfig{name, results};
    }
}

bool ComparisonWindow::render(ResultsHistory& history) {
    if (!open) return false;
    bool clearAll = false;
    // The history's size is one past the last index, so it stands for no choice; an empty history
    // gives 0, which also fails the check below.
    std::size_t toDelete = history.size();  // none
    if (ImGui::Begin(kTitle, &open, ImGuiWindowFlags_HorizontalScrollbar)) {
        elideCutTitle(ImGui::GetCurrentWindow());  // a cut title ends in an ellipsis
        ImGui::Text("Archived runs: %zu", history.size());
        ImGui::Separator();
        if (history.empty()) {
            ImGui::TextDisabled("%s", "No archived runs yet.");
        } else {
            // The Delete buttons line up after the longest name, but never
            // past the window's edge: a name too long for the room left is
            // cut with an ellipsis and shown whole in its tooltip.
            const ImGuiStyle& style = ImGui::GetStyle();
            float nameWidth = 0.0f;
            for (std::size_t i = 0; i < history.size(); ++i) {
                // The column is measured over all names before any row is drawn, so that the
                // buttons share one position.
                nameWidth = std::max(nameWidth, ImGui::CalcTextSize(history.getHistoricalResultName(i).c_str()).x);
            }
            const float left = ImGui::GetCursorPosX();
            const float deleteWidth = ImGui::CalcTextSize("Delete").x + 2.0f * style.FramePadding.x;
            const float lastColumn = ImGui::GetWindowContentRegionMax().x - deleteWidth;
            // With left 8, longest name 300, spacing 8 and lastColumn 200, the column is min(316,
            // 200) = 200 and names end 8 before it. The outer max keeps the column from falling
            // left of the row's start in a very narrow window.
            const float buttonColumn = std::max(left, std::min(left + nameWidth + style.ItemSpacing.x, lastColumn));
            for (std::size_t i = 0; i < history.size(); ++i) {
                // Each button carries the same label, so the row index keeps their ImGui IDs
                // apart, even for runs with equal names.
                ImGui::PushID(static_cast<int>(i));
                const std::string& name = history.getHistoricalResultName(i);
                ImGui::AlignTextToFramePadding();
                const ImVec2 at(ImGui::GetCursorScreenPos().x,
                                ImGui::GetCursorScreenPos().y + ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset);
                const ImVec2 size = ImGui::CalcTextSize(name.c_str());
                const float nameRight = ImGui::GetWindowPos().x + buttonColumn - style.ItemSpacing.x;
                // Text drawn straight to the draw list is no item, so this reserves its space and
                // gives the hover test below something to refer to.
                ImGui::Dummy(ImVec2(std::max(0.0f, std::min(size.x, nameRight - at.x)), size.y));
                ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(nameRight, at.y + 2.0f * size.y),
                                          nameRight, nameRight, name.c_str(), name.c_str() + name.size(), &size);
                if (at.x + size.x > nameRight && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", name.c_str());
                ImGui::SameLine(buttonColumn);
                if (ImGui::Button("Delete")) toDelete = i;
                ImGui::PopID();
            }
        }
        ImGui::Separator();
        if (ImGui::Button("Clear All")) clearAll = true;
        layout::clearHorizontalScrollbar();
    }
    // ImGui requires End after Begin even when Begin returned false for a collapsed window.
    ImGui::End();
    if (clearAll) {
        history.clear();
        return true;
    }
    if (toDelete < history.size()) {
        history.remove(toDelete);
        return true;
    }
    return false;
}

bool ClearHistoryConfirmation::render(ResultsHistory& history) {
    panels::openWhenFree(kTitle, requested_);
    bool cleared = false;
    if (ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("Remove all %zu archived runs from the comparison list?", history.size());
        ImGui::TextUnformatted("This cannot be undone.");
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (ImGui::Button("Clear", ImVec2(kModalButtonWidth, 0.0f))) {
            history.clear();
            cleared = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(kModalButtonWidth, 0.0f)) || panels::escapePressedInDialog()) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return cleared;
}

}  // namespace velmok::ui
