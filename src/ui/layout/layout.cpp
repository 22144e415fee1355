/*
 * Divides the main viewport into fixed areas and decides, each time a window is about to be drawn,
 * whether it goes back to its area or stays where it is. beginFrame has to run first in a frame,
 * because placeNextWindow reads the areas and the changed-size flag it stores. placeNextWindow
 * compares a window's present rectangle with the one it took after its last placement and counts a
 * difference as the user's doing. The titles marked that way sit in a set shared with a settings
 * handler, through which the GUI library loads and saves them.
 */
#include "ui/layout/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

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

// Side widths and strip heights are rounded down and the neighbour takes the remainder, so the
// parts add up to the whole. A size of 1010 x 729 with a 24 pixel status bar leaves 705 of height:
// left 222, right 252, middle 536, bottom 211, right top 507 and right bottom 198.
Areas splitWorkArea(ImVec2 pos, ImVec2 size, float statusBarHeight, float bottomNeed) {
    const float width = std::max(0.0f, size.x);
    const float height = std::max(0.0f, size.y - std::max(0.0f, statusBarHeight));
    // Whole pixels, so neighbouring windows meet without a gap.
    const float leftW = std::floor(width * kLeftWidthShare);
    const float rightW = std::floor(width * kRightWidthShare);
    const float middleW = width - leftW - rightW;
    float bottomH = std::floor(height * kBottomHeightShare);
    // Rounded up so that a fractional need is not cut: a need of 150.2 gives a strip of 151,
    // unless its share is smaller.
    if (bottomNeed > 0.0f) bottomH = std::min(bottomH, std::ceil(bottomNeed));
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

float statusBarHeight(const ImGuiStyle& style, float fontSize) {
    return fontSize + 2.0f * style.FramePadding.y + 2.0f * style.WindowBorderSize;
}

float titledWindowHeight(const ImGuiStyle& style, float fontSize, float contentHeight) {
    return fontSize + 2.0f * style.FramePadding.y + 2.0f * style.WindowPadding.y + std::max(0.0f, contentHeight) +
           2.0f * style.WindowBorderSize;
}

// Spacing is counted once per row, the first included, as it separates that row from the region
// above: rows of 20 and 30 with a spacing of 4 give 58. An empty list gives 0.
float heightOfRowsBelow(const ImGuiStyle& style, std::initializer_list<float> rowHeights) {
    float total = 0.0f;
    for (const float h : rowHeights) total += style.ItemSpacing.y + h;
    return total;
}

ImVec2 fitToWorkArea(ImVec2 wanted, ImVec2 workSize, const ImGuiStyle& style) {
    const ImVec2 room(std::max(0.0f, workSize.x - 2.0f * style.DisplaySafeAreaPadding.x),
                      std::max(0.0f, workSize.y - 2.0f * style.DisplaySafeAreaPadding.y));
    return ImVec2(std::min(wanted.x, room.x), std::min(wanted.y, room.y));
}

// Growth comes before fitting, so the work area has the last word. At 21 pixel text a 400 x 300
// design grows by 1.5 to 600 x 450, and then each axis is capped on its own.
ImVec2 sizeForText(ImVec2 designed, float fontPixels, ImVec2 workSize, const ImGuiStyle& style) {
    const float grow = std::max(1.0f, fontPixels / kDesignFontPixels);
    return fitToWorkArea(ImVec2(designed.x * grow, designed.y * grow), workSize, style);
}

// With a label of 100, spacing 8, usual width 200 and minimum 120, a row of 300 leaves 192, so the
// input shrinks to 192 beside its label. A row of 200 leaves only 92, so the label moves above and
// the input gets 200.
LabelledInput layOutLabelledInput(float labelWidth, float rowWidth, float usualInput, float minimumInput,
                                  float spacing) {
    const float room = rowWidth - labelWidth - spacing;
    if (room >= usualInput) return {usualInput, false};
    if (room >= minimumInput) return {room, false};
    return {std::max(0.0f, std::min(usualInput, rowWidth)), true};
}

void clearHorizontalScrollbar() {
    if (ImGui::GetCurrentWindow()->ScrollbarX) ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ScrollbarSize));
}

// The lower bound cannot exceed the upper one, as std::clamp requires, because room is never
// negative and the minimum share is the smaller. For 1000 available and figures needing 350, the
// graphs get 650, between the bounds of 600 and 700.
float graphsColumnWidth(float available, float figuresNeed) {
    const float room = std::max(0.0f, available);
    return std::floor(std::clamp(room - figuresNeed, kMinGraphsShare * room, kGraphsShare * room));
}

