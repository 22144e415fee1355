#pragma once

// Where a text was drawn in the last frame, read back from the glyph quads of
// chosen windows' draw lists, and whether any of it was cut by the clip rect
// of its draw command. Lines of wrapped text read as joined by one space.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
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
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    for (const ImFontGlyph& g : font->Glyphs) {
        if (g.Visible) glyphs[{g.U0, g.V0}] = &g;
    }
    const float spaceGap = font->FindGlyph(' ')->AdvanceX * 0.5f;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (!window->Active || window->Hidden || std::strstr(window->Name, windowPart) == nullptr) continue;
        const ImDrawList* list = window->DrawList;
        std::string text;
        std::vector<int> glyphOf;  // index into quads per character of text, -1 for joins
        std::vector<std::pair<ImRect, ImVec4>> quads;
        float lastRight = 0.0f;
        float lastTop = 0.0f;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = cmd.IdxOffset; i + 5 < cmd.IdxOffset + cmd.ElemCount; i += 6) {
                const unsigned v = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i)];
                if (v + 3 >= static_cast<unsigned>(list->VtxBuffer.Size)) continue;
                const ImDrawVert* q = &list->VtxBuffer[static_cast<int>(v)];
                const auto found = glyphs.find({q[0].uv.x, q[0].uv.y});
                if (found == glyphs.end() || q[1].uv.x != found->second->U1 || q[2].uv.y != found->second->V1) {
                    continue;
                }
                const ImFontGlyph& g = *found->second;
                const float top = q[0].pos.y - g.Y0;
                const float left = q[0].pos.x - g.X0;
                if (!text.empty() && (std::abs(top - lastTop) > 1.0f || left - lastRight > spaceGap)) {
                    text += ' ';
                    glyphOf.push_back(-1);
                }
                lastTop = top;
                lastRight = left + g.AdvanceX;
                if (g.Codepoint >= 0x80) continue;  // the needles are ASCII
                text += static_cast<char>(g.Codepoint);
                glyphOf.push_back(static_cast<int>(quads.size()));
                quads.push_back({ImRect(q[0].pos, q[2].pos), cmd.ClipRect});
            }
        }
        const auto at = text.find(needle);
        if (at == std::string::npos) continue;
        DrawnText out;
        out.found = true;
        out.rect = ImRect(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
        for (std::size_t c = at; c < at + needle.size(); ++c) {
            if (glyphOf[c] < 0) continue;
            const auto& [r, clip] = quads[static_cast<std::size_t>(glyphOf[c])];
            out.rect.Add(r);
            if (r.Min.x < clip.x - 0.5f || r.Min.y < clip.y - 0.5f || r.Max.x > clip.z + 0.5f || r.Max.y > clip.w + 0.5f) {
                out.clipped = true;
            }
        }
        return out;
    }
    return {};
}

}  // namespace velmok::test
