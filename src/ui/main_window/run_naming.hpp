#pragma once

// Short names a run goes by in the window: its test in the command-line
// runner's words, and the file name an export of it suggests.
#include <string>

#include "dyno/dyno_results.hpp"
#include "ui/export_kind.hpp"

namespace velmok::ui {

// "static", "pull" or "brake" for the three tests; any other test as named.
std::string shortTestName(const std::string& testName);

// "engine_test_date.ext" from the run's metadata, the engine's name in lower
// case with every other run of characters a single "_" (all runs:
// "engine_comparison_date.csv"). Parts the run does not name are left out;
// `today` (YYYY-MM-DD) stands in for a run without a date.
std::string suggestedExportName(ExportKind kind, const dyno::TestMetadata& metadata, const std::string& today);

}  // namespace velmok::ui
