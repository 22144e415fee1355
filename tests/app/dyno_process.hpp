#pragma once

// Runs the velmok-dyno program as a child process with its standard output
// and standard error on separate pipes, so a test can wait for what the
// program printed (never for a fixed time) and then signal it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "fixtures/scratch_folder.hpp"
#include "fixtures/unprivileged_child.hpp"
#include <string>
#include <vector>

extern char** environ;

namespace velmok::testing {

class DynoProcess {
public:
    // Starts velmok-dyno with the arguments; `ok()` tells whether it started.
    // With `standardOutput` its standard output is that file (such as
    // /dev/full) instead of the pipe, opened with `standardOutputFlags`
    // (O_WRONLY | O_APPEND for the shell's ">>").
    // With `unprivileged` it runs as the ordinary user "nobody" (see
    // unprivileged_child.hpp), for cases about permissions root would ignore.
    // The program runs in a scratch folder of its own, so a file it should
    // not have made (one named after an option, say) is made there and
    // removed with it.
    explicit DynoProcess(const std::vector<std::string>& args, const std::string& standardOutput = {},
                         bool unprivileged = false, int standardOutputFlags = O_WRONLY) {
        std::filesystem::permissions(workingFolder_.path(), std::filesystem::perms::all);
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (standardOutput.empty()) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, standardOutput.c_str(), standardOutputFlags, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder_.path().c_str());
        const std::string folder = workingFolder_.path().string();
        const std::string program = std::string(VELMOK_BINARY_DIR) + "/bin/velmok-dyno";
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (unprivileged) {
            // Opened while still root: the build may lie in a folder the
            // unprivileged user cannot pass through, and executing through the
            // descriptor needs no path.
            const int programFd = ::open(program.c_str(), O_PATH | O_CLOEXEC);
            // After fork only async-signal-safe calls until exec.
            pid_ = programFd < 0 ? -1 : ::fork();
            if (pid_ == 0) {
                if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 || !dropRootInChild() ||
                    ::chdir(folder.c_str()) != 0) {
                    ::_exit(126);
                }
                ::fexecve(programFd, argv.data(), environ);
                ::_exit(127);
            }
            if (programFd >= 0) ::close(programFd);
        } else if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
    }
    ~DynoProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) ::close(outFd_);
        if (errFd_ >= 0) ::close(errFd_);
    }
    DynoProcess(const DynoProcess&) = delete;
    DynoProcess& operator=(const DynoProcess&) = delete;

    bool ok() const { return pid_ > 0; }

    // Reads until standard error holds a line containing `text`; false when
    // the program closed its output or the deadline passed first.
    bool waitForErrorLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto end = err_.rfind('\n');
            if (end != std::string::npos && err_.find(text) < end) return true;
            if (!pump(until)) return false;
        }
    }

    // As waitForErrorLine, for standard output.
    bool waitForOutputLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto end = out_.rfind('\n');
            if (end != std::string::npos && out_.find(text) < end) return true;
            if (!pump(until)) return false;
        }
    }

    pid_t pid() const { return pid_; }

    void signal(int sig) const {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Reads everything to the end and returns the exit status (128 + signal
    // for a program ended by a signal, -1 when it never started or hung).
    int finish(std::chrono::seconds limit = std::chrono::seconds(300)) {
        if (pid_ <= 0) return -1;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (pump(until)) {
        }
        if (std::chrono::steady_clock::now() >= until) ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        reaped_ = true;
        if (std::chrono::steady_clock::now() >= until) return -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Moves whatever is ready on either pipe into the buffers; false once
    // both pipes are closed or the deadline has passed.
    bool pump(std::chrono::steady_clock::time_point until) {
        std::vector<pollfd> fds;
        if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
        if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
        if (fds.empty()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) return false;
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            int& fd = p.fd == outFd_ ? outFd_ : errFd_;
            std::string& text = p.fd == outFd_ ? out_ : err_;
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    ScratchFolder workingFolder_{"velmok_cli_cwd"};
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool reaped_ = false;
    std::string out_, err_;
};

}  // namespace velmok::testing
