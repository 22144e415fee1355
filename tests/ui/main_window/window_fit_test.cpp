// Every window of the main window readable on the screens people use, at
// every interface scale and font size the settings offer and in accessibility
// mode: the dialogs' buttons and labels, the dashboard's cards, the status
// bar's text and the progress window's texts, curve and "Cancel" lie whole
// inside their windows, and no dialog needs its own scrollbar to reach them.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <sstream>
#include <string>

#include <stdlib.h>

#include "fixtures/drawn_text.hpp"
#include "fixtures/glyph_quads.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "fixtures/window_reach.hpp"
#include "curve_room.hpp"
#include "ui/main_window/comparison_window.hpp"
#include "ui/panels/results_panel.hpp"
#include "ui/parts/part_categories.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/plot/plot.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/shell/theme.hpp"

#include "window_fit_support.hpp"

namespace {

using namespace velmok::test::window_fit;


std::vector<Typography> settingsGrid() {
    std::vector<Typography> grid;
    for (const float scale : {0.8f, 1.0f, 1.25f, 1.5f}) {
        for (const float px : {12.0f, 16.0f, 20.0f}) grid.push_back({scale, px, false});
    }
    grid.push_back({1.5f, 18.0f, true});
    return grid;
}

// The grid's extremes for the dialogs, each case a whole main window: the
// smallest screen from the smallest text through the sizes where the dialogs
// would first run short to the largest (10, 16, 24, 25, 27 and 30 px), and the
// largest text and accessibility mode on a full-HD screen. The dialogs and
// the progress window size themselves from the text, so the sizes between
// add nothing but time.
struct ScreenCase {
    ImVec2 screen;
    Typography typography;
};
std::vector<ScreenCase> dialogCases() {
    const ImVec2 small(1366, 768);
    const ImVec2 fullHd(1920, 1080);
    return {{small, {0.8f, 12.0f, false}}, {small, {1.0f, 16.0f, false}}, {small, {1.25f, 20.0f, false}},
            {small, {1.5f, 16.0f, false}},  {small, {1.5f, 20.0f, false}},  {small, {1.5f, 18.0f, true}},
            {fullHd, {1.5f, 20.0f, false}}, {fullHd, {1.5f, 18.0f, true}}};
}

// A label or text drawn whole and inside its window.
void expectReadable(const char* window, const std::string& text, bool whole, const std::string& where) {
    const velmok::test::TextSighting seen = velmok::test::findDrawnText(window, text, whole);
    EXPECT_GE(seen.found, 1) << where << ": \"" << text << "\" not drawn in " << window;
    EXPECT_EQ(seen.visible, seen.found) << where << ": \"" << text << "\" cut off in " << window;
}

// The window lies on the display and shows all it holds without scrolling.
void expectFits(const char* name, const std::string& where) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    ASSERT_NE(w, nullptr) << where << ": " << name;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_GE(w->Pos.x, 0.0f) << where << ": " << name;
    EXPECT_GE(w->Pos.y, 0.0f) << where << ": " << name;
    EXPECT_LE(w->Pos.x + w->Size.x, display.x) << where << ": " << name;
    EXPECT_LE(w->Pos.y + w->Size.y, display.y) << where << ": " << name;
    EXPECT_EQ(w->ScrollMax.y, 0.0f) << where << ": " << name << " needs its scrollbar";
}

ImGuiWindow* childWindow(const char* parent, const char* child) {
    const std::string prefix = std::string(parent) + "/" + child + "_";
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).rfind(prefix, 0) == 0) return w;
    }
    return nullptr;
}

