#pragma once

#include <string>
#include <vector>

#include "database/compatibility_checker.hpp"

#include "ui/panels/modal_slot.hpp"

namespace velmok::ui::dialogs {

// The modal "Compatibility Report": a summary of errors, warnings and notes,
// then every finding with its category, text and suggestion. The owner runs
// the checks, hands the findings to setIssues and calls render() every frame.
class CompatibilityReportDialog {
public:
    static constexpr const char* kTitle = "Compatibility Report";

    // One row. Severity runs the other way from the checker's findings:
    // 0 error, 1 warning, 2 information.
    struct CompatibilityIssue {
        int severity = 0;
        std::string category;
        std::string message;
        std::string suggestion;
    };

    bool open = false;
    std::vector<CompatibilityIssue> issues;
    int errorCount = 0;
    int warningCount = 0;
    int infoCount = 0;

    // The row of one checker finding (its critical 2 becomes an error 0,
    // anything but a warning becomes information).
    static CompatibilityIssue fromFinding(const database::CompatibilityIssue& finding);
    static std::vector<CompatibilityIssue> fromFindings(const std::vector<database::CompatibilityIssue>& findings);
    // The rows of a whole check: the "Summary" rows (compression ratio, rod
    // ratio, and the quench clearance when a positive one was worked out),
    // then the findings in the checker's order. Appends, so whatever was built
    // before a failure stays in front of the failure row.
    static void appendReportRows(const database::CompatibilityReport& report, std::vector<CompatibilityIssue>& rows);
    // The one row of a check that could not run, with the reason it gave.
    static CompatibilityIssue checkFailedRow(const std::string& reason);

    // Opens the report on these rows and recounts them.
    void setIssues(std::vector<CompatibilityIssue> rows);

    void render();

private:
    panels::ModalSlot modal_;
    void renderSummary() const;
    void renderIssues() const;
};

}  // namespace velmok::ui::dialogs
