// How the main window behaves around its dialogs, saving, quitting and its
// menus, driven through real key presses and clicks in a headless GUI.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "fixtures/drawn_text.hpp"
#include "fixtures/glyph_quads.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "platform/version.hpp"
#include "utils/config/config.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/config_field.hpp"
#include "ui/panels/engine_config_panel.hpp"
#include "ui/panels/load_config_dialog.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/parts/parts_selection_panel.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::ui::MainWindow;

// The source folder comes from a build definition and not from the working folder, because
// shippedExample() changes the working folder during a test.
const fs::path kBehaviourSource = VELMOK_SOURCE_DIR;
const fs::path kBehaviourLs3 = kBehaviourSource / "data" / "engines" / "ls3_stock.json";
// ImGui names a menu's window by its depth and not by its label, so this is the window of
// whichever top-level menu is open. The Tools menu is read and clicked through the same name.
constexpr const char* kFileMenu = "##Menu_00";
constexpr const char* kSaveTitle = "Save Configuration";
constexpr const char* kNothingToSave = "Nothing to Save";
const std::string kExitQuestion = velmok::ui::main_window_text::kExitQuestionTitle;

using velmok::test::noCatalogue;

// The file is read as bytes, so two reads can be compared exactly. A file that cannot be opened
// gives an empty string, which makes a later search for a value fail instead of stopping the test.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One text line a frame drew: its top, its text and the x of each character.
struct DrawnLine {
    // The top is rounded to a whole pixel. The text and xs have the same length, so xs[i] is where
    // text[i] starts; the click helpers rely on this to turn a found label into a mouse position.
    float y;
    std::string text;
    std::vector<float> xs;
};

// The text lines drawn into one window in the last frame, top to bottom:
// glyph quads are recognised by their font-atlas corners.
std::vector<DrawnLine> linesOf(const char* windowName) {
    std::vector<DrawnLine> lines;
    ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    // A window that was never created gives no lines, so a caller sees "label not found" and no
    // crash.
    if (window == nullptr || window->DrawList == nullptr) return lines;
    // The advances below are taken at this font's own size, so blanks are placed correctly only
    // while text is drawn at scale 1. The test that enlarges the font reads the glyph quads
    // directly instead.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // The map groups glyphs by rounded top, and its ordering by key gives the lines from top to
    // bottom without a sort of their own.
    std::map<float, std::vector<std::pair<float, char>>> byLine;
    for (const velmok::test::GlyphQuad& q : velmok::test::glyphQuads(*window->DrawList)) {
        // Characters outside ASCII do not fit the one-byte text and are left out; the space they
        // took then reads as a blank.
        if (q.codepoint() > 127) continue;
        byLine[std::round(q.top())].push_back({q.penX(), static_cast<char>(q.codepoint())});
    }
    for (auto& [y, glyphs] : byLine) {
        // Glyphs come in the order they were drawn, which need not run from left to right, so they
        // are sorted by x before the gaps between them are measured.
        std::sort(glyphs.begin(), glyphs.end());
        DrawnLine line{y, "", {}};
        // A map entry is made only when a glyph is put in it, so front() always exists here.
        float nextX = glyphs.front().first;
        // With a first glyph at 10 that is 7 wide, nextX is 17. A glyph at 18 follows directly, as
        // 18 is not more than 17 + 1, while one at 24 gets a blank before it. A wide gap still
        // gives a single blank, so an item and its shortcut read as "Save Config Ctrl+S".
        for (const auto& [x, c] : glyphs) {
            // Blanks draw nothing: any gap reads as one blank.
            if (x > nextX + 1.0f) {
                line.text += ' ';
                // The blank gets a position as well, at the end of the glyph before it, to keep xs
                // in step with the text.
                line.xs.push_back(nextX);
            }
            line.text += c;
            line.xs.push_back(x);
            nextX = x + font->GetCharAdvance(static_cast<ImWchar>(c));
        }
        lines.push_back(line);
    }
    return lines;
}

// Points HOME at a folder for the life of the object.
class ScopedHome {
public:
    explicit ScopedHome(const fs::path& folder) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. An unset HOME leaves saved_ empty, which is not the same as a HOME set to an
        // empty string.
        if (const char* saved = std::getenv("HOME")) saved_ = saved;
        // The folder has to exist, because tests compare it with the dialog's folder through
        // fs::equivalent, which needs real files or folders.
        fs::create_directories(folder);
        ::setenv("HOME", folder.c_str(), 1);
    }
    // Puts HOME back as it was found, and removes the variable if there was none, so that later
    // tests do not see this test's folder.
    ~ScopedHome() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // A copy would restore HOME a second time, possibly after another object had changed it.
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::optional<std::string> saved_;
};

