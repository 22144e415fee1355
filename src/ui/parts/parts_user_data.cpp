/*
 * Turns the favourites and profiles file into structures and back, and puts a file it cannot
 * understand aside instead of losing it. Reading goes from text to parsed JSON to PartsUserData;
 * writing goes the other way and replaces the file atomically. Members with unknown keys travel
 * through both directions in the `extra` objects. Changes are held apart from the data, so they
 * can be merged into a fresh read of the file before a write. The small converters report a wrong
 * type by throwing, and readPartsUserData turns that into flags and a message.
 */
#include "ui/parts/parts_user_data.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include "platform/folders.hpp"
#include "utils/config/json_text.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"

namespace velmok::ui::panels {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Used both to make ids and, in nextProfileNumber, to recognise them; the two must agree or
// numbers already given out would not be seen.
constexpr const char* kProfilePrefix = "profile_";
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The file's own shape is indented down to a part's members (root, profiles,
// profile, parts, part); members carried from a newer program are written
// compactly below that, so a deep one cannot multiply in size.
constexpr std::size_t kIndentedLevels = 5;

// Throws the exception type and number the library's own get<>() uses for a mismatch, so callers
// meet one kind of error for both.
[[noreturn]] void wrongType(const json& value, const char* expected) {
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + value.type_name(),
                                   &value);
}

// A list member: an array, the values of an object in key order, or nothing for null.
std::vector<json> elementsOf(const json& value) {
    if (value.is_null()) return {};
    if (value.is_object()) {
        // The library sorts an object's keys as text, so values under "1", "2" and "10" come out
        // in the order 1, 10, 2.
        std::vector<json> out;
        for (const auto& item : value.items()) out.push_back(item.value());
        return out;
    }
    if (!value.is_array()) wrongType(value, "array");
    return value.get<std::vector<json>>();
}

std::string optionalString(const json& object, const char* key, const std::string& fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    // A key that is present but null is not treated as missing: get throws for anything but a
    // string.
    return it->get<std::string>();
}

// Costs accept any number and also true/false as 1/0.
float optionalCost(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return 0.0f;
    // The library does not count a boolean as a number, so this has to come before the number
    // test, which would throw for it.
    if (it->is_boolean()) return it->get<bool>() ? 1.0f : 0.0f;
    if (!it->is_number()) wrongType(*it, "number");
    // Read as a double and narrowed only here: 1e300 ends as the largest float, not as infinity.
    return finiteCost(it->get<double>());
}

// Keys listed here are rebuilt from the structures on writing; the others go to `extra`. A new
// member needs its key added, or its raw value would be carried along there as well.
const std::set<std::string> kKnownTopKeys{"format_version", "favorites", "profiles"};
const std::set<std::string> kKnownProfileKeys{"base_name", "created_at", "estimated_cost", "id", "name",
                                              "notes",     "parts",      "tags",           "updated_at"};

// The members of `object` whose keys are not in `known`.
json unknownMembers(const json& object, const std::set<std::string>& known) {
    json out = json::object();
    for (const auto& item : object.items()) {
        if (known.count(item.key()) == 0) out[item.key()] = item.value();
    }
    return out;
}

// Later holders of an id already taken get "profile_" and the next free number.
void renumberDuplicateIds(std::vector<BuildProfile>& profiles) {
    std::set<std::string> seen;
    for (auto& profile : profiles) {
        // The insert fails when an earlier profile holds the id. The new number is taken over the
        // whole list, later rows included: profile_1, profile_1, profile_4 becomes profile_1,
        // profile_5, profile_4.
        if (!seen.insert(profile.id).second) {
            profile.id = kProfilePrefix + std::to_string(nextProfileNumber(profiles));
            seen.insert(profile.id);
        }
    }
}

// Whole seconds since 1970 to a time point; fractions truncated, values
// beyond the nanosecond range saturate rather than overflow.
std::chrono::system_clock::time_point optionalTime(const json& object, const char* key) {
    const auto it = object.find(key);
    // A missing time is the epoch, which is written back as 0.
    if (it == object.end()) return {};
    if (!it->is_number()) wrongType(*it, "number");
    // The most whole seconds whose nanoseconds fit 64 bits: 9223372036854775807 / 1000000000 =
    // 9223372036. Keeping within it on both sides stops the multiplication at the end from
    // overflowing.
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max() / kNanosPerSecond;
    double seconds = 0.0;
    std::int64_t whole = 0;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        // Compared while still unsigned; a value above the signed maximum could turn negative if
        // it were cast first.
        whole = u > static_cast<std::uint64_t>(kTop) ? kTop : static_cast<std::int64_t>(u);
    } else if (it->is_number_integer()) {
        whole = std::clamp(it->get<std::int64_t>(), -kTop, kTop);
    } else {
        seconds = std::trunc(it->get<double>());
        // The clamp does not remove NaN, and casting NaN to an integer is undefined. Infinities
        // are left to the clamp.
        if (std::isnan(seconds)) seconds = 0.0;
        whole = static_cast<std::int64_t>(std::clamp(seconds, -static_cast<double>(kTop), static_cast<double>(kTop)));
    }
    using Duration = std::chrono::system_clock::duration;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(whole * kNanosPerSecond)));
}

