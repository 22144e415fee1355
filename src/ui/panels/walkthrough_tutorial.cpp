/*
 * Runs a step-by-step tour over the application's windows. Each frame, render() looks up the
 * current step's window by name, darkens the viewport around it and then draws a callout beside or
 * over it, whose buttons move `currentStep` or end the tour. The geometry is worked out by two
 * functions that use no ImGui state, so they depend on their arguments alone. The dimming has to
 * be drawn before the callout, because each raises itself to the front and the later one ends on
 * top. Finish, Skip and Escape all end in finish(), which stores the completion.
 */
#include "ui/panels/walkthrough_tutorial.hpp"

#include "ui/layout/layout.hpp"
#include "ui/panels/onboarding_state.hpp"
#include "ui/shell/imgui_compat.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace velmok::ui::dialogs {

namespace {

// Both arguments must be std::size_t to match %zu.
constexpr const char* kStepCountFormat = "Step %zu of %zu";
constexpr const char* kBack = "Back";
constexpr const char* kNext = "Next";
constexpr const char* kFinish = "Finish";
constexpr const char* kSkip = "Skip";

// The step's window when it was drawn in the previous frame and is not hidden.
std::optional<ScreenRect> visibleWindowRect(const std::string& name) {
    // ImGui keeps a window's record after it stops being drawn, so finding the name is not enough;
    // WasActive rules out a window that has since been closed.
    const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    if (window == nullptr || !window->WasActive || window->Hidden) {
        return std::nullopt;
    }
    return ScreenRect{window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)};
}

bool escapePressed() { return compat::isKeyPressed(compat::kKeyEscape, false); }

// A modal the user opened during the tour (the Field Reference, a message)
// stays on top: raising the tour above it would darken it.
void raiseUnlessModalOpen(ImGuiWindow* window) {
    if (ImGui::GetTopMostPopupModal() == nullptr) {
        ImGui::BringWindowToDisplayFront(window);
    }
}

}  // namespace

// The bands do not overlap, so the translucent colour is nowhere applied twice. With a viewport of
// 0,0 to 100,100 and a target of 20,30 to 60,70 they are 0,0 to 100,30 above, 0,70 to 100,100
// below, 0,30 to 20,70 left and 60,30 to 100,70 right.
std::vector<ScreenRect> walkthroughDimRects(const ScreenRect& viewport, const std::optional<ScreenRect>& target) {
    if (!target) {
        return {viewport};
    }
    auto clampX = [&](float x) { return std::clamp(x, viewport.min.x, viewport.max.x); };
    auto clampY = [&](float y) { return std::clamp(y, viewport.min.y, viewport.max.y); };
    const ImVec2 tMin(clampX(target->min.x), clampY(target->min.y));
    // Taking the larger of the two corners turns an inverted target into an empty one, so the
    // bands still cover the viewport without overlapping.
    const ImVec2 tMax(clampX(std::max(target->min.x, target->max.x)), clampY(std::max(target->min.y, target->max.y)));
    std::vector<ScreenRect> bands = {
        {viewport.min, ImVec2(viewport.max.x, tMin.y)},                      // above
        {ImVec2(viewport.min.x, tMax.y), viewport.max},                      // below
        {ImVec2(viewport.min.x, tMin.y), ImVec2(tMin.x, tMax.y)},            // left
        {ImVec2(tMax.x, tMin.y), ImVec2(viewport.max.x, tMax.y)},            // right
    };
    // A target touching an edge leaves an empty band; drop it.
    std::erase_if(bands, [](const ScreenRect& r) { return r.max.x <= r.min.x || r.max.y <= r.min.y; });
    return bands;
}

