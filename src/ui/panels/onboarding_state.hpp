#pragma once

// Whether the first-run walkthrough was completed, kept in
// "onboarding_state.json" in the per-user configuration folder so the tour
// does not start by itself once the user has finished or skipped it.
#include <string>

namespace velmok::ui::dialogs {

struct OnboardingState {
    bool tutorialCompleted = false;
    // Why a file that is there was not used: `unreadable` when it could not
    // be read at all (no permission, a pipe, a device, too large), else its
    // content was not understood. Empty when read or absent.
    std::string problem;
    bool unreadable = false;

    static constexpr const char* kFileName = "onboarding_state.json";
    static constexpr const char* kCompletedKey = "tutorial_completed";
    static constexpr const char* kLogComponent = "Onboarding";

    // {"tutorial_completed": ...} indented by two blanks, no trailing newline.
    std::string toJsonText() const;

    // Replaces the file at `path` through the atomic writer, so a failed write
    // leaves the old file as it was. A path that names something other than a
    // regular file (a link to /dev/null) is not written: it would keep
    // nothing. Returns whether it was written; never throws, prints nothing.
    bool saveToJson(const std::string& path) const;
    // The same; `why` says what kept it from being written.
    bool saveToJson(const std::string& path, std::string& why) const;

    // Reads the file at `path`: completed only when it holds an object whose
    // "tutorial_completed" is the boolean true. A missing, unreadable or
    // broken file, another JSON value or a non-boolean member all read as not
    // completed. Never throws.
    static OnboardingState loadFromJson(const std::string& path) noexcept;
};

// The first-frame check of the main window: whether the walkthrough starts,
// and what the window should say about the onboarding file.
struct WalkthroughCheck {
    bool start = true;
    std::string notice;  // empty when there is nothing to say
};
// The walkthrough starts unless the onboarding file in the configuration
// folder records completion. A file that is there but cannot be read at all
// means it was written before, and as it could not be replaced either, the
// tour would return at every start: it does not start, and the notice says
// why. A file whose content is not understood starts it (finishing replaces
// the file), also with a notice. When the configuration folder cannot be used
// it logs one warning and starts. Never throws.
WalkthroughCheck checkWalkthrough() noexcept;
bool walkthroughShouldStart() noexcept;

// Records completion in the configuration folder. When the folder cannot be
// used it logs one warning and writes nothing. Returns whether the file was
// written; when not, `why` (if given) names the file or folder and the reason.
// Never throws.
bool persistTutorialCompleted(std::string* why = nullptr) noexcept;

}  // namespace velmok::ui::dialogs