std::int64_t wholeSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

SelectedBuildPart partFromJson(const json& p) {
    if (!p.is_object()) wrongType(p, "object");
    SelectedBuildPart part;
    // at() throws for a missing key, which makes part_id and category required. One bad part fails
    // the whole read; it is not dropped quietly.
    part.part_id = p.at("part_id").get<std::string>();
    part.category = p.at("category").get<std::string>();
    part.name = optionalString(p, "name", "");
    part.specs = optionalString(p, "specs", "");
    part.cost = optionalCost(p, "cost");
    return part;
}

BuildProfile profileFromJson(const json& p) {
    if (!p.is_object()) wrongType(p, "object");
    BuildProfile profile;
    profile.id = p.at("id").get<std::string>();
    profile.name = p.at("name").get<std::string>();
    // The fallback is the profile's own name, so `name` has to be read first.
    profile.base_name = optionalString(p, "base_name", profile.name);
    for (const auto& part : elementsOf(p.at("parts"))) profile.parts.push_back(partFromJson(part));
    profile.estimated_cost = optionalCost(p, "estimated_cost");
    if (const auto tags = p.find("tags"); tags != p.end()) profile.tags = tags->get<std::vector<std::string>>();
    profile.notes = optionalString(p, "notes", "");
    profile.created_at = optionalTime(p, "created_at");
    profile.updated_at = optionalTime(p, "updated_at");
    profile.extra = unknownMembers(p, kKnownProfileKeys);
    return profile;
}

// The first of path.corrupt, path.corrupt-2, ... that names nothing yet.
std::string asidePathFor(const std::string& path) {
    const std::string base = path + ".corrupt";
    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        // symlink_status looks at the name itself, so a dangling link counts as taken and is not
        // replaced by the rename.
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
    return base + "-" + std::to_string(std::rand());
}

}  // namespace

json partsUserDataToJson(const PartsUserData& data) {
    // Unknown members are laid down first and the known ones assigned over them, so the structures
    // win if a key is in both.
    json root = data.extra.is_object() ? data.extra : json::object();
    // The version written is this program's own, whatever data.formatVersion holds.
    root["format_version"] = kPartsUserFormatVersion;
    // Made an object at once so that no favourites is written as {}; a default value would be
    // null, which the reader refuses here.
    json favorites = json::object();
    for (const auto& [key, ids] : data.favorites) favorites[key] = ids;
    root["favorites"] = std::move(favorites);
    json profiles = json::array();
    for (const auto& profile : data.profiles) {
        json parts = json::array();
        for (const auto& part : profile.parts) {
            parts.push_back({{"part_id", part.part_id},
                             {"category", part.category},
                             {"name", part.name},
                             {"specs", part.specs},
                             {"cost", static_cast<double>(finiteCost(part.cost))}});
        }
        json object = profile.extra.is_object() ? profile.extra : json::object();
        object["id"] = profile.id;
        object["name"] = profile.name;
        object["base_name"] = profile.base_name;
        object["parts"] = std::move(parts);
        object["estimated_cost"] = static_cast<double>(finiteCost(profile.estimated_cost));
        object["tags"] = profile.tags;
        object["notes"] = profile.notes;
        object["created_at"] = wholeSeconds(profile.created_at);
        object["updated_at"] = wholeSeconds(profile.updated_at);
        profiles.push_back(std::move(object));
    }
    root["profiles"] = std::move(profiles);
    return root;
}