bool liesInside(const Rect& window, const Rect& area) {
    constexpr float kSlack = 1.0f;
    return window.pos.x >= area.pos.x - kSlack && window.pos.y >= area.pos.y - kSlack &&
           window.pos.x + window.size.x <= area.pos.x + area.size.x + kSlack &&
           window.pos.y + window.size.y <= area.pos.y + area.size.y + kSlack;
}

bool sameRect(const Rect& a, const Rect& b) {
    constexpr float kSlack = 1.0f;
    return std::abs(a.pos.x - b.pos.x) <= kSlack && std::abs(a.pos.y - b.pos.y) <= kSlack &&
           std::abs(a.size.x - b.size.x) <= kSlack && std::abs(a.size.y - b.size.y) <= kSlack;
}

// Size is judged against the window's own area but position against the whole work area, so a
// window moved into another area still counts as fit. For an area of 220 x 700 the limits are 55
// and 175.
bool unfitAtStart(const Rect& window, const Rect& area, const Rect& work) {
    const bool tiny = window.size.x < 0.25f * area.size.x || window.size.y < 0.25f * area.size.y;
    return tiny || !liesInside(window, work);
}

namespace {

// Where a window is now, or where the layout file will put it; nothing for
// a window the program has not shown yet.
std::optional<Rect> knownRect(std::string_view title) {
    // The view need not end in a null character, which the library's name lookups rely on.
    const std::string name(title);
    if (const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) return Rect{w->Pos, w->Size};
    if (const ImGuiWindowSettings* s = ImGui::FindWindowSettings(ImHashStr(name.c_str()))) {
        return Rect{ImVec2(s->Pos.x, s->Pos.y), ImVec2(s->Size.x, s->Size.y)};
    }
    return std::nullopt;
}

using TitleSet = std::set<std::string, std::less<>>;

constexpr const char* kUserPlacedEntry = "UserPlaced";
constexpr const char* kWindowKey = "Window=";

// One set of user-placed titles per GUI context. A context made where an
// ended one was gets a fresh handler and so an emptied set.
TitleSet& titlesOf(ImGuiContext* context) {
    // Map nodes keep their address when other contexts are added, so the pointers held by the
    // handler and by Layout objects stay valid.
    static std::map<ImGuiContext*, TitleSet> sets;
    return sets[context];
}

void* readOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    return std::string_view(name) == kUserPlacedEntry ? handler->UserData : nullptr;
}

// "Window=Comparison" adds "Comparison". Lines with another key or an empty title are ignored, and
// a repeated title is stored once.
void readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    const std::string_view text(line);
    if (entry == nullptr || text.rfind(kWindowKey, 0) != 0) return;
    const std::string_view title = text.substr(std::string_view(kWindowKey).size());
    if (!title.empty()) static_cast<TitleSet*>(entry)->emplace(title);
}

void clearAll(ImGuiContext*, ImGuiSettingsHandler* handler) { static_cast<TitleSet*>(handler->UserData)->clear(); }

void writeAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const TitleSet& titles = *static_cast<const TitleSet*>(handler->UserData);
    if (titles.empty()) return;
    out->appendf("[%s][%s]\n", kSettingsTypeName, kUserPlacedEntry);
    for (const std::string& title : titles) out->appendf("%s%s\n", kWindowKey, title.c_str());
    out->append("\n");
}

// The current context's set, its handler registered on first use.
TitleSet* userPlacedTitles() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return nullptr;
    // A second Layout in the same context finds the handler here and shares its set, so titles
    // already read are not cleared and the section is not written twice.
    if (ImGuiSettingsHandler* known = ImGui::FindSettingsHandler(kSettingsTypeName)) {
        return static_cast<TitleSet*>(known->UserData);
    }
    TitleSet& titles = titlesOf(context);
    titles.clear();
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsTypeName;
    handler.TypeHash = ImHashStr(kSettingsTypeName);
    handler.ClearAllFn = clearAll;
    handler.ReadOpenFn = readOpen;
    handler.ReadLineFn = readLine;
    handler.WriteAllFn = writeAll;
    handler.UserData = &titles;
    // The list keeps a copy of the handler, so the local one may go out of scope; the set it
    // points to is static.
    context->SettingsHandlers.push_back(handler);
    return &titles;
}

}  // namespace

Layout::Layout() : userPlaced_(userPlacedTitles()) {}

bool Layout::userPlaced(std::string_view windowTitle) const {
    return userPlaced_ != nullptr && userPlaced_->find(windowTitle) != userPlaced_->end();
}

void Layout::remember(std::string_view title, bool placedByUser) {
    // Leaving early when nothing changes keeps the settings from being marked for saving on every
    // placement.
    if (userPlaced_ == nullptr || userPlaced(title) == placedByUser) return;
    if (placedByUser) {
        userPlaced_->emplace(title);
    } else {
        // The check above proves the title is present, so find cannot return end() here, which
        // erase does not accept.
        userPlaced_->erase(userPlaced_->find(title));
    }
    ImGui::MarkIniSettingsDirty();
}

