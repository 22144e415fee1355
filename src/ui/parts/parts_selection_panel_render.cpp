// Drawing of the parts browser: three columns (tree; search, filters and
// part list; details and build summary), then the browser's own windows.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/readable_colour.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>

#include "ui/layout/layout.hpp"
#include "ui/layout/pane_split.hpp"
#include "ui/panels/modal_slot.hpp"
#include "ui/panels/user_text_widgets.hpp"
#include "ui/parts/build_preview.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "ui/shell/elided_text.hpp"

namespace velmok::ui::panels {

namespace {

const ImVec4 kActiveSortColour{0.2f, 0.6f, 0.2f, 1.0f};
// Amber: apart from the blue buttons of every theme, so a mark stands out.
const ImVec4 kMarkedColour{0.95f, 0.62f, 0.10f, 1.0f};
const ImVec4 kErrorColour{1.0f, 0.4f, 0.4f, 1.0f};
const ImVec4 kNoticeColour{1.0f, 0.75f, 0.3f, 1.0f};
constexpr const char* kApplyPopupTitle = "Apply Build to Config?";
constexpr const char* kApplyFailedPrefix = "Apply failed: ";
constexpr const char* kNoPartsText = "No parts. Select a category or search.";
constexpr const char* kNoSelectionText = "Select a part to view details.";
constexpr const char* kMarkTooltip = "Mark for side-by-side comparison (2-3 parts of one category)";
constexpr const char* kPriceBoundTooltip = "Matches a part whose new or used price meets the bound; a row let in by its used price shows that price, marked \"used\".";
constexpr const char* kFiltersLabel = "Advanced Filters";
constexpr const char* kFiltersActiveLabel = "Advanced Filters (active)";
constexpr float kTreeWidth = 190.0f;
constexpr float kNarrowTreeMin = 120.0f;
constexpr float kNarrowTreeShare = 0.36f;
constexpr float kDetailsWidth = 300.0f;
constexpr float kMinListWidth = 200.0f;
constexpr float kMinWideListWidth = 320.0f;
constexpr float kMinListHeight = 120.0f;
constexpr float kMinLowerHeight = 170.0f;
constexpr float kMinColumnHeight = 300.0f;
constexpr float kDetailsHeightShare = 0.45f;
constexpr float kFilterFieldWidth = 100.0f;
constexpr const char* kWidestFilterFigure = "88888.8";
constexpr const char* kWidestFilterCount = "888";
constexpr const char* kAnyMaker = "(any)";
constexpr float kProfileWindowsGap = 10.0f;
// Least room a build row's name keeps beside its "X" button.
constexpr float kMinRowNameWidth = 40.0f;
constexpr const char* kDetailsTitle = "Part Details";
constexpr const char* kBuildTitle = "Current Build";
constexpr std::array<const char*, 4> kBuildButtons{"Apply to Config", "Save Profile", "Profiles", "Clear"};

// Puts the next item of the given width beside the last item when it fits
// the region's width, else on a new line: nothing is drawn past the edge.
void sameLineIfRoom(float width) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right) ImGui::SameLine();
}

float buttonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void sameLineIfFits(const char* label) { sameLineIfRoom(buttonWidth(label)); }

// How many lines buttons take when each goes beside the last while it fits `width`.
int buttonLines(std::span<const char* const> labels, float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    int lines = 1;
    float used = -spacing;
    for (const char* label : labels) {
        const float w = buttonWidth(label);
        if (used >= 0.0f && used + spacing + w > width) {
            ++lines;
            used = w;
        } else {
            used += spacing + w;
        }
    }
    return lines;
}

// Least width of a bordered pane that shows the given widths (what it does
// not wrap: headings, buttons) whole, with its padding and a scrollbar down.
float paneWidthFor(std::initializer_list<float> widths) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float widest = 0.0f;
    for (const float w : widths) widest = std::max(widest, w);
    return std::ceil(widest + 2.0f * style.WindowPadding.x + style.ScrollbarSize + 2.0f * style.ChildBorderSize);
}

float detailsPaneWidth() {
    return paneWidthFor({ImGui::CalcTextSize(kDetailsTitle).x, buttonWidth("Unfavorite"), buttonWidth("Add to Build")});
}

