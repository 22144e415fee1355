#include "utils/io/regular_file.hpp"

#include <cerrno>
#include <cstring>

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

std::string notRegular(mode_t mode) { return std::string("not a regular file (") + kindOf(mode) + ")"; }

}  // namespace

RegularFileRead readRegularFile(const std::string& path) {
    RegularFileRead result;
    // Without O_NONBLOCK a pipe with no writer would hold the open forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        if (result.error == ENOENT) return result;  // Missing
        result.status = RegularFileRead::Status::CannotOpen;
        result.problem = std::string("cannot open: ") + std::strerror(result.error);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
        result.status = RegularFileRead::Status::ReadFailed;
        result.problem = std::string("cannot read: ") + std::strerror(result.error);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = RegularFileRead::Status::NotRegular;
        result.problem = notRegular(info.st_mode);
        ::close(fd);
        return result;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.content.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        result.error = errno;
        result.status = RegularFileRead::Status::ReadFailed;
        result.problem = std::string("cannot read: ") + std::strerror(result.error);
        result.content.clear();
        ::close(fd);
        return result;
    }
    ::close(fd);
    result.status = RegularFileRead::Status::Read;
    return result;
}

std::string nonRegularKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return S_ISREG(info.st_mode) ? std::string() : std::string(kindOf(info.st_mode));
}

}  // namespace velmok::utils::io
