#include "ui/layout/layout.hpp"

#include "fixtures/imgui_headless.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace layout = velmok::ui::layout;

namespace {

float right(const layout::Rect& r) { return r.pos.x + r.size.x; }
float bottom(const layout::Rect& r) { return r.pos.y + r.size.y; }

// Three panels a layout places in a frame with a menu bar; the user may give
// the Dashboard a size of their own for one frame.
struct ThreePanels {
    const char* titles[3] = {"Engine Configuration", "Results", "Dashboard"};
    const char* docks[3] = {"LeftDock", "CenterDock", "BottomDock"};
    layout::Rect seen[3];
    std::optional<ImVec2> userSizesDashboard;
    void draw(layout::Layout& l) {
        l.beginFrame();
        ImGui::BeginMainMenuBar();
        ImGui::EndMainMenuBar();
        for (int i = 0; i < 3; ++i) {
            l.placeNextWindow(docks[i], titles[i]);
            if (i == 2 && userSizesDashboard) ImGui::SetNextWindowSize(*userSizesDashboard);
            ImGui::Begin(titles[i]);
            seen[i] = layout::Rect{ImGui::GetWindowPos(), ImGui::GetWindowSize()};
            ImGui::End();
        }
        userSizesDashboard.reset();
    }
};

}  // namespace

