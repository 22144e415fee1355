#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "utils/io/atomic_file.hpp"

namespace velmok::app {

inline constexpr const char* kDynoCliUsage =
    "Usage: velmok-dyno [--test brake|pull|static] [--start-rpm N] [--end-rpm N] [--pressure-kpa P]\n"
    "                   [--temperature-c T] [--humidity PERCENT] [--standard NAME] [--csv FILE]\n"
    "                   [--json FILE] CONFIG.json\n"
    "Runs one dyno test (default: the inertia pull) on an engine configuration.\n"
    "The band defaults to the Run Simulation dialog's: it ends at the engine's redline. The air is\n"
    "the configuration's environment section (pressure or altitude, temperature, humidity,\n"
    "correction standard) where it has one, else 101.3 kPa, 25 C, 0 % humidity and SAE J1349;\n"
    "the options override either. Air outside the usual dyno range is a warning, not a refusal.\n"
    "Standards: \"None\", \"SAE J1349\", \"DIN 70020\", \"JIS B 8002\", \"ECE R85\", \"ISO 1585\",\n"
    "\"STD (Uncorrected)\", or the short names SAE, DIN, JIS, ECE, ISO, STD.\n"
    "An export to - goes to standard output, and the summary then to standard error.";

// The command line of velmok-dyno, as given.
struct DynoCliRequest {
    std::string test = "pull";
    std::optional<double> startRpm, endRpm, pressureKPa, temperatureC, humidityPercent;
    std::optional<std::string> standard;
    std::string csvPath, jsonPath, configPath;
    bool showHelp = false;
};

// Parses the arguments; returns the message of a usage error.
std::optional<std::string> parseDynoCli(int argc, char** argv, DynoCliRequest& request);

// What a run needs: the loaded engine definition, its folder, the dyno configuration.
struct PreparedRun {
    core::engine::EngineConfig engine;
    std::filesystem::path configurationFolder;
    dyno::DynoConfig dynoConfig;
    // Where each figure of the air came from, as one line ("Air: ...").
    std::string airLine;
    // The set-up's environment checks that failed: printed before the run and
    // kept in its results.
    std::vector<std::string> warnings;
    // The files the run reads (the configuration, its fuel file and its
    // compressor map): no export may be written over one of them.
    std::vector<utils::io::FileIdentity> filesRead;
};

// Loads and validates the configuration and turns the options into a dyno
// configuration through the set-up dialog's input checks; returns the message
// of the first problem (the loader's or the check's own text). The environment
// checks become warnings instead of refusals. Standard output that is one of
// the files the run reads is refused, as an export onto one is.
std::optional<std::string> prepareDynoRun(const DynoCliRequest& request, PreparedRun& run);

// The same file under any name: an existing pair is compared by identity
// (hard links included), otherwise by the name each path's links finally
// lead to, so a link to a file not made yet counts as that file.
bool sameFile(const std::string& a, const std::string& b);

// Refuses an export that would overwrite the configuration file or the other
// export (the same file under any name, links followed even to a file not
// made yet), two exports to standard output, an export to a new file in a
// folder that does not exist, is not a folder or may not be written in, and
// an export onto a file this process may not write. prepareDynoRun also
// refuses an export onto a file the configuration names for the run to read.
std::optional<std::string> checkExportPaths(const DynoCliRequest& request);

// Writes one export file (`option` is "--csv" or "--json") and says on
// `messages` where it went or why it did not. A target that, at the moment
// it is written, is one of the files the run read is refused and kept, as is
// a target swapped for something else while it was written: status 2. Any
// other failure to write is status 1; success 0.
int writeExportToFile(const char* option, const std::string& path,
                      void (*writer)(std::ostream&, const dyno::DynoResults&), const PreparedRun& run,
                      const dyno::DynoResults& results, std::ostream& messages);

// The reason a finished run counts as failed although it produced results
// (boost hardware that could not be set up, so the engine ran without it).
std::optional<std::string> failedRunReason(const dyno::DynoResults& results);

// The engine and test, the air, the raw peaks and, with a correction
// standard, its name, factor and the corrected peaks, each peak in kW and hp
// or N·m and lb-ft; then each warning as "Warning: ...".
void printRunSummary(std::ostream& out, const dyno::DynoResults& results, const std::string& airLine = {});

// Exports named by a path that is this process's own standard output (the
// same open file under any name, links followed) become "-", so the export
// is written to standard output and the summary moves out of its way.
void treatStandardOutputPathsAsDash(DynoCliRequest& request);

}  // namespace velmok::app
