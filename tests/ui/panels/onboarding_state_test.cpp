/*
 * Runs the saved tutorial state through a scratch configuration folder and checks both directions:
 * what gets written, and what is decided from whatever is found there. Most tests plant a file
 * through ConfigFolderEnv, ask whether the walkthrough starts, and compare the answer, the notice
 * or the captured stderr text. Saving is checked for its exact bytes and for reporting false when
 * the target cannot be written. The environment object must exist before the state functions are
 * called, so it opens every test.
 */
#include "ui/panels/onboarding_state.hpp"

#include "config_folder_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using velmok::test::ConfigFolderEnv;
using velmok::test::stderrOf;
using velmok::ui::dialogs::OnboardingState;
using velmok::ui::dialogs::persistTutorialCompleted;
using velmok::ui::dialogs::walkthroughShouldStart;

constexpr const char* kFile = OnboardingState::kFileName;

// Counts newline characters, not lines of text: "a\nb" gives 1. One complete warning line
// therefore counts as 1.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(OnboardingState, WritesTwoSpaceIndentedObjectWithoutTrailingNewline) {
    ConfigFolderEnv env;
    EXPECT_TRUE(persistTutorialCompleted());
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kFile)), "{\n  \"tutorial_completed\": true\n}");
    // Reads back the file saved just above, so the writer's format and the reader's check are held
    // together.
    EXPECT_FALSE(walkthroughShouldStart());

    OnboardingState notDone;
    EXPECT_EQ(notDone.toJsonText(), "{\n  \"tutorial_completed\": false\n}");
}

TEST(OnboardingState, OnlyABooleanTrueInAnObjectCountsAsCompleted) {
    ConfigFolderEnv env;
    EXPECT_TRUE(walkthroughShouldStart()) << "no file";
    struct Case {
        const char* text;
        bool starts;
    };
    const Case cases[] = {
        {"{\"tutorial_completed\": true}", false},
        {"{\"tutorial_completed\": true, \"other\": 3}", false},
        {"{\"tutorial_completed\": false}", true},
        {"{}", true},
        {"[true]", true},
        {"true", true},
        {"{\"tutorial_completed\": \"true\"}", true},
        {"{\"tutorial_completed\": 1}", true},
        {"{\"tutorial_completed\": tru", true},
        {"not json at all", true},
        {"", true},
    };
    for (const Case& c : cases) {
        env.write(kFile, c.text);
        EXPECT_EQ(walkthroughShouldStart(), c.starts) << c.text;
    }
}

// A state file that is there but cannot be read at all was written before and
// could not be replaced: the tour stays away and the window says why. One
// that reads but is not understood starts the tour (finishing replaces it),
// also with a word. A link to a device is never written into.
TEST(OnboardingState, AFileThatCannotBeUsedIsSaidAndOnlyAnUnreadableOneKeepsTheTourAway) {
    ConfigFolderEnv env;
    const auto file = env.file(kFile);
    // The order matters: the symlink case comes last because the checks after the loop need its
    // link still in place.
    const struct {
        std::function<void()> make;
        bool starts;
        std::string noticeHas;  // empty: no notice
    } cases[] = {
        {[&] { env.write(kFile, "{\"tutorial_completed\": false}"); }, true, ""},
        {[&] { env.write(kFile, "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}"); }, true,
         "(not JSON: document nested deeper than 512 levels); the walkthrough starts"},
        {[&] {
             // resize_file needs an existing file, so a small one is written first and then
             // stretched to 17 MiB, one above the 16 MiB limit.
             env.write(kFile, "{}");
             std::filesystem::resize_file(file, 17u * 1024u * 1024u);
         },
         false, "(larger than the 16 MiB limit for files VELMOK reads); the walkthrough does not start by itself"},
        {[&] {
             // create_symlink throws when the path is already taken, so the previous case's file
             // goes first.
             std::filesystem::remove(file);
             std::filesystem::create_symlink("/dev/null", file);
         },
         false, "(a character device, not a regular file); the walkthrough does not start by itself"},
    };
    for (const auto& c : cases) {
        c.make();
        velmok::ui::dialogs::WalkthroughCheck check;
        stderrOf([&] { check = velmok::ui::dialogs::checkWalkthrough(); });
        EXPECT_EQ(check.start, c.starts) << c.noticeHas;
        // Searching for an empty string succeeds in any text, so the no-notice case needs its own
        // branch to prove anything.
        if (c.noticeHas.empty()) {
            EXPECT_TRUE(check.notice.empty()) << check.notice;
        } else {
            // rfind with position 0 can match at the very start alone, which makes this a prefix
            // test.
            EXPECT_EQ(check.notice.rfind("The walkthrough's state file " + file.string() + " could not be read ", 0),
                      0u)
                << check.notice;
            EXPECT_NE(check.notice.find(c.noticeHas), std::string::npos) << check.notice;
        }
    }
    EXPECT_FALSE(persistTutorialCompleted()) << "the link to /dev/null keeps nothing";
    // is_symlink looks at the link itself and does not follow it, so this fails if saving had
    // swapped the link for a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST(OnboardingState, UnusableConfigurationFolderWarnsOnceAndCarriesOn) {
    ConfigFolderEnv env;
    env.makeUnusable();
    bool starts = false;
    const std::string readLog = stderrOf([&] { starts = walkthroughShouldStart(); });
    EXPECT_TRUE(starts);
    EXPECT_EQ(lineCount(readLog), 1) << readLog;
    EXPECT_NE(readLog.find("[WARN][Onboarding]"), std::string::npos) << readLog;

    // Starts as the opposite of the expected result, so a call that never assigned it would fail
    // the test.
    bool written = true;
    const std::string writeLog = stderrOf([&] { written = persistTutorialCompleted(); });
    EXPECT_FALSE(written);
    EXPECT_EQ(lineCount(writeLog), 1) << writeLog;
}

TEST(OnboardingState, AFailedSaveReportsFalseAndKeepsTheOldFile) {
    ConfigFolderEnv env;
    const auto blocker = env.root() / "file_not_folder";
    // The temporary stream closes at the end of this statement, so a regular file already stands
    // where the save path below needs a folder.
    std::ofstream(blocker) << "x";
    OnboardingState done;
    done.tutorialCompleted = true;
    EXPECT_FALSE(done.saveToJson((blocker / kFile).string()));

    // A target that cannot be replaced (a folder) stays as it was.
    const auto folderTarget = env.root() / "taken";
    // The inner folder gives the last check something to find: it shows that the contents
    // survived, not just the name.
    std::filesystem::create_directories(folderTarget / "inside");
    EXPECT_FALSE(done.saveToJson(folderTarget.string()));
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget / "inside"));
}

}  // namespace