// The members are public because the tables of dialogs below hold lambdas that get the fixture by
// reference. Such a lambda sits in a class derived from this one, and C++ does not let it reach
// protected members through a reference to the base.
class WindowBehaviourTest : public ::testing::Test {
public:
    void SetUp() override {
        // Each test starts with a window that has no catalogue and no configuration loaded. Two
        // frames are drawn, the walkthrough is switched off, and one more frame is drawn without
        // it before the test begins.
        window_ = std::make_unique<MainWindow>(noCatalogue());
        window_->documentLauncher = {"false"};  // F1 must never reach the desktop
        gui_.frames(2, draw_);
        window_->walkthroughTutorial->active = false;
        gui_.frames(1, draw_);
    }
    void TearDown() override {
        // The window goes while the GUI context and the home folder still exist. After this draw_
        // must not be called, as it would follow an empty pointer.
        window_.reset();
    }
    // The main window afresh with the demo catalogue, so the parts browser
    // and its dialogs are there.
    velmok::ui::panels::PartsSelectionPanel& withCatalogue() {
        // This replaces the window that SetUp made, so anything loaded before is lost and pointers
        // to the old window's panels dangle. Call it first in a test. The reference returned holds
        // until window_ is replaced or reset.
        window_ = std::make_unique<MainWindow>(velmok::test::demoCatalogue());
        window_->documentLauncher = {"false"};
        gui_.frames(2, draw_);
        window_->walkthroughTutorial->active = false;
        gui_.frames(1, draw_);
        return *window_->partsSelectionPanel;
    }
    // A copy of the LS3 in the test folder, loaded.
    fs::path loadCopy() {
        const fs::path copy = root_ / "ls3.json";
        // Overwriting lets a test call this again in a loop and get the unedited engine back each
        // time.
        fs::copy_file(kBehaviourLs3, copy, fs::copy_options::overwrite_existing);
        window_->loadConfigFromPath(copy.string());
        // The function returns a value, so an ASSERT, which returns nothing, cannot be used here.
        // A failed load is recorded and the test goes on.
        EXPECT_TRUE(window_->configValid) << window_->validationMessage;
        return copy;
    }
    // An edit through the editor panel, as typing a new bore does.
    void editBore(double mm) {
        window_->engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::Bore, mm);
        // The assertion leaves only this helper. The panel's lastError says why an edit was
        // refused, which the flag alone would not show.
        ASSERT_TRUE(window_->unsavedChanges) << window_->engineConfigPanel->lastError;
    }
    // A real mouse click on "File" at the left end of the menu bar.
    void clickFileMenu() { gui_.clickAt(ImVec2(16.0f, 9.0f), draw_); }
    // A real mouse click on the text `label` drawn in a window.
    bool clickText(const char* windowName, const std::string& label) {
        // The search reads the last frame drawn, so draw after a change before clicking. The
        // topmost line that contains the label wins: a label of "Save" would hit "Save Config"
        // before "Save As...".
        for (const DrawnLine& line : linesOf(windowName)) {
            const std::size_t at = line.text.find(label);
            if (at == std::string::npos) continue;
            // The point lies 4 pixels right of the label's first character and half a line below
            // its top, so it falls inside the text and not on its edge.
            gui_.clickAt(ImVec2(line.xs[at] + 4.0f, line.y + ImGui::GetFontSize() * 0.5f), draw_);
            return true;
        }
        // No click was made. Callers assert on the result, so a label that is not drawn is not
        // mistaken for a click without effect.
        return false;
    }
    // Part of the line is enough, so the shortcut can be left out: "Exit" finds "Exit Alt+F4".
    bool clickMenuLine(const std::string& label) { return clickText(kFileMenu, label); }
    // A real mouse click on the menu line that reads exactly `label`.
    bool clickExactMenuLine(const std::string& label) {
        // The whole line has to match, so "Results" cannot hit a longer item that contains the
        // word. An item drawn with a shortcut is found only with the shortcut in the label.
        for (const DrawnLine& line : linesOf(kFileMenu)) {
            if (line.text != label) continue;
            gui_.clickAt(ImVec2(line.xs[0] + 4.0f, line.y + ImGui::GetFontSize() * 0.5f), draw_);
            return true;
        }
        return false;
    }
    // The text of the status bar as drawn.
    std::string statusBarText() {
        std::string text;
        // Each line ends in a newline, so a search cannot match across two lines.
        for (const DrawnLine& line : linesOf("##StatusBar")) text += line.text + "\n";
        return text;
    }
    // A data folder of the test's own with the K20A example in it, found as
    // the program finds one (the working folder's "data" comes first); the
    // example's path as the examples menu gives it, relative to that folder.
    fs::path shippedExample() {
        const fs::path install = root_ / "install";
        fs::create_directories(install / "data" / "examples");
        fs::create_directories(install / "data" / "engines");
        // The example is a copy, so a save that did reach it would change the test's own file and
        // not the source tree.
        fs::copy_file(kBehaviourSource / "data" / "examples" / "honda_k20a.json",
                      install / "data" / "examples" / "honda_k20a.json", fs::copy_options::overwrite_existing);
        // From here on relative paths start at this folder, so call this before loading or reading
        // the example by the path returned.
        fs::current_path(install);  // put back by the home fixture
        return fs::path("data") / "examples" / "honda_k20a.json";
    }
    void press(int key, bool ctrl = false, bool shift = false) { gui_.pressKey(key, draw_, ctrl, shift); }
    bool click(const char* window, std::initializer_list<velmok::test::IdPart> path) {
        return gui_.click(HeadlessImGui::itemId(window, path), draw_);
    }

    // The order of these members matters. The home comes first, because root_ refers into it and
    // the main window is created later; destruction runs the other way round.
    velmok::test::MainWindowHome home_{"velmok_window_behaviour"};
    const fs::path& root_ = home_.root();
    HeadlessImGui gui_{ImVec2(1920, 1080)};
    std::unique_ptr<MainWindow> window_;
    // The lambda holds the fixture and not the window, so it draws the new window after
    // withCatalogue() has replaced the old one.
    std::function<void()> draw_ = [this] { window_->render(); };
};

// ---- shortcuts over an open dialog ----------------------------------------

struct DialogCase {
    // The title doubles as the window name looked up on screen. The button is named for each case
    // because the report is left with "Close" and the others with "Cancel".
    const char* title;
    std::function<void(WindowBehaviourTest&, MainWindow&)> open;
    const char* closeButton;
};

// Presses each of nine shortcuts over each of five dialogs, including the one that opened the
// dialog. After a dialog is closed, the File menu has to open again, which it would not if an
// undrawn dialog still held the mouse.
TEST_F(WindowBehaviourTest, ShortcutsOverAnOpenDialogLeaveItDrawnAndTheMouseFree) {
    loadCopy();
    velmok::dyno::DynoDataPoint point;
    point.rpm = 3000.0;
    point.torque_Nm = 400.0;
    point.power_W = 125000.0;
    window_->currentResults.dataPoints.push_back(point);  // something to export

    // Four dialogs open by their own shortcut. The compatibility report is opened through its
    // action.
    const std::vector<DialogCase> dialogs = {
        {"Load Configuration", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_O, true); }, "Cancel"},
        {kSaveTitle, [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_S, true, true); }, "Cancel"},
        {"Run Simulation", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_R, true); }, "Cancel"},
        {"Export Results (CSV)", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_E, true); }, "Cancel"},
        {"Compatibility Report", [](WindowBehaviourTest&, MainWindow& w) { w.actionShowCompatibilityReport(); },
         "Close"},
    };
    struct Key {
        int key;
        bool ctrl;
        bool shift;
        const char* name;
    };
    const Key keys[] = {{GLFW_KEY_N, true, false, "Ctrl+N"},      {GLFW_KEY_O, true, false, "Ctrl+O"},
                        {GLFW_KEY_S, true, false, "Ctrl+S"},      {GLFW_KEY_S, true, true, "Ctrl+Shift+S"},
                        {GLFW_KEY_E, true, false, "Ctrl+E"},      {GLFW_KEY_R, true, false, "Ctrl+R"},
                        {GLFW_KEY_COMMA, true, false, "Ctrl+,"}, {GLFW_KEY_F1, false, false, "F1"},
                        {GLFW_KEY_SPACE, false, false, "Space"}};
    // Remembered so that a shortcut that replaced the configuration or saved it under another name
    // shows up as a changed path.
    const std::string file = window_->currentFilePath;
    for (const DialogCase& dialog : dialogs) {
        SCOPED_TRACE(dialog.title);
        dialog.open(*this, *window_);
        gui_.frames(2, draw_);
        ASSERT_TRUE(HeadlessImGui::windowShown(dialog.title));
        for (const Key& key : keys) {
            SCOPED_TRACE(key.name);
            press(key.key, key.ctrl, key.shift);
            gui_.frames(2, draw_);
            EXPECT_TRUE(HeadlessImGui::windowShown(dialog.title));
            // A message asked for now would wait behind the dialog and appear later, so the
            // request itself is checked and not just the screen.
            EXPECT_FALSE(window_->messageOpenRequested) << window_->messageTitle;
            // The handle would be valid if F1 had started to open the documentation.
            EXPECT_FALSE(window_->documentationOpening.valid());
            EXPECT_FALSE(window_->showSettings);
        }
        EXPECT_EQ(window_->currentFilePath, file);  // no New, no load, no save
        // The flags may be set only for the dialog under test. Looking at the screen alone would
        // miss a second dialog that is marked open but not drawn.
        EXPECT_FALSE(window_->saveConfigDialog->isOpen && std::string(dialog.title) != kSaveTitle);
        EXPECT_FALSE(window_->loadConfigDialog->isOpen && std::string(dialog.title) != "Load Configuration");

        ASSERT_TRUE(click(dialog.title, {dialog.closeButton}));
        gui_.frames(2, draw_);
        EXPECT_FALSE(HeadlessImGui::windowShown(dialog.title));
        EXPECT_FALSE(window_->anyDialogOpen());
        clickFileMenu();
        EXPECT_TRUE(HeadlessImGui::windowShown(kFileMenu)) << "the mouse is locked out";
        // The point is 10 pixels above the bottom edge, away from the menu. The menu has to be
        // closed before the next dialog is opened, or it would take part in that case.
        gui_.clickAt(ImVec2(960.0f, 1070.0f), draw_);  // a click elsewhere closes the menu
        gui_.frames(2, draw_);
        ASSERT_FALSE(HeadlessImGui::windowShown(kFileMenu));
    }
}

