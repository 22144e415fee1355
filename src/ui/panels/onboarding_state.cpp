#include "ui/panels/onboarding_state.hpp"

#include "ui/panels/config_file_path.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/logging/logging.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <system_error>

namespace velmok::ui::dialogs {

namespace {

using utils::logging::Level;
using utils::logging::logMsg;

constexpr int kIndent = 2;

}  // namespace

std::string OnboardingState::toJsonText() const {
    nlohmann::json object = nlohmann::json::object();
    object[kCompletedKey] = tutorialCompleted;
    return object.dump(kIndent);
}

bool OnboardingState::saveToJson(const std::string& path) const {
    try {
        return utils::io::writeFileAtomically(path, toJsonText()).ok;
    } catch (...) {
        return false;
    }
}

OnboardingState OnboardingState::loadFromJson(const std::string& path) noexcept {
    OnboardingState state;
    try {
        const auto file = utils::io::readRegularFile(path);
        if (!file.ok()) {
            return state;
        }
        const nlohmann::json document = nlohmann::json::parse(file.content, nullptr, false);
        if (!document.is_object()) {  // also a parse failure (a discarded value)
            return state;
        }
        const auto it = document.find(kCompletedKey);
        if (it != document.end() && it->is_boolean()) {
            state.tutorialCompleted = it->get<bool>();
        }
    } catch (...) {
        state.tutorialCompleted = false;
    }
    return state;
}

bool walkthroughShouldStart() noexcept {
    const auto location = ui::panels::configFilePath(OnboardingState::kFileName);
    if (!location.path) {
        logMsg(Level::Warn, OnboardingState::kLogComponent,
               "Configuration folder unusable (" + location.error + "); starting the walkthrough");
        return true;
    }
    return !OnboardingState::loadFromJson(*location.path).tutorialCompleted;
}

bool persistTutorialCompleted() noexcept {
    const auto location = ui::panels::configFilePath(OnboardingState::kFileName);
    if (!location.path) {
        logMsg(Level::Warn, OnboardingState::kLogComponent,
               "Configuration folder unusable (" + location.error + "); walkthrough completion not recorded");
        return false;
    }
    // With no home known the folder is the working folder's fallback, made
    // only now that something is written into it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*location.path).parent_path(), ignored);
    OnboardingState state;
    state.tutorialCompleted = true;
    return state.saveToJson(*location.path);
}

}  // namespace velmok::ui::dialogs
