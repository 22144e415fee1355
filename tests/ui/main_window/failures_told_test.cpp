// Failures of the window's own files that the user is told about: a parts
// catalogue another program holds locked, and a walkthrough ending that
// cannot be recorded.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "database/catalogue_test_support.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "ui/panels/rendered_text.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;

// The frame's text on one line, so a wrapped message reads whole.
std::string frameTextOnOneLine(const velmok::test::RenderedText& shown) {
    std::string text = shown.text();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Another program holds the catalogue in a write transaction while the
// window starts: the browser says why it is empty, and lists the parts once
// the lock is gone, by Retry or by the next open of a category.
TEST(FailuresTold, ALockedCatalogueIsSaidAndReadAgainOnceFree) {
    velmok::test::MainWindowHome home("velmok_locked_catalogue");
    const fs::path file = home.root() / "velmok.db";
    velmok::database::testing::writeDatabaseFile(file, velmok::database::testing::seedSql());
    velmok::database::DatabaseProbe probe;
    probe.path = file;
    probe.status = velmok::database::kProbeUsable;

    for (const bool byRetry : {true, false}) {
        SCOPED_TRACE(byRetry ? "Retry" : "opening a category");
        auto holder = std::make_unique<velmok::database::Database>(file.string());
        velmok::database::testing::execScript(*holder, "BEGIN EXCLUSIVE; UPDATE manufacturers SET name = name;");
        HeadlessImGui gui(ImVec2(1920, 1080));
        MainWindow window(probe);
        ASSERT_TRUE(window.partsSelectionPanel);
        auto& parts = *window.partsSelectionPanel;
        EXPECT_NE(parts.catalogueProblem.find("database is locked"), std::string::npos) << parts.catalogueProblem;
        EXPECT_TRUE(parts.partsByCategory.empty() || parts.partsByCategory.begin()->second.empty());
        window.walkthroughTutorial->active = false;
        window.onboardingChecked = true;
        const velmok::test::RenderedText shown([&] { window.render(); });
        gui.frames(3, shown.drawer());
        EXPECT_NE(frameTextOnOneLine(shown).find("database is locked"), std::string::npos) << shown.text();

        velmok::database::testing::execScript(*holder, "COMMIT;");
        holder.reset();
        if (byRetry) {
            ASSERT_TRUE(gui.click(
                HeadlessImGui::itemId("Parts Selection", {"PartsSelectionPanel", "Retry"}), shown.drawer()));
        } else {
            parts.showCategory("ENGINES");
        }
        EXPECT_TRUE(parts.catalogueProblem.empty()) << parts.catalogueProblem;
        EXPECT_EQ(parts.partsByCategory.size(), 9u);
        EXPECT_FALSE(parts.manufacturerNames.empty());
        parts.showCategory("ENGINES");
        EXPECT_FALSE(parts.currentList.empty());
        gui.frames(2, shown.drawer());
        EXPECT_EQ(frameTextOnOneLine(shown).find("database is locked"), std::string::npos);
    }
}

// Skip with a configuration folder the user may not write in: the tour
// ends, and the window says it will come back and why. Root writes in any
// folder, so the window runs in a child that has given up root.
TEST(FailuresTold, ASkipThatCannotBeRecordedIsSaid) {
    velmok::test::MainWindowHome home("velmok_skip_read_only");
    const fs::path folder = home.configHome() / "VELMOK";
    fs::create_directories(folder);
    fs::permissions(home.root(), fs::perms::all);
    fs::permissions(home.configHome(), fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        HeadlessImGui gui(ImVec2(1600, 900));
        MainWindow window(velmok::test::noCatalogue());
        const auto draw = [&] { window.render(); };
        gui.frames(3, draw);
        if (!window.walkthroughTutorial->active) ::_exit(3);
        gui.click(HeadlessImGui::itemId(velmok::ui::dialogs::WalkthroughTutorial::kCalloutWindow, {"Skip"}), draw);
        gui.frames(3, draw);
        if (window.walkthroughTutorial->active) ::_exit(4);
        if (window.messageTitle != "Walkthrough Not Saved" ||
            window.messageBody.find((folder / "onboarding_state.json").string()) == std::string::npos ||
            window.messageBody.find("Permission denied") == std::string::npos) {
            ::_exit(5);
        }
        if (!HeadlessImGui::windowShown("Walkthrough Not Saved###VelmokMessageModal")) ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: could not give up root; 3: no walkthrough; 4: Skip did not end it; 5: nothing said; 6: not shown";
    EXPECT_FALSE(fs::exists(folder / "onboarding_state.json"));
}

}  // namespace
