/*
 * Checks how the appearance settings are stored, read back, limited and drawn. A panel holds
 * theme, scale and font size; saving writes them to one JSON file, reading returns them key by key
 * with defaults for what is unusable, and applying a theme copies them into the static Theme
 * state. Two sets of limits are at work: the ranges for stored values and tighter caps on what is
 * drawn. The files live in a ConfigFolderEnv, and the tests that change size limits, HOME, the
 * working folder or the typography put them back.
 */
#include "ui/panels/settings_panel.hpp"

#include "ui/panels/onboarding_state.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"

#include "config_folder_env.hpp"
#include "fixtures/imgui_headless.hpp"
#include "rendered_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <limits>
#include <string>

#include <sys/resource.h>

namespace {

using velmok::test::ConfigFolderEnv;
using velmok::test::HeadlessImGui;
using velmok::test::RenderedText;
using velmok::test::stderrOf;
using velmok::ui::AccessibilitySettings;
using velmok::ui::Theme;
using velmok::ui::ThemePalette;
using velmok::ui::panels::SettingsPanel;

constexpr const char* kSettingsFile = SettingsPanel::kFileName;

// Counts line ends, so a log of one complete line gives 1.
int settingsLineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Compares four of the palette's colours exactly, which is enough to tell which palette was
// applied.
bool samePalette(const ThemePalette& a, const ThemePalette& b) {
    auto eq = [](const ImVec4& x, const ImVec4& y) { return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w; };
    return eq(a.windowBg, b.windowBg) && eq(a.text, b.text) && eq(a.accent, b.accent) && eq(a.button, b.button);
}

// Builds the expected file with its keys in alphabetical order. The numbers are passed as text, so
// the tests fix the exact digits and not just the value.
std::string fileText(const char* fontSize, const char* theme, const char* scale) {
    return std::string("{\n  \"font_size\": ") + fontSize + ",\n  \"show_tooltips\": true,\n  \"theme_index\": " +
           theme + ",\n  \"ui_scale\": " + scale + "\n}\n";
}

TEST(SettingsFile, ExactTextForKnownValues) {
    struct Case {
        int theme;
        float scale, font;
        std::string text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats are written as the double they widen to, hence 0.8f as 0.800000011920929. The stored
    // ranges are theme 0 to 2, scale 0.8 to 2.0 and font 12 to 24: theme 7, scale 3.0 and font 5
    // become 2, 2.0 and 12.0. NaN compares false with both ends of a range, so it needs its own
    // case.
    const Case cases[] = {
        {0, 1.0f, 14.0f, fileText("14.0", "0", "1.0")},
        {2, 1.5f, 18.0f, fileText("18.0", "2", "1.5")},
        {1, 0.8f, 12.5f, fileText("12.5", "1", "0.800000011920929")},
        {1, 1.1f, 24.0f, fileText("24.0", "1", "1.100000023841858")},
        {2, 2.0f, 24.0f, fileText("24.0", "2", "2.0")},  // stored above the drawing caps
        {7, 3.0f, 5.0f, fileText("12.0", "2", "2.0")},   // clamped to the saved ranges
        {-3, 0.1f, 99.0f, fileText("24.0", "0", "0.800000011920929")},
        {0, nan, nan, fileText("14.0", "0", "1.0")},     // a typed "nan" saves the default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsPanel::settingsFileText(c.theme, c.scale, c.font), c.text) << c.theme << " " << c.scale;
    }
}

TEST(SettingsFile, SavedValuesReadBackThroughTheReader) {
    ConfigFolderEnv env;
    SettingsPanel panel;
    panel.themeIndex = 1;
    panel.uiScale = 1.1f;
    panel.fontSize = 17.0f;
    ASSERT_TRUE(panel.saveSettings()) << panel.saveError;
    EXPECT_TRUE(panel.saveError.empty());
    const AccessibilitySettings read = SettingsPanel::readStoredSettings();
    EXPECT_EQ(read.themeIndex, 1);
    // Exact equality holds because the file carries enough digits for 1.1f to come back as the
    // same float.
    EXPECT_EQ(read.uiScale, 1.1f);
    EXPECT_EQ(read.fontSize, 17.0f);
    EXPECT_TRUE(read.showTooltips);
}

TEST(SettingsFile, ReaderTakesEachKeyOnItsOwn) {
    ConfigFolderEnv env;
    struct Case {
        const char* text;
        int theme;
        float scale, font;
        bool tooltips;
    };
    // Defaults are theme 0, scale 1.0, font 14 and tooltips on. A key of the wrong type falls back
    // alone, as with the scale "big" beside a font of 20 that is kept, and a number out of range
    // is clamped. The 0 for show_tooltips is not a boolean, so it counts as the wrong type. Text
    // that breaks off inside the object gives all defaults, even for the theme already read.
    const Case cases[] = {
        {"{\"theme_index\": 1.0, \"ui_scale\": 1.2, \"font_size\": 16}", 0, 1.2f, 16.0f, true},  // 1.0 is no integer
        {"{\"theme_index\": 7}", 2, 1.0f, 14.0f, true},
        {"{\"theme_index\": -3}", 0, 1.0f, 14.0f, true},
        {"{\"theme_index\": 1, \"ui_scale\": \"big\", \"font_size\": 20}", 1, 1.0f, 20.0f, true},
        {"{\"ui_scale\": 3, \"font_size\": 5}", 0, 2.0f, 12.0f, true},
        {"{\"ui_scale\": 2.0, \"font_size\": 24}", 0, 2.0f, 24.0f, true},
        {"{\"show_tooltips\": false, \"theme_index\": 2}", 2, 1.0f, 14.0f, false},
        {"{\"show_tooltips\": 0}", 0, 1.0f, 14.0f, true},
        {"{\"theme_index\": 1} trailing text is not examined", 1, 1.0f, 14.0f, true},
        {"[1, 2]", 0, 1.0f, 14.0f, true},
        {"42", 0, 1.0f, 14.0f, true},
        {"not json", 0, 1.0f, 14.0f, true},
        {"{\"theme_index\": 2,", 0, 1.0f, 14.0f, true},
        {"", 0, 1.0f, 14.0f, true},
    };
    for (const Case& c : cases) {
        env.write(kSettingsFile, c.text);
        const AccessibilitySettings read = SettingsPanel::readStoredSettings();
        EXPECT_EQ(read.themeIndex, c.theme) << c.text;
        EXPECT_EQ(read.uiScale, c.scale) << c.text;
        EXPECT_EQ(read.fontSize, c.font) << c.text;
        EXPECT_EQ(read.showTooltips, c.tooltips) << c.text;
    }
    std::filesystem::remove(env.file(kSettingsFile));
    EXPECT_EQ(SettingsPanel::readStoredSettings().themeIndex, 0) << "missing file";
}

// A settings file that is there but cannot be used gives the defaults and a
// sentence for the window naming the file and why; a settings file that is a
// link to a device would swallow a save, which is refused as not kept.
TEST(SettingsFile, AFileThatCannotBeUsedIsSaidAndADeviceIsNeverSavedInto) {
    ConfigFolderEnv env;
    const auto file = env.file(kSettingsFile);
    // 100000 arrays inside one another, far past the 512 levels the reader accepts; the brackets
    // balance, so depth is the sole objection.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The cases share one file and run in order. The device link has to come last, because the
    // save after the loop needs it still in place.
    const struct {
        std::function<void()> make;
        std::string problem;  // empty: nothing to say
    } cases[] = {
        {[&] { env.write(kSettingsFile, "{\"theme_index\": 1}"); }, ""},
        {[&] { std::filesystem::remove(file); }, ""},
        {[&] { env.write(kSettingsFile, deep); }, "(not JSON: document nested deeper than 512 levels)"},
        {[&] { env.write(kSettingsFile, "[1, 2]"); }, "(holds a JSON array, not an object)"},
        {[&] {
             env.write(kSettingsFile, "{}");
             // Grows the two-byte file to 200,000,000 bytes, well over 16 MiB, which is
             // 16,777,216.
             std::filesystem::resize_file(file, 200'000'000);
         },
         "(larger than the 16 MiB limit for files VELMOK reads)"},
        {[&] {
             std::filesystem::remove(file);
             // Creating a link fails where a file already exists, so the old one is removed first.
             std::filesystem::create_symlink("/dev/null", file);
         },
         "(a character device, not a regular file)"},
    };
    for (const auto& c : cases) {
        c.make();
        AccessibilitySettings read;
        stderrOf([&] { read = SettingsPanel::readStoredSettings(); });
        if (c.problem.empty()) {
            EXPECT_TRUE(read.problem.empty()) << read.problem;
            // The theme is not compared here, since the first case stores theme 1 and reads it
            // back without a problem.
            continue;
        }
        EXPECT_EQ(read.themeIndex, 0);
        EXPECT_EQ(read.problem, "The settings file " + file.string() + " could not be read " + c.problem +
                                    "; the default settings are in use until Preferences > Save replaces it.");
    }

    // Still the link to /dev/null: the save says it was not kept.
    SettingsPanel panel;
    panel.themeIndex = 1;
    // Starts as the opposite of what is expected, so the check fails if the call never sets it.
    bool saved = true;
    stderrOf([&] { saved = panel.saveSettings(); });
    EXPECT_FALSE(saved);
    EXPECT_NE(panel.saveError.find("the settings file is a character device, not a regular file, so the settings "
                                   "were not kept"),
              std::string::npos)
        << panel.saveError;
    // The link itself has to survive: a refused save neither writes through it nor replaces it
    // with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// Limits the size of files this process may write, so the next write of the
// settings fails part-way, the way a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error that the code under test can report.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit covers the whole process, so it must end with the scope, before other files are
    // written.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(SettingsFile, AFailedSaveSaysSoAndLeavesTheOldFileByteIdentical) {
    ConfigFolderEnv env;
    // Longer than the 16 bytes allowed below and with a key the panel does not write, so a partial
    // or complete rewrite would show in the comparison.
    const std::string old = "{\n  \"theme_index\": 1,\n  \"note\": \"kept by an earlier version, padded out\"\n}\n";
    env.write(kSettingsFile, old);
    SettingsPanel panel;
    panel.themeIndex = 2;
    bool saved = true;
    std::string log;
    {
        // The new text is longer than 16 bytes, so the write breaks off part-way. The inner block
        // lifts the limit before the checks and the second save.
        FileSizeLimit limit(16);
        log = stderrOf([&] { saved = panel.saveSettings(); });
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(panel.saveError.rfind("Could not write settings.json: ", 0), 0u) << panel.saveError;
    EXPECT_EQ(settingsLineCount(log), 1) << log;
    EXPECT_NE(log.find("[WARN][Settings] Could not write settings.json"), std::string::npos) << log;
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kSettingsFile)), old);
    // Counts the folder's entries; a temporary file left by the broken write would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.folder()), {}), 1) << "no temporary file left";
    // A failed save keeps the choice in the panel, so the user can try again.
    EXPECT_EQ(panel.themeIndex, 2);