TEST_F(WindowBehaviourTest, TwoShortcutsInARowLeaveTheFirstDialogDrawn) {
    // The reported sequence: Save As, then Open.
    loadCopy();
    press(GLFW_KEY_S, true, true);
    press(GLFW_KEY_O, true);
    gui_.frames(3, draw_);
    EXPECT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    // The second shortcut must not even set the load dialog's flag: it would then count as open
    // without being seen.
    EXPECT_FALSE(window_->loadConfigDialog->isOpen);
    ASSERT_TRUE(click(kSaveTitle, {"Cancel"}));
    gui_.frames(2, draw_);
    clickFileMenu();
    EXPECT_TRUE(HeadlessImGui::windowShown(kFileMenu));
}

TEST_F(WindowBehaviourTest, AMessageAskedForUnderADialogIsShownOnceItCloses) {
    loadCopy();
    window_->actionSaveAsConfig();
    gui_.frames(2, draw_);
    // The message is only asked for here. It has to wait while the save dialog is up, and must not
    // be lost when that dialog closes.
    window_->showMessage(1, "Simulation Failed", "The simulation did not complete:\n\nprobe");
    gui_.frames(3, draw_);
    EXPECT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    // ImGui identifies a window by the part of its name from ### on and shows the part before it,
    // so the message modal stays one window while its title changes.
    EXPECT_FALSE(HeadlessImGui::windowShown("Simulation Failed###VelmokMessageModal"));
    ASSERT_TRUE(click(kSaveTitle, {"Cancel"}));
    gui_.frames(2, draw_);
    EXPECT_TRUE(HeadlessImGui::windowShown("Simulation Failed###VelmokMessageModal"));
}

TEST_F(WindowBehaviourTest, ADialogTakenOffByAnotherPopupDoesNotComeBack) {
    loadCopy();
    window_->actionSaveAsConfig();
    gui_.frames(2, draw_);
    // OpenPopup is called after render() and outside any popup, so ImGui puts the new popup on the
    // lowest level of its stack, where the save dialog stands, and closes that dialog.
    gui_.frame([&] {
        window_->render();
        ImGui::OpenPopup("Intruder");  // anything that replaces the modal on its level
    });
    gui_.frames(3, draw_);
    // The dialog's own flag has to follow what happened on screen. Left set, it would let the
    // dialog return or keep counting as open.
    EXPECT_FALSE(window_->saveConfigDialog->isOpen);
    EXPECT_FALSE(HeadlessImGui::windowShown(kSaveTitle));
}

// ---- saving with nothing loaded ---------------------------------------------

TEST_F(WindowBehaviourTest, NothingLoadedMeansNothingToSave) {
    const fs::path target = root_ / "untitled_engine.json";
    // Shortcuts do nothing at all.
    press(GLFW_KEY_S, true);
    press(GLFW_KEY_S, true, true);
    gui_.frames(2, draw_);
    // Flag and screen are checked separately, because either could change without the other.
    EXPECT_FALSE(window_->saveConfigDialog->isOpen);
    EXPECT_FALSE(HeadlessImGui::windowShown(kSaveTitle));
    // The menu items are disabled: a click on them does nothing.
    clickFileMenu();
    ASSERT_TRUE(HeadlessImGui::windowShown(kFileMenu));
    // The assertion proves only that the line was drawn and clicked. That the click did nothing is
    // checked below it.
    ASSERT_TRUE(clickMenuLine("Save As..."));
    gui_.frames(2, draw_);
    EXPECT_FALSE(window_->saveConfigDialog->isOpen);
    // The actions themselves refuse with a message.
    window_->actionSaveConfig();
    EXPECT_TRUE(window_->messageOpenRequested);
    EXPECT_EQ(window_->messageTitle, kNothingToSave);
    // The title is cleared so that the check after Save As cannot pass on the message left by
    // Save.
    window_->messageTitle.clear();
    window_->actionSaveAsConfig();
    EXPECT_FALSE(window_->saveConfigDialog->isOpen);
    EXPECT_EQ(window_->messageTitle, kNothingToSave);
    EXPECT_FALSE(fs::exists(target));
    // A refused save must not add to the recent files or give the window a current file.
    EXPECT_TRUE(window_->recentFiles.empty());
    EXPECT_TRUE(window_->currentFilePath.empty());
}

TEST_F(WindowBehaviourTest, ASaveAsCompletedAfterTheDefinitionWentAwayLeavesTheFileAlone) {
    // The dialog was opened on a real configuration; a failed New emptied it
    // before the answer came (the overwrite road).
    const fs::path copy = loadCopy();
    const std::string before = readFile(copy);
    window_->actionSaveAsConfig();
    ASSERT_TRUE(window_->saveConfigDialog->isOpen);
    // An empty configuration takes the place of the loaded one while the dialog is still open. The
    // validation state is refreshed by hand, since the value was replaced directly and not through
    // an action.
    window_->engineConfig = velmok::core::engine::EngineConfig();
    window_->updateValidationStatus();
    // Calling the callback directly stands for the user's answer, with the path of the real file
    // as the target that could be overwritten.
    window_->saveConfigDialog->onSave(copy.string());
    EXPECT_EQ(readFile(copy), before);
    EXPECT_EQ(window_->messageTitle, kNothingToSave);
    // The one entry comes from loading the copy; the refused save adds no second one.
    EXPECT_EQ(window_->recentFiles, std::vector<std::string>{copy.string()});
}

