/*
 * Checks that loading accessibility settings yields a usable result whatever the file holds. Each
 * test writes JSON text into a temporary folder, loads it and compares the fields. A text that
 * does not parse gives all defaults, whereas a value of the wrong type costs only its own key, and
 * numbers out of range are clamped.
 */
#include "ui/shell/accessibility_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using velmok::ui::AccessibilitySettings;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir_
        // can be set only after the call.
        std::string pattern = (fs::temp_directory_path() / "velmok_settings_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw on a file system error, so a failed cleanup does
        // not fail the test.
        fs::remove_all(dir_, ec);
    }
    AccessibilitySettings read(const std::string& contents) {
        const fs::path path = dir_ / "settings.json";
        // The temporary stream closes at the end of this statement, so the contents are on file
        // before loadFromFile opens it. Truncation keeps repeated reads in one test apart.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return AccessibilitySettings::loadFromFile(path.string());
    }
    fs::path dir_;
};

void expectDefaults(const AccessibilitySettings& s, const std::string& why) {
    EXPECT_EQ(s.themeIndex, 0) << why;
    EXPECT_FLOAT_EQ(s.uiScale, 1.0f) << why;
    EXPECT_FLOAT_EQ(s.fontSize, 14.0f) << why;
    EXPECT_TRUE(s.showTooltips) << why;
}

TEST_F(SettingsFile, UnreadableOrUnusableFilesGiveAllDefaults) {
    // Several broken texts carry a theme_index of 1, so a value kept from a partial parse would
    // show up against the default 0.
    for (const std::string contents : {"", "   ", "[1, 2]", "42", "\"text\"", "{\"theme_index\": 1",
                                       "// comment\n{\"theme_index\": 1}", "{\"theme_index\": 1,}"}) {
        expectDefaults(read(contents), contents);
    }
    expectDefaults(AccessibilitySettings::loadFromFile((dir_ / "missing.json").string()), "missing file");
    expectDefaults(AccessibilitySettings::loadFromFile(dir_.string()), "a folder");
}

TEST_F(SettingsFile, ThemeIndexCountsOnlyIntegersAndIsClamped) {
    // A fraction such as 1.0 counts as the wrong type and gives the default 0, while 7 is clamped
    // to 2. The two long numbers do not fit an int: 18446744073709551615 must end at 2, not wrap
    // round to -1 and then clamp to 0.
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"1", 1}, {"2", 2}, {"1.0", 0}, {"7", 2}, {"-3", 0}, {"\"1\"", 0}, {"true", 0},
                 {"18446744073709551615", 2}, {"-9223372036854775808", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(read(std::string("{\"theme_index\": ") + c.value + "}").themeIndex, c.expected) << c.value;
    }
}

TEST_F(SettingsFile, ScaleAndFontSizeTakeAnyNumberClampedIntoRange) {
    // The ranges are 0.8 to 2.0 and 12 to 24. 1e300 is too large for a float, yet must still land
    // on the upper limit.
    const struct {
        const char* key;
        const char* value;
        float expected;
    } cases[] = {{"ui_scale", "0.5", 0.8f},        {"ui_scale", "3", 2.0f},       {"ui_scale", "1", 1.0f},
                 {"ui_scale", "1.25", 1.25f},      {"ui_scale", "1e300", 2.0f},   {"ui_scale", "-1e300", 0.8f},
                 {"ui_scale", "\"1.5\"", 1.0f},    {"font_size", "30", 24.0f},    {"font_size", "10", 12.0f},
                 {"font_size", "13.5", 13.5f},     {"font_size", "null", 14.0f}};
    for (const auto& c : cases) {
        const auto s = read(std::string("{\"") + c.key + "\": " + c.value + "}");
        EXPECT_FLOAT_EQ(std::string(c.key) == "ui_scale" ? s.uiScale : s.fontSize, c.expected)
            << c.key << " = " << c.value;
    }
}

TEST_F(SettingsFile, TooltipSwitchCountsOnlyBooleans) {
    EXPECT_FALSE(read(R"({"show_tooltips": false})").showTooltips);
    EXPECT_TRUE(read(R"({"show_tooltips": "false"})").showTooltips);
    EXPECT_TRUE(read(R"({"show_tooltips": 0})").showTooltips);
}

TEST_F(SettingsFile, KeysAreReadIndependentlyAndTrailingTextIsIgnored) {
    // The object is complete before the trailing text starts, so it still counts.
    const auto s = read(R"(  {"theme_index": 2, "ui_scale": "big", "font_size": 16, "show_tooltips": false,
                             "unknown": [1]} trailing {not json)");
    EXPECT_EQ(s.themeIndex, 2);
    EXPECT_FLOAT_EQ(s.uiScale, 1.0f);
    EXPECT_FLOAT_EQ(s.fontSize, 16.0f);
    EXPECT_FALSE(s.showTooltips);
}

}  // namespace
