#include "utils/io/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmok::utils::io {

namespace fs = std::filesystem;

namespace {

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

AtomicWriteResult writeFileAtomically(const std::string& path, const std::string& content) {
    fs::path target(path);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string tempName = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();

    errno = 0;
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        return {false, errno, "open"};
    }
    auto fail = [&](const char* step, bool open) {
        const int err = errno;
        if (open) {
            ::close(fd);
        }
        ::unlink(tempName.c_str());
        return AtomicWriteResult{false, err, step};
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
    return {true, 0, ""};
}

}  // namespace velmok::utils::io
