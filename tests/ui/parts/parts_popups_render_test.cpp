// The build summary, profile windows and the two popups drawn headless, with
// their buttons pressed through the shared fixture.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/imgui_headless.hpp"
#include "parts_browser_fixture.hpp"

namespace velmok::test {
namespace {

using ui::panels::PartsSelectionPanel;

constexpr const char* kApplyPopup = "Apply Build to Config?";
constexpr const char* kComparePopup = "Compare Parts";

void drawBrowser(PartsSelectionPanel& panel) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1500.0f, 880.0f));
    ImGui::Begin("Parts Selection");
    panel.render();
    ImGui::End();
}

// The name of the child region whose name holds `id`, after a frame.
const char* childName(const char* id) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::strstr(w->Name, id) != nullptr) return w->Name;
    }
    return "";
}

TEST_F(PartsBrowserTest, ApplyPopupCommitsOrStaysOpenWithItsReason) {
    auto& panel = makePanel();
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    for (const auto& [id, key] : std::vector<std::pair<const char*, const char*>>{
             {"1", "ENGINES"}, {"6", "CAMSHAFTS"}, {"12", "TURBOCHARGERS"}, {"1", "PISTONS"}}) {
        panel.addPartToBuild(id, key);
    }
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Apply to Config"}), draw));
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(kApplyPopup));
    ASSERT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;

    // The loaded definition changed under the preview: Apply fails and says why.
    engine_.remove("geometry.cylinders");
    const std::string before = engine_.root().dump();
    changes = 0;
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(kApplyPopup)) << "a failed apply keeps the popup open";
    EXPECT_FALSE(panel.applyError.empty());
    EXPECT_EQ(engine_.root().dump(), before);
    EXPECT_EQ(changes, 0);

    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Cancel"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(kApplyPopup));

    // Preview again on the complete definition: Apply commits and closes.
    engine_ = loadExampleEngine();
    panel.requestApplyToConfig();
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(kApplyPopup));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(panel.applyError.empty());
}

TEST_F(PartsBrowserTest, ARefusedBuildCannotBeApplied) {
    auto& panel = makePanel();
    panel.addPartToBuild("8", "ENGINES");
    panel.requestApplyToConfig();
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(kApplyPopup));
    const std::string before = engine_.root().dump();
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(kApplyPopup)) << "the disabled Apply does nothing";
    EXPECT_TRUE(panel.applyError.empty());
    EXPECT_EQ(engine_.root().dump(), before);
}

TEST_F(PartsBrowserTest, ComparePopupShowsTheTableThenAMessageAndCloses) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    for (int i = 0; i < 3; ++i) panel.toggleCompareMark(panel.currentList[i].id, "CAMSHAFTS");
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(childName("##BrowserColumn"), {"Compare Selected (3)"}),
                          draw));
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(kComparePopup));
    EXPECT_TRUE(panel.compareDialog.open);
    EXPECT_FALSE(panel.compareDialog.table.rows.empty());

    gui.click(HeadlessImGui::itemId(kComparePopup, {"Close"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(panel.compareDialog.open);
    EXPECT_FALSE(HeadlessImGui::windowShown(kComparePopup));

    panel.compareMarks = {{"1", "CAMSHAFTS"}, {"1", "PISTONS"}};
    panel.openCompareDialog();
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(kComparePopup));
    EXPECT_EQ(panel.compareDialog.message, "Parts must be of the same category to compare.");
}

TEST_F(PartsBrowserTest, ProfileWindowsSaveLoadAndDelete) {
    auto& panel = makePanel();
    panel.addPartToBuild("1", "ENGINES");
    panel.addPartToBuild("3", "CAMSHAFTS");
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Save Profile"}), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Save Build Profile"));
    std::strcpy(panel.profileNameBuffer.data(), "Two parts");
    gui.click(HeadlessImGui::itemId("Save Build Profile", {"Save"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(panel.showSaveProfileWindow);
    ASSERT_EQ(panel.profiles.size(), 1u);

    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Clear"}), draw);
    EXPECT_TRUE(panel.buildParts.empty());
    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Profiles"}), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Build Profiles"));
    gui.click(HeadlessImGui::itemId("Build Profiles", {0, "Load"}), draw);
    EXPECT_EQ(panel.buildParts.size(), 2u);
    EXPECT_EQ(panel.buildCost, panel.profiles[0].estimated_cost);
    gui.click(HeadlessImGui::itemId("Build Profiles", {0, "Delete"}), draw);
    EXPECT_TRUE(panel.profiles.empty());
    gui.frames(2, draw);

    // "X" on the first build row removes exactly that category.
    gui.click(HeadlessImGui::itemId(childName("##BuildRows"), {0, "X"}), draw);
    ASSERT_EQ(panel.buildParts.size(), 1u);
    EXPECT_EQ(panel.buildParts[0].category, "CAMSHAFTS");
}

TEST_F(PartsBrowserTest, DetailsButtonsFavouriteAndAddTheSelectedPart) {
    auto& panel = makePanel();
    panel.showCategory("PISTONS");
    panel.selectRow(0);
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowser(panel); };
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Favorite"}), draw);
    EXPECT_TRUE(panel.selectedPart.favorite);
    gui.frames(1, draw);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Unfavorite"}), draw);
    EXPECT_FALSE(panel.selectedPart.favorite);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Add to Build"}), draw);
    ASSERT_EQ(panel.buildParts.size(), 1u);
    EXPECT_EQ(panel.buildParts[0].part_id, panel.selectedPart.id);
}

}  // namespace
}  // namespace velmok::test
