#pragma once

// Where the program's own files (settings, walkthrough state) live: the
// per-user configuration folder joined with the file's name. The folder lookup
// creates the folder and throws when it cannot (a read-only home, a regular
// file where the folder should be); this turns that into a reason the caller
// reports, so a missing folder never ends the program.
#include <optional>
#include <string>
#include <string_view>

namespace velmok::ui::panels {

struct ConfigFilePath {
    std::optional<std::string> path;  // empty when the folder cannot be used
    std::string error;                // why, when it cannot
};

ConfigFilePath configFilePath(std::string_view fileName) noexcept;

}  // namespace velmok::ui::panels
