#pragma once

// The size a shown main window opens at. A window larger than its screen
// puts its right-hand windows and its status bar off the screen, so the size
// asked for is kept only where the monitor's work area (the screen less
// panels and task bars) holds it with the window's frame; otherwise the
// window takes the work area itself.

namespace velmok::ui {

// A rectangle in screen coordinates, as the windowing library reports it.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the window manager's frame adds around the window's drawing area.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct WindowFit {
    int width = 0;
    int height = 0;
    bool fitted = false;  // true: the work area's size, placed at its corner
    int x = 0;            // where the drawing area starts when fitted
    int y = 0;
};

// An empty work area (no monitor known) keeps the size asked for.
WindowFit fitWindowToWorkArea(int width, int height, const ScreenRect& workArea, const FrameMargins& frame = {});

}  // namespace velmok::ui
