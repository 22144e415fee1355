/*
 * Shows a modal file browser that lists folders and .json files, previews the chosen file and
 * hands its path to onLoad. render draws the panes and turns clicks, buttons and keys into calls:
 * clickRow selects, activateRow enters a folder or loads a file, and confirm does either for the
 * present selection. Entering a folder goes through refreshFileList, which replaces files and
 * drops the selection, since selectedIndex is only a position in that list. A chosen file must
 * pass isValidConfigFile before readPreview runs. Reasons for a refusal or a failed read go to
 * errorText, which the preview pane shows in place of the text.
 */
#include "ui/panels/load_config_dialog.hpp"

#include "ui/shell/readable_colour.hpp"

#include "ui/layout/layout.hpp"
#include "ui/panels/folder_navigation.hpp"
#include "ui/panels/user_text_widgets.hpp"
#include "ui/shell/imgui_compat.hpp"
#include "utils/io/regular_file.hpp"

#include <imgui.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>

namespace velmok::ui::dialogs {

namespace fs = std::filesystem;

namespace {

// Room the two panes leave under them: the cell's bottom padding, the
// separator and the line with the buttons, as tall as the style makes them.
float bottomReserve() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return style.CellPadding.y + layout::heightOfRowsBelow(style, {1.0f, ImGui::GetFrameHeight()});
}

constexpr const char* kTitle = "Load Configuration";
constexpr const char* kParentRow = ".. (Parent Directory)";
constexpr const char* kDirectoryError = "Error reading directory: ";
constexpr const char* kNotJson = "File must be a .json file";
constexpr const char* kMissing = "File does not exist";
constexpr const char* kNotRegular = "Not a regular file";
constexpr const char* kCannotOpen = "Cannot open file";
constexpr const char* kNoBrace = "File does not appear to be valid JSON";
constexpr const char* kReadError = "Error reading file: ";
constexpr const char* kUnknownError = "unknown error";
constexpr const char* kUnexaminable = "cannot be examined: ";
constexpr const char* kNotAFileMark = ", not a file";

const ImVec4 kNameColour(0.8f, 0.8f, 1.0f, 1.0f);
const ImVec4 kErrorColour(1.0f, 0.3f, 0.3f, 1.0f);
const ImVec4 kPreviewColour(0.5f, 1.0f, 0.5f, 1.0f);
constexpr float kButtonWidth = 120.0f;

// Reads at most `limit` bytes from the start of an open stream.
std::string readPrefix(std::ifstream& in, std::size_t limit) {
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    // gcount is what was really read: a 10-byte file with a limit of 100 gives a string of 10, not
    // 100 padded with NULs.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

LoadConfigDialog::LoadConfigDialog() : currentDirectory(workingDirectoryOrDot()) {}

std::string LoadConfigDialog::fileSizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // Whole division rounds down: 2047 bytes show as "1 KB" and 1048575 as "1023 KB".
    if (bytes < 1048576) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes / 1048576) + " MB";
}

void LoadConfigDialog::open(const std::string& startPath) {
    isOpen = true;
    selectedPath.clear();
    previewText.clear();
    errorText.clear();
    selectedIndex = -1;
    // An empty start path, or one that does not exist, keeps the folder of the last visit. The
    // folder must be set before the refresh, which lists currentDirectory.
    currentDirectory = folderForStartPath(startPath, currentDirectory);
    refreshFileList();
}

