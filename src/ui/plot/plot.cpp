/*
 * Draws line plots in an ImGui window, one plot at a time between beginPlot and endPlot. The
 * plot's state is found by item ID and keeps its limits from frame to frame, while labels, flags
 * and the legend are declared afresh. Setup calls come first; the first series, or the first
 * question about the mouse or the data area, runs finishSetup, which fixes the layout, applies the
 * mouse and draws the background. Each series then widens the data extents as it is drawn. endPlot
 * finishes the picture and uses those extents for a requested fit, which shows in the next frame.
 */
#include "ui/plot/plot.hpp"

#include "ui/plot/plot_context.hpp"
#include "ui/plot/plot_legend.hpp"
#include "ui/plot/plot_math.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmok::ui::plot {

namespace {

constexpr double kWheelZoomStep = 0.85;    // range factor per wheel notch
constexpr float kPixelsPerXTick = 110.0f;  // wanted distance between X ticks
constexpr float kPixelsPerYTick = 40.0f;
// Fewer labels than this do not tell where a curve rises and falls.
constexpr int kFewestAxisLabels = 3;
constexpr float kPixelLimit = 1.0e6f;      // keeps far-off points finite in floats
constexpr float kMinPointSpacing = 1.0f;   // closer points of a line are merged

// The context these functions work on. createContext fills it only when it is empty, and ctx()
// asserts that it is set.
Context* gContext = nullptr;

}  // namespace

Context& ctx() {
    IM_ASSERT(gContext != nullptr && "plot context missing");
    return *gContext;
}

namespace {

// Valid only between a beginPlot that returned true and its endPlot, which resets the pointer.
PlotState& current() {
    IM_ASSERT(gContext != nullptr && gContext->plot != nullptr && "no plot begun");
    return *gContext->plot;
}

// Scales the alpha and does not replace it: a colour at 0.5 with a = 0.2 ends at 0.1, so a faint
// theme stays faint.
ImVec4 withAlpha(ImVec4 c, float a) {
    c.w *= a;
    return c;
}

// Follows ImGui's rule that text from "##" on only makes the ID unique: "Power##2" shows as
// "Power". "##plot" and null give an empty text, which means no title or no legend entry.
std::string visibleLabel(const char* text) {
    if (text == nullptr) return {};
    const char* end = std::strstr(text, "##");
    return end ? std::string(text, end) : std::string(text);
}

// The Y axes pass the bottom pixel first because screen y grows downward. The result is a snapshot
// of the range and the area, so it has to be made again after either changes.
math::AxisTransform transformOf(const Context& c, Axis axis) {
    const PlotRange& r = c.plot->axes[axis].range;
    if (axis == Axis_X1) return math::AxisTransform(r, c.area.Min.x, c.area.Max.x);
    return math::AxisTransform(r, c.area.Max.y, c.area.Min.y);
}

// Infinity keeps its side, and NaN, failing p > 0, goes to the negative limit. Clamping happens
// before the narrowing to float.
float clampPixel(double p) {
    if (!std::isfinite(p)) return p > 0 ? kPixelLimit : -kPixelLimit;
    return static_cast<float>(std::clamp(p, -static_cast<double>(kPixelLimit), static_cast<double>(kPixelLimit)));
}

// Labels are added in step with the tick values, so one index serves both. The widest label,
// measured in the current font, decides how much room computeArea leaves beside the plot.
AxisTicks labelled(math::Ticks ticks) {
    AxisTicks t;
    t.ticks = std::move(ticks);
    for (double v : t.ticks.values) {
        t.labels.push_back(math::formatTick(v, t.ticks.decimals));
        t.maxLabelWidth = std::max(t.maxLabelWidth, ImGui::CalcTextSize(t.labels.back().c_str()).x);
    }
    return t;
}

}  // namespace

AxisTicks makeAxisTicks(const PlotRange& range, float pixels, Axis axis) {
    const bool across = axis == Axis_X1;
    const float pixelsPerTick = across ? kPixelsPerXTick : kPixelsPerYTick;
    const PlotRange r = math::sanitize(range);
    // Asks for at least two ticks: an X axis of 550 pixels gives 550 / 110 = 5, one of 100 pixels
    // gives 0 and is raised to 2.
    const int target = std::max(2, static_cast<int>(pixels / pixelsPerTick));
    AxisTicks t = labelled(math::computeTicks(r, target));
    // The nice step above span / target may leave one label on the axis (a
    // 5000 rpm step over 1000-8608 rpm): a finer step, while its labels still
    // stand clear of each other by a space across or half a line up the axis.
    const float lineH = ImGui::GetTextLineHeight();
    const float apart = across ? ImGui::CalcTextSize(" ").x : 0.5f * lineH;
    // Ends once there are three labels, or when the next finer step yields fewer ticks or labels
    // too close together. `t` is replaced only after both tests, so a rejected step leaves the
    // previous ticks in use.
    while (t.ticks.values.size() < static_cast<std::size_t>(kFewestAxisLabels)) {
        AxisTicks finer = labelled(math::ticksAtStep(r, math::finerNiceStep(t.ticks.step)));
        if (finer.ticks.values.size() < t.ticks.values.size()) break;  // past the most ticks an axis takes
        // Pixels between neighbouring ticks: a step of 2000 over a span of 8000 on 400 pixels
        // gives 100. Across, this must hold the widest label; up the axis, one line of text.
        const float pitch = static_cast<float>(finer.ticks.step / r.size()) * pixels;
        if (pitch < (across ? finer.maxLabelWidth : lineH) + apart) break;
        t = std::move(finer);
    }
    return t;
}

