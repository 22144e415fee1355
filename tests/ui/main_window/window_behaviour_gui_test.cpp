// The main window's behaviour in a real window: the File menu, a shortcut
// pressed over an open dialog, and the window's close button with unsaved
// edits, with screenshots.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "database/database_probe.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/config_field.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/program_entry.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;

using velmok::test::noCatalogue;

class WindowBehaviourScreens : public ::testing::Test {
protected:
    // The test library builds a new fixture for each test, so each one starts with its own home.
    // It is made before the test body runs and outlives the GuiWindow and MainWindow, which are
    // locals of the body.
    velmok::test::MainWindowHome home_{"velmok_behaviour_gui"};
};

// Presses a key for one frame through the GUI's input state, the way the
// platform backend reports it.
void pressKey(velmok::test::GuiWindow& window, const std::function<void()>& draw, int key, bool ctrl,
              bool shift = false) {
    // Key and modifiers are held for one drawn frame, then let go and another frame drawn. Without
    // the second frame the next press of the same key would look like a key still held, and the
    // GUI library would not report a new press.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    window.frames(1, draw);
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    io.KeyShift = false;
    window.frames(1, draw);
}

// Activates a widget in the next frame, as a click would.
void activate(velmok::test::GuiWindow& window, const std::function<void()>& draw, ImGuiID id) {
    ASSERT_NE(id, 0u);
    // ActivateItem only notes the id, and the library acts on it in the following frame. The call
    // therefore has to come inside a frame, and the widget reacts in the second one.
    window.frames(1, [&] {
        draw();
        ImGui::ActivateItem(id);
    });
    window.frames(1, draw);
}

TEST_F(WindowBehaviourScreens, FileMenuAndAShortcutOverTheSaveDialog) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    window.frames(2, draw);

    activate(window, draw, HeadlessImGui::itemId("##MainMenuBar", {"##menubar", "File"}));
    window.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("##Menu_00"));
    EXPECT_TRUE(window.screenshot("main_window_file_menu"));
    // With no window named, this closes the whole popup stack, so the menu is gone before the
    // shortcuts are pressed.
    ImGui::ClosePopupsOverWindow(nullptr, false);
    window.frames(2, draw);

    pressKey(window, draw, GLFW_KEY_S, true, true);
    // Ctrl+O arrives while the save dialog is up. The load dialog's own flag is checked too, since
    // a dialog marked open but not drawn would not show in the picture.
    pressKey(window, draw, GLFW_KEY_O, true);
    window.frames(3, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown("Save Configuration"));
    EXPECT_FALSE(main.loadConfigDialog->isOpen);
    EXPECT_TRUE(window.screenshot("main_window_save_dialog_after_ctrl_o"));
    activate(window, draw, HeadlessImGui::itemId("Save Configuration", {"Cancel"}));
    window.frames(2, draw);
    // Opening the menu once more shows that the cancelled dialog left nothing behind that holds
    // back the menu bar.
    activate(window, draw, HeadlessImGui::itemId("##MainMenuBar", {"##menubar", "File"}));
    window.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown("##Menu_00"));
    EXPECT_TRUE(window.screenshot("main_window_file_menu_after_dialog"));
}

// The window manager's close button sets the window's close flag; the frame
// of the interactive run turns it into the unsaved-changes question.
TEST_F(WindowBehaviourScreens, TheCloseButtonAsksAboutUnsavedEdits) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    GLFWwindow* handle = window.application().getWindow();
    MainWindow main(noCatalogue());
    // The frame goes through interactiveFrame and not through render alone, because the close flag
    // of the GLFW window is handled there.
    const auto draw = [&] { velmok::ui::program_entry::interactiveFrame(main, handle); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    main.engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::Bore, 101.0);
    ASSERT_TRUE(main.unsavedChanges);
    const char* question = velmok::ui::main_window_text::kExitQuestionTitle;

    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    window.frames(3, draw);
    // The flag is back to false: the program keeps running while the question waits for its
    // answer.
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_FALSE);
    ASSERT_TRUE(HeadlessImGui::windowShown(question));
    EXPECT_TRUE(window.screenshot("main_window_exit_question"));

    activate(window, draw, HeadlessImGui::itemId(question, {"Cancel"}));
    window.frames(2, draw);
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_FALSE);
    EXPECT_TRUE(main.unsavedChanges);
    EXPECT_DOUBLE_EQ(main.engineConfig.get<double>("geometry.bore_mm"), 101.0);

    // The second round starts from the same unsaved edit, which Cancel kept. This time Discard
    // lets the close flag stand without saving.
    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    window.frames(2, draw);
    activate(window, draw, HeadlessImGui::itemId(question, {"Discard"}));
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_TRUE);
}

// Nothing is loaded or edited here, so one frame is enough: the close flag stays set and the
// window notes the wish to quit.
TEST_F(WindowBehaviourScreens, TheCloseButtonWithoutEditsClosesAtOnce) {
    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    GLFWwindow* handle = window.application().getWindow();
    MainWindow main(noCatalogue());
    const auto draw = [&] { velmok::ui::program_entry::interactiveFrame(main, handle); };
    window.frames(2, draw);
    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    window.frames(1, draw);
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_TRUE);
    EXPECT_TRUE(main.quitRequested);
}

}  // namespace
