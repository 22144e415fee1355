#include "dyno/configured_files.hpp"

#include "dyno/compressor_map_reader.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "systems/fuel/fuel_file_members.hpp"
#include "systems/fuel/fuel_properties.hpp"
#include "utils/config/json_text.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/text/visible_text.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmok::dyno {

namespace {

namespace fs = std::filesystem;
using utils::config::ConfigException;

constexpr const char* kFuelKey = "fuel.properties_file";
constexpr const char* kMapKey = "forced_induction.turbo.compressor_map";

// The path as a user finds it: absolute and without "." or ".." steps, its
// name (the file's text) made visible and a long one cut.
std::string shown(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return utils::text::shownPath((ec ? path : absolute.lexically_normal()).string());
}

[[noreturn]] void refuse(const char* key, const fs::path& path, const std::string& reason) {
    throw ConfigException(std::string(key) + ": " + shown(path) + " " + reason);
}

// A configured name that resolved to nothing: where it was looked for.
[[noreturn]] void refuseMissing(const char* key, const std::string& configured, const fs::path& folder) {
    const fs::path given(configured);
    if (given.is_relative() && !folder.empty()) {
        throw ConfigException(std::string(key) + ": " + shown(folder / given) + " does not exist (nor does " +
                              shown(given) + " in the working directory)");
    }
    refuse(key, given, "does not exist");
}

// Refuses a path that is not a readable regular file; a folder or a pipe
// would fail or block the reader later.
void requireRegularFile(const char* key, const std::string& configured, const fs::path& resolved,
                        const fs::path& folder) {
    std::error_code ec;
    const auto status = fs::status(resolved, ec);
    if (status.type() == fs::file_type::not_found) refuseMissing(key, configured, folder);
    if (ec) refuse(key, resolved, "cannot be examined: " + ec.message());
    if (status.type() == fs::file_type::directory) refuse(key, resolved, "is a folder");
    if (status.type() != fs::file_type::regular) refuse(key, resolved, "is not a regular file");
}

void checkFuelFile(const core::engine::EngineConfig& engine) {
    if (engine.findKey(kFuelKey) == nullptr) return;
    const std::string configured = engine.get<std::string>(kFuelKey);
    const fs::path resolved = engine.resolveConfiguredPath(configured);
    requireRegularFile(kFuelKey, configured, resolved, engine.configurationFolder);

    const auto file = utils::io::readRegularFile(resolved.string());
    if (file.status == utils::io::RegularFileRead::Status::TooLarge) refuse(kFuelKey, resolved, "is " + file.problem);
    if (!file.ok()) {
        refuse(kFuelKey, resolved,
               "cannot be read (" + (file.error != 0 ? utils::io::describeErrno(file.error) : file.problem) + ")");
    }
    const std::string& text = file.content;
    nlohmann::json doc;
    try {
        doc = utils::config::parseJsonText(text);
    } catch (const utils::config::DuplicateKeyError& e) {
        refuse(kFuelKey, resolved, std::string("has a ") + e.what());
    } catch (const std::exception& e) {
        refuse(kFuelKey, resolved, std::string("is not JSON: ") + e.what());
    }
    if (!doc.is_object()) refuse(kFuelKey, resolved, std::string("holds a JSON ") + doc.type_name() + ", not an object");

    // A misspelt required member is named with its near miss before it is missed.
    if (const std::string unknown = systems::fuel::unknownFuelFileMembers(doc); !unknown.empty()) {
        refuse(kFuelKey, resolved, "is not a usable fuel: " + unknown);
    }
    // The members a fuel cannot be built without, alternatives together.
    struct Required {
        const char* member;
        const char* alternative;
    };
    static constexpr Required kRequired[] = {
        {"name", nullptr},
        {"density_kg_per_L", "density_g_per_cm3"},
        {"stoichiometric_afr", nullptr},
        {"lower_heating_value_J_per_kg", "lower_heating_value_MJ_per_kg"},
        {"octane_aki", nullptr},
    };
    for (const auto& r : kRequired) {
        if (doc.contains(r.member) || (r.alternative != nullptr && doc.contains(r.alternative))) continue;
        std::string reason = std::string("lacks \"") + r.member + "\"";
        if (r.alternative != nullptr) reason += std::string(" (or \"") + r.alternative + "\")";
        refuse(kFuelKey, resolved, reason);
    }
    // Kinds and ranges of the members: the fuel's own reader has the words.
    try {
        systems::fuel::FuelProperties::fromFile(resolved.string());
    } catch (const std::exception& e) {
        refuse(kFuelKey, resolved, std::string("is not a usable fuel: ") + e.what());
    }
}

bool readsCompressorMap(const core::engine::EngineConfig& engine) {
    const std::string type = engine.get<std::string>("forced_induction.type", "none");
    const bool turbo = type == "turbo" || type == "turbocharger" || type == "twin_turbo";
    return turbo && engine.findKey(kMapKey) != nullptr;
}

void checkCompressorMap(const core::engine::EngineConfig& engine, const fs::path& folder) {
    if (!readsCompressorMap(engine)) return;
    const std::string configured = engine.get<std::string>(kMapKey);
    fs::path resolved = resolveCompressorMapPath(configured, folder);
    // The map is taken from beside the configuration only when a file is
    // there; a folder of that name there is still what the user meant.
    std::error_code ec;
    if (!fs::exists(resolved, ec) && fs::path(configured).is_relative() && !folder.empty() &&
        fs::exists(folder / configured, ec)) {
        resolved = folder / configured;
    }
    requireRegularFile(kMapKey, configured, resolved, folder);
    try {
        loadCompressorMap(configured, folder);
    } catch (const CompressorMapError& e) {
        refuse(kMapKey, resolved, e.reason());
    }
}

// The folder a relative name is looked up from: an empty one is the working directory.
fs::path physicalFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path base = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
    const fs::path real = fs::weakly_canonical(base, ec);
    return ec ? base.lexically_normal() : real;
}