float buildPaneWidth() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // A row keeps a little of its name beside its "X", in a region that may scroll.
    const float row = kMinRowNameWidth + style.ItemSpacing.x + buttonWidth("X") + style.ScrollbarSize;
    float widest = std::max(ImGui::CalcTextSize(kBuildTitle).x, row);
    for (const char* label : kBuildButtons) widest = std::max(widest, buttonWidth(label));
    return paneWidthFor({widest});
}

// Height under the build's rows: separator, total and the rows of buttons.
float buildFooterHeight(float width) {
    return ImGui::GetStyle().ItemSpacing.y + ImGui::GetTextLineHeightWithSpacing() +
           static_cast<float>(buttonLines(kBuildButtons, width)) * ImGui::GetFrameHeightWithSpacing();
}

// The build pane with its heading, three rows and its footer.
float buildPaneHeight(float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float inner = width - 2.0f * style.WindowPadding.x - style.ScrollbarSize;
    return std::ceil(2.0f * style.WindowPadding.y + 4.0f * ImGui::GetTextLineHeightWithSpacing() + style.ItemSpacing.y +
                     buildFooterHeight(inner));
}

// Text in the disabled colour, wrapped at the region's edge.
void disabledTextWrapped(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Starts wrapping text where it still leaves room for the given small
// buttons on its line, so a long name never pushes them out of sight.
void pushWrapBeforeSmallButtons(std::initializer_list<const char*> labels) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float room = 0.0f;
    for (const char* label : labels) room += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f + style.ItemSpacing.x;
    ImGui::PushTextWrapPos(std::max(ImGui::GetCursorPosX() + kMinRowNameWidth, ImGui::GetContentRegionMax().x - room));
}

bool coloredSmallButton(const char* label, bool colored, ImVec4 colour) {
    if (!colored) return ImGui::SmallButton(label);
    const ImVec4 hovered{std::min(1.0f, colour.x * 1.1f), std::min(1.0f, colour.y * 1.1f),
                         std::min(1.0f, colour.z * 1.1f), colour.w};
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, hovered);
    ImGui::PushStyleColor(ImGuiCol_Text, readableOn(ImGui::GetStyleColorVec4(ImGuiCol_Text), {colour, hovered}));
    const bool pressed = ImGui::SmallButton(label);
    ImGui::PopStyleColor(4);
    return pressed;
}

// A selectable whose visible text is drawn unformatted after it, so catalogue
// text with "##" or "%" shows as it is and never feeds the widget's ID.
bool selectableText(const std::string& text, bool selected, ImVec2 size = ImVec2(0.0f, 0.0f),
                    ImGuiSelectableFlags flags = 0) {
    const float x = ImGui::GetCursorPosX();
    const bool clicked = ImGui::Selectable("##entry", selected, flags, size);
    ImGui::SameLine(x);
    ImGui::TextUnformatted(text.c_str());
    return clicked;
}

// Draws `text` from `pos`, cut with the shared ellipsis at `right`; true when cut.
bool textCutAt(const std::string& text, ImVec2 pos, float right) {
    const std::string shown = elideToWidth(text, right - pos.x);
    ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), shown.c_str(),
                                        shown.c_str() + shown.size());
    return shown != text;
}

// A part-list row as wide as the region, the price at its right end. When
// "[maker] model" and the price do not fit one line, the model goes beside
// the price and the maker below it, dimmed and wrapped; the model is cut
// with an ellipsis only when even that is too narrow, the whole label then
// being the row's tooltip. The model is the name without its leading maker.
bool partRow(const PartNode& part, bool selected) {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::string model = part.name;
    const std::string& maker = part.manufacturer;
    if (!maker.empty() && model.size() > maker.size() && model.compare(0, maker.size(), maker) == 0 &&
        model[maker.size()] == ' ') {
        model.erase(0, maker.size() + 1);
    }
    const std::string oneLine = maker.empty() ? model : "[" + maker + "] " + model;
    const std::string price = partRowPrice(part);
    const float priceWidth = price.empty() ? 0.0f : ImGui::CalcTextSize(price.c_str()).x + style.ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const bool twoLines = !maker.empty() && ImGui::CalcTextSize(oneLine.c_str(), nullptr, true).x + priceWidth > width;
    const float line = ImGui::GetTextLineHeight();

    // The maker wraps rather than being cut: with larger text a long maker
    // name would otherwise never be readable in a narrow column.
    const float makerHeight = twoLines ? ImGui::CalcTextSize(maker.c_str(), nullptr, false, width).y : 0.0f;

    const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(0.0f, line + makerHeight));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float nameRight = max.x - priceWidth;
    const bool cut = textCutAt(twoLines ? model : oneLine, min, nameRight);
    if (twoLines) {
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(min.x, min.y + line),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), maker.c_str(),
                                            maker.c_str() + maker.size(), width);
    }
    if (!price.empty()) {
        ImGui::GetWindowDrawList()->AddText(ImVec2(max.x - priceWidth + style.ItemSpacing.x, min.y),
                                            ImGui::GetColorU32(ImGuiCol_Text), price.c_str(),
                                            price.c_str() + price.size());
    }
    if (cut && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", partRowLabel(part).c_str());
    return clicked;
}

}  // namespace