// Texts of a window and its child windows that something drawn after them
// covers: a label running on under the input beside it.
std::vector<std::string> coveredTexts(const char* window) {
    std::vector<std::string> covered;
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return covered;
    const std::string prefix = std::string(window) + "/";
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        const std::string owner = list->_OwnerName != nullptr ? list->_OwnerName : "";
        if (owner != window && owner.rfind(prefix, 0) != 0) continue;
        const ImVector<ImDrawVert>& v = list->VtxBuffer;
        // Runs of glyphs on one line: their text and ink box.
        struct Piece {
            std::string text;
            ImRect box;
            float lineTop = 0.0f;
            int end = 0;        // the vertex after its last glyph
            int drawnLast = 0;  // its last triangle in drawing order
        };
        std::vector<Piece> pieces;
        std::vector<int> pieceOf(static_cast<std::size_t>(v.Size), -1);
        for (const velmok::test::GlyphQuad& q : velmok::test::glyphQuads(*list)) {
            if (pieces.empty() || pieces.back().end != q.vertex || std::abs(pieces.back().lineTop - q.top()) > 1.0f) {
                pieces.push_back({"", ImRect(q.min, q.max), q.top(), q.vertex, 0});
            }
            Piece& piece = pieces.back();
            piece.box.Add(ImRect(q.min, q.max));
            velmok::test::appendUtf8(piece.text, q.codepoint());
            piece.end = q.vertex + 4;
            for (int k = q.vertex; k < piece.end; ++k) {
                pieceOf[static_cast<std::size_t>(k)] = static_cast<int>(pieces.size()) - 1;
            }
        }
        // Other shapes in drawing order (the commands' order, not the
        // vertices': the library moves a modal's dimming to the front). A
        // frame's fill is a fan of triangles inside the frame, so their
        // boxes suffice.
        struct Shape {
            int order = 0;
            ImRect box;
        };
        std::vector<Shape> shapes;
        int order = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = cmd.IdxOffset; i + 2 < cmd.IdxOffset + cmd.ElemCount; i += 3, ++order) {
                int corner[3];
                for (int k = 0; k < 3; ++k) {
                    corner[k] = list->IdxBuffer[static_cast<int>(i) + k] + static_cast<int>(cmd.VtxOffset);
                }
                if (const int piece = pieceOf[static_cast<std::size_t>(corner[0])]; piece >= 0) {
                    pieces[static_cast<std::size_t>(piece)].drawnLast = order;
                    continue;
                }
                ImRect box(v[corner[0]].pos, v[corner[0]].pos);
                box.Add(v[corner[1]].pos);
                box.Add(v[corner[2]].pos);
                box.ClipWith(ImRect(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w));
                if (box.GetWidth() > 0.0f && box.GetHeight() > 0.0f) shapes.push_back({order, box});
            }
        }
        for (const Piece& piece : pieces) {
            ImRect ink = piece.box;
            ink.Expand(-1.0f);
            for (const Shape& shape : shapes) {
                if (shape.order > piece.drawnLast && shape.box.Overlaps(ink)) {
                    covered.push_back(owner + ": \"" + piece.text + "\"");
                    break;
                }
            }
        }
    }
    return covered;
}

