/*
 * Protects the files a run reads from being overwritten by the window. runInputs gathers them
 * once, and that list feeds both a check by name before writing, which words the refusal, and a
 * list of file identities for the writer. The test for a regular target stands apart and needs no
 * list.
 */
#include "app/write_targets.hpp"

#include "app/dyno_cli.hpp"
#include "dyno/configured_files.hpp"
#include "utils/io/regular_file.hpp"

namespace velmok::app {

std::vector<RunInput> runInputs(const std::string& configPath, const core::engine::EngineConfig& engine,
                                const std::filesystem::path& configurationFolder) {
    std::vector<RunInput> inputs;
    // The empty key marks the configuration, and the two functions below test for it to word their
    // messages. Added before the try, it stays in the list when the engine's files cannot be
    // found.
    if (!configPath.empty()) inputs.push_back({"", configPath});
    try {
        for (auto& [key, file] : dyno::configuredFilesRead(engine, configurationFolder)) {
            inputs.push_back({key, std::move(file)});
        }
    } catch (const std::exception&) {
        // An engine whose files cannot be found reads none of them.
    }
    return inputs;
}

std::optional<std::string> overwritesRunInput(const std::string& target, const std::vector<RunInput>& inputs,
                                              const std::string& written) {
    for (const RunInput& input : inputs) {
        // The first match decides, so a target that is the configuration gets that message even if
        // a key names the same file.
        if (!sameFile(target, input.file.string())) continue;
        if (input.key.empty()) {
            return "Refused: " + target + " is the configuration file; the " + written + " would overwrite it";
        }
        return "Refused: " + target + " is the file " + input.key + " names (" + input.file.string() +
               "), which the run reads; the " + written + " would overwrite it";
    }
    return std::nullopt;
}

std::vector<utils::io::FileIdentity> identitiesOf(const std::vector<RunInput>& inputs) {
    std::vector<utils::io::FileIdentity> identities;
    for (const RunInput& input : inputs) {
        const std::string description =
            input.key.empty() ? std::string("the configuration file") : "the file " + input.key + " names";
        // An input without an identity is left out rather than reported.
        if (auto identity = utils::io::identityOf(input.file.string(), description)) {
            identities.push_back(std::move(*identity));
        }
    }
    return identities;
}

std::optional<std::string> notARegularTarget(const std::string& target) {
    const std::string kind = utils::io::nonRegularKind(target);
    if (kind.empty()) return std::nullopt;
    return "Refused: " + target + " is " + kind + ", not a regular file; the window writes only regular files";
}

}  // namespace velmok::app