TEST_F(WindowBehaviourTest, AnInvalidButPresentDefinitionIsStillSaved) {
    loadCopy();
    // The value is set directly because the editor panel refuses an idle speed above the redline.
    // The unsaved flag and the validation state, which an edit through the panel would bring up to
    // date, are then set by hand.
    window_->engineConfig.set("operating_limits.idle_rpm", 9000.0);  // above the redline
    window_->unsavedChanges = true;
    window_->updateValidationStatus();
    ASSERT_FALSE(window_->configValid);
    const fs::path target = root_ / "unfinished.json";
    window_->actionSaveAsConfig();
    ASSERT_TRUE(window_->saveConfigDialog->isOpen);
    // An invalid configuration still counts as something to save: the file gets the odd value, the
    // unsaved flag is cleared and the new file becomes the current one.
    window_->saveConfigDialog->onSave(target.string());
    EXPECT_NE(readFile(target).find("9000"), std::string::npos);
    EXPECT_FALSE(window_->unsavedChanges);
    EXPECT_EQ(window_->currentFilePath, target.string());
}

// ---- shipped examples stay as shipped ------------------------------------------

TEST_F(WindowBehaviourTest, CtrlSOnAShippedExampleAsksForANameInTheUsersFolder) {
    // This comes first because it changes the working folder, against which the example's relative
    // path is read.
    const fs::path example = shippedExample();
    const std::string shipped = readFile(example);
    const ScopedHome home(root_ / "home");
    window_->loadConfigFromPath(example.string());
    EXPECT_EQ(window_->currentFilePath, example.string());  // the path is kept as loaded
    // Kept for the end of the test, where a new configuration must have this ratio and neither of
    // the two values edited in.
    const double shippedRatio = window_->engineConfig.get<double>("geometry.compression_ratio");
    window_->engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::CompressionRatio, 12.25);
    ASSERT_TRUE(window_->unsavedChanges) << window_->engineConfigPanel->lastError;
    gui_.frames(1, draw_);
    // The status bar says "Example:" for a shipped file and "File:" for the user's own; the same
    // text is checked again after the save.
    EXPECT_NE(statusBarText().find("Example: honda_k20a.json"), std::string::npos) << statusBarText();

    press(GLFW_KEY_S, true);
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    // The shortcut has only opened the dialog: the example is unchanged on disk and the edit still
    // counts as unsaved.
    EXPECT_EQ(readFile(example), shipped);
    EXPECT_TRUE(window_->unsavedChanges);
    // The two paths are compared as folders on disk, so a different spelling of the same folder
    // passes.
    EXPECT_TRUE(fs::equivalent(window_->saveConfigDialog->currentDirectory, root_ / "home"));
    window_->saveConfigDialog->setFileName("my_k20a.json");
    ASSERT_TRUE(click(kSaveTitle, {"Save"}));
    gui_.frames(2, draw_);
    const fs::path mine = root_ / "home" / "my_k20a.json";
    EXPECT_NE(readFile(mine).find("12.25"), std::string::npos);
    EXPECT_EQ(readFile(example), shipped);
    EXPECT_FALSE(window_->unsavedChanges);
    EXPECT_NE(statusBarText().find("File: my_k20a.json"), std::string::npos) << statusBarText();

    // Under the user's own name, Save writes straight to it.
    window_->engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::CompressionRatio, 10.75);
    press(GLFW_KEY_S, true);
    gui_.frames(2, draw_);
    // No dialog this time, because the current file is no longer an example.
    EXPECT_FALSE(HeadlessImGui::windowShown(kSaveTitle));
    EXPECT_NE(readFile(mine).find("10.75"), std::string::npos);
    // And the template of a new configuration is still the shipped engine.
    window_->resetToNewConfig();
    EXPECT_DOUBLE_EQ(window_->engineConfig.get<double>("geometry.compression_ratio"), shippedRatio);
    EXPECT_EQ(readFile(example), shipped);
}

TEST_F(WindowBehaviourTest, TheExitQuestionsSaveOnAShippedExampleAsksForANameAndQuitsOnlyOnceWritten) {
    const fs::path example = shippedExample();
    const std::string shipped = readFile(example);
    const ScopedHome home(root_ / "home");
    window_->loadConfigFromPath(example.string());
    editBore(88.5);
    // A false result means the window must not close yet: the question is asked first.
    ASSERT_FALSE(window_->windowCloseRequested());
    gui_.frames(2, draw_);
    ASSERT_TRUE(click(kExitQuestion.c_str(), {"Save"}));
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    // Save cannot finish here, because the example must not be overwritten. The quit therefore
    // waits for the Save As dialog.
    EXPECT_FALSE(window_->quitRequested);
    EXPECT_EQ(readFile(example), shipped);
    EXPECT_TRUE(fs::equivalent(window_->saveConfigDialog->currentDirectory, root_ / "home"));
    ASSERT_TRUE(click(kSaveTitle, {"Cancel"}));
    gui_.frames(2, draw_);
    // Cancelling Save As gives up the quit as well; the edit stays in memory and nothing has been
    // written.
    EXPECT_FALSE(window_->quitRequested);
    EXPECT_TRUE(window_->unsavedChanges);
    EXPECT_EQ(readFile(example), shipped);
}

// A shipped example that names files of its own (a fuel file, a compressor
// map) saved in the home folder names the same files from there: the copy
// opens again, and the session goes on with what a reopen reads. Saved
// beside itself, a configuration keeps its names as they are.
TEST_F(WindowBehaviourTest, AnExampleSavedInTheHomeFolderOpensAgainAndReadsTheSameFiles) {
    const ScopedHome home(root_ / "home");
    struct Case {
        const char* example;
        const char* key;
    };
    // One example names a compressor map and the other a fuel file, under different keys, so both
    // kinds of file name are followed through the save.
    for (const Case& c : {Case{"turbo_inline4_ecu.json", "forced_induction.turbo.compressor_map"},
                          Case{"e85_fuel_file_inline4.json", "fuel.properties_file"}}) {
        const fs::path example = kBehaviourSource / "data" / "examples" / c.example;
        window_->loadConfigFromPath(example.string());
        ASSERT_TRUE(window_->currentFileIsExample) << window_->messageBody;
        // The file that the example means, found from the example's own folder. It is worked out
        // before the save, since saving elsewhere changes the value under this key.
        const fs::path named = example.parent_path() / window_->engineConfig.get<std::string>(c.key);
        press(GLFW_KEY_S, true);
        gui_.frames(2, draw_);
        ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle)) << c.example;
        ASSERT_TRUE(fs::equivalent(window_->saveConfigDialog->currentDirectory, root_ / "home"));
        window_->saveConfigDialog->setFileName(std::string("my_") + c.example);
        ASSERT_TRUE(click(kSaveTitle, {"Save"}));
        gui_.frames(2, draw_);
        const fs::path mine = root_ / "home" / (std::string("my_") + c.example);
        ASSERT_TRUE(fs::exists(mine)) << c.example << ": " << window_->messageBody;

        const auto saved = nlohmann::json::parse(readFile(mine));
        // Config reads a dotted key such as fuel.properties_file, which a plain JSON lookup would
        // need one step per level for.
        const std::string written = velmok::utils::config::Config(saved).get<std::string>(c.key);
        // This has to be checked before the next line. Joining a folder with an absolute path
        // gives just the absolute path, so the next check would pass for an absolute name too.
        EXPECT_TRUE(fs::path(written).is_relative()) << written;
        EXPECT_TRUE(fs::equivalent(root_ / "home" / written, named)) << written;
        // The configuration in memory has to match the file just written, with its changed name,
        // or the session would go on with names that belong to the example's folder.
        EXPECT_EQ(window_->engineConfig.root(), saved) << c.example;
        // Relative names are read from this folder, so it has to move together with the names. A
        // new name with the old folder would point at the wrong place.
        EXPECT_TRUE(fs::equivalent(window_->engineConfig.configurationFolder, root_ / "home"));
        EXPECT_TRUE(window_->configuredFilesUsable()) << window_->messageBody;

        // Cleared so that an empty title after the load proves that the load itself raised no
        // message.
        window_->messageTitle.clear();
        window_->loadConfigFromPath(mine.string());
        EXPECT_TRUE(window_->messageTitle.empty()) << window_->messageTitle << ": " << window_->messageBody;
        EXPECT_EQ(window_->currentFilePath, mine.string());
    }

    // The saved turbo copy, saved again beside itself under another name.
    window_->loadConfigFromPath((root_ / "home" / "my_turbo_inline4_ecu.json").string());
    // This is the name as the copy in the home folder holds it, already fitted to that folder.
    const std::string before = window_->engineConfig.get<std::string>("forced_induction.turbo.compressor_map");
    press(GLFW_KEY_S, true, true);
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    window_->saveConfigDialog->setFileName("again.json");
    ASSERT_TRUE(click(kSaveTitle, {"Save"}));
    gui_.frames(2, draw_);
    const auto again = nlohmann::json::parse(readFile(root_ / "home" / "again.json"));
    // The folder has not changed, so the relative name is still right and has to come back
    // character for character.
    EXPECT_EQ(again["forced_induction"]["turbo"]["compressor_map"], before);
}

