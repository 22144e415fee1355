#include "ui/panels/warnings_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wl = velmok::ui::panels::warnings_line;

namespace {

// Every character one unit wide, counted in code points so a cut inside a
// multi-byte character would show as a wrong width or a broken string.
float codePoints(std::string_view t) {
    float n = 0.0f;
    for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1.0f : 0.0f;
    return n;
}

}  // namespace

TEST(WarningsLine, TheFirstWarningIsCutToTheRoomWithAnEllipsisAtACharacterBoundary) {
    const std::string ell = "...";
    struct Case {
        std::string text;
        float width;
        std::string shown;
    };
    const Case cases[] = {
        {"Knock at 6000 rpm", 17.0f, "Knock at 6000 rpm"},  // fits exactly
        {"Knock at 6000 rpm", 11.0f, "Knock at" + ell},
        {"Knock at 6000 rpm", 9.0f, "Knock" + ell},  // trailing blank dropped before the ellipsis
        {"up to 6.5\xC2\xB0 at 1000", 13.0f, "up to 6.5\xC2\xB0" + ell},  // the degree sign is kept whole
        {"up to 6.5\xC2\xB0 at 1000", 12.0f, "up to 6.5" + ell},
        {"Knock", 2.5f, ell},  // no room at all
    };
    for (const Case& c : cases) {
        const std::string shown = wl::elideToWidth(c.text, c.width, codePoints);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
        if (shown != ell) {
            EXPECT_LE(codePoints(shown), c.width) << c.text;
        }
    }
    EXPECT_EQ(wl::countLabel(2), "\xE2\x9A\xA0 Warnings (2):");
}
