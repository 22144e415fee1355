#include "ui/panels/onboarding_state.hpp"

#include "ui/panels/config_file_path.hpp"
#include "utils/config/json_text.hpp"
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
        if (!utils::io::nonRegularKind(path).empty()) return false;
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
            state.problem = file.problem;
            state.unreadable = !state.problem.empty();
            return state;
        }
        const auto document = utils::config::parseJsonObject(
            file.content, {/*refuseRepeatedMembers=*/false, /*refuseTextAfterValue=*/true}, state.problem);
        if (!document) return state;
        const auto it = document->find(kCompletedKey);
        if (it != document->end() && it->is_boolean()) {
            state.tutorialCompleted = it->get<bool>();
        }
    } catch (...) {
        state.tutorialCompleted = false;
        state.problem = "cannot be read";
        state.unreadable = true;
    }
    return state;
}

WalkthroughCheck checkWalkthrough() noexcept {
    WalkthroughCheck check;
    try {
        const auto location = ui::panels::configFilePath(OnboardingState::kFileName);
        if (!location.path) {
            logMsg(Level::Warn, OnboardingState::kLogComponent,
                   "Configuration folder unusable (" + location.error + "); starting the walkthrough");
            return check;
        }
        const OnboardingState state = OnboardingState::loadFromJson(*location.path);
        check.start = !state.tutorialCompleted && !state.unreadable;
        if (!state.problem.empty()) {
            check.notice = "The walkthrough's state file " + *location.path + " could not be read (" + state.problem +
                           (state.unreadable ? "); the walkthrough does not start by itself: Help > Show "
                                               "Walkthrough... starts it."
                                             : "); the walkthrough starts, and finishing or skipping it replaces "
                                               "the file.");
            logMsg(Level::Warn, OnboardingState::kLogComponent, check.notice);
        }
    } catch (...) {
        check.start = true;
    }
    return check;
}

bool walkthroughShouldStart() noexcept { return checkWalkthrough().start; }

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
