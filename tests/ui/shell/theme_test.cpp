/*
 * Applies the GUI themes to a headless ImGui context and reads the results back from the ImGui
 * style, the shared palette and the plot style. A theme call takes the typography, stores its
 * palette in Theme::currentPalette_ and fills the style's colours and sizes; applyPlotTheme then
 * carries that palette over to the current plot context. Palette and typography are static, so
 * they outlive a test, and the fixture resets the typography before each of its tests. The compat
 * tests use a context of their own and cover the renamed colour slots, the absent features and
 * keyboard input.
 */
#include "ui/shell/theme.hpp"

#include "fixtures/imgui_headless.hpp"
#include "ui/plot/plot.hpp"
#include "ui/plot/plot_style.hpp"
#include "ui/shell/imgui_compat.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using velmok::ui::Theme;
using velmok::ui::ThemePalette;
using velmok::ui::TypographySettings;
namespace compat = velmok::ui::compat;

using Colours = std::array<ImVec4, ImGuiCol_COUNT>;

// Takes a copy, so a snapshot stays as it was while later theme calls overwrite the live style.
// Needs a current ImGui context.
Colours styleColours() {
    Colours c;
    std::memcpy(c.data(), ImGui::GetStyle().Colors, sizeof(ImVec4) * ImGuiCol_COUNT);
    return c;
}

