/*
 * Turns compatibility findings into display rows and draws them in a modal with a summary above a
 * scrolling list. The static builders produce rows, setIssues takes them over and recounts them,
 * and render draws from that stored state on each frame. The counters and the list are separate
 * members that only setIssues brings into step, so rows changed directly leave the summary stale.
 * The flag `open` is the shared switch: setIssues raises it, while the close box, the button,
 * Escape or a lost modal slot lower it.
 */
#include "ui/panels/compatibility_report_dialog.hpp"

#include "ui/layout/layout.hpp"
#include "ui/shell/readable_colour.hpp"

#include <imgui.h>

#include <cstdio>
#include <utility>

namespace velmok::ui::dialogs {

namespace {

const ImVec4 kErrorColor(1.0f, 0.3f, 0.3f, 1.0f);
const ImVec4 kWarningColor(1.0f, 0.8f, 0.3f, 1.0f);
const ImVec4 kInfoColor(0.5f, 0.8f, 1.0f, 1.0f);
const ImVec4 kCleanColor(0.3f, 1.0f, 0.3f, 1.0f);
const ImVec4 kTitleColor(0.8f, 0.8f, 1.0f, 1.0f);
const ImVec4 kCategoryColor(0.7f, 0.7f, 0.7f, 1.0f);
const ImVec4 kSuggestionColor(0.5f, 1.0f, 0.5f, 1.0f);

// Wrapped user text: never a format string.
void wrapped(const std::string& text) {
    // A wrap position of 0 wraps at the right edge of the current window's content, which for the
    // rows is the list's child window.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

void disabledText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

}  // namespace

CompatibilityReportDialog::CompatibilityIssue CompatibilityReportDialog::fromFinding(
    const database::CompatibilityIssue& finding) {
    // Checker severity 2 maps to 0 and 1 stays 1; anything else, such as 0 or an unexpected 7,
    // falls to 2, so a converted row always lands in one of the three counters.
    const int severity = finding.severity == 2 ? 0 : finding.severity == 1 ? 1 : 2;
    return {severity, finding.category, finding.message, finding.suggestion};
}

std::vector<CompatibilityReportDialog::CompatibilityIssue> CompatibilityReportDialog::fromFindings(
    const std::vector<database::CompatibilityIssue>& findings) {
    std::vector<CompatibilityIssue> rows;
    rows.reserve(findings.size());
    for (const auto& f : findings) rows.push_back(fromFinding(f));
    return rows;
}

void CompatibilityReportDialog::appendReportRows(const database::CompatibilityReport& report,
                                                 std::vector<CompatibilityIssue>& rows) {
    const auto summary = [&rows](const char* format, double value) {
        // snprintf cuts an overlong line to the buffer instead of overrunning it, and the row
        // takes its own string copy, so the local array may go out of scope.
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), format, value);
        rows.push_back({2, "Summary", buffer, ""});
    };
    summary("Calculated compression ratio: %.2f:1", report.compressionRatio);
    summary("Rod ratio (rod length / stroke): %.2f", report.rodRatio);
    // The two ratios are always listed, but a clearance of zero or below means there is no figure
    // to show and adds no row.
    if (report.quenchClearanceMm > 0.0) summary("Quench clearance: %.2f mm", report.quenchClearanceMm);
    for (const auto& finding : report.issues) rows.push_back(fromFinding(finding));
}

CompatibilityReportDialog::CompatibilityIssue CompatibilityReportDialog::checkFailedRow(const std::string& reason) {
    return {0, "Configuration", "Compatibility check failed: " + reason,
            "Load a complete engine configuration and try again."};
}

void CompatibilityReportDialog::setIssues(std::vector<CompatibilityIssue> rows) {
    open = true;
    issues = std::move(rows);
    // Counting restarts from zero so that a second report does not add to the first one's totals.
    // A severity outside 0 to 2 is still listed but enters no counter.
    errorCount = 0;
    warningCount = 0;
    infoCount = 0;
    for (const auto& row : issues) {
        if (row.severity == 0) ++errorCount;
        if (row.severity == 1) ++warningCount;
        if (row.severity == 2) ++infoCount;
    }
}

