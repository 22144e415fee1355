#pragma once

#include <filesystem>
#include <optional>

namespace velmok::platform {

// Full path of the running executable (from /proc/self/exe); empty when the
// system cannot tell.
std::optional<std::filesystem::path> getExecutablePath();

// Folder holding the running executable; empty when the system cannot tell.
std::optional<std::filesystem::path> getExecutableDir();

}  // namespace velmok::platform