// ---- the comparison list -----------------------------------------------------

// The list keeps ten runs: the run a new one pushes out, also one named by
// hand, is named in the status bar with the reason.
TEST_F(WindowBehaviourTest, ARunPushedOutOfTheFullComparisonListIsNamedInTheStatusBar) {
    loadCopy();
    velmok::dyno::DynoResults run;
    run.dataPoints.resize(2);
    window_->currentResults = run;
    // The run named by hand is the first entry. The nine archived in the loop bring the list to
    // exactly ten.
    window_->comparisonNameDialog->onConfirm("K20 stock");
    for (int i = 0; i < 9; ++i) {
        // The run to archive is set anew each time, since archiveCurrentResults() files
        // previousResults and not currentResults.
        window_->previousResults = run;
        window_->archiveCurrentResults();
    }
    gui_.frames(1, draw_);
    ASSERT_EQ(window_->history.size(), 10u);
    // Ten runs fit, so the note must not appear yet.
    EXPECT_EQ(statusBarText().find("left it"), std::string::npos) << statusBarText();

    window_->previousResults = run;  // the eleventh, archived when the next run ends
    window_->archiveCurrentResults();
    gui_.frames(1, draw_);
    // The eleventh run pushes out the oldest, and a name given by hand does not protect it.
    EXPECT_NE(statusBarText().find("Comparison list full (10 runs): the oldest, \"K20 stock\", left it"),
              std::string::npos)
        << statusBarText();
    // By hand the same; emptying the list ends the note.
    window_->comparisonNameDialog->onConfirm("Mine");
    gui_.frames(1, draw_);
    EXPECT_NE(statusBarText().find("the oldest, \"Run #2\", left it"), std::string::npos) << statusBarText();
    window_->clearResultsHistory();
    gui_.frames(1, draw_);
    EXPECT_EQ(statusBarText().find("left it"), std::string::npos) << statusBarText();
}

// ---- quitting with unsaved edits ---------------------------------------------

TEST_F(WindowBehaviourTest, ExitWithoutEditsQuitsAtOnce) {
    loadCopy();
    // True means the window may close now, without a question.
    EXPECT_TRUE(window_->windowCloseRequested());
    EXPECT_TRUE(window_->quitRequested);
}

TEST_F(WindowBehaviourTest, ExitMenuWithEditsAsksAndCancelKeepsTheEdit) {
    const fs::path copy = loadCopy();
    const std::string onDisk = readFile(copy);
    editBore(101.0);
    clickFileMenu();
    // This is the way through the menu. It has to lead to the same question as the close button.
    ASSERT_TRUE(clickMenuLine("Exit"));
    gui_.frames(2, draw_);
    EXPECT_FALSE(window_->quitRequested);
    ASSERT_TRUE(HeadlessImGui::windowShown(kExitQuestion.c_str()));
    ASSERT_TRUE(click(kExitQuestion.c_str(), {"Cancel"}));
    gui_.frames(2, draw_);
    EXPECT_FALSE(HeadlessImGui::windowShown(kExitQuestion.c_str()));
    EXPECT_FALSE(window_->quitRequested);
    EXPECT_TRUE(window_->unsavedChanges);
    // Cancel keeps the new bore in memory and leaves the file as it was on disk.
    EXPECT_DOUBLE_EQ(window_->engineConfig.get<double>("geometry.bore_mm"), 101.0);
    EXPECT_EQ(readFile(copy), onDisk);
    // The mouse still works afterwards.
    clickFileMenu();
    EXPECT_TRUE(HeadlessImGui::windowShown(kFileMenu));
}

