#include "ui/panels/comparison_name_dialog.hpp"

#include "ui/shell/readable_colour.hpp"

#include <imgui.h>

#include "ui/panels/modal_slot.hpp"
#include "ui/panels/user_text_widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <exception>
#include <string_view>

namespace velmok::ui::dialogs {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

void ComparisonNameDialog::open(const std::string& proposal) {
    nameBuffer.fill('\0');
    std::size_t n = std::min(proposal.size(), kBufferSize - 1);
    // Never cut inside a UTF-8 sequence: back off to the start of the character.
    while (n > 0 && n < proposal.size() && (static_cast<unsigned char>(proposal[n]) & 0xC0u) == 0x80u) --n;
    std::memcpy(nameBuffer.data(), proposal.data(), n);
    isOpen = true;
    openRequested = true;
    confirmed = false;
    name.clear();
    errorText.clear();
}

bool ComparisonNameDialog::confirm() {
    // The buffer is always terminated: the text field and open() leave its last byte 0.
    nameBuffer.back() = '\0';
    const std::string_view text(nameBuffer.data());
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        errorText = kEmptyName;
        return false;
    }
    if (text.size() > kMaxNameLength) {
        errorText = kNameTooLong;
        return false;
    }
    errorText.clear();
    const auto last = text.find_last_not_of(kWhiteSpace);
    name = std::string(text.substr(first, last - first + 1));
    isOpen = false;
    confirmed = true;
    if (!onConfirm) return true;
    // The callback is the owner's action: when it fails, the user reads why
    // in the dialog, which stays open on the same name.
    try {
        onConfirm(name);
    } catch (const std::exception& e) {
        errorText = e.what();
        isOpen = true;
        confirmed = false;
        return false;
    }
    return true;
}

void ComparisonNameDialog::cancel() {
    isOpen = false;
    errorText.clear();
}

void ComparisonNameDialog::render() {
    panels::openWhenFree(kTitle, openRequested);
    if (!isOpen || openRequested) return;
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        isOpen = false;
        return;
    }
    ImGui::TextUnformatted("Enter a name for this run:");
    ImGui::Spacing();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Typing replaces the proposal at once, so a name and Enter are all it takes.
    ImGui::InputText("##ComparisonName", nameBuffer.data(), nameBuffer.size(),
                     panels::takeKeyboardOnAppearing() | ImGuiInputTextFlags_AutoSelectAll);
    if (!errorText.empty()) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(ImVec4(1.0f, 0.4f, 0.4f, 1.0f)));
        ImGui::TextUnformatted(errorText.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const bool okPressed = ImGui::Button("OK", ImVec2(120.0f, 0.0f)) || panels::enterPressedInDialog();
    if (okPressed && confirm()) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f)) || (isOpen && panels::escapePressedInDialog())) {
        cancel();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace velmok::ui::dialogs
