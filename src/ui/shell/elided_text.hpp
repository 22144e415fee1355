#pragma once

// Text cut to a width with a closing ellipsis, for lines that must stay one
// line (titles, the status bar's message, the warnings line).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct ImGuiWindow;

namespace velmok::ui {

inline constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

// How many characters of a text from a file (an engine's name, a test's name)
// are drawn: files may hold texts of any length, and the GUI library draws
// every glyph of a wrapped line, so a long one cannot be left to the width.
inline constexpr std::size_t kShownTextCharacters = 80;
// How many characters of a message are drawn, quoted texts in it included.
inline constexpr std::size_t kShownMessageCharacters = 4000;

// `text` when it has at most `maxCharacters` characters (UTF-8), else its
// first `maxCharacters` characters, cut on a character boundary, and the
// ellipsis.
std::string shortened(std::string_view text, std::size_t maxCharacters);

// `text` when `measure(text)` fits `width`; else its longest start that fits
// with the ellipsis after it, cut on a character boundary (trailing blanks
// dropped); the ellipsis alone when no character fits beside it, and empty
// when not even that fits.
std::string elideToWidth(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

// The same, measured in the current font.
std::string elideToWidth(std::string_view text, float width);

// Redraws the title of `window` (which Begin cuts at the buttons without a
// mark) cut with the ellipsis when it does not fit between the title bar's
// buttons. Call right after that window's Begin, before anything is drawn in
// it. A window without a title bar is left alone.
void elideCutTitle(ImGuiWindow* window);

}  // namespace velmok::ui
