#pragma once

#include <string>

namespace velmok::utils::io {

// Reading a file the user may have replaced with something else. Opening a
// named pipe for reading waits for a writer, and a device may never end, so
// only a regular file (links followed) is read; the check is made on the
// opened descriptor, which is opened without waiting.
struct RegularFileRead {
    enum class Status { Read, Missing, NotRegular, CannotOpen, ReadFailed };
    Status status = Status::Missing;
    std::string content;
    int error = 0;  // errno of the failed step
    // Why it was not read, in words: "cannot open: Permission denied",
    // "not a regular file (a named pipe)". Empty when read or missing.
    std::string problem;
    bool ok() const { return status == Status::Read; }
};

RegularFileRead readRegularFile(const std::string& path);

// Empty when `path` names nothing or a regular file (links followed), else
// what it is instead ("a named pipe", "a folder", ...).
std::string nonRegularKind(const std::string& path);

}  // namespace velmok::utils::io
