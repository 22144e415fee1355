#include "platform/crash_report.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velmok::platform {

namespace {

namespace fs = std::filesystem;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr const char* kNoteBefore = "\nVELMOK crashed. A crash report was written to:\n  ";
constexpr const char* kNoteAfter =
    "\nNothing was transmitted. You may send that file to the developers.\n";
constexpr const char* kNoReportBefore = "\nVELMOK crashed. No crash report could be written to:\n  ";
constexpr const char* kNoReportPath = "\nVELMOK crashed. No crash report was written: its path is too long.\n";
constexpr int kMaxFrames = 64;
constexpr std::size_t kPathCapacity = 4096;

// Prepared at installation; the handler only reads them.
char gReportPath[kPathCapacity] = {};
bool gHavePath = false;
volatile sig_atomic_t gHandling = 0;
void* gFrames[kMaxFrames];
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char gAltStack[kAltStackSize];

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Decimal or hexadecimal digits of an unsigned number, without the C library's
// formatting (which may allocate or lock).
void writeNumber(int fd, std::uintptr_t value, unsigned base) {
    char digits[32];
    int at = 32;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[--at] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= base;
    } while (value != 0 && at > 0);
    writeAll(fd, digits + at, static_cast<std::size_t>(32 - at));
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGABRT: return "SIGABRT (abort)";
        default: return "signal";
    }
}

void reRaise(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

// Makes the report's folders, each missing level in turn (mkdir is safe in a
// signal handler): they exist only once a report is written into them.
char gFolderScratch[kPathCapacity] = {};
void makeReportFolders() {
    std::memcpy(gFolderScratch, gReportPath, kPathCapacity);
    for (char* at = gFolderScratch + 1; *at != '\0'; ++at) {
        if (*at != '/') continue;
        *at = '\0';
        ::mkdir(gFolderScratch, 0700);
        *at = '/';
    }
}

void onCrash(int signal, siginfo_t* info, void*) {
    // A second fault while reporting (or a second thread crashing) ends the
    // process with the default action instead of looping.
    if (gHandling != 0) {
        reRaise(signal);
        return;
    }
    gHandling = 1;
    if (gHavePath) {
        makeReportFolders();
        int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, "VELMOK crash report\nsignal: ");
            writeNumber(fd, static_cast<std::uintptr_t>(signal), 10);
            writeText(fd, " ");
            writeText(fd, signalName(signal));
            writeText(fd, "\naddress: 0x");
            writeNumber(fd, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
            writeText(fd, "\nthread id: ");
            writeNumber(fd, static_cast<std::uintptr_t>(::syscall(SYS_gettid)), 10);
            writeText(fd, "\nprocess id: ");
            writeNumber(fd, static_cast<std::uintptr_t>(::getpid()), 10);
            writeText(fd, "\nbacktrace:\n");
            ::close(fd);
            writeText(STDERR_FILENO, kNoteBefore);
            writeText(STDERR_FILENO, gReportPath);
            writeText(STDERR_FILENO, kNoteAfter);
            // Everything above is safe already: a fault while unwinding (from
            // an unmapped address there is no frame to read) ends the process
            // with the report cut here, not without one.
            fd = ::open(gReportPath, O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
                const int frames = ::backtrace(gFrames, kMaxFrames);
                ::backtrace_symbols_fd(gFrames, frames, fd);
                ::close(fd);
            }
        } else {
            // errno is read before any other call can change it.
            const int error = errno;
            writeText(STDERR_FILENO, kNoReportBefore);
            writeText(STDERR_FILENO, gReportPath);
            writeText(STDERR_FILENO, " (errno=");
            writeNumber(STDERR_FILENO, static_cast<std::uintptr_t>(error), 10);
            writeText(STDERR_FILENO, ")\n");
        }
    } else {
        writeText(STDERR_FILENO, kNoReportPath);
    }
    reRaise(signal);
}

fs::path stateFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "state";
    return fs::path(".");
}

}  // namespace

std::string crashReportPath() {
    return (stateFolder() / "VELMOK" / "crashes" / ("velmok_" + std::to_string(::getpid()) + ".txt"))
        .string();
}

std::string installCrashHandler() {
    const std::string path = crashReportPath();
    gHavePath = path.size() < kPathCapacity;
    if (gHavePath) {
        std::memcpy(gReportPath, path.c_str(), path.size() + 1);
    }
    // The first call of backtrace may load libgcc and allocate: do it now.
    ::backtrace(gFrames, kMaxFrames);

    stack_t altStack{};
    altStack.ss_sp = gAltStack;
    altStack.ss_size = sizeof(gAltStack);
    ::sigaltstack(&altStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
    return gHavePath ? path : std::string();
}

ThreadCrashStack::ThreadCrashStack() {
    size_ = kAltStackSize;
    void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = memory;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size_;
    installed_ = ::sigaltstack(&stack, &previous_) == 0;
    if (!installed_) {
        ::munmap(memory_, size_);
        memory_ = nullptr;
    }
}

ThreadCrashStack::~ThreadCrashStack() {
    if (!installed_) return;
    // Put the earlier stack (or none) back before this one's memory goes.
    previous_.ss_flags &= SS_DISABLE;
    ::sigaltstack(&previous_, nullptr);
    ::munmap(memory_, size_);
}

}  // namespace velmok::platform
