// Every text the results panel and the dashboard draw must read on its
// background in each theme: the contrast of each glyph's colour, by the
// sRGB relative-luminance ratio worked out here on its own, is at least
// 4.5 : 1, the usual floor for body text.
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"

#include "fixtures/glyph_quads.hpp"
#include "fixtures/imgui_headless.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/theme.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::ui::Theme;
using velmok::ui::ThemePalette;
using velmok::ui::panels::DashboardPanel;
using velmok::ui::panels::ResultsPanel;

namespace {

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const ImVec4& c) {
    return 0.2126 * channel(c.x) + 0.7152 * channel(c.y) + 0.0722 * channel(c.z);
}

double ratio(const ImVec4& a, const ImVec4& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ThemeCase {
    const char* name;
    void (*apply)(const velmok::ui::TypographySettings&);
};

// The palette is process-wide: each test leaves it as it found it.
class ThemeContrast : public ::testing::Test {
protected:
    void TearDown() override { Theme::currentPalette_ = saved_; }
    ThemePalette saved_ = Theme::currentPalette_;
};

const ThemeCase kThemes[] = {
    {"dark", &Theme::applyDarkTheme},
    {"light", &Theme::applyLightTheme},
    {"high contrast", &Theme::applyHighContrastTheme},
};

// The colours of the glyphs drawn in the last frame (a glyph is a quad whose
// corners sit on one glyph's atlas coordinates).
std::set<ImU32> glyphColours() {
    std::set<ImU32> colours;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        for (const velmok::test::GlyphQuad& q : velmok::test::glyphQuads(*data->CmdLists[l])) colours.insert(q.colour);
    }
    return colours;
}

// Fails with the offending colour for each glyph colour below the floor
// against any of the backgrounds.
void expectAllReadable(const std::set<ImU32>& colours, std::initializer_list<ImVec4> backgrounds) {
    ASSERT_FALSE(colours.empty());
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    for (ImU32 c : colours) {
        const ImVec4 text = ImGui::ColorConvertU32ToFloat4(c);
        // Faded glyphs and the theme's own disabled grey are meant to recede.
        if (text.w < 0.99f || c == disabled) continue;
        for (const ImVec4& bg : backgrounds) {
            EXPECT_GE(ratio(text, bg), 4.5) << "text " << text.x << ", " << text.y << ", " << text.z << " on "
                                            << bg.x << ", " << bg.y << ", " << bg.z;
        }
    }
}

DynoResults correctedRunWithWarnings() {
    DynoResults r;
    for (int i = 0; i < 6; ++i) {
        DynoDataPoint p;
        p.time_s = 0.5 * i;
        p.rpm = 1000.0 + 1000.0 * i;
        p.power_W = 200000.0 + 10000.0 * i;
        p.correctedPower_W = 1.04 * p.power_W;
        p.torque_Nm = 500.0 - 10.0 * i;
        p.correctedTorque_Nm = 1.04 * p.torque_Nm;
        r.dataPoints.push_back(p);
    }
    r.calculatePeakMetrics();
    r.correctionFactor = 1.04;
    r.correctionStandard = "SAE J1349";
    r.warnings = {"Knock limited above 5000 rpm"};
    return r;
}

}  // namespace

TEST_F(ThemeContrast, ResultsPanelTextReadsInEveryTheme) {
    for (const ThemeCase& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        velmok::test::HeadlessImGui gui;
        theme.apply(Theme::currentTypography_);
        Theme::applyPlotTheme();
        const ThemePalette& p = Theme::currentPalette_;

        // Every coloured line at once: headers, both blocks, the warning.
        DynoResults current = correctedRunWithWarnings();
        ResultsPanel panel(&current);
        const auto draw = [&panel] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
            panel.render();
        };
        gui.frames(3, draw);
        expectAllReadable(glyphColours(), {p.windowBg, p.panelBg});

        // The grey note of an empty run.
        current = DynoResults{};
        panel.dirty = true;
        gui.frames(2, draw);
        expectAllReadable(glyphColours(), {p.windowBg, p.panelBg});
    }
}

