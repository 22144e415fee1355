/*
 * Lays out and draws a plot's legend, either over the data area or in a box above it, and answers
 * size questions about the second kind. drawLegend picks the form once the frame's entries are
 * collected. The outside form is measured against the current frame and area, handles its own
 * scrolling, and leaves its size, first row and LegendView in the PlotState, where later frames
 * and findLegend read them. The two height functions at the end solve the same box arithmetic
 * backwards, so a change to row pitch, padding or overhead has to hold in both directions.
 */
#include "ui/plot/plot_legend.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace velmok::ui::plot {

namespace {

float legendRowHeight() { return ImGui::GetTextLineHeight(); }
float legendSwatchWidth() { return ImGui::GetTextLineHeight() * 1.6f; }

// Distance from one row's top to the next. The gap part, spacing plus 2 px, belongs between rows
// only, so the size calculations take it off after the last row.
float legendRowPitch(const Style& s) { return legendRowHeight() + s.legendSpacing.y + 2.0f; }
float legendEntryWidth(const LegendEntry& e) {
    return legendSwatchWidth() + 4.0f + ImGui::CalcTextSize(e.label.c_str()).x;
}
float legendColumnGap(const Style& s) { return std::max(s.legendSpacing.x, 1.0f) * 3.0f; }
// Half the GUI's scroll bar, in whole pixels and at least 4 so it can still be clicked.
float legendBarWidth() { return std::max(4.0f, std::floor(ImGui::GetStyle().ScrollbarSize * 0.5f)); }

// Height of a legend box showing `rows` rows.
float legendBoxHeight(const Style& s, int rows) {
    // With a 13 px line and no legend spacing the pitch is 15, so three rows take 39 + 2 * 2 = 43
    // px plus the padding.
    return 2.0f * s.legendInnerPadding.y + static_cast<float>(rows) * legendRowHeight() +
           static_cast<float>(std::max(0, rows - 1)) * (legendRowPitch(s) - legendRowHeight());
}

// An inside legend: one entry per row.
ImVec2 layoutInsideLegend(const Context& c, std::vector<ImVec2>* origins) {
    const Style& s = c.style;
    const ImVec2 inner = s.legendInnerPadding;
    float y = inner.y;
    float width = 0.0f;
    for (const LegendEntry& e : c.legend) {
        // Origins are relative to the box's corner, because the box can only be placed once its
        // size is known.
        if (origins) origins->push_back(ImVec2(inner.x, y));
        width = std::max(width, inner.x + legendEntryWidth(e) + inner.x);
        y += legendRowPitch(s);
    }
    if (c.legend.empty()) return ImVec2(0.0f, 0.0f);
    // Takes back the gap added after the last row, which gives the same height as legendBoxHeight
    // for as many rows.
    return ImVec2(width, y - s.legendSpacing.y - 2.0f + inner.y);
}

// An outside legend: entries in columns of the widest entry's width, row by
// row, as many columns as `maxWidth` holds; as many whole rows as
// `maxHeight` holds (at least one) are shown, the rest scroll behind a bar.
// An entry wider than the legend can ever be is cut to it (`entryWidth`).
LegendView layoutOutsideLegend(const Context& c, float maxWidth, float maxHeight, float* entryWidth) {
    const Style& s = c.style;
    LegendView v;
    const int n = static_cast<int>(c.legend.size());
    if (n == 0) return v;
    float widest = 0.0f;
    for (const LegendEntry& e : c.legend) widest = std::max(widest, legendEntryWidth(e));
    // The bar's width is held back even when nothing scrolls, so entries keep their width when the
    // bar appears. The outer maximum keeps the width positive in a very narrow plot.
    widest = std::max(1.0f, std::min(widest, maxWidth - 2.0f * s.legendInnerPadding.x - legendBarWidth()));
    *entryWidth = widest;
    const float gap = legendColumnGap(s);
    int shown = 1;
    while (legendBoxHeight(s, shown + 1) <= maxHeight) ++shown;
    const auto columnsIn = [&](float width) {
        // N columns have N - 1 gaps, so one gap is added before dividing. With entries of 100 and
        // a gap of 15, 330 px inside the padding gives 345 / 115 = 3 columns, while 320 px gives
        // 2. The upper bound n must be at least 1 here, which the early return ensures.
        return std::clamp(static_cast<int>((width - 2.0f * s.legendInnerPadding.x + gap) / (widest + gap)), 1, n);
    };
    v.columns = columnsIn(maxWidth);
    // Rounds up: 7 entries in 3 columns need 3 rows.
    v.rows = (n + v.columns - 1) / v.columns;
    // Decided before the bar takes its width. Fewer columns can only mean more rows, so the answer
    // still holds after the recount.
    const bool scrolls = v.rows > shown;
    if (scrolls) {
        v.columns = columnsIn(maxWidth - legendBarWidth());
        v.rows = (n + v.columns - 1) / v.columns;
    }
    v.visibleRows = std::min(v.rows, shown);
    const float width = 2.0f * s.legendInnerPadding.x + static_cast<float>(v.columns) * (widest + gap) - gap +
                        (scrolls ? legendBarWidth() : 0.0f);
    // Until the box is placed, max holds its size and min stays zero.
    v.max = ImVec2(std::min(width, maxWidth), legendBoxHeight(s, v.visibleRows));
    return v;
}

// Everything above and below the data area but the outside legend.
float verticalOverhead(const Context& c, const PlotState& p) {
    // Each text line present costs a line height plus the label padding. heightBesideData assumes
    // all three are present, so the two must change together.
    const Style& s = c.style;
    const float lineH = ImGui::GetTextLineHeight();
    const AxisState& x = p.axes[Axis_X1];
    float h = 2.0f * s.plotPadding.y;
    if (!(c.flags & PlotFlags_NoTitle) && !c.title.empty()) h += lineH + s.labelPadding.y;
    if (!(x.flags & AxisFlags_NoTickLabels)) h += lineH + s.labelPadding.y;
    if (!x.label.empty() && !(x.flags & AxisFlags_NoLabel)) h += lineH + s.labelPadding.y;
    return h;
}

// Draws an entry from `o`; a label reaching past `right` is cut there with
// an ellipsis (true).
bool drawLegendEntry(ImDrawList* dl, const LegendEntry& e, ImVec2 o, ImU32 text, float right = FLT_MAX) {
    const float mid = o.y + legendRowHeight() * 0.5f;
    const std::vector<ImVec2> swatch{ImVec2(o.x, mid), ImVec2(o.x + legendSwatchWidth(), mid)};
    for (const std::vector<ImVec2>& piece : math::dashPieces(swatch, e.dash, e.gap)) {
        dl->AddPolyline(piece.data(), static_cast<int>(piece.size()), e.color, 0, 2.0f);
    }
    drawMarker(dl, ImVec2(o.x + legendSwatchWidth() * 0.5f, mid), e.marker, 3.0f, e.color, e.color, 1.0f);
    const ImVec2 pos(o.x + legendSwatchWidth() + 4.0f, o.y);
    const ImVec2 size = ImGui::CalcTextSize(e.label.c_str());
    if (pos.x + size.x <= right) {
        dl->AddText(pos, text, e.label.c_str());
        return false;
    }
    // The ellipsis helper draws in the style's text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::RenderTextEllipsis(dl, pos, ImVec2(right, pos.y + 2.0f * size.y), right, right, e.label.c_str(),
                              e.label.c_str() + e.label.size(), &size);
    ImGui::PopStyleColor();
    return true;
}

