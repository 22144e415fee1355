#include "ui/panels/modal_slot.hpp"

#include <imgui.h>

namespace velmok::ui::panels {

bool popupLevelBusy() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

void openWhenFree(const char* id, bool& requested) {
    if (!requested || popupLevelBusy()) return;
    ImGui::OpenPopup(id);
    requested = false;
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
