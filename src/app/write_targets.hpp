#pragma once

// Where the window may write a file the user asked for (an export, a
// configuration saved under a new name): never over a file a run reads, and
// only into a regular file, so the window never waits on a pipe's reader.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/config/engine_config.hpp"
#include "utils/io/atomic_file.hpp"

namespace velmok::app {

// A file a run reads and the key of the configuration that names it; the
// configuration itself has no key.
struct RunInput {
    std::string key;
    std::filesystem::path file;
};

// The configuration at `configPath` (when it has one) and the files a run of
// `engine` reads, found as the run finds them.
std::vector<RunInput> runInputs(const std::string& configPath, const core::engine::EngineConfig& engine,
                                const std::filesystem::path& configurationFolder);

// Why writing `written` ("results", "configuration") into `target` would
// destroy one of `inputs` (the same file under any name, links followed), in
// the words the command line uses; nothing when it would not.
std::optional<std::string> overwritesRunInput(const std::string& target, const std::vector<RunInput>& inputs,
                                              const std::string& written);

// The device and inode of each of `inputs` that exists now, for the writer to
// refuse at the moment it writes (a name may lead elsewhere by then).
std::vector<utils::io::FileIdentity> identitiesOf(const std::vector<RunInput>& inputs);

// Why the window does not write into `target`: it names something other than
// a regular file or nothing (a named pipe, a device, a folder).
std::optional<std::string> notARegularTarget(const std::string& target);

}  // namespace velmok::app