void drawBox(ImDrawList* dl, ImVec2 at, ImVec2 size) {
    dl->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), ImGui::GetColorU32(getStyleColor(PlotCol_LegendBg)));
    dl->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), ImGui::GetColorU32(getStyleColor(PlotCol_LegendBorder)));
}

// Above the data area at its west or east end; a legend with more rows than
// the plot's height allows shows whole rows only and scrolls them with the
// wheel over it or a click on its bar above or below the thumb.
void drawOutsideLegend(Context& c, PlotState& p, ImDrawList* dl) {
    // The room is what the frame has left after the data's share and the overhead. A 400 px frame
    // with a share of 0.5, 80 px overhead and 10 px legend padding leaves 200 - 80 - 5 - 2 = 113
    // px. One row is shown even if this comes out negative.
    const Style& s = c.style;
    // Two pixels for the edges the layout rounds down.
    const float room =
        c.frame.GetHeight() * (1.0f - s.minDataShare) - verticalOverhead(c, p) - s.legendPadding.y * 0.5f - 2.0f;
    // From the data area's edge to the frame's far padding.
    const bool west = c.legendLocation == Location_NorthWest || c.legendLocation == Location_SouthWest;
    const float width = west ? c.frame.Max.x - s.plotPadding.x - c.area.Min.x : c.area.Max.x - c.frame.Min.x - s.plotPadding.x;
    float entryWidth = 0.0f;
    LegendView v = layoutOutsideLegend(c, width, room, &entryWidth);
    const ImVec2 size = v.max;
    // Kept for the layout of the next frame, so a legend that changes size moves the data area one
    // frame later.
    p.legendSize = size;
    const ImVec2 at(west ? c.area.Min.x : c.area.Max.x - size.x, c.area.Min.y - s.legendPadding.y * 0.5f - size.y);
    const ImRect box(at, ImVec2(at.x + size.x, at.y + size.y));
    // The largest first row that still fills the box: 10 rows with 4 visible can start at row 6 at
    // most.
    const int lastFirst = v.rows - v.visibleRows;
    const bool scrolls = lastFirst > 0;
    const ImRect bar(ImVec2(box.Max.x - legendBarWidth(), box.Min.y + 1.0f), ImVec2(box.Max.x - 1.0f, box.Max.y - 1.0f));
    const ImGuiIO& io = ImGui::GetIO();
    if (scrolls && c.itemHovered && box.Contains(io.MousePos)) {
        if (io.MouseWheel != 0.0f) {
            // Smooth wheels report fractions, so any movement counts as at least one row: 0.3
            // scrolls one, 2.6 scrolls three.
            const int notches = std::max(1, static_cast<int>(std::lround(std::abs(io.MouseWheel))));
            p.legendFirstRow += io.MouseWheel > 0.0f ? -notches : notches;
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && bar.Contains(io.MousePos)) {
            // The thumb's middle decides the direction. With 10 rows, 4 visible and the first at
            // 3, it lies at (3 + 2) / 10, half way down; a click above it pages back to -1, which
            // the clamp below turns into 0.
            const float thumbMid = bar.Min.y + bar.GetHeight() * (static_cast<float>(p.legendFirstRow) + 0.5f * v.visibleRows) /
                                                   static_cast<float>(v.rows);
            p.legendFirstRow += io.MousePos.y < thumbMid ? -v.visibleRows : v.visibleRows;
        }
    }
    // Runs on every frame, not just after input, so a stored row becomes valid again when entries
    // disappear or the plot grows. It must come before the row is used for drawing.
    p.legendFirstRow = std::clamp(p.legendFirstRow, 0, std::max(0, lastFirst));
    v.firstRow = p.legendFirstRow;

    dl->PushClipRect(c.frame.Min, c.frame.Max, true);
    drawBox(dl, at, size);
    const ImU32 text = ImGui::GetColorU32(getStyleColor(PlotCol_LegendText));
    const float columnPitch = entryWidth + legendColumnGap(s);
    const std::string* cutHovered = nullptr;
    for (int row = v.firstRow; row < v.firstRow + v.visibleRows; ++row) {
        for (int col = 0; col < v.columns; ++col) {
            // Entries fill row by row, so only the last row can be short: with 7 entries in 3
            // columns, row 2 holds index 6 and stops at 7.
            const std::size_t i = static_cast<std::size_t>(row * v.columns + col);
            if (i >= c.legend.size()) break;
            const ImVec2 o(at.x + s.legendInnerPadding.x + static_cast<float>(col) * columnPitch,
                           at.y + s.legendInnerPadding.y + static_cast<float>(row - v.firstRow) * legendRowPitch(s));
            const bool cut = drawLegendEntry(dl, c.legend[i], o, text, o.x + entryWidth);
            const ImRect cell(o, ImVec2(o.x + entryWidth, o.y + legendRowHeight()));
            if (cut && c.itemHovered && cell.Contains(io.MousePos)) cutHovered = &c.legend[i].label;
        }
    }
    if (scrolls) {
        const ImU32 track = ImGui::GetColorU32(ImGuiCol_ScrollbarBg);
        const ImU32 grab = ImGui::GetColorU32(ImGuiCol_ScrollbarGrab);
        dl->AddRectFilled(bar.Min, bar.Max, track);
        const float h = bar.GetHeight();
        // The thumb covers the visible fraction of the rows: first row 3 with 4 of 10 visible
        // spans 0.3 to 0.7 of the track.
        const float top = bar.Min.y + h * static_cast<float>(v.firstRow) / static_cast<float>(v.rows);
        const float bottom = bar.Min.y + h * static_cast<float>(v.firstRow + v.visibleRows) / static_cast<float>(v.rows);
        dl->AddRectFilled(ImVec2(bar.Min.x, top), ImVec2(bar.Max.x, bottom), grab, 2.0f);
    }
    dl->PopClipRect();
    // The label goes through "%s" so that a percent sign in it is not read as a format.
    if (cutHovered != nullptr) ImGui::SetTooltip("%s", cutHovered->c_str());
    v.min = box.Min;
    v.max = box.Max;
    v.plotHeight = c.frame.GetHeight();
    p.legend = v;
}

}  // namespace

