#pragma once

// The "Settings" window: colour theme, interface scale and font size, each
// applied at once; "Save" writes them to settings.json in the per-user
// configuration folder, "Reset to Defaults" restores the defaults on screen
// only. The file is read back by the accessibility settings reader.
#include "ui/shell/accessibility_settings.hpp"

#include <string>

namespace velmok::ui::panels {

class SettingsPanel {
public:
    bool isOpen = false;
    int themeIndex = 0;     // 0 dark, 1 light, 2 high contrast
    float uiScale = 1.0f;   // 0.8 to 2.0 (drawn at most at 1.5)
    float fontSize = 14.0f; // 12 to 24 px (drawn at most at 20)
    // Why the last Save failed, shown in the window; empty after a good save.
    std::string saveError;
    // Where a good save went, when that is the working folder's fallback
    // (no home known); shown under the saved note.
    std::string savedLocationNote;

    static constexpr const char* kFileName = "settings.json";
    static constexpr const char* kLogComponent = "Settings";
    static constexpr const char* kWindowTitle = "Settings";
    static constexpr const char* kSavedPopup = "SettingsSaved";
    static constexpr const char* kWriteFailed = "Could not write settings.json";

    // What the theme and typography are given at most: larger stored values
    // stay in the panel and the file but are not drawn.
    static constexpr float kAppliedMaxUiScale = 1.5f;
    static constexpr float kAppliedMaxFontSize = 20.0f;

    // Takes theme, scale and font size from what the reader returned; the
    // stored tooltip switch is not kept.
    void loadFrom(const AccessibilitySettings& stored);

    // settings.json from the configuration folder, by the reader's rules. When
    // the folder cannot be used: the defaults and one warning. A file that is
    // there but cannot be used gives the defaults, one warning and `problem`
    // as a sentence for the window. Never throws.
    static AccessibilitySettings readStoredSettings() noexcept;

    // Clamps the panel's values, sets the process-wide typography (capped,
    // tooltips on) and applies the colour theme chosen by `index` (1 light,
    // 0 or less dark, 2 or more high contrast), then the plot theme. Needs
    // current GUI and plot contexts.
    void applyTheme(int index);

    // Dark, 1.0, 14 px, applied; the file is not touched.
    void resetToDefaults();
    // High contrast, 1.5, 18 px, applied.
    void enableAccessibilityMode();

    // Writes the three values (clamped) and tooltips on to settings.json in the
    // configuration folder through the atomic writer. Returns whether it was
    // written; on failure `saveError` says why and where, one warning is
    // logged and the old file is left as it was. Never throws.
    bool saveSettings();
    // The same, to a given path.
    bool saveSettingsTo(const std::string& path);

    // The file's exact text: keys in byte order, two-blank indent, one
    // trailing newline; scale and font size as the single-precision values
    // widened to double, always with a decimal point.
    static std::string settingsFileText(int themeIndex, float uiScale, float fontSize);

    // The scale slider's format: one decimal ("1.5x"), two where the value has
    // a second ("1.25x").
    static const char* scaleFormat(float scale);

    // Draws the window for one frame while the owner's settings flag is up.
    void render();

private:
    bool failSave(const std::string& reason);
    // `fallback`: why the working folder's fallback holds the file, or empty.
    bool saveSettingsTo(const std::string& path, const std::string& fallback);
};

}  // namespace velmok::ui::panels
