#include "utils/io/atomic_file.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "utils/io/blocking_wait.hpp"

namespace velmok::utils::io {

namespace fs = std::filesystem;

namespace {

AtomicWriteResult failure(int error, const char* step, std::string refusal = {}) {
    return {false, error, step, std::move(refusal)};
}

AtomicWriteResult success() { return {true, 0, "", {}}; }

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Permission bits a new file gets from the process's umask, read without
// changing it (setting the umask to read it would race with other threads).
mode_t newFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (...) {
            }
            break;
        }
    }
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

int writeDenied(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return 0;
    return errno;
}

std::string describeErrno(int error) {
    if (error == 0) {
        return "unknown reason";
    }
    std::string text = "errno=" + std::to_string(error);
    const char* description = std::strerror(error);
    if (description != nullptr && *description != '\0') {
        text += ": ";
        text += description;
    }
    return text;
}

namespace {

// Holds SIGPIPE back from this thread while alive, so a pipe whose reader
// quits fails the write with EPIPE instead of ending the program; a SIGPIPE
// raised meanwhile is taken off again, one that was already waiting is left.
// Only this thread's mask changes, and only for the write.
class SigpipeHeld {
public:
    SigpipeHeld() {
        ::sigemptyset(&pipeOnly_);
        ::sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        ::sigemptyset(&pending);
        ::sigpending(&pending);
        wasPending_ = ::sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
    }
    ~SigpipeHeld() {
        sigset_t pending;
        ::sigemptyset(&pending);
        if (!wasPending_ && ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            ::sigtimedwait(&pipeOnly_, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipeOnly_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

// Follows symbolic links to the name they finally lead to, which may not
// exist yet; relative targets count from the link's own folder.
bool followLinks(fs::path& target, int& error) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            error = ec.value();
            return false;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    error = ELOOP;
    return false;
}

}  // namespace

fs::path finalName(const std::string& path, int& error) {
    std::error_code ec;
    fs::path target = fs::absolute(path, ec);
    if (ec) {
        error = ec.value();
        return {};
    }
    if (!followLinks(target, error)) return {};
    // What is left is no link: resolving its folders cannot lead elsewhere.
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target.lexically_normal() : resolved;
}

namespace {

// A pipe or a device keeps its identity: the text goes into it as it is.
AtomicWriteResult writeInPlace(const std::string& path, const std::string& content, bool pipe) {
    // A pipe is opened without waiting for a reader, so the caller never hangs.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
    if (fd < 0) {
        AtomicWriteResult result = failure(errno, "open");
        if (pipe && result.error == ENXIO) {
            result.refusal = path + " is a named pipe and nothing is reading from it";
        }
        return result;
    }
    if (pipe) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            return failure(err, "open");
        }
    }
    bool written = false;
    int writeError = 0;
    {
        const SigpipeHeld held;
        // A reader that holds the pipe open without reading stops the write
        // once the pipe is full; an interrupt may end that wait.
        const BlockingWait wait(cancelledWaitMessage(
            path, pipe ? "its reader is not reading" : "the device is not taking the text"));
        written = writeAll(fd, content);
        writeError = errno;
    }
    if (!written) {
        ::close(fd);
        AtomicWriteResult result = failure(writeError, "write");
        if (writeError == EPIPE) {
            result.refusal = path + ": the reader of the pipe quit before the whole text was written";
        }
        return result;
    }
    if (::close(fd) != 0) {
        return failure(errno, "close");
    }
    return success();
}

const char* kindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "an object of an unknown kind";
}

// Missing or a regular file: a temporary file beside it, renamed over it.
AtomicWriteResult replaceAtomically(const fs::path& target, const std::string& content) {
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string tempName = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();

    errno = 0;
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        return failure(errno, "open");
    }
    auto fail = [&](const char* step, bool open) {
        const int err = errno;
        if (open) {
            ::close(fd);
        }
        ::unlink(tempName.c_str());
        return failure(err, step);
    };

    struct stat existing {};
    const mode_t mode = (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
                            ? static_cast<mode_t>(existing.st_mode & 07777)
                            : newFileMode();
    if (::fchmod(fd, mode) != 0) {
        return fail("chmod", true);
    }
    if (!writeAll(fd, content)) {
        return fail("write", true);
    }
    if (::fsync(fd) != 0) {
        return fail("flush", true);
    }
    if (::close(fd) != 0) {
        return fail("close", false);
    }
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        return fail("rename", false);
    }
    // Make the rename itself durable; a failure here cannot lose the new content.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return success();
}

}  // namespace

std::string describeWriteFailure(const AtomicWriteResult& result) {
    if (!result.refusal.empty()) {
        return result.refusal;
    }
    if (std::string(result.step) == "open") return "cannot open file for writing (" + describeErrno(result.error) + ")";
    return std::string(result.step) + " failed (" + describeErrno(result.error) + ")";
}

AtomicWriteResult writeFileAtomically(const std::string& path, const std::string& content) {
    // What the path finally names, links (and the system's own links to open
    // files) followed.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0) {
        if (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode)) {
            return writeInPlace(path, content, S_ISFIFO(named.st_mode));
        }
        if (!S_ISREG(named.st_mode)) {
            AtomicWriteResult result = failure(S_ISDIR(named.st_mode) ? EISDIR : EINVAL, "open");
            result.refusal = path + " is " + kindName(named.st_mode) + ", not a file; nothing was written";
            return result;
        }
        // Renaming over a file needs only the folder's permission; a file
        // its owner made read-only is kept as the owner asked.
        if (const int denied = writeDenied(path)) return failure(denied, "open");
    }
    // A regular file or none yet: replaced beside where the links lead, so
    // the links stay and a dangling one gets its file.
    fs::path target(path);
    int linkError = 0;
    if (!followLinks(target, linkError)) {
        return failure(linkError, "open");
    }
    return replaceAtomically(target, content);
}

}  // namespace velmok::utils::io
