/*
 * Turns a JSON settings file into a set of interface settings that is always usable. The file is
 * read and parsed first, and either failure returns defaults carrying a problem text. After that
 * each key is checked for its type and clamped on its own, so one bad entry does not disturb the
 * others.
 */
#include "ui/shell/accessibility_settings.hpp"

#include "utils/config/json_text.hpp"
#include "utils/io/regular_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace velmok::ui {

namespace {

// Clamps in double before narrowing, so a huge number cannot overflow float.
float clampedFloat(const nlohmann::json& value, float lo, float hi) {
    return static_cast<float>(std::clamp(value.get<double>(), static_cast<double>(lo), static_cast<double>(hi)));
}

int clampedThemeIndex(const nlohmann::json& value) {
    using Settings = AccessibilitySettings;
    // The parser stores non-negative integers as unsigned. Reading 18446744073709551615 as signed
    // would give -1 and clamp to 0; comparing it unsigned gives the upper limit, 2.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(Settings::kMaxThemeIndex) ? Settings::kMaxThemeIndex : static_cast<int>(v);
    }
    const auto v = value.get<std::int64_t>();
    return static_cast<int>(std::clamp<std::int64_t>(v, Settings::kMinThemeIndex, Settings::kMaxThemeIndex));
}

}  // namespace

AccessibilitySettings AccessibilitySettings::loadFromFile(const std::string& path) noexcept {
    AccessibilitySettings defaults;
    try {
        const auto file = utils::io::readRegularFile(path);
        if (!file.ok()) {
            defaults.problem = file.problem;
            return defaults;
        }
        // Only the first complete value counts; what follows it is not examined.
        const auto document = utils::config::parseJsonObject(
            file.content, {/*refuseRepeatedMembers=*/false, /*refuseTextAfterValue=*/false}, defaults.problem);
        if (!document) return defaults;
        const nlohmann::json& root = *document;
        // A fresh object rather than the one handed to the parser, so a successful read returns an
        // empty problem.
        AccessibilitySettings settings;
        // Accepts integers only: 1.0, or a number too large for 64 bits, is held as floating point
        // and leaves the default theme.
        if (const auto it = root.find(kThemeIndexKey); it != root.end() && it->is_number_integer()) {
            settings.themeIndex = clampedThemeIndex(*it);
        }
        // Whole numbers pass too: 2 gives 2.0, 5 is cut to 2.0 and 0.1 is raised to 0.8.
        if (const auto it = root.find(kUiScaleKey); it != root.end() && it->is_number()) {
            settings.uiScale = clampedFloat(*it, kMinUiScale, kMaxUiScale);
        }
        if (const auto it = root.find(kFontSizeKey); it != root.end() && it->is_number()) {
            settings.fontSize = clampedFloat(*it, kMinFontSize, kMaxFontSize);
        }
        if (const auto it = root.find(kShowTooltipsKey); it != root.end() && it->is_boolean()) {
            settings.showTooltips = it->get<bool>();
        }
        return settings;
    } catch (...) {
        AccessibilitySettings fallback;
        fallback.problem = "cannot be read";
        return fallback;
    }
}

}  // namespace velmok::ui
