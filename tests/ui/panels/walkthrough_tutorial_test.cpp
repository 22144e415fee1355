/*
 * Tests the guided tour first as plain state and geometry, then as drawn frames in a headless
 * ImGui context. The drawn tests share a fixture whose draw callback submits mock windows and then
 * renders the tour, so a test starts the tour, runs frames and reads back windows, draw lists or
 * text. Clicks and key presses go through the same callback, because they act only while frames
 * run. Completion shows up as a file in the fixture's config folder, and that file also decides
 * whether the tour starts again.
 */
#include "ui/panels/walkthrough_tutorial.hpp"

#include "ui/panels/onboarding_state.hpp"

#include "config_folder_env.hpp"
#include "fixtures/imgui_headless.hpp"
#include "rendered_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using velmok::test::ConfigFolderEnv;
using velmok::test::HeadlessImGui;
using velmok::test::RenderedText;
using velmok::ui::dialogs::OnboardingState;
using velmok::ui::dialogs::ScreenRect;
using velmok::ui::dialogs::walkthroughDimRects;
using velmok::ui::dialogs::walkthroughShouldStart;
using velmok::ui::dialogs::WalkthroughTutorial;

// Compared byte for byte, so another indent, an extra key or a final newline in the written file
// would fail the completion checks.
constexpr const char* kCompletedFile = "{\n  \"tutorial_completed\": true\n}";

// Signed: a rectangle inverted on one axis has a negative area, which the dimming test's check for
// more than zero catches.
float area(const ScreenRect& r) { return (r.max.x - r.min.x) * (r.max.y - r.min.y); }

// Half-open: the min edges belong to the rectangle and the max edges do not, so a point on the
// border shared by two adjoining bands counts for one of them only.
bool covers(const ScreenRect& r, ImVec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }

TEST(WalkthroughSteps, SevenStepsOverTheMainWindowsInTourOrder) {
    WalkthroughTutorial tour;
    EXPECT_FALSE(tour.active);
    EXPECT_EQ(tour.currentStep, 0u);
    std::vector<std::string> targets;
    for (const auto& s : tour.steps) targets.push_back(s.targetWindow);
    // The order is fixed because the checks below and the drawn tests pick steps by index, such as
    // 2 for the dashboard and 6 for the last one.
    EXPECT_EQ(targets, (std::vector<std::string>{"Engine Configuration", "Results", "Dashboard", "Parts Selection",
                                                 "Settings", "Comparison", "##MainMenuBar"}));
    EXPECT_EQ(tour.steps[5].title, "Comparison List");
    // The Results window exports from its File menu; it has no toolbar to point to.
    EXPECT_NE(tour.steps[1].text.find("File menu to export"), std::string::npos) << tour.steps[1].text;
    for (const auto& s : tour.steps) EXPECT_EQ(s.text.find("toolbar"), std::string::npos) << s.text;
    // The last step names what F1 and the Field Reference each really do: F1
    // is the user guide (Help > Documentation), the Field Reference has no key.
    const auto& help = tour.steps[6];
    EXPECT_EQ(help.title.find("F1"), std::string::npos) << help.title;
    EXPECT_NE(help.text.find("Help > Field Reference"), std::string::npos) << help.text;
    EXPECT_NE(help.text.find("F1 (or Help > Documentation) to open the user guide"), std::string::npos) << help.text;

    // Starting from step 4 shows that start() rewinds to the first step instead of resuming.
    tour.currentStep = 4;
    tour.start();
    EXPECT_TRUE(tour.active);
    EXPECT_EQ(tour.currentStep, 0u);
    // Going back from the first step must stay at 0 and not wrap round.
    tour.back();
    EXPECT_EQ(tour.currentStep, 0u);
    // Six moves reach the last index; the other four must leave it at 6.
    for (int i = 0; i < 10; ++i) tour.next();
    EXPECT_EQ(tour.currentStep, 6u);

    // With no steps there is nothing to show, so start() must stay inactive and still clear the
    // stale index 3.
    WalkthroughTutorial empty;
    empty.steps.clear();
    empty.currentStep = 3;
    empty.start();
    EXPECT_FALSE(empty.active);
    EXPECT_EQ(empty.currentStep, 0u);
}

