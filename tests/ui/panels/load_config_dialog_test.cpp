/*
 * Checks the configuration file dialog by calling its methods and reading its fields, and through
 * a headless ImGui where the drawn text or the buttons matter. Opening a folder fills the file
 * list; a file chosen there has to pass a plausibility check before it gets a preview and can be
 * loaded, and load() hands its path to the onLoad callback. Rows are numbers into the current
 * list, so they have to be looked up again after a change of folder. The files, pipes and links
 * are real ones, made in a temporary folder by the tests that need them.
 */
#include "ui/panels/load_config_dialog.hpp"

#include "panel_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using velmok::test::HeadlessClicker;
using velmok::test::HeadlessImGui;
using velmok::test::TempFolder;
using velmok::ui::dialogs::LoadConfigDialog;

constexpr const char* kTitle = "Load Configuration";

std::vector<std::string> listedNames(const LoadConfigDialog& dialog) {
    std::vector<std::string> names;
    for (const auto& entry : dialog.files) names.push_back(entry.name);
    return names;
}

// Returns -1 for a name that is not listed, the same value the dialog uses for no selection. Rows
// are looked up by name because their numbers follow from the sorting.
int indexOf(const LoadConfigDialog& dialog, const std::string& name) {
    for (std::size_t i = 0; i < dialog.files.size(); ++i) {
        if (dialog.files[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

TEST(LoadConfigDialog, SizeTexts) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},           {1023, "1023 B"},      {1024, "1 KB"},
        {1048575, "1023 KB"}, {1048576, "1 MB"},     {5u * 1048576u + 1, "5 MB"},
    };
    // Sizes are cut down to whole units, not rounded: 1048575 / 1024 is just under 1024 and gives
    // "1023 KB", and one byte past 5 MiB still gives "5 MB".
    for (const auto& [bytes, text] : cases) EXPECT_EQ(LoadConfigDialog::fileSizeText(bytes), text) << bytes;
}

TEST(LoadConfigDialog, ListsFoldersFirstThenJsonFilesInByteOrder) {
    TempFolder dir;
    dir.folder("b");
    dir.folder("A");
    dir.write("a.json", "{}");
    dir.write("B.json", std::string(1024, ' '));
    dir.write("engine.JSON", "{}");
    dir.write("engine.json.bak", "{}");
    dir.write("notes.txt", "");
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());
    // Capitals sort before small letters (A is 65, b is 98) within the folders and within the
    // files. engine.JSON is left out because the suffix has to match in case too, and
    // engine.json.bak because .json is not at its end.
    EXPECT_EQ(listedNames(dialog), (std::vector<std::string>{"A", "b", "B.json", "a.json"}));
    EXPECT_TRUE(dialog.files[0].isDirectory);
    EXPECT_EQ(dialog.files[0].sizeText, "");
    EXPECT_EQ(dialog.files[2].sizeText, "1 KB");
    EXPECT_TRUE(dialog.errorText.empty());
}

TEST(LoadConfigDialog, OpeningOnAFileShowsItsFolderAndEmptyStartKeepsTheLastFolder) {
    TempFolder dir;
    const auto sub = dir.folder("sub");
    const auto file = dir.write("sub/engine.json", "{}");
    LoadConfigDialog dialog;
    dialog.open(file.string());
    EXPECT_EQ(dialog.currentDirectory, sub);
    dialog.selectFile(0);
    dialog.load();
    // An empty start goes back to the folder shown last, with its list filled and the selection
    // dropped; the missing path below falls back to that folder as well.
    dialog.open("");
    EXPECT_EQ(dialog.currentDirectory, sub);
    EXPECT_EQ(dialog.selectedIndex, -1);
    EXPECT_EQ(dialog.files.size(), 1u);
    dialog.open((dir.path() / "missing").string());
    EXPECT_EQ(dialog.currentDirectory, sub);
}

