#pragma once

// Fixed areas of the main window in place of docking: the work area of the
// main viewport (below the menu bar, above the status bar) is split into a
// Left column, a Right column whose top and bottom hold two windows, and a
// Center above a Bottom strip between them. A window is placed in its area
// in its area; the user may move and resize it, and the GUI layout file keeps
// what the user did and which windows the user placed. A window the user never
// placed takes its area at every size of the main window, at start too (a
// file written on another screen holds that screen's places).
#include <imgui.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velmok::ui::layout {

// The status bar's height at the default style and font; the bar itself
// follows the style (statusBarHeight), so its text is never cut.
inline constexpr float kStatusBarHeight = 24.0f;

// Shares of the work area; the Center takes what is left. The parts browser
// (right, top) gets most of its column: its list, details and build sit one
// above the other there, while the comparison list below needs a few rows.
inline constexpr float kLeftWidthShare = 0.22f;
inline constexpr float kRightWidthShare = 0.25f;
inline constexpr float kBottomHeightShare = 0.30f;
inline constexpr float kRightTopHeightShare = 0.72f;

// Dock area names the windows ask for.
inline constexpr std::string_view kLeftDock = "LeftDock";
inline constexpr std::string_view kCenterDock = "CenterDock";
inline constexpr std::string_view kBottomDock = "BottomDock";
inline constexpr std::string_view kRightDock = "RightDock";

// Windows that share the right area, one above the other.
inline constexpr std::string_view kPartsSelectionWindow = "Parts Selection";
inline constexpr std::string_view kComparisonWindow = "Comparison";

inline constexpr const char* kLayoutInitializedMessage = "Docking layout initialized";

enum class Area { Left, Center, Bottom, Right, RightTop, RightBottom };

struct Rect {
    ImVec2 pos{0.0f, 0.0f};
    ImVec2 size{0.0f, 0.0f};
};

struct Areas {
    Rect work;  // the whole area the others split
    Rect left;
    Rect center;
    Rect bottom;
    Rect right;
    Rect rightTop;
    Rect rightBottom;
    const Rect& of(Area area) const;
};

// Splits the area from `top` to `bottom - statusBarHeight`; sizes never go
// below zero however small the window. The Bottom strip takes its share, or
// `bottomNeed` where that is less (0: its share), so the Center above it
// gets the height the strip's window would leave empty.
Areas splitWorkArea(ImVec2 pos, ImVec2 size, float statusBarHeight = kStatusBarHeight, float bottomNeed = 0.0f);

// Height of a titled window showing `contentHeight` without scrolling: its
// title bar, its padding above and below the content, and its borders.
float titledWindowHeight(const ImGuiStyle& style, float fontSize, float contentHeight);

// The status bar holds one line of text with the frame padding above and
// below it and its border, so it grows with the font and the interface scale.
float statusBarHeight(const ImGuiStyle& style, float fontSize);

// Room that rows below a region take: each row's height plus the item
// spacing above it. Regions that fill the window leave exactly this much, so
// the buttons under them stay in view at every scale.
float heightOfRowsBelow(const ImGuiStyle& style, std::initializer_list<float> rowHeights);

// A first-use window size that fits the main viewport's work area, so a
// dialog opened on a small screen shows its buttons without moving it.
ImVec2 fitToWorkArea(ImVec2 wanted, ImVec2 workSize, const ImGuiStyle& style);

// The text size fixed window sizes are made for.
inline constexpr float kDesignFontPixels = 14.0f;

// A window size made for the default text, grown in proportion for larger
// text (never shrunk for smaller) and fitted to the work area.
ImVec2 sizeForText(ImVec2 designed, float fontPixels, ImVec2 workSize, const ImGuiStyle& style);

