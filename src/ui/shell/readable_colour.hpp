#pragma once

// Text colours that stay readable on the theme in use. Colours fixed for the
// dark look (pale blues, yellow, light greys) vanish on a light background;
// these helpers keep such a colour where it reads and otherwise fall back to
// the theme's own counterpart, darkened or lightened just enough.
#include <imgui.h>

#include <initializer_list>

namespace velmok::ui {

// Contrast that body text needs against its background (sRGB luminance ratio).
inline constexpr float kMinTextContrast = 4.5f;

// Relative luminance of an sRGB colour (alpha ignored), 0 for black to 1 for white.
float relativeLuminance(const ImVec4& colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
float contrastRatio(const ImVec4& a, const ImVec4& b);

// `colour` moved towards black (on light backgrounds) or white (on dark ones)
// by the least amount that gives at least `minRatio` against every
// background; the extreme itself when even that falls short.
ImVec4 readableOn(const ImVec4& colour, std::initializer_list<ImVec4> backgrounds,
                  float minRatio = kMinTextContrast);

// `preferred` unchanged when it already reads on every background, otherwise
// `fallback` made readable there.
ImVec4 readableColour(const ImVec4& preferred, const ImVec4& fallback, std::initializer_list<ImVec4> backgrounds,
                      float minRatio = kMinTextContrast);

// `colour` made readable (as readableOn) on the current style's window, popup
// and child backgrounds: for text drawn in a fixed colour inside any window.
// Needs a current GUI context.
ImVec4 readableText(const ImVec4& colour);

}  // namespace velmok::ui
