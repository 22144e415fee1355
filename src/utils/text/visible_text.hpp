#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmok::utils::text {

// Text read from a file, made safe to print: a terminal acts on control
// characters (an escape starts a command, a NUL or carriage return hides what
// came before, a bidirectional override reorders the rest of the line), and
// a byte that is not UTF-8 may be read as one of them. So every C0 control
// but the tab, DEL, each byte that is not part of well-formed UTF-8 (a lone
// 0x9B, the 8-bit escape, among them) is shown as "\xHH", and the C1 controls
// and bidirectional controls written in UTF-8 as "\u009B", "\u202E".
// Line breaks are shown too: one printed value stays on its one line.
std::string visibleText(std::string_view text);

// As visibleText, but line breaks are kept: for a message of several lines
// that the program composed. Text a message quotes from a file goes through
// quotedText where it is quoted, so its own line breaks arrive escaped.
std::string visibleLines(std::string_view text);

// How much of a file's text a message quotes.
inline constexpr std::size_t kQuotedCharacters = 60;

// A file's text as a message quotes it: made visible as visibleText does and
// cut after `characters` characters (an escape counts as one), the cut shown
// as "…" and the whole length in bytes: "abc… (5000000 bytes)". A message
// about a 10 MiB cell stays one short line.
std::string quotedText(std::string_view text, std::size_t characters = kQuotedCharacters);

// How long a path a message shows whole, in bytes as shown (escapes
// included): two of them still fit one short line.
inline constexpr std::size_t kShownPathBytes = 320;

// A path as a message shows it: made visible as visibleText does; a longer
// one is cut in the middle, where its folders say least, keeping its start
// and its file name, with the whole length in bytes:
// "/home/ann/a…/fuels/e85.json (4200 bytes)".
std::string shownPath(std::string_view path, std::size_t bytes = kShownPathBytes);

// The text as it is, cut as quotedText cuts it: for a quote that stays data
// (a run's warning, which each export escapes in its own way) and must still
// not carry a whole file.
std::string boundedText(std::string_view text, std::size_t characters = kQuotedCharacters);

}  // namespace velmok::utils::text
