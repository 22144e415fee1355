/*
 * Draws the popup that sets parts side by side, and reads the records it needs. fetchPartById
 * turns a category key and an id into a full record, buildCompareTable turns records into rows of
 * text, and render lays them out. A caller either fills the table and sets openRequested or calls
 * openError, and the next render call opens the popup. A message that is set takes the table's
 * place, so a caller with a table to show has to clear it.
 */
#include "ui/parts/parts_compare_dialog.hpp"

#include "ui/shell/readable_colour.hpp"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "ui/parts/parts_user_data.hpp"
#include "ui/panels/modal_slot.hpp"
#include "utils/logging/logging.hpp"

namespace velmok::ui::dialogs {

namespace {

constexpr const char* kPopupTitle = "Compare Parts";
const ImVec4 kErrorColour{1.0f, 0.4f, 0.4f, 1.0f};
const ImVec4 kDiffersColour{0.45f, 0.35f, 0.10f, 0.55f};
// A column is as wide as its header and its cells, but a long cell is cut
// here (its tooltip shows the whole text) so one value cannot hide the others.
constexpr float kMaxCellWidth = 260.0f;

// Text from "##" on is left out of the width, as ImGui leaves it out of a column header.
float textWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str(), nullptr, true).x; }

// Widths of the field column and of each part's column.
std::vector<float> columnWidths(const CompareTable& table) {
    // Slot 0 is the field column and part c sits in slot c + 1; render indexes the result that
    // way.
    std::vector<float> widths;
    float field = textWidth("Field");
    for (const auto& row : table.rows) field = std::max(field, textWidth(row.label));
    widths.push_back(std::min(field, kMaxCellWidth));
    for (std::size_t c = 0; c < table.headers.size(); ++c) {
        float cells = 0.0f;
        for (const auto& row : table.rows) {
            if (c < row.cells.size()) cells = std::max(cells, textWidth(row.cells[c]));
        }
        // Headers never cut: three parts of one maker differ only at their ends.
        widths.push_back(std::max(textWidth(table.headers[c]), std::min(cells, kMaxCellWidth)));
    }
    return widths;
}

// The cell's text; the whole of it as a tooltip when the column cuts it.
void cellText(const std::string& text) {
    // Taken before the text is drawn, because drawing moves the cursor and with it the room left.
    const float room = ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted(text.c_str());
    if (ImGui::IsItemHovered() && ImGui::CalcTextSize(text.c_str()).x > room) ImGui::SetTooltip("%s", text.c_str());
}

}  // namespace

void PartsCompareDialog::openError(std::string text) {
    // Swapping with an empty vector also gives up the old storage, which clear() would keep.
    std::vector<std::string>().swap(table.headers);
    std::vector<CompareTable::Row>().swap(table.rows);
    message = std::move(text);
    openRequested = true;
}

// Works in two passes: the first collects each part's JSON form and the union of their keys, the
// second writes one row per key with one cell per part, in the order given. So cells[c] belongs to
// headers[c], which render relies on. The pointers must not be null, as they are followed
// unchecked.
CompareTable buildCompareTable(const std::vector<std::shared_ptr<database::Part>>& parts) {
    CompareTable table;
    std::vector<nlohmann::json> forms;
    std::set<std::string> keys;  // byte order
    for (const auto& part : parts) {
        table.headers.push_back(part->manufacturer + " " + part->model);
        forms.push_back(part->toJson());
        for (const auto& item : forms.back().items()) keys.insert(item.key());
    }
    for (const auto& key : keys) {
        CompareTable::Row row;
        row.label = key;
        for (const auto& form : forms) {
            const auto it = form.find(key);
            if (it == form.end()) {
                row.cells.emplace_back("-");
            } else if (it->is_string()) {
                row.cells.push_back(it->get<std::string>());
            } else {
                row.cells.push_back(panels::compactJsonText(*it));
            }
        }
        // The comparison is on the shown text: a string "5" and a number 5 count as equal, while a
        // value differs from the "-" of a part without the key.
        for (const auto& cell : row.cells) row.differs = row.differs || cell != row.cells.front();
        table.rows.push_back(std::move(row));
    }
    return table;
}

