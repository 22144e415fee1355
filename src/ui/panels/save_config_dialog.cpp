/*
 * Lets the user pick a folder and type a file name, then hands the full path to the onSave
 * callback. open() resets the state and reads the folder, and render() then draws one frame at a
 * time and turns clicks and keys into confirm(), cancel() or enterFolder(). confirm() opens the
 * selected folder if there is one and otherwise saves, going through the name check, the refusal
 * of non-regular targets and the overwrite question before finishSave() calls onSave.
 * selectedFolder is an index into directories, so refreshDirectoryList() resets it whenever it
 * rereads the list.
 */
#include "ui/panels/save_config_dialog.hpp"

#include "ui/shell/readable_colour.hpp"

#include "ui/layout/layout.hpp"
#include "ui/panels/folder_navigation.hpp"
#include "ui/panels/user_text_widgets.hpp"
#include "utils/io/regular_file.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace velmok::ui::dialogs {

namespace fs = std::filesystem;

namespace {

constexpr const char* kParentRow = ".. (Parent Directory)";
constexpr const char* kDirectoryError = "Error reading directory: ";
constexpr const char* kInvalidFilename = "Invalid filename";
constexpr const char* kOverwriteWarning = "Warning: File already exists and will be overwritten";
constexpr const char* kForbiddenCharacters = "<>:\"|?*";
constexpr const char* kWhitespace = " \t\n\v\f\r";
constexpr const char* kUnknownError = "unknown error";

const ImVec4 kErrorColour(1.0f, 0.3f, 0.3f, 1.0f);
const ImVec4 kPathColour(0.5f, 0.8f, 1.0f, 1.0f);
const ImVec4 kWarningColour(1.0f, 0.8f, 0.3f, 1.0f);
const ImVec4 kExistingNameColour(1.0f, 1.0f, 0.3f, 1.0f);
constexpr float kButtonWidth = 120.0f;
// The folder list never shrinks below this many rows; a window smaller than
// that scrolls instead.
constexpr float kMinimumListRows = 3.0f;

void colouredUserText(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, readableText(colour));
    panels::wrappedUserText(text);
    ImGui::PopStyleColor();
}

}  // namespace

SaveConfigDialog::SaveConfigDialog() : currentDirectory(workingDirectoryOrDot()) {}

// The previous currentDirectory is passed along with startPath, so it must not be reset first.
// errorText is cleared before the refresh, because the refresh may put a read error there that has
// to stay visible.
void SaveConfigDialog::open(const std::string& startPath, const std::string& proposedName) {
    isOpen = true;
    confirmOverwrite = false;
    resultPath.clear();
    errorText.clear();
    currentDirectory = folderForStartPath(startPath, currentDirectory);
    setFileName(proposedName);
    refreshDirectoryList();
}

void SaveConfigDialog::setFileName(const std::string& name) {
    // One byte is kept for the terminator. name[length] is the first byte dropped: if the cut
    // lands on the last byte of E2 82 AC, the loop steps back over AC and 82 and stops at E2, so
    // the whole character goes.
    std::size_t length = std::min(name.size(), kFileNameCapacity - 1);
    // Never keep half of a multi-byte character: back up to its first byte.
    if (length < name.size()) {
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0u) == 0x80u) --length;
    }
    // Clearing the whole buffer supplies the terminator and removes the tail of a longer earlier
    // name.
    fileName.fill('\0');
    std::copy_n(name.begin(), length, fileName.begin());
    nameSetOutside_ = true;
}

