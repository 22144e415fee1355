#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dyno/dyno_results.hpp"
#include "utils/io/atomic_file.hpp"

namespace velmok::app {

// The three export files of a run.
enum class ExportKind : int { ResultsCsv = 0, ResultsJson = 1, AllRunsCsv = 2 };

// Title of the save dialog and of every message about an export of this kind.
std::string exportTitle(int kind);

// One run of the all-runs export.
struct ExportRun {
    std::string name;
    dyno::DynoResults results;
};

inline constexpr std::size_t kMaxExportRuns = 10;

// A kept run by name, as the comparison keeps it.
using KeptRun = std::pair<std::string, const dyno::DynoResults*>;

// The runs of the all-runs export and the kept runs that did not fit.
struct ExportSelection {
    std::vector<ExportRun> runs;
    std::vector<std::string> leftOut;  // oldest first
};

// Runs of the all-runs export, in file order: the current run as "Current"
// when it has points, then the most recently kept runs in the order they were
// kept (`kept` oldest first), skipping nameless, missing or empty ones; at
// most kMaxExportRuns. The older kept runs that do not fit are named.
ExportSelection collectExportRuns(const dyno::DynoResults* current, const std::vector<KeptRun>& kept);

// Writers over a stream. They write only to the stream; whether the bytes
// reached a file is the caller's question (see writeExportFile).
void writeResultsCsv(std::ostream& out, const dyno::DynoResults& results);
void writeResultsJson(std::ostream& out, const dyno::DynoResults& results);
// One row per speed any run reached (rows closer than 10 rpm merged); each
// run's cells hold its power and torque interpolated between its own two
// neighbouring samples along the speed as it rose, and stay blank outside the
// band it covered. Samples below a speed the run had already passed (a surge
// at a cut) are not its values at their speeds and are left out.
void writeAllRunsCsv(std::ostream& out, const std::vector<ExportRun>& runs);

// Quotes a CSV field when it holds a comma, a double quote or a line break.
std::string csvField(const std::string& text);

// Outcome of a file export.
struct ExportOutcome {
    bool ok = false;
    std::string error;  // why it failed; empty on success
    // Refused to keep a file the run read (see utils::io::writeFileAtomically).
    bool keptFile = false;
};

// Serialises with `write` and replaces `path` atomically: the text goes to a
// temporary file in the same folder, every write and the close are checked,
// then it is renamed over the target. A failed export leaves no file behind
// and the previous file, if any, untouched.
// A target that is, when written, one of the files in `keep` is refused.
ExportOutcome writeExportFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                              const std::vector<utils::io::FileIdentity>& keep = {});

// The message-modal texts of the export writer.
inline constexpr const char* kNoResultsMessage = "There are no results to export yet. Run a simulation first.";
std::string exportSuccessMessage(const std::string& path);
// The path and why it was not written (the writer's reason, as
// ExportOutcome::error gives it).
std::string exportFailureMessage(const std::string& path, const std::string& reason);

}  // namespace velmok::app