// The regular file a relative name reaches from `folder` (beside it, else in
// the working directory), by its real folder and its own name, so a linked
// file keeps its name; nothing when it reaches none.
std::optional<fs::path> reachedFile(const fs::path& name, const fs::path& folder) {
    std::error_code ec;
    for (const fs::path& candidate : {physicalFolder(folder) / name, physicalFolder({}) / name}) {
        if (fs::is_regular_file(candidate, ec)) return physicalFolder(candidate.parent_path()) / candidate.filename();
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> rebaseConfiguredFiles(core::engine::EngineConfig& engine, const fs::path& newFolder) {
    std::vector<std::string> changed;
    const fs::path to = physicalFolder(newFolder);
    if (to != physicalFolder(engine.configurationFolder)) {
        for (const char* key : {kFuelKey, kMapKey}) {
            const nlohmann::json* value = engine.findKey(key);
            if (value == nullptr || !value->is_string()) continue;
            const fs::path name(value->get<std::string>());
            if (name.empty() || name.is_absolute()) continue;
            const std::optional<fs::path> file = reachedFile(name, engine.configurationFolder);
            if (!file) continue;
            const fs::path relative = file->lexically_relative(to);
            const std::string rebased = (relative.empty() ? *file : relative).generic_string();
            if (rebased == name.generic_string()) continue;
            engine.set<std::string>(key, rebased);
            changed.emplace_back(key);
        }
    }
    engine.configurationFolder = newFolder;
    return changed;
}

std::vector<std::pair<std::string, fs::path>> configuredFilesRead(const core::engine::EngineConfig& engine,
                                                                  const fs::path& configurationFolder) {
    std::vector<std::pair<std::string, fs::path>> files;
    if (const auto* fuel = engine.findKey(kFuelKey); fuel != nullptr && fuel->is_string()) {
        files.emplace_back(kFuelKey, engine.resolveConfiguredPath(fuel->get<std::string>()));
    }
    if (readsCompressorMap(engine)) {
        if (const auto* map = engine.findKey(kMapKey); map->is_string()) {
            files.emplace_back(kMapKey, resolveCompressorMapPath(map->get<std::string>(), configurationFolder));
        }
    }
    return files;
}

void checkConfiguredFiles(const core::engine::EngineConfig& engine, const std::filesystem::path& configurationFolder) {
    checkFuelFile(engine);
    checkCompressorMap(engine, configurationFolder);
}

}  // namespace velmok::dyno