// Each dialog of the main window at the grid's extremes: its buttons drawn
// whole, the dialog on the display without a scrollbar of its own, no text cut
// or covered by the input beside it; the dashboard's cards and the status
// bar's text inside their windows.
TEST_F(WindowFitTest, DialogButtonsDashboardCardsAndStatusTextLieInsideTheirWindows) {
    for (const ScreenCase& c : dialogCases()) {
        const std::string where = caseName(c.screen, c.typography);
        HeadlessImGui gui(c.screen);
        useTypography(c.typography);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        openWith(gui, window, kFitLs3);
        for (int i = 0; i < 5; ++i) {
            window.dashboardPanel->UpdateMetric(0, 3000.0f + 500.0f * static_cast<float>(i));
            window.dashboardPanel->UpdateMetric(1, 200.0f + 40.0f * static_cast<float>(i));
            window.dashboardPanel->UpdateMetric(2, 300.0f + 10.0f * static_cast<float>(i));
        }
        gui.frames(3, draw);

        // Where the bottom strip is short for the cards, it scrolls down to them.
        ImGuiWindow* dashboard = ImGui::FindWindowByName("Dashboard");
        ASSERT_NE(dashboard, nullptr) << where;
        dashboard->Scroll.y = dashboard->ScrollMax.y;
        gui.frames(2, draw);
        for (const char* unit : {"rpm", "hp", "lb-ft"}) expectReadable("Dashboard", unit, true, where);
        const ImGuiWindow* strip = childWindow("Dashboard", "Dashboard");
        ASSERT_NE(strip, nullptr) << where;
        // The cards' bottom edge with its outline, and so the sparklines above it.
        EXPECT_LE(strip->DC.CursorMaxPos.y + 1.0f, strip->InnerClipRect.Max.y) << where;
        expectReadable("##StatusBar", "Idle", false, where);
        expectReadable("##StatusBar", "ls3_stock.json", false, where);

        struct Dialog {
            void (*open)(MainWindow&);
            const char* title;
            std::vector<const char*> buttons;
            const char* scrolledPart;  // a child window scrolled down to show the rest
        };
        const Dialog dialogs[] = {
            {[](MainWindow& w) { w.actionSaveAsConfig(); }, "Save Configuration", {"Save", "Cancel"}, nullptr},
            {[](MainWindow& w) { w.actionOpenConfig(); }, "Load Configuration", {"Load", "Cancel"}, nullptr},
            // Every row shown: the drum and the losses too.
            {[](MainWindow& w) {
                 w.actionRunSimulation();
                 w.simulationConfigDialog->showAdvanced = true;
                 w.simulationConfigDialog->setup.lossesEnabled = true;
             },
             "Run Simulation",
             {"Cancel", "Run Simulation"},
             "ConfigContent"},
            {[](MainWindow& w) { w.actionShowCompatibilityReport(); }, "Compatibility Report", {"Close"}, nullptr},
        };
        for (const Dialog& dialog : dialogs) {
            dialog.open(window);
            gui.frames(3, draw);
            ASSERT_TRUE(HeadlessImGui::windowShown(dialog.title)) << where << ": " << dialog.title;
            for (const char* button : dialog.buttons) {
                // The title shows its own "Run Simulation": the button is the second.
                const int times = std::string(button) == dialog.title ? 2 : 1;
                const velmok::test::TextSighting seen = velmok::test::findDrawnText(dialog.title, button, true);
                EXPECT_GE(seen.found, times) << where << ": \"" << button << "\" not drawn whole in " << dialog.title;
                EXPECT_EQ(seen.visible, seen.found) << where << ": \"" << button << "\" cut off in " << dialog.title;
            }
            expectFits(dialog.title, where);
            const auto expectAllReadable = [&](const std::string& shown) {
                for (const std::string& problem : velmok::test::unreachableContent()) {
                    ADD_FAILURE() << where << ", " << shown << ": " << problem;
                }
                for (const std::string& text : coveredTexts(dialog.title)) {
                    ADD_FAILURE() << where << ", " << shown << ": covered " << text;
                }
            };
            expectAllReadable(dialog.title);
            if (dialog.scrolledPart != nullptr) {
                ImGuiWindow* part = childWindow(dialog.title, dialog.scrolledPart);
                ASSERT_NE(part, nullptr) << where << ": " << dialog.scrolledPart;
                part->Scroll.y = part->ScrollMax.y;
                gui.frames(2, draw);
                expectAllReadable(std::string(dialog.title) + " scrolled down");
            }
            window.saveConfigDialog->isOpen = false;
            window.loadConfigDialog->isOpen = false;
            window.simulationConfigDialog->open = false;
            window.compatibilityReportDialog->open = false;
            gui.frame([&] {
                window.render();
                ImGui::ClosePopupsOverWindow(nullptr, false);
            });
            gui.frame(draw);
        }
    }
}

