/*
 * Brings the engine editor and the two file dialogs into a state worth seeing, draws them in a
 * GuiWindow and takes a picture of each. Each test sets that state through the widget's own calls
 * (a refused edit, a selected file, a pending overwrite), runs four frames and then takes the
 * screenshot. The assertions look at the widget's state only; nothing here compares the pictures.
 */
#include "fixtures/gui_window.hpp"
#include "panel_test_support.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::test::GuiWindow;
using velmok::test::TempFolder;

const std::string kExamples = std::string(VELMOK_SOURCE_DIR) + "/data/examples";

TEST(PanelsGui, EditorWithTheTurboExample) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    auto engine = velmok::test::exampleEngine("turbo_inline4_ecu.json");
    velmok::ui::panels::EngineConfigPanel panel(engine);
    panel.commitFieldValue(velmok::ui::panels::ConfigField::IdleRpm, 1500.0);
    panel.commitFieldValue(velmok::ui::panels::ConfigField::RedlineRpm, 1000.0);  // refused: shows why
    window.frames(4, [&] {
        // Position and size are forced on every frame, so the picture does not depend on where
        // ImGui would place the window.
        ImGui::SetNextWindowPos(ImVec2(20.0f, 20.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(460.0f, 860.0f), ImGuiCond_Always);
        ImGui::Begin("Engine Configuration");
        panel.render();
        ImGui::End();
    });
    EXPECT_FALSE(panel.lastError.empty());
    EXPECT_TRUE(panel.renderError().empty());
    window.screenshot("engine_config_panel_turbo");
}

TEST(PanelsGui, LoadDialogOnTheExamplesWithAFileSelected) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::dialogs::LoadConfigDialog dialog;
    dialog.open(kExamples);
    for (std::size_t i = 0; i < dialog.files.size(); ++i) {
        // Selected by name, because an index would shift whenever an example is added to the
        // folder.
        if (dialog.files[i].name == "turbo_inline4_ecu.json") dialog.selectFile(static_cast<int>(i));
    }
    ASSERT_GE(dialog.selectedIndex, 0);
    window.frames(4, [&] { dialog.render(); });
    EXPECT_TRUE(dialog.isOpen);
    window.screenshot("load_config_dialog_examples");
}

TEST(PanelsGui, SaveDialogAskingToOverwrite) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    TempFolder dir;
    dir.folder("archive");
    dir.folder("track_day");
    // The file has the very name the dialog is opened with, so save() meets an existing target and
    // asks first.
    dir.write("turbo_inline4_ecu.json", "{}");
    velmok::ui::dialogs::SaveConfigDialog dialog;
    dialog.open((dir.path() / "turbo_inline4_ecu.json").string(), "turbo_inline4_ecu.json");
    dialog.save();
    ASSERT_TRUE(dialog.confirmOverwrite);
    window.frames(4, [&] { dialog.render(); });
    window.screenshot("save_config_dialog_overwrite");
}

}  // namespace
