#include "utils/io/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "utils/io/blocking_wait.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmok::utils::io {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// "a named pipe, not a regular file": read inside a caller's parentheses
// without nesting a second pair.
std::string notRegular(mode_t mode) {
    const std::string kind = kindOf(mode);
    return kind == "not a file" ? kind : kind + ", not a regular file";
}

RegularFileRead failed(RegularFileRead::Status status, int error, std::string problem) {
    RegularFileRead result;
    result.status = status;
    result.error = error;
    result.problem = std::move(problem);
    return result;
}

// Opens a named pipe for reading. Opened as readers usually open one, it
// would wait for a writer without a word; so it is opened without waiting
// and looked into first: data, or a writer that has not written yet, and the
// reading goes on; no writer at all, and the wait is said, then made (an
// interrupt may end it). What the first look read is left in `head`.
int openPipeForReading(const std::string& path, std::string& head) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fd;
    char buffer[4096];
    ssize_t n = -1;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) head.assign(buffer, static_cast<std::size_t>(n));
    if (n == 0) {
        // Nothing to read and no writer: wait for one. The descriptor held
        // meanwhile is a reader of the same pipe, so a writer that comes
        // opens at once and the blocking open below returns with it.
        constexpr const char* kWhy = "a named pipe with no writer";
        const BlockingWait wait(cancelledWaitMessage(path, kWhy));
        announceWait(path, kWhy);
        int waited = -1;
        do {
            waited = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (waited < 0 && errno == EINTR);
        const int error = errno;
        ::close(fd);
        errno = error;
        return waited;
    }
    if (n < 0 && errno != EAGAIN) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

RegularFileRead tooLarge() { return failed(RegularFileRead::Status::TooLarge, EFBIG, tooLargeReason()); }

// Opens `path` and reads it up to `limit` bytes; `streams` lets a pipe or a
// character device through.
RegularFileRead readUpTo(const std::string& path, std::size_t limit, bool streams) {
    // Without O_NONBLOCK a pipe with no writer would hold the open forever;
    // a stream that is wanted is opened as any reader would open it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (streams ? 0 : O_NONBLOCK);
    int fd = -1;
    // What a pipe's writer had sent when the pipe was first looked at.
    std::string head;
    struct stat named {};
    if (streams && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
        fd = openPipeForReading(path, head);
    } else {
        do {
            fd = ::open(path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return failed(RegularFileRead::Status::Missing, error, {});
        return failed(RegularFileRead::Status::CannotOpen, error, std::string("cannot open: ") + std::strerror(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(RegularFileRead::Status::ReadFailed, error, std::string("cannot read: ") + std::strerror(error));
    }
    const bool regular = S_ISREG(info.st_mode);
    if (!regular && !(streams && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))) {
        ::close(fd);
        // A folder opens, but reading it fails as "Is a directory".
        return failed(RegularFileRead::Status::NotRegular, S_ISDIR(info.st_mode) ? EISDIR : 0,
                      notRegular(info.st_mode));
    }
    // The size a regular file states is enough to refuse it unread.
    if (regular && static_cast<unsigned long long>(info.st_size) > limit) {
        ::close(fd);
        return tooLarge();
    }
    RegularFileRead result;
    // A stream's reads wait for what its other end sends.
    std::optional<BlockingWait> wait;
    if (!regular) {
        wait.emplace(cancelledWaitMessage(
            path, S_ISFIFO(info.st_mode) ? "its writer is not writing" : "the device sends nothing"));
    }
    // Read straight into the text, sized from the file's stated size (one
    // byte over, so the read that finds the end needs no more room): a file of many
    // megabytes is neither copied through a small buffer nor regrown.
    std::size_t used = head.size();
    const std::size_t stated = regular ? static_cast<std::size_t>(info.st_size) + 1 : 0;
    std::size_t room = std::min(std::max({stated, std::size_t{16384}, used}), limit + 1);
    result.content = std::move(head);
    for (;;) {
        if (used == room) room = std::min(room * 2, limit + 1);
        if (result.content.size() < room) result.content.resize(room);
        const ssize_t n = ::read(fd, result.content.data() + used, room - used);
        if (n > 0) {
            used += static_cast<std::size_t>(n);
            // A file that grows while it is read, or a stream, stops at the limit.
            if (used > limit) {
                ::close(fd);
                return tooLarge();
            }
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return failed(RegularFileRead::Status::ReadFailed, error, std::string("cannot read: ") + std::strerror(error));
    }
    ::close(fd);
    result.content.resize(used);
    result.status = RegularFileRead::Status::Read;
    return result;
}

}  // namespace

std::string tooLargeReason() { return std::string("larger than the ") + kMaxReadText + " limit for files VELMOK reads"; }

RegularFileRead readRegularFile(const std::string& path, std::size_t limit) { return readUpTo(path, limit, false); }

RegularFileRead readFileUpTo(const std::string& path, std::size_t limit) { return readUpTo(path, limit, true); }

std::string nonRegularKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return S_ISREG(info.st_mode) ? std::string() : std::string(kindOf(info.st_mode));
}

}  // namespace velmok::utils::io
