#pragma once

#include <string>

namespace velmok::utils::io {

// Opening a named pipe waits for its other end, and writing into one waits
// for its reader; a program that promises that an interrupt ends it must not
// sit in such a wait. A program opts in by calling interruptBlockingWaits()
// from its SIGINT/SIGTERM handler; from then on the interrupt ends the
// process at once, with status 1 and the wait's message on standard error,
// whether the wait is under way or begins later.

// For a signal handler (async-signal-safe): notes the interrupt and, when a
// blocking wait is under way, ends the process with status 1 and its message.
void interruptBlockingWaits() noexcept;

// The interrupt has been noted.
bool interruptRequested() noexcept;

// Marks a wait that may last until the other end of a file acts, for as long
// as the object lives. `message` is printed as is (control characters made
// visible, cut at 4 KiB) when an interrupt ends the wait. Not nested: one
// wait at a time, on one thread.
class BlockingWait {
public:
    explicit BlockingWait(const std::string& message);
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;
};

// "Cancelled while waiting for PATH (WHY)"
std::string cancelledWaitMessage(const std::string& path, const std::string& why);

// A program that promises that an interrupt ends a wait also says when one
// begins, so the user knows why nothing happens and what ends it: after
// reportBlockingWaits(), announceWait prints "Waiting for PATH (WHY); press
// Ctrl-C to cancel" on standard error. The readers and writers call it only
// once they know the other end is not there or not keeping up, never for a
// pipe that flows. Without reportBlockingWaits() it prints nothing.
void reportBlockingWaits() noexcept;
void announceWait(const std::string& path, const std::string& why);

}  // namespace velmok::utils::io
