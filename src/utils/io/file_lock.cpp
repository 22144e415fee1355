#include "utils/io/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velmok::utils::io {

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return;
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