void drawLegend(Context& c, PlotState& p, ImDrawList* dl) {
    const Style& s = c.style;
    // Cleared first, so findLegend reports nothing after a frame with a hidden, empty or inside
    // legend.
    p.legend = LegendView{};
    if ((c.flags & PlotFlags_NoLegend) || c.legend.empty()) {
        p.legendSize = ImVec2(0.0f, 0.0f);
        return;
    }
    if (c.legendFlags & LegendFlags_Outside) {
        drawOutsideLegend(c, p, dl);
        return;
    }
    // An inside legend overlays the data, so no space is reserved for it.
    p.legendSize = ImVec2(0.0f, 0.0f);
    std::vector<ImVec2> origins;
    const ImVec2 size = layoutInsideLegend(c, &origins);
    const bool west = c.legendLocation == Location_NorthWest || c.legendLocation == Location_SouthWest;
    const bool north = c.legendLocation == Location_NorthWest || c.legendLocation == Location_NorthEast;
    ImVec2 at;
    at.x = west ? c.area.Min.x + s.legendPadding.x : c.area.Max.x - s.legendPadding.x - size.x;
    at.y = north ? c.area.Min.y + s.legendPadding.y : c.area.Max.y - s.legendPadding.y - size.y;
    dl->PushClipRect(c.frame.Min, c.frame.Max, true);
    drawBox(dl, at, size);
    const ImU32 text = ImGui::GetColorU32(getStyleColor(PlotCol_LegendText));
    for (std::size_t i = 0; i < c.legend.size(); ++i) {
        drawLegendEntry(dl, c.legend[i], ImVec2(at.x + origins[i].x, at.y + origins[i].y), text);
    }
    dl->PopClipRect();
}

