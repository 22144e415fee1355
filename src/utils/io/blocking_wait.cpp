#include "utils/io/blocking_wait.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "utils/text/visible_text.hpp"

namespace velmok::utils::io {

namespace {

// The message lives in a fixed buffer, so the handler never reads memory a
// returning wait has freed; its length is 0 while no wait is under way.
char gMessage[4096];
std::atomic<std::size_t> gMessageLength{0};
std::atomic<bool> gInterrupted{false};
std::atomic<bool> gEnding{false};
std::atomic<bool> gReporting{false};

[[noreturn]] void endWithMessage(std::size_t length) noexcept {
    if (!gEnding.exchange(true)) {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(STDERR_FILENO, gMessage + done, length - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::_exit(1);
}

}  // namespace

void interruptBlockingWaits() noexcept {
    gInterrupted.store(true);
    if (const std::size_t length = gMessageLength.load(); length > 0) endWithMessage(length);
}

bool interruptRequested() noexcept { return gInterrupted.load(); }

BlockingWait::BlockingWait(const std::string& message) {
    const std::string line = text::visibleText(message).substr(0, sizeof gMessage - 1) + "\n";
    std::memcpy(gMessage, line.data(), line.size());
    gMessageLength.store(line.size());
    // An interrupt noted before the wait began ends it before it blocks.
    if (gInterrupted.load()) endWithMessage(line.size());
}

BlockingWait::~BlockingWait() { gMessageLength.store(0); }

std::string cancelledWaitMessage(const std::string& path, const std::string& why) {
    return "Cancelled while waiting for " + path + " (" + why + ")";
}

void reportBlockingWaits() noexcept { gReporting.store(true); }

void announceWait(const std::string& path, const std::string& why) {
    if (!gReporting.load()) return;
    const std::string line = text::visibleText("Waiting for " + path + " (" + why + "); press Ctrl-C to cancel") + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace velmok::utils::io
