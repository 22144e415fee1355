#pragma once

#include <chrono>
#include <string>

namespace velmok::utils::io {

// An exclusive advisory lock (flock) guarding one file, taken on a lock file
// beside it ("<file>.lock"), held while the object lives. The system drops it
// when the process ends, however it ends, so a copy that crashed never blocks
// the others.
class FileLock {
public:
    // Locks beside the file `guardedPath` finally names, links followed, so
    // every name of one file takes the same lock. Creates the lock file when
    // missing; one that may only be read serves as well, since flock needs no
    // write access. Tries for the lock for at most `wait`, never longer.
    FileLock(const std::string& guardedPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock is held.
    bool locked() const { return locked_; }
    // Someone else held it for the whole wait.
    bool busy() const { return busy_; }
    // The errno of a lock file that could not be opened or locked; 0 otherwise.
    int error() const { return error_; }
    const std::string& lockPath() const { return lockPath_; }

private:
    std::string lockPath_;
    int fd_ = -1;
    bool locked_ = false;
    bool busy_ = false;
    int error_ = 0;
};

}  // namespace velmok::utils::io