void LoadConfigDialog::refreshFileList() {
    files.clear();
    selectedIndex = -1;
    selectedPath.clear();
    previewText.clear();
    errorText.clear();

    std::error_code ec;
    // The error_code forms of the constructor and increment report through ec instead of throwing,
    // and a failure ends the loop with the entries read so far kept.
    for (fs::directory_iterator it(currentDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryEc;
        const fs::file_status status = entry.status(entryEc);  // follows links
        // A dangling link or an entry removed meanwhile is no longer there to list.
        if (status.type() == fs::file_type::not_found) continue;
        FileEntry listed;
        listed.name = entry.path().filename().string();
        listed.path = entry.path();
        // One entry that cannot be examined, or is not a file, is marked and
        // the listing goes on to the entries after it.
        if (!entryEc && fs::is_directory(status)) {
            listed.isDirectory = true;
        } else if (entry.path().extension() != ".json") {
            // The match is exact: "a.JSON" is left out, and so is a file named just ".json", whose
            // extension is empty.
            continue;
        } else if (entryEc) {
            listed.sizeText = kUnexaminable + entryEc.message();
        } else if (!fs::is_regular_file(status)) {
            listed.sizeText = utils::io::nonRegularKind(listed.path.string()) + kNotAFileMark;
        } else {
            const std::uintmax_t size = entry.file_size(entryEc);
            // The file can vanish between the status above and this size query; it is then left
            // out like the dangling link.
            if (entryEc == std::errc::no_such_file_or_directory) continue;
            listed.size = size;
            listed.sizeText = entryEc ? kUnexaminable + entryEc.message() : fileSizeText(size);
        }
        files.push_back(std::move(listed));
    }
    if (ec) {
        errorText = kDirectoryError + ec.message();
        return;  // what was read stays, unsorted
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        if (a.isDirectory != b.isDirectory) return a.isDirectory;
        return a.name < b.name;  // byte order: "B.json" before "a.json"
    });
}

bool LoadConfigDialog::isValidConfigFile(const fs::path& path) {
    const auto fail = [this](const char* message) {
        errorText = message;
        return false;
    };
    if (path.extension() != ".json") return fail(kNotJson);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return fail(kMissing);
    // Tested before the open below, since opening a pipe with no writer can block the interface.
    if (!fs::is_regular_file(status)) return fail(kNotRegular);
    // On failure file_size returns the largest value, which would pass for a file that is too
    // large, so ec must be looked at too; a size that cannot be read is left to the open below.
    if (fs::file_size(path, ec) > utils::io::kMaxReadBytes && !ec) {
        errorText = "File is " + utils::io::tooLargeReason();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(kCannotOpen);
    // Only a bounded prefix: a minified file is one line of any length.
    const std::string prefix = readPrefix(in, kCheckPrefixBytes);
    // JSON may begin with blank lines: the first line that holds anything
    // must open the object.
    const std::size_t start = std::min(prefix.find_first_not_of(" \t\r\n"), prefix.size());
    // Take a newline, two spaces, {"a":1} and a newline: start is 3, the next newline is at 10,
    // and 7 characters are taken. A prefix of blanks only has start at its size, which gives an
    // empty line and so a refusal.
    const std::string firstLine = prefix.substr(start, prefix.find('\n', start) - start);
    // A quick test only: the brace may stand anywhere in the line, so a byte order mark ahead of
    // it passes, and the rest of the syntax is not looked at.
    if (firstLine.find('{') == std::string::npos) return fail(kNoBrace);
    return true;
}

void LoadConfigDialog::readPreview(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorText = kCannotOpen;
        return;
    }
    try {
        // Only badbit throws. A file shorter than the request sets eofbit and failbit, which is no
        // error here.
        in.exceptions(std::ios::badbit);
        // One byte past the preview tells whether there is more.
        std::string text = readPrefix(in, kPreviewBytes + 1);
        // With a file of exactly kPreviewBytes the read returns that many and no note is added;
        // with one byte more, the extra is cut off again and the note appended.
        if (text.size() > kPreviewBytes) {
            text.resize(kPreviewBytes);
            text += kTruncatedNote;
        }
        previewText = std::move(text);
    } catch (const std::exception& e) {
        errorText = std::string(kReadError) + e.what();
    }
}

void LoadConfigDialog::selectFile(int index) {
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    if (files[static_cast<std::size_t>(index)].isDirectory) return;
    const fs::path path = files[static_cast<std::size_t>(index)].path;
    selectedIndex = index;
    selectedPath = path.string();
    previewText.clear();
    errorText.clear();
    // The row stays selected when the check fails, so the pane shows the file's name and size
    // above the reason.
    if (isValidConfigFile(path)) readPreview(path);
}

