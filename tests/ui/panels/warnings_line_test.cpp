/*
 * Pins the heading text, byte for byte, for a given count.
 */
#include "ui/panels/warnings_line.hpp"

#include <gtest/gtest.h>

namespace wl = velmok::ui::panels::warnings_line;

TEST(WarningsLine, CountLabelNamesTheNumberOfWarnings) { EXPECT_EQ(wl::countLabel(2), "\xE2\x9A\xA0 Warnings (2):"); }