namespace {

// Width the category tree needs to show its longest category label whole:
// the arrow, the label, the frame, the child's padding and its scrollbar.
float categoryTreeWidth() {
    const ImGuiStyle& style = ImGui::GetStyle();
    float label = 0.0f;
    for (const char* l : kCategoryLabels) label = std::max(label, ImGui::CalcTextSize(l).x);
    return std::ceil(ImGui::GetFontSize() + 2.0f * style.FramePadding.x + label + 2.0f * style.WindowPadding.x +
                     style.ScrollbarSize + 2.0f * style.ChildBorderSize + style.ItemSpacing.x);
}

}  // namespace

void PartsSelectionPanel::render() {
    ImGui::PushID("PartsSelectionPanel");
    renderUserDataNotice();
    renderCatalogueProblem();

    // The browser follows the area the window gives it. Wide: tree, list and
    // details side by side, as tall as the window. Narrow (a column of the
    // main window): search and filters across, then tree beside list, then
    // details beside build, so all of it shows without moving anything.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 spacing = style.ItemSpacing;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float fullList = std::max(kMinListWidth, layoutSize[0] - 200.0f - 340.0f);
    const float treeNeed = categoryTreeWidth();
    const float wideTree = std::max(kTreeWidth, treeNeed);
    const float detailsNeed = detailsPaneWidth();
    const float buildNeed = buildPaneWidth();
    const float detailsColumn = std::max({kDetailsWidth, detailsNeed, buildNeed});
    wide_ = avail.x >= wideTree + kMinWideListWidth + detailsColumn + 2.0f * spacing.x;

    if (wide_) {
        const float columnHeight = std::max(kMinColumnHeight, avail.y);
        const float top = ImGui::GetCursorPosY();
        const float bottom = top + columnHeight;
        treeWidth_ = wideTree;
        listWidth_ = std::min(fullList, avail.x - wideTree - detailsColumn - 2.0f * spacing.x);
        detailsWidth_ = buildWidth_ = avail.x - wideTree - listWidth_ - 2.0f * spacing.x;

        ImGui::BeginGroup();
        ImGui::TextUnformatted("Parts Browser");
        ImGui::Separator();
        treeHeight_ = bottom - ImGui::GetCursorPosY();
        renderHierarchyTree();
        ImGui::EndGroup();

        // A child of its own, so the filter header and inputs stop at the
        // column's edge instead of running under the details.
        ImGui::SameLine();
        ImGui::BeginChild("##BrowserColumn", ImVec2(listWidth_, columnHeight), false);
        renderSearchAndFilters();
        listHeight_ = std::max(kMinListHeight, ImGui::GetContentRegionAvail().y);
        renderPartList();
        ImGui::EndChild();

        ImGui::SameLine();
        ImGui::BeginGroup();
        detailsHeight_ = std::floor((columnHeight - spacing.y) * kDetailsHeightShare);
        renderDetails();
        buildHeight_ = std::max(kMinListHeight, bottom - ImGui::GetCursorPosY());
        renderBuildSummary();
        ImGui::EndGroup();
    } else {
        renderSearchAndFilters();
        const float rest = ImGui::GetContentRegionAvail().y;
        const float width = ImGui::GetContentRegionAvail().x;
        // Tree beside list while the list keeps room for a part's name: the
        // tree then as wide as its longest category label where the list
        // leaves it that, else it scrolls across. With even less room the
        // tree goes above the list, both as wide as the window.
        const float listKeep = std::max(kNarrowTreeMin, 11.0f * ImGui::GetFontSize());
        const bool besideEachOther = width >= kNarrowTreeMin + spacing.x + listKeep;
        treeHeight_ = listHeight_ = std::max(kMinListHeight, std::floor((rest - spacing.y) * 0.5f));
        if (besideEachOther) {
            const float wanted = std::max(std::floor(width * kNarrowTreeShare), treeNeed);
            treeWidth_ = std::max(kNarrowTreeMin, std::min(wanted, width - spacing.x - listKeep));
            listWidth_ = std::max(1.0f, width - treeWidth_ - spacing.x);
        } else {
            // The window scrolls across where even its width is short of the tree's.
            treeWidth_ = std::max(width, treeNeed);
            listWidth_ = std::max(1.0f, width);
        }
        renderHierarchyTree();
        if (besideEachOther) ImGui::SameLine();
        renderPartList();

        // Details beside build while both keep their headings and buttons
        // whole; else the build goes below the details and the window
        // scrolls down to it.
        const float lower = std::max(kMinLowerHeight, ImGui::GetContentRegionAvail().y);
        const layout::PaneSplit split = layout::splitPanes(width, spacing.x, detailsNeed, buildNeed);
        detailsWidth_ = split.first;
        buildWidth_ = split.second;
        if (split.beside) {
            detailsHeight_ = buildHeight_ = lower;
        } else {
            detailsHeight_ = std::max(kMinLowerHeight, std::floor((lower - spacing.y) * 0.5f));
            buildHeight_ = std::max(buildPaneHeight(buildWidth_), lower - detailsHeight_ - spacing.y);
        }
        renderDetails();
        if (split.beside) ImGui::SameLine();
        renderBuildSummary();
    }

    renderProfileWindows();
    renderApplyPopup();
    compareDialog.render();
    ImGui::PopID();
}