    ASSERT_TRUE(panel.saveSettings());  // the next good save clears the error
    EXPECT_TRUE(panel.saveError.empty());
}

TEST(SettingsFile, UnusableConfigurationFolderGivesDefaultsAndRefusesToSave) {
    ConfigFolderEnv env;
    env.write(kSettingsFile, "{\"theme_index\": 2}");
    env.makeUnusable();
    AccessibilitySettings read;
    // A value the reader cannot return, so the 0 below has to come from the call.
    read.themeIndex = 5;
    const std::string readLog = stderrOf([&] { read = SettingsPanel::readStoredSettings(); });
    EXPECT_EQ(read.themeIndex, 0);
    EXPECT_EQ(read.uiScale, 1.0f);
    EXPECT_EQ(settingsLineCount(readLog), 1) << readLog;

    SettingsPanel panel;
    bool saved = true;
    const std::string saveLog = stderrOf([&] { saved = panel.saveSettings(); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(settingsLineCount(saveLog), 1) << saveLog;
    EXPECT_EQ(panel.saveError.rfind("Could not write settings.json: ", 0), 0u);
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kSettingsFile)), "{\"theme_index\": 2}");
}

// With no home known the settings go to the working folder's fallback: a
// start that only reads makes no folder, a save makes it and says where and
// why, and a save that fails there says the same.
TEST(SettingsFile, WithNoHomeASaveNamesThePathAndTheUnsetVariable) {
    ConfigFolderEnv env;
    const char* savedHome = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may not outlast the unsetenv below.
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    const auto savedCwd = std::filesystem::current_path();
    const auto work = env.root() / "work";
    std::filesystem::create_directories(work);
    // The fallback folder is made in the working folder, so the test first moves into a temporary
    // one.
    std::filesystem::current_path(work);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");

    // The result is not needed; this call and the walkthrough check are here to show that reading
    // creates nothing.
    SettingsPanel::readStoredSettings();
    EXPECT_TRUE(velmok::ui::dialogs::walkthroughShouldStart());
    EXPECT_FALSE(std::filesystem::exists(work / "velmok_config")) << "reading made a folder";

    SettingsPanel panel;
    panel.themeIndex = 1;
    bool saved = false;
    stderrOf([&] { saved = panel.saveSettings(); });
    EXPECT_TRUE(saved) << panel.saveError;
    const auto file = (work / "velmok_config" / kSettingsFile).lexically_normal().string();
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_NE(panel.savedLocationNote.find(file), std::string::npos) << panel.savedLocationNote;
    EXPECT_NE(panel.savedLocationNote.find("HOME is not set"), std::string::npos) << panel.savedLocationNote;

    std::filesystem::remove_all(work / "velmok_config");
    // A regular file now holds the folder's name, so the folder cannot be created and the save has
    // to fail. The temporary stream closes at the end of the statement.
    std::ofstream(work / "velmok_config") << "a file where the folder would go";
    stderrOf([&] { saved = panel.saveSettings(); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(panel.saveError.rfind("Could not write settings.json: ", 0), 0u) << panel.saveError;
    EXPECT_NE(panel.saveError.find(file), std::string::npos) << panel.saveError;
    EXPECT_NE(panel.saveError.find("HOME is not set"), std::string::npos) << panel.saveError;

    // The working folder and HOME belong to the process and would affect later tests. The checks
    // above are EXPECTs, which do not return early, so a failed one still reaches these lines.
    std::filesystem::current_path(savedCwd);
    if (home) ::setenv("HOME", home->c_str(), 1);
}

// The scale reads as typed: one decimal where that says it all, two where
// the value has a second.
TEST(SettingsPanelScale, ShowsASecondDecimalOnlyWhereTheValueHasOne) {
    // 1.3f is not exactly 1.3 and still has to read "1.3x", so the choice of decimals must allow
    // for float rounding. 1.333 is cut to the two decimals of "1.33x".
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1.0x"}, {1.25f, "1.25x"}, {1.5f, "1.5x"}, {0.8f, "0.8x"}, {1.3f, "1.3x"}, {1.333f, "1.33x"},
        {2.0f, "2.0x"}, {0.85f, "0.85x"},
    };
    for (const auto& [scale, shown] : cases) {
        char text[32];
        std::snprintf(text, sizeof text, SettingsPanel::scaleFormat(scale), static_cast<double>(scale));
        EXPECT_STREQ(text, shown) << scale;
    }
}

// Fixture with a plot context beside the headless window, as applying a theme also styles the
// plots. TearDown resets the static typography, which would otherwise carry over into the next
// test.
class SettingsPanelTheme : public ::testing::Test {
protected:
    ConfigFolderEnv env;
    HeadlessImGui gui;
    SettingsPanel panel;
    velmok::ui::plot::Context* plotContext = velmok::ui::plot::createContext();
    void TearDown() override {
        velmok::ui::plot::destroyContext(plotContext);
        Theme::currentTypography_ = velmok::ui::TypographySettings{};
    }
};

TEST_F(SettingsPanelTheme, ApplyClampsStoresAndCapsWhatIsDrawn) {
    struct Case {
        int index;
        float scale, font;
        int storedTheme;
        float storedScale, storedFont, drawnScale, drawnFont;
        ThemePalette (*palette)();
    };
    // The stored values follow the file's ranges, while drawing stops at scale 1.5 and font 20.
    // Theme 5 with scale 3.0 and font 30 is stored as 2, 2.0 and 24 but drawn at 1.5 and 20.
    const Case cases[] = {
        {0, 1.0f, 14.0f, 0, 1.0f, 14.0f, 1.0f, 14.0f, &Theme::darkPalette},
        {1, 1.2f, 16.0f, 1, 1.2f, 16.0f, 1.2f, 16.0f, &Theme::lightPalette},
        {2, 2.0f, 24.0f, 2, 2.0f, 24.0f, 1.5f, 20.0f, &Theme::highContrastPalette},
        {5, 3.0f, 30.0f, 2, 2.0f, 24.0f, 1.5f, 20.0f, &Theme::highContrastPalette},
        {-1, 0.5f, 8.0f, 0, 0.8f, 12.0f, 0.8f, 12.0f, &Theme::darkPalette},
    };
    for (const Case& c : cases) {
        // Turned off before each case, so finding it on afterwards shows that applyTheme copied
        // the panel's value.
        Theme::currentTypography_.showTooltips = false;
        panel.uiScale = c.scale;
        panel.fontSize = c.font;
        panel.applyTheme(c.index);
        EXPECT_EQ(panel.themeIndex, c.storedTheme) << c.index;
        EXPECT_EQ(panel.uiScale, c.storedScale) << c.index;
        EXPECT_EQ(panel.fontSize, c.storedFont) << c.index;
        EXPECT_EQ(Theme::currentTypography_.uiScale, c.drawnScale) << c.index;
        EXPECT_EQ(Theme::currentTypography_.fontSize, c.drawnFont) << c.index;
        EXPECT_TRUE(Theme::currentTypography_.showTooltips) << c.index;
        EXPECT_TRUE(samePalette(Theme::currentPalette_, c.palette())) << c.index;
        // The plot theme follows the colour theme just applied.
        const ImVec4 plotBg = velmok::ui::plot::getStyle().colors[velmok::ui::plot::PlotCol_FrameBg];
        EXPECT_EQ(plotBg.x, c.palette().windowBg.x) << c.index;
        EXPECT_EQ(plotBg.z, c.palette().windowBg.z) << c.index;
    }
}

// Guards against the drawing caps leaking into storage. If applyTheme wrote 1.5 and 20 back into
// the panel, the next save would shrink the user's settings.
TEST_F(SettingsPanelTheme, StoredLargeValuesStayLargeInThePanelAndTheFile) {
    env.write(kSettingsFile, "{\"ui_scale\": 2.0, \"font_size\": 24, \"show_tooltips\": false}");
    panel.loadFrom(SettingsPanel::readStoredSettings());
    EXPECT_EQ(panel.uiScale, 2.0f);
    EXPECT_EQ(panel.fontSize, 24.0f);
    panel.applyTheme(panel.themeIndex);
    EXPECT_EQ(Theme::currentTypography_.uiScale, 1.5f);
    EXPECT_EQ(Theme::currentTypography_.fontSize, 20.0f);
    ASSERT_TRUE(panel.saveSettings());
    // The tooltips come out as true although the file said false, since the saved text takes just
    // theme, scale and font.
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kSettingsFile)), fileText("24.0", "0", "2.0"));
}

