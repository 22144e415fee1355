/*
 * Builds the path of a file in the configuration folder, turning an exception on the way into the
 * result's error text and leaving the path unset.
 */
#include "ui/panels/config_file_path.hpp"

#include "platform/folders.hpp"

#include <exception>
#include <filesystem>

namespace velmok::ui::panels {

ConfigFilePath configFilePath(std::string_view fileName) noexcept {
    ConfigFilePath result;
    try {
        result.path = (std::filesystem::path(platform::getConfigDir()) / fileName).string();
    } catch (const std::exception& e) {
        result.error = e.what();
    } catch (...) {
        result.error = "unknown error";
    }
    return result;
}

}  // namespace velmok::ui::panels
