/*
 * Checks the field reference in two layers: first the filter as a plain function over tooltip
 * entries, then the overlay that draws the filtered list in a headless ImGui. The filter tests
 * compare the keys of the matches, in order, for case folding and for UTF-8 bytes. The overlay
 * tests write straight into the overlay's search buffer, run frames, and look for the count line
 * and the entries in the drawn text. The total of 28 registered entries is written into both
 * layers and has to change with the registry.
 */
#include "ui/panels/help_overlay.hpp"

#include "fixtures/imgui_headless.hpp"
#include "rendered_text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using velmok::test::HeadlessImGui;
using velmok::test::RenderedText;
using velmok::ui::TooltipEntry;
using velmok::ui::TooltipRegistry;
using velmok::ui::dialogs::filterHelpEntries;
using velmok::ui::dialogs::HelpOverlay;

// Keeps the entries' order, so the comparisons below check the order of the matches as well as
// which they are.
std::vector<std::string> keysOf(const std::vector<TooltipEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.key);
    return keys;
}

TEST(HelpSearch, MatchesKeyLabelOrTextIgnoringAsciiCase) {
    const auto& all = TooltipRegistry::instance().entries();
    struct Case {
        const char* search;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> rpm = {"simulation_mode", "loss_constant_nm", "rpm_start", "rpm_end"};
    const Case cases[] = {
        {"RPM", rpm},  // two through their help texts only
        {"rpm", rpm},
        {"rPm", rpm},
        {"bore_mm", {"bore_mm"}},
        {"bore", {"bore_mm", "displacement", "part_block_id"}},
        // A blank is part of the search: "RPM-independent" and "RPM." no longer match.
        {"rpm ", {"simulation_mode", "rpm_end"}},
        {"no such field", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(filterHelpEntries(all, c.search)), c.keys) << '"' << c.search << '"';
    }
    EXPECT_EQ(filterHelpEntries(all, "").size(), 28u);
}

TEST(HelpSearch, Utf8TextIsComparedBytewiseAndOnlyAsciiFolds) {
    const auto& all = TooltipRegistry::instance().entries();
    const std::string emDash = "\xE2\x80\x94";
    EXPECT_EQ(keysOf(filterHelpEntries(all, emDash)), (std::vector<std::string>{"fuel_type", "displacement"}));
    EXPECT_EQ(keysOf(filterHelpEntries(all, "FUEL.TYPE " + emDash + " SELECTS")), (std::vector<std::string>{"fuel_type"}));

    // Bytes above 127 are never changed: "Ü" (C3 9C) and "ü" (C3 BC) stay distinct.
    const std::vector<TooltipEntry> custom = {{"oel", "\xC3\x9C" "ber Oil", "Gr\xC3\xBC\xC3\x9F" "e"}};
    // Only BER folds here. The literal is split because a hex escape takes in every hex digit
    // after it, so B and E would otherwise be read as part of the escape.
    EXPECT_EQ(filterHelpEntries(custom, "\xC3\x9C" "BER").size(), 1u);
    EXPECT_EQ(filterHelpEntries(custom, "\xC3\xBC" "ber").size(), 0u);
    EXPECT_EQ(filterHelpEntries(custom, "GR\xC3\xBC").size(), 1u);
    EXPECT_EQ(filterHelpEntries(custom, "\xC3").size(), 1u);  // a lone lead byte is just a byte
}

class HelpOverlayRender : public ::testing::Test {
protected:
    HeadlessImGui gui;
    HelpOverlay overlay;
    RenderedText shown{[this] { overlay.render(); }};
    // Members are initialised in the order they are declared, so draw must stay below shown.
    std::function<void()> draw = shown.drawer();

    void setSearch(const char* text) {
        // Clearing zeroes the whole buffer first, so the last byte, which strncpy does not write
        // here, still ends the text however long it is.
        overlay.clearSearch();
        std::strncpy(overlay.searchText, text, sizeof(overlay.searchText) - 1);
    }
    void openAndSettle() {
        overlay.requestOpen();
        gui.frames(2, draw);
    }
};

TEST_F(HelpOverlayRender, StaysClosedUntilRequestedThenListsEverything) {
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(HelpOverlay::kTitle));

    openAndSettle();
    EXPECT_TRUE(HeadlessImGui::windowShown(HelpOverlay::kTitle));
    EXPECT_TRUE(overlay.open);
    EXPECT_FALSE(overlay.openRequested);
    EXPECT_TRUE(shown.shows("Showing 28 of 28 entries")) << shown.text();
    EXPECT_TRUE(shown.shows("bore_mm"));
    EXPECT_TRUE(shown.shows("Field"));
    EXPECT_TRUE(shown.shows("Description"));
}