TEST(LoadConfigDialog, PlausibilityCheckMessages) {
    TempFolder dir;
    const auto good = dir.write("good.json", "{\"broken\": ");
    const auto braceOnLineTwo = dir.write("second.json", "\n \r\n{}\n");
    const auto wordsFirst = dir.write("words.json", "\nengine\n{}\n");
    const auto text = dir.write("engine.txt", "{}");
    // A folder with the .json suffix cannot be refused for its name, so the message has to come
    // from its type.
    const auto folder = dir.folder("folder.json");
    struct Case {
        fs::path path;
        bool valid;
        const char* error;
    };
    const Case cases[] = {
        {good, true, ""},  // starts like JSON; whether it parses is the loader's business
        {braceOnLineTwo, true, ""},  // blank lines before the object, as the loader reads it
        {wordsFirst, false, "File does not appear to be valid JSON"},
        {text, false, "File must be a .json file"},
        {dir.path() / "absent.json", false, "File does not exist"},
        {folder, false, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        LoadConfigDialog dialog;
        EXPECT_EQ(dialog.isValidConfigFile(c.path), c.valid);
        EXPECT_EQ(dialog.errorText, c.error);
    }
}

TEST(LoadConfigDialog, LongFirstLinesAreJudgedByABoundedPrefix) {
    TempFolder dir;
    // A minified file is one long line; a brace beyond the prefix is not looked for.
    const auto minified = dir.write("minified.json", "{" + std::string(300000, ' ') + "}");
    // The blanks fill the prefix exactly, so the brace is the first byte outside it.
    const auto late = dir.write(
        "late.json", std::string(LoadConfigDialog::kCheckPrefixBytes, ' ') + "{}");
    LoadConfigDialog dialog;
    EXPECT_TRUE(dialog.isValidConfigFile(minified));
    EXPECT_FALSE(dialog.isValidConfigFile(late));
    EXPECT_EQ(dialog.errorText, "File does not appear to be valid JSON");
}

TEST(LoadConfigDialog, PreviewShowsAtMostFiveHundredBytes) {
    TempFolder dir;
    // One brace and 499 letters make 500 bytes, shown whole; with 500 letters it is 501, and the
    // preview is cut to 500 and marked.
    const std::string exact = "{" + std::string(499, 'x');
    const std::string longer = "{" + std::string(500, 'y');
    const std::string huge = "{" + std::string(3 * 1048576, 'z');
    dir.write("exact.json", exact);
    dir.write("longer.json", longer);
    dir.write("huge.json", huge);
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());

    dialog.selectFile(indexOf(dialog, "exact.json"));
    EXPECT_EQ(dialog.previewText, exact);
    dialog.selectFile(indexOf(dialog, "longer.json"));
    EXPECT_EQ(dialog.previewText, longer.substr(0, 500) + "\n\n... (truncated)");
    dialog.selectFile(indexOf(dialog, "huge.json"));
    EXPECT_EQ(dialog.previewText, huge.substr(0, 500) + "\n\n... (truncated)");
    EXPECT_TRUE(dialog.canLoad());
    EXPECT_EQ(dialog.selectedPath, (dir.path() / "huge.json").string());
}

TEST(LoadConfigDialog, RefusedFileDisablesLoadUntilAGoodOneIsSelected) {
    TempFolder dir;
    // The brace on the second line does not help, since the first text that is not blank decides.
    dir.write("bad.json", "engine\n{}");
    dir.write("good.json", "{}");
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());
    dialog.selectFile(indexOf(dialog, "bad.json"));
    EXPECT_EQ(dialog.errorText, "File does not appear to be valid JSON");
    EXPECT_TRUE(dialog.previewText.empty());
    EXPECT_FALSE(dialog.canLoad());
    dialog.selectFile(indexOf(dialog, "good.json"));
    EXPECT_TRUE(dialog.canLoad());
}

