// The report the Tools menu opens: which rows, in which order, with which
// severity, built from the definition the main window holds.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/config/engine_config.hpp"
#include "database/compatibility_checker.hpp"
#include "fixtures/scratch_folder.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"

namespace {

using velmok::core::engine::EngineConfig;
using velmok::ui::MainWindow;
using Dialog = velmok::ui::dialogs::CompatibilityReportDialog;
using Row = Dialog::CompatibilityIssue;

const std::string kTemplate = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
const std::string kSummary = "Summary";

velmok::database::DatabaseProbe noCatalogueProbe() {
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeNotFound;
    probe.message = "Parts database not found";
    return probe;
}

void expectRows(const std::vector<Row>& actual, const std::vector<Row>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(actual[i].severity, expected[i].severity);
        EXPECT_EQ(actual[i].category, expected[i].category);
        EXPECT_EQ(actual[i].message, expected[i].message);
        EXPECT_EQ(actual[i].suggestion, expected[i].suggestion);
    }
}

// A main window holding the template engine (rod 139 mm over an 86 mm
// stroke, 11.5:1, no findings) with its own configuration folder.
class CompatibilityReportAction : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome_ = saved != nullptr;
        savedConfigHome_ = saved ? saved : "";
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        window_ = std::make_unique<MainWindow>(noCatalogueProbe());
        window_->engineConfig = velmok::core::engine::loadEngineConfigFile(kTemplate);
    }
    void TearDown() override {
        window_.reset();
        if (hadConfigHome_) ::setenv("XDG_CONFIG_HOME", savedConfigHome_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    const Dialog& report() {
        window_->actionShowCompatibilityReport();
        return *window_->compatibilityReportDialog;
    }
    void expectCounts(int errors, int warnings, int information) {
        const Dialog& d = *window_->compatibilityReportDialog;
        EXPECT_TRUE(d.open);
        EXPECT_EQ(d.errorCount, errors);
        EXPECT_EQ(d.warningCount, warnings);
        EXPECT_EQ(d.infoCount, information);
    }
    EngineConfig& engine() { return window_->engineConfig; }

    velmok::testing::ScratchFolder config_{"velmok_compat_report"};
    std::unique_ptr<MainWindow> window_;
    std::string savedConfigHome_;
    bool hadConfigHome_ = false;
};

// A warning stays a warning and a critical finding becomes an error, after
// the two summaries and in the checker's order.
TEST_F(CompatibilityReportAction, SummariesFirstThenAWarningAndAnError) {
    engine().createNestedKey("geometry.connecting_rod_length_mm", 125.0);  // 125 / 86 = 1.453
    engine().createNestedKey("geometry.compression_ratio", 14.5);
    expectRows(report().issues,
               {{2, kSummary, "Calculated compression ratio: 14.50:1", ""},
                {2, kSummary, "Rod ratio (rod length / stroke): 1.45", ""},
                {1, "Rod Ratio", "Rod ratio of 1.45 is below typical range (1.5-2.0). Higher piston side loading.",
                 "Consider a longer rod or check piston pin/bore clearances."},
                {0, "Compression Ratio", "CR of 14.50:1 is extremely high for gasoline.",
                 "Use higher octane fuel, reduce CR with thicker head gasket or dished pistons."}});
    expectCounts(1, 1, 2);
}

// The checker's information findings stay information; nothing counts as a
// warning or an error.
TEST_F(CompatibilityReportAction, InformationFindingsStayInformation) {
    engine().createNestedKey("geometry.connecting_rod_length_mm", 190.0);  // 190 / 86 = 2.209
    engine().createNestedKey("geometry.compression_ratio", 6.5);
    const auto& rows = report().issues;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].category, "Rod Ratio");
    EXPECT_EQ(rows[2].severity, 2);
    EXPECT_EQ(rows[3].category, "Compression Ratio");
    EXPECT_EQ(rows[3].severity, 2);
    expectCounts(0, 0, 4);
}

// A built short block gives a positive quench clearance: its summary row
// follows the rod ratio's, and the tight deck is a warning.
TEST_F(CompatibilityReportAction, AWorkedOutQuenchClearanceHasItsSummaryRow) {
    const std::string p = "geometry.compression_ratio_from_parts.";
    engine().createNestedKey(p + "bore_mm", 86.0);
    engine().createNestedKey(p + "stroke_mm", 86.0);
    engine().createNestedKey(p + "head_chamber_cc", 50.0);
    engine().createNestedKey(p + "piston_dish_dome_cc", -7.0);
    engine().createNestedKey(p + "gasket_thickness_mm", 1.0);
    engine().createNestedKey(p + "gasket_bore_mm", 87.0);
    engine().createNestedKey(p + "deck_height_mm", 0.2);
    const auto& rows = report().issues;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].category, kSummary);
    EXPECT_EQ(rows[2].message, "Quench clearance: 1.20 mm");
    EXPECT_EQ(rows[3].category, "Deck Height Stack");
    EXPECT_EQ(rows[3].severity, 1);
    expectCounts(0, 1, 3);
}

// A definition the checker cannot read shows only why, as an error.
TEST_F(CompatibilityReportAction, AnUnreadableDefinitionGivesTheOneFailureRow) {
    engine().remove("valvetrain.exhaust_cam_duration_deg");
    std::string reason;
    try {
        velmok::database::CompatibilityChecker::check(engine());
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ASSERT_NE(reason.find("valvetrain.exhaust_cam_duration_deg"), std::string::npos) << reason;
    expectRows(report().issues, {{0, "Configuration", "Compatibility check failed: " + reason,
                                  "Load a complete engine configuration and try again."}});
    expectCounts(1, 0, 0);

    // Mended, the next report replaces the failure.
    engine().createNestedKey("valvetrain.exhaust_cam_duration_deg", 240.0);
    EXPECT_EQ(report().issues.size(), 2u);
    expectCounts(0, 0, 2);
}

// The quench summary needs a clearance above zero (the checker's own parts
// arithmetic never gives less, so a report is built by hand), and severities
// outside the checker's three read as information.
TEST(CompatibilityReportRows, QuenchSummaryOnlyAboveZeroAndOddSeveritiesAreInformation) {
    const struct {
        double quenchMm;
        const char* row;  // nullptr: no quench summary
    } cases[] = {{0.0, nullptr}, {-0.4, nullptr}, {0.004, "Quench clearance: 0.00 mm"},
                 {0.762, "Quench clearance: 0.76 mm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quenchMm);
        velmok::database::CompatibilityReport report;
        report.compressionRatio = 10.0;
        report.rodRatio = 1.6;
        report.quenchClearanceMm = c.quenchMm;
        report.issues = {{2, "Quench Clearance", "contact risk", "thicker gasket"},
                         {7, "Odd", "unknown severity", "look"},
                         {-1, "Odder", "negative severity", "look"}};
        std::vector<Row> rows;
        Dialog::appendReportRows(report, rows);
        const std::size_t summaries = c.row ? 3u : 2u;
        ASSERT_EQ(rows.size(), summaries + 3u);
        EXPECT_EQ(rows[0].message, "Calculated compression ratio: 10.00:1");
        EXPECT_EQ(rows[1].message, "Rod ratio (rod length / stroke): 1.60");
        if (c.row) {
            EXPECT_EQ(rows[2].message, c.row);
        }
        expectRows({rows.begin() + static_cast<long>(summaries), rows.end()},
                   {{0, "Quench Clearance", "contact risk", "thicker gasket"},
                    {2, "Odd", "unknown severity", "look"},
                    {2, "Odder", "negative severity", "look"}});
    }
}

}  // namespace
