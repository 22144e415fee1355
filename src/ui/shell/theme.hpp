#pragma once

// The interface's look: three colour themes for the GUI style, the plot theme
// that follows the theme applied last, and the process-wide typography that
// sizes the style.
#include "ui/shell/accessibility_settings.hpp"

#include <imgui.h>

namespace velmok::ui {

struct TypographySettings {
    float fontSize = 14.0f;  // carried with the others; no theme reads it
    float uiScale = 1.0f;    // factor on the style's paddings, spacings and sizes
    bool showTooltips = true;
};

// The colours of one theme, in slot order.
struct ThemePalette {
    ImVec4 windowBg;
    ImVec4 panelBg;
    ImVec4 frameBg;
    ImVec4 frameBgHovered;
    ImVec4 text;
    ImVec4 textDisabled;
    ImVec4 grey;
    ImVec4 accent;
    ImVec4 green;
    ImVec4 yellow;
    ImVec4 red;
    ImVec4 selection;
    ImVec4 border;
    ImVec4 shadow;
    ImVec4 button;
    ImVec4 buttonHovered;
    ImVec4 buttonActive;
};

class Theme {
public:
    // Process-wide; the settings panel and the program entry write it, the
    // themes read its scale and tooltip switch.
    static TypographySettings currentTypography_;
    // The palette of the GUI theme applied last (all zero before the first).
    static ThemePalette currentPalette_;

    // Each needs a current GUI context; callers pass currentTypography_.
    static void applyDarkTheme(const TypographySettings& typography);
    static void applyLightTheme(const TypographySettings& typography);
    static void applyHighContrastTheme(const TypographySettings& typography);

    // Styles the current plot context from currentPalette_ and the scale of
    // currentTypography_; apply it right after a GUI theme.
    static void applyPlotTheme();

    // The palettes each theme writes.
    static ThemePalette darkPalette();
    static ThemePalette lightPalette();
    static ThemePalette highContrastPalette();

private:
    static void applyPalette(const ThemePalette& palette, const TypographySettings& typography);
};

}  // namespace velmok::ui
