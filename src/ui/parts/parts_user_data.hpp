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
};

// The content of the favourites and profiles file.
struct PartsUserData {
    std::map<std::string, std::vector<std::string>> favorites;  // category key to part ids
    std::vector<BuildProfile> profiles;
};

inline constexpr const char* kPartsUserFileName = "parts_user.json";

nlohmann::json partsUserDataToJson(const PartsUserData& data);
// Strict: a missing required key or a value of the wrong type throws the JSON
// library's exception; a top level that is not an object reads as empty.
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
};

// Reads the file; never throws for a bad file. An absent file is empty data
// and no message. A file that cannot be opened, parsed or read as user data
// (a top level other than an object included) is moved aside to the path
// followed by ".corrupt" (".corrupt-2", "-3", ... when taken, so an earlier
// copy is never overwritten) and `message` says so.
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
