// Drawing of the parts browser: three columns (tree; search, filters and
// part list; details and build summary), then the browser's own windows.
#include <imgui.h>

#include "ui/shell/readable_colour.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "ui/parts/build_preview.hpp"
#include "ui/parts/parts_selection_panel.hpp"

namespace velmok::ui::panels {

namespace {

const ImVec4 kActiveSortColour{0.2f, 0.6f, 0.2f, 1.0f};
const ImVec4 kMarkedColour{0.2f, 0.5f, 0.8f, 1.0f};
const ImVec4 kErrorColour{1.0f, 0.4f, 0.4f, 1.0f};
constexpr const char* kApplyPopupTitle = "Apply Build to Config?";
constexpr const char* kApplyFailedPrefix = "Apply failed: ";
constexpr const char* kNoPartsText = "No parts. Select a category or search.";
constexpr const char* kNoSelectionText = "Select a part to view details.";
constexpr const char* kMarkTooltip = "Mark for side-by-side comparison (2-3 parts of one category)";
constexpr const char* kFiltersLabel = "Advanced Filters";
constexpr const char* kFiltersActiveLabel = "Advanced Filters (active)";
constexpr float kTreeWidth = 190.0f;
constexpr float kTreeEntryWidth = 160.0f;
constexpr float kDetailsWidth = 300.0f;
constexpr float kMinListWidth = 200.0f;
constexpr float kNarrowListWidth = 100.0f;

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

// Puts the next button beside the last item when it fits the region's width,
// else on a new line: a narrow region must not hide a button past its edge.
void sameLineIfFits(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2.0f;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
}

// Starts wrapping text where it still leaves room for the given small
// buttons on its line, so a long name never pushes them out of sight.
void pushWrapBeforeSmallButtons(std::initializer_list<const char*> labels) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float room = 0.0f;
    for (const char* label : labels) room += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f + style.ItemSpacing.x;
    ImGui::PushTextWrapPos(std::max(ImGui::GetCursorPosX() + 40.0f, ImGui::GetContentRegionMax().x - room));
}

bool coloredSmallButton(const char* label, bool colored, ImVec4 colour) {
    if (colored) ImGui::PushStyleColor(ImGuiCol_Button, colour);
    const bool pressed = ImGui::SmallButton(label);
    if (colored) ImGui::PopStyleColor();
    return pressed;
}

}  // namespace

void PartsSelectionPanel::render() {
    ImGui::PushID("PartsSelectionPanel");

    ImGui::BeginGroup();
    ImGui::TextUnformatted("Parts Browser");
    ImGui::Separator();
    renderHierarchyTree();
    ImGui::EndGroup();

    // The columns share the window's width: the part list gives way first,
    // and when even its narrowest leaves no room the details move below the
    // other two, rather than either being drawn past the window's edge.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float fullList = std::max(kMinListWidth, layoutSize[0] - 200.0f - 340.0f);
    const float available = ImGui::GetContentRegionAvail().x;
    float middle = available - kTreeWidth - kDetailsWidth - 2.0f * spacing;
    const bool detailsBeside = middle >= kMinListWidth;
    if (!detailsBeside) middle = available - kTreeWidth - spacing;
    // A docked window may leave less than the list's usual 200 px; it then
    // takes what there is rather than hiding its right part.
    middleWidth_ = std::clamp(middle, detailsBeside ? kMinListWidth : kNarrowListWidth, fullList);

    ImGui::SameLine();
    ImGui::BeginGroup();
    renderSearchAndFilters();
    renderPartList();
    ImGui::EndGroup();

    if (detailsBeside) ImGui::SameLine();
    ImGui::BeginGroup();
    renderDetails();
    ImGui::Spacing();
    renderBuildSummary();
    ImGui::EndGroup();

    renderProfileWindows();
    renderApplyPopup();
    compareDialog.render();
    ImGui::PopID();
}

void PartsSelectionPanel::renderHierarchyTree() {
    ImGui::BeginChild("##HierarchyTree", ImVec2(kTreeWidth, layoutSize[1] - 60.0f), true);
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
                if (selectableText(nodes[i].name, false, ImVec2(kTreeEntryWidth, 0.0f))) {
                    // Copy first: the node lives in the map the click must not alias.
                    const PartNode chosen = nodes[i];
                    selectTreePart(chosen);
                }
                ImGui::Unindent(8.0f);
                ImGui::PopID();
            }
        }
        ImGui::TreePop();
    }
    ImGui::EndChild();
}

