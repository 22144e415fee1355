// The build summary, profile windows and the two popups drawn headless, with
// their buttons pressed through the shared fixture.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "drawn_text.hpp"
#include "fixtures/imgui_headless.hpp"
#include "ui/parts/build_preview.hpp"
#include "parts_browser_fixture.hpp"

namespace velmok::test {
namespace {

using ui::panels::PartsSelectionPanel;

// A popup's title is also its ImGui window name. windowShown looks it up and itemId starts from
// it, so a changed title has to be changed here as well.
constexpr const char* kApplyPopup = "Apply Build to Config?";
constexpr const char* kComparePopup = "Compare Parts";

// One complete browser window at a fixed place and size, passed to the fixture as the body of each
// frame. The fixed geometry keeps the layout the same from frame to frame, so buttons stay where a
// click expects them.
void drawBrowserForPopups(PartsSelectionPanel& panel) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1500.0f, 880.0f));
    ImGui::Begin("Parts Selection");
    panel.render();
    ImGui::End();
}

// The name of the child region whose name holds `id`, after a frame.
const char* childName(const char* id) {
    // ImGui builds a child window's name from its parent's name, the given id and a hash, so the
    // full name is found by substring. The window exists only after it has been drawn once, and
    // the returned pointer belongs to that window. With no match the result is an empty string.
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
    const auto draw = [&] { drawBrowserForPopups(panel); };
    // The child regions must have been drawn before childName can find them, so frames come before
    // the first click.
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Apply to Config"}), draw));
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(kApplyPopup));
    ASSERT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;

    // The loaded definition changed under the preview: Apply fails and says why.
    engine_.remove("geometry.cylinders");
    // Taken after the key is removed, so the later comparison shows whether the failed Apply wrote
    // even part of its result.
    const std::string before = engine_.root().dump();
    // Adding the four parts has already raised the count; from here on it measures Apply alone.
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
    // The earlier preview was made from the definition before the key went missing, so a new one
    // is requested after the reload.
    panel.requestApplyToConfig();
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(kApplyPopup));
    // The whole commit notifies once, not once per key written.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(panel.applyError.empty());
}

// The preview lists only keys whose value changes (a number equal in value is
// no change); the result it previews keeps every key it would write.
TEST(BuildPreview, ListsOnlyKeysWhoseValueChanges) {
    using database::KeyChange;
    using nlohmann::json;
    // Entries 1 and 3 change: 86 becomes 87, and null becomes a string. Entry 2 pairs an integer 4
    // with 4.0, which the JSON library compares by value and finds equal, so it is left out along
    // with the two identical pairs.
    const std::vector<KeyChange> changes = {
        {"valvetrain.exhaust_valve_diameter_mm", json(40.4), json(40.4)},
        {"geometry.bore_mm", json(86.0), json(87.0)},
        {"geometry.cylinders", json(4), json(4.0)},
        {"intake.type", json(nullptr), json("single_plane")},
        {"fuel.type", json("e85"), json("e85")},
    };
    const auto shown = ui::panels::keysThatChange(changes);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].key, "geometry.bore_mm");
    EXPECT_EQ(shown[1].key, "intake.type");
    EXPECT_TRUE(ui::panels::keysThatChange({changes[0], changes[2], changes[4]}).empty());
}

