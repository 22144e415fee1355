#pragma once

// The first-run tour: one step per main window, each dimming the screen but
// that window, outlining it and showing a callout with Back, Next or Finish,
// and Skip. Finishing, skipping or pressing Escape records completion in the
// onboarding file so the tour does not start by itself again.
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmok::ui::dialogs {

struct WalkthroughStep {
    std::string targetWindow;  // name of the window to highlight
    std::string title;
    std::string text;
};

// A screen rectangle, top-left and bottom-right corners.
struct ScreenRect {
    ImVec2 min;
    ImVec2 max;
};

// What to darken: the whole viewport when there is no target, otherwise the
// four bands around the target (clipped to the viewport): above and below it
// across the full width, left and right of it at its height.
std::vector<ScreenRect> walkthroughDimRects(const ScreenRect& viewport, const std::optional<ScreenRect>& target);

// Where the callout's top-left corner goes: centred near the bottom of the
// viewport as usual, but always with its whole size on screen, and, when that
// covers the step's target, beside the target (below, above, right, left;
// the first that is clear of it) where there is room for that.
ImVec2 walkthroughCalloutPos(const ScreenRect& viewport, ImVec2 calloutSize, const std::optional<ScreenRect>& target,
                             float bottomOffset, float margin);

class WalkthroughTutorial {
public:
    std::vector<WalkthroughStep> steps;
    std::size_t currentStep = 0;
    bool active = false;
    // Why the last ending could not be recorded (the tour will then start
    // again next time); the main window tells the user and clears it.
    std::string completionNotRecorded;

    static constexpr const char* kCalloutWindow = "##walkthrough_callout";
    static constexpr const char* kDimWindow = "##walkthrough_dim";
    static constexpr float kCalloutWidth = 420.0f;
    static constexpr float kCalloutBottomOffset = 200.0f;
    static constexpr ImU32 kDimColour = IM_COL32(0, 0, 0, 140);
    static constexpr ImU32 kOutlineColour = IM_COL32(255, 200, 60, 255);
    static constexpr float kOutlineThickness = 3.0f;

    // The tour's seven steps, inactive, at the first step.
    WalkthroughTutorial();

    // The built-in steps, in tour order.
    static std::vector<WalkthroughStep> defaultSteps();

    // From the first step; stays inactive when there are no steps.
    void start();

    void back();  // one step back, not before the first
    void next();  // one step forward, not beyond the last
    // Ends the tour and records completion (Finish, Skip, Escape).
    void finish();

    // Draws the current step while active; call every frame, after the
    // windows it highlights.
    void render();

private:
    void drawDimming(const ScreenRect& viewport, const std::optional<ScreenRect>& target);
    void drawCallout(const ScreenRect& viewport, const std::optional<ScreenRect>& target);
};

}  // namespace velmok::ui::dialogs
