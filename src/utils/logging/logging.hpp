#pragma once

#include <string>

namespace velmok::utils::logging {

// Severity, ordered; a line is written when its level is at least the threshold.
// The upper-case spellings are aliases of the same values.
enum class Level : int {
    Debug = 0,
    Info = 1,
    Warn = 2,
    Error = 3,
    DEBUG = Debug,
    INFO = Info,
    WARN = Warn,
    ERROR = Error,
};

// Threshold from "VELMOK_LOG_LEVEL" text: "debug", "warn" or "error" in any case;
// anything else (or no text) means info.
Level levelFromText(const char* text);

// The process-wide threshold, read once from "VELMOK_LOG_LEVEL" on first use.
Level currentLevel();

// Label written in a line of the given level ("DEBUG", "INFO", "WARN", "ERROR").
const char* levelLabel(Level level);

// Writes "[LABEL][tag] message" as one line: debug and info to the standard log
// stream, warn and error to the standard error stream. Never throws.
void logMsg(Level level, const char* tag, const std::string& message);

}  // namespace velmok::utils::logging
