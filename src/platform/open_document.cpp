#include "platform/open_document.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace velmok::platform {

namespace {

// Poll interval while waiting for the launcher's verdict: short against the
// verdict time, long enough not to spin.
constexpr std::chrono::milliseconds kPollInterval{10};

// Waits for `pid` up to `limit`. Returns 1 for a successful end, 0 for a
// failed one, -1 when it is still running.
int waitForVerdict(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 1 : 0;
        }
        if (done < 0 && errno != EINTR) return 0;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

bool openOne(const std::filesystem::path& path, const std::vector<std::string>& launcher,
             std::chrono::milliseconds verdictTime) {
    std::error_code ec;
    if (launcher.empty() || !std::filesystem::exists(path, ec)) return false;

    std::vector<std::string> args = launcher;
    args.push_back(path.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;

    const int verdict = waitForVerdict(pid, verdictTime);
    if (verdict < 0) {
        // Still running: the handler took the document. Reap it when it ends.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
    return verdict == 1;
}

std::future<bool> openOneAsync(const std::filesystem::path& path, std::vector<std::string> launcher,
                               std::chrono::milliseconds verdictTime) {
    return std::async(std::launch::async, [path, launcher = std::move(launcher), verdictTime] {
        return openOne(path, launcher, verdictTime);
    });
}

}  // namespace velmok::platform