TEST_F(WindowBehaviourTest, ExitQuestionAnswers) {
    // Each row is one way through the question. The last two flags are separate because Discard
    // quits without writing, while a cancelled Save As does neither.
    struct Case {
        const char* name;
        bool titled;       // the configuration has a file
        const char* answer;
        bool saveAnswer;   // for an untitled one: the Save As dialog's answer
        bool quits;
        bool written;
    };
    const Case cases[] = {
        {"discard", true, "Discard", false, true, false},
        {"save to its file", true, "Save", false, true, true},
        {"save untitled, name given", false, "Save", true, true, true},
        {"save untitled, Save As cancelled", false, "Save", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have set this, and it would then count as the answer of the present
        // row.
        window_->quitRequested = false;
        // Loading by path asks nothing, so the edit left unsaved by the row before does not get in
        // the way, and the file is the unedited engine again.
        const fs::path copy = loadCopy();
        // The new configuration has no file of its own, which makes Save ask for a name.
        if (!c.titled) window_->resetToNewConfig();
        editBore(99.5);
        const fs::path target = c.titled ? copy : root_ / "named.json";
        // The third row writes this file with 99.5 in it. Left in place, it would make the fourth
        // row, where Save As is cancelled, look as if it had written.
        fs::remove(root_ / "named.json");
        const std::string before = c.titled ? readFile(copy) : "";
        ASSERT_FALSE(window_->windowCloseRequested());
        gui_.frames(2, draw_);
        ASSERT_TRUE(click(kExitQuestion.c_str(), {c.answer}));
        gui_.frames(2, draw_);
        if (!c.titled) {
            ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
            EXPECT_FALSE(window_->quitRequested);  // not before the file is written
            if (c.saveAnswer) {
                window_->saveConfigDialog->setFileName("named.json");
                // The folder is set directly so that the file lands in the test folder, where
                // target expects it.
                window_->saveConfigDialog->currentDirectory = root_;
                ASSERT_TRUE(click(kSaveTitle, {"Save"}));
            } else {
                ASSERT_TRUE(click(kSaveTitle, {"Cancel"}));
            }
            gui_.frames(2, draw_);
        }
        EXPECT_EQ(window_->quitRequested, c.quits);
        // A missing file reads as empty text, in which 99.5 is not found, so the check below also
        // holds for the row that creates no file.
        const std::string after = fs::exists(target) ? readFile(target) : "";
        EXPECT_EQ(after.find("99.5") != std::string::npos, c.written) << after.substr(0, 80);
        if (!c.written && c.titled) {
            EXPECT_EQ(after, before);
        }
        // The edit stays marked as unsaved unless it was written. That includes Discard, which
        // quits without clearing the mark.
        EXPECT_EQ(window_->unsavedChanges, !c.written);
    }
}

TEST_F(WindowBehaviourTest, AFailedSaveOnExitKeepsTheProgramRunning) {
    const fs::path copy = loadCopy();
    editBore(99.5);
    // The file has to go first, because a folder cannot be created under a name that is taken.
    fs::remove(copy);
    fs::create_directory(copy);  // the file's name now names a folder: the write fails
    ASSERT_FALSE(window_->windowCloseRequested());
    gui_.frames(2, draw_);
    ASSERT_TRUE(click(kExitQuestion.c_str(), {"Save"}));
    gui_.frames(2, draw_);
    // The failed write takes back the quit. The edit is still only in memory, so closing now would
    // lose it.
    EXPECT_FALSE(window_->quitRequested);
    EXPECT_TRUE(window_->unsavedChanges);
    EXPECT_TRUE(HeadlessImGui::windowShown("Save Failed###VelmokMessageModal"));
}

TEST_F(WindowBehaviourTest, ClosingWithTheSaveDialogOpenAsksOnceItCloses) {
    loadCopy();
    editBore(99.5);
    press(GLFW_KEY_S, true, true);
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    // With a dialog open the question cannot be shown at once. The request is remembered, and a
    // second one does not add a second question.
    EXPECT_FALSE(window_->windowCloseRequested());
    EXPECT_FALSE(window_->windowCloseRequested());  // a second click on the close button
    gui_.frames(3, draw_);
    EXPECT_TRUE(HeadlessImGui::windowShown(kSaveTitle));
    EXPECT_FALSE(HeadlessImGui::windowShown(kExitQuestion.c_str()));
    ASSERT_TRUE(click(kSaveTitle, {"Cancel"}));
    gui_.frames(2, draw_);
    // Cancelling the save dialog brings up the waiting question without another click on the close
    // button.
    EXPECT_TRUE(HeadlessImGui::windowShown(kExitQuestion.c_str()));
    ASSERT_TRUE(click(kExitQuestion.c_str(), {"Cancel"}));
    gui_.frames(3, draw_);
    EXPECT_FALSE(HeadlessImGui::windowShown(kExitQuestion.c_str()));  // asked once, not again
    EXPECT_FALSE(window_->quitRequested);
}

// ---- the menus ---------------------------------------------------------------

TEST_F(WindowBehaviourTest, FileMenuItemsAndTitleAsDrawn) {
    clickFileMenu();
    ASSERT_TRUE(HeadlessImGui::windowShown(kFileMenu));
    const std::vector<DrawnLine> lines = linesOf(kFileMenu);
    ASSERT_GE(lines.size(), 2u);
    // A separator shows as a wider gap between two lines.
    float step = 1e9f;
    // The smallest distance between two neighbouring lines is taken as the normal line step. This
    // needs one pair without a separator between them, such as "Recent Files" and "Load Example".
    for (std::size_t i = 1; i < lines.size(); ++i) step = std::min(step, lines[i].y - lines[i - 1].y);
    std::vector<std::string> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Two pixels of tolerance absorb the rounding of the tops; a larger gap is written down as
        // "--" before the item that follows it.
        if (i > 0 && lines[i].y - lines[i - 1].y > step + 2.0f) items.push_back("--");
        items.push_back(lines[i].text);
    }
    // Eight items and four separators. Each shortcut stands one blank after its label, because
    // linesOf() reads any wide gap as a single blank.
    const std::vector<std::string> expected = {
        "New Configuration Ctrl+N", "--", "Open Config... Ctrl+O", "Recent Files", "Load Example", "--",
        "Save Config Ctrl+S", "Save As... Ctrl+Shift+S", "--", "Export Results Ctrl+E", "--",
        "Exit Alt+F4"};
    // The sizes have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], expected[i]) << i;
    const std::string title = "VELMOK Engine Simulator v" + velmok::utils::getVersionString();
    bool titleShown = false;
    for (const DrawnLine& line : linesOf("##MainMenuBar")) {
        titleShown = titleShown || line.text.find(title) != std::string::npos;
    }
    EXPECT_TRUE(titleShown) << title;
}

// On a narrow window with large text the right-aligned title gives way to
// the menus: no glyph of the menu bar is drawn over another.
TEST_F(WindowBehaviourTest, TheMenuBarTitleNeverCoversAMenu) {
    ImGui::GetIO().FontGlobalScale = 1.5f;  // the accessibility preset's scale
    for (const ImVec2 size : {ImVec2(1366.0f, 768.0f), ImVec2(800.0f, 600.0f), ImVec2(640.0f, 400.0f)}) {
        ImGui::GetIO().DisplaySize = size;
        // Frames are drawn after each change of size, so that the bar is laid out for the new
        // width before its glyphs are read.
        gui_.frames(2, draw_);
        const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        ASSERT_NE(bar, nullptr);
        const auto quads = velmok::test::glyphQuads(*bar->DrawList);
        std::string text;
        for (const auto& q : quads) text += q.codepoint() < 128 ? static_cast<char>(q.codepoint()) : '?';
        // An empty bar would have no overlaps either, so the Help menu has to be there for the
        // count to mean something.
        EXPECT_NE(text.find("Help"), std::string::npos) << size.x;
        int overlaps = 0;
        for (std::size_t i = 0; i < quads.size(); ++i) {
            // Starting at i + 1 compares each pair once and never a glyph with itself.
            for (std::size_t j = i + 1; j < quads.size(); ++j) {
                const auto& a = quads[i];
                const auto& b = quads[j];
                // Two glyphs on one line count when each starts more than a pixel before the other
                // ends. With one from 10 to 18, a neighbour starting at 17 is let through, as 17
                // is not below 18 - 1, and one starting at 16 is counted.
                overlaps += a.penX() < b.right() - 1.0f && b.penX() < a.right() - 1.0f && a.top() == b.top();
            }
        }
        EXPECT_EQ(overlaps, 0) << "text drawn over text in the menu bar at " << size.x << "x" << size.y << ": " << text;
    }
    ImGui::GetIO().DisplaySize = ImVec2(1600.0f, 900.0f);
    ImGui::GetIO().FontGlobalScale = 1.0f;
}