// The status bar's right-hand texts end inside the bar even with the largest
// text on a narrow screen, dropping what has no room beside the left text.
TEST_F(WindowFitTest, TheStatusBarKeepsItsRightHandTextsInsideTheWindow) {
    struct Case {
        float fontPx;
        float scale;
        bool versionShown;
    };
    const Case cases[] = {{13.0f, 1.0f, true}, {20.0f, 1.5f, false}};
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.fontPx) + " px at " + std::to_string(c.scale);
        HeadlessImGui gui(ImVec2(1366, 768));
        applyScale(c.scale);
        velmok::test::useDefaultFontAt(c.fontPx * c.scale);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        openWith(gui, window, kFitLs3);
        // Speeds rounded as the Results window rounds them, not cut.
        window.statusPeakHp = 431.7;
        window.statusPeakHpRpm = 5899.6;
        window.statusPeakTorque = 424.2;
        window.statusPeakTorqueRpm = 4599.7;
        gui.frames(3, draw);
        expectReadable("##StatusBar", "ls3_stock.json", false, where);
        expectReadable("##StatusBar", "| Peak HP: 432 @5900 RPM", false, where);
        expectReadable("##StatusBar", "| Peak TQ: 424 @4600 RPM", false, where);
        const auto version = velmok::test::findDrawnText("##StatusBar", "| v", false);
        EXPECT_EQ(version.found, c.versionShown ? 1 : 0) << where;
        EXPECT_EQ(version.visible, version.found) << where;
    }
}

// The progress window of a run that has gone on for half an hour, with its
// peaks and the time left, at the grid's extremes: its curve, texts and
// "Cancel" drawn whole, and so the cancel question's buttons.
TEST_F(WindowFitTest, TheProgressWindowShowsItsWholeCurveAndCancel) {
    for (const ScreenCase& c : dialogCases()) {
        const std::string where = caseName(c.screen, c.typography);
        HeadlessImGui gui(c.screen);
        useTypography(c.typography);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        openWith(gui, window, kFitLs3);
        window.simulationConfigDialog->setup.dynoType = 1;  // a brake sweep lasts while it is drawn
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
        window.togglePause();
        ASSERT_TRUE(window.run.isRunning()) << where << ": " << window.statusText;
        // Held at its first point, the worker no longer touches the figures set below.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!window.run.isHeldByPause() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(window.run.isHeldByPause()) << where;
        {
            const auto progress = window.run.progress();
            std::lock_guard<std::mutex> lock(progress->mutex);
            progress->startTime = std::chrono::steady_clock::now() - std::chrono::seconds(1749);
            progress->livePeakPower_W = 431.7 * 745.69987;
            progress->livePeakPowerRPM = 5900.0;
            progress->livePeakTorque_Nm = 424.2 * 1.3558179;
            progress->livePeakTorqueRPM = 4600.0;
            progress->progressPercent = 37.0;
        }
        // Paused, the window says so and has no time left to estimate.
        gui.frames(3, draw);
        expectReadable("##SimulationProgress", "Paused", false, where);
        EXPECT_EQ(velmok::test::findDrawnText("##SimulationProgress", "Remaining", false).found, 0) << where;
        // Drawn as a running run, while the worker stays held so the figures stay put.
        window.simulationPaused = false;
        gui.frames(3, draw);
        ASSERT_TRUE(HeadlessImGui::windowShown("##SimulationProgress")) << where;
        expectReadable("##SimulationProgress", "Cancel", true, where);
        expectReadable("##SimulationProgress", "Live Dyno Curve", false, where);
        for (const char* text : {"Remaining: ~", "@ 5900 RPM", "@ 4600 RPM"}) {
            expectReadable("##SimulationProgress", text, false, where);
        }
        expectFits("##SimulationProgress", where);
        EXPECT_GE(ImGui::FindWindowByName("##SimulationProgress")->Size.x, 500.0f) << where;
        for (const std::string& problem : velmok::test::unreachableContent()) {
            ADD_FAILURE() << where << ": " << problem;
        }

        window.cancelConfirmRequested = true;
        gui.frames(3, draw);
        for (const char* button : {"Yes, Cancel", "No, Continue"}) {
            expectReadable("Cancel Simulation?", button, true, where);
        }
        for (const std::string& problem : velmok::test::unreachableContent()) {
            ADD_FAILURE() << where << ", asking to cancel: " << problem;
        }
        window.cancelSimulation();
    }
}

