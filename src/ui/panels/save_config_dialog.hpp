#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/panels/modal_slot.hpp"

namespace velmok::ui::dialogs {

// Modal in which the user picks a folder and types a file name, confirming
// before a file that already exists is replaced. The window writes only
// regular files: a name that is a folder, a pipe, a device or a socket is
// refused as it is typed, never offered for overwriting. It never writes,
// creates a folder or checks permissions; onSave does the writing.
class SaveConfigDialog {
public:
    struct DirectoryEntry {
        std::string name;
        std::filesystem::path path;
    };

    static constexpr std::size_t kFileNameCapacity = 256;  // 255 bytes and the terminator
    static constexpr const char* kOverwriteTitle = "Overwrite File?";

    SaveConfigDialog();

    bool isOpen = false;
    bool confirmOverwrite = false;
    std::string resultPath;
    std::filesystem::path currentDirectory;
    std::array<char, kFileNameCapacity> fileName{};
    std::string errorText;
    std::function<void(const std::string&)> onSave;
    std::string title = "Save Configuration";
    std::string defaultExtension = ".json";
    std::vector<DirectoryEntry> directories;
    int selectedFolder = -1;  // the folder row chosen by a click, -1 for none

    void open(const std::string& startPath, const std::string& proposedName);
    void render();
    void refreshDirectoryList();

    bool isValidFilename() const;
    std::filesystem::path getFullPath() const;
    bool wouldOverwrite() const;  // a regular file is at the full path
    // Why the window will not write at the full path (something there that is
    // not a regular file), in words; empty when it may.
    std::string refusalReason() const;

    // What the buttons and rows do, callable without a window.
    std::string fileNameText() const { return std::string(fileName.data()); }
    void setFileName(const std::string& name);  // cut to 255 bytes on a character boundary
    void enterFolder(const std::filesystem::path& folder);
    // A click on a folder row: selects it; a second click on the selected
    // folder enters it, so a double click missed at a low frame rate still does.
    void clickRow(int index);
    bool folderSelected() const;
    // Enter, or the button under the name: enters a selected folder ("Open"),
    // else saves ("Save").
    void confirm();
    void save();              // the "Save" button
    void confirmOverwriteAnswer(bool overwrite);  // "Overwrite" or "Cancel" in the question
    void cancel();            // the "Cancel" button

private:
    panels::ModalSlot modal_;
    bool nameSetOutside_ = false;  // setFileName since the last frame
    void finishSave();
    void renderOverwriteQuestion();
    // What the lines under the name say of the full path: why the window will
    // not write there, else whether a file would be overwritten. Read once a
    // frame, and again only where the name or folder changed within it.
    struct TargetNote {
        std::filesystem::path path;
        std::string refusal;
        bool overwrite = false;
    };
    TargetNote targetNote() const;
    float directoryListHeight(const TargetNote& note) const;
};

}  // namespace velmok::ui::dialogs
