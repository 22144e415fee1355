/*
 * Moves three settings between disk, widgets and the drawn interface. Stored values enter through
 * loadFrom, which copies them as they are; applyTheme then clamps them in place and passes capped
 * copies to the typography held by Theme. The widgets edit the members directly and call
 * applyTheme after a change, so the screen follows before anything is saved. Saving runs from the
 * path lookup through settingsFileText to the atomic writer; failures on the way end in failSave,
 * whose text render shows on later frames.
 */
#include "ui/panels/settings_panel.hpp"

#include "ui/shell/readable_colour.hpp"

#include "platform/folders.hpp"
#include "ui/panels/config_file_path.hpp"
#include "ui/panels/modal_slot.hpp"
#include "ui/shell/theme.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/logging/logging.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iterator>

namespace velmok::ui::panels {

namespace {

using utils::logging::Level;
using utils::logging::logMsg;
using Stored = AccessibilitySettings;

// The order must match kDarkTheme, kLightTheme and kHighContrastTheme, because the combo's row
// number is used as the theme index.
constexpr const char* kThemeNames[] = {"Dark", "Light", "High Contrast"};
constexpr const char* kHeader = "Theme & UI";
// ImGui hides the part from ## on but includes it in the widget's ID.
constexpr const char* kThemeCombo = "Theme##appearance";
constexpr const char* kScaleSlider = "UI Scale##appearance";
constexpr const char* kFontSlider = "Font Size##appearance";
constexpr const char* kFontFormat = "%.0f px";
constexpr const char* kAccessibilityHeader = "Accessibility";
constexpr const char* kAccessibilityButton = "Enable accessibility mode##appearance";
constexpr const char* kAccessibilityNote = "(high contrast + larger text)";
constexpr const char* kSave = "Save";
constexpr const char* kReset = "Reset to Defaults";
constexpr const char* kClose = "Close";
constexpr const char* kSavedText = "Settings saved successfully";
constexpr const char* kOk = "OK";
constexpr float kWindowWidth = 700.0f;
constexpr float kWindowHeight = 600.0f;
constexpr float kButtonWidth = 120.0f;
const ImVec4 kErrorColour(1.0f, 0.3f, 0.3f, 1.0f);

constexpr int kDarkTheme = 0;
constexpr int kLightTheme = 1;
constexpr int kHighContrastTheme = 2;
constexpr float kDefaultUiScale = 1.0f;
constexpr float kDefaultFontSize = 14.0f;
constexpr float kAccessibleUiScale = 1.5f;
constexpr float kAccessibleFontSize = 18.0f;
constexpr int kIndent = 2;

// A value typed into a slider can be anything the number parser accepts,
// "nan" included; a non-number falls back to the default instead of
// spreading into the style's sizes.
float clampOr(float value, float low, float high, float fallback) {
    // The NaN test has to come first: std::clamp's comparisons are all false for NaN, so it would
    // hand the NaN back. Infinities need no case of their own, as they clamp to low or high.
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

int clampTheme(int index) { return std::clamp(index, Stored::kMinThemeIndex, Stored::kMaxThemeIndex); }

float clampScale(float scale) { return clampOr(scale, Stored::kMinUiScale, Stored::kMaxUiScale, kDefaultUiScale); }

float clampFont(float size) { return clampOr(size, Stored::kMinFontSize, Stored::kMaxFontSize, kDefaultFontSize); }

// Buttons keep their width but grow with larger text, so their labels read whole.
ImVec2 buttonSize(const char* label) {
    const float text = ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // A label that needs 138 px with its padding gets 138, one that needs 48 gets kButtonWidth,
    // 120. The zero height lets ImGui use its usual button height.
    return ImVec2(std::max(kButtonWidth, text), 0.0f);
}

}  // namespace

const char* SettingsPanel::scaleFormat(float scale) {
    // Tenths where they say it all; a typed 1.25 keeps its second decimal.
    const double hundredths = std::round(static_cast<double>(scale) * 100.0);
    // Rounding to whole hundredths first absorbs float error: 1.3f is slightly below 1.3 but
    // becomes 130, remainder 0, so one decimal; 1.25 becomes 125, remainder 5, so two.
    return std::fmod(hundredths, 10.0) == 0.0 ? "%.1fx" : "%.2fx";
}

// Nothing is clamped or applied here; out-of-range values stay in the members until applyTheme
// runs, and the drawn theme does not change before then.
void SettingsPanel::loadFrom(const AccessibilitySettings& stored) {
    themeIndex = stored.themeIndex;
    uiScale = stored.uiScale;
    fontSize = stored.fontSize;
}

AccessibilitySettings SettingsPanel::readStoredSettings() noexcept {
    const ConfigFilePath location = configFilePath(kFileName);
    if (!location.path) {
        logMsg(Level::Warn, kLogComponent,
               "Configuration folder unusable (" + location.error + "); using the default settings");
        return AccessibilitySettings{};
    }
    AccessibilitySettings stored = AccessibilitySettings::loadFromFile(*location.path);
    if (!stored.problem.empty()) {
        // The right-hand side is built in full before the assignment, so the sentence can quote
        // the reader's short reason that it replaces.
        stored.problem = "The settings file " + *location.path + " could not be read (" + stored.problem +
                         "); the default settings are in use until Preferences > Save replaces it.";
        logMsg(Level::Warn, kLogComponent, stored.problem);
    }
    return stored;
}

void SettingsPanel::applyTheme(int index) {
    themeIndex = clampTheme(index);
    uiScale = clampScale(uiScale);
    fontSize = clampFont(fontSize);

    TypographySettings& typography = Theme::currentTypography_;
    // The caps touch only the typography's copy: a fontSize of 24 stays 24 in the panel and in a
    // later save, while 20 is drawn.
    typography.fontSize = std::min(fontSize, kAppliedMaxFontSize);
    typography.uiScale = std::min(uiScale, kAppliedMaxUiScale);
    typography.showTooltips = true;

    // Branches on the index as passed, not the clamped member: -1 takes the dark branch and 7 the
    // high contrast one.
    if (index == kLightTheme) {
        Theme::applyLightTheme(typography);
    } else if (index <= kDarkTheme) {
        Theme::applyDarkTheme(typography);
    } else {
        Theme::applyHighContrastTheme(typography);
    }
    Theme::applyPlotTheme();  // after the colour theme, whose palette it copies
}

void SettingsPanel::resetToDefaults() {
    themeIndex = kDarkTheme;
    uiScale = kDefaultUiScale;
    fontSize = kDefaultFontSize;
    // Comes after the assignments because applyTheme reads uiScale and fontSize from the members;
    // only the theme is passed in.
    applyTheme(kDarkTheme);
}

void SettingsPanel::enableAccessibilityMode() {
    themeIndex = kHighContrastTheme;
    uiScale = kAccessibleUiScale;
    fontSize = kAccessibleFontSize;
    applyTheme(kHighContrastTheme);
}

std::string SettingsPanel::settingsFileText(int themeIndex, float uiScale, float fontSize) {
    nlohmann::json object = nlohmann::json::object();  // sorted keys: the file's order
    object[Stored::kThemeIndexKey] = clampTheme(themeIndex);
    // Clamping here covers members that never went through applyTheme. It also keeps NaN out of
    // the file, which the JSON library would write as null.
    object[Stored::kUiScaleKey] = static_cast<double>(clampScale(uiScale));
    object[Stored::kFontSizeKey] = static_cast<double>(clampFont(fontSize));
    object[Stored::kShowTooltipsKey] = true;
    return object.dump(kIndent) + "\n";
}

// Returns false in every case, so a save step can report and leave with a single return statement.
bool SettingsPanel::failSave(const std::string& reason) {
    saveError = std::string(kWriteFailed) + ": " + reason;
    logMsg(Level::Warn, kLogComponent, saveError);
    return false;
}

bool SettingsPanel::saveSettings() {
    const ConfigFilePath location = configFilePath(kFileName);
    if (!location.path) {
        return failSave("configuration folder unusable (" + location.error + ")");
    }
    return saveSettingsTo(*location.path, platform::configDirFallbackReason());
}

bool SettingsPanel::saveSettingsTo(const std::string& path) { return saveSettingsTo(path, std::string()); }

bool SettingsPanel::saveSettingsTo(const std::string& path, const std::string& fallback) {
    // Cleared before any step can fail, so a note from an earlier save cannot outlive it.
    // saveError, in contrast, stays until a write succeeds or a new failure replaces it.
    savedLocationNote.clear();
    // Where the file goes, and why there when no per-user folder is known.
    std::string where;
    // The absolute form serves only the messages; if it cannot be worked out, the path as given is
    // shown and the save goes on.
    try {
        where = std::filesystem::absolute(path).lexically_normal().string();
    } catch (const std::exception&) {
        where = path;
    }
    if (!fallback.empty()) where += "; " + fallback + ", so the working folder holds it";
    // A link to /dev/null or a pipe would take the text and keep nothing:
    // the next start would quietly be back to the defaults.
    if (const std::string kind = utils::io::nonRegularKind(path); !kind.empty()) {
        return failSave("the settings file is " + kind + ", not a regular file, so the settings were not kept (" +
                        where + ")");
    }
    try {
        // The per-user folder exists already; the working folder's fallback is
        // made only now that something is written into it.
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // A bare file name has an empty parent, and then there is no folder to make.
        if (!parent.empty()) {
            std::error_code ignored;  // a folder that cannot be made shows as the write's failure
            std::filesystem::create_directories(parent, ignored);
        }
        const auto written = utils::io::writeFileAtomically(path, settingsFileText(themeIndex, uiScale, fontSize));
        if (!written.ok) {
            return failSave(utils::io::describeWriteFailure(written) + " (" + where + ")");
        }
    } catch (const std::exception& e) {
        return failSave(std::string(e.what()) + " (" + where + ")");
    }
    saveError.clear();
    if (!fallback.empty()) savedLocationNote = "Saved to " + where;
    return true;
}

void SettingsPanel::render() {
    ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight), ImGuiCond_FirstUseEver);
    // ImGui requires End even when Begin returns false for a collapsed or clipped window, unlike
    // the combo and popup below, which are ended only if they began.
    if (!ImGui::Begin(kWindowTitle, &isOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }

    ImGui::TextUnformatted(kHeader);
    ImGui::Separator();
    // loadFrom may have left themeIndex out of range, so the clamped copy is what indexes
    // kThemeNames.
    const int shown = clampTheme(themeIndex);
    if (ImGui::BeginCombo(kThemeCombo, kThemeNames[shown])) {
        for (int i = 0; i < static_cast<int>(std::size(kThemeNames)); ++i) {
            if (ImGui::Selectable(kThemeNames[i], i == shown) && i != shown) {
                themeIndex = i;
                applyTheme(i);
            }
        }
        ImGui::EndCombo();
    }
    bool changed = ImGui::SliderFloat(kScaleSlider, &uiScale, Stored::kMinUiScale, Stored::kMaxUiScale,
                                      scaleFormat(uiScale));
    // The non-short-circuiting |= keeps the font slider drawn in frames where the scale slider
    // changed; || would skip the call and the slider would vanish for that frame.
    changed |= ImGui::SliderFloat(kFontSlider, &fontSize, Stored::kMinFontSize, Stored::kMaxFontSize, kFontFormat);
    if (changed) {
        applyTheme(themeIndex);
    }

    ImGui::Separator();
    ImGui::TextUnformatted(kAccessibilityHeader);
    if (ImGui::Button(kAccessibilityButton)) {
        enableAccessibilityMode();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%s", kAccessibilityNote);

    ImGui::Separator();
    // The && makes saveSettings run only on a click, and the popup opens only if the file was
    // written. OpenPopup must stay at the same ID level as BeginPopupModal below, or the two IDs
    // would differ.
    if (ImGui::Button(kSave, buttonSize(kSave)) && saveSettings()) {
        ImGui::OpenPopup(kSavedPopup);
    }
    ImGui::SameLine();
    if (ImGui::Button(kReset, buttonSize(kReset))) {
        resetToDefaults();
    }
    ImGui::SameLine();
    if (ImGui::Button(kClose, buttonSize(kClose)) || panels::escapePressedInWindow()) {
        // Closing reverts nothing: unsaved changes stay in the members and on screen.
        isOpen = false;
    }
    if (!saveError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kErrorColour));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(saveError.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }

    if (ImGui::BeginPopupModal(kSavedPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(kSavedText);
        if (!savedLocationNote.empty()) {
            // The popup sizes itself to its content, so a long path needs a wrap width of its own:
            // 30 font heights, 420 px at a 14 px font.
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
            ImGui::TextUnformatted(savedLocationNote.c_str());
            ImGui::PopTextWrapPos();
        }
        if (ImGui::Button(kOk, buttonSize(kOk)) || escapePressedInDialog() || enterPressedInDialog()) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}  // namespace velmok::ui::panels
