// The browser drawn in a headless GUI context: every category, an empty
// search result, the filters open, three marks; a few clicks on real rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/glyph_quads.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/window_reach.hpp"
#include "drawn_text.hpp"
#include "parts_browser_fixture.hpp"

namespace velmok::test {
namespace {

using ui::panels::PartsSelectionPanel;

// The browser inside a window the size the main window gives it.
void drawBrowser(PartsSelectionPanel& panel, bool openFilters = false, float width = 1500.0f) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, 880.0f));
    ImGui::Begin("Parts Selection");
    if (openFilters) panel.advancedFiltersOpen = true;
    panel.render();
    ImGui::End();
}

// The child region whose name ends in the given id, after a frame.
ImGuiWindow* childRegion(const char* id) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::strstr(w->Name, id) != nullptr) return w;
    }
    return nullptr;
}

// Middle of row `row` of the part list, `x` pixels into it.
ImVec2 listRow(int row, float x) {
    ImGuiWindow* list = childRegion("##PartsBrowserScroll");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = ImGui::GetTextLineHeight() + style.ItemSpacing.y;
    return ImVec2(list->Pos.x + style.WindowPadding.x + x,
                  list->Pos.y + style.WindowPadding.y + rowHeight * static_cast<float>(row) +
                      ImGui::GetTextLineHeight() * 0.5f);
}

TEST_F(PartsBrowserTest, DrawsEveryStateWithoutFailing) {
    auto& panel = makePanel();
    HeadlessImGui gui;
    // Start: empty list, nothing selected.
    gui.frame([&] { drawBrowser(panel); });
    EXPECT_GT(gui.frame([&] { drawBrowser(panel); }), 0);

    for (const char* key : ui::panels::kCategoryKeys) {
        panel.showCategory(key);
        panel.selectRow(0);
        EXPECT_GT(gui.frame([&] { drawBrowser(panel); }), 0) << key;
    }
    std::strcpy(panel.searchBuffer.data(), "no part has this name");
    panel.updateFilteredResults();
    EXPECT_TRUE(panel.currentList.empty());
    gui.frame([&] { drawBrowser(panel, true); });

    panel.filterState.minBore = 100.0f;
    panel.applyFilters();
    panel.showCategory("CAMSHAFTS");
    for (int i = 0; i < 3; ++i) panel.toggleCompareMark(panel.currentList[i].id, "CAMSHAFTS");
    panel.showProfilesWindow = true;
    panel.showSaveProfileWindow = true;
    gui.frame([&] { drawBrowser(panel, true); });
    EXPECT_GT(gui.frame([&] { drawBrowser(panel, true); }), 0);
    EXPECT_EQ(panel.compareMarks.size(), 3u);
}

// Wide or docked narrow, every region stays inside the window and none is
// drawn over another: the list gives way, then the details move under it.
TEST_F(PartsBrowserTest, ColumnsFitTheWindowWidthWithoutOverlapping) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    panel.selectRow(0);
    HeadlessImGui gui(ImVec2(1920.0f, 1080.0f));
    for (const float width : {1900.0f, 1500.0f, 1100.0f, 480.0f, 380.0f}) {
        SCOPED_TRACE(width);
        gui.frames(2, [&] { drawBrowser(panel, false, width); });
        const ImGuiWindow* window = ImGui::FindWindowByName("Parts Selection");
        ASSERT_NE(window, nullptr);
        const float right = window->Pos.x + window->Size.x;
        const ImGuiWindow* list = childRegion("##PartsBrowserScroll");
        const ImGuiWindow* tree = childRegion("##HierarchyTree");
        ASSERT_TRUE(list != nullptr && tree != nullptr);
        EXPECT_LE(list->Pos.x + list->Size.x, right);
        EXPECT_GE(list->Pos.x, tree->Pos.x + tree->Size.x);
        for (const char* id : {"##PartDetails", "##BuildSummary"}) {
            const ImGuiWindow* region = childRegion(id);
            ASSERT_NE(region, nullptr) << id;
            EXPECT_LE(region->Pos.x + region->Size.x, right) << id;
            const bool beside = region->Pos.x >= list->Pos.x + list->Size.x;
            const bool below = region->Pos.y >= list->Pos.y + list->Size.y;
            EXPECT_TRUE(beside || below) << id;
        }
        const ImGuiWindow* details = childRegion("##PartDetails");
        // The list keeps its full 860 px whenever the window holds it beside the details.
        if (width >= 1500.0f) {
            EXPECT_FLOAT_EQ(list->Size.x, 860.0f);
        }
        if (width >= 1100.0f) {
            EXPECT_GE(details->Pos.x, list->Pos.x + list->Size.x);
        }
    }
}

