#include "ui/shell/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>

namespace velmok::ui {

float interfaceFontPixels(const TypographySettings& typography) {
    const float size = std::clamp(typography.fontSize, 12.0f, 20.0f);
    const float scale = std::clamp(typography.uiScale, 0.8f, 1.5f);
    return std::round(size * scale);
}

const ImWchar* interfaceGlyphRanges() {
    static const ImWchar ranges[] = {
        0x0020, 0x00FF,  // Basic Latin and Latin-1
        0x2014, 0x2014,  // em dash
        0x2022, 0x2022,  // bullet
        0x2026, 0x2026,  // ellipsis
        0x2139, 0x2139,  // information
        0x2192, 0x2192,  // right arrow
        0x26A0, 0x26A0,  // warning sign
        0x2713, 0x2713,  // tick
        0x2717, 0x2717,  // cross
        0,
    };
    return ranges;
}

bool loadInterfaceFont(ImFontAtlas& atlas, std::ostream& warnings, float pixels, const std::string& path) {
    // The library asserts on a file it cannot open, so look first.
    const bool readable = static_cast<bool>(std::ifstream(path, std::ios::binary));
    ImFont* font =
        readable ? atlas.AddFontFromFileTTF(path.c_str(), pixels, nullptr, interfaceGlyphRanges()) : nullptr;
    if (font != nullptr) {
        return true;
    }
    warnings << "Warning: interface font " << path
             << " not found; using the built-in font (symbols show as '?')" << std::endl;
    ImFontConfig builtIn;
    builtIn.SizePixels = pixels;
    atlas.AddFontDefault(&builtIn);
    return false;
}

}  // namespace velmok::ui