TEST(LoadConfigDialog, NavigationByRowsAndParent) {
    TempFolder dir;
    dir.folder("inner");
    dir.write("inner/x.json", "{}");
    dir.write("top.json", "{}");
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());
    dialog.selectFile(indexOf(dialog, "top.json"));
    dialog.selectFile(indexOf(dialog, "inner"));  // a folder is not selectable
    EXPECT_EQ(dialog.selectedIndex, indexOf(dialog, "top.json"));

    dialog.activateRow(indexOf(dialog, "inner"));
    EXPECT_EQ(dialog.currentDirectory, dir.path() / "inner");
    EXPECT_EQ(listedNames(dialog), std::vector<std::string>{"x.json"});
    // Row numbers belong to the old folder's list, so entering a folder drops the selection and
    // its preview.
    EXPECT_EQ(dialog.selectedIndex, -1);
    EXPECT_TRUE(dialog.previewText.empty());

    dialog.enterFolder(dialog.currentDirectory.parent_path());
    EXPECT_EQ(dialog.currentDirectory, dir.path());
    dialog.enterFolder(dir.path() / "top.json");  // not a folder: nothing happens
    EXPECT_EQ(dialog.currentDirectory, dir.path());
}

// A folder is entered without a double click: selected by a click, then
// Enter (or "Open"), or a second click on it; Enter on a file loads it.
TEST(LoadConfigDialog, AFolderIsEnteredByEnterOpenOrASecondClick) {
    TempFolder dir;
    dir.folder("inner");
    dir.write("inner/x.json", "{}");
    dir.write("top.json", "{}");
    LoadConfigDialog dialog;
    std::vector<std::string> loaded;
    dialog.onLoad = [&](const std::string& path) { loaded.push_back(path); };
    dialog.open(dir.path().string());

    dialog.clickRow(indexOf(dialog, "inner"));
    EXPECT_EQ(dialog.currentDirectory, dir.path()) << "one click only selects";
    // selectedPath is kept for files; a selected folder is known through folderSelected(), and
    // confirm() then enters it instead of loading.
    EXPECT_TRUE(dialog.folderSelected());
    EXPECT_TRUE(dialog.selectedPath.empty());
    dialog.confirm();
    EXPECT_EQ(dialog.currentDirectory, dir.path() / "inner");

    dialog.enterFolder(dir.path());
    dialog.clickRow(indexOf(dialog, "inner"));
    // The second click falls on the row already selected and enters the folder, with no ImGui
    // frame drawn in between.
    dialog.clickRow(indexOf(dialog, "inner"));
    EXPECT_EQ(dialog.currentDirectory, dir.path() / "inner");

    dialog.enterFolder(dir.path());
    dialog.clickRow(indexOf(dialog, "top.json"));
    EXPECT_FALSE(dialog.folderSelected());
    // For a file the same confirm() calls onLoad with the full path, and the recorded list shows a
    // single call in the whole test.
    dialog.confirm();
    EXPECT_EQ(loaded, std::vector<std::string>{(dir.path() / "top.json").string()});
}

// A selected folder is previewed as what it is: its name, and no size.
TEST(LoadConfigDialog, ASelectedFolderIsPreviewedAsAFolderWithoutASize) {
    TempFolder dir;
    dir.folder("cfg");
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());
    dialog.clickRow(indexOf(dialog, "cfg"));
    ASSERT_TRUE(dialog.folderSelected());
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    clicker.frames(2);
    const std::string text = velmok::test::renderedText(gui, [&] { dialog.render(); });
    EXPECT_NE(text.find("Folder: cfg"), std::string::npos) << text;
    EXPECT_EQ(text.find("File: cfg"), std::string::npos) << text;
    EXPECT_EQ(text.find("Size:"), std::string::npos) << text;
}