TEST(Layout, AreasTileTheWorkAreaAboveTheStatusBar) {
    // 1600 x 900 window, 19-pixel menu bar: 857 pixels between the menu bar
    // and the 24-pixel status bar.
    const layout::Areas a = layout::splitWorkArea(ImVec2(0.0f, 19.0f), ImVec2(1600.0f, 881.0f));
    EXPECT_FLOAT_EQ(a.work.size.y, 857.0f);
    EXPECT_FLOAT_EQ(a.left.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(a.left.pos.y, 19.0f);
    EXPECT_FLOAT_EQ(bottom(a.left), 876.0f);
    // Columns side by side, no gap, no overlap, spanning the width.
    EXPECT_FLOAT_EQ(right(a.left), a.center.pos.x);
    EXPECT_FLOAT_EQ(a.center.pos.x, a.bottom.pos.x);
    EXPECT_FLOAT_EQ(a.center.size.x, a.bottom.size.x);
    EXPECT_FLOAT_EQ(right(a.center), a.right.pos.x);
    EXPECT_FLOAT_EQ(right(a.right), 1600.0f);
    // Center above Bottom; the right column's halves stack.
    EXPECT_FLOAT_EQ(a.center.pos.y, 19.0f);
    EXPECT_FLOAT_EQ(bottom(a.center), a.bottom.pos.y);
    EXPECT_FLOAT_EQ(bottom(a.bottom), 876.0f);
    EXPECT_FLOAT_EQ(a.rightTop.pos.y, 19.0f);
    EXPECT_FLOAT_EQ(bottom(a.rightTop), a.rightBottom.pos.y);
    EXPECT_FLOAT_EQ(bottom(a.rightBottom), 876.0f);
    EXPECT_FLOAT_EQ(a.rightTop.size.x, a.right.size.x);
    EXPECT_GT(a.center.size.x, a.left.size.x);
    EXPECT_GT(a.center.size.y, a.bottom.size.y);

    // A window smaller than the status bar leaves empty areas, not negative ones.
    const layout::Areas tiny = layout::splitWorkArea(ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
    EXPECT_FLOAT_EQ(tiny.center.size.y, 0.0f);
    EXPECT_GE(tiny.bottom.size.y, 0.0f);
}

TEST(Layout, DockNamesAndTitlesChooseTheArea) {
    struct Case {
        const char* dock;
        const char* title;
        layout::Area area;
    };
    const Case cases[] = {
        {"LeftDock", "Engine Configuration", layout::Area::Left},
        {"CenterDock", "Results", layout::Area::Center},
        {"BottomDock", "Dashboard", layout::Area::Bottom},
        {"RightDock", "Parts Selection", layout::Area::RightTop},
        {"RightDock", "Comparison", layout::Area::RightBottom},
        {"RightDock", "Other", layout::Area::Right},
        {"NoSuchDock", "Results", layout::Area::Center},
    };
    for (const Case& c : cases) EXPECT_EQ(layout::areaFor(c.dock, c.title), c.area) << c.dock << " " << c.title;
}

TEST(Layout, PlacesAWindowOnFirstUseOnlyAndReportsTheFirstFrame) {
    velmok::test::HeadlessImGui gui(ImVec2(1600.0f, 900.0f));
    layout::Layout l;
    EXPECT_FALSE(l.initialized());
    ImVec2 pos, size;
    bool first = false;
    bool second = true;
    testing::internal::CaptureStdout();
    gui.frame([&] {
        first = l.beginFrame();
        ImGui::BeginMainMenuBar();
        ImGui::EndMainMenuBar();
        l.placeNextWindow("RightDock", "Comparison");
        ImGui::Begin("Comparison");
        ImGui::End();
    });
    gui.frame([&] {
        second = l.beginFrame();
        ImGui::BeginMainMenuBar();
        ImGui::EndMainMenuBar();
        l.placeNextWindow("RightDock", "Comparison");
        ImGui::Begin("Comparison");
        pos = ImGui::GetWindowPos();
        size = ImGui::GetWindowSize();
        ImGui::End();
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Docking layout initialized\n");
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(l.initialized());
    const layout::Rect& want = l.areas().rightBottom;
    EXPECT_FLOAT_EQ(pos.x, want.pos.x);
    EXPECT_FLOAT_EQ(pos.y, want.pos.y);
    EXPECT_FLOAT_EQ(size.x, want.size.x);
    EXPECT_FLOAT_EQ(size.y, want.size.y);
    // Below the menu bar (from its first frame on) and above the status bar.
    EXPECT_FLOAT_EQ(l.areas().work.pos.y, ImGui::GetFrameHeight());
    EXPECT_FLOAT_EQ(bottom(l.areas().work),
                    900.0f - layout::statusBarHeight(ImGui::GetStyle(), ImGui::GetFontSize()));

    // The user moves the window: later placements do not move it back.
    gui.frame([&] {
        l.beginFrame();
        ImGui::SetNextWindowPos(ImVec2(30.0f, 40.0f));
        ImGui::Begin("Comparison");
        ImGui::End();
    });
    gui.frame([&] {
        l.beginFrame();
        l.placeNextWindow("RightDock", "Comparison");
        ImGui::Begin("Comparison");
        pos = ImGui::GetWindowPos();
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(pos.x, 30.0f);
    EXPECT_FLOAT_EQ(pos.y, 40.0f);
}

TEST(Layout, TheStatusBarGrowsWithTheFontAndTheScale) {
    ImGuiStyle style;
    style.FramePadding = ImVec2(8.0f, 4.0f);
    style.WindowBorderSize = 1.0f;
    EXPECT_FLOAT_EQ(layout::statusBarHeight(style, 13.0f), 23.0f);  // 13 + 2 x 4 + 2 x 1
    style.FramePadding = ImVec2(12.0f, 6.0f);                        // interface scale 1.5
    EXPECT_FLOAT_EQ(layout::statusBarHeight(style, 20.0f), 34.0f);
}

// Fixed sizes grow with the text past the default 14 px, keep their shape,
// never shrink for smaller text and stay inside the work area.
TEST(Layout, WindowSizesGrowWithTheTextAndStayOnTheScreen) {
    ImGuiStyle style;
    style.DisplaySafeAreaPadding = ImVec2(3.0f, 3.0f);
    struct Case {
        float fontPx;
        ImVec2 work;
        ImVec2 expected;
    };
    const Case cases[] = {
        {14.0f, ImVec2(1920, 1000), ImVec2(600, 700)},   // the default text
        {10.0f, ImVec2(1920, 1000), ImVec2(600, 700)},   // smaller text keeps the size
        {21.0f, ImVec2(1920, 1200), ImVec2(900, 1050)},  // half as large again
        {30.0f, ImVec2(1366, 690), ImVec2(1286, 684)},   // wide enough, cut to the screen's height
        {30.0f, ImVec2(1000, 690), ImVec2(994, 684)},
    };
    for (const Case& c : cases) {
        const ImVec2 size = layout::sizeForText(ImVec2(600, 700), c.fontPx, c.work, style);
        EXPECT_NEAR(size.x, c.expected.x, 0.5f) << c.fontPx << " px on " << c.work.x;
        EXPECT_NEAR(size.y, c.expected.y, 0.5f) << c.fontPx << " px on " << c.work.x;
    }
}

// An input keeps its usual width where its label fits beside it, gives up
// width down to its minimum to keep the label beside it, and below that the
// label goes above and the input takes its usual width or the whole row.
TEST(Layout, ALabelStaysBesideItsInputWhileBothFitAndGoesAboveOtherwise) {
    struct Case {
        float label, row;
        float inputWidth;
        bool above;
    };
    // Usual input 140, minimum 80, 6 between input and label.
    const Case cases[] = {
        {100.0f, 300.0f, 140.0f, false},  // room to spare
        {154.0f, 300.0f, 140.0f, false},  // exactly room for both
        {190.0f, 300.0f, 104.0f, false},  // the input gives way
        {214.0f, 300.0f, 80.0f, false},   // down to its minimum
        {215.0f, 300.0f, 140.0f, true},   // then the label goes above
        {400.0f, 100.0f, 100.0f, true},   // and the input takes at most the row
        {50.0f, 0.0f, 0.0f, true},        // a window with no room at all
    };
    for (const Case& c : cases) {
        const layout::LabelledInput row = layout::layOutLabelledInput(c.label, c.row, 140.0f, 80.0f, 6.0f);
        EXPECT_FLOAT_EQ(row.inputWidth, c.inputWidth) << c.label << " in " << c.row;
        EXPECT_EQ(row.labelAbove, c.above) << c.label << " in " << c.row;
    }
}

// A smaller main window (another screen, or a layout file written on a larger
// one) brings back the windows it would cut; a window the user moved to a
// place still inside stays there.
TEST(Layout, WindowsCutByASmallerMainWindowReturnToTheirAreas) {
    velmok::test::HeadlessImGui gui(ImVec2(1920.0f, 1080.0f));
    layout::Layout l;
    ImVec2 comparisonPos, comparisonSize, resultsPos;
    bool userMovesResults = false;
    const auto draw = [&] {
        l.beginFrame();
        ImGui::BeginMainMenuBar();
        ImGui::EndMainMenuBar();
        l.placeNextWindow("RightDock", "Comparison");
        ImGui::Begin("Comparison");
        comparisonPos = ImGui::GetWindowPos();
        comparisonSize = ImGui::GetWindowSize();
        ImGui::End();
        l.placeNextWindow("CenterDock", "Results");
        if (userMovesResults) ImGui::SetNextWindowPos(ImVec2(500.0f, 100.0f));
        ImGui::Begin("Results");
        resultsPos = ImGui::GetWindowPos();
        ImGui::End();
    };
    gui.frames(2, draw);
    ASSERT_GT(comparisonPos.x + comparisonSize.x, 1600.0f);
    userMovesResults = true;
    gui.frame(draw);
    userMovesResults = false;
    ImGui::GetIO().DisplaySize = ImVec2(1600.0f, 900.0f);
    gui.frames(2, draw);
    const layout::Rect& want = l.areas().rightBottom;
    EXPECT_FLOAT_EQ(comparisonPos.x, want.pos.x);
    EXPECT_FLOAT_EQ(comparisonPos.y, want.pos.y);
    EXPECT_FLOAT_EQ(comparisonPos.x + comparisonSize.x, 1600.0f);
    EXPECT_LE(comparisonPos.y + comparisonSize.y, 900.0f);
    EXPECT_FLOAT_EQ(resultsPos.x, 500.0f);
    EXPECT_FLOAT_EQ(resultsPos.y, 100.0f);
}

// The main window shrunk to a corner of the screen and grown back: windows
// still where the layout put them follow their areas both ways, one the user
// resized keeps its size while it fits and is placed again once it does not.
TEST(Layout, WindowsTheLayoutPlacedFollowTheirAreasWhenTheMainWindowShrinksAndGrows) {
    velmok::test::HeadlessImGui gui(ImVec2(1366.0f, 768.0f));
    layout::Layout l;
    ThreePanels panels;
    const auto draw = [&] { panels.draw(l); };
    const auto& titles = panels.titles;
    const auto& seen = panels.seen;
    const auto expectInAreas = [&](const char* when, int count) {
        const layout::Area areas[] = {layout::Area::Left, layout::Area::Center, layout::Area::Bottom};
        for (int i = 0; i < count; ++i) {
            const layout::Rect& want = l.areas().of(areas[i]);
            EXPECT_TRUE(layout::sameRect(seen[i], want))
                << when << ": " << titles[i] << " at " << seen[i].pos.x << "," << seen[i].pos.y << " size "
                << seen[i].size.x << "x" << seen[i].size.y << ", its area " << want.pos.x << "," << want.pos.y
                << " size " << want.size.x << "x" << want.size.y;
        }
    };
    gui.frames(2, draw);
    expectInAreas("at start", 3);
    for (const ImVec2 screen : {ImVec2(800.0f, 600.0f), ImVec2(1920.0f, 1080.0f), ImVec2(1366.0f, 768.0f)}) {
        ImGui::GetIO().DisplaySize = screen;
        gui.frames(3, draw);
        expectInAreas(std::to_string(static_cast<int>(screen.x)).c_str(), 3);
    }
    // The GUI library holds a window above its minimum size in a tiny main
    // window; grown again, every window takes its whole area.
    ImGui::GetIO().DisplaySize = ImVec2(200.0f, 150.0f);
    gui.frames(3, draw);
    ImGui::GetIO().DisplaySize = ImVec2(1366.0f, 768.0f);
    gui.frames(3, draw);
    expectInAreas("shrunk to 200x150 and restored", 3);

    panels.userSizesDashboard = ImVec2(300.0f, 120.0f);
    gui.frame(draw);
    const layout::Rect resized = seen[2];
    ASSERT_FLOAT_EQ(resized.size.x, 300.0f);
    ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
    gui.frames(3, draw);
    expectInAreas("grown with the dashboard resized", 2);
    EXPECT_TRUE(layout::sameRect(seen[2], resized)) << "the user's size is kept while it fits";
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 300.0f);
    gui.frames(3, draw);
    EXPECT_TRUE(layout::liesInside(seen[2], l.areas().work)) << "placed again once it no longer fits";
}

// At start, windows of a layout file that a tiny main window left small, or
// a larger screen's file left partly outside, take their areas even where the
// user placed them; a window the user sized and placed inside keeps its place.
TEST(Layout, AtStartWindowsTheLayoutFileLeftTinyOrOutsideTakeTheirAreas) {
    velmok::test::HeadlessImGui gui(ImVec2(1366.0f, 768.0f));
    const char* ini =
        "[Window][Engine Configuration]\nPos=0,19\nSize=44,107\nCollapsed=0\n\n"
        "[Window][Results]\nPos=400,300\nSize=1200,300\nCollapsed=0\n\n"
        "[Window][Dashboard]\nPos=320,500\nSize=500,200\nCollapsed=0\n\n"
        "[VelmokLayout][UserPlaced]\nWindow=Engine Configuration\nWindow=Results\nWindow=Dashboard\n\n";
    layout::Layout l;
    ImGui::LoadIniSettingsFromMemory(ini);
    ThreePanels panels;
    const auto draw = [&] { panels.draw(l); };
    const auto& seen = panels.seen;
    gui.frames(2, draw);
    EXPECT_TRUE(layout::sameRect(seen[0], l.areas().left)) << "tiny";
    EXPECT_TRUE(layout::sameRect(seen[1], l.areas().center)) << "partly outside";
    EXPECT_FLOAT_EQ(seen[2].pos.x, 320.0f);
    EXPECT_FLOAT_EQ(seen[2].size.x, 500.0f);
    // Made small by the user after the start, it stays so.
    panels.userSizesDashboard = ImVec2(60.0f, 40.0f);
    gui.frame(draw);
    gui.frames(2, draw);
    EXPECT_FLOAT_EQ(seen[2].pos.x, 320.0f);
    EXPECT_FLOAT_EQ(seen[2].size.x, 60.0f);

    // The rule itself: a quarter of the area's width or height, and the work area's edges.
    const layout::Rect area{ImVec2(0.0f, 0.0f), ImVec2(400.0f, 800.0f)};
    const layout::Rect work{ImVec2(0.0f, 0.0f), ImVec2(1000.0f, 800.0f)};
    struct Case {
        layout::Rect window;
        bool unfit;
    };
    const Case cases[] = {
        {{ImVec2(0, 0), ImVec2(100, 200)}, false},   // exactly a quarter each way
        {{ImVec2(0, 0), ImVec2(99, 600)}, true},     // too narrow
        {{ImVec2(0, 0), ImVec2(300, 199)}, true},    // too short
        {{ImVec2(700, 0), ImVec2(300, 800)}, false}, // elsewhere, but inside
        {{ImVec2(800, 0), ImVec2(300, 800)}, true},  // past the right edge
        {{ImVec2(0, -20), ImVec2(300, 400)}, true},  // above the top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout::unfitAtStart(c.window, area, work), c.unfit)
            << c.window.pos.x << "," << c.window.pos.y << " " << c.window.size.x << "x" << c.window.size.y;
    }
}

// The graphs take 70 % beside figures that fit in the rest, leave the figures
// what they need up to 40 %, and never drop below 60 % however wide the figures.
TEST(Layout, TheResultsGraphsKeepMostOfTheWidthBesideTheFigures) {
    struct Case {
        float available, figuresNeed, graphs;
    };
    const Case cases[] = {
        {1000.0f, 200.0f, 700.0f},  // figures fit in 30 %
        {1000.0f, 350.0f, 650.0f},  // figures get their need
        {1000.0f, 520.0f, 600.0f},  // figures capped at 40 %: they wrap
        {700.0f, 520.0f, 420.0f},   // large text on a small screen
        {0.0f, 520.0f, 0.0f},
        {-5.0f, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(layout::graphsColumnWidth(c.available, c.figuresNeed), c.graphs)
            << c.available << " px, figures need " << c.figuresNeed;
    }
}

// The dashboard strip gives the plots above it the height its window leaves
// empty, and keeps its share where its window needs more.
TEST(Layout, TheBottomStripTakesNoMoreThanItsWindowNeeds) {
    // 857 pixels between the menu bar and the status bar: the share is 257.
    const ImVec2 pos(0.0f, 19.0f);
    const ImVec2 size(1600.0f, 881.0f);
    const layout::Areas shared = layout::splitWorkArea(pos, size);
    const layout::Areas fitted = layout::splitWorkArea(pos, size, layout::kStatusBarHeight, 140.4f);
    const layout::Areas large = layout::splitWorkArea(pos, size, layout::kStatusBarHeight, 400.0f);
    EXPECT_FLOAT_EQ(shared.bottom.size.y, 257.0f);
    EXPECT_FLOAT_EQ(fitted.bottom.size.y, 141.0f);
    EXPECT_FLOAT_EQ(fitted.center.size.y, 857.0f - 141.0f);
    EXPECT_FLOAT_EQ(bottom(fitted.bottom), 876.0f);
    EXPECT_FLOAT_EQ(large.bottom.size.y, 257.0f);
    // A window of 100 px of content at the default style: a 19-pixel title
    // bar, 8 px of padding above and below and a pixel of border each side.
    ImGuiStyle style;
    EXPECT_FLOAT_EQ(layout::titledWindowHeight(style, 13.0f, 100.0f), 13.0f + 6.0f + 16.0f + 100.0f + 2.0f);
}

// A session at 1366x768, ended, and the next at 1920x1080 reading its layout
// file: the panels the user never moved fill the larger window, at start and
// through a shrink and a growth, never overlapping; the one the user moved
// keeps its place while it fits, across the restart; Reset Layout puts it back.
TEST(Layout, WhetherTheUserPlacedAPanelSurvivesARestartOnAnotherScreen) {
    std::string file;
    {
        velmok::test::HeadlessImGui gui(ImVec2(1366.0f, 768.0f));
        layout::Layout l;
        ThreePanels panels;
        gui.frames(2, [&] { panels.draw(l); });
        panels.userSizesDashboard = ImVec2(300.0f, 120.0f);
        gui.frames(3, [&] { panels.draw(l); });
        EXPECT_TRUE(l.userPlaced("Dashboard"));
        EXPECT_FALSE(l.userPlaced("Results"));
        file = ImGui::SaveIniSettingsToMemory();
    }
    ASSERT_NE(file.find("[VelmokLayout][UserPlaced]\nWindow=Dashboard\n"), std::string::npos) << file;
    ASSERT_NE(file.find("[Window][Results]"), std::string::npos) << file;

    velmok::test::HeadlessImGui gui(ImVec2(1920.0f, 1080.0f));
    layout::Layout l;
    ImGui::LoadIniSettingsFromMemory(file.c_str(), file.size());
    ThreePanels panels;
    const auto draw = [&] { panels.draw(l); };
    const auto& seen = panels.seen;
    const auto expectNeverMovedInAreas = [&](const std::string& when) {
        EXPECT_TRUE(layout::sameRect(seen[0], l.areas().left)) << when;
        EXPECT_TRUE(layout::sameRect(seen[1], l.areas().center)) << when;
        // Neighbours meet and do not overlap.
        EXPECT_LE(right(seen[0]), seen[1].pos.x + 1.0f) << when;
    };
    gui.frames(3, draw);
    expectNeverMovedInAreas("restarted at 1920x1080");
    EXPECT_FLOAT_EQ(seen[2].size.x, 300.0f) << "the user's panel keeps its size";
    EXPECT_TRUE(l.userPlaced("Dashboard"));
    for (const ImVec2 screen : {ImVec2(1200.0f, 700.0f), ImVec2(1900.0f, 1040.0f)}) {
        ImGui::GetIO().DisplaySize = screen;
        gui.frames(3, draw);
        expectNeverMovedInAreas("resized to " + std::to_string(static_cast<int>(screen.x)));
        EXPECT_FLOAT_EQ(seen[2].size.x, 300.0f);
    }

    l.resetToAreas();
    gui.frames(3, draw);
    expectNeverMovedInAreas("after Reset Layout");
    EXPECT_TRUE(layout::sameRect(seen[2], l.areas().bottom));
    EXPECT_FALSE(l.userPlaced("Dashboard"));
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory()).find("[VelmokLayout]"), std::string::npos);
}
