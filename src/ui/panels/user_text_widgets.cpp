/*
 * Draws ImGui rows, buttons and paragraphs from arbitrary text. The two clickable widgets give
 * ImGui a fixed hidden ID and then paint the text over the item through the window's draw list, so
 * ImGui never parses it as a label. As that ID is the same for every row or button, the
 * surrounding ID scope has to tell them apart, which breadcrumbBar does with the folder's index.
 */
#include "ui/panels/user_text_widgets.hpp"

#include "ui/panels/folder_navigation.hpp"

namespace velmok::ui::panels {

namespace {

void drawTextAt(ImVec2 position, const std::string& text) {
    ImGui::GetWindowDrawList()->AddText(position, ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size());
}

}  // namespace

ImGuiInputTextFlags takeKeyboardOnAppearing() {
    if (!ImGui::IsWindowAppearing()) return ImGuiInputTextFlags_None;
    ImGui::SetKeyboardFocusHere();
    return ImGuiInputTextFlags_AutoSelectAll;
}

bool userTextSelectable(const std::string& text, bool selected, ImGuiSelectableFlags flags) {
    // Where Selectable would put its own label (its item rectangle is padded).
    const ImVec2 labelPosition = ImGui::GetCursorScreenPos();
    const bool pressed =
        ImGui::Selectable("##row", selected, flags, ImVec2(0.0f, ImGui::GetTextLineHeight()));
    drawTextAt(labelPosition, text);
    return pressed;
}

bool userTextSmallButton(const std::string& text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 textSize = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    // With no vertical padding the button is exactly as high as its text. Only y changes, so
    // `style.FramePadding.x` has the same value before and after the pop.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 0.0f));
    const bool pressed =
        ImGui::Button("##button", ImVec2(textSize.x + style.FramePadding.x * 2.0f, textSize.y));
    ImGui::PopStyleVar();
    const ImVec2 min = ImGui::GetItemRectMin();
    drawTextAt(ImVec2(min.x + style.FramePadding.x, min.y), text);
    return pressed;
}

void wrappedUserText(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

std::optional<std::filesystem::path> breadcrumbBar(const char* prefix,
                                                   const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> clicked;
    ImGui::TextUnformatted(prefix);
    const auto chain = dialogs::breadcrumbChain(folder);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        ImGui::SameLine();
        if (i > 0) {
            ImGui::TextUnformatted("/");
            ImGui::SameLine();
        }
        // The index, not the name, makes the ID: a path such as a/b/a holds the same name twice.
        ImGui::PushID(static_cast<int>(i));
        if (userTextSmallButton(dialogs::breadcrumbLabel(chain[i], i == 0))) clicked = chain[i];
        ImGui::PopID();
    }
    return clicked;
}

}  // namespace velmok::ui::panels