PartsUserData partsUserDataFromJson(const json& root) {
    PartsUserData data;
    if (!root.is_object()) return data;
    if (const auto it = root.find("format_version"); it != root.end()) {
        if (!it->is_number()) wrongType(*it, "number");
        // Kept as a double so that 1.5 is not cut to 1, which would hide that the file is newer.
        data.formatVersion = it->get<double>();
    }
    data.extra = unknownMembers(root, kKnownTopKeys);
    if (const auto it = root.find("favorites"); it != root.end()) {
        if (!it->is_object()) wrongType(*it, "object");
        data.favorites = it->get<std::map<std::string, std::vector<std::string>>>();
    }
    if (const auto it = root.find("profiles"); it != root.end()) {
        for (const auto& p : elementsOf(*it)) data.profiles.push_back(profileFromJson(p));
    }
    // Waits for the complete list, because a fresh number must also lie clear of the ids further
    // down.
    renumberDuplicateIds(data.profiles);
    return data;
}

void applyPartsUserChanges(PartsUserData& data, const PartsUserChanges& changes) {
    for (const auto& [key, wanted] : changes.favorites) {
        // The category is created here if it is new, even when the change is a removal.
        auto& ids = data.favorites[key.first];
        const bool present = std::find(ids.begin(), ids.end(), key.second) != ids.end();
        if (wanted && !present) ids.push_back(key.second);
        if (!wanted) std::erase(ids, key.second);
    }
    // Deletions come before saves: when profile_3 is both deleted and saved, the old one goes and
    // the saved one keeps its id. In the other order the saved one would be renumbered.
    for (const auto& id : changes.deletedProfileIds) {
        std::erase_if(data.profiles, [&](const BuildProfile& p) { return p.id == id; });
    }
    // Copied, since the id may change while `changes` stays as it is and can be applied again. The
    // number is worked out afresh for each clash, so two clashing profiles get different ids.
    for (auto profile : changes.savedProfiles) {
        const bool taken = std::any_of(data.profiles.begin(), data.profiles.end(),
                                       [&](const BuildProfile& p) { return p.id == profile.id; });
        if (taken) profile.id = kProfilePrefix + std::to_string(nextProfileNumber(data.profiles));
        data.profiles.push_back(std::move(profile));
    }
}

std::string defaultPartsUserDataPath() { return (fs::path(platform::getConfigDir()) / kPartsUserFileName).string(); }