// Works without filesystem exceptions: a folder that can't be opened leaves ec set, the loop body
// never runs, and the error is reported below.
void SaveConfigDialog::refreshDirectoryList() {
    directories.clear();
    selectedFolder = -1;
    std::error_code ec;
    for (fs::directory_iterator it(currentDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryEc;
        const fs::file_status status = entry.status(entryEc);  // follows links
        // This test comes before the entryEc one because a missing target can set entryEc too, and
        // one dangling link would then end the whole listing.
        if (status.type() == fs::file_type::not_found) continue;  // dangling or just removed
        if (entryEc) {
            ec = entryEc;
            break;
        }
        if (fs::is_directory(status)) directories.push_back({entry.path().filename().string(), entry.path()});
    }
    if (ec) {
        errorText = kDirectoryError + ec.message();
        return;  // what was read stays, unsorted
    }
    // Plain byte order, so "Zeta" comes before "alpha".
    std::sort(directories.begin(), directories.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
}

// An empty name is refused by the first test as well, since it has no character outside the
// whitespace set.
bool SaveConfigDialog::isValidFilename() const {
    const std::string name = fileNameText();
    if (name.find_first_not_of(kWhitespace) == std::string::npos) return false;
    return name.find_first_of(kForbiddenCharacters) == std::string::npos;
}

// A dot anywhere in the name counts as an extension: "run" gets defaultExtension, "run.v2" is kept
// as typed. The hint beside the name field in render() follows the same rule, so change both
// together.
fs::path SaveConfigDialog::getFullPath() const {
    std::string name = fileNameText();
    if (name.find('.') == std::string::npos) name += defaultExtension;
    return currentDirectory / name;
}

// The error_code overload turns a failed file query into false instead of an exception during
// drawing.
bool SaveConfigDialog::wouldOverwrite() const {
    if (!isValidFilename()) return false;
    std::error_code ec;
    return fs::is_regular_file(getFullPath(), ec);
}

// Empty means no objection. An invalid name also gives empty, so callers must check
// isValidFilename() separately.
std::string SaveConfigDialog::refusalReason() const {
    if (!isValidFilename()) return {};
    const fs::path target = getFullPath();
    const std::string kind = utils::io::nonRegularKind(target.string());
    if (kind.empty()) return {};
    return target.filename().string() + " is " + kind + ", not a regular file; the window writes only regular files";
}

// The folder is copied into currentDirectory before the refresh because clickRow() and confirm()
// pass a reference into directories, which the refresh clears; folder must not be used after that.
// A path that is no longer a folder changes nothing.
void SaveConfigDialog::enterFolder(const fs::path& folder) {
    if (!isExistingFolder(folder)) return;
    currentDirectory = folder;
    refreshDirectoryList();
}

bool SaveConfigDialog::folderSelected() const {
    return selectedFolder >= 0 && selectedFolder < static_cast<int>(directories.size());
}

// The first click on a row selects it, and a click on the row already selected enters it.
void SaveConfigDialog::clickRow(int index) {
    if (index < 0 || index >= static_cast<int>(directories.size())) return;
    if (index == selectedFolder) {
        enterFolder(directories[static_cast<std::size_t>(index)].path);
        return;
    }
    selectedFolder = index;
}

void SaveConfigDialog::confirm() {
    if (folderSelected()) {
        enterFolder(directories[static_cast<std::size_t>(selectedFolder)].path);
    } else {
        save();
    }
}

// Only a new, valid target is written straight away. For an existing regular file this just raises
// confirmOverwrite, and the write waits for confirmOverwriteAnswer().
void SaveConfigDialog::save() {
    if (!isValidFilename()) {
        errorText = kInvalidFilename;
        return;
    }
    // The reason is on show already; nothing is offered for it.
    if (!refusalReason().empty()) return;
    if (wouldOverwrite()) {
        confirmOverwrite = true;
        return;
    }
    finishSave();
}

// An answer counts only while the question is pending, so a stray call can't write a file.
void SaveConfigDialog::confirmOverwriteAnswer(bool overwrite) {
    if (!confirmOverwrite) return;
    if (overwrite) {
        finishSave();
    } else {
        confirmOverwrite = false;
    }
}

void SaveConfigDialog::cancel() {
    isOpen = false;
    confirmOverwrite = false;
}

// confirmOverwrite is dropped before the callback, so when onSave throws the question goes away
// and the error shows in the dialog, which stays open for another try. Without a callback the
// dialog just closes with resultPath set.
void SaveConfigDialog::finishSave() {
    resultPath = getFullPath().string();
    confirmOverwrite = false;
    if (onSave) {
        // The owner reports its own failures; one that escapes keeps the dialog open.
        try {
            onSave(resultPath);
        } catch (const std::exception& e) {
            errorText = e.what();
            return;
        } catch (...) {
            errorText = kUnknownError;
            return;
        }
    }
    isOpen = false;
}

void SaveConfigDialog::render() {
    if (!isOpen) return;
    if (!modal_.hold(title.c_str())) {
        cancel();
        return;
    }
    ImGui::SetNextWindowSize(
        layout::fitToWorkArea(ImVec2(600.0f, 500.0f), ImGui::GetMainViewport()->WorkSize, ImGui::GetStyle()),
        ImGuiCond_FirstUseEver);
    // The title bar's close button clears isOpen through this pointer; the check at the end of the
    // frame then closes the popup.
    if (!ImGui::BeginPopupModal(title.c_str(), &isOpen, ImGuiWindowFlags_NoCollapse)) return;

    if (auto target = panels::breadcrumbBar("Save to: ", currentDirectory)) enterFolder(*target);
    ImGui::Separator();
    ImGui::TextUnformatted("Directories:");
    // Taken before the list is drawn, because the list's height depends on which message lines
    // will show below it.
    TargetNote note = targetNote();
    ImGui::BeginChild("DirectoryList", ImVec2(0.0f, directoryListHeight(note)), true);
    if (hasParentFolder(currentDirectory)) {
        if (ImGui::Selectable(kParentRow, false)) enterFolder(currentDirectory.parent_path());
    }
    // By index: entering a folder replaces the list.
    for (int i = 0; i < static_cast<int>(directories.size()); ++i) {
        // A copy, because entering a folder clears the vector this entry lives in. The loop
        // condition rereads the size on each pass for the same reason.
        const DirectoryEntry entry = directories[static_cast<std::size_t>(i)];
        ImGui::PushID(i);
        const bool pressed = panels::userTextSelectable("[DIR] " + entry.name, i == selectedFolder,
                                                        ImGuiSelectableFlags_AllowDoubleClick);
        ImGui::PopID();
        if (!pressed) continue;
        // The second click of a double click on the selected row is that
        // row's second click: it enters once.
        if (ImGui::IsMouseDoubleClicked(0) && i != selectedFolder) {
            enterFolder(entry.path);
        } else {
            clickRow(i);
        }
    }
    ImGui::EndChild();

    ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Filename:");
    ImGui::SameLine();
    const std::string typed = fileNameText();
    const bool showExtension = !typed.empty() && typed.find('.') == std::string::npos;
    const std::string extensionHint = "(" + defaultExtension + ")";
    // Leave room on the line for the extension hint.
    const float hintWidth = showExtension ? ImGui::CalcTextSize(extensionHint.c_str()).x +
                                                ImGui::GetStyle().ItemSpacing.x
                                          : 0.0f;
    // A negative width leaves that many pixels free at the right edge: a 40 px hint with 8 px
    // spacing gives -49. The extra 1 keeps the value below zero without a hint, since 0 would mean
    // the default width.
    ImGui::SetNextItemWidth(-hintWidth - 1.0f);
    // The name takes the keyboard as the dialog opens; typing replaces the
    // proposal. A field being edited shows its own copy of the text, so a
    // name set from outside meanwhile ends that edit.
    if (nameSetOutside_ && !ImGui::IsWindowAppearing() && ImGui::GetActiveID() == ImGui::GetID("##filename")) {
        ImGui::ClearActiveID();
    }
    // Cleared on every drawn frame; if it stayed set, each later frame would end the user's edit.
    nameSetOutside_ = false;
    if (ImGui::InputText("##filename", fileName.data(), fileName.size(), panels::takeKeyboardOnAppearing())) {
        errorText.clear();
    }
    // Back in the name: Enter and the button save again.
    if (ImGui::IsItemActivated()) selectedFolder = -1;
    if (showExtension) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", extensionHint.c_str());
    }
    if (!errorText.empty()) colouredUserText(kErrorColour, errorText);
    // A folder entered or a name typed earlier in this frame makes the note stale. Comparing paths
    // avoids asking the file system again when neither changed.
    if (note.path != getFullPath()) note = targetNote();
    const std::string& refusal = note.refusal;
    if (isValidFilename()) {
        colouredUserText(kPathColour, "Full path: " + getFullPath().string());
        if (!refusal.empty()) {
            colouredUserText(kErrorColour, refusal);
        } else if (note.overwrite) {
            ImGui::TextColored(readableText(kWarningColour), "%s", kOverwriteWarning);
        }
    }

    ImGui::Separator();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Right-aligns the two buttons: with a content edge at 584 and spacing 8, Save starts at 336
    // and Cancel at 464, ending at 584.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2.0f * kButtonWidth - spacing);
    const bool folder = folderSelected();
    const bool savable = isValidFilename() && refusal.empty();
    // Disabling affects only the button, so the Enter key below repeats the same condition.
    ImGui::BeginDisabled(!folder && !savable);
    const bool savePressed = ImGui::Button(folder ? "Open" : "Save", ImVec2(kButtonWidth, 0.0f));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancelPressed = ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f));
    // The keys act only while the overwrite question is not up (it is drawn
    // below, above this modal).
    if (savePressed || ((folder || savable) && panels::enterPressedInDialog())) {
        confirm();
    } else if (cancelPressed || panels::escapePressedInDialog()) {
        cancel();
    }

    // Drawn inside this modal so that it stacks above it, and before the isOpen check because the
    // answer may finish the save and close the dialog in this frame.
    renderOverwriteQuestion();
    if (isOpen) {
        modal_.drawn();
    } else {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Remembers the path it was worked out for, so render() can tell when it no longer applies. A
// refused target is never also marked as an overwrite.
SaveConfigDialog::TargetNote SaveConfigDialog::targetNote() const {
    TargetNote note;
    note.path = getFullPath();
    note.refusal = refusalReason();
    note.overwrite = note.refusal.empty() && wouldOverwrite();
    return note;
}

float SaveConfigDialog::directoryListHeight(const TargetNote& note) const {
    // The list takes what the rows under it leave: the name field, the
    // error, path and warning lines while they show, and the buttons.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x;
    const auto wrapped = [&](const std::string& text) {
        return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y;
    };
    const float frame = ImGui::GetFrameHeight();
    // Counts the separator, name row, separator and button row drawn after the list. A row added
    // there in render() must be added here too, or the window starts to scroll.
    float below = layout::heightOfRowsBelow(style, {1.0f, frame, 1.0f, frame});
    if (!errorText.empty()) below += style.ItemSpacing.y + wrapped(errorText);
    if (isValidFilename()) {
        below += style.ItemSpacing.y + wrapped("Full path: " + getFullPath().string());
        if (!note.refusal.empty()) {
            below += style.ItemSpacing.y + wrapped(note.refusal);
        } else if (note.overwrite) {
            // One line only, since the warning is drawn unwrapped, unlike the texts measured
            // above.
            below += style.ItemSpacing.y + ImGui::GetTextLineHeight();
        }
    }
    // With 21 px rows and 8 px padding the minimum is 3 * 21 + 2 * 8 = 79 px, used even when only
    // 50 px are left.
    const float minimum = kMinimumListRows * ImGui::GetTextLineHeightWithSpacing() + 2.0f * style.WindowPadding.y;
    return std::max(minimum, ImGui::GetContentRegionAvail().y - below);
}

// confirmOverwrite drives the popup: it is opened on the first frame that finds the flag set, and
// the guard keeps later frames from reopening it.
void SaveConfigDialog::renderOverwriteQuestion() {
    if (!confirmOverwrite) return;
    if (!ImGui::IsPopupOpen(kOverwriteTitle)) ImGui::OpenPopup(kOverwriteTitle);
    if (!ImGui::BeginPopupModal(kOverwriteTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("File already exists:");
    ImGui::TextColored(readableText(kExistingNameColour), "%s", getFullPath().filename().string().c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Do you want to overwrite it?");
    ImGui::Spacing();
    const bool overwrite = ImGui::Button("Overwrite", ImVec2(kButtonWidth, 0.0f));
    ImGui::SameLine();
    const bool keep = ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f)) || panels::escapePressedInDialog();
    if (overwrite || keep) {
        confirmOverwriteAnswer(overwrite);
        // Closes only the question. After a successful save render() closes the dialog's own
        // popup, and after Cancel or Escape the dialog stays with its name and folder.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace velmok::ui::dialogs
