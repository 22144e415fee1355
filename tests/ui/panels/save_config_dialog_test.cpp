/*
 * Checks the dialog that picks a folder and a file name for saving, first through direct calls and
 * then through simulated clicks and keys in a headless window. Opening sets the folder and the
 * proposed name, saving tests the name, and an existing file puts a question in between before
 * onSave receives the full path. The callbacks here record that path or throw, so no test expects
 * the dialog itself to write the file. The click tests draw some frames first, because button and
 * row positions are read from windows already drawn.
 */
#include "ui/panels/save_config_dialog.hpp"

#include "panel_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessClicker;
using velmok::test::HeadlessImGui;
using velmok::test::TempFolder;
using velmok::ui::dialogs::SaveConfigDialog;

TEST(SaveConfigDialog, NameRulesAndDefaultExtension) {
    TempFolder dir;
    SaveConfigDialog dialog;
    dialog.open(dir.path().string(), "x");
    struct Case {
        const char* typed;
        bool valid;
        const char* fileName;  // as saved, when valid
    };
    // Any dot in the name counts as an extension already given, even a trailing one: "engine."
    // stays as typed, while "my engine" has no dot and becomes "my engine.json". Names of blanks
    // alone are refused like the empty one.
    const Case cases[] = {
        {"engine", true, "engine.json"},
        {"engine.txt", true, "engine.txt"},
        {"my.engine", true, "my.engine"},
        {"engine.", true, "engine."},
        {"my engine", true, "my engine.json"},
        {"", false, ""},
        {"   \t ", false, ""},
        {"a<b", false, ""}, {"a>b", false, ""}, {"a:b", false, ""}, {"a\"b", false, ""},
        {"a|b", false, ""}, {"a?b", false, ""}, {"*ab", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.setFileName(c.typed);
        EXPECT_EQ(dialog.isValidFilename(), c.valid);
        if (c.valid) {
            EXPECT_EQ(dialog.getFullPath(), dir.path() / c.fileName);
        }
    }
    // The extension is looked up when the path is built, so a change after opening counts for the
    // next name.
    dialog.defaultExtension = ".csv";
    dialog.setFileName("results");
    EXPECT_EQ(dialog.getFullPath(), dir.path() / "results.csv");
    // A sub-folder in the name is used as typed; the dialog creates nothing.
    dialog.setFileName("sub/engine");
    EXPECT_TRUE(dialog.isValidFilename());
    EXPECT_EQ(dialog.getFullPath(), dir.path() / "sub/engine.csv");
    EXPECT_FALSE(fs::exists(dir.path() / "sub"));
}

TEST(SaveConfigDialog, LongProposedNamesAreCutTo255Bytes) {
    SaveConfigDialog dialog;
    // The limit counts bytes and applies to the proposal given to open as well as to setFileName.
    dialog.open("", std::string(300, 'n'));
    EXPECT_EQ(dialog.fileNameText(), std::string(255, 'n'));
    // A two-byte character straddling the limit is dropped whole, not halved.
    dialog.setFileName(std::string(254, 'n') + "\xC3\xA9" + "tail");
    // The 254 letters leave room for one byte, but the accented letter needs two. Cutting at 255
    // would keep its first byte and leave invalid UTF-8, so the text ends at 254 and the tail goes
    // too.
    EXPECT_EQ(dialog.fileNameText(), std::string(254, 'n'));
    dialog.open("", "");
    EXPECT_EQ(dialog.fileNameText(), "");
}

TEST(SaveConfigDialog, ListsOnlyFoldersSortedAndOpensInTheStartFolder) {
    TempFolder dir;
    dir.folder("beta");
    dir.folder("Alpha");
    dir.write("file.json", "{}");
    // The start path is a file here, so the dialog has to open in the folder that holds it.
    // Neither this file nor file.json may appear in the list.
    const auto start = dir.write("engine.json", "{}");
    SaveConfigDialog dialog;
    dialog.open(start.string(), "engine.json");
    EXPECT_EQ(dialog.currentDirectory, dir.path());
    ASSERT_EQ(dialog.directories.size(), 2u);
    EXPECT_EQ(dialog.directories[0].name, "Alpha");
    EXPECT_EQ(dialog.directories[1].name, "beta");
    dialog.enterFolder(dialog.directories[1].path);
    EXPECT_EQ(dialog.currentDirectory, dir.path() / "beta");
    EXPECT_TRUE(dialog.directories.empty());
}

TEST(SaveConfigDialog, AnExistingFileAsksBeforeSaving) {
    TempFolder dir;
    dir.write("engine.json", "{}");
    SaveConfigDialog dialog;
    std::vector<std::string> saved;
    dialog.onSave = [&](const std::string& path) { saved.push_back(path); };

    dialog.open(dir.path().string(), "engine.json");
    EXPECT_TRUE(dialog.wouldOverwrite());
    // With the file present, save raises the question and returns without calling onSave. The
    // answer decides what follows: false goes back to editing with name and folder kept, true
    // delivers the path and closes.
    dialog.save();
    EXPECT_TRUE(dialog.confirmOverwrite);
    EXPECT_TRUE(saved.empty());
    dialog.confirmOverwriteAnswer(false);  // keep: back to editing
    EXPECT_FALSE(dialog.confirmOverwrite);
    EXPECT_TRUE(dialog.isOpen);
    EXPECT_EQ(dialog.fileNameText(), "engine.json");
    EXPECT_EQ(dialog.currentDirectory, dir.path());

    // The refused question left nothing behind, so saving again asks afresh, and the single entry
    // in saved shows the callback ran once.
    dialog.save();
    dialog.confirmOverwriteAnswer(true);
    EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "engine.json").string()});
    EXPECT_EQ(dialog.resultPath, saved.front());
    EXPECT_FALSE(dialog.isOpen);
}

