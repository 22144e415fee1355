/*
 * Reads and writes a one-member JSON file that decides whether the walkthrough opens by itself. At
 * startup checkWalkthrough finds the path, loadFromJson turns the file into a state, and that
 * state becomes a start flag plus an optional notice. When the tour ends, persistTutorialCompleted
 * finds the same path and saves a fresh state. Nothing is cached between calls: the file is the
 * only link between the two sides.
 */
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
    // Built from an empty object, so `problem` and `unreadable` stay out of the file, and a save
    // drops any other member it held.
    nlohmann::json object = nlohmann::json::object();
    object[kCompletedKey] = tutorialCompleted;
    return object.dump(kIndent);
}

bool OnboardingState::saveToJson(const std::string& path) const {
    std::string why;
    return saveToJson(path, why);
}

bool OnboardingState::saveToJson(const std::string& path, std::string& why) const {
    try {
        if (const std::string kind = utils::io::nonRegularKind(path); !kind.empty()) {
            why = path + " is " + kind + ", not a regular file";
            return false;
        }
        const auto written = utils::io::writeFileAtomically(path, toJsonText());
        if (!written.ok) why = path + ": " + utils::io::describeWriteFailure(written);
        return written.ok;
    } catch (const std::exception& e) {
        why = path + ": " + e.what();
        return false;
    }
}

OnboardingState OnboardingState::loadFromJson(const std::string& path) noexcept {
    OnboardingState state;
    try {
        const auto file = utils::io::readRegularFile(path);
        if (!file.ok()) {
            // A failed read with an empty `problem` means there is no file, the normal first run,
            // so `unreadable` stays false.
            state.problem = file.problem;
            state.unreadable = !state.problem.empty();
            return state;
        }
        const auto document = utils::config::parseJsonObject(
            file.content, {/*refuseRepeatedMembers=*/false, /*refuseTextAfterValue=*/true}, state.problem);
        // The parser has put its reason in `problem`; `unreadable` stays false, which lets the
        // walkthrough start with a notice.
        if (!document) return state;
        const auto it = document->find(kCompletedKey);
        // The type is tested first because get<bool>() throws on another type, and the catch below
        // would then mark the file unreadable. With {"tutorial_completed": 1} the state stays not
        // completed, with no problem set.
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
        // No file gives true, a recorded completion false, broken JSON true, and an unreadable
        // file false.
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
        // Building or logging the notice can throw after `start` was set, so it is set again here.
        check.start = true;
    }
    return check;
}

// Drops the notice, but each call still reads the file again and logs its warning.
bool walkthroughShouldStart() noexcept { return checkWalkthrough().start; }

bool persistTutorialCompleted(std::string* why) noexcept {
    const auto location = ui::panels::configFilePath(OnboardingState::kFileName);
    if (!location.path) {
        const std::string reason = "Configuration folder unusable (" + location.error + ")";
        logMsg(Level::Warn, OnboardingState::kLogComponent, reason + "; walkthrough completion not recorded");
        if (why != nullptr) *why = reason;
        return false;
    }
    // With no home known the folder is the working folder's fallback, made
    // only now that something is written into it.
    std::error_code ignored;
    // The error can be ignored: if the folder is still missing, the save below fails and supplies
    // the reason.
    std::filesystem::create_directories(std::filesystem::path(*location.path).parent_path(), ignored);
    OnboardingState state;
    state.tutorialCompleted = true;
    std::string reason;
    const bool written = state.saveToJson(*location.path, reason);
    if (!written && why != nullptr) *why = reason;
    return written;
}

}  // namespace velmok::ui::dialogs