// A row of an input and its label beside it, as the GUI library lays them:
// the input gives up width, down to `minimumInput`, to keep the label beside
// it whole; with less room the label goes on a line of its own above and the
// input keeps its usual width, or the whole row where that is narrower.
struct LabelledInput {
    float inputWidth = 0.0f;
    bool labelAbove = false;
};
LabelledInput layOutLabelledInput(float labelWidth, float rowWidth, float usualInput, float minimumInput,
                                  float spacing);

// Call last inside a window that scrolls across: while its horizontal
// scrollbar shows, the content gets a row as tall as the bar, so the GUI
// library also shows the vertical scrollbar when only the horizontal one
// hides the content's last pixels.
void clearHorizontalScrollbar();

// The Results window's graphs beside its figures: the graphs take 70 % of
// the width, less where the figures need more room, but never less than
// kMinGraphsShare; a figures column narrower than its need wraps its lines.
inline constexpr float kGraphsShare = 0.7f;
inline constexpr float kMinGraphsShare = 0.6f;
float graphsColumnWidth(float available, float figuresNeed);

// Whether a window lies wholly inside an area (a pixel of slack for rounding).
bool liesInside(const Rect& window, const Rect& area);

// Whether two rectangles are the same but for a pixel of rounding.
bool sameRect(const Rect& a, const Rect& b);

// Whether a window read from the layout file at start is unfit for use: less
// than a quarter of its area's width or height (left so by a tiny main
// window), or partly outside the work area (a larger screen's layout).
bool unfitAtStart(const Rect& window, const Rect& area, const Rect& work);

// The area a dock name asks for; "RightDock" resolves by the window title
// to the top or bottom half of the right column. Unknown names give Center.
Area areaFor(std::string_view dockName, std::string_view windowTitle = {});

// The type name of the layout's own section of the GUI layout file, which
// lists the windows the user placed ("[VelmokLayout][UserPlaced]", one
// "Window=<title>" line each).
inline constexpr const char* kSettingsTypeName = "VelmokLayout";

class Layout {
public:
    // Takes part in the current GUI context's layout file, when there is a
    // context: construct before the context's first frame, which reads it.
    Layout();

    // Once per frame, before windows are placed: computes the areas from the
    // main viewport (`bottomNeed` as for splitWorkArea). Returns true on the
    // first frame only, when it also prints the initialised line on standard output.
    bool beginFrame(bool hasMenuBar = true, float bottomNeed = 0.0f);
    bool initialized() const { return initialized_; }
    const Areas& areas() const { return areas_; }

    // Position and size of the next window: on its first use; when the user
    // never placed it and its area has changed (both when the main window
    // shrinks and when it grows); when the main window changed size and the
    // window no longer lies inside the work area; and, on its first sight
    // in a session, unless the user placed it and the layout file left it
    // fit for use (unfitAtStart). A window the user moved or resized keeps
    // its place while it fits.
    void placeNextWindow(Area area, std::string_view windowTitle = {});
    void placeNextWindow(std::string_view dockName, std::string_view windowTitle);

    // Tools > Reset Layout: every window goes back to its area from the next
    // placement on, and none counts as placed by the user.
    void resetToAreas();
    // Whether the user moved or resized the window (in this session or one
    // the layout file remembers).
    bool userPlaced(std::string_view windowTitle) const;

private:
    // What the layout did with a window: the area it was put in and the
    // rectangle the window took there (read the frame after, since the GUI
    // library may hold a window above its minimum size).
    struct Placement {
        Rect area;
        Rect taken;
        bool settled = false;
        bool userPlaced = false;
    };
    void remember(std::string_view title, bool placedByUser);
    bool initialized_ = false;
    bool workAreaChanged_ = false;
    Areas areas_;
    std::map<std::string, Placement, std::less<>> placements_;
    // The titles the user placed, as the layout file keeps them: shared with
    // the GUI context's settings handler, so it outlives this object.
    std::set<std::string, std::less<>>* userPlaced_ = nullptr;
};

}  // namespace velmok::ui::layout
