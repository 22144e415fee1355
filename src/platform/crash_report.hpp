#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace velmok::platform {

// Installs the process-wide crash report for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT. Everything that may allocate happens here, at start-up: the report's
// path is formed ($XDG_STATE_HOME, else $HOME/.local/state, else the working
// directory; then VELMOK/crashes/velmok_<pid>.txt; its folders are made only
// when a report is written), the note is prepared and the backtrace machinery is warmed
// up. The handler itself runs on an alternate stack (the calling thread's; other
// threads bring their own with ThreadCrashStack), only calls functions that are
// safe in a signal handler, writes the signal, the faulting address and the
// thread id into the report, closes it and prints the note with the report's
// path on standard error before it appends a backtrace (collecting frames can
// fault again, after a jump to an unmapped address), then re-raises the signal,
// so the process ends as it would have. Returns the report's path, or an empty
// string when the path is too long to keep (the handler is installed all the
// same and then only re-raises).
std::string installCrashHandler();

// The report path installCrashHandler() would use for this process.
std::string crashReportPath();

// An alternate signal stack for the thread that creates it, for as long as the
// object lives: a thread whose own stack overflowed can only be reported from
// another stack, and each thread needs its own. The thread's previous
// alternate stack is put back when the object goes.
class ThreadCrashStack {
public:
    ThreadCrashStack();
    ~ThreadCrashStack();
    ThreadCrashStack(const ThreadCrashStack&) = delete;
    ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

private:
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    stack_t previous_{};
    bool installed_ = false;
};

}  // namespace velmok::platform
