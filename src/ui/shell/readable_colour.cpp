#include "ui/shell/readable_colour.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::ui {

namespace {

float linear(float channel) {
    const float c = std::clamp(channel, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float worstRatio(const ImVec4& colour, std::initializer_list<ImVec4> backgrounds) {
    float worst = 21.0f;
    for (const ImVec4& bg : backgrounds) worst = std::min(worst, contrastRatio(colour, bg));
    return worst;
}

ImVec4 mix(const ImVec4& from, const ImVec4& to, float t) {
    return ImVec4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, from.w);
}

}  // namespace

float relativeLuminance(const ImVec4& colour) {
    return 0.2126f * linear(colour.x) + 0.7152f * linear(colour.y) + 0.0722f * linear(colour.z);
}

float contrastRatio(const ImVec4& a, const ImVec4& b) {
    const float la = relativeLuminance(a);
    const float lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

ImVec4 readableOn(const ImVec4& colour, std::initializer_list<ImVec4> backgrounds, float minRatio) {
    if (backgrounds.size() == 0 || worstRatio(colour, backgrounds) >= minRatio) return colour;
    // Aim a hair above the floor so the colour still clears it once drawn in 8 bits.
    const float aim = minRatio * 1.02f;
    // Head for whichever extreme stands further from the backgrounds.
    const ImVec4 black(0.0f, 0.0f, 0.0f, colour.w);
    const ImVec4 white(1.0f, 1.0f, 1.0f, colour.w);
    const ImVec4 target = worstRatio(black, backgrounds) >= worstRatio(white, backgrounds) ? black : white;
    // The luminance moves one way along the mix, so the least step is found by bisection;
    // `hi` always reads (or is the extreme).
    float lo = 0.0f;
    float hi = 1.0f;
    for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (lo + hi);
        if (worstRatio(mix(colour, target, mid), backgrounds) >= aim) hi = mid;
        else lo = mid;
    }
    return mix(colour, target, hi);
}

ImVec4 readableColour(const ImVec4& preferred, const ImVec4& fallback, std::initializer_list<ImVec4> backgrounds,
                      float minRatio) {
    if (worstRatio(preferred, backgrounds) >= minRatio) return preferred;
    return readableOn(fallback, backgrounds, minRatio);
}

ImVec4 readableText(const ImVec4& colour) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // A transparent child background shows the window's through it.
    const ImVec4& child = style.Colors[ImGuiCol_ChildBg];
    const ImVec4& window = style.Colors[ImGuiCol_WindowBg];
    return readableOn(colour, {window, style.Colors[ImGuiCol_PopupBg], child.w > 0.0f ? child : window});
}

}  // namespace velmok::ui