TEST(SaveConfigDialog, NewNameSavesAtOnceAndInvalidNameIsRefused) {
    TempFolder dir;
    SaveConfigDialog dialog;
    std::vector<std::string> saved;
    dialog.onSave = [&](const std::string& path) { saved.push_back(path); };
    dialog.open(dir.path().string(), "a?b");
    // The question mark makes the name invalid, so save sets the message and keeps the dialog
    // open. The same open dialog then accepts a corrected name.
    dialog.save();
    EXPECT_EQ(dialog.errorText, "Invalid filename");
    EXPECT_TRUE(dialog.isOpen);
    dialog.setFileName("fresh");
    dialog.save();
    EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "fresh.json").string()});
    EXPECT_FALSE(dialog.isOpen);
    EXPECT_FALSE(fs::exists(dir.path() / "fresh.json"));  // writing is the owner's job
}

TEST(SaveConfigDialog, ThrowingSaveCallbackKeepsTheDialogOpenWithTheReason) {
    TempFolder dir;
    SaveConfigDialog dialog;
    // save has to catch what the callback throws and show its text. An exception let through would
    // leave the frame being drawn half finished.
    dialog.onSave = [](const std::string&) { throw std::runtime_error("read-only"); };
    dialog.open(dir.path().string(), "engine");
    EXPECT_NO_THROW(dialog.save());
    EXPECT_TRUE(dialog.isOpen);
    EXPECT_EQ(dialog.errorText, "read-only");
}

TEST(SaveConfigDialog, ListingFailureIsShownUnderTheName) {
    TempFolder dir;
    const auto gone = dir.folder("gone");
    SaveConfigDialog dialog;
    dialog.open(gone.string(), "engine");
    // Removed after opening, so the dialog holds a folder that was there a moment ago and the
    // refresh has to fail. The folder is empty, which fs::remove needs.
    fs::remove(gone);
    dialog.refreshDirectoryList();
    // rfind with position 0 is a starts-with test; the system's own wording after the prefix is
    // left open.
    EXPECT_EQ(dialog.errorText.rfind("Error reading directory: ", 0), 0u) << dialog.errorText;
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    EXPECT_NO_THROW(clicker.frames(3));
}

