#pragma once

// Reads back the text a frame drew, from its draw data: each glyph quad is
// recognised by its font-atlas coordinates, glyphs on one baseline form a line
// and a gap wider than the glyph's advance becomes a blank. Text that was
// clipped mid-glyph is lost, which is fine for asserting what a window shows.
#include <imgui.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace velmok::test {

class RenderedText {
public:
    explicit RenderedText(std::function<void()> draw) : draw_(std::move(draw)) {}

    // The frame callback to hand to the headless fixture.
    std::function<void()> drawer() const { return draw_; }

    // The text of the last frame rendered (valid until the next frame starts).
    std::string text() const {
        const ImDrawData* data = ImGui::GetDrawData();
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        std::map<std::pair<float, float>, const ImFontGlyph*> byCorner;
        for (const ImFontGlyph& g : font->Glyphs) {
            if (g.Visible) byCorner[{g.U0, g.V0}] = &g;
        }
        std::string out;
        if (data == nullptr) return out;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            bool any = false;
            float lineY = 0.0f;
            float nextX = 0.0f;
            for (int i = 0; i + 3 < v.Size;) {
                const auto it = byCorner.find({v[i].uv.x, v[i].uv.y});
                const ImFontGlyph* g = it == byCorner.end() ? nullptr : it->second;
                if (g == nullptr || v[i + 2].uv.x != g->U1 || v[i + 2].uv.y != g->V1) {
                    ++i;
                    continue;
                }
                const float originX = v[i].pos.x - g->X0;
                const float originY = v[i].pos.y - g->Y0;
                if (any && std::fabs(originY - lineY) > 1.0f) {
                    out += '\n';
                } else if (any && originX > nextX + 1.0f) {
                    out += ' ';
                }
                appendUtf8(out, g->Codepoint);
                any = true;
                lineY = originY;
                nextX = originX + g->AdvanceX;
                i += 4;
            }
            if (any) out += '\n';
        }
        return out;
    }

    bool shows(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    static void appendUtf8(std::string& out, unsigned int c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::function<void()> draw_;
};

}  // namespace velmok::test