// The callout is whole on screen whatever its height, and clear of the step's
// target wherever the screen leaves room beside it.
TEST(WalkthroughCallout, WholeOnScreenAndClearOfTheTargetWhereThereIsRoom) {
    using velmok::ui::dialogs::walkthroughCalloutPos;
    const ScreenRect screen{ImVec2(0.0f, 0.0f), ImVec2(1366.0f, 768.0f)};
    const ImVec2 callout(630.0f, 420.0f);  // the accessibility preset's height
    struct Case {
        const char* what;
        std::optional<ScreenRect> target;
        // Whether some side of the target can hold the callout. When false, only the on-screen
        // checks apply.
        bool roomBeside;
    };
    // Room is judged against the 630 by 420 callout. The centre panel leaves 300 px to its left,
    // 343 to its right, 22 above and 196 below, so no side fits; the upper middle target leaves
    // 468 below, which does.
    const Case cases[] = {
        {"no target", std::nullopt, true},
        {"bottom band, like the dashboard", ScreenRect{ImVec2(0.0f, 560.0f), ImVec2(1366.0f, 768.0f)}, true},
        {"centre panel, too big to go beside", ScreenRect{ImVec2(300.0f, 22.0f), ImVec2(1023.0f, 572.0f)}, false},
        {"right column, top", ScreenRect{ImVec2(1023.0f, 22.0f), ImVec2(1366.0f, 572.0f)}, true},
        {"upper middle", ScreenRect{ImVec2(400.0f, 100.0f), ImVec2(900.0f, 300.0f)}, true},
        {"left column", ScreenRect{ImVec2(0.0f, 22.0f), ImVec2(300.0f, 768.0f)}, true},
        {"menu bar", ScreenRect{ImVec2(0.0f, 0.0f), ImVec2(1366.0f, 22.0f)}, true},
        {"the whole screen", screen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // At the usual 200 px above the bottom edge the callout would run from 568 to 988, past
        // the 768 px screen, so the function has to move it up even with no target.
        const ImVec2 at = walkthroughCalloutPos(screen, callout, c.target, 200.0f, 8.0f);
        EXPECT_GE(at.x, 0.0f);
        EXPECT_GE(at.y, 0.0f);
        EXPECT_LE(at.x + callout.x, 1366.0f);
        EXPECT_LE(at.y + callout.y, 768.0f) << "its buttons would be off the bottom";
        if (c.target && c.roomBeside) {
            const ScreenRect& t = *c.target;
            // Being apart on one axis is enough, and touching edges count as clear.
            const bool clear = at.x + callout.x <= t.min.x || at.x >= t.max.x || at.y + callout.y <= t.min.y ||
                               at.y >= t.max.y;
            EXPECT_TRUE(clear) << at.x << "," << at.y;
        }
    }
    // A short callout with no target keeps its usual place, centred 200 px up.
    const ImVec2 usual = walkthroughCalloutPos(screen, ImVec2(420.0f, 150.0f), std::nullopt, 200.0f, 8.0f);
    // (1366 - 420) / 2 = 473 and 768 - 200 = 568; the bottom edge lands at 718, so nothing needs
    // to shift.
    EXPECT_FLOAT_EQ(usual.x, 473.0f);
    EXPECT_FLOAT_EQ(usual.y, 568.0f);
}

TEST(WalkthroughDimming, BandsTileTheViewportAroundTheTarget) {
    const ScreenRect viewport{ImVec2(0, 0), ImVec2(1600, 900)};
    const auto whole = walkthroughDimRects(viewport, std::nullopt);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FLOAT_EQ(area(whole[0]), 1600.0f * 900.0f);

    struct Case {
        const char* what;
        ScreenRect target;
        float litArea;  // the part of the viewport left undimmed
    };
    // The lit area counts only what lies on the viewport: the partly off-screen target is 400 by
    // 200, but just 100 by 100 of it is visible.
    const Case cases[] = {
        {"inside", {ImVec2(100, 200), ImVec2(500, 600)}, 400.0f * 400.0f},
        {"touching the top-left corner", {ImVec2(0, 0), ImVec2(300, 100)}, 300.0f * 100.0f},
        {"partly off screen", {ImVec2(1500, 800), ImVec2(1900, 1000)}, 100.0f * 100.0f},
        {"whole viewport", {ImVec2(0, 0), ImVec2(1600, 900)}, 1600.0f * 900.0f},
    };
    for (const Case& c : cases) {
        const auto bands = walkthroughDimRects(viewport, c.target);
        float dimmed = 0.0f;
        for (const auto& b : bands) {
            // A side with no strip must yield no band at all, as at the left and top of the corner
            // target.
            EXPECT_GT(area(b), 0.0f) << c.what;
            dimmed += area(b);
            // No band covers the target's inside.
            const ImVec2 centre((c.target.min.x + std::min(c.target.max.x, 1600.0f)) / 2,
                                (c.target.min.y + std::min(c.target.max.y, 900.0f)) / 2);
            // The centre is taken from the visible part. For the off-screen target that is (1550,
            // 850); its full centre at x 1700 would lie outside every band and prove nothing.
            EXPECT_FALSE(covers(b, centre)) << c.what;
        }
        // A gap between bands makes the sum too small and an overlap makes it too large. For the
        // inside case the bands must add up to 1440000 - 160000 = 1280000.
        EXPECT_FLOAT_EQ(dimmed + c.litArea, 1600.0f * 900.0f) << c.what;
    }
}

// A mock main window: the editor, results and dashboard windows at fixed
// places, the dashboard only while `dashboardOpen`.
class WalkthroughRender : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the config folder outlives the
    // ImGui context and the tour.
    ConfigFolderEnv env;
    HeadlessImGui gui;
    WalkthroughTutorial tour;
    bool dashboardOpen = true;
    // The callback reads dashboardOpen and the tour's state anew each frame, so a test can change
    // them between frames. The tour renders last, when its possible targets have already been
    // submitted in the same frame.
    RenderedText shown{[this] {
        mockWindow("Engine Configuration", ImVec2(0, 20), ImVec2(400, 880));
        mockWindow("Results", ImVec2(400, 20), ImVec2(1200, 600));
        if (dashboardOpen) mockWindow("Dashboard", ImVec2(400, 620), ImVec2(1200, 280));
        tour.render();
    }};
    // Must stay below `shown`, which its initialiser uses. Frames have to run through this drawer
    // for shown.shows() to answer for them.
    std::function<void()> draw = shown.drawer();

    static void mockWindow(const char* name, ImVec2 pos, ImVec2 size) {
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        ImGui::Begin(name);
        ImGui::TextUnformatted("mock");
        ImGui::End();
    }
    // The id is derived from the window name and the label, so it finds a button only while both
    // match what the tour draws.
    static ImGuiID button(const char* label) {
        return HeadlessImGui::itemId(WalkthroughTutorial::kCalloutWindow, {label});
    }
    // Needs an earlier frame with the tour active: the lookup gives null for a window that was
    // never created.
    static ImDrawList* dimList() { return ImGui::FindWindowByName(WalkthroughTutorial::kDimWindow)->DrawList; }
    // ImGui keeps its windows sorted back to front, so a higher index is drawn on top. A missing
    // window gives -1 and cannot pass as the upper one.
    static int displayIndex(const char* name) {
        const ImGuiContext& g = *GImGui;
        for (int i = 0; i < g.Windows.Size; ++i) {
            if (std::string(g.Windows[i]->Name) == name) return i;
        }
        return -1;
    }
    bool completionRecorded() const { return ConfigFolderEnv::read(env.file(OnboardingState::kFileName)) == kCompletedFile; }
};