void LoadConfigDialog::activateRow(int index) {
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    // A copy, because entering the folder clears files while the call still holds the path by
    // reference.
    const FileEntry entry = files[static_cast<std::size_t>(index)];
    if (entry.isDirectory) {
        enterFolder(entry.path);
        return;
    }
    // Checked again even for a row already selected, since the file may have changed in the
    // meantime.
    if (isValidConfigFile(entry.path)) {
        selectedPath = entry.path.string();
        load();
    }
}

bool LoadConfigDialog::folderSelected() const {
    return selectedIndex >= 0 && selectedIndex < static_cast<int>(files.size()) &&
           files[static_cast<std::size_t>(selectedIndex)].isDirectory;
}

void LoadConfigDialog::clickRow(int index) {
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    if (!files[static_cast<std::size_t>(index)].isDirectory) {
        selectFile(index);
        return;
    }
    if (index == selectedIndex) {
        activateRow(index);
        return;
    }
    selectedIndex = index;
    // With a folder selected there is no file to load, so the path of an earlier file must go, or
    // the dialog would still name it as selected.
    selectedPath.clear();
    previewText.clear();
    errorText.clear();
}

void LoadConfigDialog::confirm() {
    // Enter reaches this even while the button is disabled, so both conditions are tested here as
    // well.
    if (folderSelected()) {
        activateRow(selectedIndex);
    } else if (canLoad()) {
        load();
    }
}

void LoadConfigDialog::enterFolder(const fs::path& folder) {
    // A folder removed since it was listed is ignored, and the present listing stays.
    if (!isExistingFolder(folder)) return;
    currentDirectory = folder;
    refreshFileList();
}

void LoadConfigDialog::load() {
    if (selectedPath.empty()) return;
    // A copy, so that the callback gets a steady path even if it changes this dialog's selection.
    const std::string path = selectedPath;
    if (onLoad) {
        // The owner reports its own failures; one that escapes keeps the dialog open.
        try {
            onLoad(path);
        } catch (const std::exception& e) {
            errorText = e.what();
            return;
        } catch (...) {
            errorText = kUnknownError;
            return;
        }
    }
    isOpen = false;
    selectedPath.clear();
    selectedIndex = -1;
}

// Leaves currentDirectory alone, so an open without a start path comes back to the same folder.
void LoadConfigDialog::cancel() {
    isOpen = false;
    selectedPath.clear();
    selectedIndex = -1;
}