TEST_F(ThemeContrast, DashboardCardsFollowTheThemeAndTheirTextReads) {
    for (const ThemeCase& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        velmok::test::HeadlessImGui gui;
        theme.apply(Theme::currentTypography_);
        const ThemePalette& p = Theme::currentPalette_;
        DashboardPanel panel;
        panel.applyTheme(p);
        // The theme's own text reads on the cards: a light theme gets light cards.
        EXPECT_GE(ratio(p.text, panel.cardColor), 4.5);
        for (int state = 0; state <= 3; ++state) {
            EXPECT_GE(ratio(panel.statusCard(state).color, panel.cardColor), 4.5) << panel.statusCard(state).text;
        }
        // Gauges in each state, so value, unit, label, the critical mark and
        // the status text are all drawn.
        panel.UpdateMetric(0, 3000.0f);
        panel.UpdateMetric(1, 560.0f);
        panel.UpdateMetric(2, 720.0f);
        const auto draw = [&panel] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(900.0f, 140.0f), ImGuiCond_Always);
            ImGui::Begin("Dashboard");
            panel.render();
            ImGui::End();
        };
        for (int state = 0; state <= 3; ++state) {
            panel.runState = state;
            gui.frames(2, draw);
            expectAllReadable(glyphColours(), {panel.cardColor});
        }
    }
}

