/*
 * Turns a palette of colours and a typography into the GUI library's global style, and from there
 * into the plot style. The three public theme methods differ only in the palette they hand to
 * applyPalette, which records it in currentPalette_ before writing sizes and colour slots.
 * applyPlotTheme takes no arguments and works from the two static members, so it shows the theme
 * applied last and has to run after one. Sizes are computed from constants on each call, never
 * from the style's present values, so themes can be switched and reapplied freely.
 */
#include "ui/shell/theme.hpp"

#include "ui/plot/plot_style.hpp"
#include "ui/shell/imgui_compat.hpp"

#include <initializer_list>

namespace velmok::ui {

TypographySettings Theme::currentTypography_{};
ThemePalette Theme::currentPalette_{};

namespace {

// Kept out of the palettes, so the dimming behind a modal window is the same in all three themes.
const ImVec4 kModalDim{0.0f, 0.0f, 0.0f, 0.6f};

void setAll(ImGuiStyle& style, std::initializer_list<ImGuiCol> slots, const ImVec4& colour) {
    for (const ImGuiCol slot : slots) {
        compat::setColour(style, slot, colour);
    }
}

}  // namespace

// Button, header, selected-row and selected-tab labels are drawn in the
// theme's text colour on the three button fills, so each fill keeps at least
// the body-text contrast with it: darker blues under the pale text of the dark
// and high-contrast themes, lighter blues under the dark text of the light one.
ThemePalette Theme::darkPalette() {
    // The colours are matched to the ThemePalette fields by position alone: the fifteenth group is
    // button, followed by buttonHovered and buttonActive. Every field has the same type, so a
    // field inserted or moved in the struct shifts colours here without a compile error. The
    // hovered fill is the lightest of the three and so the closest to the text, at a contrast of
    // about 4.7 against the required 4.5.
    return ThemePalette{
        {0.12f, 0.12f, 0.14f, 1.0f}, {0.14f, 0.14f, 0.16f, 1.0f}, {0.18f, 0.18f, 0.20f, 1.0f},
        {0.22f, 0.22f, 0.24f, 1.0f}, {0.95f, 0.95f, 0.98f, 1.0f}, {0.50f, 0.50f, 0.55f, 1.0f},
        {0.40f, 0.40f, 0.45f, 1.0f}, {0.26f, 0.59f, 0.98f, 1.0f}, {0.40f, 0.70f, 0.40f, 1.0f},
        {1.0f, 0.80f, 0.0f, 1.0f},   {0.90f, 0.30f, 0.30f, 1.0f}, {0.26f, 0.59f, 0.98f, 1.0f},
        {0.24f, 0.24f, 0.28f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.5f},    {0.14f, 0.32f, 0.60f, 1.0f},
        {0.19f, 0.42f, 0.75f, 1.0f}, {0.10f, 0.25f, 0.48f, 1.0f},
    };
}

ThemePalette Theme::lightPalette() {
    // Here the text is dark, so the darkest fill, buttonActive, is the critical one: its contrast
    // with the text is about 5.5.
    return ThemePalette{
        {0.95f, 0.95f, 0.96f, 1.0f}, {0.92f, 0.92f, 0.93f, 1.0f}, {0.88f, 0.88f, 0.90f, 1.0f},
        {0.80f, 0.85f, 0.95f, 1.0f}, {0.15f, 0.15f, 0.20f, 1.0f}, {0.50f, 0.50f, 0.55f, 1.0f},
        {0.60f, 0.60f, 0.65f, 1.0f}, {0.15f, 0.35f, 0.75f, 1.0f}, {0.20f, 0.60f, 0.20f, 1.0f},
        {0.85f, 0.65f, 0.0f, 1.0f},  {0.85f, 0.20f, 0.20f, 1.0f}, {0.15f, 0.35f, 0.75f, 1.0f},
        {0.70f, 0.70f, 0.75f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.2f},    {0.55f, 0.70f, 0.95f, 1.0f},
        {0.65f, 0.78f, 0.98f, 1.0f}, {0.45f, 0.62f, 0.90f, 1.0f},
    };
}

ThemePalette Theme::highContrastPalette() {
    // White text on the hovered fill reaches only about 4.6, so that blue has almost no room to
    // become lighter.
    return ThemePalette{
        {0.05f, 0.05f, 0.05f, 1.0f}, {0.15f, 0.15f, 0.15f, 1.0f}, {0.20f, 0.20f, 0.20f, 1.0f},
        {0.30f, 0.30f, 0.30f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},    {0.70f, 0.70f, 0.70f, 1.0f},
        {0.60f, 0.60f, 0.60f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.0f, 1.0f},    {1.0f, 0.0f, 0.0f, 1.0f},    {0.0f, 1.0f, 1.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},    {0.0f, 0.0f, 0.0f, 0.8f},    {0.0f, 0.30f, 0.70f, 1.0f},
        {0.0f, 0.45f, 0.90f, 1.0f},  {0.0f, 0.18f, 0.42f, 1.0f},
    };
}

void Theme::applyDarkTheme(const TypographySettings& typography) { applyPalette(darkPalette(), typography); }

void Theme::applyLightTheme(const TypographySettings& typography) { applyPalette(lightPalette(), typography); }

void Theme::applyHighContrastTheme(const TypographySettings& typography) {
    applyPalette(highContrastPalette(), typography);
}

void Theme::applyPalette(const ThemePalette& palette, const TypographySettings& typography) {
    // Copied for applyPlotTheme, which has no other way to learn which theme is in use.
    currentPalette_ = palette;

    ImGuiStyle& style = ImGui::GetStyle();
    const float s = typography.uiScale;
    // Assigning base size times scale, instead of multiplying what the style holds, keeps repeated
    // calls from compounding: at a scale of 1.5 the window padding is 18 however often a theme is
    // applied.
    style.WindowPadding = ImVec2(12.0f * s, 12.0f * s);
    style.FramePadding = ImVec2(8.0f * s, 4.0f * s);
    style.ItemSpacing = ImVec2(8.0f * s, 6.0f * s);
    style.ItemInnerSpacing = ImVec2(6.0f * s, 4.0f * s);
    style.IndentSpacing = 20.0f * s;
    style.ScrollbarSize = 16.0f * s;
    style.GrabMinSize = 10.0f * s;
    // Roundings and borders stay at their pixel sizes whatever the scale.
    style.WindowRounding = 4.0f;
    style.ChildRounding = 4.0f;
    style.FrameRounding = 3.0f;
    style.PopupRounding = 3.0f;
    style.ScrollbarRounding = 9.0f;
    style.GrabRounding = 3.0f;
    style.TabRounding = 4.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    style.TabBorderSize = 0.0f;

    // Each palette colour fills a group of slots that should look alike. Slots named in none of
    // these lists keep whatever the style already held, so a slot that must follow the theme has
    // to be added to one of them.
    setAll(style, {ImGuiCol_WindowBg, ImGuiCol_ScrollbarBg, compat::ColTabDimmed, compat::ColDockingEmptyBg,
                   ImGuiCol_TableRowBg},
           palette.windowBg);
    setAll(style, {ImGuiCol_ChildBg, ImGuiCol_PopupBg, ImGuiCol_TitleBg, ImGuiCol_TitleBgCollapsed,
                   ImGuiCol_MenuBarBg, ImGuiCol_Tab, ImGuiCol_TableRowBgAlt},
           palette.panelBg);
    setAll(style, {ImGuiCol_FrameBg}, palette.frameBg);
    // Hovered and active frames share one colour, so pressing an input field does not change its
    // background further.
    setAll(style, {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_TitleBgActive, ImGuiCol_TableHeaderBg},
           palette.frameBgHovered);
    setAll(style, {ImGuiCol_Text, ImGuiCol_NavWindowingHighlight}, palette.text);
    setAll(style, {ImGuiCol_TextDisabled}, palette.textDisabled);
    setAll(style, {ImGuiCol_CheckMark, compat::ColDockingPreview, ImGuiCol_TextSelectedBg, compat::ColNavCursor},
           palette.accent);
    setAll(style, {ImGuiCol_DragDropTarget}, palette.yellow);
    setAll(style, {ImGuiCol_Border, ImGuiCol_Separator, ImGuiCol_TableBorderStrong, ImGuiCol_TableBorderLight},
           palette.border);
    setAll(style, {ImGuiCol_BorderShadow, ImGuiCol_NavWindowingDimBg}, palette.shadow);
    setAll(style, {ImGuiCol_ScrollbarGrab, ImGuiCol_SliderGrab, ImGuiCol_Button, ImGuiCol_Header,
                   ImGuiCol_ResizeGrip, compat::ColTabSelected, compat::ColTabDimmedSelected},
           palette.button);
    setAll(style, {ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered,
                   ImGuiCol_SeparatorHovered, ImGuiCol_ResizeGripHovered, ImGuiCol_TabHovered},
           palette.buttonHovered);
    setAll(style, {ImGuiCol_ScrollbarGrabActive, ImGuiCol_SliderGrabActive, ImGuiCol_ButtonActive,
                   ImGuiCol_HeaderActive, ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive},
           palette.buttonActive);
    style.Colors[ImGuiCol_ModalWindowDimBg] = kModalDim;

    // With tooltips off the library draws the cursor itself.
    ImGui::GetIO().MouseDrawCursor = !typography.showTooltips;
}

void Theme::applyPlotTheme() {
    namespace plot = velmok::ui::plot;
    plot::Style& style = plot::getStyle();
    // The scale comes from the static typography, not from the argument an earlier theme call
    // received; the two agree only while callers pass currentTypography_ to the theme methods.
    const float s = currentTypography_.uiScale;
    style.lineWeight = 1.5f;
    style.markerSize = 4.0f;
    style.errorBarSize = 5.0f;
    style.errorBarWeight = 1.5f;
    style.digitalBitHeight = 8.0f;
    style.digitalBitGap = 4.0f;
    // Paddings and spacings follow the interface scale, while the line weights, marker size and
    // bar sizes above stay fixed.
    style.plotPadding = ImVec2(10.0f * s, 10.0f * s);
    style.labelPadding = ImVec2(5.0f * s, 5.0f * s);
    style.legendPadding = ImVec2(10.0f * s, 10.0f * s);
    style.legendInnerPadding = ImVec2(5.0f * s, 5.0f * s);
    style.legendSpacing = ImVec2(5.0f * s, 0.0f);
    style.colormap = plot::kDefaultSeriesColormap;

    const ThemePalette& p = currentPalette_;
    auto& c = style.colors;
    c[plot::PlotCol_FrameBg] = p.windowBg;
    c[plot::PlotCol_PlotBg] = p.panelBg;
    c[plot::PlotCol_AxisBg] = p.panelBg;
    c[plot::PlotCol_LegendBg] = p.frameBg;
    // A hovered and a pressed axis look the same, as frames do in the GUI style.
    c[plot::PlotCol_AxisBgHovered] = p.frameBgHovered;
    c[plot::PlotCol_AxisBgActive] = p.frameBgHovered;
    c[plot::PlotCol_LegendText] = p.text;
    c[plot::PlotCol_AxisText] = p.text;
    c[plot::PlotCol_Crosshairs] = p.text;
    c[plot::PlotCol_Selection] = p.selection;
    c[plot::PlotCol_PlotBorder] = p.border;
    c[plot::PlotCol_LegendBorder] = p.border;
    c[plot::PlotCol_AxisGrid] = p.border;
}

}  // namespace velmok::ui
