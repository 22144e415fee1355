/*
 * Checks the decisions made before the GUI opens: mode from the command line, look from the stored
 * settings, palette from the theme index. These call the entry functions in-process; the last test
 * starts the built program and judges it by its output and exit code.
 */
#include "ui/shell/program_entry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "fixtures/imgui_headless.hpp"

namespace {

using velmok::ui::AccessibilitySettings;
using velmok::ui::Theme;
using namespace velmok::ui::program_entry;

TEST(ProgramEntry, OnlyNothingOrExactlySmokeIsAValidCommandLine) {
    struct Case {
        std::vector<const char*> argv;
        Mode mode;
    };
    // Matching is exact and case-sensitive, and a second argument is refused even when it repeats
    // a valid one.
    const std::vector<Case> cases = {
        {{"velmok-gui"}, Mode::Interactive},
        {{"velmok-gui", "--smoke"}, Mode::Smoke},
        {{"velmok-gui", "--SMOKE"}, Mode::Usage},
        {{"velmok-gui", "--smoke="}, Mode::Usage},
        {{"velmok-gui", "other"}, Mode::Usage},
        {{"velmok-gui", "--smoke", "--smoke"}, Mode::Usage},
        {{"velmok-gui", "--smoke", "x"}, Mode::Usage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modeFor(static_cast<int>(c.argv.size()), c.argv.data()), c.mode)
            << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }
}

TEST(ProgramEntry, StartupLookIsClampedTighterThanTheSettingsFile) {
    struct Case {
        float fontSize;
        float uiScale;
        float expectedFont;
        float expectedScale;
    };
    // The first case exceeds both limits, 20 and 1.5; the second and third lie within them and
    // must come back unaltered.
    for (const Case& c : {Case{24.0f, 2.0f, 20.0f, 1.5f}, Case{12.0f, 0.8f, 12.0f, 0.8f},
                          Case{16.0f, 1.2f, 16.0f, 1.2f}}) {
        AccessibilitySettings stored;
        stored.fontSize = c.fontSize;
        stored.uiScale = c.uiScale;
        // Settings that fail to load have tooltips on, so false shows that the stored choice is
        // carried over.
        stored.showTooltips = false;
        const auto typography = startupTypography(stored);
        EXPECT_FLOAT_EQ(typography.fontSize, c.expectedFont);
        EXPECT_FLOAT_EQ(typography.uiScale, c.expectedScale);
        EXPECT_FALSE(typography.showTooltips);
    }
}

TEST(ProgramEntry, ThemeIndexChoosesThePalette) {
    velmok::test::HeadlessImGui gui;
    const velmok::ui::TypographySettings typography;
    const auto sameAs = [](const velmok::ui::ThemePalette& expected) {
        const auto& now = Theme::currentPalette_;
        // A byte comparison takes in each colour without naming it, including colours added to the
        // palette later.
        return std::memcmp(&now, &expected, sizeof(expected)) == 0;
    };
    applyThemeIndex(1, typography);
    EXPECT_TRUE(sameAs(Theme::lightPalette()));
    applyThemeIndex(2, typography);
    EXPECT_TRUE(sameAs(Theme::highContrastPalette()));
    // Index 0 follows high contrast and so has to change the palette; 5 and -1 must be accepted
    // and give dark too.
    for (int other : {0, 5, -1}) {
        applyThemeIndex(other, typography);
        EXPECT_TRUE(sameAs(Theme::darkPalette())) << other;
    }
}

// The program itself refuses a bad command line before it opens anything.
TEST(ProgramEntry, TheProgramPrintsItsUsageAndExitsWithTwo) {
    const std::string gui = std::string(VELMOK_BINARY_DIR) + "/bin/velmok-gui";
    for (const char* args : {"--SMOKE", "--smoke extra", "help"}) {
        // Standard error is merged into the pipe, so the usage text is found on either stream, and
        // anything printed besides it breaks the exact comparison.
        const std::string command = gui + " " + args + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::array<char, 256> buffer{};
        std::string out;
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
        const int status = ::pclose(pipe);
        // The exit code can be read from the wait status only after a normal exit, so a crash
        // stops the test here.
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
        EXPECT_EQ(out, "Usage: velmok-gui [--smoke]\n") << args;
    }
}

}  // namespace