namespace {

// Text turned a quarter to the left (reads bottom to top), centred on
// `centre`. It is laid out level around `layoutAt`, a point well inside the
// visible plot, because the draw list cuts off glyphs outside the clip
// rectangle before they could be turned into place.
void addVerticalText(ImDrawList* dl, ImVec2 centre, ImVec2 layoutAt, ImU32 color, const char* text) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    // AddText appends its vertices from this index on, so the loop turns the new glyphs and leaves
    // earlier drawing alone.
    const int first = dl->VtxBuffer.Size;
    dl->AddText(ImVec2(layoutAt.x - size.x * 0.5f, layoutAt.y - size.y * 0.5f), color, text);
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
        ImVec2& p = dl->VtxBuffer[i].pos;
        const float dx = p.x - layoutAt.x;
        const float dy = p.y - layoutAt.y;
        // A quarter turn takes the offset (dx, dy) to (dy, -dx). The right end of the text at (10,
        // 0) lands at (0, -10), which is above the centre since y grows downward.
        p = ImVec2(centre.x + dy, centre.y - dx);
    }
}


// The data area inside the frame: room for the title, an outside legend
// (as wide as last frame's), tick labels of the current limits and axis
// labels. Leaves the Y ticks it measured in the context.
ImRect computeArea(Context& c, PlotState& p) {
    const Style& s = c.style;
    const float lineH = ImGui::GetTextLineHeight();
    const AxisState& x = p.axes[Axis_X1];
    const AxisState& y1 = p.axes[Axis_Y1];
    const AxisState& y2 = p.axes[Axis_Y2];
    ImRect area = c.frame;
    area.Min.x += s.plotPadding.x;
    area.Max.x -= s.plotPadding.x;
    area.Min.y += s.plotPadding.y;
    area.Max.y -= s.plotPadding.y;
    if (!(c.flags & PlotFlags_NoTitle) && !c.title.empty()) area.Min.y += lineH + s.labelPadding.y;
    const bool outsideLegend = !(c.flags & PlotFlags_NoLegend) && (c.legendFlags & LegendFlags_Outside);
    // The legend is drawn in endPlot, after the layout, so its height here is one recorded
    // earlier. While that is 0 no room is set aside.
    if (outsideLegend && p.legendSize.y > 0.0f) area.Min.y += p.legendSize.y + s.legendPadding.y * 0.5f;
    if (!(x.flags & AxisFlags_NoTickLabels)) area.Max.y -= lineH + s.labelPadding.y;
    if (!x.label.empty() && !(x.flags & AxisFlags_NoLabel)) area.Max.y -= lineH + s.labelPadding.y;
    // Top and bottom are trimmed before the sides because the height decides the Y ticks, and the
    // width of their labels decides the left and right edges. X ticks are not needed here: their
    // labels take one line whatever they say.
    const float yPixels = std::max(1.0f, area.GetHeight());
    c.ticks[Axis_Y1] = makeAxisTicks(y1.range, yPixels, Axis_Y1);
    if (!(y1.flags & AxisFlags_NoTickLabels)) area.Min.x += c.ticks[Axis_Y1].maxLabelWidth + s.labelPadding.x;
    if (!y1.label.empty() && !(y1.flags & AxisFlags_NoLabel)) area.Min.x += lineH + s.labelPadding.x;
    if (y2.enabled) {
        c.ticks[Axis_Y2] = makeAxisTicks(y2.range, yPixels, Axis_Y2);
        if (!(y2.flags & AxisFlags_NoTickLabels)) area.Max.x -= c.ticks[Axis_Y2].maxLabelWidth + s.labelPadding.x;
        if (!y2.label.empty() && !(y2.flags & AxisFlags_NoLabel)) area.Max.x -= lineH + s.labelPadding.x;
    }
    area.Min.x = std::floor(area.Min.x);
    area.Max.x = std::floor(area.Max.x);
    area.Min.y = std::floor(area.Min.y);
    area.Max.y = std::floor(area.Max.y);
    // A frame smaller than its margins would leave a zero or negative extent, and the axis
    // transforms need at least a pixel to map onto.
    if (area.Max.x < area.Min.x + 1.0f) area.Max.x = area.Min.x + 1.0f;
    if (area.Max.y < area.Min.y + 1.0f) area.Max.y = area.Min.y + 1.0f;
    return area;
}

double mouseCoordinate(Axis axis) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    return axis == Axis_X1 ? m.x : m.y;
}