TEST(LoadConfigDialog, DoubleClickOnAFileLoadsIt) {
    TempFolder dir;
    dir.write("engine.json", "{}");
    LoadConfigDialog dialog;
    std::vector<std::string> loaded;
    dialog.onLoad = [&](const std::string& path) { loaded.push_back(path); };
    dialog.open(dir.path().string());
    dialog.activateRow(0);
    EXPECT_EQ(loaded, std::vector<std::string>{(dir.path() / "engine.json").string()});
    EXPECT_FALSE(dialog.isOpen);
}

TEST(LoadConfigDialog, ListingFailureIsKeptAndShown) {
    TempFolder dir;
    const auto gone = dir.folder("gone");
    LoadConfigDialog dialog;
    dialog.open(gone.string());
    // The folder has to vanish after open(), because open() itself turns away from a missing path,
    // as the test of the empty start shows.
    fs::remove(gone);
    dialog.refreshFileList();
    // rfind(prefix, 0) matches at the start alone; the rest of the message is left open since it
    // may differ between systems.
    EXPECT_EQ(dialog.errorText.rfind("Error reading directory: ", 0), 0u) << dialog.errorText;
    EXPECT_TRUE(dialog.files.empty());

    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    clicker.frames(2);
    const std::string text = velmok::test::renderedText(gui, [&] { dialog.render(); });
    EXPECT_NE(text.find("Error reading directory:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Select a file to preview"), std::string::npos);
}

// A pipe, a device or a loop of links among the configurations is marked and
// the listing goes on to the files after it; choosing one says why it cannot
// be loaded, as does a file past the size limit.
TEST(LoadConfigDialog, EntriesThatAreNotFilesAreMarkedAndTheRestStillListed) {
    TempFolder dir;
    dir.write("a.json", "{}");
    // Opening a pipe for reading normally waits for a writer, so a dialog that opened this one to
    // look inside could hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "b.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.path() / "c.json");
    fs::create_symlink(dir.path() / "d.json", dir.path() / "d.json");  // a link to itself
    const auto huge = dir.write("e.json", "{}");
    // This makes it 16777217 bytes, one past the limit. It still begins with a brace, so its size
    // is the reason for the refusal.
    fs::resize_file(huge, 16u * 1024u * 1024u + 1u);
    dir.write("z.json", "{}");
    LoadConfigDialog dialog;
    dialog.open(dir.path().string());
    // Entries that cannot be loaded are marked in their own rows and do not count as an error of
    // the listing.
    EXPECT_TRUE(dialog.errorText.empty()) << dialog.errorText;
    ASSERT_EQ(listedNames(dialog), (std::vector<std::string>{"a.json", "b.json", "c.json", "d.json", "e.json",
                                                             "z.json"}));
    EXPECT_EQ(dialog.files[1].sizeText, "a named pipe, not a file");
    EXPECT_EQ(dialog.files[2].sizeText, "a character device, not a file");
    EXPECT_EQ(dialog.files[3].sizeText.rfind("cannot be examined: ", 0), 0u) << dialog.files[3].sizeText;
    EXPECT_EQ(dialog.files[5].sizeText, "2 B");
    const std::pair<int, const char*> refused[] = {
        {1, "Not a regular file"},
        {2, "Not a regular file"},
        {4, "File is larger than the 16 MiB limit for files VELMOK reads"},
    };
    for (const auto& [row, why] : refused) {
        dialog.selectFile(row);
        EXPECT_EQ(dialog.errorText, why) << row;
        EXPECT_TRUE(dialog.previewText.empty());
    }
}

TEST(LoadConfigDialog, RootFolderHasNoParentRow) {
    LoadConfigDialog dialog;
    dialog.open("/");
    // The parent of "/" is "/" itself, so a way up would lead nowhere. The check below is that
    // three frames of this folder are drawn without an exception.
    EXPECT_EQ(dialog.currentDirectory, fs::path("/"));
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    EXPECT_NO_THROW(clicker.frames(3));
}

