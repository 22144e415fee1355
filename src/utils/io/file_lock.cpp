#include "utils/io/file_lock.hpp"

#include "utils/io/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

namespace velmok::utils::io {

FileLock::FileLock(const std::string& guardedPath, std::chrono::milliseconds wait) {
    int linkError = 0;
    const std::filesystem::path guarded = finalName(guardedPath, linkError);
    // A loop of links: the file itself cannot be written either, and says so.
    lockPath_ = (guarded.empty() ? guardedPath : guarded.string()) + ".lock";
    fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        error_ = errno;
        // An existing lock file this user may only read locks as well; a pipe
        // of that name must not block the open.
        fd_ = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        error_ = 0;
    }
    // flock has no time limit of its own: ask without blocking, and between
    // tries give the holder a moment (it holds the lock for one short read
    // and write).
    constexpr auto kBetweenTries = std::chrono::milliseconds(2);
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            error_ = errno;
            return;
        }
        if (std::chrono::steady_clock::now() >= until) {
            busy_ = true;
            return;
        }
        std::this_thread::sleep_for(kBetweenTries);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        // Closing the descriptor drops the lock.
        ::close(fd_);
    }
}

}  // namespace velmok::utils::io
