#pragma once

// What Debian's Dear ImGui 1.86 spells differently or lacks, in one place, so
// the window code can be written once and a newer or docking build of the
// library switches the missing pieces back on here.
#include <imgui.h>

namespace velmok::ui::compat {

// ---- Style colours ---------------------------------------------------------

// A colour slot this library version does not have; setColour skips it.
inline constexpr ImGuiCol kAbsentColour = -1;

// The tab and navigation colours were renamed in later versions.
#if IMGUI_VERSION_NUM >= 19090
inline constexpr ImGuiCol ColTabSelected = ImGuiCol_TabSelected;
inline constexpr ImGuiCol ColTabDimmed = ImGuiCol_TabDimmed;
inline constexpr ImGuiCol ColTabDimmedSelected = ImGuiCol_TabDimmedSelected;
#else
inline constexpr ImGuiCol ColTabSelected = ImGuiCol_TabActive;
inline constexpr ImGuiCol ColTabDimmed = ImGuiCol_TabUnfocused;
inline constexpr ImGuiCol ColTabDimmedSelected = ImGuiCol_TabUnfocusedActive;
#endif
#if IMGUI_VERSION_NUM >= 19140
inline constexpr ImGuiCol ColNavCursor = ImGuiCol_NavCursor;
#else
inline constexpr ImGuiCol ColNavCursor = ImGuiCol_NavHighlight;
#endif

// Docking colours exist only in a docking build.
#ifdef IMGUI_HAS_DOCK
inline constexpr ImGuiCol ColDockingEmptyBg = ImGuiCol_DockingEmptyBg;
inline constexpr ImGuiCol ColDockingPreview = ImGuiCol_DockingPreview;
#else
inline constexpr ImGuiCol ColDockingEmptyBg = kAbsentColour;
inline constexpr ImGuiCol ColDockingPreview = kAbsentColour;
#endif

inline bool hasColour(ImGuiCol slot) { return slot >= 0 && slot < ImGuiCol_COUNT; }

inline void setColour(ImGuiStyle& style, ImGuiCol slot, const ImVec4& colour) {
    if (hasColour(slot)) {
        style.Colors[slot] = colour;
    }
}

// ---- Docking and detached viewports ----------------------------------------

#ifdef IMGUI_HAS_DOCK
inline constexpr bool kHasDocking = true;
#else
inline constexpr bool kHasDocking = false;
#endif
#ifdef IMGUI_HAS_VIEWPORT
inline constexpr bool kHasViewports = true;
#else
inline constexpr bool kHasViewports = false;
#endif

// Turns on docking and detached viewports where the library has them; adds
// nothing else (keyboard and gamepad navigation stay off).
inline void enableDockingAndViewports(ImGuiIO& io) {
#ifdef IMGUI_HAS_DOCK
    io.ConfigFlags |= ImGuiConfigFlags_DockingEnable;
#endif
#ifdef IMGUI_HAS_VIEWPORT
    io.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
#endif
    (void)io;
}

inline bool viewportsEnabled([[maybe_unused]] const ImGuiIO& io) {
#ifdef IMGUI_HAS_VIEWPORT
    return (io.ConfigFlags & ImGuiConfigFlags_ViewportsEnable) != 0;
#else
    return false;
#endif
}

// ---- Keys ------------------------------------------------------------------
// 1.86's key enum has no letters beyond A C V X Y Z and no function keys; its
// GLFW backend files key states under GLFW key codes, so shortcuts read those.
// The values are GLFW's (checked against <GLFW/glfw3.h> in imgui_compat.cpp).

inline constexpr int kKeySpace = 32;
inline constexpr int kKeyComma = 44;
inline constexpr int kKeyA = 65;
inline constexpr int kKeyZ = 90;
inline constexpr int kKeyEscape = 256;
inline constexpr int kKeyEnter = 257;
inline constexpr int kKeyKeypadEnter = 335;
inline constexpr int kKeyF1 = 290;

// The key code of a letter 'A'..'Z' or 'a'..'z'; -1 for anything else.
constexpr int letterKey(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        return kKeyA + (letter - 'a');
    }
    if (letter >= 'A' && letter <= 'Z') {
        return kKeyA + (letter - 'A');
    }
    return -1;
}

// A key went down this frame (or repeats while held, when `repeat`).
inline bool isKeyPressed(int key, bool repeat = true) {
    return key >= 0 && ImGui::IsKeyPressed(key, repeat);
}

inline bool isLetterPressed(char letter, bool repeat = true) {
    return isKeyPressed(letterKey(letter), repeat);
}

inline bool isCtrlDown() { return ImGui::GetIO().KeyCtrl; }
inline bool isShiftDown() { return ImGui::GetIO().KeyShift; }
inline bool isAltDown() { return ImGui::GetIO().KeyAlt; }

// Shortcuts must not act while a text field has the keyboard.
inline bool isTextFieldFocused() { return ImGui::GetIO().WantTextInput; }

}  // namespace velmok::ui::compat