bool findLegend(const char* title, LegendView* view) {
    const PlotState* found = nullptr;
    for (const auto& [id, state] : ctx().plots) {
        // Several plot ids can share a title; the one drawn last wins. `title` must not be null,
        // since it is compared with a std::string.
        if (state.title == title && (found == nullptr || state.lastFrame > found->lastFrame)) found = &state;
    }
    if (found == nullptr || found->lastFrame < 0 || found->legend.rows == 0) return false;
    if (view) *view = found->legend;
    return true;
}

namespace {

// The height a titled plot's labels, paddings and outside legend take, with
// the two pixels the legend's room keeps for the edges the layout rounds down
// (drawOutsideLegend).
float heightBesideData(const Style& s, int legendRows) {
    const float lineH = ImGui::GetTextLineHeight();
    const float overhead = 2.0f * s.plotPadding.y + 3.0f * (lineH + s.labelPadding.y);
    const float legend = legendBoxHeight(s, std::max(1, legendRows)) + s.legendPadding.y * 0.5f;
    return overhead + legend + 2.0f;
}

constexpr float kSmallestDataShare = 0.25f;

}  // namespace

float outsideLegendPlotHeight(int legendRows) {
    const Style& s = ctx().style;
    // One more pixel absorbs the rounding of the share.
    return std::ceil(heightBesideData(s, legendRows) / (1.0f - s.minDataShare)) + 1.0f;
}

float dataShareWithWholeLegend(float height, int legendRows) {
    const Style& s = ctx().style;
    // Keeps the division below away from a zero or negative divisor.
    if (height <= 1.0f) return s.minDataShare;
    // Takes off the spare pixel that outsideLegendPlotHeight adds. With 180 px beside the data, a
    // height of 361 gives 0.5 and 301 gives 0.4; 201 gives 0.1, which is raised to the lower
    // bound.
    const float share = 1.0f - heightBesideData(s, legendRows) / (height - 1.0f);
    // The lower bound is the smaller of the two shares, so the clamp's limits stay in order when
    // the style asks for less than a quarter.
    return std::clamp(share, std::min(kSmallestDataShare, s.minDataShare), s.minDataShare);
}

}  // namespace velmok::ui::plot