void LoadConfigDialog::render() {
    if (!isOpen) return;
    if (!modal_.hold(kTitle)) {
        cancel();
        return;
    }
    ImGui::SetNextWindowSize(
        layout::fitToWorkArea(ImVec2(800.0f, 600.0f), ImGui::GetMainViewport()->WorkSize, ImGui::GetStyle()),
        ImGuiCond_FirstUseEver);
    if (!ImGui::BeginPopupModal(kTitle, &isOpen, ImGuiWindowFlags_NoCollapse)) return;

    if (auto target = panels::breadcrumbBar("Path: ", currentDirectory)) enterFolder(*target);
    ImGui::Separator();

    if (ImGui::BeginTable("LoadDialogLayout", 2, ImGuiTableFlags_Resizable)) {
        ImGui::TableSetupColumn("Files", ImGuiTableColumnFlags_WidthStretch, 0.6f);
        ImGui::TableSetupColumn("Preview", ImGuiTableColumnFlags_WidthStretch, 0.4f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        renderFileList();
        ImGui::TableSetColumnIndex(1);
        renderPreview();
        ImGui::EndTable();
    }
    ImGui::Separator();

    if (selectedPath.empty()) {
        ImGui::TextDisabled("No file selected");
    } else {
        ImGui::Text("Selected: %s", fs::path(selectedPath).filename().string().c_str());
    }
    ImGui::SameLine();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Right-aligns the two buttons: with the content edge at 792 and a spacing of 8, they start at
    // 792 - 240 - 8 = 544.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2.0f * kButtonWidth - spacing);
    const bool folder = folderSelected();
    ImGui::BeginDisabled(!folder && !canLoad());
    // The part from ### on alone forms the ID, so the button stays the same widget when its label
    // switches between Open and Load.
    const bool loadPressed = ImGui::Button(folder ? "Open###Load" : "Load###Load", ImVec2(kButtonWidth, 0.0f));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancelPressed = ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f));
    // While a text field has the keyboard, Enter belongs to it and must not load.
    const bool enterPressed = !ImGui::GetIO().WantTextInput && (compat::isKeyPressed(compat::kKeyEnter, false) ||
                                                                compat::isKeyPressed(compat::kKeyKeypadEnter, false));
    if (loadPressed || enterPressed) confirm();
    if (cancelPressed || panels::escapePressedInDialog()) cancel();

    // Loading or cancelling above only clears isOpen; the popup itself has to be closed here,
    // before EndPopup.
    if (isOpen) {
        modal_.drawn();
    } else {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void LoadConfigDialog::renderFileList() {
    ImGui::BeginChild("FileList", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - bottomReserve()), true);
    if (hasParentFolder(currentDirectory)) {
        if (ImGui::Selectable(kParentRow, false)) enterFolder(currentDirectory.parent_path());
    }
    // By index: a navigation replaces `files`, and later rows come from the new listing.
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const FileEntry& entry = files[static_cast<std::size_t>(i)];
        const std::string label = entry.isDirectory
                                      ? "[DIR] " + entry.name
                                      : "[FILE] " + entry.name + " (" + entry.sizeText + ")";
        const bool directory = entry.isDirectory;
        ImGui::PushID(i);
        const bool pressed =
            panels::userTextSelectable(label, i == selectedIndex, ImGuiSelectableFlags_AllowDoubleClick);
        ImGui::PopID();
        if (!pressed) continue;
        // A double click on a selected folder goes to clickRow, which opens it just as activateRow
        // would; other rows are activated directly.
        if (ImGui::IsMouseDoubleClicked(0) && !(directory && i == selectedIndex)) {
            activateRow(i);
        } else {
            clickRow(i);
        }
    }
    ImGui::EndChild();
}

void LoadConfigDialog::renderPreview() {
    ImGui::BeginChild("PreviewPanel", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - bottomReserve()),
                      true);
    const bool selected = selectedIndex >= 0 && selectedIndex < static_cast<int>(files.size());
    // The pane is a share of the dialog: its texts wrap where larger text
    // leaves them no room.
    ImGui::PushTextWrapPos(0.0f);
    if (selected) {
        const FileEntry& entry = files[static_cast<std::size_t>(selectedIndex)];
        // A folder has no size of its own to show.
        if (entry.isDirectory) {
            ImGui::TextColored(readableText(kNameColour), "Folder: %s", entry.name.c_str());
        } else {
            ImGui::TextColored(readableText(kNameColour), "File: %s", entry.name.c_str());
            ImGui::Text("Size: %s", entry.sizeText.c_str());
        }
        ImGui::Separator();
    }
    if (!errorText.empty()) {
        // Without a selection this is a listing failure: the folder may look
        // empty or short, and the reason belongs in view.
        ImGui::TextColored(readableText(kErrorColour), "Error:");
        panels::wrappedUserText(errorText);
    } else if (selected && !previewText.empty()) {
        ImGui::TextColored(readableText(kPreviewColour), "Preview:");
        ImGui::Separator();
        panels::wrappedUserText(previewText);
    } else if (!selected) {
        ImGui::TextDisabled("Select a file to preview");
    }
    // The wrap setting belongs to the child window, so it is popped before EndChild.
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
}

}  // namespace velmok::ui::dialogs
