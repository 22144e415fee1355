#pragma once

#include <stdexcept>
#include <string>

namespace velmok::database {

// The one error type of every catalogue failure. `code` is the SQLite result
// code of the call that failed, or 0 for a failed column lookup.
class DatabaseException : public std::runtime_error {
public:
    DatabaseException(const std::string& message, int resultCode)
        : std::runtime_error(message), code(resultCode) {}

    int code = 0;
};

}  // namespace velmok::database
