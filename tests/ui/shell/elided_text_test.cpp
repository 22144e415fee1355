#include "ui/shell/elided_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using velmok::ui::elideToWidth;
using velmok::ui::kEllipsis;

// Every character 1 wide, the ellipsis too: widths count characters.
float characters(std::string_view text) {
    float n = 0.0f;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1.0f : 0.0f;
    return n;
}

TEST(ElidedText, CutsOnACharacterWithTheEllipsisLast) {
    const std::string e = kEllipsis;
    struct Case {
        const char* text;
        float width;
        std::string shown;
    };
    const Case cases[] = {
        {"Engine Configuration", 20.0f, "Engine Configuration"},
        {"Engine Configuration", 19.0f, "Engine Configurati" + e},
        {"Engine Configuration", 8.0f, "Engine" + e},  // the blank before the cut goes
        {"Engine Configuration", 1.0f, e},
        {"Engine Configuration", 0.5f, ""},
        {"", 0.0f, ""},
        {"Stra\xC3\x9F" "e und Weg", 6.0f, "Stra\xC3\x9F" + e},  // a two-byte character kept whole
        {"Stra\xC3\x9F" "e und Weg", 5.0f, "Stra" + e},
        // A warning's degree sign (two bytes) is kept whole or left out whole.
        {"up to 6.5\xC2\xB0 at 1000", 11.0f, "up to 6.5\xC2\xB0" + e},
        {"up to 6.5\xC2\xB0 at 1000", 10.0f, "up to 6.5" + e},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elideToWidth(c.text, c.width, characters), c.shown) << c.text << " in " << c.width;
    }
}

}  // namespace

namespace {

// A text from a file is kept to a number of characters, cut on a character
// boundary with the ellipsis, however long it is.
TEST(ElidedText, ShortenedKeepsAtMostTheCharactersAsked) {
    using velmok::ui::shortened;
    const std::string e = kEllipsis;
    EXPECT_EQ(shortened("Honda K20A", 10), "Honda K20A");
    EXPECT_EQ(shortened("Honda K20A2", 10), "Honda K20A" + e);
    EXPECT_EQ(shortened("\xC3\x9F\xC3\x9F\xC3\x9F", 2), "\xC3\x9F\xC3\x9F" + e);
    EXPECT_EQ(shortened("", 0), "");
    const std::string huge(2000000, 'W');
    EXPECT_EQ(shortened(huge, 80), std::string(80, 'W') + e);
}

}  // namespace
