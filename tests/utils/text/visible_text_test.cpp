#include "utils/text/visible_text.hpp"

#include <gtest/gtest.h>

#include <string>

using velmok::utils::text::boundedText;
using velmok::utils::text::quotedText;
using velmok::utils::text::visibleLines;
using velmok::utils::text::visibleText;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

}  // namespace

// Each byte a terminal could act on is shown as an escape: controls in any
// form (C0, DEL, C1 encoded or as a lone byte), bidirectional controls, and
// bytes that are not UTF-8; text that is only printable passes untouched.
TEST(VisibleText, EscapesWhatATerminalWouldActOn) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text, caf\xC3\xA9, \xF0\x9F\x98\x80", "plain text, caf\xC3\xA9, \xF0\x9F\x98\x80"},
        {"a\tb", "a\tb"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1B[2J", "\\x1B[2J"},
        {"x\ny\rz", "x\\x0Ay\\x0Dz"},
        {"del\x7F", "del\\x7F"},
        {"\xC2\x9B" "2J", "\\u009B2J"},           // C1 written in UTF-8
        {"\x9B" "2J", "\\x9B2J"},                 // the same as a lone byte
        {"\x80\xBF", "\\x80\\xBF"},               // continuation bytes alone
        {"\xC0\xAF", "\\xC0\\xAF"},               // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},      // a surrogate
        {"cut \xE2\x80", "cut \\xE2\\x80"},       // a sequence cut short
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},  // past U+10FFFF
        {"abc\xE2\x80\xAE" "cba", "abc\\u202Ecba"},  // right-to-left override
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", "\\u202A\\u2066\\u2069"},
        {"\xE2\x80\xA9", "\xE2\x80\xA9"},         // a paragraph separator is no override
    };
    for (const auto& c : cases) EXPECT_EQ(visibleText(c.in), c.out) << c.in;
    // Only the program's own line breaks survive visibleLines.
    EXPECT_EQ(visibleLines("one\ntwo\x1B"), "one\ntwo\\x1B");
}

// A quote from a file is cut after its first characters, with the length of
// the whole; a short one is shown whole.
TEST(VisibleText, QuotesAreBoundedByCharacters) {
    EXPECT_EQ(quotedText(std::string(60, 'x')), std::string(60, 'x'));
    EXPECT_EQ(quotedText(std::string(61, 'x')), std::string(60, 'x') + kEllipsis + " (61 bytes)");
    const std::string cell(10u << 20, 'x');
    const std::string quoted = quotedText(cell);
    EXPECT_LT(quoted.size(), 100u);
    EXPECT_EQ(quoted, std::string(60, 'x') + kEllipsis + " (10485760 bytes)");
    // An escape counts as one character, and a character is never split.
    std::string mixed;
    for (int i = 0; i < 40; ++i) mixed += "\x1B\xC3\xA9";
    const std::string shown = quotedText(mixed);
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += "\\x1B\xC3\xA9";
    EXPECT_EQ(shown, expected + kEllipsis + " (120 bytes)");
    // The raw bound keeps the bytes, cut at the same place.
    std::string raw;
    for (int i = 0; i < 30; ++i) raw += "\x1B\xC3\xA9";
    EXPECT_EQ(boundedText(mixed), raw + kEllipsis + " (120 bytes)");
    EXPECT_EQ(boundedText("A\x1B\nB"), "A\x1B\nB");
}