// Compares exactly, without a tolerance: a theme is expected to copy its colours through, not to
// recompute them.
bool sameColour(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Theme and typography are process-wide; every test starts from the library's
// dark set, as the application leaves it, and default typography.
class ThemeTest : public ::testing::Test {
protected:
    // gui_ is a member, so its context exists before SetUp runs and StyleColorsDark has a style to
    // write to.
    void SetUp() override {
        ImGui::StyleColorsDark();
        Theme::currentTypography_ = TypographySettings{};
    }
    velmok::test::HeadlessImGui gui_;
};

TEST_F(ThemeTest, TypographyStartsAtItsDefaults) {
    // A fresh value rather than Theme::currentTypography_, so the defaults of the type itself are
    // what is checked.
    const TypographySettings t;
    EXPECT_FLOAT_EQ(t.fontSize, 14.0f);
    EXPECT_FLOAT_EQ(t.uiScale, 1.0f);
    EXPECT_TRUE(t.showTooltips);
}

TEST_F(ThemeTest, EachThemeWritesItsPaletteAndMapsItOntoTheStyle) {
    // The two literal colours pin the palette from outside: comparing only with the palette
    // function would still pass if a value in it were changed by accident.
    const struct {
        void (*apply)(const TypographySettings&);
        ThemePalette palette;
        ImVec4 windowBg;
        ImVec4 accent;
    } themes[] = {
        {&Theme::applyDarkTheme, Theme::darkPalette(), {0.12f, 0.12f, 0.14f, 1.0f}, {0.26f, 0.59f, 0.98f, 1.0f}},
        {&Theme::applyLightTheme, Theme::lightPalette(), {0.95f, 0.95f, 0.96f, 1.0f}, {0.15f, 0.35f, 0.75f, 1.0f}},
        {&Theme::applyHighContrastTheme, Theme::highContrastPalette(), {0.05f, 0.05f, 0.05f, 1.0f},
         {0.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& theme : themes) {
        theme.apply(Theme::currentTypography_);
        const ThemePalette& p = Theme::currentPalette_;
        EXPECT_TRUE(sameColour(p.windowBg, theme.windowBg));
        EXPECT_TRUE(sameColour(p.accent, theme.accent));
        EXPECT_TRUE(sameColour(p.selection, p.accent));
        // Compares the whole palette bytewise, so a new colour field is covered without being
        // listed here. This relies on the struct having no padding bytes.
        EXPECT_EQ(std::memcmp(&p, &theme.palette, sizeof(ThemePalette)), 0);

        // Several slots share one palette colour, so changing a palette field moves more than one
        // part of the GUI: windowBg, for instance, also fills table rows and dimmed tabs.
        const ImVec4* c = ImGui::GetStyle().Colors;
        EXPECT_TRUE(sameColour(c[ImGuiCol_WindowBg], p.windowBg));
        EXPECT_TRUE(sameColour(c[ImGuiCol_TableRowBg], p.windowBg));
        EXPECT_TRUE(sameColour(c[ImGuiCol_TabUnfocused], p.windowBg));  // the dimmed tab
        EXPECT_TRUE(sameColour(c[ImGuiCol_MenuBarBg], p.panelBg));
        EXPECT_TRUE(sameColour(c[ImGuiCol_TitleBgActive], p.frameBgHovered));
        EXPECT_TRUE(sameColour(c[ImGuiCol_Text], p.text));
        EXPECT_TRUE(sameColour(c[ImGuiCol_NavHighlight], p.accent));  // the navigation cursor
        EXPECT_TRUE(sameColour(c[ImGuiCol_DragDropTarget], p.yellow));
        EXPECT_TRUE(sameColour(c[ImGuiCol_TableBorderLight], p.border));
        EXPECT_TRUE(sameColour(c[ImGuiCol_NavWindowingDimBg], p.shadow));
        EXPECT_TRUE(sameColour(c[ImGuiCol_TabActive], p.button));           // the selected tab
        EXPECT_TRUE(sameColour(c[ImGuiCol_TabUnfocusedActive], p.button));  // dimmed and selected
        EXPECT_TRUE(sameColour(c[ImGuiCol_TabHovered], p.buttonHovered));
        EXPECT_TRUE(sameColour(c[ImGuiCol_ResizeGripActive], p.buttonActive));
        // The dimming behind a modal window is the same fixed black at 0.6 alpha in all three
        // themes, not a palette colour.
        EXPECT_TRUE(sameColour(c[ImGuiCol_ModalWindowDimBg], ImVec4(0.0f, 0.0f, 0.0f, 0.6f)));
    }
}

TEST_F(ThemeTest, ColoursNoThemeSetsKeepTheLibraryDarkSetAndSwitchingBackRestoresDark) {
    // Must be taken before the first theme call, since it is the reference for the slots that
    // themes leave alone.
    const Colours libraryDark = styleColours();
    Theme::applyDarkTheme(Theme::currentTypography_);
    const Colours dark = styleColours();
    Theme::applyLightTheme(Theme::currentTypography_);
    const Colours light = styleColours();
    Theme::applyHighContrastTheme(Theme::currentTypography_);
    Theme::applyDarkTheme(Theme::currentTypography_);
    const Colours back = styleColours();

    // Light and high contrast ran in between. A slot that one of them set but the dark theme did
    // not would keep the foreign colour and differ here.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        EXPECT_TRUE(sameColour(back[i], dark[i])) << ImGui::GetStyleColorName(i);
    }
    for (const ImGuiCol untouched : {ImGuiCol_PlotLines, ImGuiCol_PlotLinesHovered, ImGuiCol_PlotHistogram,
                                     ImGuiCol_PlotHistogramHovered}) {
        EXPECT_TRUE(sameColour(light[untouched], libraryDark[untouched])) << ImGui::GetStyleColorName(untouched);
    }
    // Guards against the comparisons above passing merely because the themes changed nothing.
    EXPECT_FALSE(sameColour(light[ImGuiCol_WindowBg], dark[ImGuiCol_WindowBg]));
}

TEST_F(ThemeTest, ScaleMultipliesSizesButNotRoundingsOrBorders) {
    // At scale 2 the sizes come out doubled, so a window padding of 24 stands for 12 at scale 1
    // and a scrollbar of 32 for 16. Roundings and borders are expected at their unscaled values.
    Theme::currentTypography_.uiScale = 2.0f;
    Theme::applyLightTheme(Theme::currentTypography_);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 24.0f);
    EXPECT_FLOAT_EQ(style.WindowPadding.y, 24.0f);
    EXPECT_FLOAT_EQ(style.FramePadding.x, 16.0f);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 12.0f);
    EXPECT_FLOAT_EQ(style.ItemInnerSpacing.x, 12.0f);
    EXPECT_FLOAT_EQ(style.IndentSpacing, 40.0f);
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 32.0f);
    EXPECT_FLOAT_EQ(style.GrabMinSize, 20.0f);
    EXPECT_FLOAT_EQ(style.WindowRounding, 4.0f);
    EXPECT_FLOAT_EQ(style.ScrollbarRounding, 9.0f);
    EXPECT_FLOAT_EQ(style.FrameBorderSize, 1.0f);
    EXPECT_FLOAT_EQ(style.TabBorderSize, 0.0f);
}