void PartsCompareDialog::render() {
    // The popup is to be opened once per request, not on each frame, so the request is used up
    // here and `open` keeps later frames drawing.
    if (openRequested) {
        ImGui::OpenPopup(kPopupTitle);
        open = true;
        openRequested = false;
    } else if (!open) {
        return;
    }
    // Each opening sizes the popup to its table (at least 640 by 480, at most
    // most of the screen), so every column shows whole without scrolling.
    const std::vector<float> widths = columnWidths(table);
    const ImGuiStyle& style = ImGui::GetStyle();
    float tableWidth = style.WindowPadding.x * 2.0f + style.ScrollbarSize;
    for (const float w : widths) tableWidth += w + style.CellPadding.x * 2.0f + 1.0f;
    const ImVec2 screen = ImGui::GetMainViewport()->WorkSize;
    // The upper limit is raised to 640 because std::clamp needs it not to lie below the lower one:
    // a screen 600 wide would give 540. The Appearing condition leaves the user's own resizing
    // alone afterwards.
    ImGui::SetNextWindowSize(ImVec2(std::clamp(tableWidth, 640.0f, std::max(640.0f, screen.x * 0.9f)), 480.0f),
                             ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kPopupTitle, nullptr, 0)) return;
    if (!message.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kErrorColour));
        ImGui::TextUnformatted(message.c_str());
        ImGui::PopStyleColor();
    } else {
        const int columns = static_cast<int>(table.headers.size()) + 1;
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_Resizable;
        int differing = 0;
        if (ImGui::BeginTable("##CompareGrid", columns, flags, ImVec2(0.0f, 380.0f))) {
            // Keeps the field column and the header row in view while the rest scrolls.
            ImGui::TableSetupScrollFreeze(1, 1);
            ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthFixed, widths[0]);
            for (std::size_t c = 0; c < table.headers.size(); ++c) {
                // Catalogue text as a column label: "##" in it would only hide the rest.
                ImGui::TableSetupColumn(table.headers[c].c_str(), ImGuiTableColumnFlags_WidthFixed, widths[c + 1]);
            }
            ImGui::TableHeadersRow();
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                const auto& row = table.rows[r];
                ImGui::TableNextRow();
                if (row.differs) {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(kDiffersColour));
                }
                ImGui::PushID(static_cast<int>(r));
                ImGui::TableSetColumnIndex(0);
                cellText(row.label);
                for (std::size_t c = 0; c < row.cells.size(); ++c) {
                    ImGui::TableSetColumnIndex(static_cast<int>(c) + 1);
                    cellText(row.cells[c]);
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        // Counted outside the table block, so the number is right even when BeginTable returns
        // false because the grid is clipped.
        for (const auto& row : table.rows) differing += row.differs ? 1 : 0;
        ImGui::TextDisabled("%d field(s) differ (highlighted).", differing);
    }
    ImGui::Separator();
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f)) || panels::escapePressedInDialog()) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace velmok::ui::dialogs

namespace velmok::ui::panels {

namespace {

template <typename Record>
std::shared_ptr<database::Part> shared(std::optional<Record> record) {
    if (!record) return nullptr;
    return std::make_shared<Record>(std::move(*record));
}

}  // namespace

std::optional<int> parsePartId(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so a stale ERANGE would make a good
    // number look out of range.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // The int limits matter where long is wider: "3000000000" fits a 64-bit long but not an int
    // and is refused. "42abc" gives 42, and an empty text stops at end == start.
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// A null result with `error` untouched means an unknown key or no such row; with `error` filled
// in, the read failed. openCompareDialog tells the two apart that way, so `error` must point to a
// string that is empty on entry.
std::shared_ptr<database::Part> fetchPartById(database::PartsDatabase& db, const std::string& key, int id,
                                              std::string* error) {
    try {
        if (key == "ENGINES") return shared(db.getEngineBlock(id));
        if (key == "CYLINDER_HEADS") return shared(db.getCylinderHead(id));
        if (key == "CAMSHAFTS") return shared(db.getCamshaft(id));
        if (key == "INTAKE_MANIFOLDS") return shared(db.getIntakeManifold(id));
        if (key == "PISTONS") return shared(db.getPiston(id));
        if (key == "CONNECTING_RODS") return shared(db.getConnectingRod(id));
        if (key == "CRANKSHAFTS") return shared(db.getCrankshaft(id));
        if (key == "TURBOCHARGERS") return shared(db.getTurbocharger(id));
        if (key == "SUPERCHARGERS") return shared(db.getSupercharger(id));
        return nullptr;
    } catch (const std::exception& e) {
        *error = key + " #" + std::to_string(id) + ": database error: " + e.what();
    } catch (...) {
        *error = key + " #" + std::to_string(id) + ": database error of unknown type";
    }
    utils::logging::logMsg(utils::logging::Level::Warn, "parts", *error);
    return nullptr;
}

}  // namespace velmok::ui::panels
