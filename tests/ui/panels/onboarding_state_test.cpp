#include "ui/panels/onboarding_state.hpp"

#include "config_folder_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using velmok::test::ConfigFolderEnv;
using velmok::test::stderrOf;
using velmok::ui::dialogs::OnboardingState;
using velmok::ui::dialogs::persistTutorialCompleted;
using velmok::ui::dialogs::walkthroughShouldStart;

constexpr const char* kFile = OnboardingState::kFileName;

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(OnboardingState, WritesTwoSpaceIndentedObjectWithoutTrailingNewline) {
    ConfigFolderEnv env;
    EXPECT_TRUE(persistTutorialCompleted());
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kFile)), "{\n  \"tutorial_completed\": true\n}");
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

TEST(OnboardingState, UnusableConfigurationFolderWarnsOnceAndCarriesOn) {
    ConfigFolderEnv env;
    env.makeUnusable();
    bool starts = false;
    const std::string readLog = stderrOf([&] { starts = walkthroughShouldStart(); });
    EXPECT_TRUE(starts);
    EXPECT_EQ(lineCount(readLog), 1) << readLog;
    EXPECT_NE(readLog.find("[WARN][Onboarding]"), std::string::npos) << readLog;

    bool written = true;
    const std::string writeLog = stderrOf([&] { written = persistTutorialCompleted(); });
    EXPECT_FALSE(written);
    EXPECT_EQ(lineCount(writeLog), 1) << writeLog;
}

TEST(OnboardingState, AFailedSaveReportsFalseAndKeepsTheOldFile) {
    ConfigFolderEnv env;
    const auto blocker = env.root() / "file_not_folder";
    std::ofstream(blocker) << "x";
    OnboardingState done;
    done.tutorialCompleted = true;
    EXPECT_FALSE(done.saveToJson((blocker / kFile).string()));

    // A target that cannot be replaced (a folder) stays as it was.
    const auto folderTarget = env.root() / "taken";
    std::filesystem::create_directories(folderTarget / "inside");
    EXPECT_FALSE(done.saveToJson(folderTarget.string()));
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget / "inside"));
}

}  // namespace
