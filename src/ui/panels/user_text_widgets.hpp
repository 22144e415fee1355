#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <filesystem>

namespace velmok::ui::panels {

// Widgets whose visible text comes from the user (file and folder names,
// previews). The text is drawn as it is: never read as a format string, and a
// "##" inside it hides nothing. Callers push a row index as the ID.

// A full-width selectable row showing `text`.
bool userTextSelectable(const std::string& text, bool selected, ImGuiSelectableFlags flags = 0);

// A small button showing `text`.
bool userTextSmallButton(const std::string& text);

// `text` wrapped at the right edge of the window or cell.
void wrappedUserText(const std::string& text);

// Call just before a name field: as its window appears the field takes the
// keyboard, and the flags returned select its text so typing replaces it.
ImGuiInputTextFlags takeKeyboardOnAppearing();

// "prefix" and one small button per folder from the top down, separated by
// "/"; returns the folder whose button was clicked.
std::optional<std::filesystem::path> breadcrumbBar(const char* prefix,
                                                   const std::filesystem::path& folder);

}  // namespace velmok::ui::panels
