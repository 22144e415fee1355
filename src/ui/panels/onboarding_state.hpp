#pragma once

// Whether the first-run walkthrough was completed, kept in
// "onboarding_state.json" in the per-user configuration folder so the tour
// does not start by itself once the user has finished or skipped it.
#include <string>

namespace velmok::ui::dialogs {

struct OnboardingState {
    bool tutorialCompleted = false;

    static constexpr const char* kFileName = "onboarding_state.json";
    static constexpr const char* kCompletedKey = "tutorial_completed";
    static constexpr const char* kLogComponent = "Onboarding";

    // {"tutorial_completed": ...} indented by two blanks, no trailing newline.
    std::string toJsonText() const;

    // Replaces the file at `path` through the atomic writer, so a failed write
    // leaves the old file as it was. Returns whether it was written; never
    // throws and prints nothing (the next run simply offers the tour again).
    bool saveToJson(const std::string& path) const;

    // Reads the file at `path`: completed only when it holds an object whose
    // "tutorial_completed" is the boolean true. A missing, unreadable or
    // broken file, another JSON value or a non-boolean member all read as not
    // completed. Never throws.
    static OnboardingState loadFromJson(const std::string& path) noexcept;
};

// The first-frame check of the main window: true when the walkthrough should
// start, i.e. the onboarding file in the configuration folder does not record
// completion. When the configuration folder cannot be used it logs one warning
// and answers true (the default: the tour was never completed). Never throws.
bool walkthroughShouldStart() noexcept;

// Records completion in the configuration folder. When the folder cannot be
// used it logs one warning and writes nothing; a failed write is silent.
// Returns whether the file was written. Never throws.
bool persistTutorialCompleted() noexcept;

}  // namespace velmok::ui::dialogs