// Adds drawing and clicking to the theme fixture. The draw function comes from shown, so shown has
// to be declared first; it also gathers the rendered text that the checks search.
class SettingsPanelRender : public SettingsPanelTheme {
protected:
    RenderedText shown{[this] { panel.render(); }};
    std::function<void()> draw = shown.drawer();
    void SetUp() override {
        panel.isOpen = true;
        // Two frames lay the window out, so that the first click finds its buttons.
        gui.frames(2, draw);
    }
    // An item's id depends on its window as well as its label, so buttons in the confirmation need
    // the helper below.
    static ImGuiID button(const char* label) { return HeadlessImGui::itemId(SettingsPanel::kWindowTitle, {label}); }
    static ImGuiID popupButton(const char* label) {
        return HeadlessImGui::itemId(SettingsPanel::kSavedPopup, {label});  // a modal is a window of its own name
    }
};

TEST_F(SettingsPanelRender, AccessibilityModeThenSaveWritesTheFileAndConfirms) {
    EXPECT_TRUE(HeadlessImGui::windowShown(SettingsPanel::kWindowTitle));
    EXPECT_TRUE(shown.shows("Theme & UI"));
    EXPECT_TRUE(shown.shows("Dark"));
    // The part from "##" on is not displayed but belongs to the label's id, so it has to be given
    // here.
    ASSERT_TRUE(gui.click(button("Enable accessibility mode##appearance"), draw));
    EXPECT_EQ(panel.themeIndex, 2);
    EXPECT_EQ(panel.uiScale, 1.5f);
    EXPECT_EQ(panel.fontSize, 18.0f);
    // Scale 1.5 and font 18 lie within the drawing caps, so drawn and stored values agree.
    EXPECT_EQ(Theme::currentTypography_.uiScale, 1.5f);
    EXPECT_EQ(Theme::currentTypography_.fontSize, 18.0f);
    EXPECT_TRUE(samePalette(Theme::currentPalette_, Theme::highContrastPalette()));

    ASSERT_TRUE(gui.click(button("Save"), draw));
    // The confirmation is a popup, which needs another frame or two after the click before its
    // text is drawn.
    gui.frames(2, draw);
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kSettingsFile)), fileText("18.0", "2", "1.5"));
    EXPECT_TRUE(shown.shows("Settings saved successfully")) << shown.text();
    EXPECT_TRUE(shown.shows("High Contrast"));

    ASSERT_TRUE(gui.click(popupButton("OK"), draw));
    gui.frame(draw);
    EXPECT_FALSE(shown.shows("Settings saved successfully"));
}

