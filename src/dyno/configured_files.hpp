#pragma once

#include "core/engine/config/engine_config.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmok::dyno {

// Checks the files a run of this engine will read: the fuel-properties file
// (`fuel.properties_file`) and, for a turbocharged engine, the compressor map
// (`forced_induction.turbo.compressor_map`), each found the way the run finds
// it (a relative name beside the configuration first, then in the working
// directory; `configurationFolder` is where the map is looked for, the fuel
// file follows the engine's own folder). A bad file is a configuration error:
// throws utils::config::ConfigException naming the key, the path and what is
// wrong ("is a folder", "does not exist", "is not JSON: ...", "lacks ...").
void checkConfiguredFiles(const core::engine::EngineConfig& engine,
                          const std::filesystem::path& configurationFolder);

// The files a run of this engine reads, each with its key, found as the run
// finds them (see checkConfiguredFiles); a file the engine does not use is
// not listed.
std::vector<std::pair<std::string, std::filesystem::path>> configuredFilesRead(
    const core::engine::EngineConfig& engine, const std::filesystem::path& configurationFolder);

// Makes the engine's relative file names (`fuel.properties_file`,
// `forced_induction.turbo.compressor_map`) lead to the same files from
// `newFolder`, where the configuration is about to be written: a relative
// name that names a regular file as the engine finds it now (beside
// `engine.configurationFolder`, else in the working directory) becomes that
// file's path relative to `newFolder`. Absolute names, names that lead
// nowhere, and every name when the folder does not change stay as written.
// `engine.configurationFolder` becomes `newFolder`. Returns the keys changed.
std::vector<std::string> rebaseConfiguredFiles(core::engine::EngineConfig& engine,
                                               const std::filesystem::path& newFolder);

}  // namespace velmok::dyno