void PartsSelectionPanel::renderUserDataNotice() {
    if (userDataNotice.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, readableText(kNoticeColour));
    ImGui::TextWrapped("%s", userDataNotice.c_str());
    ImGui::PopStyleColor();
    if (ImGui::SmallButton("Dismiss")) userDataNotice.clear();
    ImGui::Separator();
}

void PartsSelectionPanel::renderCatalogueProblem() {
    if (catalogueProblem.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, readableText(kNoticeColour));
    const std::string line = "Some parts could not be read from the catalogue: " + catalogueProblem;
    ImGui::TextWrapped("%s", line.c_str());
    ImGui::PopStyleColor();
    if (ImGui::SmallButton("Retry")) retryCatalogue();
    ImGui::Separator();
}

void PartsSelectionPanel::renderHierarchyTree() {
    // Part names longer than the tree is wide scroll into view.
    ImGui::BeginChild("##HierarchyTree", ImVec2(treeWidth_, treeHeight_), true, ImGuiWindowFlags_HorizontalScrollbar);
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        const std::string key = kCategoryKeys[c];
        const auto it = partsByCategory.find(key);
        const bool empty = it == partsByCategory.end() || it->second.empty();
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (empty) flags |= ImGuiTreeNodeFlags_Leaf;
        const bool open = ImGui::TreeNodeEx(kCategoryLabels[c], flags);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) showCategory(key);
        if (!open) continue;
        if (!empty) {
            const auto& nodes = it->second;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                ImGui::Indent(8.0f);
                if (selectableText(nodes[i].name, false)) {
                    // Copy first: the node lives in the map the click must not alias.
                    const PartNode chosen = nodes[i];
                    selectTreePart(chosen);
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", nodes[i].name.c_str());
                ImGui::Unindent(8.0f);
                ImGui::PopID();
            }
        }
        ImGui::TreePop();
    }
    layout::clearHorizontalScrollbar();
    ImGui::EndChild();
}

