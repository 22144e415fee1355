/*
 * Checks how the GUI program starts: which mode a command line selects, how stored settings become
 * the startup look, and what the catalogue probe prints. Most cases call the entry functions
 * directly with tables of inputs. One launches the built program through a shell, and another
 * scans the shell sources for includes that point upwards. The theme cases go through the static
 * palette in Theme, so each call to applyThemeIndex replaces what the one before it left.
 */
#include "ui/program_entry.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "fixtures/imgui_headless.hpp"
#include "fixtures/scratch_folder.hpp"

namespace {

using velmok::ui::AccessibilitySettings;
using velmok::ui::Theme;
using namespace velmok::ui::program_entry;

TEST(ProgramEntry, OnlyNothingOrExactlySmokeIsAValidCommandLine) {
    struct Case {
        std::vector<const char*> argv;
        Mode mode;
    };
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
        // The argv vectors end without the null pointer that main would receive, so modeFor has to
        // rely on the count it is given.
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
    // A stored 24 and 2.0 come out as 20 and 1.5, while values already inside the tighter limits
    // pass through unchanged.
    for (const Case& c : {Case{24.0f, 2.0f, 20.0f, 1.5f}, Case{12.0f, 0.8f, 12.0f, 0.8f},
                          Case{16.0f, 1.2f, 16.0f, 1.2f}}) {
        AccessibilitySettings stored;
        stored.fontSize = c.fontSize;
        stored.uiScale = c.uiScale;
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
        // The comparison covers the whole palette byte for byte, so one differing colour is enough
        // to fail. Padding inside ThemePalette would be compared as well.
        return std::memcmp(&now, &expected, sizeof(expected)) == 0;
    };
    applyThemeIndex(1, typography);
    EXPECT_TRUE(sameAs(Theme::lightPalette()));
    applyThemeIndex(2, typography);
    EXPECT_TRUE(sameAs(Theme::highContrastPalette()));
    // The high contrast palette is still active here, so index 0 has to switch it; indices outside
    // the known ones fall back to dark as well.
    for (int other : {0, 5, -1}) {
        applyThemeIndex(other, typography);
        EXPECT_TRUE(sameAs(Theme::darkPalette())) << other;
    }
}

// The program itself refuses a bad command line before it opens anything.
TEST(ProgramEntry, TheProgramPrintsItsUsageAndExitsWithTwo) {
    const std::string gui = std::string(VELMOK_BINARY_DIR) + "/bin/velmok-gui";
    for (const char* args : {"--SMOKE", "--smoke extra", "help"}) {
        // The shell splits the arguments, so "--smoke extra" arrives as two, and 2>&1 lets the
        // pipe carry both output streams.
        const std::string command = gui + " " + args + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::array<char, 256> buffer{};
        std::string out;
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
        // pclose returns a wait status, not an exit code. WIFEXITED must hold before WEXITSTATUS
        // means anything; a program killed by a signal stops the test there.
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
        EXPECT_EQ(out, "Usage: velmok-gui [--smoke]\n") << args;
    }
}

// A catalogue whose pages were overwritten after it was written: it still
// answers the version query, and SQLite's integrity verdict spans two lines.
std::filesystem::path damagedCatalogue(const velmok::testing::ScratchFolder& scratch) {
    const auto file = scratch / "velmok.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE schema_version(version INTEGER); INSERT INTO schema_version VALUES (2);"
        "CREATE TABLE parts(id INTEGER PRIMARY KEY, name TEXT); BEGIN;";
    // All rows go into one transaction, which avoids a commit per insert, and they push the file
    // far beyond the part that is left intact below.
    for (int i = 0; i < 3000; ++i) sql += "INSERT INTO parts(name) VALUES ('part number " + std::to_string(i) + "');";
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::streamoff>(std::filesystem::file_size(file));
    // With SQLite's default 4096-byte pages, offset 8192 is where page 3 begins. The schema on
    // page 1 and schema_version on page 2 stay readable, while every seventh byte after them is
    // overwritten.
    for (std::streamoff at = 8192; at < size; at += 7) {
        bytes.seekp(at);
        bytes.put(static_cast<char>(0xA5));
    }
    // The stream is flushed and closed as the function returns, so the caller probes the damaged
    // bytes.
    return file;
}

// Where the catalogue cannot be used the warning goes to standard error, each
// line whole: the probe's message holds no line break of its own.
TEST(ProgramEntry, TheCatalogueWarningIsOneLineOnStandardError) {
    velmok::testing::ScratchFolder scratch("velmok_entry_catalogue");
    const auto damaged = velmok::database::probeDatabase(damagedCatalogue(scratch));
    const auto missing = velmok::database::probeDatabase(scratch / "absent.db");
    for (const auto& probe : {damaged, missing}) {
        SCOPED_TRACE(probe.message);
        ASSERT_NE(probe.status, velmok::database::kProbeUsable);
        std::ostringstream out, err;
        printCatalogueVerdict(probe, out, err);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "Warning: " + probe.message + "\nParts selection will be unavailable.\n");
        EXPECT_EQ(probe.message.find('\n'), std::string::npos);
    }
    // Shows that the damaged file got as far as the integrity check instead of being rejected
    // earlier, for example while opening.
    EXPECT_NE(damaged.message.find("integrity check failed: "), std::string::npos) << damaged.message;

    // A hand-filled probe is enough for the usable branch, since printCatalogueVerdict gets the
    // status and path from it; no such file has to exist.
    velmok::database::DatabaseProbe usable;
    usable.status = velmok::database::kProbeUsable;
    usable.path = "/opt/velmok/velmok.db";
    std::ostringstream out, err;
    printCatalogueVerdict(usable, out, err);
    EXPECT_EQ(out.str(), "Using database: /opt/velmok/velmok.db\n");
    EXPECT_EQ(err.str(), "");
}

// The shell (window, contexts, themes) sits below the main window and the
// panels: none of its files reaches up to them.
TEST(ProgramEntry, TheShellIncludesNothingAboveIt) {
    const std::regex upward(R"(#include\s*"ui/(main_window|panels|parts)/)");
    const auto shell = std::filesystem::path(VELMOK_SOURCE_DIR) / "src" / "ui" / "shell";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shell)) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            EXPECT_FALSE(std::regex_search(line, upward)) << entry.path().filename().string() << ": " << line;
        }
        ++files;
    }
    // Without this an empty folder would pass, because the loop would have found nothing to object
    // to.
    EXPECT_GT(files, 0);
}

}  // namespace
