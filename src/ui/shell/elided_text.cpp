#include "ui/shell/elided_text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace velmok::ui {

std::string shortened(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;  // inside a character
        if (characters == maxCharacters) return std::string(text.substr(0, i)) + kEllipsis;
        ++characters;
    }
    return std::string(text);
}

std::string elideToWidth(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    if (measure(kEllipsis) > width) return {};
    // Where a character starts (UTF-8 continuation bytes are 10xxxxxx): the
    // places the text may be cut. Widths only grow with length.
    std::vector<std::size_t> cuts = {0};
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) cuts.push_back(i);
    }
    const auto fits = [&](std::size_t cut) { return measure(std::string(text.substr(0, cut)) + kEllipsis) <= width; };
    std::size_t lo = 0;  // cuts[lo] fits (cut 0 is the ellipsis alone)
    std::size_t hi = cuts.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(cuts[mid])) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::string_view kept = text.substr(0, cuts[lo]);
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
    return std::string(kept) + kEllipsis;
}

std::string elideToWidth(std::string_view text, float width) {
    return elideToWidth(text, width, [](std::string_view part) {
        return ImGui::CalcTextSize(part.data(), part.data() + part.size(), true).x;
    });
}

void elideCutTitle(ImGuiWindow* window) {
    if (window == nullptr || window->SkipItems || (window->Flags & ImGuiWindowFlags_NoTitleBar) != 0) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* end = ImGui::FindRenderedTextEnd(window->Name);
    const std::string_view title(window->Name, static_cast<std::size_t>(end - window->Name));
    const ImRect bar = window->TitleBarRect();
    // The room Begin left for the text: the padding, and a button's width at
    // each end for the collapse arrow and the close button.
    const float button = ImGui::GetFontSize();
    float left = bar.Min.x + style.FramePadding.x;
    float right = bar.Max.x - style.FramePadding.x;
    if ((window->Flags & ImGuiWindowFlags_NoCollapse) == 0) left += button + style.ItemInnerSpacing.x;
    if (window->HasCloseButton) right -= button + style.ItemInnerSpacing.x;
    const float room = right - left;
    if (room <= 0.0f || ImGui::CalcTextSize(title.data(), title.data() + title.size()).x <= room) return;
    // Begin has drawn the title cut off at the buttons, with nothing after it
    // yet: its glyphs (every textured quad in the title bar) are emptied and
    // the cut title is drawn in their place.
    ImDrawList* draw = window->DrawList;
    const ImVec2 white = draw->_Data->TexUvWhitePixel;
    for (ImDrawVert& v : draw->VtxBuffer) {
        const bool textured = v.uv.x != white.x || v.uv.y != white.y;
        if (textured && bar.Contains(v.pos)) v.col &= ~IM_COL32_A_MASK;
    }
    const std::string shown = elideToWidth(title, room);
    const float y = bar.Min.y + (bar.GetHeight() - ImGui::GetFontSize()) * 0.5f;
    draw->PushClipRect(bar.Min, bar.Max, false);
    draw->AddText(ImVec2(left, y), ImGui::GetColorU32(ImGuiCol_Text), shown.c_str(), shown.c_str() + shown.size());
    draw->PopClipRect();
}

}  // namespace velmok::ui