TEST_F(WalkthroughRender, InactiveDrawsNothing) {
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(WalkthroughTutorial::kCalloutWindow));
    EXPECT_FALSE(HeadlessImGui::windowShown(WalkthroughTutorial::kDimWindow));
}

TEST_F(WalkthroughRender, EachStepShowsItsCalloutAboveTheDimming) {
    tour.start();
    gui.frames(2, draw);
    for (std::size_t i = 0; i < tour.steps.size(); ++i) {
        ASSERT_EQ(tour.currentStep, i);
        // The click that moved the tour on may have come after that frame's text was drawn, so one
        // more frame shows the new step.
        gui.frame(draw);
        EXPECT_TRUE(HeadlessImGui::windowShown(WalkthroughTutorial::kCalloutWindow)) << i;
        EXPECT_TRUE(shown.shows(tour.steps[i].title)) << i;
        EXPECT_TRUE(shown.shows("Step " + std::to_string(i + 1) + " of 7")) << shown.text();
        EXPECT_TRUE(shown.shows("Skip"));
        const bool last = i + 1 == tour.steps.size();
        // Exactly one of Next and Finish is offered, depending on the step.
        EXPECT_EQ(shown.shows("Next"), !last) << i;
        EXPECT_EQ(shown.shows("Finish"), last) << i;
        EXPECT_GT(displayIndex(WalkthroughTutorial::kCalloutWindow), displayIndex(WalkthroughTutorial::kDimWindow));
        EXPECT_GT(displayIndex(WalkthroughTutorial::kDimWindow), displayIndex("Results"));
        if (!last) gui.click(button("Next"), draw);
    }
    // The last step was reached but Finish was not pressed, so the tour is still open and nothing
    // may be recorded yet.
    EXPECT_TRUE(tour.active);
    EXPECT_FALSE(completionRecorded());

    const ImGuiWindow* callout = ImGui::FindWindowByName(WalkthroughTutorial::kCalloutWindow);
    // The last step's target, the menu bar, is not among the mock windows, so the callout sits at
    // its usual place: x 590, y 700.
    EXPECT_FLOAT_EQ(callout->Pos.x, (1600.0f - 420.0f) / 2.0f);
    EXPECT_FLOAT_EQ(callout->Pos.y, 900.0f - 200.0f);
    EXPECT_FLOAT_EQ(callout->Size.x, 420.0f);

    gui.click(button("Back"), draw);
    EXPECT_EQ(tour.currentStep, 5u);
}

