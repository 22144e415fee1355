#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"

namespace velmok::app {

inline constexpr const char* kDynoCliUsage =
    "Usage: velmok-dyno [--test brake|pull|static] [--start-rpm N] [--end-rpm N] [--pressure-kpa P]\n"
    "                   [--temperature-c T] [--humidity PERCENT] [--standard NAME] [--csv FILE]\n"
    "                   [--json FILE] CONFIG.json\n"
    "Runs one dyno test (default: the inertia pull) on an engine configuration.\n"
    "Defaults are those of the Run Simulation dialog: the band ends at the engine's redline,\n"
    "25 C, 101.3 kPa, 0 % humidity, SAE J1349. Standards: \"None\", \"SAE J1349\", \"DIN 70020\",\n"
    "\"JIS B 8002\", \"ECE R85\", \"ISO 1585\", \"STD (Uncorrected)\".";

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
};

// Loads and validates the configuration and turns the options into a dyno
// configuration through the set-up dialog's checks; returns the message of
// the first problem (the loader's or the check's own text).
std::optional<std::string> prepareDynoRun(const DynoCliRequest& request, PreparedRun& run);

// "Peak Power: ... W @ ... RPM", "Peak Torque: ... N·m @ ... RPM", then each
// warning as "Warning: ...".
void printRunSummary(std::ostream& out, const dyno::DynoResults& results);

}  // namespace velmok::app