void CompatibilityReportDialog::render() {
    if (!open) {
        // Closed from outside while up: take the modal off the popup stack.
        if (ImGui::IsPopupOpen(kTitle) && ImGui::BeginPopupModal(kTitle)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // When the slot is not held, the report counts as closed and has to be opened again through
    // setIssues or `open`.
    if (!modal_.hold(kTitle)) {
        open = false;
        return;
    }
    ImGui::SetNextWindowSize(
        layout::fitToWorkArea(ImVec2(700.0f, 500.0f), ImGui::GetMainViewport()->WorkSize, ImGui::GetStyle()),
        ImGuiCond_FirstUseEver);
    // Passing `&open` gives the title bar a close box that clears the flag. On false, ImGui has
    // already ended the popup, so EndPopup must not be called on this path.
    if (!ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_NoCollapse)) return;

    renderSummary();
    ImGui::Separator();
    ImGui::TextUnformatted("Detailed Issues:");
    // The list leaves room for the separator and the "Close" button at the
    // style's size, so the dialog itself never scrolls.
    const float below = layout::heightOfRowsBelow(ImGui::GetStyle(), {1.0f, ImGui::GetFrameHeight()});
    ImGui::BeginChild("IssueList", ImVec2(0.0f, -below));
    renderIssues();
    // EndChild is due whatever BeginChild returned, unlike EndPopup, which is called only after a
    // successful begin.
    ImGui::EndChild();

    ImGui::Separator();
    // Right-aligns the button by its own width of 120: with the cursor at 8 and 684 available, it
    // starts at 572. Both 120s have to change together.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 120.0f);
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f)) || panels::escapePressedInDialog()) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    // Skipped in the frame that closes the report, so the slot is told of a drawn modal only while
    // the report stays up.
    if (open) modal_.drawn();
    ImGui::EndPopup();
}

void CompatibilityReportDialog::renderSummary() const {
    ImGui::TextColored(readableText(kTitleColor), "Compatibility Analysis Summary");
    ImGui::Spacing();
    if (errorCount > 0) {
        ImGui::TextColored(readableText(kErrorColor), "\xE2\x9C\x97 %d Error(s)", errorCount);
        ImGui::SameLine();
        disabledText("- Critical incompatibilities that must be fixed");
    }
    if (warningCount > 0) {
        ImGui::TextColored(readableText(kWarningColor), "\xE2\x9A\xA0 %d Warning(s)", warningCount);
        ImGui::SameLine();
        disabledText("- Potential issues that should be reviewed");
    }
    if (infoCount > 0) {
        ImGui::TextColored(readableText(kInfoColor), "\xE2\x84\xB9 %d Info", infoCount);
        ImGui::SameLine();
        disabledText("- Informational notes");
    }
    // Reached when all three counters are zero, as after an empty list. The ratio rows of
    // appendReportRows count as information and so take the branch above.
    if (errorCount == 0 && warningCount == 0 && infoCount == 0) {
        ImGui::TextColored(readableText(kCleanColor), "\xE2\x9C\x93 No compatibility issues found");
        disabledText("All selected parts are compatible.");
    }
}

void CompatibilityReportDialog::renderIssues() const {
    if (issues.empty()) {
        disabledText("No issues to display");
        return;
    }
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const CompatibilityIssue& row = issues[i];
        ImGui::PushID(static_cast<int>(i));
        // The row's own severity picks the symbol and colour; a value outside 0 to 2 gets a plain
        // bullet, so the row still shows.
        switch (row.severity) {
            case 0:
                ImGui::TextColored(readableText(kErrorColor), "\xE2\x9C\x97");
                break;
            case 1:
                ImGui::TextColored(readableText(kWarningColor), "\xE2\x9A\xA0");
                break;
            case 2:
                ImGui::TextColored(readableText(kInfoColor), "\xE2\x84\xB9");
                break;
            default:
                ImGui::TextUnformatted("\xE2\x80\xA2");
                break;
        }
        ImGui::SameLine();
        // The category goes in as an argument, never as the format, so a percent sign in it prints
        // as it stands.
        ImGui::TextColored(readableText(kCategoryColor), "[%s]", row.category.c_str());
        ImGui::SameLine();
        wrapped(row.message);
        if (!row.suggestion.empty()) {
            ImGui::Indent(30.0f);
            ImGui::TextColored(readableText(kSuggestionColor), "\xE2\x86\x92 Suggestion:");
            ImGui::SameLine();
            wrapped(row.suggestion);
            // Must undo exactly the amount indented above, or each row with a suggestion would
            // push the following ones further right.
            ImGui::Unindent(30.0f);
        }
        // The divider goes between rows only: three rows get two, and nothing trails the last.
        if (i + 1 < issues.size()) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
        }
        ImGui::PopID();
    }
}

}  // namespace velmok::ui::dialogs
