#include "utils/io/atomic_file.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "utils/io/blocking_wait.hpp"

namespace velmok::utils::io {

namespace fs = std::filesystem;

const FileIdentity* keptFileAt(const std::vector<FileIdentity>& keep, dev_t device, ino_t inode) {
    for (const auto& file : keep) {
        if (file.device == device && file.inode == inode) return &file;
    }
    return nullptr;
}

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

// Writes into a descriptor opened without waiting until it would wait;
// returns how much went in, errno EAGAIN when it stopped for a full pipe.
std::size_t writeWithoutWaiting(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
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

std::function<void()>& seamAt(WriteMoment moment) {
    static std::function<void()> afterCheck, beforeRename, beforeInPlaceOpen;
    if (moment == WriteMoment::AfterCheck) return afterCheck;
    return moment == WriteMoment::BeforeRename ? beforeRename : beforeInPlaceOpen;
}

void runSeam(WriteMoment moment) {
    if (const auto& seam = seamAt(moment)) seam();
}

const FileIdentity* keptFileAt(const std::vector<FileIdentity>& keep, const struct stat& st) {
    return io::keptFileAt(keep, st.st_dev, st.st_ino);
}

AtomicWriteResult refusedAsKept(const std::string& path, const FileIdentity& file) {
    AtomicWriteResult result = failure(EPERM, "open");
    result.refusal = path + " is " + file.description + ", which the run read; it is kept and nothing was written";
    result.keptFile = true;
    return result;
}

AtomicWriteResult refusedAsChanged(const std::string& path,
                                   const char* when = "while the text was written") {
    AtomicWriteResult result = failure(EAGAIN, "rename");
    result.refusal = path + " was replaced by something else " + when + "; it is kept as it is now and nothing was "
                            "written";
    result.keptFile = true;
    return result;
}

// A pipe or a device keeps its identity: the text goes into it as it is.
// The name was a pipe or a device when it was looked at, but may lead
// elsewhere by the time it is opened; so what was opened is judged, and
// anything but a pipe or a device that is none of `keep` is closed unwritten.
// The open never waits (a pipe without a reader would hold it), and never
// truncates, so a file opened by mistake is left as it was.
AtomicWriteResult writeInPlace(const std::string& path, const std::string& target, const std::string& content,
                               bool pipeExpected, const std::vector<FileIdentity>& keep) {
    runSeam(WriteMoment::BeforeInPlaceOpen);
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A folder put in its place cannot be opened for writing: refused as
        // any other replacement is.
        if (errno == EISDIR) return refusedAsChanged(path, "before it was opened");
        AtomicWriteResult result = failure(errno, "open");
        if (pipeExpected && result.error == ENXIO) {
            result.refusal = path + " is a named pipe and nothing is reading from it";
        }
        return result;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int err = errno;
        ::close(fd);
        return failure(err, "open");
    }
    const bool pipe = S_ISFIFO(opened.st_mode);
    const FileIdentity* kept = keptFileAt(keep, opened);
    if (kept != nullptr || !(pipe || S_ISCHR(opened.st_mode))) {
        ::close(fd);
        return kept != nullptr ? refusedAsKept(path, *kept) : refusedAsChanged(path, "before it was opened");
    }
    // A device is written as it expects to be, waiting for it.
    if (!pipe) {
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
        const char* why = pipe ? "its reader is not reading" : "the device is not taking the text";
        const BlockingWait wait(cancelledWaitMessage(path, why));
        std::size_t done = 0;
        if (pipe) {
            // What the pipe takes now goes in without waiting; when it is
            // full, the wait is said and then made.
            done = writeWithoutWaiting(fd, content);
            if (done < content.size() && errno == EAGAIN) {
                announceWait(path, why);
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) done = content.size() + 1;
            }
        }
        if (done < content.size()) {
            written = writeAll(fd, content.substr(done));
        } else {
            written = done == content.size();
        }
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

// A name of its own in the folder for the temporary file, made there and
// opened for writing only by this process. The name has one short length
// whatever the target's, so a target at the folder's name limit still gets
// its temporary file.
int makeTemporary(int folder, std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process, count and clock mixed into 64 bits (splitmix64's finaliser):
        // a name left by a crashed run, or taken by a second process, is met
        // by O_EXCL and the next attempt.
        std::uint64_t x = static_cast<std::uint64_t>(::getpid()) << 32 ^ counter++ ^
                          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        x ^= x >> 31;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(x));
        name = std::string(".tmp-") + digits;
        const int fd = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Missing or a regular file: a temporary file beside it, renamed over it.
// `target` is the name the links led to, resolved once: the folder is opened
// once and every later step works by name in that open folder, so no link is
// followed again after the check. The rename over a file exchanges the two
// and looks at what it took away: when that is not the file checked (the
// name was swapped meanwhile, for a link to a file the run read, say), it is
// put back as it was.
AtomicWriteResult replaceAtomically(const std::string& path, const fs::path& target, const std::string& content,
                                    const std::vector<FileIdentity>& keep) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = target.filename().string();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failure(errno, "open");
    struct DirCloser {
        int fd;
        ~DirCloser() { ::close(fd); }
    } closeDir{dir};

    struct stat checked {};
    bool existed = false;
    if (::fstatat(dir, name.c_str(), &checked, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(checked.st_mode)) return refusedAsChanged(path);
        if (const FileIdentity* kept = keptFileAt(keep, checked)) return refusedAsKept(path, *kept);
        existed = true;
    } else if (errno != ENOENT) {
        return failure(errno, "open");
    }
    runSeam(WriteMoment::AfterCheck);

    std::string tempName;
    const int fd = makeTemporary(dir, tempName);
    if (fd < 0) return failure(errno, "open");
    auto fail = [&](const char* step, bool open) {
        const int err = errno;
        if (open) ::close(fd);
        ::unlinkat(dir, tempName.c_str(), 0);
        return failure(err, step);
    };
    const mode_t mode = existed ? static_cast<mode_t>(checked.st_mode & 07777) : newFileMode();
    if (::fchmod(fd, mode) != 0) return fail("chmod", true);
    if (!writeAll(fd, content)) return fail("write", true);
    if (::fsync(fd) != 0) return fail("flush", true);
    if (::close(fd) != 0) return fail("close", false);
    runSeam(WriteMoment::BeforeRename);

    if (!existed) {
        // Whatever appeared meanwhile is left alone.
        if (::renameat2(dir, tempName.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
            ::fsync(dir);
            return success();
        }
        if (errno == EEXIST) {
            ::unlinkat(dir, tempName.c_str(), 0);
            return refusedAsChanged(path);
        }
        if (errno != EINVAL && errno != ENOSYS) return fail("rename", false);
    } else if (::renameat2(dir, tempName.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat taken {};
        // The kind too: a link made where the file was may reuse its inode number.
        const bool same = ::fstatat(dir, tempName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(taken.st_mode) && taken.st_dev == checked.st_dev &&
                          taken.st_ino == checked.st_ino;
        if (!same) {
            ::renameat2(dir, tempName.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
            ::unlinkat(dir, tempName.c_str(), 0);
            return refusedAsChanged(path);
        }
        ::unlinkat(dir, tempName.c_str(), 0);
        ::fsync(dir);
        return success();
    } else if (errno != EINVAL && errno != ENOSYS) {
        return fail("rename", false);
    }
    // A file system without the exchange: the plain rename replaces the name
    // itself, never what a link there leads to.
    if (::renameat(dir, tempName.c_str(), dir, name.c_str()) != 0) return fail("rename", false);
    // Make the rename itself durable; a failure here cannot lose the new content.
    ::fsync(dir);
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

void setWriteSeam(WriteMoment moment, std::function<void()> seam) { seamAt(moment) = std::move(seam); }

std::optional<FileIdentity> identityOf(const std::string& path, std::string description) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, std::move(description)};
}

AtomicWriteResult writeFileAtomically(const std::string& path, const std::string& content,
                                      const std::vector<FileIdentity>& keep) {
    // A pipe or a device is written where the system's own links lead (a
    // process's /proc/self/fd/N names no file by a path).
    struct stat opened {};
    if (::stat(path.c_str(), &opened) == 0 && (S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        if (const FileIdentity* kept = keptFileAt(keep, opened)) return refusedAsKept(path, *kept);
        return writeInPlace(path, path, content, S_ISFIFO(opened.st_mode), keep);
    }
    // The name the path's links finally lead to, resolved once, now.
    int linkError = 0;
    const fs::path target = finalName(path, linkError);
    if (target.empty()) return failure(linkError, "open");
    struct stat named {};
    if (::lstat(target.c_str(), &named) == 0) {
        if (const FileIdentity* kept = keptFileAt(keep, named)) return refusedAsKept(path, *kept);
        if (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode)) {
            return writeInPlace(path, target.string(), content, S_ISFIFO(named.st_mode), keep);
        }
        if (S_ISLNK(named.st_mode)) return refusedAsChanged(path);
        if (!S_ISREG(named.st_mode)) {
            AtomicWriteResult result = failure(S_ISDIR(named.st_mode) ? EISDIR : EINVAL, "open");
            result.refusal = path + " is " + kindName(named.st_mode) + ", not a file; nothing was written";
            return result;
        }
        // Renaming over a file needs only the folder's permission; a file
        // its owner made read-only is kept as the owner asked.
        if (const int denied = writeDenied(target.string())) return failure(denied, "open");
    }
    // A regular file or none yet: replaced where the links lead, so the
    // links stay and a dangling one gets its file.
    return replaceAtomically(path, target, content, keep);
}

}  // namespace velmok::utils::io