ImVec2 walkthroughCalloutPos(const ScreenRect& viewport, ImVec2 size, const std::optional<ScreenRect>& target,
                             float bottomOffset, float margin) {
    // Kept inside the viewport; a callout larger than it starts at its top-left.
    const auto inside = [&](ImVec2 p) {
        // The upper limit never falls below the viewport's edge, and the lower limit is cut to the
        // upper one because std::clamp needs them in order. In a viewport from 0 to 800 with
        // margin 20, a width of 420 allows 20 to 360, while a width of 790 gives 0 for both.
        const float maxX = std::max(viewport.min.x, viewport.max.x - size.x - margin);
        const float maxY = std::max(viewport.min.y, viewport.max.y - size.y - margin);
        return ImVec2(std::clamp(p.x, std::min(viewport.min.x + margin, maxX), maxX),
                      std::clamp(p.y, std::min(viewport.min.y + margin, maxY), maxY));
    };
    const float centredX = (viewport.min.x + viewport.max.x - size.x) / 2.0f;
    // `bottomOffset` measures from the viewport's bottom to the callout's top, so a tall callout
    // is moved up: with a height of 600, offset 200 and margin 20, y is 400, but a callout 250
    // high goes to 330.
    const ImVec2 usual = inside(ImVec2(centredX, viewport.max.y - bottomOffset));
    if (!target) return usual;
    // Sharing an edge with the target counts as clear; only a real overlap fails.
    const auto clear = [&](ImVec2 p) {
        return p.x + size.x <= target->min.x || p.x >= target->max.x || p.y + size.y <= target->min.y ||
               p.y >= target->max.y;
    };
    // Each candidate passes through `inside`, which can push it back over the target when there is
    // too little room on that side. That is why every one is tested again below.
    const ImVec2 candidates[] = {
        usual,
        inside(ImVec2(centredX, target->max.y + margin)),
        inside(ImVec2(centredX, target->min.y - size.y - margin)),
        inside(ImVec2(target->max.x + margin, usual.y)),
        inside(ImVec2(target->min.x - size.x - margin, usual.y)),
    };
    for (const ImVec2& p : candidates) {
        if (clear(p)) return p;
    }
    // No side has room, for instance with a target filling the viewport, so the callout covers
    // part of it.
    return usual;
}

WalkthroughTutorial::WalkthroughTutorial() : steps(defaultSteps()) {}

// The first string of each step is looked up as an ImGui window name and must match it exactly. A
// name that is not found darkens the whole viewport and draws no outline. "##MainMenuBar" is the
// name ImGui itself gives the main menu bar.
std::vector<WalkthroughStep> WalkthroughTutorial::defaultSteps() {
    return {
        {"Engine Configuration", "Engine Configuration",
         "Edit the loaded engine here: bore, stroke, compression ratio, ignition timing and fuel grade, each change "
         "validated live. Load a config first (File > Open Config or File > Load Example); cylinder count and "
         "induction are shown read-only."},
        {"Results", "Results",
         "After a run, power and torque curves, summary stats, and any comparison overlays appear in this panel. Use "
         "its File menu to export results, and Add to Comparison to keep the current run in the comparison list."},
        {"Dashboard", "Dashboard",
         "Live gauges (RPM, HP, and torque) update here while a simulation is running. Use it to watch the engine in "
         "real time."},
        {"Parts Selection", "Parts Selection",
         "Browse the parts database, assemble a build (one part per category), then press Apply to Config to write "
         "the parts' specs into the loaded configuration -- a preview lists every change before anything is "
         "applied."},
        {"Settings", "Settings",
         "Application-level options for the simulator. Open the Tools menu for the full Preferences dialog."},
        {"Comparison", "Comparison List",
         "Archive of previous runs, all drawn on the Results plot and written by Export All Runs. Add the current "
         "run with Add to Comparison in the Results window."},
        {"##MainMenuBar", "Help Menu",
         "Open Help > Field Reference for the searchable list of every tooltip-registered field in VELMOK. Press "
         "F1 (or Help > Documentation) to open the user guide. You can replay this walkthrough from the same "
         "menu."},
    };
}

void WalkthroughTutorial::start() {
    currentStep = 0;
    active = !steps.empty();
}

void WalkthroughTutorial::back() {
    if (currentStep > 0) {
        --currentStep;
    }
}

void WalkthroughTutorial::next() {
    // Adding to the index rather than subtracting from the size keeps this right for an empty
    // list, where size() - 1 would wrap round to a huge number.
    if (currentStep + 1 < steps.size()) {
        ++currentStep;
    }
}

void WalkthroughTutorial::finish() {
    // Cleared before the write, so the tour closes even when the completion cannot be stored.
    active = false;
    std::string why;
    if (!persistTutorialCompleted(&why)) {
        completionNotRecorded = "The walkthrough could not be marked as done, so it will start again the next "
                                "time VELMOK starts:\n\n" + why;
    }
}

