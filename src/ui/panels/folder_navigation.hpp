#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmok::ui::dialogs {

// Path rules the file dialogs share; none of them throws.

// The working directory, or "." when it cannot be read.
std::filesystem::path workingDirectoryOrDot();

// True when something exists at the path and it is a folder (links followed).
bool isExistingFolder(const std::filesystem::path& path);

// A folder has a parent to go up to unless it is a root.
bool hasParentFolder(const std::filesystem::path& folder);

// The folder a dialog shows after being opened on `startPath`: that folder, or
// the folder holding that file; `current` when the start is empty or names nothing.
std::filesystem::path folderForStartPath(const std::string& startPath,
                                         const std::filesystem::path& current);

// The folder and every folder above it, from the top down.
std::vector<std::filesystem::path> breadcrumbChain(const std::filesystem::path& folder);

// Button text of one breadcrumb step: the top written in full, then last components.
std::string breadcrumbLabel(const std::filesystem::path& step, bool top);

}  // namespace velmok::ui::dialogs