PartsUserDataLoad readPartsUserData(const std::string& path, std::string& message) {
    const auto file = utils::io::readRegularFile(path);
    if (file.status == utils::io::RegularFileRead::Status::Missing) {
        PartsUserDataLoad load;
        load.absent = true;
        return load;
    }
    if (!file.ok()) {
        // Nothing was learnt about the content (no permission, a pipe, a
        // folder): it may be the user's good data, so it stays where it is.
        message = "parts favourites/profiles file " + path + " is unreadable (" + file.problem +
                  "); it is left in place and changes are kept in memory";
        PartsUserDataLoad load;
        load.understood = false;
        load.badFileInPlace = true;
        load.reason = file.problem;
        return load;
    }
    // A failure in this block, from parsing to a member of the wrong type, ends in the handler
    // that moves the file aside. A newer file returns before that through its own inner handler.
    try {
        // One value, within the nesting limit; whatever follows it is not examined.
        const json root = utils::config::parseJsonText(file.content, {/*refuseRepeatedMembers=*/false,
                                                                      /*refuseTextAfterValue=*/false});
        // A top level that is not an object holds nothing this program wrote;
        // it is kept aside like any other file that was not understood.
        if (!root.is_object()) throw std::runtime_error("the top level is not a JSON object");
        // A newer program's file is never put aside, even when this version
        // cannot make sense of it.
        const auto version = root.find("format_version");
        // Must come before the conversion below, whose exception would move the file. A version
        // that is not a number falls through and is refused by that conversion.
        if (version != root.end() && version->is_number() && version->get<double>() > kPartsUserFormatVersion) {
            PartsUserDataLoad load;
            load.newerVersion = true;
            try {
                load.data = partsUserDataFromJson(root);
            } catch (const std::exception& e) {
                // The data stays empty and `understood` stays true here, so `newerVersion`
                // together with `reason` is what tells the caller that nothing was read.
                load.reason = e.what();
            }
            return load;
        }
        const bool knowsAKey = std::any_of(root.items().begin(), root.items().end(),
                                           [](const auto& item) { return kKnownTopKeys.count(item.key()) != 0; });
        if (!root.empty() && !knowsAKey) throw std::runtime_error("it holds no favourites, profiles or format version");
        PartsUserDataLoad load;
        load.data = partsUserDataFromJson(root);
        return load;
    } catch (const std::exception& e) {
        const std::string aside = asidePathFor(path);
        // With an error code a failed rename is a value to report; a second exception would escape
        // from this handler.
        std::error_code renameError;
        fs::rename(path, aside, renameError);
        message = "parts favourites/profiles file " + path + " is unreadable (" + e.what() + "); starting empty";
        if (!renameError) message += ", the old file is kept as " + aside;
        PartsUserDataLoad load;
        load.understood = false;
        load.badFileInPlace = static_cast<bool>(renameError);
        if (!renameError) load.asidePath = aside;
        load.reason = e.what();
        return load;
    }
}

PartsUserData loadPartsUserData(const std::string& path, std::string& message) {
    // Flags such as badFileInPlace and newerVersion are lost here; code that must know whether the
    // path may be written needs readPartsUserData.
    return readPartsUserData(path, message).data;
}

std::string writePartsUserData(const std::string& path, const PartsUserData& data) {
    const fs::path target(path);
    if (target.has_parent_path()) {
        // An error is ignored because the write below fails as well when the folder is missing,
        // and that failure is reported.
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
    const std::string text = utils::config::dumpJsonText(partsUserDataToJson(data), 2, kIndentedLevels) + "\n";
    const auto result = utils::io::writeFileAtomically(path, text);
    if (result.ok) return {};
    if (!result.refusal.empty()) return "cannot write " + path + " (" + result.refusal + ")";
    return "cannot write " + path + " (" + result.step + ": " + utils::io::describeErrno(result.error) + ")";
}

// Takes the number after the prefix and ignores other ids: profile_2, profile_7 and "other" give
// 8, and a list without numbered ids gives 1. Text after the digits does not matter, so
// profile_12abc counts as 12.
long long nextProfileNumber(const std::vector<BuildProfile>& profiles) {
    long long largest = 0;
    std::set<long long> used;
    const std::string prefix = kProfilePrefix;
    for (const auto& p : profiles) {
        if (p.id.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = p.id.c_str() + prefix.size();
        char* end = nullptr;
        // strtoll tells of overflow through errno and does not clear it on success; a stale ERANGE
        // would make a good id be skipped.
        errno = 0;
        const long long n = std::strtoll(digits, &end, 10);
        if (end == digits || errno == ERANGE) continue;
        used.insert(n);
        largest = std::max(largest, n);
    }
    // Adding 1 to the maximum would overflow. The search used instead ends because the list is
    // finite: with 1, 2 and the maximum taken it gives 3.
    if (largest < std::numeric_limits<long long>::max()) return largest + 1;
    long long candidate = 1;
    while (used.count(candidate) != 0) ++candidate;
    return candidate;
}

std::string compactJsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace velmok::ui::panels