void PartsSelectionPanel::renderSearchAndFilters() {
    ImGui::TextUnformatted("Search:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::InputText("##search", searchBuffer.data(), searchBuffer.size())) noteSearchEdit();
    pollSearchDebounce();

    renderAdvancedFilters();

    if (coloredSmallButton("Price", sortMode == 0, kActiveSortColour)) setSortMode(0);
    ImGui::SameLine();
    if (coloredSmallButton("Popular", sortMode == 1, kActiveSortColour)) setSortMode(1);
    const std::string compareLabel = "Compare Selected (" + std::to_string(compareMarks.size()) + ")";
    sameLineIfFits(compareLabel.c_str());
    ImGui::BeginDisabled(compareMarks.size() < 2);
    if (ImGui::SmallButton(compareLabel.c_str()) && compareMarks.size() >= 2) openCompareDialog();
    ImGui::EndDisabled();
    if (!compareMarks.empty()) {
        sameLineIfFits("Unmark All");
        if (ImGui::SmallButton("Unmark All")) compareMarks.clear();
    }
}

void PartsSelectionPanel::renderAdvancedFilters() {
    ImGui::SetNextItemOpen(advancedFiltersOpen, ImGuiCond_Always);
    // One ID for both labels, so the section keeps its state when "(active)" comes or goes.
    const std::string header = std::string(filtersActive ? kFiltersActiveLabel : kFiltersLabel) + "###AdvancedFilters";
    advancedFiltersOpen = ImGui::CollapsingHeader(header.c_str());
    if (!advancedFiltersOpen) return;
    ImGui::PushID("AdvancedFilters");
    const ImGuiStyle& style = ImGui::GetStyle();
    // Every field shows its value whole at any text size: a number field a
    // figure such as "88888.8", a whole-number field "888" beside its two
    // step buttons, the maker filter "(any)" beside its arrow.
    const float numberWidth =
        std::max(kFilterFieldWidth, ImGui::CalcTextSize(kWidestFilterFigure).x + 2.0f * style.FramePadding.x);
    const float stepButtons = 2.0f * (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
    const float countWidth = std::max(
        numberWidth, ImGui::CalcTextSize(kWidestFilterCount).x + 2.0f * style.FramePadding.x + stepButtons);
    const float comboPadding = ImGui::GetFrameHeight() + 2.0f * style.FramePadding.x;
    const float makerWidth = std::max(numberWidth, ImGui::CalcTextSize(kAnyMaker).x + comboPadding);
    auto& f = filterState;
    // Each field goes beside the last while the whole of it, label included, fits.
    const auto place = [&style](const char* label, float width, bool first) {
        if (!first) sameLineIfRoom(width + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x);
        ImGui::SetNextItemWidth(width);
    };

    // A maker's name too long for the field ends in an ellipsis, the whole name its tooltip.
    const std::string preview =
        f.manufacturer.empty() ? std::string(kAnyMaker) : elideToWidth(f.manufacturer, makerWidth - comboPadding);
    place("Manufacturer", makerWidth, true);
    if (ImGui::BeginCombo("Manufacturer", preview.c_str())) {
        if (ImGui::Selectable(kAnyMaker, f.manufacturer.empty())) f.manufacturer.clear();
        for (std::size_t i = 0; i < manufacturerNames.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectableText(manufacturerNames[i], manufacturerNames[i] == f.manufacturer)) {
                f.manufacturer = manufacturerNames[i];
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else if (preview != f.manufacturer && !f.manufacturer.empty() && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", f.manufacturer.c_str());
    }
    const auto floatField = [&](const char* label, float* value, const char* format, bool first) {
        place(label, numberWidth, first);
        ImGui::InputFloat(label, value, 0.0f, 0.0f, format);
    };
    const auto intField = [&](const char* label, int* value, bool first) {
        place(label, countWidth, first);
        ImGui::InputInt(label, value, 1, 100);
    };
    const auto heading = [](const char* text) { ImGui::TextDisabled("%s", text); };

    floatField("Min price $", &f.minPrice, "%.0f", true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kPriceBoundTooltip);
    floatField("Max price $", &f.maxPrice, "%.0f", false);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kPriceBoundTooltip);
    heading("Camshafts");
    floatField("Dur min", &f.minDuration, "%.0f", true);
    floatField("Dur max", &f.maxDuration, "%.0f", false);
    floatField("LSA min", &f.minLsa, "%.0f", false);
    floatField("LSA max", &f.maxLsa, "%.0f", false);
    heading("Cylinder heads");
    floatField("Chamber min cc", &f.minChamberCc, "%.0f", true);
    floatField("Chamber max cc", &f.maxChamberCc, "%.0f", false);
    intField("Valves/cyl", &f.valvesPerCylinder, false);
    heading("Blocks and cranks");
    floatField("Bore min", &f.minBore, "%.1f", true);
    floatField("Bore max", &f.maxBore, "%.1f", false);
    floatField("Stroke min", &f.minStroke, "%.1f", false);
    floatField("Stroke max", &f.maxStroke, "%.1f", false);
    intField("Cylinders", &f.cylinders, false);
    floatField("Disp min cc", &f.minDisplacementCc, "%.0f", false);
    floatField("Disp max cc", &f.maxDisplacementCc, "%.0f", false);
    heading("Rods / pistons / turbos");
    floatField("Rod len min", &f.minRodLength, "%.1f", true);
    floatField("Rod len max", &f.maxRodLength, "%.1f", false);
    floatField("Piston bore min", &f.minPistonBore, "%.1f", false);
    floatField("Piston bore max", &f.maxPistonBore, "%.1f", false);
    floatField("Boost min psi", &f.minBoostPsi, "%.0f", false);
    floatField("Boost max psi", &f.maxBoostPsi, "%.0f", false);

    if (ImGui::Button("Apply Filters")) applyFilters();
    sameLineIfFits("Reset Filters");
    if (ImGui::Button("Reset Filters")) resetFilters();
    ImGui::PopID();
}

void PartsSelectionPanel::renderPartList() {
    ImGui::BeginChild("##PartsBrowserScroll", ImVec2(wide_ ? 0.0f : listWidth_, listHeight_), true);
    if (currentList.empty()) disabledTextWrapped(kNoPartsText);
    for (std::size_t i = 0; i < currentList.size(); ++i) {
        const PartNode& part = currentList[i];
        ImGui::PushID(static_cast<int>(i));
        const bool marked = isCompareMarked(compareMarks, part.id, part.category);
        const bool markClicked = coloredSmallButton(marked ? "C*" : "C", marked, kMarkedColour);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kMarkTooltip);
        ImGui::SameLine();
        const bool rowClicked = partRow(part, static_cast<int>(i) == selectedIndex);
        const bool rowDoubleClicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        ImGui::PopID();
        // Copies, because the actions below may change currentList.
        const std::string id = part.id;
        const std::string category = part.category;
        if (markClicked) toggleCompareMark(id, category);
        if (rowClicked) selectRow(static_cast<int>(i));
        // The first click of the double click has selected the row already.
        if (rowDoubleClicked) addPartToBuild(id, category);
    }
    ImGui::EndChild();
}

void PartsSelectionPanel::renderDetails() {
    ImGui::BeginChild("##PartDetails", ImVec2(detailsWidth_, detailsHeight_), true);
    ImGui::TextUnformatted(kDetailsTitle);
    ImGui::Separator();
    if (selectedIndex >= 0 && !selectedPart.id.empty()) {
        // The facts scroll in their own region above the actions, so Favorite
        // and Add to Build stay in sight at every size of the pane.
        const char* favoriteLabel = selectedPart.favorite ? "Unfavorite" : "Favorite";
        const std::array<const char*, 2> actions = {favoriteLabel, "Add to Build"};
        const int actionLines = buttonLines(actions, ImGui::GetContentRegionAvail().x);
        const ImGuiStyle& style = ImGui::GetStyle();
        float below = layout::heightOfRowsBelow(style, {1.0f, ImGui::GetFrameHeight()});
        below += static_cast<float>(actionLines - 1) * (style.ItemSpacing.y + ImGui::GetFrameHeight());
        ImGui::BeginChild("##PartFacts", ImVec2(0.0f, std::max(ImGui::GetTextLineHeight(),
                                                              ImGui::GetContentRegionAvail().y - below)));
        // Wrapped a pixel short of the edge, so a line's rounding never makes
        // the region scroll across.
        ImGui::PushTextWrapPos(std::floor(ImGui::GetContentRegionMax().x) - 1.0f);
        ImGui::TextWrapped("Name: %s", selectedPart.name.c_str());
        ImGui::TextWrapped("Maker: %s", selectedPart.manufacturer.c_str());
        ImGui::TextWrapped("Category: %s", selectedPart.category.c_str());
        if (selectedPart.price > 0.0f) ImGui::TextWrapped("Price: $%.2f", static_cast<double>(selectedPart.price));
        if (!selectedPart.specs.empty()) {
            ImGui::Spacing();
            ImGui::TextWrapped("Specs: %s", selectedPart.specs.c_str());
        }
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
        ImGui::Separator();
        const std::string id = selectedPart.id;
        const std::string category = selectedPart.category;
        if (ImGui::Button(favoriteLabel)) toggleFavorite(id, category);
        sameLineIfFits("Add to Build");
        if (ImGui::Button("Add to Build")) addPartToBuild(id, category);
    } else {
        disabledTextWrapped(kNoSelectionText);
    }
    ImGui::EndChild();
}

void PartsSelectionPanel::renderBuildSummary() {
    ImGui::BeginChild("##BuildSummary", ImVec2(buildWidth_, buildHeight_), true);
    ImGui::TextUnformatted(kBuildTitle);
    ImGui::Separator();
    // The rows scroll in their own region; the total and the buttons below
    // them stay in sight however many parts the build holds.
    const float footer = buildFooterHeight(ImGui::GetContentRegionAvail().x);
    const float rows = std::max(ImGui::GetTextLineHeightWithSpacing(), ImGui::GetContentRegionAvail().y - footer);
    ImGui::BeginChild("##BuildRows", ImVec2(0.0f, rows), false);
    if (buildParts.empty()) disabledTextWrapped("No parts added.");
    for (std::size_t i = 0; i < buildParts.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        pushWrapBeforeSmallButtons({"X"});
        ImGui::Text("[%s] %s", buildParts[i].category.c_str(), buildParts[i].name.c_str());
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        const bool remove = ImGui::SmallButton("X");
        ImGui::PopID();
        if (remove) {
            const std::string category = buildParts[i].category;
            removePartFromBuild(category);
            break;
        }
    }
    ImGui::EndChild();
    ImGui::Separator();
    // The sum counts new prices, also of a part the list showed at its used one.
    ImGui::TextWrapped("%s", buildCostText(buildParts, buildCost).c_str());
    ImGui::BeginDisabled(buildParts.empty());
    if (ImGui::Button("Apply to Config") && !buildParts.empty()) requestApplyToConfig();
    ImGui::EndDisabled();
    sameLineIfFits("Save Profile");
    if (ImGui::Button("Save Profile")) showSaveProfileWindow = true;
    sameLineIfFits("Profiles");
    if (ImGui::Button("Profiles")) showProfilesWindow = true;
    sameLineIfFits("Clear");
    if (ImGui::Button("Clear")) clearBuild();
    ImGui::EndChild();
}

void PartsSelectionPanel::renderProfileWindows() {
    // The two windows open side by side about the middle of the screen, never one over the other.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 middle(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                        viewport->WorkPos.y + viewport->WorkSize.y * 0.4f);
    if (showProfilesWindow) {
        ImGui::SetNextWindowPos(ImVec2(middle.x - kProfileWindowsGap * 0.5f, middle.y), ImGuiCond_FirstUseEver,
                                ImVec2(1.0f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(kProfilesTitle, &showProfilesWindow)) {
            if (profiles.empty()) ImGui::TextDisabled("%s", "No saved profiles.");
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                pushWrapBeforeSmallButtons({"Load", "Delete"});
                ImGui::TextUnformatted(profiles[i].name.c_str());
                ImGui::PopTextWrapPos();
                ImGui::SameLine();
                const bool load = ImGui::SmallButton("Load");
                ImGui::SameLine();
                const bool remove = ImGui::SmallButton("Delete");
                ImGui::PopID();
                const std::string id = profiles[i].id;
                if (load) loadProfile(id);
                if (remove) {
                    deleteProfile(id);
                    break;
                }
            }
            if (ImGui::Button("Close") || escapePressedInWindow()) showProfilesWindow = false;
        }
        ImGui::End();
    }
    if (showSaveProfileWindow) {
        ImGui::SetNextWindowPos(ImVec2(middle.x + kProfileWindowsGap * 0.5f, middle.y), ImGuiCond_FirstUseEver,
                                ImVec2(0.0f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f), ImGuiCond_FirstUseEver);
        // Never shorter than what it held last frame, so a reason shown
        // above the name never pushes the buttons out of sight.
        if (const ImGuiWindow* last = ImGui::FindWindowByName(kSaveProfileTitle)) {
            const float content = last->DC.CursorMaxPos.y - last->DC.CursorStartPos.y;
            const ImGuiStyle& style = ImGui::GetStyle();
            const float need =
                std::ceil(last->TitleBarHeight() + 2.0f * (style.WindowPadding.y + style.WindowBorderSize) + content);
            ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, std::min(need, viewport->WorkSize.y)),
                                                ImVec2(FLT_MAX, FLT_MAX));
        }
        if (ImGui::Begin(kSaveProfileTitle, &showSaveProfileWindow)) {
            // First, so the reason shows however small the window is.
            if (!saveProfileError.empty()) {
                ImGui::PushStyleColor(ImGuiCol_Text, readableText(kErrorColour));
                ImGui::TextWrapped("%s", saveProfileError.c_str());
                ImGui::PopStyleColor();
            }
            ImGui::TextUnformatted("Profile Name:");
            // The name takes the keyboard as the window opens, so a name and Enter are all it takes.
            ImGui::InputText("##buildName", profileNameBuffer.data(), profileNameBuffer.size(),
                             takeKeyboardOnAppearing());
            ImGui::TextUnformatted("Notes:");
            ImGui::InputTextMultiline("##buildNotes", profileNotesBuffer.data(), profileNotesBuffer.size(),
                                      ImVec2(-1.0f, 60.0f));
            // Enter in the notes starts a new line there.
            const bool inNotes = ImGui::IsItemActive();
            if (ImGui::Button("Save") || (!inNotes && enterPressedInWindow())) saveProfile();
            ImGui::SameLine();
            if (ImGui::Button("Cancel") || escapePressedInWindow()) showSaveProfileWindow = false;
        }
        ImGui::End();
    }
}

