#pragma once

// Reads back the text a frame drew, from its draw data: each glyph quad is
// recognised by its font-atlas coordinates, glyphs on one baseline form a line
// and a gap wider than the glyph's advance becomes a blank. Text that was
// clipped mid-glyph is lost, which is fine for asserting what a window shows.
#include <imgui.h>

#include "fixtures/glyph_quads.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmok::test {

class RenderedText {
public:
    explicit RenderedText(std::function<void()> draw) : draw_(std::move(draw)) {}

    // The frame callback to hand to the headless fixture.
    std::function<void()> drawer() const { return draw_; }

    // The text of the last frame rendered (valid until the next frame starts).
    std::string text() const {
        std::string out;
        const ImDrawData* data = ImGui::GetDrawData();
        if (data == nullptr) return out;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const GlyphQuad* last = nullptr;
            const std::vector<GlyphQuad> quads = glyphQuads(*data->CmdLists[l]);
            for (const GlyphQuad& q : quads) {
                if (last != nullptr && std::fabs(q.top() - last->top()) > 1.0f) {
                    out += '\n';
                } else if (last != nullptr && q.penX() > last->right() + 1.0f) {
                    out += ' ';
                }
                appendUtf8(out, q.codepoint());
                last = &q;
            }
            if (last != nullptr) out += '\n';
        }
        return out;
    }

    bool shows(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    std::function<void()> draw_;
};

}  // namespace velmok::test