// The engine editor in the left column at the grid's extremes, with a
// naturally aspirated engine and a turbocharged one, scrolled down through
// all its rows: every label reads whole without scrolling across, none runs
// under the input beside it.
TEST_F(WindowFitTest, TheEngineEditorsLabelsReadWithoutScrollingAcross) {
    const std::string turbo = (kFitSource / "data" / "examples" / "turbo_inline4_ecu.json").string();
    for (const ScreenCase& c : dialogCases()) {
        for (const std::string& engine : {kFitLs3, turbo}) {
            const std::string where = caseName(c.screen, c.typography) + ", " + fs::path(engine).filename().string();
            HeadlessImGui gui(c.screen);
            useTypography(c.typography);
            MainWindow window(noCatalogue());
            const auto draw = [&] { window.render(); };
            openWith(gui, window, engine);
            ASSERT_TRUE(window.configValid) << where << ": " << window.validationMessage;
            gui.frames(3, draw);
            ImGuiWindow* editor = ImGui::FindWindowByName("Engine Configuration");
            ASSERT_NE(editor, nullptr) << where;
            int fuelShown = 0;
            for (float y = 0.0f;; y += 0.8f * editor->InnerRect.GetHeight()) {
                editor->Scroll.y = std::min(y, editor->ScrollMax.y);
                gui.frames(2, draw);
                const std::string shown = where + ", scrolled " + std::to_string(static_cast<int>(editor->Scroll.y));
                // The window may scroll across to a long section title, which
                // the library cuts at its edge; no other text may run past it.
                const ImDrawData* data = ImGui::GetDrawData();
                for (int l = 0; l < data->CmdListsCount; ++l) {
                    const ImDrawList* list = data->CmdLists[l];
                    if (std::string(list->_OwnerName ? list->_OwnerName : "") != "Engine Configuration") continue;
                    std::string past;
                    for (const velmok::test::GlyphQuad& q : velmok::test::glyphQuads(*list)) {
                        if (q.max.x > q.clip.z + 2.5f) velmok::test::appendUtf8(past, q.codepoint());
                    }
                    EXPECT_EQ(past, "") << shown << ": drawn past the editor's edge";
                }
                for (const std::string& problem : velmok::test::unreachableContent()) {
                    ADD_FAILURE() << shown << ": " << problem;
                }
                for (const std::string& text : coveredTexts("Engine Configuration")) {
                    ADD_FAILURE() << shown << ": covered " << text;
                }
                // The fuel's name in its combo, which the library cuts at the
                // combo's edge: whole at one of the scroll positions.
                fuelShown +=
                    velmok::test::findDrawnText("Engine Configuration", window.engineConfig.getFuelType(), false).visible;
                if (y >= editor->ScrollMax.y) break;
            }
            EXPECT_GE(fuelShown, 1) << where << ": the fuel's name is cut";
        }
    }
}


}  // namespace