// Large text in a column as narrow as the docked window's: each pane keeps
// its words, headings and buttons inside its edge, or scrolls to them, both
// empty and with a part selected and a four-part build.
TEST_F(PartsBrowserTest, LargeTextInANarrowColumnStaysInsideEachPane) {
    auto& panel = makePanel();
    HeadlessImGui gui(ImVec2(1366.0f, 900.0f));
    ImGui::GetIO().FontGlobalScale = 2.0f;
    ImGui::GetStyle().ScaleAllSizes(1.5f);
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "empty");
        if (filled) {
            for (const char* category : {"ENGINES", "CAMSHAFTS", "PISTONS", "TURBOCHARGERS"}) {
                panel.addPartToBuild(panel.partsByCategory[category].front().id, category);
            }
            panel.showCategory("CAMSHAFTS");
            panel.selectRow(0);
        }
        gui.frames(3, [&] { drawBrowser(panel, false, 340.0f); });
        for (const std::string& problem : unreachableContent()) {
            // The window itself is the main window's to scroll; its panes are checked.
            if (problem.rfind("Parts Selection/", 0) == 0) ADD_FAILURE() << problem;
        }
    }
}

// Rows let in by their used price in a column too narrow for their names:
// each cut name keeps what fits of it and ends in the shared ellipsis (drawn
// as '?' by the test font, which has no glyph for it), never in a bare letter.
TEST_F(PartsBrowserTest, ANameCutBesideAUsedPriceEndsInTheEllipsis) {
    auto& panel = makePanel();
    panel.filterState.maxPrice = 500.0f;
    panel.applyFilters();
    panel.showCategory("CAMSHAFTS");
    HeadlessImGui gui(ImVec2(1366.0f, 900.0f));
    ImGui::GetIO().FontGlobalScale = 2.0f;
    int cutRows = 0;
    for (const float width : {480.0f, 400.0f, 340.0f, 320.0f, 300.0f, 290.0f, 280.0f}) {
        SCOPED_TRACE(width);
        gui.frames(3, [&] { drawBrowser(panel, false, width); });
        ImGuiWindow* list = childRegion("##PartsBrowserScroll");
        ASSERT_NE(list, nullptr);
        // The list's glyphs by line (their shared baseline), each in drawing order.
        std::map<int, std::string> byBaseline;
        for (const GlyphQuad& q : glyphQuads(*list->DrawList)) {
            const float atlasHeight = q.glyph->Y1 - q.glyph->Y0;
            const float scale = atlasHeight > 0.0f ? (q.max.y - q.min.y) / atlasHeight : 1.0f;
            const int baseline = static_cast<int>(std::lround(q.min.y - q.glyph->Y0 * scale));
            byBaseline[baseline] += q.codepoint() < 0x80 ? static_cast<char>(q.codepoint()) : '?';
        }
        std::vector<std::string> lines;
        for (const auto& [baseline, line] : byBaseline) lines.push_back(line);
        for (const std::string& line : lines) {
            const auto price = line.find('$');
            if (line.find("used") == std::string::npos || price == std::string::npos || price == 0) continue;
            std::string name;
            for (char c : line.substr(0, price)) if (c != '[' && c != ']') name += c;
            if (name.empty()) continue;
            // Whole: the end of a row's name (the model, or maker and model).
            bool whole = false;
            for (const auto& row : panel.currentList) {
                std::string glyphs;
                for (char c : row.name) if (c != ' ') glyphs += c;
                whole = whole || (name.size() >= 3 && glyphs.size() >= name.size() &&
                                  glyphs.compare(glyphs.size() - name.size(), name.size(), name) == 0);
            }
            if (name.back() == '?') {
                // Where the row has room for them, some letters stand before it.
                EXPECT_GE(name.size(), 2u) << "a name cut to nothing: " << line;
                ++cutRows;
                continue;
            }
            EXPECT_TRUE(whole) << "cut without an ellipsis: " << line;
        }
    }
    EXPECT_GT(cutRows, 0) << "no row was narrow enough to be cut";
}

