#pragma once

// The interface font. The program's own texts use a few symbols (warning,
// cross, tick, information, arrow, bullet, dash) that the GUI library's
// built-in font lacks and draws as '?', so a font that has them is loaded.
#include "ui/shell/theme.hpp"

#include <imgui.h>

#include <iosfwd>
#include <string>

namespace velmok::ui {

inline constexpr const char* kInterfaceFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The pixel size text is drawn at: the font-size setting (12 to 20 px) times
// the interface scale (0.8 to 1.5), to the nearest whole pixel so glyphs stay
// crisp and a slider drag rebuilds the atlas only when the size really changes.
float interfaceFontPixels(const TypographySettings& typography);

// Latin-1 and the symbols above, zero-terminated pairs as the atlas wants.
const ImWchar* interfaceGlyphRanges();

// Adds the interface font at `pixels` and `path` to the atlas as its first
// (default) font. When the file cannot be read, adds the built-in font at that
// size instead and writes one warning line to `warnings`; returns whether the
// interface font was loaded.
bool loadInterfaceFont(ImFontAtlas& atlas, std::ostream& warnings, float pixels,
                       const std::string& path = kInterfaceFontPath);

}  // namespace velmok::ui
