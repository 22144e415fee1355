/*
 * Checks the file names suggested for exports with a table of metadata and expected names, passing
 * in a fixed "today" so that the fallback date does not depend on when the test runs.
 */
#include "ui/main_window/run_naming.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::ui::ExportKind;
using velmok::ui::suggestedExportName;

TEST(RunNaming, ExportNamesCarryEngineTestAndDateInFileNameSafeCharacters) {
    struct Case {
        const char* engine;
        const char* test;
        const char* date;
        ExportKind kind;
        const char* expected;
    };
    // In the first case "2.4L" becomes "2_4l" and the test shrinks to "static", while the date
    // keeps its hyphens. An export of all runs says "comparison" in place of the test. The last
    // engine name has no character that can be kept, so "dyno" stands in for it.
    const Case cases[] = {
        {"Supercharged 2.4L inline-4", "Static Dyno Calculation", "2026-12-14", ExportKind::ResultsCsv,
         "supercharged_2_4l_inline_4_static_2026-12-14.csv"},
        {"Brake test", "Brake Dyno - Controlled Sweep", "2026-01-02", ExportKind::ResultsJson,
         "brake_test_brake_2026-01-02.json"},
        // Slashes, quotes and leading or trailing marks never reach the name.
        {"  ../My \"V8\"/\\:*? ", "Time-Based Dyno Pull", "2026-12-14", ExportKind::AllRunsCsv,
         "my_v8_comparison_2026-12-14.csv"},
        // An unnamed engine and a date that is not one: the placeholder and today.
        {"", "Time-Based Dyno Pull", "N/A", ExportKind::ResultsCsv, "dyno_pull_2000-01-01.csv"},
        {"\xC3\x9C", "", "", ExportKind::ResultsCsv, "dyno_2000-01-01.csv"},
    };
    for (const Case& c : cases) {
        velmok::dyno::TestMetadata m;
        m.engineDescription = c.engine;
        m.testName = c.test;
        m.testDate = c.date;
        EXPECT_EQ(suggestedExportName(c.kind, m, "2000-01-01"), c.expected) << c.engine;
    }
}

}  // namespace