// A long preview keeps Apply and Cancel inside the popup at the smallest
// work area, the list scrolling above them; with nothing to change it says
// so and Apply still commits.
TEST_F(PartsBrowserTest, TheApplyPreviewKeepsItsButtonsInSightAndSaysWhenNothingChanges) {
    auto& panel = makePanel();
    // The display has the same size as the window drawn below, so the popup has no more than 420
    // units of height to fit in.
    HeadlessImGui gui(ImVec2(900.0f, 420.0f));
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(900.0f, 420.0f));
        ImGui::Begin("Parts Selection");
        panel.render();
        ImGui::End();
    };
    // Seven categories together give the preview a long list of keys, which is what would push the
    // buttons out of a popup that simply grew.
    for (const auto& [id, key] : std::vector<std::pair<const char*, const char*>>{
             {"1", "ENGINES"}, {"6", "CAMSHAFTS"}, {"12", "TURBOCHARGERS"}, {"1", "INTAKE_MANIFOLDS"},
             {"1", "CYLINDER_HEADS"}, {"1", "CRANKSHAFTS"}, {"1", "CONNECTING_RODS"}}) {
        panel.addPartToBuild(id, key);
    }
    panel.requestApplyToConfig();
    // ImGui sizes a window from the content of its previous frame, so the popup needs more than
    // its first frame before its measurements mean anything.
    gui.frames(3, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(kApplyPopup));
    ASSERT_TRUE(panel.applyPreview.ok) << panel.applyPreview.message;
    const ImGuiWindow* popup = ImGui::FindWindowByName(kApplyPopup);
    ASSERT_NE(popup, nullptr);
    // Three separate conditions: the popup ends within the display, it has no scroll range of its
    // own, and its last item ends within its inner area. The half unit allows for rounding of
    // positions.
    EXPECT_LE(popup->Rect().Max.y, 420.0f);
    EXPECT_EQ(popup->ScrollMax.y, 0.0f) << "the popup itself never scrolls";
    EXPECT_LE(popup->DC.CursorMaxPos.y, popup->InnerRect.Max.y + 0.5f) << "the buttons end inside the popup";

    // The same build applied again changes nothing.
    ASSERT_TRUE(panel.confirmApply());
    // The commit was made by calling confirmApply directly, so frames are drawn to let the popup
    // react before the next request.
    gui.frames(2, draw);
    panel.requestApplyToConfig();
    gui.frames(3, draw);
    ASSERT_TRUE(panel.applyPreview.ok);
    // The two lists answer different questions. The preview's changes hold each key it would
    // write, with old and new value; keysThatChange filters out the equal pairs, and after the
    // first commit nothing is left.
    EXPECT_FALSE(panel.applyPreview.changes.empty()) << "the result still holds every key it writes";
    EXPECT_TRUE(ui::panels::keysThatChange(panel.applyPreview.changes).empty());
    EXPECT_TRUE(findDrawnText(kApplyPopup, ui::panels::kNoKeyChanges).found);
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(kApplyPopup)) << "Apply stays enabled";
}

TEST_F(PartsBrowserTest, ARefusedBuildCannotBeApplied) {
    auto& panel = makePanel();
    panel.addPartToBuild("8", "ENGINES");
    // Requested before the headless context is created, so the call can only leave state behind; a
    // later render opens the popup from it. A refused build still gets its popup.
    panel.requestApplyToConfig();
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowserForPopups(panel); };
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown(kApplyPopup));
    const std::string before = engine_.root().dump();
    gui.click(HeadlessImGui::itemId(kApplyPopup, {"Apply"}), draw);
    gui.frames(2, draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(kApplyPopup)) << "the disabled Apply does nothing";
    // A commit that was tried and failed fills applyError. An empty one here shows the click did
    // not reach the commit.
    EXPECT_TRUE(panel.applyError.empty());
    EXPECT_EQ(engine_.root().dump(), before);
}

TEST_F(PartsBrowserTest, ComparePopupShowsTheTableThenAMessageAndCloses) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    // Three marks in one category. The count becomes part of the button's label, and ImGui derives
    // the button's id from that label, so the click below has to name "(3)".
    for (int i = 0; i < 3; ++i) panel.toggleCompareMark(panel.currentList[i].id, "CAMSHAFTS");
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowserForPopups(panel); };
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

    // A refused comparison goes through the same popup, with a message where the table would be.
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
    const auto draw = [&] { drawBrowserForPopups(panel); };
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Save Profile"}), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Save Build Profile"));
    // Typed: the name field has the keyboard, and its edit owns the text.
    for (const char c : std::string("Two parts")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    // Queued characters reach the name field when a frame is drawn; without this one, Save would
    // be pressed on an empty name.
    gui.frames(1, draw);
    gui.click(HeadlessImGui::itemId("Save Build Profile", {"Save"}), draw);
    gui.frames(2, draw);
    EXPECT_FALSE(panel.showSaveProfileWindow);
    ASSERT_EQ(panel.profiles.size(), 1u);

    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Clear"}), draw);
    // Read straight after the click, with no extra frame: click draws the frames the press needs.
    // Extra frames follow where a window has to appear or disappear.
    EXPECT_TRUE(panel.buildParts.empty());
    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Profiles"}), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Build Profiles"));
    // The leading number is the row's id scope. Each row repeats the labels "Load" and "Delete",
    // so the row index is what tells their ids apart.
    gui.click(HeadlessImGui::itemId("Build Profiles", {0, "Load"}), draw);
    EXPECT_EQ(panel.buildParts.size(), 2u);
    // Loading sums the parts again; as neither part has changed since the save, the sum equals the
    // stored estimate.
    EXPECT_EQ(panel.buildCost, panel.profiles[0].estimated_cost);
    gui.click(HeadlessImGui::itemId("Build Profiles", {0, "Delete"}), draw);
    EXPECT_TRUE(panel.profiles.empty());
    gui.frames(2, draw);

    // "X" on the first build row removes exactly that category.
    gui.click(HeadlessImGui::itemId(childName("##BuildRows"), {0, "X"}), draw);
    ASSERT_EQ(panel.buildParts.size(), 1u);
    EXPECT_EQ(panel.buildParts[0].category, "CAMSHAFTS");
}

