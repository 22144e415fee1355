/*
 * Checks how the platform helpers pick the configuration folder from environment variables and the
 * data folder from a list of candidate places, plus the program's own path and version text. The
 * folder tests share a fixture that gives each of them empty folder variables and an empty working
 * directory, because both lookups read such process-wide state. Tests then set variables or create
 * folders below root_ and compare the answer with the path expected. Since environment and working
 * directory belong to the whole process, SetUp and TearDown must bracket each test, and these
 * tests cannot run on parallel threads of one process.
 */
#include "platform/executable_path.hpp"
#include "platform/folders.hpp"
#include "platform/version.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velmok::platform::findDataDir;
using velmok::platform::getConfigDir;
using velmok::platform::detail::findDataDirFor;

// Gives each test its own temporary folder as working directory and restores the
// folder variables and the working directory afterwards.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // saved_ is filled in the order of kVariables and TearDown pairs the two by index, so an
        // unset variable needs its nullopt entry to keep the positions aligned.
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        oldCwd_ = fs::current_path();
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for successive tests within one process.
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("velmok_folders_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(root_ / "cwd");
        fs::current_path(root_ / "cwd");
    }
    void TearDown() override {
        // Leaving the temporary folder comes before its removal; otherwise the process would stand
        // in a deleted directory and the next SetUp would fail when it asks for the current path.
        fs::current_path(oldCwd_);
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kVariables[i]);
            }
        }
        fs::remove_all(root_);
    }
    static void set(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }

    // A further variable that the folder lookup reads has to be added here, or the developer's
    // real environment would leak into the results.
    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "HOME", "APPDATA"};
    std::vector<std::optional<std::string>> saved_;
    fs::path oldCwd_;
    fs::path root_;
};

TEST_F(FoldersTest, ConfigFolderChoiceAndCreation) {
    struct Case {
        const char* what;
        // nullopt leaves the variable unset, an empty string sets it to empty, a leading '@'
        // passes the rest on literally, and other text is taken below root_. So "@relative" sets
        // XDG_CONFIG_HOME to "relative", while "xdg" gives root_/xdg.
        std::optional<std::string> xdg, home, appData;
        std::string expected;  // relative to the test's root folder
    };
    const Case cases[] = {
        {"desktop configuration folder first", "xdg", "home", "appdata", "xdg/VELMOK"},
        {"home's .config, created with its parents", std::nullopt, "home", "appdata", "home/.config/VELMOK"},
        {"relative XDG folder is ignored", "@relative", "home", std::nullopt, "home/.config/VELMOK"},
        {"empty variables count as unset", "", "", "appdata", "appdata/VELMOK"},
        {"application-data variable last", std::nullopt, std::nullopt, "appdata", "appdata/VELMOK"},
    };
    for (const Case& c : cases) {
        // Starts each case from unset variables, since put() returns without touching the
        // environment for nullopt and the previous case's value would remain.
        for (const char* name : kVariables) {
            ::unsetenv(name);
        }
        auto put = [&](const char* name, const std::optional<std::string>& v) {
            if (!v) {
                return;
            }
            // Handled before the general branch, where joining an empty text to root_ would set
            // the variable to the test's root folder instead of to nothing.
            if (v->empty()) {
                ::setenv(name, "", 1);
            } else if ((*v)[0] == '@') {
                ::setenv(name, v->c_str() + 1, 1);
            } else {
                set(name, root_ / *v);
            }
        };
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        put("APPDATA", c.appData);
        const std::string dir = getConfigDir();
        EXPECT_EQ(fs::path(dir), root_ / c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(dir)) << c.what;
        EXPECT_EQ(getConfigDir(), dir) << c.what;  // an existing folder is fine
    }
}

TEST_F(FoldersTest, NoKnownFolderFallsBackWithoutCreating) {
    // SetUp has unset all three variables, so no base folder is known and the relative fallback
    // comes back.
    EXPECT_EQ(getConfigDir(), "./velmok_config");
    EXPECT_FALSE(fs::exists(root_ / "cwd" / "velmok_config"));
}

