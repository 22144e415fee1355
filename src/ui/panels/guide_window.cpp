/*
 * Turns Markdown text into typed lines and draws them in a plain window. show reads the file,
 * parse splits it, and render draws the stored lines while open is set, so the file is not read
 * again until the next show. Only headings and code fences are interpreted; other markup stays in
 * the text.
 */
#include "ui/panels/guide_window.hpp"

#include <imgui.h>

#include "ui/panels/modal_slot.hpp"

#include <fstream>
#include <sstream>

namespace velmok::ui::panels {

std::vector<GuideWindow::Line> GuideWindow::parse(const std::string& markdown) {
    std::vector<Line> out;
    std::istringstream in(markdown);
    bool inCode = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A fence line switches code mode and is itself dropped, so "# note" inside a code block
        // stays body text.
        if (line.rfind("```", 0) == 0) {
            inCode = !inCode;
            continue;
        }
        std::size_t hashes = 0;
        while (!inCode && hashes < line.size() && hashes < 7 && line[hashes] == '#') ++hashes;
        // Counting stops at 7 so that seven hashes fail this test. "## Setup" gives level 2 and
        // "Setup"; "#tag" has no space and stays body text.
        if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
            out.push_back({static_cast<int>(hashes), line.substr(hashes + 1)});
        } else {
            out.push_back({0, line});
        }
    }
    return out;
}

bool GuideWindow::show(const std::filesystem::path& guide) {
    std::ifstream in(guide, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    lines = parse(text.str());
    path = guide;
    open = true;
    return true;
}

void GuideWindow::render() {
    if (!open) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.7f, viewport->WorkSize.y * 0.8f), ImGuiCond_Appearing);
    if (ImGui::Begin(kTitle, &open)) {
        // Like every dialog and preview, Escape closes it.
        if (escapePressedInWindow()) open = false;
        ImGui::TextDisabled("%s", path.string().c_str());
        ImGui::Separator();
        ImGui::PushTextWrapPos(0.0f);
        for (const Line& line : lines) {
            if (line.level > 0) {
                // Headings stand apart by space and a rule under them, in the
                // theme's own text colour so they read in every theme.
                ImGui::Spacing();
                // Unformatted, so a percent sign in the guide is not taken as a format.
                ImGui::TextUnformatted(line.text.c_str());
                ImGui::Separator();
            } else if (line.text.empty()) {
                ImGui::Spacing();
            } else {
                ImGui::TextUnformatted(line.text.c_str());
            }
        }
        ImGui::PopTextWrapPos();
    }
    // Begin needs its End even when it returns false for a collapsed window.
    ImGui::End();
}

}  // namespace velmok::ui::panels