TEST_F(ThemeTest, TooltipSwitchOffMakesTheLibraryDrawTheCursor) {
    Theme::currentTypography_.showTooltips = false;
    Theme::applyDarkTheme(Theme::currentTypography_);
    EXPECT_TRUE(ImGui::GetIO().MouseDrawCursor);
    // Switching back on through another theme shows that the flag is written both ways, not just
    // set once.
    Theme::currentTypography_.showTooltips = true;
    Theme::applyHighContrastTheme(Theme::currentTypography_);
    EXPECT_FALSE(ImGui::GetIO().MouseDrawCursor);
}

TEST(ImGuiCompat, RenamedColoursMapToThisVersionsSlotsAndAbsentOnesAreSkipped) {
    EXPECT_EQ(compat::ColTabDimmed, ImGuiCol_TabUnfocused);
    EXPECT_EQ(compat::ColTabSelected, ImGuiCol_TabActive);
    EXPECT_EQ(compat::ColTabDimmedSelected, ImGuiCol_TabUnfocusedActive);
    EXPECT_EQ(compat::ColNavCursor, ImGuiCol_NavHighlight);
    EXPECT_FALSE(compat::hasColour(compat::ColDockingEmptyBg));

    velmok::test::HeadlessImGui gui;
    const Colours before = styleColours();
    // A colour this ImGui build lacks is given as kAbsentColour; setColour has to skip it, as
    // using it as an index would write outside the colour array.
    compat::setColour(ImGui::GetStyle(), compat::kAbsentColour, ImVec4(1, 0, 1, 1));
    const Colours after = styleColours();
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(Colours)), 0);

    ImGuiIO& io = ImGui::GetIO();
    const ImGuiConfigFlags flags = io.ConfigFlags;
    compat::enableDockingAndViewports(io);
    EXPECT_EQ(io.ConfigFlags, flags);  // this build has neither
    EXPECT_FALSE(compat::viewportsEnabled(io));
}

TEST(ImGuiCompat, LettersCommaAndF1AreReadAsKeyCodesWithModifiers) {
    velmok::test::HeadlessImGui gui;
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(compat::letterKey('1'), -1);
    EXPECT_FALSE(compat::isLetterPressed('?'));

    // The key is set as 's' and queried as 'S', so letters must match whatever their case. The
    // keys go down before the frame starts, which makes that frame the one where they count as
    // newly pressed.
    io.KeysDown[compat::letterKey('s')] = true;
    io.KeysDown[compat::kKeyF1] = true;
    io.KeysDown[compat::kKeyComma] = true;
    io.KeyCtrl = true;
    // Apart from n, the flags start opposite to what is expected, so a callback that never ran
    // would fail the test.
    bool s = false, n = false, f1 = false, comma = false, ctrl = false, shift = true;
    gui.frame([&] {
        s = compat::isLetterPressed('S');
        n = compat::isLetterPressed('n');
        f1 = compat::isKeyPressed(compat::kKeyF1);
        comma = compat::isKeyPressed(compat::kKeyComma);
        ctrl = compat::isCtrlDown();
        shift = compat::isShiftDown();
    });
    EXPECT_TRUE(s);
    EXPECT_FALSE(n);
    EXPECT_TRUE(f1);
    EXPECT_TRUE(comma);
    EXPECT_TRUE(ctrl);
    EXPECT_FALSE(shift);

    // Held without repeat it no longer counts on the next frame.
    gui.frame([&] { s = compat::isLetterPressed('s', false); });
    // KeysDown was never cleared, so this is the second frame of the same press. With s still true
    // from the first frame, the false can only come from this call.
    EXPECT_FALSE(s);
}

