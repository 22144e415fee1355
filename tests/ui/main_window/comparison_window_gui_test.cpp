/*
 * Fills a history past its limit, then draws the comparison window and the clear confirmation in a
 * real GUI window, taking a screenshot of each. One draw lambda renders both against the same
 * history, so the second picture shows the question over the list.
 */
#include "ui/main_window/comparison_window.hpp"

#include "fixtures/gui_window.hpp"
#include "ui/layout/layout.hpp"

#include <gtest/gtest.h>

#include <string>

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;

TEST(ComparisonWindowGui, LongListInTheRightArea) {
    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::ResultsHistory history;
    DynoResults run;
    run.dataPoints.push_back(DynoDataPoint{});
    for (int i = 0; i < 12; ++i) {
        run.metadata.testDate = "2026-12-" + std::to_string(10 + i);
        run.metadata.testTime = "14:3" + std::to_string(i % 10);
        // The archive call gets a copy, so run still has its data point for the next pass and for
        // the named run below.
        DynoResults previous = run;
        history.archive(previous);
    }
    history.addByName(run, "Cam swap, 100% throttle %s");  // user text is drawn as text
    velmok::ui::layout::Layout layout;
    velmok::ui::ComparisonWindow comparison;
    velmok::ui::ClearHistoryConfirmation confirm;
    const auto draw = [&] {
        layout.beginFrame();
        if (ImGui::BeginMainMenuBar()) {
            ImGui::TextUnformatted("Tools");
            ImGui::EndMainMenuBar();
        }
        layout.placeNextWindow(velmok::ui::layout::kRightDock, velmok::ui::ComparisonWindow::kTitle);
        comparison.render(history);
        confirm.render(history);
    };
    window.frames(3, draw);
    // Twelve archived runs and one named run make 13 additions, yet the list holds ten.
    EXPECT_EQ(history.size(), 10u);
    EXPECT_TRUE(window.screenshot("comparison_window_long_list"));
    confirm.request();
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("comparison_clear_confirmation"));
}