void WalkthroughTutorial::render() {
    if (!active) {
        return;
    }
    // `steps` and `currentStep` are public, so the index is checked here before it is used below
    // and in drawCallout.
    if (currentStep >= steps.size() || escapePressed()) {
        finish();
        return;
    }
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ScreenRect viewport{main->Pos, ImVec2(main->Pos.x + main->Size.x, main->Pos.y + main->Size.y)};
    // Looked up once and passed to both drawing calls, so the dimming and the callout agree within
    // a frame. A button pressed in the callout shows its new step from the next frame.
    const auto target = visibleWindowRect(steps[currentStep].targetWindow);
    drawDimming(viewport, target);
    drawCallout(viewport, target);
}

// The dimming lives in a window of its own, raised above the others every
// frame, with the callout raised above it: drawn on the foreground layer it
// would darken the callout too.
void WalkthroughTutorial::drawDimming(const ScreenRect& viewport, const std::optional<ScreenRect>& target) {
    ImGui::SetNextWindowPos(viewport.min);
    ImGui::SetNextWindowSize(ImVec2(viewport.max.x - viewport.min.x, viewport.max.y - viewport.min.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // NoInputs lets the mouse through to the windows underneath, so the highlighted window stays
    // usable during the tour.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin(kDimWindow, nullptr, flags);
    // Begin has already taken both values for this window, so they can be popped here, before they
    // affect anything else.
    ImGui::PopStyleVar(2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // False replaces the current clip rectangle instead of intersecting with it, so the bands and
    // outline are limited by the viewport alone.
    draw->PushClipRect(viewport.min, viewport.max, false);
    for (const ScreenRect& band : walkthroughDimRects(viewport, target)) {
        draw->AddRectFilled(band.min, band.max, kDimColour);
    }
    if (target) {
        draw->AddRect(target->min, target->max, kOutlineColour, 0.0f, 0, kOutlineThickness);
    }
    draw->PopClipRect();
    raiseUnlessModalOpen(ImGui::GetCurrentWindow());
    ImGui::End();
}

void WalkthroughTutorial::drawCallout(const ScreenRect& viewport, const std::optional<ScreenRect>& target) {
    const ImVec2 viewportSize(viewport.max.x - viewport.min.x, viewport.max.y - viewport.min.y);
    // Wider with larger text, so its lines stay as long; its height is what it
    // needed last frame (its size follows its content).
    const float width =
        layout::sizeForText(ImVec2(kCalloutWidth, 0.0f), ImGui::GetFontSize(), viewportSize, ImGui::GetStyle()).x;
    ImVec2 size(width, 0.0f);
    // On the first appearance there is no earlier window, so the height counts as 0 and the
    // position may shift once the real height is known.
    if (const ImGuiWindow* last = ImGui::FindWindowByName(kCalloutWindow)) size.y = last->Size.y;
    const float margin = ImGui::GetStyle().DisplaySafeAreaPadding.y + ImGui::GetStyle().WindowPadding.y;
    ImGui::SetNextWindowPos(walkthroughCalloutPos(viewport, size, target, kCalloutBottomOffset, margin));
    // A height of 0 makes ImGui fit the window to its content, while the width stays fixed for the
    // text to wrap against.
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(kCalloutWindow, nullptr, flags)) {
        const WalkthroughStep& step = steps[currentStep];
        ImGui::TextUnformatted(step.title.c_str());
        ImGui::Separator();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(step.text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        ImGui::Text(kStepCountFormat, currentStep + 1, steps.size());
        ImGui::Spacing();

        // Worked out before the buttons run, so a press of Back cannot swap Next for Finish within
        // the same frame. With seven steps it is true at index 6, shown as "Step 7 of 7".
        const bool last = currentStep + 1 >= steps.size();
        ImGui::BeginDisabled(currentStep == 0);
        if (ImGui::Button(kBack)) {
            back();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (!last) {
            if (ImGui::Button(kNext)) {
                next();
            }
        } else if (ImGui::Button(kFinish)) {
            finish();
        }
        ImGui::SameLine();
        if (ImGui::Button(kSkip)) {
            finish();
        }
    }
    // Has to come before End, while the callout is still the current window. End is called
    // whatever Begin returned, as ImGui requires.
    raiseUnlessModalOpen(ImGui::GetCurrentWindow());
    ImGui::End();
}

}  // namespace velmok::ui::dialogs
