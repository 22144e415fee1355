/*
 * Drives the comparison window and the clear confirmation without a screen: frames are drawn, the
 * rendered text is read back, and buttons are clicked by item id. Both widgets get the history
 * anew on each render and return whether they changed it, so the tests check that result against
 * the history's own contents.
 */
#include "ui/main_window/comparison_window.hpp"

#include "fixtures/imgui_headless.hpp"
#include "fixtures/imgui_probe.hpp"

#include <gtest/gtest.h>

#include <string>

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::ui::ClearHistoryConfirmation;
using velmok::ui::ComparisonWindow;
using velmok::ui::ResultsHistory;

namespace {

using Gui = velmok::test::HeadlessImGui;

// The power value serves as a tag: it tells runs apart after a deletion even when their names are
// equal.
DynoResults comparedRunWithPower(double watts) {
    DynoResults r;
    DynoDataPoint p;
    p.rpm = 3000.0;
    p.power_W = watts;
    r.dataPoints.push_back(p);
    return r;
}

// The draw lambda captures this, so a copied harness would still draw the original's window and
// history. The changes counter goes up once for each frame in which render reports a change.
struct WindowHarness {
    velmok::test::HeadlessImGui gui;
    ResultsHistory history;
    ComparisonWindow window;
    int changes = 0;
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_FirstUseEver);
        if (window.render(history)) ++changes;
    };
};

}  // namespace

TEST(ComparisonWindow, ListsRunsAsTextAndSaysWhenEmpty) {
    WindowHarness h;
    h.gui.frame(h.draw);
    std::string shown = velmok::test::renderedText(h.gui, h.draw);
    EXPECT_NE(shown.find("Archived runs: 0"), std::string::npos);
    EXPECT_NE(shown.find("No archived runs yet."), std::string::npos);

    // The name holds percent signs on purpose: passed as a format string, it would not come out
    // unchanged in the rendered text.
    h.history.addByName(comparedRunWithPower(1.0), "100% boost %s");
    h.history.addByName(comparedRunWithPower(2.0), "Baseline");
    shown = velmok::test::renderedText(h.gui, h.draw);
    EXPECT_NE(shown.find("Archived runs: 2"), std::string::npos);
    EXPECT_NE(shown.find("100% boost %s"), std::string::npos);
    EXPECT_EQ(shown.find("No archived runs yet."), std::string::npos);
    // Drawing alone, with an empty or a filled list, must not be reported as a change.
    EXPECT_EQ(h.changes, 0);

    h.window.open = false;
    EXPECT_TRUE(velmok::test::renderedText(h.gui, h.draw).empty());
}

TEST(ComparisonWindow, DeleteHitsItsOwnRowEvenWhenNamesRepeat) {
    WindowHarness h;
    h.history.addByName(comparedRunWithPower(1.0), "Same");
    h.history.addByName(comparedRunWithPower(2.0), "Same");
    h.history.addByName(comparedRunWithPower(3.0), "Other");
    h.gui.frames(2, h.draw);
    // Each row pushes its index: the first row's Delete removes the first run.
    ASSERT_TRUE(h.gui.click(Gui::itemId("Comparison", {0, "Delete"}), h.draw));
    ASSERT_EQ(h.history.size(), 2u);
    EXPECT_EQ(h.changes, 1);
    // Both runs named "Same" would pass a check by name; 2.0 W at index 0 shows that the 1.0 W run
    // went.
    EXPECT_DOUBLE_EQ(h.history.results(0)->dataPoints[0].power_W, 2.0);
    EXPECT_EQ(h.history.getHistoricalResultName(1), "Other");

    // Clear All clears at once, without asking.
    ASSERT_TRUE(h.gui.click(Gui::itemId("Comparison", {"Clear All"}), h.draw));
    EXPECT_TRUE(h.history.empty());
    EXPECT_EQ(h.changes, 2);
    // The counter still stands at the three runs added: neither the single delete nor Clear All
    // lowers it.
    EXPECT_EQ(h.history.runCounter(), 3u);
}

TEST(ClearHistoryConfirmation, AsksWithTheCountAndClearsOnlyOnClear) {
    velmok::test::HeadlessImGui gui;
    ResultsHistory history;
    for (double w : {1.0, 2.0, 3.0}) history.addByName(comparedRunWithPower(w), "r");
    ClearHistoryConfirmation confirm;
    bool cleared = false;
    // Render stands first in the condition: with the operands swapped, a true cleared would
    // short-circuit and the dialog would no longer be drawn. Once set, the flag stays true over
    // later frames.
    const auto draw = [&] { cleared = confirm.render(history) || cleared; };
    gui.frame(draw);
    EXPECT_TRUE(velmok::test::renderedText(gui, draw).empty());  // not asked yet

    confirm.request();
    gui.frames(2, draw);
    const std::string shown = velmok::test::renderedText(gui, draw);
    EXPECT_NE(shown.find("Remove all 3 archived runs from the comparison list?"), std::string::npos);
    EXPECT_NE(shown.find("This cannot be undone."), std::string::npos);
    ASSERT_TRUE(gui.click(Gui::itemId(ClearHistoryConfirmation::kTitle, {"Cancel"}), draw));
    gui.frames(2, draw);
    EXPECT_FALSE(Gui::windowShown(ClearHistoryConfirmation::kTitle));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(history.size(), 3u);

    // The same object is asked again after Cancel, so this also checks that a refused request
    // leaves it ready for the next.
    confirm.request();
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(Gui::itemId(ClearHistoryConfirmation::kTitle, {"Clear"}), draw));
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(history.empty());
}