void Layout::resetToAreas() {
    if (userPlaced_ != nullptr && !userPlaced_->empty()) {
        userPlaced_->clear();
        ImGui::MarkIniSettingsDirty();
    }
    // Every window is met again as on its first sight, and none is the user's.
    placements_.clear();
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

bool Layout::beginFrame(bool hasMenuBar, float bottomNeed) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The menu bar shrinks the work area only from the frame after it was
    // first drawn, so on the first frame its height is taken from the style.
    float top = viewport->WorkPos.y - viewport->Pos.y;
    // Taking the larger value avoids counting the menu bar twice. With a 20 pixel bar and a
    // viewport at 0, the first frame has a work offset of 0 and uses 20; later frames have 20
    // already and keep it.
    if (hasMenuBar) top = std::max(top, ImGui::GetFrameHeight());
    const float workBottom = viewport->WorkPos.y + viewport->WorkSize.y;
    const ImVec2 pos(viewport->WorkPos.x, viewport->Pos.y + top);
    const ImVec2 size(viewport->WorkSize.x, workBottom - pos.y);
    // Copied before areas_ is overwritten, since the comparison below needs last frame's values.
    const Rect previous = areas_.work;
    areas_ = splitWorkArea(pos, size, statusBarHeight(ImGui::GetStyle(), ImGui::GetFontSize()), bottomNeed);
    workAreaChanged_ = !initialized_ || previous.pos.x != areas_.work.pos.x || previous.pos.y != areas_.work.pos.y ||
                       previous.size.x != areas_.work.size.x || previous.size.y != areas_.work.size.y;
    if (initialized_) return false;
    initialized_ = true;
    std::printf("%s\n", kLayoutInitializedMessage);
    std::fflush(stdout);
    return true;
}

// Without a title there is nothing to track, so the window is only placed on its first use. With
// one, the branches below choose between that and ImGuiCond_Always, which moves the window even if
// it already has a place.
void Layout::placeNextWindow(Area area, std::string_view windowTitle) {
    const Rect& r = areas_.of(area);
    ImGuiCond when = ImGuiCond_FirstUseEver;
    if (!windowTitle.empty()) {
        const std::optional<Rect> now = knownRect(windowTitle);
        auto placed = placements_.find(windowTitle);
        if (!now) {
            // First use: the library places it now.
            placements_[std::string(windowTitle)] = Placement{r, {}, false, false};
            remember(windowTitle, false);
        } else if (placed == placements_.end()) {
            // First sight of a window the layout file holds: it keeps its
            // place only where the user put it there and it is fit for use;
            // a place the layout chose on another screen is no one's choice.
            if (!userPlaced(windowTitle) || unfitAtStart(*now, r, areas_.work)) {
                when = ImGuiCond_Always;
            } else {
                // Recorded as settled and user-placed, so later calls skip the first-sight test
                // and a change of its area alone does not move it.
                placements_[std::string(windowTitle)] = Placement{r, *now, true, true};
            }
        } else {
            Placement& p = placed->second;
            // First call after a placement: the rectangle the window really took becomes the
            // reference. Comparing with the requested one instead would mistake a size the library
            // adjusted for a move by the user.
            if (!p.settled) {
                p.taken = *now;
                p.settled = true;
            }
            // Anything that moved or resized it since is the user's doing.
            if (!p.userPlaced && !sameRect(*now, p.taken)) {
                p.userPlaced = true;
                remember(windowTitle, true);
            }
            // p.area stays the area of the last placement, so small shifts add up until they
            // exceed the slack, and then the window follows.
            if (!p.userPlaced && !sameRect(p.area, r)) when = ImGuiCond_Always;
            // This holds for user-placed windows too; one that is pulled back loses its mark below
            // and follows its area again.
            if (workAreaChanged_ && !liesInside(*now, areas_.work)) when = ImGuiCond_Always;
        }
        if (when == ImGuiCond_Always) {
            // Starts a new record with settled false, so the next call measures the window afresh.
            // Keeping the old rectangle would make the layout's own move look like the user's.
            placements_[std::string(windowTitle)] = Placement{r, {}, false, false};
            remember(windowTitle, false);
        }
    }
    ImGui::SetNextWindowPos(r.pos, when);
    ImGui::SetNextWindowSize(r.size, when);
}

void Layout::placeNextWindow(std::string_view dockName, std::string_view windowTitle) {
    placeNextWindow(areaFor(dockName, windowTitle), windowTitle);
}

}  // namespace velmok::ui::layout
