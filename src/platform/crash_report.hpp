#pragma once

#include <string>

namespace velmok::platform {

// Installs the process-wide crash report for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT. Everything that may allocate happens here, at start-up: the report's
// path is formed and its folder created ($XDG_STATE_HOME, else
// $HOME/.local/state, else the working directory; then VELMOK/crashes/
// velmok_<pid>.txt), the note is prepared and the backtrace machinery is warmed
// up. The handler itself runs on an alternate stack, only calls functions that
// are safe in a signal handler, writes the signal, the faulting address, the
// thread id and a backtrace into the report, prints the note with the report's
// path on standard error and re-raises the signal, so the process ends as it
// would have. Returns the report's path, or an empty string when the folder
// could not be created (the handler is installed all the same and then only
// re-raises).
std::string installCrashHandler();

// The report path installCrashHandler() would use for this process.
std::string crashReportPath();

}  // namespace velmok::platform
