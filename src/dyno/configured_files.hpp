#pragma once

#include "core/engine/config/engine_config.hpp"

#include <filesystem>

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

}  // namespace velmok::dyno
