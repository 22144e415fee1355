#pragma once

#include <cstddef>
#include <string>

namespace velmok::utils::io {

// Every file the program reads whole (configurations, fuel files, compressor
// maps, the window's own files) is read up to this size. The largest real one
// is a few hundred KiB; the limit keeps a runaway file, or a link to an
// endless device, from exhausting memory or stalling the window.
inline constexpr std::size_t kMaxReadBytes = 16u * 1024u * 1024u;
// How the limit is shown to the user.
inline constexpr const char* kMaxReadText = "16 MiB";

// "larger than the 16 MiB limit for files VELMOK reads"
std::string tooLargeReason();

// Reading a file the user may have replaced with something else. Opening a
// named pipe for reading waits for a writer, and a device may never end, so
// only a regular file (links followed) is read; the check is made on the
// opened descriptor, which is opened without waiting.
struct RegularFileRead {
    enum class Status { Read, Missing, NotRegular, CannotOpen, ReadFailed, TooLarge };
    Status status = Status::Missing;
    std::string content;
    int error = 0;  // errno of the failed step
    // Why it was not read, in words: "cannot open: Permission denied",
    // "a named pipe, not a regular file", the size limit. Empty when read or
    // missing.
    std::string problem;
    bool ok() const { return status == Status::Read; }
};

// A regular file larger than `limit` is refused from its size, unread.
RegularFileRead readRegularFile(const std::string& path, std::size_t limit = kMaxReadBytes);

// As readRegularFile, but a named pipe or a character device is read too, up
// to `limit` bytes (a configuration given as `<(...)` on the command line);
// more than that is refused as TooLarge, so an endless device cannot fill
// memory. Opening a pipe waits for its writer, as any reader's would.
RegularFileRead readFileUpTo(const std::string& path, std::size_t limit = kMaxReadBytes);

// Empty when `path` names nothing or a regular file (links followed), else
// what it is instead ("a named pipe", "a folder", ...).
std::string nonRegularKind(const std::string& path);

}  // namespace velmok::utils::io