// Wheel zoom around the cursor, drag pan, double-click fit (applied at the
// end of the plot, once this frame's data extents are known). Returns
// whether the limits moved.
bool handleMouse(Context& c, PlotState& p) {
    if (c.flags & PlotFlags_NoInputs) return false;
    const ImGuiIO& io = ImGui::GetIO();
    bool moved = false;
    if (c.hovered && io.MouseWheel != 0.0f) {
        // The factor is a power of the wheel movement: two notches up give 0.85 * 0.85 = 0.7225 of
        // the range, one notch down gives 1 / 0.85, about 1.18. Equal movements in and out
        // therefore cancel.
        const double factor = std::pow(kWheelZoomStep, static_cast<double>(io.MouseWheel));
        for (int a = 0; a < Axis_COUNT; ++a) {
            // beginPlot enables X1 and Y1; Y2 takes part only when setupAxis has enabled it in
            // this frame.
            if (!p.axes[a].enabled) continue;
            const math::AxisTransform t = transformOf(c, static_cast<Axis>(a));
            // Each axis is zoomed around the data value under the cursor, read with the limits
            // from before the zoom, so that value keeps its place.
            p.axes[a].range = math::zoomAround(t.range(), t.toData(mouseCoordinate(static_cast<Axis>(a))), factor);
            moved = true;
        }
    }
    // Letting go ends the pan, so the next drag again starts with the whole way from its own
    // press.
    if (!c.itemActive) p.panning = false;
    // Tests the item and not c.hovered: the item stays active while the button is held, so a pan
    // goes on when the mouse leaves the data area.
    if (c.itemActive && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        // The first dragging frame moves by the whole way from the press,
        // so the point grabbed stays under the mouse.
        const ImVec2 delta = p.panning ? io.MouseDelta : ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
        p.panning = true;
        for (int a = 0; a < Axis_COUNT; ++a) {
            const double d = a == Axis_X1 ? delta.x : delta.y;
            if (!p.axes[a].enabled || d == 0.0) continue;
            const math::AxisTransform t = transformOf(c, static_cast<Axis>(a));
            // The drag as a distance in data units. With 0 to 100 on 200 pixels, 20 pixels to the
            // right give a shift of -10, so the limits become -10 to 90 and the curve follows the
            // mouse. The same formula serves Y, whose transform already runs upward.
            const double shift = t.toData(0.0) - t.toData(d);
            const PlotRange shifted{t.range().min + shift, t.range().max + shift};
            // Limits near the end of the double range can become infinite when shifted; the old
            // ones are kept then.
            if (std::isfinite(shifted.min) && std::isfinite(shifted.max)) p.axes[a].range = shifted;
            moved = true;
        }
    }
    if (c.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) p.fitRequested = true;
    return moved;
}

