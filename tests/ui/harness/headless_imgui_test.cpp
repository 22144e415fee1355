#include "fixtures/imgui_headless.hpp"

#include <gtest/gtest.h>

TEST(HeadlessImGui, DrawsAWindowWithoutOpenGl) {
    velmok::test::HeadlessImGui gui;
    const auto draw = [] {
        ImGui::Begin("Probe");
        ImGui::TextUnformatted("text");
        ImGui::End();
    };
    // A new auto-sized window stays hidden for its first frame.
    gui.frame(draw);
    EXPECT_GT(gui.frame(draw), 0);
}
