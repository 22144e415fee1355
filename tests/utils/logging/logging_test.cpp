/*
 * Checks how a log threshold is derived from text and from VELMOK_LOG_LEVEL, and what a line looks
 * like on its stream. The text mapping is called directly, while the environment cases run in
 * child processes judged by stderr and exit code. The format test logs in the parent, so its
 * expectations follow whatever threshold that process has.
 */
#include "utils/logging/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

using velmok::utils::logging::currentLevel;
using velmok::utils::logging::Level;
using velmok::utils::logging::levelFromText;
using velmok::utils::logging::logMsg;

TEST(LogLevelText, ThresholdFromVariableText) {
    struct Case {
        const char* text;
        Level expected;
    };
    // Letter case does not matter in these samples, but nothing is trimmed or matched by prefix: "
    // debug" and "warning" give Info, as do null and empty text.
    const Case cases[] = {
        {nullptr, Level::Info},  {"debug", Level::Debug}, {"DEBUG", Level::Debug},
        {"Debug", Level::Debug}, {"warn", Level::Warn},   {"WARN", Level::Warn},
        {"error", Level::Error}, {"info", Level::Info},   {"", Level::Info},
        {" debug", Level::Info}, {"debug ", Level::Info}, {"warning", Level::Info},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelFromText(c.text), c.expected) << (c.text ? c.text : "(unset)");
    }
}

// Each threshold is checked in a fresh process: the variable is read once per run.
// The child writes a debug and a warn line; the pattern describes what reaches stderr.
void expectLinesWith(const char* value, const char* pattern) {
    // END shows that the child got past both calls, and leaves the anchored pattern something to
    // match when both lines are dropped, as with "error".
    EXPECT_EXIT(
        {
            if (value == nullptr) {
                ::unsetenv("VELMOK_LOG_LEVEL");
            } else {
                ::setenv("VELMOK_LOG_LEVEL", value, 1);
            }
            logMsg(Level::Debug, "ottocycle", "dbg-line");
            logMsg(Level::Warn, "Settings", "warn-line");
            std::cerr << "END" << std::flush;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), pattern)
        << (value ? value : "(unset)");
}

TEST(LogThresholdDeathTest, EnvironmentSelectsWhatIsWritten) {
    // The threadsafe style re-executes the test binary for the child; a plain fork would inherit a
    // threshold the parent had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    expectLinesWith(nullptr, "^\\[WARN\\]\\[Settings\\] warn-line\nEND$");
    expectLinesWith("Debug", "^\\[DEBUG\\]\\[ottocycle\\] dbg-line\n\\[WARN\\]\\[Settings\\] warn-line\nEND$");
    expectLinesWith("warn", "^\\[WARN\\]\\[Settings\\] warn-line\nEND$");
    expectLinesWith("error", "^END$");
    expectLinesWith(" debug", "^\\[WARN\\]\\[Settings\\] warn-line\nEND$");
}

TEST(LogThresholdDeathTest, VariableIsReadOnlyOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first call fixes the threshold at Error. If the second call read the variable again, its
    // line would appear before END and break the match.
    EXPECT_EXIT(
        {
            ::setenv("VELMOK_LOG_LEVEL", "error", 1);
            logMsg(Level::Warn, "dyno", "dropped");
            ::setenv("VELMOK_LOG_LEVEL", "debug", 1);
            logMsg(Level::Debug, "dyno", "still-dropped");
            std::cerr << "END" << std::flush;
            std::exit(currentLevel() == Level::Error ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^END$");
}

TEST(LogLine, FormatAndStreams) {
    std::ostringstream err;
    std::ostringstream log;
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    std::streambuf* oldLog = std::clog.rdbuf(log.rdbuf());
    logMsg(Level::Warn, "Settings", "could not read settings.json");
    logMsg(Level::Error, "dyno", "boom");
    logMsg(Level::Info, "parts", "");
    // Restored before the checks, since the streams must not keep pointing at these local buffers
    // once the test returns.
    std::cerr.rdbuf(oldErr);
    std::clog.rdbuf(oldLog);
    // The threshold comes from the environment this test runs in.
    const std::string warnLine =
        currentLevel() <= Level::Warn ? "[WARN][Settings] could not read settings.json\n" : "";
    EXPECT_EQ(err.str(), warnLine + "[ERROR][dyno] boom\n");
    if (currentLevel() <= Level::Info) {
        EXPECT_EQ(log.str(), "[INFO][parts] \n");
    }
}

}  // namespace
