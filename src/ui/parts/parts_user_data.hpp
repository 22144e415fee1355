#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/parts/selected_build_part.hpp"

namespace velmok::ui::panels {

// A named snapshot of the build.
struct BuildProfile {
    std::string id;  // "profile_" and a number
    std::string name;
    std::string base_name;
    std::vector<SelectedBuildPart> parts;
    float estimated_cost = 0.0f;
    std::vector<std::string> tags;
    std::string notes;
    std::chrono::system_clock::time_point created_at{};
    std::chrono::system_clock::time_point updated_at{};
    // Keys of the profile object this version does not know, written back unchanged.
    nlohmann::json extra = nlohmann::json::object();
};

// The content of the favourites and profiles file.
struct PartsUserData {
    std::map<std::string, std::vector<std::string>> favorites;  // category key to part ids
    std::vector<BuildProfile> profiles;
    // Top-level keys this version does not know, written back unchanged.
    nlohmann::json extra = nlohmann::json::object();
    // The file's "format_version"; above kPartsUserFormatVersion the file
    // belongs to a newer program and is never overwritten.
    double formatVersion = 1.0;
};

inline constexpr const char* kPartsUserFileName = "parts_user.json";
inline constexpr int kPartsUserFormatVersion = 1;

// What one running copy changed since its last successful write. A write
// applies only these to the file as it is on disk at that moment, so what
// another copy saved or deleted in the meantime stands.
struct PartsUserChanges {
    // (category key, part id) to whether it should be a favourite.
    std::map<std::pair<std::string, std::string>, bool> favorites;
    std::vector<BuildProfile> savedProfiles;
    std::vector<std::string> deletedProfileIds;
    bool empty() const { return favorites.empty() && savedProfiles.empty() && deletedProfileIds.empty(); }
};

// Applies `changes` to `data`: a favourite wanted is appended when absent, one
// not wanted is removed (its category key stays); a deleted id goes; a saved
// profile is appended, with a fresh id when another profile holds its id.
void applyPartsUserChanges(PartsUserData& data, const PartsUserChanges& changes);

nlohmann::json partsUserDataToJson(const PartsUserData& data);
// Strict: a missing required key or a value of the wrong type throws the JSON
// library's exception; a top level that is not an object reads as empty.
// Costs are clamped to the float range. A profile whose id an earlier one
// already has gets a fresh id, so every row of the list is one profile.
PartsUserData partsUserDataFromJson(const nlohmann::json& json);

// "parts_user.json" in the per-user configuration folder. Throws when that
// folder cannot be made.
std::string defaultPartsUserDataPath();

// How the file read went.
struct PartsUserDataLoad {
    PartsUserData data;
    // False when a file existed but could not be understood (it is then empty data).
    bool understood = true;
    // True when such a file still sits at the path because it could not be moved aside.
    bool badFileInPlace = false;
    // Where such a file was moved to; empty when it was not moved.
    std::string asidePath;
    // Why it was not understood.
    std::string reason;
    // The file was written by a newer program (format_version above ours).
    bool newerVersion = false;
    // No file at the path: the data is empty because there is none.
    bool absent = false;
};

// Reads the file; never throws for a bad file. An absent file is empty data
// and no message. One that cannot be opened or is no regular file (a pipe, a
// folder) stays in place, with `badFileInPlace` set and `message` saying why.
// A file that cannot be parsed or read as user data
// (a top level other than an object included) is moved aside to the path
// followed by ".corrupt" (".corrupt-2", "-3", ... when taken, so an earlier
// copy is never overwritten) and `message` says so; so is an object that holds
// keys but none this program knows. `{}` is empty data. A file of a newer
// format version is read as far as it can be and never moved aside.
PartsUserDataLoad readPartsUserData(const std::string& path, std::string& message);
// The data of readPartsUserData alone.
PartsUserData loadPartsUserData(const std::string& path, std::string& message);

// Writes the file atomically (indent 2, final newline; text that is not valid
// UTF-8 is written with replacement characters). Returns the failure text,
// empty on success; the old file is intact on any failure.
std::string writePartsUserData(const std::string& path, const PartsUserData& data);

// The number a new profile gets: one more than the largest "profile_<n>";
// when that largest is the top of the 64-bit range, the smallest positive
// number no profile uses.
long long nextProfileNumber(const std::vector<BuildProfile>& profiles);

// Compact JSON that never throws on invalid UTF-8 (bytes replaced).
std::string compactJsonText(const nlohmann::json& value);

}  // namespace velmok::ui::panels
