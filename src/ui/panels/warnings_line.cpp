#include "ui/panels/warnings_line.hpp"

#include <algorithm>

namespace velmok::ui::panels::warnings_line {

namespace {

// Three full stops: every interface font has them.
constexpr std::string_view kEllipsis = "...";

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

std::string countLabel(std::size_t count) {
    return "\xE2\x9A\xA0 Warnings (" + std::to_string(count) + "):";
}

std::string elideToWidth(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    // The longest prefix that fits with the ellipsis; a binary search over
    // byte lengths, each moved back to the start of its character.
    std::size_t fits = 0;
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo + 1) / 2;
        std::size_t cut = mid;
        while (cut > 0 && cut < text.size() && continuationByte(text[cut])) --cut;
        if (measure(std::string(text.substr(0, cut)) + std::string(kEllipsis)) <= width) {
            fits = std::max(fits, cut);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::string out(text.substr(0, fits));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + std::string(kEllipsis);
}

}  // namespace velmok::ui::panels::warnings_line