// The dark theme keeps the panels' own colours wherever they read on it; only
// the "Complete" card, grey on the grey card, takes a readable colour.
TEST_F(ThemeContrast, DarkThemeKeepsTheReadableDarkColours) {
    const auto same = [](const ImVec4& a, const ImVec4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    const ThemePalette dark = Theme::darkPalette();
    const ResultsPanel::TextColours c = ResultsPanel::textColours(dark);
    const std::pair<ImVec4, ImVec4> results[] = {
        {c.metricsHeader, {0.8f, 0.8f, 1.0f, 1.0f}},   {c.sectionHeader, {0.5f, 0.8f, 1.0f, 1.0f}},
        {c.blockLabel, {1.0f, 1.0f, 0.0f, 1.0f}},      {c.peakPower, {0.2f, 0.6f, 1.0f, 1.0f}},
        {c.peakTorque, {0.2f, 1.0f, 0.4f, 1.0f}},      {c.correctedPower, {1.0f, 0.4f, 0.2f, 1.0f}},
        {c.correctedTorque, {1.0f, 0.8f, 0.2f, 1.0f}}, {c.warning, {1.0f, 0.85f, 0.2f, 1.0f}},
        {c.note, {0.7f, 0.7f, 0.7f, 1.0f}},
    };
    for (const auto& [got, want] : results) EXPECT_TRUE(same(got, want)) << got.x << ", " << got.y << ", " << got.z;

    DashboardPanel panel;
    const DashboardPanel asBuilt;
    panel.applyTheme(dark);
    EXPECT_TRUE(same(panel.cardColor, asBuilt.cardColor));
    EXPECT_TRUE(same(panel.valueColor, asBuilt.valueColor));
    EXPECT_TRUE(same(panel.labelColor, asBuilt.labelColor));
    EXPECT_TRUE(same(panel.normalColor, asBuilt.normalColor));
    EXPECT_TRUE(same(panel.cautionColor, asBuilt.cautionColor));
    EXPECT_TRUE(same(panel.criticalColor, asBuilt.criticalColor));
    EXPECT_TRUE(same(panel.idleColor, asBuilt.idleColor));
    EXPECT_FALSE(same(panel.completeColor, asBuilt.completeColor));
    EXPECT_GE(ratio(panel.completeColor, panel.cardColor), 4.5);

    // Before any theme the palette is all zero and changes nothing.
    DashboardPanel untouched;
    untouched.applyTheme(ThemePalette{});
    EXPECT_TRUE(same(untouched.completeColor, asBuilt.completeColor));
}

// Dialogs that colour their own lines (errors, warnings, information,
// suggestions) read on the popup background of every theme too.
TEST_F(ThemeContrast, CompatibilityReportLinesReadInEveryTheme) {
    using velmok::ui::dialogs::CompatibilityReportDialog;
    for (const ThemeCase& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        velmok::test::HeadlessImGui gui;
        theme.apply(Theme::currentTypography_);
        const ThemePalette& p = Theme::currentPalette_;
        CompatibilityReportDialog dialog;
        dialog.setIssues({{0, "Rod Ratio", "Rod ratio 1.35 is critically short", "Use a longer rod"},
                          {1, "Compression", "Compression ratio 12.8:1 is high for pump fuel", ""},
                          {2, "Quench", "Quench 0.9 mm", ""}});
        gui.frames(3, [&] { dialog.render(); });
        ASSERT_TRUE(velmok::test::HeadlessImGui::windowShown(CompatibilityReportDialog::kTitle));
        expectAllReadable(glyphColours(), {p.panelBg});

        dialog.setIssues({});  // the green "no issues" line
        gui.frames(2, [&] { dialog.render(); });
        expectAllReadable(glyphColours(), {p.panelBg});
    }
}

// Labels drawn in the theme's text colour on a filled shape: buttons in each
// state, collapsing headers and selected or hovered rows (which share the
// header fills), the selected and hovered tab, and the title bar in each
// state. Each pair reads in every theme, and hovering or pressing still
// changes the fill.
TEST_F(ThemeContrast, LabelsOnButtonsHeadersRowsAndTitleBarsRead) {
    const struct {
        const char* name;
        ImGuiCol fill;
    } fills[] = {
        {"button", ImGuiCol_Button},
        {"hovered button", ImGuiCol_ButtonHovered},
        {"pressed button", ImGuiCol_ButtonActive},
        {"header or selected row", ImGuiCol_Header},
        {"hovered header or row", ImGuiCol_HeaderHovered},
        {"pressed header or row", ImGuiCol_HeaderActive},
        {"selected tab", ImGuiCol_TabActive},
        {"hovered tab", ImGuiCol_TabHovered},
        {"title bar", ImGuiCol_TitleBg},
        {"focused title bar", ImGuiCol_TitleBgActive},
        {"collapsed title bar", ImGuiCol_TitleBgCollapsed},
    };
    for (const ThemeCase& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        velmok::test::HeadlessImGui gui;
        theme.apply(Theme::currentTypography_);
        const ImVec4* c = ImGui::GetStyle().Colors;
        for (const auto& f : fills) {
            EXPECT_GE(ratio(c[ImGuiCol_Text], c[f.fill]), 4.5) << f.name;
        }
        const auto differs = [](const ImVec4& a, const ImVec4& b) { return std::fabs(luminance(a) - luminance(b)) > 0.01; };
        EXPECT_TRUE(differs(c[ImGuiCol_Button], c[ImGuiCol_ButtonHovered]));
        EXPECT_TRUE(differs(c[ImGuiCol_Button], c[ImGuiCol_ButtonActive]));
        EXPECT_TRUE(differs(c[ImGuiCol_ButtonHovered], c[ImGuiCol_ButtonActive]));
    }
}

// The run dialog's own bright blue button keeps its fills; its label turns
// to whatever reads on them.
TEST_F(ThemeContrast, RunButtonLabelReadsOnItsBlueFills) {
    using velmok::ui::dialogs::SimulationConfigDialog;
    for (const ThemeCase& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        velmok::test::HeadlessImGui gui;
        theme.apply(Theme::currentTypography_);
        const auto run = SimulationConfigDialog::runButtonColours(ImGui::GetStyle().Colors[ImGuiCol_Text]);
        for (const ImVec4& fill : {run.normal, run.hovered, run.active}) {
            EXPECT_GE(ratio(run.label, fill), 4.5) << fill.x << ", " << fill.y << ", " << fill.z;
        }
        EXPECT_NEAR(run.normal.z, 0.98f, 1e-6);  // the blue itself stays
    }
}