void PartsSelectionPanel::renderApplyPopup() {
    if (applyPopupRequested) {
        ImGui::OpenPopup(kApplyPopupTitle);
        applyPopupRequested = false;
        applyError.clear();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 workSize = ImGui::GetMainViewport()->WorkSize;
    ImGui::SetNextWindowSize(layout::sizeForText(ImVec2(560.0f, 420.0f), ImGui::GetFontSize(), workSize, style),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), workSize);
    if (!ImGui::BeginPopupModal(kApplyPopupTitle, nullptr, 0)) return;
    // Everything above the buttons scrolls in its own region, so Apply and
    // Cancel stay in sight however long the list.
    const float below = layout::heightOfRowsBelow(style, {1.0f, ImGui::GetFrameHeight()});
    const float bodyHeight = std::max(ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().y - below);
    ImGui::BeginChild("##ApplyBody", ImVec2(0.0f, bodyHeight));
    if (applyPreview.ok) {
        if (applyPreviewLines.empty()) {
            ImGui::TextUnformatted(kNoKeyChanges);
        } else {
            ImGui::TextUnformatted("The following configuration keys will change:");
            ImGui::Indent();
            for (std::size_t i = 0; i < applyPreviewLines.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                ImGui::TextWrapped("%s", applyPreviewLines[i].c_str());
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    } else {
        ImGui::TextColored(readableText(kErrorColour), "%s", "This build cannot be applied:");
        ImGui::TextWrapped("%s", applyPreview.message.c_str());
    }
    for (const auto& note : applyPreview.notes) {
        ImGui::Bullet();
        ImGui::TextWrapped("%s", note.c_str());
    }
    for (const auto& skipped : applySkipped) {
        ImGui::Bullet();
        ImGui::TextWrapped("Skipped: %s", skipped.c_str());
    }
    if (!applyError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kErrorColour));
        ImGui::TextWrapped("%s%s", kApplyFailedPrefix, applyError.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::BeginDisabled(!applyEnabled());
    if (ImGui::Button("Apply", ImVec2(120.0f, 0.0f)) && applyEnabled() && confirmApply()) ImGui::CloseCurrentPopup();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f)) || panels::escapePressedInDialog()) {
        applyError.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace velmok::ui::panels