TEST_F(FoldersTest, UncreatableFolderThrows) {
    // The temporary stream closes at the end of the statement, leaving a regular file. No folder
    // can be created below a file, not even by root, so the failure doesn't depend on permissions.
    std::ofstream(root_ / "plainfile") << "x";
    set("APPDATA", root_ / "plainfile");
    EXPECT_THROW(getConfigDir(), fs::filesystem_error);
}

// The candidates are created from the lowest priority to the highest, so each new folder must win
// over those already there. Creating them in another order would hide a wrong precedence.
TEST_F(FoldersTest, DataFolderCandidatesInOrder) {
    const fs::path exe = root_ / "install" / "bin" / "velmok-gui";
    const fs::path source = root_ / "checkout" / "data";
    fs::create_directories(exe.parent_path());
    // The examples subfolder is what makes a folder count as data; a bare data folder is passed
    // over further down.
    const auto makeData = [](const fs::path& dir) { fs::create_directories(dir / "examples"); };
    EXPECT_EQ(findDataDirFor(exe, source), fs::path("data"));  // nothing exists: relative fallback
    EXPECT_EQ(findDataDirFor(std::nullopt), fs::path("data"));

    // The catalogue's build output beside the program folder is not the data.
    fs::create_directories(root_ / "install" / "data" / "catalogue");
    EXPECT_EQ(findDataDirFor(exe), fs::path("data"));
    makeData(source);
    EXPECT_EQ(findDataDirFor(exe, source), source);  // the build tree's source data, last
    // Without an executable path the install folders cannot be derived, but the source folder
    // passed in still counts.
    EXPECT_EQ(findDataDirFor(std::nullopt, source), source);
    makeData(root_ / "install" / "share" / "velmok" / "data");
    EXPECT_EQ(findDataDirFor(exe, source), root_ / "install" / "share" / "velmok" / "data");  // installed
    makeData(root_ / "install" / "data");
    EXPECT_EQ(findDataDirFor(exe, source), root_ / "install" / "data");  // executable's parent folder
    makeData(root_ / "install" / "bin" / "data");
    EXPECT_EQ(findDataDirFor(exe, source), root_ / "install" / "bin" / "data");  // beside the executable
    EXPECT_EQ(findDataDirFor(std::nullopt), fs::path("data"));

    std::ofstream(root_ / "cwd" / "data") << "not a folder";
    EXPECT_EQ(findDataDirFor(exe), root_ / "install" / "bin" / "data");  // a regular file is skipped
    fs::remove(root_ / "cwd" / "data");
    fs::create_directory(root_ / "cwd" / "data");
    EXPECT_EQ(findDataDirFor(exe), root_ / "install" / "bin" / "data");  // a folder without examples too
    fs::create_directory(root_ / "cwd" / "data" / "examples");
    EXPECT_EQ(findDataDirFor(exe, source), fs::path("data"));  // working directory wins
    EXPECT_EQ(findDataDir(), fs::path("data"));
}

// This test program lies in the build tree's program folder, which also holds
// build/data (the catalogue's output): from any other working folder the
// source tree's data and its documentation beside it are found.
TEST_F(FoldersTest, BuildTreeProgramFindsTheSourceData) {
    const fs::path data = findDataDir();
    // Compares the folders themselves rather than their spelling, so symbolic links or ".." parts
    // in the found path do no harm.
    EXPECT_TRUE(fs::equivalent(data, fs::path(VELMOK_SOURCE_DIR) / "data")) << data;
    EXPECT_TRUE(fs::is_regular_file(data / "examples" / "honda_k20a.json"));
    EXPECT_TRUE(fs::is_regular_file(data.parent_path() / "docs" / "user_guide" / "README.md"));
}

TEST(ExecutablePath, NamesThisProgram) {
    const auto exe = velmok::platform::getExecutablePath();
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_TRUE(fs::is_regular_file(*exe));
    EXPECT_EQ(velmok::platform::getExecutableDir(), exe->parent_path());
}

// The text is compared whole, so a version change has to be made here as well.
TEST(Version, Text) { EXPECT_EQ(velmok::utils::getVersionString(), "0.1.0-alpha"); }

}  // namespace