void PartsSelectionPanel::renderSearchAndFilters() {
    ImGui::TextUnformatted("Search:");
    ImGui::SameLine();
    // As wide as the column: a wider field would push the details out of the window.
    ImGui::SetNextItemWidth(std::max(1.0f, middleWidth_ - ImGui::CalcTextSize("Search:").x -
                                               ImGui::GetStyle().ItemSpacing.x));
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
    if (!ImGui::CollapsingHeader(filtersActive ? kFiltersActiveLabel : kFiltersLabel)) return;
    ImGui::PushID("AdvancedFilters");
    ImGui::PushItemWidth(100.0f);
    auto& f = filterState;

    const char* preview = f.manufacturer.empty() ? "(any)" : f.manufacturer.c_str();
    if (ImGui::BeginCombo("Manufacturer", preview)) {
        if (ImGui::Selectable("(any)", f.manufacturer.empty())) f.manufacturer.clear();
        for (std::size_t i = 0; i < manufacturerNames.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectableText(manufacturerNames[i], manufacturerNames[i] == f.manufacturer)) {
                f.manufacturer = manufacturerNames[i];
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    const auto floatField = [](const char* label, float* value, const char* format, bool sameLine) {
        if (sameLine) ImGui::SameLine();
        ImGui::InputFloat(label, value, 0.0f, 0.0f, format);
    };
    const auto heading = [](const char* text) { ImGui::TextDisabled("%s", text); };

    floatField("Min price $", &f.minPrice, "%.0f", false);
    floatField("Max price $", &f.maxPrice, "%.0f", true);
    heading("Camshafts");
    floatField("Dur min", &f.minDuration, "%.0f", false);
    floatField("Dur max", &f.maxDuration, "%.0f", true);
    floatField("LSA min", &f.minLsa, "%.0f", true);
    floatField("LSA max", &f.maxLsa, "%.0f", true);
    heading("Cylinder heads");
    floatField("Chamber min cc", &f.minChamberCc, "%.0f", false);
    floatField("Chamber max cc", &f.maxChamberCc, "%.0f", true);
    ImGui::SameLine();
    ImGui::InputInt("Valves/cyl", &f.valvesPerCylinder, 1, 100);
    heading("Blocks and cranks");
    floatField("Bore min", &f.minBore, "%.1f", false);
    floatField("Bore max", &f.maxBore, "%.1f", true);
    floatField("Stroke min", &f.minStroke, "%.1f", true);
    floatField("Stroke max", &f.maxStroke, "%.1f", true);
    ImGui::InputInt("Cylinders", &f.cylinders, 1, 100);
    floatField("Disp min cc", &f.minDisplacementCc, "%.0f", true);
    floatField("Disp max cc", &f.maxDisplacementCc, "%.0f", true);
    heading("Rods / pistons / turbos");
    floatField("Rod len min", &f.minRodLength, "%.1f", false);
    floatField("Rod len max", &f.maxRodLength, "%.1f", true);
    floatField("Piston bore min", &f.minPistonBore, "%.1f", true);
    floatField("Piston bore max", &f.maxPistonBore, "%.1f", true);
    floatField("Boost min psi", &f.minBoostPsi, "%.0f", false);
    floatField("Boost max psi", &f.maxBoostPsi, "%.0f", true);
    ImGui::PopItemWidth();

    if (ImGui::Button("Apply Filters")) applyFilters();
    ImGui::SameLine();
    if (ImGui::Button("Reset Filters")) resetFilters();
    ImGui::PopID();
}

void PartsSelectionPanel::renderPartList() {
    ImGui::BeginChild("##PartsBrowserScroll", ImVec2(middleWidth_, layoutSize[1] - 80.0f), true);
    if (currentList.empty()) ImGui::TextDisabled("%s", kNoPartsText);
    for (std::size_t i = 0; i < currentList.size(); ++i) {
        const PartNode& part = currentList[i];
        ImGui::PushID(static_cast<int>(i));
        const bool marked = isCompareMarked(compareMarks, part.id, part.category);
        const bool markClicked = coloredSmallButton(marked ? "C*" : "C", marked, kMarkedColour);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kMarkTooltip);
        ImGui::SameLine();
        const bool rowClicked = selectableText(partRowLabel(part), static_cast<int>(i) == selectedIndex);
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
    ImGui::BeginChild("##PartDetails", ImVec2(kDetailsWidth, 300.0f), true);
    ImGui::TextUnformatted("Part Details");
    ImGui::Separator();
    if (selectedIndex >= 0 && !selectedPart.id.empty()) {
        ImGui::Text("Name: %s", selectedPart.name.c_str());
        ImGui::Text("Maker: %s", selectedPart.manufacturer.c_str());
        ImGui::Text("Category: %s", selectedPart.category.c_str());
        if (selectedPart.price > 0.0f) ImGui::Text("Price: $%.2f", static_cast<double>(selectedPart.price));
        if (!selectedPart.specs.empty()) {
            ImGui::Spacing();
            ImGui::TextWrapped("Specs: %s", selectedPart.specs.c_str());
        }
        ImGui::Spacing();
        ImGui::Separator();
        const std::string id = selectedPart.id;
        const std::string category = selectedPart.category;
        if (ImGui::Button(selectedPart.favorite ? "Unfavorite" : "Favorite")) toggleFavorite(id, category);
        ImGui::SameLine();
        if (ImGui::Button("Add to Build")) addPartToBuild(id, category);
    } else {
        ImGui::TextDisabled("%s", kNoSelectionText);
    }
    ImGui::EndChild();
}

void PartsSelectionPanel::renderBuildSummary() {
    ImGui::BeginChild("##BuildSummary", ImVec2(kDetailsWidth, 200.0f), true);
    ImGui::TextUnformatted("Current Build");
    ImGui::Separator();
    if (buildParts.empty()) ImGui::TextDisabled("%s", "No parts added.");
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
    ImGui::Separator();
    ImGui::Text("Est. Cost:  $%.0f", static_cast<double>(buildCost));
    ImGui::Spacing();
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
    if (showProfilesWindow) {
        ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_FirstUseEver);
        if (ImGui::Begin("Build Profiles", &showProfilesWindow)) {
            if (profiles.empty()) ImGui::TextDisabled("%s", "No saved profiles.");
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                pushWrapBeforeSmallButtons({"Load", "Delete"});
                ImGui::Text("%s", profiles[i].name.c_str());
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
            if (ImGui::Button("Close")) showProfilesWindow = false;
        }
        ImGui::End();
    }
    if (showSaveProfileWindow) {
        ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f), ImGuiCond_FirstUseEver);
        if (ImGui::Begin("Save Build Profile", &showSaveProfileWindow)) {
            ImGui::TextUnformatted("Profile Name:");
            ImGui::InputText("##buildName", profileNameBuffer.data(), profileNameBuffer.size());
            ImGui::TextUnformatted("Notes:");
            ImGui::InputTextMultiline("##buildNotes", profileNotesBuffer.data(), profileNotesBuffer.size(),
                                      ImVec2(-1.0f, 60.0f));
            if (ImGui::Button("Save")) saveProfile();
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) showSaveProfileWindow = false;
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
    ImGui::SetNextWindowSize(ImVec2(560.0f, 420.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::BeginPopupModal(kApplyPopupTitle, nullptr, 0)) return;
    if (applyPreview.ok) {
        ImGui::TextUnformatted("The following configuration keys will change:");
        ImGui::BeginChild("##ApplyChanges", ImVec2(0.0f, 220.0f), true);
        for (std::size_t i = 0; i < applyPreview.changes.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            ImGui::TextWrapped("%s", keyChangeLine(applyPreview.changes[i]).c_str());
            ImGui::PopID();
        }
        ImGui::EndChild();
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
    ImGui::Separator();
    ImGui::BeginDisabled(!applyEnabled());
    if (ImGui::Button("Apply", ImVec2(120.0f, 0.0f)) && applyEnabled() && confirmApply()) ImGui::CloseCurrentPopup();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        applyError.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace velmok::ui::panels
