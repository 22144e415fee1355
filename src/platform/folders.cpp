#include "platform/folders.hpp"

#include "platform/executable_path.hpp"

#include <cstdlib>
#include <system_error>

namespace velmok::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "VELMOK";
constexpr const char* kDataFolder = "data";
constexpr const char* kFallbackConfigDir = "./velmok_config";

// A variable that is unset or empty counts as unknown.
std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

// The desktop's per-user configuration folder; a relative XDG_CONFIG_HOME is
// ignored, as the desktop convention asks.
std::optional<fs::path> desktopConfigFolder() {
    if (auto xdg = variable("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg);
    }
    if (auto home = variable("HOME")) {
        return fs::path(*home) / ".config";
    }
    return std::nullopt;
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

std::string getConfigDir() {
    fs::path folder;
    if (auto desktop = desktopConfigFolder()) {
        folder = *desktop / kAppFolder;
    } else if (auto appData = variable("APPDATA")) {
        folder = fs::path(*appData) / kAppFolder;
    } else {
        return kFallbackConfigDir;
    }
    fs::create_directories(folder);
    return folder.string();
}

namespace detail {

fs::path findDataDirFor(const std::optional<fs::path>& executablePath) {
    if (isFolder(kDataFolder)) {
        return kDataFolder;
    }
    if (executablePath && executablePath->has_parent_path()) {
        const fs::path exeDir = executablePath->parent_path();
        if (isFolder(exeDir / kDataFolder)) {
            return exeDir / kDataFolder;
        }
        if (isFolder(exeDir.parent_path() / kDataFolder)) {
            return exeDir.parent_path() / kDataFolder;
        }
    }
    return kDataFolder;
}

}  // namespace detail

fs::path findDataDir() { return detail::findDataDirFor(getExecutablePath()); }

}  // namespace velmok::platform