TEST_F(HelpOverlayRender, CountLineFollowsTheSearch) {
    openAndSettle();
    // The search without matches comes last because the checks after the loop need an empty table.
    const std::pair<const char*, const char*> cases[] = {
        {"RPM", "Showing 4 of 28 entries"},
        {"bore", "Showing 3 of 28 entries"},
        {"zzz nothing", "Showing 0 of 28 entries"},
    };
    for (const auto& [search, line] : cases) {
        setSearch(search);
        gui.frame(draw);
        EXPECT_TRUE(shown.shows(line)) << search << ":\n" << shown.text();
    }
    // With nothing listed the table still draws its header row.
    EXPECT_TRUE(shown.shows("Field"));
    EXPECT_FALSE(shown.shows("bore_mm"));
}

TEST_F(HelpOverlayRender, ClearListsEverythingInTheSameFrame) {
    openAndSettle();
    setSearch("bore_mm");
    gui.frame(draw);
    // The list must be narrowed before the click, or a count of 28 afterwards would prove nothing.
    ASSERT_TRUE(shown.shows("Showing 1 of 28 entries"));
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(HelpOverlay::kTitle, {"Clear"}), draw));
    EXPECT_EQ(overlay.search(), "");
    EXPECT_TRUE(shown.shows("Showing 28 of 28 entries")) << shown.text();
    // Every byte counts, not just the first, since setSearch() relies on a zero in the last one.
    for (char c : overlay.searchText) ASSERT_EQ(c, '\0');
}

TEST_F(HelpOverlayRender, EscapeAndCloseEndItAndTheSearchOutlivesClosing) {
    openAndSettle();
    setSearch("stroke_mm");
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    gui.frame(draw);
    EXPECT_FALSE(overlay.open);
    EXPECT_FALSE(overlay.openRequested);
    EXPECT_FALSE(HeadlessImGui::windowShown(HelpOverlay::kTitle));

    // No search is set after this reopening, so the text and the single match come from before
    // Escape.
    openAndSettle();
    EXPECT_EQ(overlay.search(), "stroke_mm");
    EXPECT_TRUE(shown.shows("Showing 1 of 28 entries")) << shown.text();

    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(HelpOverlay::kTitle, {"Close"}), draw));
    gui.frames(2, draw);
    EXPECT_FALSE(overlay.open);
    EXPECT_FALSE(HeadlessImGui::windowShown(HelpOverlay::kTitle));
}

TEST_F(HelpOverlayRender, AFullSearchBufferIsReadUpToItsEnd) {
    openAndSettle();
    // Every byte but the terminator is filled, which makes the longest search the buffer can hold,
    // one below kSearchCapacity.
    std::memset(overlay.searchText, 'x', sizeof(overlay.searchText) - 1);
    overlay.searchText[sizeof(overlay.searchText) - 1] = '\0';
    EXPECT_EQ(overlay.search().size(), HelpOverlay::kSearchCapacity - 1);
    gui.frame(draw);
    EXPECT_TRUE(shown.shows("Showing 0 of 28 entries"));
}

}  // namespace