TEST_F(WindowBehaviourTest, AClosedWindowComesBackFromToolsWithOneClick) {
    loadCopy();
    // A refused edit leaves its reason in the editor.
    window_->engineConfig.set("operating_limits.redline_rpm", 1000.0);
    window_->engineConfigPanel->commitFieldValue(velmok::ui::panels::ConfigField::IdleRpm, 1200.0);
    window_->engineConfig.set("operating_limits.redline_rpm", 6600.0);
    const std::string reason = window_->engineConfigPanel->lastError;
    ASSERT_FALSE(reason.empty());
    // The address is kept to show at the end that closing and opening the window reuses the same
    // panel. A rebuilt panel would have lost the reason.
    const velmok::ui::panels::EngineConfigPanel* panel = window_->engineConfigPanel.get();
    struct Case {
        // Window and menu item are named separately because they can differ: the window
        // "Comparison" belongs to the item "Comparison List".
        const char* window;
        const char* menuItem;
    };
    // The windows' close boxes; each check item follows its window's state,
    // so the first click on it brings the window back.
    for (const Case& c : {Case{"Engine Configuration", "Engine Configuration"}, Case{"Dashboard", "Dashboard"},
                          Case{"Results", "Results"}, Case{"Comparison", "Comparison List"}}) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(HeadlessImGui::windowShown(c.window));
        // "#CLOSE" is the id that ImGui gives to the close button in a window's title bar.
        ASSERT_TRUE(click(c.window, {"#CLOSE"}));
        gui_.frames(2, draw_);
        ASSERT_FALSE(HeadlessImGui::windowShown(c.window));
        ASSERT_TRUE(clickText("##MainMenuBar", "Tools"));
        ASSERT_TRUE(HeadlessImGui::windowShown(kFileMenu));  // the one open menu
        // A single click has to be enough. An item that did not notice the close box would still
        // count the window as shown, and the first click would only switch it off.
        ASSERT_TRUE(clickExactMenuLine(c.menuItem));
        gui_.frames(2, draw_);
        EXPECT_TRUE(HeadlessImGui::windowShown(c.window));
        // And a click on a shown window's item closes it.
        ASSERT_TRUE(clickText("##MainMenuBar", "Tools"));
        ASSERT_TRUE(clickExactMenuLine(c.menuItem));
        gui_.frames(2, draw_);
        EXPECT_FALSE(HeadlessImGui::windowShown(c.window));
        // The third click shows the window again, so each case ends with its window open.
        ASSERT_TRUE(clickText("##MainMenuBar", "Tools"));
        ASSERT_TRUE(clickExactMenuLine(c.menuItem));
        gui_.frames(2, draw_);
        EXPECT_TRUE(HeadlessImGui::windowShown(c.window));
    }
    EXPECT_EQ(window_->engineConfigPanel.get(), panel);
    EXPECT_EQ(window_->engineConfigPanel->lastError, reason);
}

// ---- keys in dialogs -----------------------------------------------------------

TEST_F(WindowBehaviourTest, EscapeCancelsEveryDialogAndQuestion) {
    // The catalogue comes before the copy is loaded, because it replaces the window and with it
    // any loaded configuration.
    velmok::ui::panels::PartsSelectionPanel& parts = withCatalogue();
    const fs::path copy = loadCopy();
    velmok::dyno::DynoDataPoint point;
    point.rpm = 3000.0;
    point.power_W = 125000.0;
    window_->currentResults.dataPoints.push_back(point);
    // One entry is put in the list so that a clear-history question answered by mistake would show
    // as a size of 0.
    window_->history.addByName(window_->currentResults, "Kept");
    struct Case {
        const char* title;
        std::function<void(WindowBehaviourTest&, MainWindow&)> open;
    };
    // The openers run in the loop, after the bore has been edited. Ctrl+N, a requested load and a
    // close request therefore meet an unsaved edit and raise their questions.
    const std::vector<Case> cases = {
        {"Run Simulation", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_R, true); }},
        {"Load Configuration", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_O, true); }},
        {kSaveTitle, [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_S, true, true); }},
        {"Export Results (CSV)", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_E, true); }},
        {"About VELMOK", [](WindowBehaviourTest&, MainWindow& w) { w.aboutRequested = true; }},
        {"Compatibility Report", [](WindowBehaviourTest&, MainWindow& w) { w.actionShowCompatibilityReport(); }},
        {"Add to Comparison", [](WindowBehaviourTest&, MainWindow& w) { w.resultsPanel->onAddToComparison(); }},
        {"Clear Results History?", [](WindowBehaviourTest&, MainWindow& w) { w.clearHistoryRequested = true; }},
        {"Discard Changes?", [](WindowBehaviourTest& t, MainWindow&) { t.press(GLFW_KEY_N, true); }},
        {"Discard Changes and Load?", [](WindowBehaviourTest&, MainWindow& w) { w.requestLoad(kBehaviourLs3.string()); }},
        {kExitQuestion.c_str(), [](WindowBehaviourTest&, MainWindow& w) { w.windowCloseRequested(); }},
        {"Apply Build to Config?",
         [](WindowBehaviourTest&, MainWindow& w) {
             // A part is added first, so that there is a build to apply when the question is
             // asked.
             w.partsSelectionPanel->addPartToBuild("1", "ENGINES");
             w.partsSelectionPanel->requestApplyToConfig();
         }},
        {"Compare Parts",
         [](WindowBehaviourTest&, MainWindow& w) {
             auto& p = *w.partsSelectionPanel;
             p.showCategory("CAMSHAFTS");
             // Two parts are marked, so the dialog has something to compare. The category is shown
             // first, since the ids are taken from the list it fills.
             for (int i = 0; i < 2; ++i) p.toggleCompareMark(p.currentList[static_cast<std::size_t>(i)].id, "CAMSHAFTS");
             p.openCompareDialog();
         }},
        {"Save Build Profile",
         [](WindowBehaviourTest&, MainWindow& w) {
             // A name is filled in, so a profile saved by mistake would show up in the profile
             // list checked after each Escape.
             std::snprintf(w.partsSelectionPanel->profileNameBuffer.data(), 16, "%s", "not saved");
             w.partsSelectionPanel->showSaveProfileWindow = true;
         }},
        {"Build Profiles", [](WindowBehaviourTest&, MainWindow& w) { w.partsSelectionPanel->showProfilesWindow = true; }},
        {"SettingsSaved",
         [](WindowBehaviourTest& t, MainWindow& w) {
             w.showSettings = true;
             // The Settings window has to be drawn before its Save button can be found and
             // clicked; that click raises the confirmation under test.
             t.gui_.frames(2, t.draw_);
             t.click("Settings", {"Save"});
         }},
        {"Settings", [](WindowBehaviourTest&, MainWindow& w) { w.showSettings = true; }},
        {"Failed###VelmokMessageModal",
         [](WindowBehaviourTest&, MainWindow& w) {
             w.messageKind = 1;
             w.messageTitle = "Failed";
             w.messageBody = "A message with one button.";
             w.messageOpenRequested = true;
         }},
    };
    editBore(99.5);  // unsaved: New, a load and quitting ask first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open(*this, *window_);
        gui_.frames(2, draw_);
        // The dialog has to be on screen first, or the check that Escape removed it would pass
        // without having tested anything.
        ASSERT_TRUE(HeadlessImGui::windowShown(c.title));
        press(GLFW_KEY_ESCAPE);
        gui_.frames(2, draw_);
        EXPECT_FALSE(HeadlessImGui::windowShown(c.title));
        EXPECT_FALSE(window_->anyDialogOpen());
        // Cancelled, not answered: nothing was run, saved, loaded, cleared or quit.
        EXPECT_FALSE(window_->simulationRunning);
        EXPECT_FALSE(window_->quitRequested);
        EXPECT_TRUE(window_->unsavedChanges);
        EXPECT_DOUBLE_EQ(window_->engineConfig.get<double>("geometry.bore_mm"), 99.5);
        EXPECT_EQ(window_->currentFilePath, copy.string());
        // A path left here would mean that the load asked for was put off and not cancelled.
        EXPECT_TRUE(window_->pendingLoadPath.empty());
        EXPECT_EQ(window_->history.size(), 1u);
        EXPECT_TRUE(parts.profiles.empty());
    }
    EXPECT_FALSE(window_->showSettings);
    EXPECT_FALSE(parts.showSaveProfileWindow);
    EXPECT_FALSE(parts.showProfilesWindow);
}

