/*
 * Draws a searchable modal table from the entries of TooltipRegistry. render opens the popup on
 * request, takes the search text, filters the registry afresh and passes the result to drawTable,
 * so a keystroke shows in the table on the same frame. The open and openRequested flags carry the
 * state between frames: requestOpen sets both, and render drops open once the popup is gone with
 * no request pending.
 */
#include "ui/panels/help_overlay.hpp"

#include "ui/shell/imgui_compat.hpp"
#include "utils/text/ascii_case.hpp"

#include <imgui.h>

#include "ui/panels/modal_slot.hpp"

#include <cstring>
#include <string>

namespace velmok::ui::dialogs {

namespace {

constexpr const char* kSearchLabel = "Search:";
constexpr const char* kSearchInput = "##help_search";
constexpr const char* kClear = "Clear";
constexpr const char* kClose = "Close";
constexpr const char* kCountFormat = "Showing %zu of %zu entries";
constexpr const char* kResultsChild = "##help_results";
constexpr const char* kTable = "##help_table";
constexpr const char* kFieldColumn = "Field";
constexpr const char* kDescriptionColumn = "Description";
constexpr float kWindowWidth = 720.0f;
constexpr float kWindowHeight = 480.0f;
constexpr float kSearchRightRoom = 100.0f;
constexpr float kFieldColumnWidth = 220.0f;
constexpr float kCloseWidth = 120.0f;

// Help texts hold UTF-8 (em dashes), so only ASCII letters change case.
std::string toLower(std::string_view text) { return utils::asciiLower(std::string(text)); }

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

std::vector<TooltipEntry> filterHelpEntries(const std::vector<TooltipEntry>& entries, std::string_view search) {
    if (search.empty()) {
        return entries;
    }
    // Both the needle and the texts it is sought in are lowered, so they meet in the same case:
    // "RPM" finds "Max rpm".
    const std::string needle = toLower(search);
    std::vector<TooltipEntry> listed;
    for (const TooltipEntry& entry : entries) {
        if (contains(toLower(entry.key), needle) || contains(toLower(entry.label), needle) ||
            contains(toLower(entry.text), needle)) {
            listed.push_back(entry);
        }
    }
    return listed;
}

void HelpOverlay::requestOpen() {
    open = true;
    openRequested = true;
}

void HelpOverlay::close() {
    open = false;
    openRequested = false;
}

// The length is bounded by the buffer, so a text that fills all 128 bytes without a NUL is not
// read past its end.
std::string_view HelpOverlay::search() const { return std::string_view(searchText, ::strnlen(searchText, kSearchCapacity)); }

void HelpOverlay::clearSearch() { std::memset(searchText, 0, sizeof(searchText)); }

void HelpOverlay::render() {
    panels::openWhenFree(kTitle, openRequested);
    ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight), ImGuiCond_FirstUseEver);
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_NoCollapse)) {
        // A popup that is not showing while no request is pending has been closed, so open follows
        // it. With a request still pending, open stays set and the next render passes the request
        // to openWhenFree again.
        if (open && !openRequested) {
            open = false;
        }
        // No EndPopup here: ImGui wants it only after BeginPopupModal returned true.
        return;
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kSearchLabel);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kSearchRightRoom);
    ImGui::InputText(kSearchInput, searchText, sizeof(searchText));
    ImGui::SameLine();
    // Handled before the filter below, so the table lists everything on the frame of the click.
    if (ImGui::Button(kClear)) {
        clearSearch();
    }
    ImGui::Separator();

    const auto& entries = TooltipRegistry::instance().entries();
    const std::vector<TooltipEntry> listed = filterHelpEntries(entries, search());
    ImGui::Text(kCountFormat, listed.size(), entries.size());
    ImGui::Spacing();

    // A negative height ends the child one button row above the bottom, which leaves Close in view
    // while the table scrolls.
    if (ImGui::BeginChild(kResultsChild, ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()))) {
        drawTable(listed);
    }
    // Needed whatever BeginChild returned, unlike EndPopup and EndTable.
    ImGui::EndChild();

    if (ImGui::Button(kClose, ImVec2(kCloseWidth, 0.0f)) ||
        compat::isKeyPressed(compat::kKeyEscape, true)) {
        close();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void HelpOverlay::drawTable(const std::vector<TooltipEntry>& listed) {
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                  ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable(kTable, 2, flags)) {
        return;
    }
    // Freezes no column and one row, so the header stays in view while scrolling.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(kFieldColumn, ImGuiTableColumnFlags_WidthFixed, kFieldColumnWidth);
    ImGui::TableSetupColumn(kDescriptionColumn, ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const TooltipEntry& entry = listed[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(entry.key.c_str());
        if (!entry.label.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::TextUnformatted(entry.label.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(entry.text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace velmok::ui::dialogs
