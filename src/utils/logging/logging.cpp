#include "utils/logging/logging.hpp"

#include "utils/text/ascii_case.hpp"
#include "utils/text/visible_text.hpp"

#include <cctype>
#include <cstdlib>
#include <iostream>

namespace velmok::utils::logging {

namespace {
constexpr const char* kLevelVariable = "VELMOK_LOG_LEVEL";
}

Level levelFromText(const char* text) {
    if (text == nullptr) {
        return Level::Info;
    }
    const std::string lower = asciiLower(text);
    if (lower == "debug") {
        return Level::Debug;
    }
    if (lower == "warn") {
        return Level::Warn;
    }
    if (lower == "error") {
        return Level::Error;
    }
    return Level::Info;
}

Level currentLevel() {
    static const Level threshold = levelFromText(std::getenv(kLevelVariable));
    return threshold;
}

const char* levelLabel(Level level) {
    switch (level) {
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "INFO";
}

void logMsg(Level level, const char* tag, const std::string& message) {
    try {
        if (static_cast<int>(level) < static_cast<int>(currentLevel())) {
            return;
        }
        std::ostream& out =
            static_cast<int>(level) >= static_cast<int>(Level::Warn) ? std::cerr : std::clog;
        // Messages quote files (keys, names, paths): their control characters
        // are shown, never acted on by the terminal, and a line break in one
        // is shown too, so every line of the log begins with its level.
        out << "[" << levelLabel(level) << "][" << (tag != nullptr ? tag : "") << "] "
            << text::visibleText(message) << "\n";
    } catch (...) {
        // A diagnostic line must never end the caller's operation.
    }
}

}  // namespace velmok::utils::logging
