#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/panels/modal_slot.hpp"

namespace velmok::ui::dialogs {

// Modal file browser for picking an engine configuration: one folder at a
// time, a short preview and a cheap plausibility check of the chosen file. It
// never parses or loads the file; onLoad does.
class LoadConfigDialog {
public:
    struct FileEntry {
        std::string name;
        std::filesystem::path path;
        bool isDirectory = false;
        std::uint64_t size = 0;
        std::string sizeText;
    };

    // Bytes shown in the preview, and what follows a cut preview.
    static constexpr std::size_t kPreviewBytes = 500;
    static constexpr const char* kTruncatedNote = "\n\n... (truncated)";
    // The plausibility check looks for "{" in the first line within this many
    // bytes, so a huge one-line file costs no more than a small one.
    static constexpr std::size_t kCheckPrefixBytes = 64 * 1024;

    LoadConfigDialog();

    bool isOpen = false;
    std::string selectedPath;
    std::filesystem::path currentDirectory;
    std::function<void(const std::string&)> onLoad;
    std::vector<FileEntry> files;
    int selectedIndex = -1;
    std::string previewText;
    std::string errorText;

    void open(const std::string& startPath);
    void render();
    void refreshFileList();
    void renderFileList();
    bool isValidConfigFile(const std::filesystem::path& path);

    // What the rows and buttons do, callable without a window.
    void selectFile(int index);          // a click on a file row
    void activateRow(int index);         // a double click on any row
    // A click on any row: selects it; a second click on the selected folder
    // enters it, so a double click missed at a low frame rate still does.
    void clickRow(int index);
    // Enter, or the button under the list: enters a selected folder ("Open")
    // or loads a selected file ("Load").
    void confirm();
    bool folderSelected() const;
    void enterFolder(const std::filesystem::path& folder);  // parent row, breadcrumb
    bool canLoad() const { return !selectedPath.empty() && errorText.empty(); }
    void load();    // the "Load" button
    void cancel();  // the "Cancel" button

    // "1023 B", "1 KB", "1 MB": whole units, rounded down.
    static std::string fileSizeText(std::uint64_t bytes);

private:
    panels::ModalSlot modal_;
    void readPreview(const std::filesystem::path& path);
    void renderPreview();
};

}  // namespace velmok::ui::dialogs