TEST_F(SettingsPanelRender, AFailedSaveShowsTheErrorAndNoConfirmation) {
    env.makeUnusable();
    // An ASSERT inside a lambda leaves just the lambda, so after a failed click the checks below
    // still run. The extra frames also show that the warning is logged once per save and not once
    // per frame.
    std::string log = stderrOf([&] { ASSERT_TRUE(gui.click(button("Save"), draw)); gui.frames(2, draw); });
    EXPECT_EQ(settingsLineCount(log), 1) << log;
    EXPECT_FALSE(shown.shows("Settings saved successfully"));
    EXPECT_TRUE(shown.shows("Could not write settings.json: ")) << shown.text();
}

// Resetting changes the panel alone. The stored file keeps theme 1 and font 20 until the user
// presses "Save", and closing the window does not save either.
TEST_F(SettingsPanelRender, ResetAndCloseLeaveTheFileAlone) {
    const std::string stored = fileText("20.0", "1", "1.2000000476837158");
    env.write(kSettingsFile, stored);
    panel.loadFrom(SettingsPanel::readStoredSettings());
    gui.frame(draw);
    ASSERT_TRUE(gui.click(button("Reset to Defaults"), draw));
    EXPECT_EQ(panel.themeIndex, 0);
    EXPECT_EQ(panel.uiScale, 1.0f);
    EXPECT_EQ(panel.fontSize, 14.0f);
    ASSERT_TRUE(gui.click(button("Close"), draw));
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(ConfigFolderEnv::read(env.file(kSettingsFile)), stored);
}

}  // namespace
