#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmok::platform {

// The per-user configuration folder: "VELMOK" in the desktop's configuration
// folder ($XDG_CONFIG_HOME, else $HOME/.config), else in $APPDATA; created
// (with missing parents) when missing. With none of these known it returns
// "./velmok_config" and creates nothing. A failed creation throws
// std::filesystem::filesystem_error.
std::string getConfigDir();

// The data folder: "data" in the working directory, else beside the executable,
// else in the executable's parent folder, else the relative "data" (which may
// not exist). Only existing folders count; a regular file named "data" does not.
std::filesystem::path findDataDir();

namespace detail {
// findDataDir with the executable's path given (empty: unknown).
std::filesystem::path findDataDirFor(const std::optional<std::filesystem::path>& executablePath);
}  // namespace detail

}  // namespace velmok::platform
