/*
 * Exercises the fixture that runs ImGui frames without a graphics window, so that other UI tests
 * can rely on it. Each test builds its own fixture and passes a draw callback to every frame,
 * click or key press. The callback counts what its widgets report in captured locals, which the
 * test reads afterwards. Frames are drawn before any input, because a new window needs them to
 * appear.
 */
#include "fixtures/imgui_headless.hpp"

#include <gtest/gtest.h>

using velmok::test::HeadlessImGui;

TEST(HeadlessImGui, DrawsAWindowWithoutOpenGl) {
    HeadlessImGui gui;
    const auto draw = [] {
        ImGui::Begin("Probe");
        ImGui::TextUnformatted("text");
        ImGui::End();
    };
    // A new auto-sized window stays hidden for its first frame.
    gui.frame(draw);
    EXPECT_GT(gui.frame(draw), 0);
    EXPECT_TRUE(HeadlessImGui::windowShown("Probe"));
    EXPECT_FALSE(HeadlessImGui::windowShown("Absent"));
}

TEST(HeadlessImGui, ClicksWidgetsByTheirIdPath) {
    HeadlessImGui gui;
    int runs = 0;
    bool rowChecked = false;
    bool modalOpen = true;
    const auto draw = [&] {
        ImGui::Begin("Window");
        if (ImGui::Button("Run")) ++runs;
        ImGui::PushID(3);
        ImGui::Checkbox("Row", &rowChecked);
        ImGui::PopID();
        ImGui::End();
        // Requested again each frame while the flag is set, so the OK handler must clear the flag
        // as well as close the popup, or the next frame would reopen it.
        if (modalOpen) ImGui::OpenPopup("Question");
        if (ImGui::BeginPopupModal("Question", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            if (ImGui::Button("OK")) {
                modalOpen = false;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    };
    gui.frames(2, draw);
    EXPECT_EQ(HeadlessImGui::itemId("Nowhere", {"Run"}), 0u);
    // The modal is open by now, yet the click by ID must still reach the button behind it.
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId("Window", {"Run"}), draw));
    EXPECT_EQ(runs, 1);
    // The same label under another pushed ID is another widget.
    gui.click(HeadlessImGui::itemId("Window", {4, "Row"}), draw);
    EXPECT_FALSE(rowChecked);
    gui.click(HeadlessImGui::itemId("Window", {3, "Row"}), draw);
    EXPECT_TRUE(rowChecked);
    gui.click(HeadlessImGui::itemId("Question", {"OK"}), draw);
    EXPECT_FALSE(modalOpen);
    EXPECT_EQ(runs, 1);
}

TEST(HeadlessImGui, KeysArriveAsGlfwKeyCodes) {
    HeadlessImGui gui;
    int escapes = 0;
    int ctrlS = 0;
    const auto draw = [&] {
        ImGui::Begin("Keys");
        // Passing false turns off key repeat, so a key held over several frames counts once.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ++escapes;
        if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_S, false)) ++ctrlS;
        ImGui::End();
    };
    gui.frames(2, draw);
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    // Without Ctrl this press must not count, which leaves ctrlS at 1 after the next one.
    gui.pressKey(GLFW_KEY_S, draw);
    gui.pressKey(GLFW_KEY_S, draw, /*ctrl=*/true);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ctrlS, 1);
}

TEST(HeadlessImGui, MouseClickAtAPosition) {
    HeadlessImGui gui;
    int presses = 0;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Mouse");
        ImGui::SetCursorScreenPos(ImVec2(50, 50));
        // Covers x 50 to 150 and y 50 to 90: (250, 150) hits only the window, (100, 70) the
        // button's centre.
        if (ImGui::Button("Press", ImVec2(100, 40))) ++presses;
        ImGui::End();
    };
    gui.frames(2, draw);
    gui.clickAt(ImVec2(250, 150), draw);
    EXPECT_EQ(presses, 0);
    gui.clickAt(ImVec2(100, 70), draw);
    EXPECT_EQ(presses, 1);
}
