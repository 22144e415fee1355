#pragma once

// The user's stored interface settings (theme, scale, font size, tooltips),
// read from the settings file in the configuration folder.
#include <string>

namespace velmok::ui {

struct AccessibilitySettings {
    int themeIndex = 0;  // 0 dark, 1 light, 2 high contrast
    float uiScale = 1.0f;
    float fontSize = 14.0f;
    bool showTooltips = true;
    // Why the file that exists at the path gave the defaults ("cannot open:
    // Permission denied", "not JSON: ..."); empty when it was read or absent.
    std::string problem;

    // File keys.
    static constexpr const char* kThemeIndexKey = "theme_index";
    static constexpr const char* kUiScaleKey = "ui_scale";
    static constexpr const char* kFontSizeKey = "font_size";
    static constexpr const char* kShowTooltipsKey = "show_tooltips";

    // Ranges a read value is clamped into.
    static constexpr int kMinThemeIndex = 0;
    static constexpr int kMaxThemeIndex = 2;
    static constexpr float kMinUiScale = 0.8f;
    static constexpr float kMaxUiScale = 2.0f;
    static constexpr float kMinFontSize = 12.0f;
    static constexpr float kMaxFontSize = 24.0f;

    // Reads the settings file at `path`. A missing or unreadable file, a
    // parse failure or a root that is not an object give all defaults (with
    // `problem` set unless the file is missing); a key of the wrong type
    // keeps its default; numbers are clamped into range. Text after the first
    // complete JSON value is ignored. Never throws, prints nothing.
    static AccessibilitySettings loadFromFile(const std::string& path) noexcept;
};

}  // namespace velmok::ui