TEST_F(WalkthroughRender, AModalOpenedDuringTheTourStaysOnTop) {
    tour.start();
    gui.frames(2, draw);
    bool openModal = true;
    const auto withModal = [&] {
        draw();
        // Opened in one frame only; the popup then stays open by itself.
        if (openModal) ImGui::OpenPopup("Field Reference");
        openModal = false;
        if (ImGui::BeginPopupModal("Field Reference")) {
            ImGui::TextUnformatted("help");
            ImGui::EndPopup();
        }
    };
    gui.frames(3, withModal);
    // A modal blocks input to the windows behind it, so a tour that raised itself every frame
    // would hide the only window that can be used. The three frames give it the chance to do so.
    EXPECT_GT(displayIndex("Field Reference"), displayIndex(WalkthroughTutorial::kCalloutWindow));
    EXPECT_GT(displayIndex("Field Reference"), displayIndex(WalkthroughTutorial::kDimWindow));
    EXPECT_TRUE(HeadlessImGui::windowShown(WalkthroughTutorial::kCalloutWindow));
}

TEST_F(WalkthroughRender, ShownTargetIsLeftUndimmedAndAClosedOneDimsEverything) {
    tour.start();
    gui.frames(2, draw);  // step 1: the editor window
    const ImDrawList* lit = dimList();
    // One filled rectangle has 4 vertices, so more means the dimming was split around the target.
    EXPECT_GT(lit->VtxBuffer.Size, 4);  // bands and outline
    // The editor spans 0 to 400 by 20 to 900; the 5 px margin leaves room for the outline's
    // thickness.
    for (const ImDrawVert& v : lit->VtxBuffer) {
        // Nothing is drawn inside the editor window, only on and around its edge.
        EXPECT_FALSE(v.pos.x > 5 && v.pos.x < 395 && v.pos.y > 25 && v.pos.y < 895) << v.pos.x << "," << v.pos.y;
    }

    // ImGui still knows the dashboard window after it stops being submitted, so the tour must
    // check that it is shown and not merely that it exists.
    dashboardOpen = false;
    tour.currentStep = 2;
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(WalkthroughTutorial::kCalloutWindow));
    EXPECT_TRUE(shown.shows("Step 3 of 7"));
    const ImDrawList* whole = dimList();
    ASSERT_EQ(whole->VtxBuffer.Size, 4);  // one rectangle over the whole screen
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const ImDrawVert& v : whole->VtxBuffer) {
        minX = std::min(minX, v.pos.x), minY = std::min(minY, v.pos.y);
        maxX = std::max(maxX, v.pos.x), maxY = std::max(maxY, v.pos.y);
    }
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(minY, 0.0f);
    EXPECT_EQ(maxX, 1600.0f);
    EXPECT_EQ(maxY, 900.0f);
    EXPECT_EQ(whole->VtxBuffer[0].col, WalkthroughTutorial::kDimColour);
}

TEST_F(WalkthroughRender, SkipEscapeAndFinishEndTheTourAndRecordCompletion) {
    struct Case {
        const char* what;
        std::size_t step;
        std::function<void()> act;
    };
    // Index 9 is past the seven steps, so the tour already ends in the frame run before act, which
    // here just draws once more.
    const Case cases[] = {
        {"Skip on step 3", 2, [this] { gui.click(button("Skip"), draw); }},
        {"Escape", 1, [this] { gui.pressKey(GLFW_KEY_ESCAPE, draw); }},
        {"Finish on the last step", 6, [this] { gui.click(button("Finish"), draw); }},
        {"a step beyond the last", 9, [this] { gui.frame(draw); }},
    };
    for (const Case& c : cases) {
        // The previous case recorded completion; without removing the file the tour would not be
        // due to start again.
        std::filesystem::remove(env.file(OnboardingState::kFileName));
        ASSERT_TRUE(walkthroughShouldStart());
        tour.start();
        gui.frames(2, draw);
        // Set after start(), which would otherwise rewind it to 0.
        tour.currentStep = c.step;
        gui.frame(draw);
        c.act();
        EXPECT_FALSE(tour.active) << c.what;
        EXPECT_TRUE(completionRecorded()) << c.what;
        EXPECT_FALSE(walkthroughShouldStart()) << c.what;  // the next run does not start it
        gui.frames(2, draw);
        EXPECT_FALSE(HeadlessImGui::windowShown(WalkthroughTutorial::kCalloutWindow)) << c.what;
    }
}

TEST_F(WalkthroughRender, EndingWithAnUnusableFolderStillEndsTheTour) {
    env.makeUnusable();
    tour.start();
    gui.frames(2, draw);
    // Only the click is captured, so the log holds just what ending the tour prints.
    const std::string log = velmok::test::stderrOf([&] { gui.click(button("Skip"), draw); });
    EXPECT_FALSE(tour.active);
    // The failure to save is reported exactly once, neither silently dropped nor repeated each
    // frame.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
