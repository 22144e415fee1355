#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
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

// Runs of the all-runs export, in file order: the current run as "Current"
// when it has points, then the comparison runs in byte-wise name order,
// skipping nameless, missing or empty ones; at most kMaxExportRuns.
std::vector<ExportRun> collectExportRuns(const dyno::DynoResults* current,
                                         const std::map<std::string, const dyno::DynoResults*>& comparison);

// Writers over a stream. They write only to the stream; whether the bytes
// reached a file is the caller's question (see writeExportFile).
void writeResultsCsv(std::ostream& out, const dyno::DynoResults& results);
void writeResultsJson(std::ostream& out, const dyno::DynoResults& results);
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
