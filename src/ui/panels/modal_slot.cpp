#include "ui/panels/modal_slot.hpp"

#include <imgui.h>

namespace velmok::ui::panels {

bool popupLevelBusy() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

void openWhenFree(const char* id, bool& requested) {
    if (!requested || popupLevelBusy()) return;
    ImGui::OpenPopup(id);
    requested = false;
}

// A dialog that appears in the frame a key went down was opened by that
// press (Enter on a file name that writes the file and asks for a message):
// one press is one action, so the new dialog waits for the next.
bool escapePressedInDialog() {
    return !popupLevelBusy() && !ImGui::IsWindowAppearing() &&
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

bool enterPressedInDialog() {
    return !popupLevelBusy() && !ImGui::IsWindowAppearing() &&
           (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
}

bool escapePressedInWindow() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && escapePressedInDialog();
}

bool enterPressedInWindow() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && enterPressedInDialog();
}

bool ModalSlot::hold(const char* id) {
    if (ImGui::IsPopupOpen(id)) return true;
    if (lastDrawnFrame_ >= 0 && lastDrawnFrame_ == ImGui::GetFrameCount() - 1) {
        lastDrawnFrame_ = -1;
        return false;
    }
    if (!popupLevelBusy()) ImGui::OpenPopup(id);
    return true;
}

void ModalSlot::drawn() { lastDrawnFrame_ = ImGui::GetFrameCount(); }

}  // namespace velmok::ui::panels
