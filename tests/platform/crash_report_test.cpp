#include "platform/crash_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A jump to an address no mapping covers, as through a bad function pointer.
void callBadFunctionPointer() {
    volatile std::uintptr_t address = 0x10;
    reinterpret_cast<void (*)()>(address)();
}

// Recursion with large frames that only a full stack stops; the use after
// the call keeps it from becoming a loop.
volatile int gNeverReached = -1;
[[gnu::noinline]] int runOffTheStack(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == gNeverReached) return 0;
    return runOffTheStack(depth + 1) + frame[0];
}

// Runs the body on a thread set up as the simulation worker is.
void onWorker(const std::function<void()>& body) {
    std::thread([&] {
        const velmok::platform::ThreadCrashStack crashStack;
        body();
    }).join();
}

struct Crash {
    pid_t child = 0;
    int status = 0;
    std::string report;
    std::string standardError;
};

// A child installs the handler with its state folder in the scratch folder,
// runs the body and should die of the signal; the parent reads what it left.
Crash crashInChild(const fs::path& root, const std::function<void()>& body) {
    const fs::path errFile = root / "stderr.txt";
    Crash crash;
    crash.child = ::fork();
    if (crash.child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setenv("XDG_STATE_HOME", root.c_str(), 1);
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        if (velmok::platform::installCrashHandler().empty()) ::_exit(10);
        body();
        ::_exit(11);  // not reached: the handler re-raises with the default action
    }
    if (crash.child < 0 || ::waitpid(crash.child, &crash.status, 0) != crash.child) return crash;
    crash.report = readFile(root / "VELMOK" / "crashes" / ("velmok_" + std::to_string(crash.child) + ".txt"));
    crash.standardError = readFile(errFile);
    return crash;
}

// Whatever the crash, on whichever thread: the report's header, the note on
// standard error naming it, and the child dead of the signal.
TEST(CrashReport, EveryCrashLeavesTheNoteAndAReport) {
    const struct {
        const char* name;
        int signal;
        bool onWorker;
        std::function<void()> body;
    } cases[] = {
        {"raised SIGSEGV", SIGSEGV, false, [] { ::raise(SIGSEGV); }},
        {"raised SIGABRT", SIGABRT, false, [] { ::raise(SIGABRT); }},
        {"bad function pointer", SIGSEGV, false, callBadFunctionPointer},
        {"bad function pointer on a worker", SIGSEGV, true, [] { onWorker(callBadFunctionPointer); }},
        {"worker stack overflow", SIGSEGV, true, [] { onWorker([] { runOffTheStack(0); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velmok::testing::ScratchFolder root("velmok_crash");
        const Crash crash = crashInChild(root.path(), c.body);
        ASSERT_GT(crash.child, 0);
        ASSERT_TRUE(WIFSIGNALED(crash.status)) << "exit status " << WEXITSTATUS(crash.status);
        EXPECT_EQ(WTERMSIG(crash.status), c.signal);

        const fs::path report = root / "VELMOK" / "crashes" / ("velmok_" + std::to_string(crash.child) + ".txt");
        EXPECT_EQ(crash.report.rfind("VELMOK crash report\nsignal: " + std::to_string(c.signal) + " ", 0), 0u)
            << crash.report;
        EXPECT_NE(crash.report.find("\nbacktrace:\n"), std::string::npos) << crash.report;
        // The main thread's id is the process id; a worker's is not.
        const std::string mainThread = "\nthread id: " + std::to_string(crash.child) + "\n";
        EXPECT_EQ(crash.report.find(mainThread) == std::string::npos, c.onWorker) << crash.report;
        EXPECT_NE(crash.standardError.find("\nVELMOK crashed. A crash report was written to:\n  " + report.string() +
                                           "\nNothing was transmitted. You may send that file to the developers.\n"),
                  std::string::npos)
            << crash.standardError;
    }
}

// A crash folder that cannot be made (a file where its parent folder should
// be, which stops root too): the note says where no report could be written,
// and the process still dies of its signal.
TEST(CrashReport, AFolderThatCannotBeWrittenIsNamedInTheNote) {
    velmok::testing::ScratchFolder root("velmok_crash_blocked");
    root.write("VELMOK", "a file, not a folder");
    const Crash crash = crashInChild(root.path(), [] { ::raise(SIGSEGV); });
    ASSERT_GT(crash.child, 0);
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << "exit status " << WEXITSTATUS(crash.status);
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    const fs::path report = root / "VELMOK" / "crashes" / ("velmok_" + std::to_string(crash.child) + ".txt");
    EXPECT_NE(crash.standardError.find("\nVELMOK crashed. No crash report could be written to:\n  " + report.string() +
                                       " (errno=" + std::to_string(ENOTDIR) + ")\n"),
              std::string::npos)
        << crash.standardError;
}

// The stack a thread brings for the handler is its own while the object
// lives, and the thread's earlier state comes back afterwards.
TEST(CrashReport, AThreadsCrashStackIsItsOwnWhileItLives) {
    std::thread([] {
        stack_t before{};
        ASSERT_EQ(::sigaltstack(nullptr, &before), 0);
        {
            const velmok::platform::ThreadCrashStack crashStack;
            stack_t during{};
            ASSERT_EQ(::sigaltstack(nullptr, &during), 0);
            EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
            EXPECT_NE(during.ss_sp, before.ss_sp);
            EXPECT_GE(during.ss_size, static_cast<std::size_t>(MINSIGSTKSZ));
        }
        stack_t after{};
        ASSERT_EQ(::sigaltstack(nullptr, &after), 0);
        EXPECT_EQ(after.ss_flags, before.ss_flags);
        if ((before.ss_flags & SS_DISABLE) == 0) {
            EXPECT_EQ(after.ss_sp, before.ss_sp);
        }
    }).join();
}

// A start that never crashes leaves no trace on disk: the report's folders,
// in the state folder or (with no home known) in the working folder, are made
// by the crash itself. The first case crashes and must still find them made.
TEST(CrashReport, TheReportsFoldersAreMadeOnlyByACrash) {
    for (const bool crashes : {true, false}) {
        SCOPED_TRACE(crashes ? "crash" : "clean exit");
        velmok::testing::ScratchFolder root("velmok_crash_folders");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::unsetenv("XDG_STATE_HOME");
            ::unsetenv("HOME");
            if (::chdir(root.path().c_str()) != 0) ::_exit(12);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            if (velmok::platform::installCrashHandler().empty()) ::_exit(10);
            if (crashes) ::raise(SIGSEGV);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const fs::path report = root / "VELMOK" / "crashes" / ("velmok_" + std::to_string(child) + ".txt");
        if (crashes) {
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_TRUE(fs::exists(report));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_FALSE(fs::exists(root / "VELMOK"));
        }
    }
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
