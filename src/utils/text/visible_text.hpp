#pragma once

#include <string>
#include <string_view>

namespace velmok::utils::text {

// Text read from a file, made safe to print: a terminal acts on control
// characters (an escape starts a command, a NUL or carriage return hides what
// came before), so every C0 control but the tab, DEL, and the C1 controls
// written in UTF-8 are shown as escapes ("\x1B", "\x00", "\u009B") instead.
// Line breaks are shown too: one printed value stays on its one line.
std::string visibleText(std::string_view text);

// As visibleText, but line breaks are kept: for a message of several lines.
std::string visibleLines(std::string_view text);

}  // namespace velmok::utils::text
