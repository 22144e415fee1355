/*
 * Asks Linux which program is running by reading the /proc/self/exe link. getExecutableDir() drops
 * the file name from that result, so an unreadable link leaves both functions with nullopt.
 */
#include "platform/executable_path.hpp"

#include <system_error>

namespace velmok::platform {

std::optional<std::filesystem::path> getExecutablePath() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty() || !p.has_parent_path()) {
        return std::nullopt;
    }
    return p;
}

std::optional<std::filesystem::path> getExecutableDir() {
    if (auto exe = getExecutablePath()) {
        return exe->parent_path();
    }
    return std::nullopt;
}

}  // namespace velmok::platform