TEST_F(WindowBehaviourTest, EnterConfirmsTheNamingAndExportDialogs) {
    velmok::ui::panels::PartsSelectionPanel& parts = withCatalogue();
    loadCopy();
    velmok::dyno::DynoDataPoint point;
    point.rpm = 3000.0;
    point.power_W = 125000.0;
    window_->currentResults.dataPoints.push_back(point);

    window_->resultsPanel->onAddToComparison();
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown("Add to Comparison"));
    // Nothing is typed, so Enter accepts the name the dialog offers, "Run #1" for an empty list.
    press(GLFW_KEY_ENTER);
    gui_.frames(2, draw_);
    EXPECT_FALSE(HeadlessImGui::windowShown("Add to Comparison"));
    ASSERT_EQ(window_->history.size(), 1u);
    EXPECT_EQ(window_->history.getHistoricalResultName(0), "Run #1");

    press(GLFW_KEY_E, true);
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown("Export Results (CSV)"));
    // The dialog is sent to the test folder, so that the exported file lands where it is looked
    // for and is removed from view of other tests.
    window_->exportDialog->enterFolder(root_);
    window_->exportDialog->setFileName("by_enter.csv");
    // The keypad's Enter is a key of its own to GLFW. It takes turns with the main one here, so
    // that both are tried.
    press(GLFW_KEY_KP_ENTER);
    gui_.frames(2, draw_);
    EXPECT_FALSE(HeadlessImGui::windowShown("Export Results (CSV)"));
    EXPECT_TRUE(fs::exists(root_ / "by_enter.csv"));
    EXPECT_EQ(window_->messageKind, 0) << window_->messageBody;
    // One press, one action: the message the export asked for stays up
    // until the next press.
    EXPECT_TRUE(HeadlessImGui::windowShown("Export Results (CSV)###VelmokMessageModal"));
    EXPECT_NE(window_->messageBody.find("Results exported to"), std::string::npos);
    // A second, separate press closes the message, now that the key has been let go in between.
    press(GLFW_KEY_ENTER);
    gui_.frames(2, draw_);
    EXPECT_FALSE(HeadlessImGui::windowShown("Export Results (CSV)###VelmokMessageModal"));

    // Messages with one button close on Enter.
    struct OneButton {
        const char* title;
        std::function<void()> open;
    };
    const OneButton messages[] = {
        {"Failed###VelmokMessageModal",
         [&] {
             window_->messageKind = 1;
             window_->messageTitle = "Failed";
             window_->messageBody = "A message with one button.";
             window_->messageOpenRequested = true;
         }},
        {"About VELMOK", [&] { window_->aboutRequested = true; }},
        {"SettingsSaved",
         [&] {
             window_->showSettings = true;
             gui_.frames(2, draw_);
             click("Settings", {"Save"});
         }},
    };
    // The messages are opened one after the other, and each has to be closed before the next
    // opens. Settings stays open after the last, as checked below.
    for (const OneButton& m : messages) {
        SCOPED_TRACE(m.title);
        m.open();
        gui_.frames(2, draw_);
        ASSERT_TRUE(HeadlessImGui::windowShown(m.title));
        press(GLFW_KEY_KP_ENTER);
        gui_.frames(2, draw_);
        EXPECT_FALSE(HeadlessImGui::windowShown(m.title));
    }
    EXPECT_TRUE(window_->showSettings) << "Enter closes the message, not Settings";
    window_->showSettings = false;

    // A build profile is named by Enter; with no name, Enter leaves the
    // window open with the reason and its buttons in view.
    parts.addPartToBuild("1", "ENGINES");
    parts.showSaveProfileWindow = true;
    gui_.frames(2, draw_);
    ASSERT_TRUE(HeadlessImGui::windowShown("Save Build Profile"));
    // The name is still empty, so this press must not save a profile.
    press(GLFW_KEY_ENTER);
    gui_.frames(2, draw_);
    EXPECT_TRUE(parts.showSaveProfileWindow);
    EXPECT_FALSE(parts.saveProfileError.empty());
    for (const char* button : {"Save", "Cancel"}) {
        // Both buttons are looked for in what was drawn. Fewer visible than found would mean that
        // the error text had pushed a button out of the window's visible part.
        const velmok::test::TextSighting seen = velmok::test::findDrawnText("Save Build Profile", button, true);
        EXPECT_GE(seen.found, 1) << button;
        EXPECT_EQ(seen.visible, seen.found) << button << " cut off below the reason";
    }
    // The name is written straight into the dialog's text buffer. The buffer's own size is the
    // limit, so the text always ends inside it.
    std::snprintf(parts.profileNameBuffer.data(), parts.profileNameBuffer.size(), "%s", "By Enter");
    press(GLFW_KEY_ENTER);
    gui_.frames(2, draw_);
    EXPECT_FALSE(parts.showSaveProfileWindow);
    // Exactly one profile shows that the earlier press without a name stored nothing. It also has
    // to hold before the first entry is read.
    ASSERT_EQ(parts.profiles.size(), 1u);
    EXPECT_EQ(parts.profiles[0].name, "By Enter");
}

}  // namespace