TEST_F(PartsBrowserTest, ClicksOnAListRowSelectItAndItsMarkButtonTogglesTheMark) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    HeadlessImGui gui;
    gui.frame([&] { drawBrowser(panel); });
    gui.frame([&] { drawBrowser(panel); });

    gui.clickAt(listRow(1, 200.0f), [&] { drawBrowser(panel); });
    EXPECT_EQ(panel.selectedIndex, 1);
    EXPECT_EQ(panel.selectedPart.id, panel.currentList[1].id);
    EXPECT_TRUE(panel.compareMarks.empty());

    gui.clickAt(listRow(2, 6.0f), [&] { drawBrowser(panel); });
    ASSERT_EQ(panel.compareMarks.size(), 1u);
    EXPECT_EQ(panel.compareMarks[0].first, panel.currentList[2].id);
    EXPECT_EQ(panel.selectedIndex, 1) << "the mark button does not select";
    gui.clickAt(listRow(2, 6.0f), [&] { drawBrowser(panel); });
    EXPECT_TRUE(panel.compareMarks.empty());
}

// The row drawn as selected, the details pane and "Add to Build" must always
// name one part, whatever the list shows after a click in the tree, a search
// or a new sort.
TEST_F(PartsBrowserTest, HighlightDetailsAndAddToBuildNameOnePartWhateverTheListShows) {
    auto& panel = makePanel();
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    const auto clickText = [&](const char* region, const char* text) {
        const DrawnText at = findDrawnText(region, text);
        ASSERT_TRUE(at.found) << text;
        gui.clickAt(at.rect.GetCenter(), draw);
    };
    const auto highlighted = [&]() -> std::string {
        if (panel.selectedIndex < 0) return "";
        return panel.currentList.at(static_cast<std::size_t>(panel.selectedIndex)).id;
    };

    clickText("##HierarchyTree", "Pistons");
    ASSERT_FALSE(panel.currentList.empty());
    ASSERT_EQ(panel.currentList[0].category, "PISTONS");
    gui.clickAt(listRow(1, 200.0f), draw);
    const ui::panels::PartNode piston = panel.currentList[1];
    ASSERT_EQ(panel.selectedPart.id, piston.id);

    // Another category: the piston is not listed, so nothing is selected and
    // the details offer nothing to add.
    clickText("##HierarchyTree", "Rods");
    ASSERT_EQ(panel.currentList[0].category, "CONNECTING_RODS");
    EXPECT_EQ(panel.selectedIndex, -1);
    gui.frame(draw);
    EXPECT_FALSE(findDrawnText("##PartDetails", "Add to Build").found);

    // A search and a new sort that keep the part listed keep it selected on its new row.
    clickText("##HierarchyTree", "Pistons");
    gui.clickAt(listRow(1, 200.0f), draw);
    std::snprintf(panel.searchBuffer.data(), panel.searchBuffer.size(), "%s", piston.name.c_str());
    panel.updateFilteredResults();
    EXPECT_EQ(highlighted(), piston.id);
    panel.setSortMode(panel.sortMode == 0 ? 1 : 0);
    EXPECT_EQ(highlighted(), piston.id);
    gui.frame(draw);
    clickText("##PartDetails", "Add to Build");
    ASSERT_EQ(panel.buildParts.size(), 1u);
    EXPECT_EQ(panel.buildParts[0].part_id, piston.id);
    EXPECT_EQ(panel.buildParts[0].category, "PISTONS");

    // A search that drops the part drops the selection.
    std::snprintf(panel.searchBuffer.data(), panel.searchBuffer.size(), "%s", "no part has this name");
    panel.updateFilteredResults();
    EXPECT_EQ(panel.selectedIndex, -1);
    EXPECT_TRUE(panel.selectedPart.id.empty());

    // A part picked in the tree is listed with its category and drawn as selected.
    panel.searchBuffer[0] = '\0';
    panel.showCategory("CAMSHAFTS");
    const ui::panels::PartNode rod = panel.partsByCategory.at("CONNECTING_RODS").back();
    panel.selectTreePart(rod);
    EXPECT_EQ(highlighted(), rod.id);
    EXPECT_EQ(panel.selectedPart.id, rod.id);
}

}  // namespace
}  // namespace velmok::test