TEST(SaveConfigDialog, RendersUserTextAsTextAtARootAndWithAnError) {
    TempFolder dir;
    // A percent sign would be taken as a format if the name were passed as one, and ImGui hides
    // what follows "##" in a label. Both have to reach the screen as typed.
    dir.folder("%s%n##x");
    dir.folder("%s%n##y");  // same visible text up to the "##"
    SaveConfigDialog dialog;
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    dialog.open(dir.path().string(), "%n%s##");
    clicker.frames(1);
    const std::string text = velmok::test::renderedText(gui, [&] { dialog.render(); });
    for (const char* shown : {"[DIR] %s%n##x", "[DIR] %s%n##y", "(.json)"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
    // The root is its own parent, so the parent row has nowhere higher to go.
    dialog.open("/", "");
    EXPECT_EQ(dialog.currentDirectory, fs::path("/"));
    clicker.frames(2);
    dialog.errorText = "%s%s%n";
    clicker.frames(2);
    EXPECT_TRUE(dialog.isOpen);
}

// Fixture for the tests that press buttons, rows and keys. It starts with an existing engine.json,
// and the saved paths collect in one vector. The clicker is built from gui, so gui has to be
// declared before it.
class SaveDialogClicks : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("engine.json", "{}");
        dialog.onSave = [this](const std::string& path) { saved.push_back(path); };
    }
    // Counts from the right end of the dialog's last line: 0 is "Cancel" and 1 is "Save", which
    // reads "Open" while a folder is selected.
    ImVec2 saveDialogButton(int fromRight) const {
        return velmok::test::lastLineButtonFromRight(dialog.title.c_str(), fromRight, 120.0f);
    }
    ImVec2 questionButton(int fromLeft) const {
        return velmok::test::lastLineButtonFromLeft(SaveConfigDialog::kOverwriteTitle, fromLeft, 120.0f);
    }
    // Finds the list by the start of its name, as ImGui adds an id to a child window's name. It
    // throws when the list has not been drawn, so a test stops with a reason instead of clicking
    // at a meaningless point.
    ImGuiWindow* folderList() const {
        const std::string prefix = dialog.title + "/DirectoryList";
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::string(window->Name).rfind(prefix, 0) == 0) return window;
        }
        throw std::runtime_error("no folder list drawn");
    }
    // Centre of the folder list's `row`-th row (0 is the parent row).
    ImVec2 folderRow(int row) const {
        const ImGuiWindow* list = folderList();
        const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
        // The half row puts the point in the middle: row 1 lies 1.5 row heights below the first
        // line's top.
        return ImVec2(list->DC.CursorStartPos.x + 20.0f,
                      list->DC.CursorStartPos.y + (static_cast<float>(row) + 0.5f) * rowHeight);
    }
    // A point in the name field, on the line under the list and its separator.
    ImVec2 nameField() const {
        const ImGuiWindow* list = folderList();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        // From the bottom of the list down: one item spacing, the one-pixel separator, another
        // spacing, then half the height of the field.
        return ImVec2(list->Pos.x + 0.6f * list->Size.x,
                      list->Pos.y + list->Size.y + 2.0f * spacing + 1.0f + 0.5f * ImGui::GetFrameHeight());
    }

    TempFolder dir;
    SaveConfigDialog dialog;
    std::vector<std::string> saved;
    HeadlessImGui gui;
    HeadlessClicker clicker{gui, [this] { dialog.render(); }};
};

TEST_F(SaveDialogClicks, SaveOverAnExistingFileAsksAndCancelKeepsTheDialog) {
    dialog.open(dir.path().string(), "engine.json");
    clicker.frames(2);
    clicker.click(saveDialogButton(1));
    ASSERT_TRUE(dialog.confirmOverwrite);
    // The question has to be drawn before the position of its buttons can be worked out.
    clicker.frames(2);
    clicker.click(questionButton(1));  // "Cancel" in the question
    EXPECT_FALSE(dialog.confirmOverwrite);
    EXPECT_TRUE(dialog.isOpen);
    EXPECT_TRUE(saved.empty());
    clicker.frames(2);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);  // the save dialog alone

    clicker.click(saveDialogButton(1));
    clicker.frames(2);
    clicker.click(questionButton(0));  // "Overwrite"
    EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "engine.json").string()});
    EXPECT_FALSE(dialog.isOpen);
    clicker.frames(1);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

