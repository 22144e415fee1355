#pragma once

// Whether a popup or modal of that title is on the popup stack, readable
// between frames (ImGui::IsPopupOpen needs a window being drawn).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace velmok::test {

inline bool popupOnStack(const char* title) {
    for (const ImGuiPopupData& popup : GImGui->OpenPopupStack) {
        if (popup.Window != nullptr && std::strcmp(popup.Window->Name, title) == 0) return true;
    }
    return false;
}

}  // namespace velmok::test