// The profile's name field has the keyboard as the window opens: a name and
// Enter save the profile.
TEST_F(PartsBrowserTest, TheProfileNameTakesTheKeyboardAsTheWindowOpens) {
    auto& panel = makePanel();
    panel.addPartToBuild("1", "ENGINES");
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowserForPopups(panel); };
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(childName("##BuildSummary"), {"Save Profile"}), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(HeadlessImGui::windowShown("Save Build Profile"));
    for (const char c : std::string("Track day")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    gui.frames(1, draw);
    // Enter is pressed in the field itself, with no click on Save, so both the focus at opening
    // and the Enter handling have to work for the profile to appear.
    gui.pressKey(GLFW_KEY_ENTER, draw);
    ASSERT_EQ(panel.profiles.size(), 1u) << panel.saveProfileError;
    EXPECT_EQ(panel.profiles[0].name, "Track day");
    EXPECT_FALSE(panel.showSaveProfileWindow);
}

// At every size of the browser the details pane never scrolls its actions
// away: the facts scroll above them, Favorite and Add to Build end inside it.
TEST_F(PartsBrowserTest, TheDetailsActionsStayInSightAtEverySize) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    // The pane needs a selected part before it has facts and buttons to lay out.
    panel.selectRow(0);
    for (const ImVec2 size : {ImVec2(1500.0f, 880.0f), ImVec2(900.0f, 520.0f), ImVec2(640.0f, 380.0f)}) {
        SCOPED_TRACE(size.x);
        // A new context for each size, so no window position, size or scroll carries over from the
        // size before.
        HeadlessImGui gui(size);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("Parts Selection");
            panel.render();
            ImGui::End();
        };
        gui.frames(3, draw);
        const ImGuiWindow* details = ImGui::FindWindowByName(childName("##PartDetails"));
        ASSERT_NE(details, nullptr);
        // No scroll range on the pane means that its contents fit; long facts have to scroll in a
        // region of their own above the buttons.
        EXPECT_EQ(details->ScrollMax.y, 0.0f);
        EXPECT_LE(details->DC.CursorMaxPos.y, details->InnerRect.Max.y + 0.5f);
        EXPECT_TRUE(gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Add to Build"}), draw));
    }
}

TEST_F(PartsBrowserTest, DetailsButtonsFavouriteAndAddTheSelectedPart) {
    auto& panel = makePanel();
    panel.showCategory("PISTONS");
    panel.selectRow(0);
    HeadlessImGui gui;
    const auto draw = [&] { drawBrowserForPopups(panel); };
    gui.frames(2, draw);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Favorite"}), draw);
    EXPECT_TRUE(panel.selectedPart.favorite);
    // The button's label follows the favourite state and its id follows the label, so a frame must
    // draw "Unfavorite" before it can be clicked.
    gui.frames(1, draw);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Unfavorite"}), draw);
    EXPECT_FALSE(panel.selectedPart.favorite);
    gui.click(HeadlessImGui::itemId(childName("##PartDetails"), {"Add to Build"}), draw);
    ASSERT_EQ(panel.buildParts.size(), 1u);
    EXPECT_EQ(panel.buildParts[0].part_id, panel.selectedPart.id);
}

}  // namespace
}  // namespace velmok::test
