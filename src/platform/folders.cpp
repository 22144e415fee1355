#include "platform/folders.hpp"

#include "platform/executable_path.hpp"

#include <cstdlib>
#include <initializer_list>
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

bool isDataFolder(const fs::path& p) { return isFolder(p) && isFolder(p / "examples"); }

// The source tree's data folder, for a program that runs from the build
// tree's own program folder; both paths are recorded when the build is
// configured, so a build folder outside the checkout still finds its data.
std::optional<fs::path> buildTreeSourceData(const std::optional<fs::path>& executablePath) {
#if defined(VELMOK_CONFIGURED_SOURCE_DIR) && defined(VELMOK_CONFIGURED_PROGRAM_DIR)
    if (executablePath && executablePath->has_parent_path()) {
        std::error_code ec;
        if (fs::equivalent(executablePath->parent_path(), VELMOK_CONFIGURED_PROGRAM_DIR, ec)) {
            return fs::path(VELMOK_CONFIGURED_SOURCE_DIR) / kDataFolder;
        }
    }
#else
    (void)executablePath;
#endif
    return std::nullopt;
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

std::string configDirFallbackReason() {
    if (desktopConfigFolder() || variable("APPDATA")) return {};
    return "HOME is not set";
}

namespace detail {

fs::path findDataDirFor(const std::optional<fs::path>& executablePath, const std::optional<fs::path>& sourceDataDir) {
    if (isDataFolder(kDataFolder)) {
        return kDataFolder;
    }
    if (executablePath && executablePath->has_parent_path()) {
        const fs::path exeDir = executablePath->parent_path();
        for (const fs::path& candidate : {exeDir / kDataFolder, exeDir.parent_path() / kDataFolder,
                                          exeDir.parent_path() / "share" / "velmok" / kDataFolder}) {
            if (isDataFolder(candidate)) {
                return candidate;
            }
        }
    }
    if (sourceDataDir && isDataFolder(*sourceDataDir)) {
        return *sourceDataDir;
    }
    return kDataFolder;
}

}  // namespace detail

fs::path findDataDir() {
    const auto exe = getExecutablePath();
    return detail::findDataDirFor(exe, buildTreeSourceData(exe));
}

}  // namespace velmok::platform
