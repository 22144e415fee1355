/*
 * Helpers that turn path text into a folder to show and a trail of its ancestors. The file system
 * queries go through std::error_code, so a failed query picks a fallback value rather than raising
 * an exception. hasParentFolder decides where the walk up in breadcrumbChain ends, and
 * breadcrumbLabel names a step of the result.
 */
#include "ui/panels/folder_navigation.hpp"

#include <algorithm>
#include <system_error>

namespace velmok::ui::dialogs {

namespace fs = std::filesystem;

fs::path workingDirectoryOrDot() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

bool isExistingFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool hasParentFolder(const fs::path& folder) {
    // The parent of "/" is "/" itself, so without the comparison breadcrumbChain would never end.
    return folder.has_parent_path() && folder.parent_path() != folder;
}

fs::path folderForStartPath(const std::string& startPath, const fs::path& current) {
    if (startPath.empty()) return current;
    std::error_code ec;
    const fs::path start(startPath);
    if (!fs::exists(start, ec) || ec) return current;
    // Absolute and without "." or "..", so the breadcrumb reaches the root.
    fs::path full = fs::absolute(start, ec);
    if (ec) full = start;
    full = full.lexically_normal();
    // "/a/b/" has no filename and its parent_path is "/a/b"; this drops the slash that would give
    // the breadcrumb an extra step.
    if (!full.has_filename() && hasParentFolder(full)) full = full.parent_path();
    if (isExistingFolder(full)) return full;
    return full.parent_path();
}

std::vector<fs::path> breadcrumbChain(const fs::path& folder) {
    std::vector<fs::path> chain;
    fs::path step = folder;
    while (hasParentFolder(step)) {
        chain.push_back(step);
        step = step.parent_path();
    }
    chain.push_back(step);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::string breadcrumbLabel(const fs::path& step, bool top) {
    std::string label = top ? step.string() : step.filename().string();
    return label.empty() ? std::string("/") : label;
}

}  // namespace velmok::ui::dialogs
