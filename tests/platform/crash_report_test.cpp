#include "platform/crash_report.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child installs the handler with its state folder in a temporary folder and
// crashes; the parent reads what it left.
TEST(CrashReport, AChildThatCrashesLeavesAReportAndDiesOfItsSignal) {
    std::string pattern = (fs::temp_directory_path() / "velmok_crash_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path errFile = root / "stderr.txt";

    for (int signal : {SIGSEGV, SIGABRT}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_STATE_HOME", root.c_str(), 1);
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            const std::string path = velmok::platform::installCrashHandler();
            if (path.empty()) ::_exit(10);
            ::raise(signal);
            ::_exit(11);  // not reached: the handler re-raises with the default action
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);

        const fs::path report =
            root / "VELMOK" / "crashes" / ("velmok_" + std::to_string(child) + ".txt");
        const std::string text = readFile(report);
        EXPECT_NE(text.find("signal: " + std::to_string(signal)), std::string::npos) << text;
        EXPECT_NE(text.find("thread id: "), std::string::npos);
        EXPECT_NE(text.find("backtrace:\n"), std::string::npos);
        const std::string note = readFile(errFile);
        EXPECT_NE(note.find("VELMOK crashed. A diagnostic minidump was written to:\n  " +
                            report.string() + "\nNothing was transmitted."),
                  std::string::npos)
            << note;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST(CrashReport, ThePathFollowsTheStateFolderConvention) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(velmok::platform::crashReportPath(),
              "/somewhere/state/VELMOK/crashes/velmok_" + std::to_string(::getpid()) + ".txt");
    // A relative value is not a state folder; the home folder's is used.
    ::setenv("XDG_STATE_HOME", "relative", 1);
    EXPECT_EQ(velmok::platform::crashReportPath().find("relative"), std::string::npos);
    if (saved) ::setenv("XDG_STATE_HOME", keep.c_str(), 1); else ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