TEST(LoadConfigDialog, RendersEveryStateWithUserTextAsText) {
    TempFolder dir;
    // Names and contents that would misbehave as format strings or ID labels.
    dir.folder("%s%n##dir");
    // The content begins with a brace, so the file passes the check and its preview is drawn.
    dir.write("%n%s##.json", "{ \"name\": \"%s%s%s%n\" }");
    dir.write("bad.json", "no brace\n{}");
    const auto empty = dir.folder("empty");
    LoadConfigDialog dialog;
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });

    // The states follow one another in a single dialog: an empty folder, a filled one without a
    // selection, a preview, and a refused file.
    dialog.open(empty.string());
    clicker.frames(2);
    dialog.open(dir.path().string());
    clicker.frames(2);
    dialog.selectFile(indexOf(dialog, "%n%s##.json"));
    ASSERT_FALSE(dialog.previewText.empty());
    clicker.frames(1);
    const std::string text = velmok::test::renderedText(gui, [&] { dialog.render(); });
    // ImGui hides the part of a label from ## on, so finding ##dir and ##.json shows that the
    // names are drawn whole.
    for (const char* shown : {"[DIR] %s%n##dir", "[FILE] %n%s##.json", "File: %n%s##.json", "%s%s%s%n"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
    dialog.selectFile(indexOf(dialog, "bad.json"));
    ASSERT_FALSE(dialog.errorText.empty());
    clicker.frames(2);
    EXPECT_TRUE(dialog.isOpen);
}

TEST(LoadConfigDialog, LoadAndCancelButtons) {
    TempFolder dir;
    dir.write("engine.json", "{}");
    LoadConfigDialog dialog;
    std::vector<std::string> loaded;
    HeadlessImGui gui;
    HeadlessClicker clicker(gui, [&] { dialog.render(); });
    // Buttons count from the right, so 0 is Cancel and 1 is Load. The place is worked out again
    // for each click, from the window as it then stands.
    const auto loadButton = [] { return velmok::test::lastLineButtonFromRight(kTitle, 1, 120.0f); };
    const auto cancelButton = [] { return velmok::test::lastLineButtonFromRight(kTitle, 0, 120.0f); };

    dialog.onLoad = [&](const std::string& path) { loaded.push_back(path); };
    dialog.open(dir.path().string());
    clicker.frames(2);
    clicker.click(loadButton());  // nothing selected: disabled
    EXPECT_TRUE(dialog.isOpen);
    EXPECT_TRUE(loaded.empty());

    dialog.selectFile(0);
    // A frame has to pass for the button to be drawn enabled before it is clicked.
    clicker.frames(1);
    clicker.click(loadButton());
    EXPECT_EQ(loaded, std::vector<std::string>{(dir.path() / "engine.json").string()});
    EXPECT_FALSE(dialog.isOpen);
    EXPECT_TRUE(dialog.selectedPath.empty());
    clicker.frames(2);
    // A cleared isOpen alone would not be enough: a modal popup left on ImGui's own stack would go
    // on blocking the windows behind it.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    dialog.open("");
    clicker.frames(2);
    dialog.selectFile(0);
    clicker.click(cancelButton());
    EXPECT_FALSE(dialog.isOpen);
    // Still the one path from before: Cancel closes without calling onLoad.
    EXPECT_EQ(loaded.size(), 1u);
}

TEST(LoadConfigDialog, ThrowingLoadCallbackKeepsTheDialogOpenWithTheReason) {
    TempFolder dir;
    dir.write("engine.json", "{}");
    LoadConfigDialog dialog;
    dialog.onLoad = [](const std::string&) { throw std::runtime_error("disk on fire"); };
    dialog.open(dir.path().string());
    dialog.selectFile(0);
    // load() catches what the callback throws and keeps its message, so the dialog stays open and
    // another file can be chosen.
    EXPECT_NO_THROW(dialog.load());
    EXPECT_TRUE(dialog.isOpen);
    EXPECT_EQ(dialog.errorText, "disk on fire");
}

}  // namespace
