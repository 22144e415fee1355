#pragma once

// The user guide shown inside the program, for a desktop that has no handler
// for Markdown: its headings set apart, its paragraphs wrapped.
#include <filesystem>
#include <string>
#include <vector>

namespace velmok::ui::panels {

class GuideWindow {
public:
    // One line of the guide as drawn: a heading (level 1-6) or body text
    // (level 0, with its Markdown markers kept: they read plainly).
    struct Line {
        int level = 0;
        std::string text;
    };

    static constexpr const char* kTitle = "User Guide";

    // The lines of a Markdown text; blank lines kept as paragraph breaks.
    static std::vector<Line> parse(const std::string& markdown);

    // Reads the guide and opens the window; false, with the window left as
    // it was, when the file cannot be read.
    bool show(const std::filesystem::path& guide);

    void render();

    bool open = false;
    std::filesystem::path path;
    std::vector<Line> lines;
};

}  // namespace velmok::ui::panels
