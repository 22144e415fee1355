#pragma once

// Where a text was drawn in the last frame, read back from the glyph quads of
// chosen windows' draw lists, and whether any of it was cut by the clip rect
// of its draw command. Lines of wrapped text read as joined by one space.
#include <imgui.h>
#include <imgui_internal.h>

#include "fixtures/glyph_quads.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace velmok::test {

struct DrawnText {
    bool found = false;
    ImRect rect;          // union of the glyph quads
    bool clipped = false;  // some glyph reaches past its clip rect
};

// Finds `needle` among the glyphs of the active windows whose name contains
// `windowPart` (a child region's id, or the window title).
inline DrawnText findDrawnText(const char* windowPart, const std::string& needle) {
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const float spaceGap = font->FindGlyph(' ')->AdvanceX * 0.5f;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (!window->Active || window->Hidden || std::strstr(window->Name, windowPart) == nullptr) continue;
        std::string text;
        std::vector<const GlyphQuad*> glyphOf;  // per character of text, null for joins
        const std::vector<GlyphQuad> quads = glyphQuads(*window->DrawList);
        const GlyphQuad* last = nullptr;
        for (const GlyphQuad& q : quads) {
            if (last != nullptr && (std::abs(q.top() - last->top()) > 1.0f || q.penX() - last->right() > spaceGap)) {
                text += ' ';
                glyphOf.push_back(nullptr);
            }
            last = &q;
            if (q.codepoint() >= 0x80) continue;  // the needles are ASCII
            text += static_cast<char>(q.codepoint());
            glyphOf.push_back(&q);
        }
        const auto at = text.find(needle);
        if (at == std::string::npos) continue;
        DrawnText out;
        out.found = true;
        out.rect = ImRect(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
        for (std::size_t c = at; c < at + needle.size(); ++c) {
            const GlyphQuad* q = glyphOf[c];
            if (q == nullptr) continue;
            out.rect.Add(ImRect(q->min, q->max));
            const ImVec4& clip = q->clip;
            if (q->min.x < clip.x - 0.5f || q->min.y < clip.y - 0.5f || q->max.x > clip.z + 0.5f ||
                q->max.y > clip.w + 0.5f) {
                out.clipped = true;
            }
        }
        return out;
    }
    return {};
}

}  // namespace velmok::test