TEST(ImGuiCompat, AFocusedTextFieldIsReported) {
    velmok::test::HeadlessImGui gui;
    char buffer[16] = "";
    // Starts true so that the false below proves the query ran.
    bool focused = true;
    gui.frame([&] { focused = compat::isTextFieldFocused(); });
    EXPECT_FALSE(focused);
    const auto draw = [&] {
        ImGui::Begin("Field");
        ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##text", buffer, sizeof(buffer));
        ImGui::End();
    };
    // ImGui applies a focus request on the frame after it is made, so the field is drawn twice.
    // The third frame only asks, relying on the state the drawn frames left behind.
    gui.frame(draw);
    gui.frame(draw);
    gui.frame([&] { focused = compat::isTextFieldFocused(); });
    EXPECT_TRUE(focused);
}

}  // namespace

namespace {

namespace plot = velmok::ui::plot;

// The plot theme follows the palette of the GUI theme applied last.
TEST_F(ThemeTest, PlotThemeFollowsTheLastGuiThemeAndIsIdempotent) {
    // The plot style belongs to the plot context, so one must be current before applyPlotTheme or
    // getStyle is used. The test owns it and destroys it at the end.
    plot::Context* context = plot::createContext();
    plot::setCurrentContext(context);
    Theme::currentTypography_.uiScale = 2.0f;
    Theme::applyLightTheme(Theme::currentTypography_);
    Theme::applyPlotTheme();
    // A copy, because getStyle gives access to the live style, which the second call rewrites; a
    // reference would compare the style with itself.
    const plot::Style once = plot::getStyle();
    Theme::applyPlotTheme();
    const plot::Style& twice = plot::getStyle();
    for (int i = 0; i < plot::PlotCol_COUNT; ++i) {
        EXPECT_TRUE(sameColour(once.colors[i], twice.colors[i])) << i;
    }
    EXPECT_TRUE(sameColour(once.colors[plot::PlotCol_PlotBg], Theme::lightPalette().panelBg));
    EXPECT_TRUE(sameColour(once.colors[plot::PlotCol_AxisGrid], Theme::lightPalette().border));
    EXPECT_TRUE(sameColour(once.colors[plot::PlotCol_Crosshairs], Theme::lightPalette().text));
    EXPECT_TRUE(plot::isAutoColor(once.colors[plot::PlotCol_Line]));  // left to the series map
    EXPECT_FLOAT_EQ(once.lineWeight, 1.5f);
    EXPECT_FLOAT_EQ(once.plotPadding.x, 20.0f);
    EXPECT_FLOAT_EQ(once.legendSpacing.x, 10.0f);
    EXPECT_FLOAT_EQ(once.legendSpacing.y, 0.0f);

    // A GUI theme alone leaves the plot colours of the previous theme.
    Theme::applyDarkTheme(Theme::currentTypography_);
    EXPECT_TRUE(sameColour(plot::getStyle().colors[plot::PlotCol_PlotBg], Theme::lightPalette().panelBg));
    // The plot colours change only with this call, so code that switches the GUI theme has to call
    // it afterwards for the plots to follow.
    Theme::applyPlotTheme();
    EXPECT_TRUE(sameColour(plot::getStyle().colors[plot::PlotCol_PlotBg], Theme::darkPalette().panelBg));
    plot::destroyContext(context);
}

}  // namespace
