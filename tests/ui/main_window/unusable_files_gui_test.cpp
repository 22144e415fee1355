// The window's own files that cannot be used (nested past the limit, larger
// than the size limit, a catalogue that is a pipe, favourites that cannot be
// written) start the window as usual and are said in it, never only on
// standard error, and never lost at exit without a question.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <string>

#include "database/database_probe.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/program_entry.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;
namespace text = velmok::ui::main_window_text;

constexpr std::uintmax_t kOverTheLimit = 16u * 1024u * 1024u + 1u;

void writeText(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

// The message modal's window, as the GUI library names it.
std::string messageWindow(const char* title) { return std::string(title) + "###VelmokMessageModal"; }

// Makes the next write of any file fail, as a full disk would, while alive.
class WritesFail {
public:
    WritesFail() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old_;
        tiny.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~WritesFail() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
        // A message written while writes failed left the standard streams in
        // their failed state, which would silence every later test's messages.
        std::cout.clear();
        std::cerr.clear();
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

class UnusableFilesGui : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(own_); }
    velmok::test::MainWindowHome home_{"velmok_unusable_gui"};
    const fs::path own_ = home_.configHome() / "VELMOK";
};

// Favourites nested 100,000 deep, settings of 200 MB and a walkthrough state
// past the size limit: the window starts, puts the favourites aside, keeps the
// walkthrough away and names each file with its reason in one message.
TEST_F(UnusableFilesGui, DeepAndOversizedFilesStartTheWindowAndAreSaidInIt) {
    const fs::path favourites = own_ / "parts_user.json";
    writeText(favourites, "{\"format_version\":1,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    writeText(own_ / "settings.json", "{}");
    fs::resize_file(own_ / "settings.json", 200'000'000);
    writeText(own_ / "onboarding_state.json", "{}");
    fs::resize_file(own_ / "onboarding_state.json", kOverTheLimit);
    const fs::path work = home_.root() / "work";
    fs::create_directories(work);
    fs::current_path(work);  // the layout file is looked for in the working folder
    writeText(work / "imgui.ini", "");
    fs::resize_file(work / "imgui.ini", kOverTheLimit);

    ::testing::internal::CaptureStderr();
    velmok::test::GuiWindow window(1600, 900);
    const std::string startErrors = ::testing::internal::GetCapturedStderr();
    VELMOK_REQUIRE_GUI(window);
    EXPECT_NE(startErrors.find("layout file imgui.ini is larger than the 16 MiB limit"), std::string::npos)
        << startErrors;
    ::testing::internal::CaptureStderr();
    MainWindow main(velmok::test::demoCatalogue());
    window.frames(3, [&] { main.render(); });
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.screenshot("unusable_window_files"));

    EXPECT_FALSE(main.walkthroughTutorial->active) << "an unreadable state file keeps the tour away";
    ASSERT_TRUE(HeadlessImGui::windowShown(messageWindow(text::kFilesNotReadTitle).c_str()));
    const std::string modal = messageWindow(text::kFilesNotReadTitle);
    for (const std::string& said : {(own_ / "settings.json").string(), (own_ / "onboarding_state.json").string()}) {
        EXPECT_NE(main.messageBody.find(said), std::string::npos) << main.messageBody;
    }
    EXPECT_GE(velmok::test::findDrawnText(modal.c_str(), "The settings file", false).visible, 1);
    EXPECT_GE(velmok::test::findDrawnText(modal.c_str(), "The walkthrough's state file", false).visible, 1);

    ASSERT_TRUE(main.partsSelectionPanel);
    EXPECT_NE(main.partsSelectionPanel->userDataNotice.find("nested deeper than 512 levels"), std::string::npos)
        << main.partsSelectionPanel->userDataNotice;
    EXPECT_TRUE(fs::exists(favourites.string() + ".corrupt"));
    main.partsSelectionPanel->toggleFavorite("1", "ENGINES");
    EXPECT_LT(fs::file_size(favourites), 1000u);
}

// A catalogue that is a named pipe is not opened (which would wait for a
// writer before the first frame); the parts window stays and says why.
TEST_F(UnusableFilesGui, ACatalogueThatIsAPipeIsSaidInThePartsWindow) {
    const fs::path pipe = home_.root() / "velmok.db";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto probe = velmok::database::locatePartsDatabase({pipe});
    ASSERT_EQ(probe.status, velmok::database::kProbeUnreadable);

    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    ::testing::internal::CaptureStderr();
    MainWindow main(probe);
    ::testing::internal::GetCapturedStderr();
    window.frames(3, [&] { main.render(); });
    main.walkthroughTutorial->active = false;
    window.frames(2, [&] { main.render(); });
    EXPECT_TRUE(window.screenshot("parts_window_without_catalogue"));
    EXPECT_FALSE(main.partsSelectionPanel);
    EXPECT_GE(velmok::test::findDrawnText("Parts Selection", "Parts catalogue unavailable", true).visible, 1);
    // The reason wraps where the temporary folder's name puts it: its start is
    // drawn, and the whole of it is the probe's message.
    EXPECT_GE(velmok::test::findDrawnText("Parts Selection", "Parts database at", false).visible, 1);
    EXPECT_NE(main.partsDatabaseMessage.find(" is a named pipe, not a regular file"), std::string::npos)
        << main.partsDatabaseMessage;
}

// A favourite that could not be written holds the exit with a question:
// Cancel keeps the program, Try Again writes it once writing works.
TEST_F(UnusableFilesGui, AFavouriteThatCannotBeSavedIsNotDroppedAtExit) {
    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    GLFWwindow* handle = window.application().getWindow();
    MainWindow main(velmok::test::demoCatalogue());
    const auto draw = [&] { velmok::ui::program_entry::interactiveFrame(main, handle); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    ASSERT_TRUE(main.partsSelectionPanel);
    ::testing::internal::CaptureStderr();
    {
        WritesFail full;
        main.partsSelectionPanel->toggleFavorite("1", "ENGINES");
    }
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(main.partsSelectionPanel->hasUnsavedUserData());

    const char* question = text::kUnsavedFavouritesTitle;
    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    window.frames(3, draw);
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_FALSE);
    ASSERT_TRUE(HeadlessImGui::windowShown(question));
    EXPECT_TRUE(window.screenshot("unsaved_favourites_at_exit"));
    EXPECT_GE(velmok::test::findDrawnText(question, "Exiting now loses them.", true).visible, 1);

    const auto activate = [&](const char* button) {
        const ImGuiID id = HeadlessImGui::itemId(question, {button});
        ASSERT_NE(id, 0u);
        window.frames(1, [&] {
            draw();
            ImGui::ActivateItem(id);
        });
        window.frames(2, draw);
    };
    activate("Cancel");
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_FALSE);
    EXPECT_TRUE(main.partsSelectionPanel->hasUnsavedUserData());

    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    window.frames(3, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(question));
    activate("Try Again");
    EXPECT_EQ(glfwWindowShouldClose(handle), GLFW_TRUE);
    EXPECT_FALSE(main.partsSelectionPanel->hasUnsavedUserData());
    std::ifstream written(own_ / "parts_user.json");
    const std::string saved((std::istreambuf_iterator<char>(written)), {});
    EXPECT_NE(saved.find("\"ENGINES\": [\n      \"1\"\n    ]"), std::string::npos) << saved;
}

}  // namespace
