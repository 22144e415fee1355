// Every control shows its whole label, or an ellipsis, at the accessibility
// preset (high contrast, scale 1.5, 18 px) on the smallest screen offered and
// on a common one: the parts browser's maker filter and whole-number fields,
// the part list's names, the run set-up's "Advanced Options..." and the live
// plot's data area. Widths are checked against the texts they must hold.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/catalogue_test_support.hpp"
#include "fixtures/accessibility_preset.hpp"
#include "fixtures/drawn_text.hpp"
#include "fixtures/glyph_quads.hpp"
#include "fixtures/gui_window.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/plot/plot.hpp"

namespace {

using velmok::test::GlyphQuad;
using velmok::ui::MainWindow;

struct Screen {
    int width;
    int height;
};

// The glyph runs one window's own draw list holds (its children have their
// own lists), each with the clip rectangle it was drawn in.
struct Piece {
    std::string text;
    ImVec4 clip;
    bool cutAcross = false;  // a glyph passes the clip's left or right edge
};

// A gap wider than a space also ends a piece: a field's value and its label are two.
std::vector<Piece> piecesOf(const ImDrawList& list) {
    std::vector<Piece> pieces;
    const GlyphQuad* last = nullptr;
    const float space = ImGui::GetIO().Fonts->Fonts[0]->FindGlyph(' ')->AdvanceX;
    for (const GlyphQuad& q : velmok::test::glyphQuads(list)) {
        if (last == nullptr || q.vertex != last->vertex + 4 || std::abs(q.top() - last->top()) > 1.0f ||
            q.penX() - last->right() > space) {
            pieces.push_back({"", q.clip, false});
        }
        pieces.back().text += q.codepoint() < 0x80 ? static_cast<char>(q.codepoint()) : '?';
        if (q.min.x < q.clip.x - 0.5f || q.max.x > q.clip.z + 0.5f) pieces.back().cutAcross = true;
        last = &q;
    }
    return pieces;
}

std::vector<const ImDrawList*> listsOf(const char* window) {
    std::vector<const ImDrawList*> lists;
    const std::string prefix = std::string(window) + "/";
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden) continue;
        if (std::strcmp(w->Name, window) == 0 || std::strncmp(w->Name, prefix.c_str(), prefix.size()) == 0) {
            lists.push_back(w->DrawList);
        }
    }
    return lists;
}

class ReadableAtPreset : public velmok::test::AccessibilityPresetTest<::testing::TestWithParam<Screen>> {
protected:
    ReadableAtPreset() : AccessibilityPresetTest("velmok_readable_gui") {}
    std::string size() const { return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height); }
};

// The filters open with a whole-number filter set: scrolled through, the
// maker filter shows "(any)" whole and the valves-per-cylinder box is wide
// enough for two digits inside its padding; no part name in the list is
// cut at the list's edge without its ellipsis.
TEST_P(ReadableAtPreset, PartsBrowserFiltersAndNamesShowWhole) {
    velmok::test::GuiWindow window(GetParam().width, GetParam().height);
    VELMOK_REQUIRE_GUI(window);
    const auto opened = openAtPreset(window, velmok::test::demoCatalogue());
    MainWindow& main = *opened;
    ASSERT_TRUE(main.partsSelectionPanel);
    auto& panel = *main.partsSelectionPanel;
    const auto draw = [&] { main.render(); };

    for (const char* category : {"CAMSHAFTS", "CYLINDER_HEADS", "TURBOCHARGERS", "INTAKE_MANIFOLDS"}) {
        panel.showCategory(category);
        window.frames(3, draw);
        if (std::string(category) == "CAMSHAFTS") {
            EXPECT_TRUE(window.screenshot("preset_parts_list_" + size()));
        }
        int names = 0;
        for (const ImDrawList* list : listsOf("Parts Selection")) {
            if (std::strstr(list->_OwnerName, "##PartsBrowserScroll") == nullptr) continue;
            for (const Piece& p : piecesOf(*list)) {
                ++names;
                EXPECT_FALSE(p.cutAcross) << category << ": \"" << p.text << "\" is cut at the list's edge";
            }
        }
        EXPECT_GT(names, 0) << category;
    }

    panel.filterState.valvesPerCylinder = 4;
    panel.advancedFiltersOpen = true;
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("preset_parts_filters_" + size()));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float twoDigits = ImGui::CalcTextSize("88").x + 2.0f * style.FramePadding.x;
    ImGuiWindow* browser = ImGui::FindWindowByName("Parts Selection");
    ASSERT_NE(browser, nullptr);
    bool anySeen = false;
    bool valvesSeen = false;
    for (float y = 0.0f;; y += 0.5f * browser->InnerClipRect.GetHeight()) {
        for (const Piece& p : piecesOf(*browser->DrawList)) {
            if (p.text == "(any)") {
                anySeen = true;
                EXPECT_FALSE(p.cutAcross) << "the maker filter's \"(any)\" is cut";
                EXPECT_GE(p.clip.z - p.clip.x, ImGui::CalcTextSize("(any)").x) << "the maker filter is too narrow";
            }
            if (p.text == "4") {
                valvesSeen = true;
                EXPECT_GE(p.clip.z - p.clip.x, twoDigits) << "the valves-per-cylinder box is a sliver";
            }
        }
        if (y >= browser->ScrollMax.y) break;
        ImGui::SetScrollY(browser, std::min(y + 0.5f * browser->InnerClipRect.GetHeight(), browser->ScrollMax.y));
        window.frames(2, draw);
    }
    EXPECT_TRUE(anySeen);
    EXPECT_TRUE(valvesSeen);
}

// The run set-up shows "Advanced Options..." whole; the live plot of a run
// keeps a data area as tall as its style's share of a plot with its legend.
TEST_P(ReadableAtPreset, RunSetUpAndLivePlotShowWhole) {
    velmok::test::GuiWindow window(GetParam().width, GetParam().height);
    VELMOK_REQUIRE_GUI(window);
    const auto opened = openAtPreset(window, velmok::test::noCatalogue());
    MainWindow& main = *opened;
    const auto draw = [&] { main.render(); };
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    main.actionRunSimulation();
    window.frames(4, draw);
    // Scrolled to the end of the set-up, where the button is.
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::strstr(w->Name, "Run Simulation/ConfigContent") == w->Name) ImGui::SetScrollY(w, w->ScrollMax.y);
    }
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("preset_run_setup_" + size()));
    const auto advanced = velmok::test::findDrawnText(velmok::ui::dialogs::SimulationConfigDialog::kTitle,
                                                      "Advanced Options...", true);
    EXPECT_GE(advanced.visible, 1) << "found " << advanced.found;

    main.simulationConfigDialog->setup.dynoType = 1;  // a brake sweep lasts long enough to be seen
    main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
    ASSERT_TRUE(main.run.isRunning());
    window.frames(4, draw);
    EXPECT_TRUE(window.screenshot("preset_live_plot_" + size()));
    // The curves keep at least half the plot beside its legend, labels and ticks.
    ImVec2 min, max;
    // The live plot is the one without a visible title.
    ASSERT_TRUE(velmok::ui::plot::findPlotArea("", &min, &max));
    velmok::ui::plot::LegendView legend;
    ASSERT_TRUE(velmok::ui::plot::findLegend("", &legend));
    EXPECT_GE(max.y - min.y, 0.5f * legend.plotHeight) << "the live plot's data area is squeezed";
    main.cancelSimulation();
    while (main.run.isRunning() || main.run.hasWorker()) window.frames(1, draw);
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableAtPreset, ::testing::Values(Screen{1366, 768}, Screen{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