// Fixes the layout, takes the mouse and draws everything behind the data.
void finishSetup() {
    Context& c = ctx();
    // The first call after beginPlot does the work and later ones return here, so a series or a
    // query can call this without knowing whether it is the first.
    if (c.setupDone) return;
    c.setupDone = true;
    PlotState& p = current();
    const Style& s = c.style;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float lineH = ImGui::GetTextLineHeight();
    AxisState& x = p.axes[Axis_X1];
    AxisState& y1 = p.axes[Axis_Y1];
    AxisState& y2 = p.axes[Axis_Y2];
    x.enabled = y1.enabled = true;

    // The area comes first because hovering and the mouse coordinates are measured against it.
    // Mouse handling may then change the limits, which makes a second layout necessary.
    c.area = computeArea(c, p);
    c.hovered = c.itemHovered && c.area.Contains(ImGui::GetIO().MousePos);
    if (handleMouse(c, p)) {
        // New limits may need wider or narrower tick labels, which moves the
        // data area; shift each axis so the point under the mouse stays there.
        double anchor[Axis_COUNT] = {0.0, 0.0, 0.0};
        for (int a = 0; a < Axis_COUNT; ++a) {
            // Taken with the new limits but the old area, so it must be read before computeArea
            // replaces c.area.
            if (p.axes[a].enabled) anchor[a] = transformOf(c, static_cast<Axis>(a)).toData(mouseCoordinate(static_cast<Axis>(a)));
        }
        c.area = computeArea(c, p);
        for (int a = 0; a < Axis_COUNT; ++a) {
            if (!p.axes[a].enabled) continue;
            const math::AxisTransform t = transformOf(c, static_cast<Axis>(a));
            // If the value under the mouse was 50 and reads 48 in the new area, both limits move
            // up by 2 and the mouse is on 50 again.
            const double shift = anchor[a] - t.toData(mouseCoordinate(static_cast<Axis>(a)));
            const PlotRange r{t.range().min + shift, t.range().max + shift};
            if (std::isfinite(r.min) && std::isfinite(r.max)) p.axes[a].range = r;
        }
    }
    const ImRect area = c.area;
    const bool showTitle = !(c.flags & PlotFlags_NoTitle) && !c.title.empty();
    const bool xTicks = !(x.flags & AxisFlags_NoTickLabels);
    const float yPixels = std::max(1.0f, area.GetHeight());
    for (int a = 0; a < Axis_COUNT; ++a) {
        // Inverted extents mean "no data yet": the first finite point in plotLine becomes both the
        // minimum and the maximum.
        p.axes[a].dataMin = std::numeric_limits<double>::infinity();
        p.axes[a].dataMax = -std::numeric_limits<double>::infinity();
    }

    // Ticks from the final limits.
    c.ticks[Axis_X1] = makeAxisTicks(x.range, area.GetWidth(), Axis_X1);
    // The Y ticks left by computeArea were made for the height before rounding and the limits
    // before the anchor shift, so they are made again for what is drawn.
    c.ticks[Axis_Y1] = makeAxisTicks(y1.range, yPixels, Axis_Y1);
    if (y2.enabled) c.ticks[Axis_Y2] = makeAxisTicks(y2.range, yPixels, Axis_Y2);

    const ImU32 frameBg = ImGui::GetColorU32(getStyleColor(PlotCol_FrameBg));
    const ImU32 plotBg = ImGui::GetColorU32(getStyleColor(PlotCol_PlotBg));
    const ImU32 grid = ImGui::GetColorU32(getStyleColor(PlotCol_AxisGrid));
    const ImU32 tick = ImGui::GetColorU32(getStyleColor(PlotCol_AxisTick));
    const ImU32 text = ImGui::GetColorU32(getStyleColor(PlotCol_AxisText));
    // The frame is filled only around the data area, which has its own
    // background: a software renderer pays for every blended pixel twice.
    const float rounding = ImGui::GetStyle().FrameRounding;
    const ImRect& f = c.frame;
    // Four strips that do not overlap: top and bottom over the full width with the rounded
    // corners, then left and right between them.
    dl->AddRectFilled(f.Min, ImVec2(f.Max.x, area.Min.y), frameBg, rounding, ImDrawFlags_RoundCornersTop);
    dl->AddRectFilled(ImVec2(f.Min.x, area.Max.y), f.Max, frameBg, rounding, ImDrawFlags_RoundCornersBottom);
    dl->AddRectFilled(ImVec2(f.Min.x, area.Min.y), ImVec2(area.Min.x, area.Max.y), frameBg);
    dl->AddRectFilled(ImVec2(area.Max.x, area.Min.y), ImVec2(f.Max.x, area.Max.y), frameBg);
    dl->AddRectFilled(area.Min, area.Max, plotBg);
    if (showTitle) {
        const ImVec2 ts = ImGui::CalcTextSize(c.title.c_str());
        dl->AddText(ImVec2(c.frame.GetCenter().x - ts.x * 0.5f, c.frame.Min.y + s.plotPadding.y),
                    ImGui::GetColorU32(getStyleColor(PlotCol_TitleText)), c.title.c_str());
    }

    const math::AxisTransform tx = transformOf(c, Axis_X1);
    for (std::size_t i = 0; i < c.ticks[Axis_X1].ticks.values.size(); ++i) {
        const float px = clampPixel(tx.toPixel(c.ticks[Axis_X1].ticks.values[i]));
        // Half a pixel of tolerance keeps a tick that lies on a limit but comes out slightly
        // beyond the edge through rounding.
        if (px < area.Min.x - 0.5f || px > area.Max.x + 0.5f) continue;
        if (!(x.flags & AxisFlags_NoGridLines)) dl->AddLine(ImVec2(px, area.Min.y), ImVec2(px, area.Max.y), grid);
        dl->AddLine(ImVec2(px, area.Max.y), ImVec2(px, area.Max.y - s.majorTickLength), tick);
        if (xTicks) {
            const char* label = c.ticks[Axis_X1].labels[i].c_str();
            const float w = ImGui::CalcTextSize(label).x;
            // A label may reach past the data area but not past the frame: 40 pixels wide and
            // centred 10 pixels from the frame's left edge, it would start at -10 and is moved to
            // 0.
            const float lx = std::clamp(px - w * 0.5f, c.frame.Min.x, c.frame.Max.x - w);
            dl->AddText(ImVec2(lx, area.Max.y + s.labelPadding.y), text, label);
        }
    }
    if (!x.label.empty() && !(x.flags & AxisFlags_NoLabel)) {
        const ImVec2 ls = ImGui::CalcTextSize(x.label.c_str());
        // Goes one line lower when tick labels are shown, matching the room computeArea took off
        // the bottom.
        const float ly = area.Max.y + s.labelPadding.y + (xTicks ? lineH + s.labelPadding.y : 0.0f);
        dl->AddText(ImVec2(area.GetCenter().x - ls.x * 0.5f, ly), text, x.label.c_str());
    }
    // One loop draws both sides. `edge` is the side of the data area the axis sits on, and
    // `inward` turns its tick marks toward the data; left labels end before the edge and right
    // ones start after it.
    for (Axis a : {Axis_Y1, Axis_Y2}) {
        const AxisState& ax = p.axes[a];
        if (!ax.enabled) continue;
        const bool right = a == Axis_Y2;
        const math::AxisTransform ty = transformOf(c, a);
        const float edge = right ? area.Max.x : area.Min.x;
        const float inward = right ? -1.0f : 1.0f;
        const AxisTicks& t = c.ticks[a];
        for (std::size_t i = 0; i < t.ticks.values.size(); ++i) {
            const float py = clampPixel(ty.toPixel(t.ticks.values[i]));
            if (py < area.Min.y - 0.5f || py > area.Max.y + 0.5f) continue;
            if (!(ax.flags & AxisFlags_NoGridLines)) dl->AddLine(ImVec2(area.Min.x, py), ImVec2(area.Max.x, py), grid);
            dl->AddLine(ImVec2(edge, py), ImVec2(edge + inward * s.majorTickLength, py), tick);
            if (!(ax.flags & AxisFlags_NoTickLabels)) {
                const char* label = t.labels[i].c_str();
                const float w = ImGui::CalcTextSize(label).x;
                const float lx = right ? edge + s.labelPadding.x : edge - s.labelPadding.x - w;
                const float ly = std::clamp(py - lineH * 0.5f, c.frame.Min.y, c.frame.Max.y - lineH);
                dl->AddText(ImVec2(lx, ly), text, label);
            }
        }
        if (!ax.label.empty() && !(ax.flags & AxisFlags_NoLabel)) {
            const float labels = (ax.flags & AxisFlags_NoTickLabels) ? 0.0f : t.maxLabelWidth + s.labelPadding.x;
            // Half a line is added because the turned text is placed by its centre. With tick
            // labels 30 wide, a padding of 5 and a line height of 14, the centre lies 30 + 5 + 5 +
            // 7 = 47 pixels outside the edge.
            const float cx = right ? edge + labels + s.labelPadding.x + lineH * 0.5f
                                   : edge - labels - s.labelPadding.x - lineH * 0.5f;
            addVerticalText(dl, ImVec2(cx, area.GetCenter().y), area.GetCenter(), text, ax.label.c_str());
        }
    }
    // From here until endPlot pops it, drawing is cut to the data area, so titles, ticks and
    // labels in the margins have to be drawn before this.
    dl->PushClipRect(area.Min, area.Max, true);
}

}  // namespace

