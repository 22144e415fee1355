#pragma once

// The interface font. The program's own texts use a few symbols (warning,
// cross, tick, information, arrow, bullet, dash) that the GUI library's
// built-in font lacks and draws as '?', so a font that has them is loaded.
#include <imgui.h>

#include <iosfwd>
#include <string>

namespace velmok::ui {

inline constexpr const char* kInterfaceFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// One fixed size, close to the built-in font's 13 pixels; the font-size
// setting is not applied to it.
inline constexpr float kInterfaceFontSize = 13.0f;

// Latin-1 and the symbols above, zero-terminated pairs as the atlas wants.
const ImWchar* interfaceGlyphRanges();

// Adds the interface font at `path` to the atlas as its first (default) font.
// When the file cannot be read, adds the built-in font instead and writes one
// warning line to `warnings`; returns whether the interface font was loaded.
bool loadInterfaceFont(ImFontAtlas& atlas, std::ostream& warnings, const std::string& path = kInterfaceFontPath);

}  // namespace velmok::ui
