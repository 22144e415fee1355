/*
 * Builds the sorted list of shipped configurations from JSON files and tells whether a given path
 * lies in one of the shipped folders. Scanning fills one entry per file: the reader takes what
 * names it can, and the scan supplies the file's stem where no display name came out. The folder
 * test works on the file system alone and does not consult the scanned list.
 */
#include "ui/main_window/example_discovery.hpp"

#include "utils/config/json_text.hpp"
#include "utils/io/regular_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <system_error>

namespace velmok::ui {

namespace fs = std::filesystem;

namespace {

// Reads the listed members in a fixed order; a member of the wrong kind ends
// the reading and keeps what was read before it.
void readNames(const fs::path& file, ExampleEntry& entry) {
    const auto read = utils::io::readRegularFile(file.string());
    if (!read.ok()) return;
    const nlohmann::json doc = utils::config::parseJsonTextOrDiscarded(
        read.content, {/*refuseRepeatedMembers=*/false, /*refuseTextAfterValue=*/true});
    if (!doc.is_object()) return;
    // An absent member returns true and leaves the output as it was, so reading goes on; only a
    // member that is not a string returns false.
    const auto text = [&doc](const char* key, std::string& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    std::string name;
    std::string displayName;
    if (!text("name", name)) return;
    if (!text("display_name", displayName)) return;
    // "name" stands in only when "display_name" is absent. An explicitly empty "display_name"
    // stays empty, and the scan then uses the stem.
    entry.displayName = displayName.empty() && doc.find("display_name") == doc.end() ? name
                                                                                     : displayName;
    if (!text("description", entry.description)) return;
    text("engine_type", entry.engineType);
}

}  // namespace

namespace {

bool listedBefore(const ExampleEntry& a, const ExampleEntry& b) {
    if (a.displayName != b.displayName) return a.displayName < b.displayName;
    return a.path < b.path;
}

}  // namespace

std::vector<ExampleEntry> scanShippedConfigurations(const fs::path& dataDir) {
    std::vector<ExampleEntry> entries = scanExampleDirectory(dataDir / "examples");
    std::vector<ExampleEntry> engines = scanExampleDirectory(dataDir / "engines");
    entries.insert(entries.end(), std::make_move_iterator(engines.begin()), std::make_move_iterator(engines.end()));
    // Each folder's list arrives sorted, but joined end to end they are not in order as a whole.
    std::sort(entries.begin(), entries.end(), listedBefore);
    return entries;
}

std::vector<ExampleEntry> scanExampleDirectory(const fs::path& folder) {
    std::vector<ExampleEntry> entries;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, because one left in ec would end the loop and drop the remaining
        // files.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;  // follows symbolic links
        const fs::path& file = it->path();
        if (file.extension() != ".json") continue;       // ".json" alone has no extension
        ExampleEntry entry;
        entry.path = file;
        try {
            readNames(file, entry);
        } catch (...) {
            // An unreadable example is still listed, under its stem.
        }
        if (entry.displayName.empty()) entry.displayName = file.stem().string();
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), listedBefore);
    return entries;
}

bool isShippedConfiguration(const std::filesystem::path& file, const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute so that the walk upwards passes through every parent folder; starting at the
    // parent means the file itself need not exist yet.
    fs::path folder = fs::absolute(file, ec).parent_path();
    if (ec) return false;
    for (const char* shipped : {"examples", "engines"}) {
        const fs::path protectedFolder = dataDir / shipped;
        if (!fs::is_directory(protectedFolder, ec)) continue;
        // For a file in examples/sub, the first step compares sub and the second matches examples.
        for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
            if (fs::equivalent(at, protectedFolder, ec)) return true;
            // The root is its own parent, so without this the walk would never end.
            if (at == at.parent_path()) break;  // the root
        }
    }
    return false;
}

}  // namespace velmok::ui