// `size` is the radius or half the side, so a marker of size 4 is 8 pixels wide before its
// outline. A marker that is neither circle nor square draws nothing.
void drawMarker(ImDrawList* dl, ImVec2 p, Marker marker, float size, ImU32 fill, ImU32 outline,
                float weight) {
    if (marker == Marker_Circle) {
        dl->AddCircleFilled(p, size, fill, 12);
        dl->AddCircle(p, size, outline, 12, weight);
    } else if (marker == Marker_Square) {
        const ImVec2 a(p.x - size, p.y - size);
        const ImVec2 b(p.x + size, p.y + size);
        dl->AddRectFilled(a, b, fill);
        dl->AddRect(a, b, outline, 0.0f, 0, weight);
    }
}

// The first context becomes current by itself; a further one has to be chosen with
// setCurrentContext. It lives until it is passed to destroyContext.
Context* createContext() {
    auto* created = new Context();
    if (gContext == nullptr) gContext = created;
    return created;
}

// Null stands for the current context, and with none at all nothing happens. The global is cleared
// before the delete, so a later ctx() asserts and does not reach freed memory.
void destroyContext(Context* target) {
    if (target == nullptr) target = gContext;
    if (target == gContext) gContext = nullptr;
    delete target;
}

Context* getCurrentContext() { return gContext; }
void setCurrentContext(Context* target) { gContext = target; }

Style& getStyle() { return ctx().style; }

ImVec4 getStyleColor(int slot) {
    const ImVec4 c = ctx().style.colors[static_cast<std::size_t>(slot)];
    // A colour set in the style wins. An automatic one is taken from ImGui's theme at each call,
    // so plots follow a theme change by themselves.
    if (!isAutoColor(c)) return c;
    const ImGuiStyle& g = ImGui::GetStyle();
    switch (slot) {
        case PlotCol_FrameBg: return g.Colors[ImGuiCol_FrameBg];
        case PlotCol_PlotBg: return g.Colors[ImGuiCol_WindowBg];
        case PlotCol_PlotBorder:
        case PlotCol_LegendBorder: return g.Colors[ImGuiCol_Border];
        case PlotCol_LegendBg: return g.Colors[ImGuiCol_PopupBg];
        case PlotCol_AxisGrid: return withAlpha(g.Colors[ImGuiCol_Text], 0.2f);
        case PlotCol_AxisTick: return withAlpha(g.Colors[ImGuiCol_Text], 0.5f);
        case PlotCol_AxisBg: return ImVec4(0, 0, 0, 0);
        case PlotCol_AxisBgHovered: return g.Colors[ImGuiCol_ButtonHovered];
        case PlotCol_AxisBgActive: return g.Colors[ImGuiCol_ButtonActive];
        case PlotCol_Selection: return ImVec4(1.0f, 1.0f, 0.0f, 1.0f);
        case PlotCol_Crosshairs: return withAlpha(g.Colors[ImGuiCol_Text], 0.5f);
        default: return g.Colors[ImGuiCol_Text];
    }
}

