#include "ui/main_window/comparison_window.hpp"

#include <imgui.h>

#include "ui/panels/modal_slot.hpp"

#include <algorithm>

namespace velmok::ui {

namespace {
constexpr float kModalButtonWidth = 120.0f;
}

void rebuildComparisonConfigs(const ResultsHistory& history, panels::ResultsPanel* panel) {
    if (panel == nullptr) return;
    panel->comparisonConfigs.clear();
    panel->dirty = true;
    for (const auto& [name, results] : history.comparisonRuns()) {
        panel->comparisonConfigs[name] = panels::ResultsPanel::ComparisonConfig{name, results};
    }
}

bool ComparisonWindow::render(ResultsHistory& history) {
    if (!open) return false;
    bool clearAll = false;
    std::size_t toDelete = history.size();  // none
    if (ImGui::Begin(kTitle, &open)) {
        ImGui::Text("Archived runs: %zu", history.size());
        ImGui::Separator();
        if (history.empty()) {
            ImGui::TextDisabled("%s", "No archived runs yet.");
        } else {
            // The Delete buttons line up after the longest name.
            float nameWidth = 0.0f;
            for (std::size_t i = 0; i < history.size(); ++i) {
                nameWidth = std::max(nameWidth, ImGui::CalcTextSize(history.getHistoricalResultName(i).c_str()).x);
            }
            const float buttonColumn = ImGui::GetCursorPosX() + nameWidth + ImGui::GetStyle().ItemSpacing.x;
            for (std::size_t i = 0; i < history.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(history.getHistoricalResultName(i).c_str());
                ImGui::SameLine(buttonColumn);
                if (ImGui::Button("Delete")) toDelete = i;
                ImGui::PopID();
            }
        }
        ImGui::Separator();
        if (ImGui::Button("Clear All")) clearAll = true;
    }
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