// The main window with its every region filled, on each screen at every
// typography of the settings grid: the Results toolbar with "Add to
// Comparison", the parts tree's category names, the parts list, details and
// build with a part selected and four in the build, the Comparison window's
// Delete buttons and both plots' legends stay reachable, the plots keep most
// of their height for the curves with the current run and ten archived runs,
// no window draws text it cannot scroll to, and the buttons of Settings and
// of the build-profile window read whole.
TEST_F(WindowFitTest, EveryControlOfTheMainWindowsIsReachableAtEachScaleAndFontSize) {
    velmok::dyno::DynoResults current = madeUpRun(1.0);
    current.warnings.push_back("Rev limiter: the test ended at 6607 rpm, at the engine's redline of 6600 rpm, below "
                               "the requested end speed of 7000 rpm");
    for (const ImVec2 screen : {ImVec2(1366, 768), ImVec2(1600, 900), ImVec2(1920, 1080)}) {
        for (const Typography& t : settingsGrid()) {
            const std::string where = std::to_string(static_cast<int>(screen.x)) + "x" +
                                      std::to_string(static_cast<int>(screen.y)) + " at " + t.name();
            HeadlessImGui gui(screen);
            useTypography(t);
            MainWindow window(velmok::test::demoCatalogue());
            const auto draw = [&] { window.render(); };
            openWith(gui, window, kFitLs3);
            window.currentResults = current;
            for (int i = 0; i < 10; ++i) {
                window.history.addByName(madeUpRun(0.6 + 0.08 * i),
                                         "Turbocharged inline four #" + std::to_string(i + 1) + " (2026-12-13 04:5" +
                                             std::to_string(i) + ")");
            }
            window.rebuildComparisonConfigs();
            auto& parts = *window.partsSelectionPanel;
            for (const char* category : {"ENGINES", "CAMSHAFTS", "PISTONS", "TURBOCHARGERS"}) {
                parts.addPartToBuild(parts.partsByCategory[category].front().id, category);
            }
            parts.showCategory("CAMSHAFTS");
            parts.selectRow(0);
            gui.frames(8, draw);

            for (const std::string& problem : velmok::test::unreachableContent()) ADD_FAILURE() << where << ": " << problem;
            // At large text on a small screen the plots come first, the
            // figures below them and "Add to Comparison" in the menu bar.
            const bool plotsFirst = childWindow("Results", "GraphsColumn") == nullptr;
            expectReadable("Results", "Add to Comparison", !plotsFirst, where);
            if (!plotsFirst) {
                // The graphs keep most of the width; the figures wrap in what is left.
                const ImGuiWindow* results = ImGui::FindWindowByName("Results");
                const ImGuiWindow* graphs = childWindow("Results", "GraphsColumn");
                const ImGuiWindow* figures = childWindow("Results", "MetricsColumn");
                ASSERT_TRUE(results != nullptr && graphs != nullptr && figures != nullptr) << where;
                EXPECT_GE(graphs->Size.x, 0.55f * results->Size.x) << where;
                EXPECT_EQ(figures->ScrollMax.x, 0.0f) << where << ": figures wider than their column";
                if (t.scale == 1.0f && t.fontPx == 16.0f && !t.accessibility) {
                    EXPECT_EQ(results->ScrollMax.x, 0.0f) << where << ": Results wider than its window";
                    // The torque curves lie wholly in view on the full-HD screen and largely in
                    // view on the 900-line one; 768 lines are too few for both plots at their
                    // smallest, and the column scrolls to them (checked below).
                    ImVec2 areaMin;
                    ImVec2 areaMax;
                    if (screen.y >= 900.0f && velmok::ui::plot::findPlotArea("Torque Curve", &areaMin, &areaMax)) {
                        const float shown =
                            (std::min(areaMax.y, graphs->InnerClipRect.Max.y) - areaMin.y) / (areaMax.y - areaMin.y);
                        EXPECT_GE(shown, screen.y >= 1080.0f ? 1.0f : 0.4f) << where << ": torque curves below the fold";
                    } else if (screen.y >= 900.0f) {
                        ADD_FAILURE() << where << ": torque curves below the fold";
                    }
                }
            }
            // The categories fit across the tree, or it scrolls across to them.
            const ImGuiWindow* tree = childWindow("Parts Selection", "##HierarchyTree");
            ASSERT_NE(tree, nullptr) << where;
            EXPECT_TRUE(tree->ScrollMax.x == 0.0f || tree->ScrollbarX) << where << ": category names out of reach";
            const velmok::test::TextSighting deletes = velmok::test::findDrawnText("Comparison", "Delete", true);
            EXPECT_GE(deletes.visible, 1) << where;
            float powerPlotHeight = 0.0f;
            for (const char* title : {"Power Curve", "Torque Curve"}) {
                if (plotsFirst && std::string(title) == "Torque Curve") {
                    // The window scrolls down past the power plot to it.
                    ImGuiWindow* results = ImGui::FindWindowByName("Results");
                    ASSERT_NE(results, nullptr) << where;
                    results->Scroll.y = std::min(results->ScrollMax.y, powerPlotHeight);
                    gui.frames(2, draw);
                } else if (std::string(title) == "Torque Curve") {
                    // Below the power plot: where the column is short, scroll down to it.
                    ImGuiWindow* graphs = childWindow("Results", "GraphsColumn");
                    ASSERT_NE(graphs, nullptr) << where;
                    graphs->Scroll.y = graphs->ScrollMax.y;
                    gui.frames(2, draw);
                    for (const std::string& problem : velmok::test::unreachableContent()) {
                        ADD_FAILURE() << where << ", scrolled down: " << problem;
                    }
                }
                velmok::ui::plot::LegendView legend;
                ImVec2 areaMin;
                ImVec2 areaMax;
                if (!velmok::ui::plot::findLegend(title, &legend) ||
                    !velmok::ui::plot::findPlotArea(title, &areaMin, &areaMax)) {
                    ADD_FAILURE() << where << ": " << title << " or its legend not drawn";
                    continue;
                }
                EXPECT_TRUE(velmok::test::curvesKeepTheirRoom(legend, areaMax.y - areaMin.y, plotsFirst))
                    << where << ": " << title << ", " << areaMax.y - areaMin.y << " of " << legend.plotHeight << " px";
                powerPlotHeight = legend.plotHeight;
                // A long warning pushes the plots down, never squeezes the
                // column below one whole plot: the window scrolls to it.
                const ImGuiWindow* graphs = childWindow("Results", "GraphsColumn");
                ASSERT_TRUE(graphs != nullptr || plotsFirst) << where;
                if (graphs != nullptr) {
                    EXPECT_GE(graphs->InnerRect.GetHeight() + 0.5f, legend.plotHeight) << where << ": " << title;
                }
                EXPECT_GE(legend.rows * legend.columns, 22) << where;
                EXPECT_GE(legend.visibleRows, 1) << where;
            }

            // Settings, and the build-profile window showing why a profile
            // without a name was not saved: every button reads whole.
            window.showSettings = true;
            parts.showSaveProfileWindow = true;
            parts.profileNameBuffer.fill('\0');
            EXPECT_FALSE(parts.saveProfile()) << where;
            gui.frames(3, draw);
            struct Buttons {
                const char* window;
                std::vector<const char*> labels;
            };
            for (const Buttons& b : {Buttons{"Settings", {"Save", "Reset to Defaults", "Close"}},
                                     Buttons{"Save Build Profile", {"Save", "Cancel"}}}) {
                for (const char* label : b.labels) expectReadable(b.window, label, true, where);
                expectFits(b.window, where);
            }
            // Its note follows on the same line, so the label reads as part of one line.
            expectReadable("Settings", "Enable accessibility mode", false, where);
        }
    }
}