bool beginPlot(const char* titleId, const ImVec2& size, PlotFlags flags) {
    Context& c = ctx();
    IM_ASSERT(c.plot == nullptr && "beginPlot inside another plot");
    const Style& s = c.style;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 frameSize(size.x, size.y);
    // Zero takes the style's default, and a negative size leaves that much of the available space
    // free: -20 with 500 available gives 480. The minimum is applied last, to explicit sizes too.
    if (frameSize.x == 0.0f) frameSize.x = s.plotDefaultSize.x;
    else if (frameSize.x < 0.0f) frameSize.x = avail.x + frameSize.x;
    if (frameSize.y == 0.0f) frameSize.y = s.plotDefaultSize.y;
    else if (frameSize.y < 0.0f) frameSize.y = avail.y + frameSize.y;
    frameSize.x = std::max(frameSize.x, s.plotMinSize.x);
    frameSize.y = std::max(frameSize.y, s.plotMinSize.y);

    // Has to be read before the button below, which moves the cursor on.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // One invisible item covers the whole frame. It reserves the space, takes the mouse and
    // supplies the ID the plot's state is stored under.
    ImGui::InvisibleButton(titleId, frameSize);
    // A plot out of view stops here with no plot current, so setup, series and endPlot may be
    // called only after true; current() would assert otherwise.
    if (!ImGui::IsItemVisible()) return false;
    // Claims the wheel for the plot, so the window does not scroll while the plot zooms.
    if (ImGui::IsItemHovered() && !(flags & PlotFlags_NoInputs)) ImGui::SetItemUsingMouseWheel();

    // The entry is created when the ID is first seen and found again in later frames, which is how
    // limits and the state of a pan last.
    PlotState& p = c.plots[ImGui::GetItemID()];
    c.plot = &p;
    // setupAxisLimits reads this copy to tell whether the plot has completed a frame before.
    c.wasInitialised = p.initialised;
    c.flags = flags;
    c.title = visibleLabel(titleId);
    c.frame = ImRect(origin, ImVec2(origin.x + frameSize.x, origin.y + frameSize.y));
    c.area = c.frame;
    c.setupDone = false;
    // Asked for now, while the button is still ImGui's last item; a widget drawn later would
    // change the answer.
    c.itemHovered = ImGui::IsItemHovered();
    c.itemActive = ImGui::IsItemActive();
    c.hovered = false;
    c.yAxis = Axis_Y1;
    c.legendLocation = Location_NorthWest;
    c.legendFlags = LegendFlags_None;
    c.legend.clear();
    c.next = NextStyle{};
    // Starting again in each frame gives series without a colour of their own the same colours, as
    // long as their order stays the same.
    c.autoColorIndex = 0;
    // Axes are declared afresh every frame; their limits persist.
    for (AxisState& a : p.axes) {
        a.label.clear();
        a.flags = AxisFlags_None;
        a.enabled = false;
    }
    p.axes[Axis_X1].enabled = p.axes[Axis_Y1].enabled = true;
    return true;
}

void endPlot() {
    Context& c = ctx();
    PlotState& p = current();
    // A plot without series has not been set up yet. This call draws its empty axes and pushes the
    // clip rectangle that is popped below.
    finishSetup();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    if ((c.flags & PlotFlags_Crosshairs) && c.hovered) {
        const ImU32 col = ImGui::GetColorU32(getStyleColor(PlotCol_Crosshairs));
        dl->AddLine(ImVec2(io.MousePos.x, c.area.Min.y), ImVec2(io.MousePos.x, c.area.Max.y), col);
        dl->AddLine(ImVec2(c.area.Min.x, io.MousePos.y), ImVec2(c.area.Max.x, io.MousePos.y), col);
    }
    // The border lies on the edge of the data area and an outside legend beyond it, so both are
    // drawn after the clipping ends.
    dl->PopClipRect();
    dl->AddRect(c.area.Min, c.area.Max, ImGui::GetColorU32(getStyleColor(PlotCol_PlotBorder)));
    drawLegend(c, p, dl);

    // A fit has to wait for the last series, since only then are the extents complete. This frame
    // was already drawn with the old limits.
    if (p.fitRequested) {
        p.fitRequested = false;
        for (AxisState& a : p.axes) {
            if (a.enabled) a.range = math::fit(a.dataMin, a.dataMax, c.style.fitPadding, a.range);
        }
    }
    p.initialised = true;
    // Title, area and frame number are kept for findPlotArea and findAxisLimits, which can be
    // called when no plot is open.
    p.title = c.title;
    p.lastArea = c.area;
    p.lastFrame = ImGui::GetFrameCount();
    c.plot = nullptr;
}

// Has to come before the first series because label and flags decide the room computeArea leaves.
// Enabling Y2 here is what gives it ticks and a place in the layout.
void setupAxis(Axis axis, const char* label, AxisFlags flags) {
    IM_ASSERT(!ctx().setupDone && "setup after the first series");
    AxisState& a = current().axes[axis];
    a.enabled = true;
    a.label = visibleLabel(label);
    a.flags = flags;
}

void setupAxisLimits(Axis axis, double min, double max, Cond cond) {
    Context& c = ctx();
    IM_ASSERT(!c.setupDone && "setup after the first series");
    // Once a frame has been completed, only Cond_Always still sets limits; with other conditions
    // the user's zoom and pan survive.
    if (c.wasInitialised && cond != Cond_Always) return;
    current().axes[axis].range = math::sanitize(PlotRange{min, max});
}

