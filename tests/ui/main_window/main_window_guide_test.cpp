// The user guide: opened by the desktop where it can, else in a window of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "fixtures/drawn_text.hpp"
#include "main_window_fixture.hpp"

namespace {

using namespace velmok::test::main_window;

// The packages tools/install_deps.sh installs: the words of its PACKAGES list.
std::set<std::string> packagesOfTheSetUp() {
    std::ifstream in(kSource / "tools" / "install_deps.sh");
    std::set<std::string> packages;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PACKAGES=(", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.rfind(")", 0) == 0) break;
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string w; words >> w;) packages.insert(w);
    }
    return packages;
}

// Whether a program name is found on PATH as an executable file.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return true;
    }
    return false;
}

// Where the desktop cannot open the guide, the program shows it itself.
TEST_F(MainWindowTest, AGuideTheLauncherCannotOpenIsShownInAWindowOfTheProgram) {
    HeadlessImGui gui(ImVec2(1280, 720));
    MainWindow window(noCatalogue());
    const fs::path failing = root_ / "fails.sh";
    std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
    fs::permissions(failing, fs::perms::owner_all);
    window.documentLauncher = {failing.string()};
    window.actionShowDocumentation();
    ASSERT_TRUE(window.documentationOpening.valid());
    window.documentationOpening.wait();
    gui.frames(2, [&] { window.render(); });
    EXPECT_TRUE(window.messageTitle.empty()) << window.messageBody;
    EXPECT_TRUE(window.guideWindow.open);
    EXPECT_TRUE(HeadlessImGui::windowShown(velmok::ui::panels::GuideWindow::kTitle));
    EXPECT_GE(velmok::test::findDrawnText(velmok::ui::panels::GuideWindow::kTitle, "VELMOK user guide", true).found, 1);

    const fs::path ok = root_ / "ok.sh";
    std::ofstream(ok) << "#!/bin/sh\nexit 0\n";
    fs::permissions(ok, fs::perms::owner_all);
    window.documentLauncher = {ok.string()};
    window.guideWindow.open = false;
    window.actionShowDocumentation();
    window.documentationOpening.wait();
    gui.frame([&] { window.render(); });
    EXPECT_TRUE(window.messageTitle.empty());
    EXPECT_FALSE(window.guideWindow.open) << "the desktop opened it";
}

// Every program the window starts comes from the documented set-up: the only
// code that starts programs is the document opener, and its launcher is a
// program of a package the set-up script installs.
TEST_F(MainWindowTest, EveryProgramTheWindowStartsIsInstalledByTheSetUp) {
    const std::map<std::string, std::string> packageOf = {{"xdg-open", "xdg-utils"}};
    const std::set<std::string> packages = packagesOfTheSetUp();
    ASSERT_TRUE(packages.count("cmake")) << "the package list was read";

    std::vector<std::string> starters;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* call : {"posix_spawn", "execv", "execl", "popen(", "system("}) {
            if (text.find(call) != std::string::npos) {
                starters.push_back(entry.path().filename().string());
                break;
            }
        }
    }
    EXPECT_EQ(starters, std::vector<std::string>{"open_document.cpp"});

    const MainWindow window(noCatalogue());
    ASSERT_FALSE(window.documentLauncher.empty());
    const std::string launcher = window.documentLauncher.front();
    ASSERT_TRUE(packageOf.count(launcher)) << launcher << " has no package named here";
    EXPECT_TRUE(packages.count(packageOf.at(launcher))) << packageOf.at(launcher) << " is not in install_deps.sh";
}

// On the documented set-up Help > Documentation ends with the guide open:
// handed to the desktop by an installed opener, or, where the opener finds
// no handler (no desktop here: its display is taken away), in the program.
TEST_F(MainWindowTest, TheGuideOpensOnTheDocumentedSetUp) {
    HeadlessImGui gui(ImVec2(1280, 720));
    MainWindow window(noCatalogue());
    ASSERT_TRUE(onPath(window.documentLauncher.front()))
        << window.documentLauncher.front() << " is not installed: run tools/install_deps.sh";
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "BROWSER"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    window.actionShowDocumentation();
    ASSERT_TRUE(window.documentationOpening.valid());
    window.documentationOpening.wait();
    gui.frames(2, [&] { window.render(); });
    for (const auto& [name, value] : saved) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
    EXPECT_TRUE(window.messageTitle.empty()) << window.messageBody;
    if (window.guideWindow.open) {
        EXPECT_GE(velmok::test::findDrawnText(velmok::ui::panels::GuideWindow::kTitle, "VELMOK user guide", true).found, 1);
    }
}

// Escape closes the guide's window as it closes every dialog and preview.
TEST_F(DrawnMainWindowTest, EscapeClosesTheGuide) {
    ASSERT_TRUE(window.guideWindow.show(kSource / "docs" / "user_guide" / "README.md"));
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(velmok::ui::panels::GuideWindow::kTitle));
    gui.pressKey(GLFW_KEY_ESCAPE, draw);
    EXPECT_FALSE(window.guideWindow.open);
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(velmok::ui::panels::GuideWindow::kTitle));
}

}  // namespace
