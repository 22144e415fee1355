#pragma once

// The windowed program's start-up, apart from `main` so it can be tested:
// the command line, the banner, the start-up look read from the settings
// file, the interactive run and the scripted smoke run.
#include <ostream>
#include <string>

#include "database/database_probe.hpp"
#include "ui/shell/accessibility_settings.hpp"
#include "ui/shell/theme.hpp"

struct GLFWwindow;

namespace velmok::ui {
class MainWindow;
}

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

// One frame of the interactive run: a click on the window's close button
// becomes the main window's quit request (which asks first about unsaved
// edits), then the main window is drawn, and once it decided to quit the
// window is closed and the frame loop ends.
void interactiveFrame(MainWindow& window, GLFWwindow* handle);

// The start-up lines about the parts catalogue: "Using database: " and its
// path on the output stream, or the probe's warning and that parts selection
// will be unavailable on the error stream.
void printCatalogueVerdict(const database::DatabaseProbe& probe, std::ostream& out, std::ostream& err);

// The interactive program and the smoke run; each returns the exit code.
int runInteractive();
int runSmoke();

}  // namespace velmok::ui::program_entry