void setupAxes(const char* xLabel, const char* yLabel, AxisFlags xFlags, AxisFlags yFlags) {
    setupAxis(Axis_X1, xLabel, xFlags);
    setupAxis(Axis_Y1, yLabel, yFlags);
}

void setupAxesLimits(double xMin, double xMax, double yMin, double yMax, Cond cond) {
    setupAxisLimits(Axis_X1, xMin, xMax, cond);
    setupAxisLimits(Axis_Y1, yMin, yMax, cond);
}

// computeArea reads LegendFlags_Outside, so the flag must be set before the first series for room
// to be reserved.
void setupLegend(Location location, LegendFlags flags) {
    Context& c = ctx();
    c.legendLocation = location;
    c.legendFlags = flags;
}

void setAxis(Axis yAxis) {
    Context& c = ctx();
    // Anything but Axis_Y2, X1 included, means the left axis. The choice holds for the following
    // series until it is changed or another plot begins.
    c.yAxis = (yAxis == Axis_Y2) ? Axis_Y2 : Axis_Y1;
}

// The setNext functions collect values in c.next for a single plotLine, which takes and resets
// them. A negative weight means the style's.
void setNextLineStyle(const ImVec4& color, float weight) {
    Context& c = ctx();
    c.next.lineColor = color;
    c.next.lineWeight = weight;
}

// Both lengths must be above 0; otherwise the line is drawn solid.
void setNextLineDashes(float dash, float gap) {
    Context& c = ctx();
    c.next.dash = dash;
    c.next.gap = gap;
}

// The place at which the next legend entry is inserted: with A and B listed, index 1 gives A, C,
// B. A negative index or one past the end appends.
void setNextLegendIndex(int index) { ctx().next.legendIndex = index; }

void setNextMarkerStyle(Marker marker, float size, const ImVec4& fill, float weight, const ImVec4& outline) {
    Context& c = ctx();
    c.next.marker = marker;
    c.next.markerSize = size;
    c.next.markerFill = fill;
    c.next.markerWeight = weight;
    c.next.markerOutline = outline;
}

void plotLine(const char* label, const double* xs, const double* ys, int count) {
    Context& c = ctx();
    PlotState& p = current();
    finishSetup();
    const Style& s = c.style;
    // Taken and reset before the early return below, so a style meant for an empty series does not
    // pass to the next one.
    const NextStyle next = c.next;
    c.next = NextStyle{};

    // The colour falls back from the call to the style's line colour and then to the colormap.
    // Only the last step advances the index, so a series with its own colour uses none up; after
    // the last entry the map starts again.
    ImVec4 color = next.lineColor;
    if (isAutoColor(color)) color = s.colors[PlotCol_Line];
    if (isAutoColor(color)) color = s.colormap[static_cast<std::size_t>(c.autoColorIndex++) % s.colormap.size()];
    const ImU32 lineColor = ImGui::GetColorU32(color);
    const float weight = next.lineWeight >= 0.0f ? next.lineWeight : s.lineWeight;
    const std::string shown = visibleLabel(label);
    // Done before the data is looked at, so a series without points still has its legend entry.
    if (!shown.empty()) {
        const LegendEntry entry{shown, lineColor, next.marker, next.dash, next.gap};
        if (next.legendIndex >= 0 && static_cast<std::size_t>(next.legendIndex) < c.legend.size()) {
            c.legend.insert(c.legend.begin() + next.legendIndex, entry);
        } else {
            c.legend.push_back(entry);
        }
    }
    if (xs == nullptr || ys == nullptr || count <= 0) return;

    AxisState& ax = p.axes[Axis_X1];
    AxisState& ay = p.axes[c.yAxis];
    // Lets endPlot fit the axis this series uses. Ticks and labels were settled in finishSetup and
    // depend on setupAxis.
    ay.enabled = true;
    // Made after finishSetup, which may have moved both the limits and the area.
    const math::AxisTransform tx = transformOf(c, Axis_X1);
    const math::AxisTransform ty = transformOf(c, c.yAxis);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Polyline, broken at non-finite points; points closer than a pixel to
    // the last kept one add nothing visible and are merged.
    std::vector<ImVec2>& run = c.scratch;
    // Clearing keeps the vector's capacity, so the buffer is reused from series to series.
    run.clear();
    const bool dashed = next.dash > 0.0f && next.gap > 0.0f;
    // Draws the points gathered so far as one piece and empties the run. A lone point makes no
    // line and shows only through its marker.
    auto flush = [&] {
        if (run.size() >= 2 && dashed) {
            for (const std::vector<ImVec2>& piece : math::dashPieces(run, next.dash, next.gap)) {
                dl->AddPolyline(piece.data(), static_cast<int>(piece.size()), lineColor, 0, weight);
            }
        } else if (run.size() >= 2) {
            dl->AddPolyline(run.data(), static_cast<int>(run.size()), lineColor, 0, weight);
        }
        run.clear();
    };
    for (int i = 0; i < count; ++i) {
        const double x = xs[i];
        const double y = ys[i];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            // Ends the piece before the gap: values 1, 2, NaN, 4, 5 become two separate lines.
            flush();
            continue;
        }
        // Extents take in each finite point, merged or out of view as well, so a fit covers data
        // that is not drawn.
        ax.dataMin = std::min(ax.dataMin, x);
        ax.dataMax = std::max(ax.dataMax, x);
        ay.dataMin = std::min(ay.dataMin, y);
        ay.dataMax = std::max(ay.dataMax, y);
        const ImVec2 pt(clampPixel(tx.toPixel(x)), clampPixel(ty.toPixel(y)));
        // Distance is measured to the last kept point, so slow movement adds up: after x = 10.0 at
        // the same height, 10.4 and 10.9 are merged and 11.1 is kept. The series' last point is
        // exempt, so the line reaches its end.
        if (!run.empty() && i + 1 < count) {
            const ImVec2 last = run.back();
            if (std::abs(pt.x - last.x) < kMinPointSpacing && std::abs(pt.y - last.y) < kMinPointSpacing) continue;
        }
        run.push_back(pt);
    }
    flush();

    if (next.marker != Marker_None) {
        const float size = next.markerSize >= 0.0f ? next.markerSize : s.markerSize;
        const float mWeight = next.markerWeight >= 0.0f ? next.markerWeight : s.markerWeight;
        ImVec4 fill = next.markerFill;
        // Marker colours fall back to the style's and then to the colour of the line.
        if (isAutoColor(fill)) fill = s.colors[PlotCol_MarkerFill];
        if (isAutoColor(fill)) fill = color;
        ImVec4 outline = next.markerOutline;
        if (isAutoColor(outline)) outline = s.colors[PlotCol_MarkerOutline];
        if (isAutoColor(outline)) outline = color;
        const ImU32 fillU = ImGui::GetColorU32(fill);
        const ImU32 outlineU = ImGui::GetColorU32(outline);
        ImRect visible = c.area;
        // Widened by the marker's reach, so one centred just outside still shows the part that
        // lies inside; the clip rectangle cuts the rest.
        visible.Expand(size + mWeight);
        // Markers closer than their own size to the last one drawn would only
        // pile into a blot: dense series show one marker per marker width.
        const float spacing = 2.0f * size;
        // Starts far outside the view so that the first visible marker passes the spacing test.
        ImVec2 last(-kPixelLimit, -kPixelLimit);
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
            const ImVec2 pt(clampPixel(tx.toPixel(xs[i])), clampPixel(ty.toPixel(ys[i])));
            if (!visible.Contains(pt)) continue;
            // With size 4 the spacing is 8: after a marker at x = 100, one at 107 is skipped
            // unless its y is at least 8 away. Skipped points do not move `last`.
            if (std::abs(pt.x - last.x) < spacing && std::abs(pt.y - last.y) < spacing) continue;
            drawMarker(dl, pt, next.marker, size, fillU, outlineU, mWeight);
            last = pt;
        }
    }
}

