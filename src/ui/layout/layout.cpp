#include "ui/layout/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmok::ui::layout {

const Rect& Areas::of(Area area) const {
    switch (area) {
        case Area::Left: return left;
        case Area::Bottom: return bottom;
        case Area::Right: return right;
        case Area::RightTop: return rightTop;
        case Area::RightBottom: return rightBottom;
        case Area::Center: break;
    }
    return center;
}

Areas splitWorkArea(ImVec2 pos, ImVec2 size, float statusBarHeight) {
    const float width = std::max(0.0f, size.x);
    const float height = std::max(0.0f, size.y - std::max(0.0f, statusBarHeight));
    // Whole pixels, so neighbouring windows meet without a gap.
    const float leftW = std::floor(width * kLeftWidthShare);
    const float rightW = std::floor(width * kRightWidthShare);
    const float middleW = width - leftW - rightW;
    const float bottomH = std::floor(height * kBottomHeightShare);
    const float rightTopH = std::floor(height * kRightTopHeightShare);
    const float middleX = pos.x + leftW;
    const float rightX = middleX + middleW;
    Areas a;
    a.work = Rect{pos, ImVec2(width, height)};
    a.left = Rect{pos, ImVec2(leftW, height)};
    a.center = Rect{ImVec2(middleX, pos.y), ImVec2(middleW, height - bottomH)};
    a.bottom = Rect{ImVec2(middleX, pos.y + height - bottomH), ImVec2(middleW, bottomH)};
    a.right = Rect{ImVec2(rightX, pos.y), ImVec2(rightW, height)};
    a.rightTop = Rect{ImVec2(rightX, pos.y), ImVec2(rightW, rightTopH)};
    a.rightBottom = Rect{ImVec2(rightX, pos.y + rightTopH), ImVec2(rightW, height - rightTopH)};
    return a;
}

Area areaFor(std::string_view dockName, std::string_view windowTitle) {
    if (dockName == kLeftDock) return Area::Left;
    if (dockName == kBottomDock) return Area::Bottom;
    if (dockName == kRightDock) {
        if (windowTitle == kPartsSelectionWindow) return Area::RightTop;
        if (windowTitle == kComparisonWindow) return Area::RightBottom;
        return Area::Right;
    }
    return Area::Center;
}

bool Layout::beginFrame(bool hasMenuBar) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The menu bar shrinks the work area only from the frame after it was
    // first drawn, so on the first frame its height is taken from the style.
    float top = viewport->WorkPos.y - viewport->Pos.y;
    if (hasMenuBar) top = std::max(top, ImGui::GetFrameHeight());
    const float workBottom = viewport->WorkPos.y + viewport->WorkSize.y;
    const ImVec2 pos(viewport->WorkPos.x, viewport->Pos.y + top);
    const ImVec2 size(viewport->WorkSize.x, workBottom - pos.y);
    areas_ = splitWorkArea(pos, size);
    if (initialized_) return false;
    initialized_ = true;
    std::printf("%s\n", kLayoutInitializedMessage);
    std::fflush(stdout);
    return true;
}

void Layout::placeNextWindow(Area area) const {
    const Rect& r = areas_.of(area);
    ImGui::SetNextWindowPos(r.pos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(r.size, ImGuiCond_FirstUseEver);
}

void Layout::placeNextWindow(std::string_view dockName, std::string_view windowTitle) const {
    placeNextWindow(areaFor(dockName, windowTitle));
}

}  // namespace velmok::ui::layout
