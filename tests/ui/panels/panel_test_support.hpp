#pragma once

// Helpers shared by the panel and dialog tests: example engines, unique
// temporary folders, and clicks at widgets found through the window layout.

#include "core/engine/config/engine_config.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/imgui_probe.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmok::test {

inline core::engine::EngineConfig exampleEngine(const std::string& fileName) {
    return core::engine::loadEngineConfigFile(std::string(VELMOK_SOURCE_DIR) + "/data/examples/" +
                                              fileName);
}

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmok_panels_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::filesystem::path folder(const std::string& name) const {
        const auto dir = path_ / name;
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::filesystem::path path_;
};

// The fixture's frames and clicks bound to one draw function.
class HeadlessClicker {
public:
    HeadlessClicker(HeadlessImGui& gui, std::function<void()> draw) : gui_(gui), draw_(std::move(draw)) {}

    void frames(int count) { gui_.frames(count, draw_); }
    void click(ImVec2 at) { gui_.clickAt(at, draw_); }

private:
    HeadlessImGui& gui_;
    std::function<void()> draw_;
};

inline ImGuiWindow* requireWindow(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) throw std::runtime_error(std::string("no window named ") + name);
    return window;
}

// Centre of the `fromRight`-th button (0 = rightmost) of a row of equally
// wide buttons that ends the window's last line at its right edge.
inline ImVec2 lastLineButtonFromRight(const char* windowName, int fromRight, float width) {
    ImGuiWindow* window = requireWindow(windowName);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = window->ContentRegionRect.Max.x - fromRight * (width + spacing);
    return ImVec2(right - width * 0.5f, window->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f);
}

// Centre of the `fromLeft`-th button of a row that starts the window's last line.
inline ImVec2 lastLineButtonFromLeft(const char* windowName, int fromLeft, float width) {
    ImGuiWindow* window = requireWindow(windowName);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float left = window->DC.CursorStartPos.x + fromLeft * (width + spacing);
    return ImVec2(left + width * 0.5f, window->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f);
}

}  // namespace velmok::test