// A pull into the rev limiter leaves the limit's figure in view on the RPM
// card's note on the smallest screen, where the whole note would be cut: at
// the default text and at the accessibility preset.
TEST_F(WindowFitTest, TheRpmCardKeepsTheLimitsFigureInViewOnTheSmallestScreen) {
    for (const Typography& t : {Typography{1.0f, 14.0f, false}, Typography{1.5f, 18.0f, true}}) {
        const std::string where = caseName(ImVec2(1366, 768), t);
        HeadlessImGui gui(ImVec2(1366, 768));
        useTypography(t);
        MainWindow window(noCatalogue());
        const auto draw = [&] { window.render(); };
        openWith(gui, window, (kFitSource / "data" / "examples" / "honda_k20a.json").string());
        gui.frames(2, draw);
        window.dashboardPanel->UpdateMetric(0, 8608.0f);
        window.dashboardPanel->finishRun({8608.0f, 190.0f, 140.0f});
        window.dashboardPanel->runState = 2;
        gui.frames(2, draw);
        const auto& rpm = window.dashboardPanel->metrics[0];
        ASSERT_EQ(rpm.state, 2) << where;
        ASSERT_EQ(rpm.runNote, "reached 8608 rpm, rev limiter 8600") << where;
        EXPECT_GE(velmok::test::findDrawnText("Dashboard", "8600", false).visible, 1)
            << where << ": the limit's figure is cut from the card";
    }
}
