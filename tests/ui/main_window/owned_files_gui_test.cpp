// The window's own files replaced by named pipes: the window starts, draws
// and closes with its defaults instead of waiting for a writer.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