// Hovering is worked out in finishSetup, so asking ends the setup phase: a setupAxis after this
// asserts.
bool isPlotHovered() {
    finishSetup();
    return ctx().hovered;
}

PlotPoint getPlotMousePos(Axis yAxis) {
    Context& c = ctx();
    finishSetup();
    // An axis that is not a Y axis means the one chosen with setAxis.
    const Axis y = (yAxis == Axis_Y1 || yAxis == Axis_Y2) ? yAxis : c.yAxis;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return PlotPoint{transformOf(c, Axis_X1).toData(mouse.x), transformOf(c, y).toData(mouse.y)};
}

// The corner of the data area on the screen, not of the frame around it. Like the size below, it
// is fixed for the frame once this has run.
ImVec2 getPlotPos() {
    finishSetup();
    return ctx().area.Min;
}

ImVec2 getPlotSize() {
    finishSetup();
    return ctx().area.GetSize();
}

// Searches the stored states by visible title, so it needs a context but no open plot. When
// several plots share a title, the one finished most recently is taken, and its area is from that
// frame, however long ago.
bool findPlotArea(const char* title, ImVec2* min, ImVec2* max) {
    const PlotState* found = nullptr;
    for (const auto& [id, state] : ctx().plots) {
        if (state.title == title && (found == nullptr || state.lastFrame > found->lastFrame)) found = &state;
    }
    if (found == nullptr || found->lastFrame < 0) return false;
    // Either output may be null when only the other is wanted.
    if (min) *min = found->lastArea.Min;
    if (max) *max = found->lastArea.Max;
    return true;
}

// Picks the plot as findPlotArea does. The limits are the stored ones, so a fit made at the last
// endPlot is already in them.
bool findAxisLimits(const char* title, Axis axis, PlotRange* range) {
    const PlotState* found = nullptr;
    for (const auto& [id, state] : ctx().plots) {
        if (state.title == title && (found == nullptr || state.lastFrame > found->lastFrame)) found = &state;
    }
    if (found == nullptr || found->lastFrame < 0) return false;
    if (range) *range = found->axes[axis].range;
    return true;
}

PlotRange getAxisLimits(Axis axis) {
    // Does not run finishSetup: before the first series these are the limits without this frame's
    // zoom or pan.
    return current().axes[axis].range;
}

}  // namespace velmok::ui::plot
