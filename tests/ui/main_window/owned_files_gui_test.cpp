// The window's own files replaced by named pipes: the window starts, draws
// and closes with its defaults instead of waiting for a writer.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <imgui_internal.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "fixtures/watchdog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/program_entry.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::MainWindow;

TEST(OwnedFilesGui, NamedPipesInPlaceOfTheWindowsFilesNeverHoldTheWindow) {
    velmok::test::MainWindowHome home("velmok_pipes_gui");
    const fs::path work = home.root() / "work";
    const fs::path own = home.configHome() / "VELMOK";
    fs::create_directories(work);
    fs::create_directories(own);
    fs::current_path(work);  // the layout file is looked for in the working folder
    for (const fs::path& pipe : {work / "imgui.ini", own / "settings.json", own / "onboarding_state.json",
                                 own / "parts_user.json"}) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
    }

    // A window that opens one of the pipes as a file blocks until a writer comes.
    const velmok::test::Watchdog watchdog(std::chrono::seconds(120), "the window with named pipes for its files");
    ::testing::internal::CaptureStderr();
    velmok::test::GuiWindow window(1366, 768);
    const std::string startErrors = ::testing::internal::GetCapturedStderr();
    VELMOK_REQUIRE_GUI(window);
    EXPECT_NE(startErrors.find("layout file imgui.ini is a named pipe"), std::string::npos) << startErrors;

    const auto settings = velmok::ui::program_entry::readStartupSettings();
    EXPECT_EQ(settings.themeIndex, velmok::ui::AccessibilitySettings{}.themeIndex);
    ::testing::internal::CaptureStderr();
    {
        MainWindow main(velmok::test::demoCatalogue());
        window.frames(3, [&] { main.render(); });
        EXPECT_TRUE(window.screenshot("owned_files_named_pipes"));
        EXPECT_FALSE(main.walkthroughTutorial->active) << "a state file that cannot be read keeps the tour away";
        ASSERT_TRUE(main.partsSelectionPanel);
        EXPECT_TRUE(main.partsSelectionPanel->userDataMemoryOnly);
    }
    ::testing::internal::GetCapturedStderr();
    for (const fs::path& pipe : {work / "imgui.ini", own / "parts_user.json"}) EXPECT_TRUE(fs::is_fifo(pipe)) << pipe;
}

// The layout file turned into a named pipe while the window runs: the next
// layout save and the one at exit return at once, say so, and leave the pipe.
TEST(OwnedFilesGui, ALayoutFileThatBecomesAPipeNeverHoldsTheWindow) {
    velmok::test::MainWindowHome home("velmok_layout_pipe_gui");
    const std::string layout = (home.root() / "imgui.ini").string();
    std::optional<velmok::test::Watchdog> watchdog;
    {
        velmok::test::GuiWindow window(640, 480);
        VELMOK_REQUIRE_GUI(window);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = layout.c_str();
        io.IniSavingRate = 1e-6f;  // the save follows the next frame
        const auto draw = [] {
            ImGui::Begin("Layout probe");
            ImGui::TextUnformatted("x");
            ImGui::End();
        };
        window.frames(2, draw);
        EXPECT_EQ(window.application().layoutFile(), layout);
        EXPECT_EQ(io.IniFilename, nullptr) << "the GUI library never opens the file itself";
        ImGui::MarkIniSettingsDirty();
        window.frames(2, draw);
        ASSERT_TRUE(fs::is_regular_file(layout));
        std::ifstream written(layout);
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("[Window][Layout probe]"),
                  std::string::npos);

        fs::remove(layout);
        ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
        // From here to the window's end, saves at exit included.
        watchdog.emplace(std::chrono::seconds(2), "saving the layout into a named pipe");
        ::testing::internal::CaptureStderr();
        ImGui::MarkIniSettingsDirty();
        window.frames(2, draw);
        ImGui::MarkIniSettingsDirty();
        window.frames(2, draw);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Warning: the layout file " + layout +
                            " is a named pipe, not a regular file; the window layout is not saved"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Warning", said.find("Warning") + 1), std::string::npos) << "said once: " << said;
        ::testing::internal::CaptureStderr();
    }
    watchdog.reset();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_fifo(layout));
}

}  // namespace
