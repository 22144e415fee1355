#pragma once

#include <chrono>
#include <string>

namespace velmok::utils::io {

// An exclusive advisory lock (flock) on a lock file of its own, held while
// the object lives. The system drops it when the process ends, however it
// ends, so a copy that crashed never blocks the others.
class FileLock {
public:
    // Creates the lock file when missing and tries for the lock for at most
    // `wait`, never longer.
    FileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock is held.
    bool locked() const { return locked_; }
    // Someone else held it for the whole wait.
    bool busy() const { return busy_; }
    // The errno of a lock file that could not be opened or locked; 0 otherwise.
    int error() const { return error_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    bool busy_ = false;
    int error_ = 0;
};

}  // namespace velmok::utils::io
