#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmok::ui {

// One example configuration as the "Load Example" menu lists it.
struct ExampleEntry {
    std::filesystem::path path;
    std::string displayName;  // never empty after a scan: the file's stem at least
    std::string description;  // the item's tooltip; may be empty
    std::string engineType;   // shown after the name; may be empty
};

// Lists the ".json" files of `folder` (not its sub-folders), read for their
// names, descriptions and engine types, sorted by display name as byte strings
// and then by path. A missing folder gives an empty list; a file that cannot be
// read or parsed is listed under its stem. Never throws for bad files.
std::vector<ExampleEntry> scanExampleDirectory(const std::filesystem::path& folder);

// The Load Example menu: the configurations shipped in the data folder's
// "examples" and "engines" folders, sorted as one list as above.
std::vector<ExampleEntry> scanShippedConfigurations(const std::filesystem::path& dataDir);

// Whether `file` lies in the data folder's "examples" or "engines" (or a
// folder below them): a configuration shipped with the program, which Save
// must not write over (the New template is one of them). Folders are compared
// as the file system sees them, so a relative data folder, links and an
// installed copy's data folder all match. Never throws.
bool isShippedConfiguration(const std::filesystem::path& file, const std::filesystem::path& dataDir);

}  // namespace velmok::ui