// As the dialog opens its name field has the keyboard: what is typed
// replaces the proposal and Enter saves under it. Save As and Export are
// this one dialog under two titles.
TEST_F(SaveDialogClicks, TheNameTakesTheKeyboardAsTheDialogOpens) {
    for (const char* title : {"Save Configuration As", "Export Results"}) {
        SCOPED_TRACE(title);
        // The vector is shared by both rounds, so it is emptied for the comparison with a single
        // path to hold.
        saved.clear();
        dialog.title = title;
        dialog.open(dir.path().string(), "proposed_name");
        clicker.frames(2);
        // The characters are queued and reach the field in the next frame. They replace the
        // proposal, which has to be selected as the field takes the keyboard.
        for (const char c : std::string("typed")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        clicker.frames(1);
        EXPECT_EQ(dialog.fileNameText(), "typed");
        gui.pressKey(GLFW_KEY_ENTER, [this] { dialog.render(); });
        EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "typed.json").string()});
        EXPECT_FALSE(dialog.isOpen);
        // Draws the closed dialog once, so its popup is gone before the next round changes the
        // title.
        clicker.frames(1);
    }
}

TEST_F(SaveDialogClicks, SaveWithANewNameAndCancel) {
    dialog.open(dir.path().string(), "new_engine");
    clicker.frames(2);
    clicker.click(saveDialogButton(1));
    EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "new_engine.json").string()});
    EXPECT_FALSE(dialog.isOpen);

    dialog.open("", "");  // blank name: "Save" is disabled
    clicker.frames(2);
    // A click on the disabled button must do nothing; the one after it on "Cancel" closes without
    // a second save.
    clicker.click(saveDialogButton(1));
    EXPECT_TRUE(dialog.isOpen);
    clicker.click(saveDialogButton(0));
    EXPECT_FALSE(dialog.isOpen);
    EXPECT_EQ(saved.size(), 1u);
}

// A folder is entered without a double click: a click selects it, then Enter,
// the button (reading "Open" meanwhile) or a second click enters it. A click
// into the name gives Enter back to saving.
TEST_F(SaveDialogClicks, AFolderIsEnteredByEnterByTheButtonOrByASecondClick) {
    dir.folder("inner");
    const fs::path inner = dir.path() / "inner";
    // Longer apart than any double click.
    const auto apart = [this] {
        // Double-click time divided by frame time, plus ten frames to spare. With ImGui's defaults
        // of 0.30 s and 1/60 s that is about 28 frames.
        clicker.frames(static_cast<int>(ImGui::GetIO().MouseDoubleClickTime / ImGui::GetIO().DeltaTime) + 10);
    };
    for (const char* how : {"Enter", "the button", "a second click"}) {
        SCOPED_TRACE(how);
        dialog.open(dir.path().string(), "engine.json");
        clicker.frames(2);
        // Row 0 is the parent and "inner" is the one folder, so it is row 1.
        clicker.click(folderRow(1));
        EXPECT_EQ(dialog.currentDirectory, dir.path()) << "one click only selects";
        apart();
        if (std::string(how) == "Enter") {
            gui.pressKey(GLFW_KEY_ENTER, [this] { dialog.render(); });
        } else if (std::string(how) == "the button") {
            clicker.click(saveDialogButton(1));
        } else {
            clicker.click(folderRow(1));
        }
        EXPECT_EQ(dialog.currentDirectory, inner);
        EXPECT_TRUE(dialog.isOpen);
        // engine.json exists, so if Enter or the button had saved instead of entering the folder,
        // the question would be up.
        EXPECT_FALSE(dialog.confirmOverwrite);
        EXPECT_TRUE(saved.empty());
        dialog.cancel();
        clicker.frames(2);
    }

    dialog.open(dir.path().string(), "fresh");
    // The last round ended with a click on this same row. Without the wait the next click could
    // count as its double click and enter the folder.
    apart();
    clicker.click(folderRow(1));
    apart();
    clicker.click(nameField());
    gui.pressKey(GLFW_KEY_ENTER, [this] { dialog.render(); });
    EXPECT_EQ(saved, std::vector<std::string>{(dir.path() / "fresh.json").string()});
}

}  // namespace
