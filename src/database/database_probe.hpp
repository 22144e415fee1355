#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmok::database {

// The outcome of locating and probing one catalogue file.
struct DatabaseProbe {
    std::filesystem::path path;
    int status = 1;  // 0 usable, 1 not found, 2 empty or unreadable, 3 schema too old
    int schemaVersion = 0;
    std::string message;  // empty when usable
};

inline constexpr int kProbeUsable = 0;
inline constexpr int kProbeNotFound = 1;
inline constexpr int kProbeUnreadable = 2;
inline constexpr int kProbeSchemaTooOld = 3;
inline constexpr int kMinimumSchemaVersion = 2;
inline constexpr const char* kCatalogueFileName = "velmok.db";

// The sentence every failure message ends with.
std::string rebuildHint();

// Search order: the parent of the executable's folder, then the data folder.
std::vector<std::filesystem::path> partsDatabaseCandidates();
// The same list for a given executable path (empty when unknown) and data folder.
std::vector<std::filesystem::path> partsDatabaseCandidates(const std::filesystem::path& executablePath,
                                                           const std::filesystem::path& dataDir);

// Examines one file read-only; never throws for a problem with the file.
DatabaseProbe probeDatabase(const std::filesystem::path& path);

// The first usable candidate, else the first existing but unusable one, else
// the probe of the last candidate.
DatabaseProbe locatePartsDatabase(const std::vector<std::filesystem::path>& candidates);

}  // namespace velmok::database
