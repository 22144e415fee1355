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

// Why getConfigDir() gives the working folder's "./velmok_config" ("HOME is
// not set"); empty when a per-user folder is known. That folder is made only
// by a write into it.
std::string configDirFallbackReason();

// The data folder, the first of: "data" in the working directory, beside the
// executable, in the executable's parent folder, in "share/velmok" of that
// parent (an installed program), and for a program still in its build tree the
// source tree's data folder recorded when the build was configured; else the
// relative "data" (which may not exist). A candidate counts only when it is a
// folder holding "examples": the catalogue's build output in build/data, or a
// regular file named "data", never shadows the real one. The documentation
// lies in "docs" beside the folder found.
std::filesystem::path findDataDir();

namespace detail {
// findDataDir with the executable's path (empty: unknown) and the source
// tree's data folder (empty: not a build-tree program) given.
std::filesystem::path findDataDirFor(const std::optional<std::filesystem::path>& executablePath,
                                     const std::optional<std::filesystem::path>& sourceDataDir = std::nullopt);
}  // namespace detail

}  // namespace velmok::platform
