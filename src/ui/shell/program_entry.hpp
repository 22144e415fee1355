#pragma once

// The windowed program's start-up, apart from `main` so it can be tested:
// the command line, the banner, the start-up look read from the settings
// file, the interactive run and the scripted smoke run.
#include <string>

#include "ui/shell/accessibility_settings.hpp"
#include "ui/shell/theme.hpp"

namespace velmok::ui::program_entry {

inline constexpr const char* kUsage = "Usage: velmok-gui [--smoke]";

enum class Mode { Interactive, Smoke, Usage };

// No argument runs the program; exactly "--smoke" runs the smoke script;
// anything else is a usage error.
Mode modeFor(int argc, const char* const* argv);

// The start-up typography from the stored settings: font size clamped to
// 12..20 px and interface scale to 0.8..1.5, the tooltip switch as read.
TypographySettings startupTypography(const AccessibilitySettings& settings);

// Applies the colour theme of a theme index (1 light, 2 high contrast,
// anything else dark), then the plot theme.
void applyThemeIndex(int themeIndex, const TypographySettings& typography);

// The settings stored in the configuration folder, or the defaults when the
// folder cannot be used or the file is missing or broken (said once).
AccessibilitySettings readStartupSettings();

// The interactive program and the smoke run; each returns the exit code.
int runInteractive();
int runSmoke();

}  // namespace velmok::ui::program_entry
