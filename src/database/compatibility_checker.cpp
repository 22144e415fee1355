#include "database/compatibility_checker.hpp"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace velmok::database {

namespace {

using core::engine::EngineConfig;

constexpr double kMmPerMetre = 1.0 / 0.001;
constexpr double kRadPerDegree = 0.017453292519943295;

constexpr const char* kDeckClearanceKey = "geometry.compression_ratio_from_parts.deck_height_mm";
constexpr const char* kCompressionHeightKey = "geometry.compression_ratio_from_parts.piston_compression_height_mm";
constexpr const char* kGasketThicknessKey = "geometry.compression_ratio_from_parts.gasket_thickness_mm";

constexpr const char* kEmDash = "\xE2\x80\x94";

// "%f" printing cut to its first n characters (truncation, no second rounding).
std::string shortForm(double value, std::size_t n) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return std::string(buffer).substr(0, n);
}

// Fixed notation with three decimals.
std::string mmForm(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(3) << value;
    return out.str();
}

void add(CompatibilityReport& report, int severity, const char* category, std::string message,
         const char* suggestion) {
    report.issues.push_back({severity, category, std::move(message), suggestion});
}

}  // namespace

CompatibilityReport CompatibilityChecker::check(const EngineConfig& config) {
    CompatibilityReport report;

    const double rodMm = config.getConnectingRodLength() * kMmPerMetre;
    const double strokeMm = config.getStroke() * kMmPerMetre;
    checkRodRatio(strokeMm > 0.0 ? rodMm / strokeMm : 0.0, report);
    checkValveClearance(config, report);
    checkCompressionRatio(config, report);

    // Deck and quench. The part keys are optional; a present one must be a number.
    const double l = config.getConnectingRodLength() * kMmPerMetre;
    const double s = config.getStroke() * kMmPerMetre;
    const bool hasClearance = config.findKey(kDeckClearanceKey) != nullptr;
    const bool hasCompressionHeight = config.findKey(kCompressionHeightKey) != nullptr;
    const bool hasGasket = config.findKey(kGasketThicknessKey) != nullptr;
    double clearance = hasClearance ? config.get<double>(kDeckClearanceKey) : 0.0;
    // A zero written for a protruding stack stands for the signed clearance recorded beside it.
    if (hasClearance && clearance == 0.0 && config.findKey(kStackDeckClearanceKey) != nullptr) {
        clearance = std::min(0.0, config.get<double>(kStackDeckClearanceKey));
    }
    const double compressionHeight = hasCompressionHeight ? config.get<double>(kCompressionHeightKey) : 0.0;
    const double gasket = hasGasket ? config.get<double>(kGasketThicknessKey) : 0.0;

    report.deckStackMm = l + s * 0.5 + (hasCompressionHeight ? compressionHeight : 0.0);
    if (hasClearance) {
        checkDeckClearance(clearance, report);
        if (hasGasket) {
            report.quenchClearanceMm = clearance + gasket;
            checkQuenchClearance(report.quenchClearanceMm, report);
        }
    }

    for (const auto& issue : report.issues) {
        if (issue.severity == 2) report.hasCriticalIssues = true;
        if (issue.severity == 1) report.hasWarnings = true;
    }
    return report;
}

void CompatibilityChecker::checkRodRatio(double rodRatio, CompatibilityReport& report) {
    report.rodRatio = rodRatio;
    const std::string r = shortForm(rodRatio, 4);
    const char* category = "Rod Ratio";
    if (rodRatio < 1.4) {
        add(report, 2, category, "Rod ratio of " + r + " is extremely low (< 1.4). High side loads on piston.",
            "Use a longer connecting rod or shorter stroke crankshaft.");
    } else if (rodRatio < 1.5) {
        add(report, 1, category,
            "Rod ratio of " + r + " is below typical range (1.5-2.0). Higher piston side loading.",
            "Consider a longer rod or check piston pin/bore clearances.");
    } else if (rodRatio > 2.1) {
        add(report, 0, category, "Rod ratio of " + r + " is above typical range. Good for reducing piston side loads.",
            "No action needed. High rod ratios are generally beneficial.");
    }
}

void CompatibilityChecker::checkValveClearance(const EngineConfig& config, CompatibilityReport& report) {
    const double intakeDeg = config.getIntakeCamDuration() / kRadPerDegree;
    const double exhaustDeg = config.get<double>("valvetrain.exhaust_cam_duration_deg");
    const double lsaDeg = config.get<double>("valvetrain.lobe_separation_angle_deg");
    const double valveMm = config.getIntakeValveDiameter() * kMmPerMetre;

    // A crude overlap-driven estimate: more overlap per degree of duration and
    // a bigger valve (more lift) eat into a nominal 4 mm.
    const double overlap = (exhaustDeg + intakeDeg) * 0.5 - lsaDeg;
    const double lift = valveMm * 0.25;
    const double clearance = 4.0 - (std::max(overlap, 0.0) / std::max(intakeDeg, 1.0)) * lift * 0.35;

    report.valveClearanceMm = clearance;
    const std::string v = shortForm(clearance, 5);
    const char* category = "Valve Clearance";
    if (clearance < 0.5) {
        add(report, 2, category, "Estimated valve-to-piston clearance is " + v + " mm (< 0.5mm minimum).",
            "Use fly-cut pistons, reduce cam duration, or increase lobe separation.");
    } else if (clearance < 1.5) {
        add(report, 1, category, "Estimated valve-to-piston clearance is " + v + " mm (tight).",
            "Verify clearance with clay check. Consider valve relief pockets.");
    }
}

void CompatibilityChecker::checkCompressionRatio(const EngineConfig& config, CompatibilityReport& report) {
    const double ratio = config.getCompressionRatio();
    report.compressionRatio = ratio;
    // The thresholds are those of spark ignition: a diesel needs 14-24:1 to
    // ignite at all, which the engine rules already hold it to.
    if (config.isDiesel()) return;
    const std::string k = shortForm(ratio, 5);
    const char* category = "Compression Ratio";
    if (ratio > 14.0) {
        add(report, 2, category, "CR of " + k + ":1 is extremely high for gasoline.",
            "Use higher octane fuel, reduce CR with thicker head gasket or dished pistons.");
    } else if (ratio > 12.5) {
        add(report, 1, category, "CR of " + k + ":1 requires premium fuel (93+ AKI).",
            "Ensure fuel octane is sufficient. Consider detonation risk under load.");
    } else if (ratio < 7.0) {
        add(report, 0, category, "CR of " + k + ":1 is low for NA operation.",
            "Low CR is typical for forced induction. For NA, consider higher compression.");
    }
}

void CompatibilityChecker::checkDeckClearance(double c, CompatibilityReport& report) {
    const std::string d = mmForm(c);
    const char* category = "Deck Height Stack";
    const std::string dash = kEmDash;
    if (c < -1.5) {
        add(report, 2, category,
            "Deck clearance " + d + " mm indicates severe piston protrusion (< -1.5 mm) " + dash +
                " parts physically don't fit.",
            "Use a shorter compression-height piston, shorter rod, or shorter stroke crankshaft; verify deck "
            "height is correct.");
    } else if (c < 0.0) {
        add(report, 1, category, "Deck clearance " + d + " mm " + dash + " piston protrudes above the deck plane.",
            "Requires a custom head gasket and quench review; verify the combustion chamber accommodates the "
            "protrusion.");
    } else if (c < 1.0) {
        add(report, 1, category,
            "Deck clearance " + d + " mm is very tight (< 1.0 mm) " + dash + " within machining tolerance band.",
            "Verify deck and piston compression heights with measurement; consider a thicker gasket or decking "
            "adjustments.");
    } else if (c < 2.0) {
        add(report, 0, category, "Deck clearance " + d + " mm is adequate but tighter than ideal (< 2.0 mm).",
            "Acceptable for most builds; tighter quench bands may need a thicker gasket to maintain safe quench.");
    }
}

void CompatibilityChecker::checkQuenchClearance(double q, CompatibilityReport& report) {
    const std::string text = mmForm(q);
    const char* category = "Quench Clearance";
    const std::string dash = kEmDash;
    if (q < 0.762) {
        add(report, 2, category,
            "Quench clearance " + text + " mm is below the 0.030\" (0.762 mm) safe minimum " + dash +
                " contact risk under thermal expansion + rod stretch.",
            "Increase deck height, use a thicker head gasket, or shorten the compression-height/rod-length stack.");
    } else if (q < 1.016) {
        add(report, 1, category, "Quench clearance " + text + " mm is tight (between 0.030\" and 0.040\").",
            "Verify with a clay check; consider a slightly thicker gasket for additional margin.");
    } else if (q > 1.524) {
        add(report, 0, category,
            "Quench clearance " + text + " mm exceeds 0.060\" " + dash +
                " quench effect diminished; expect higher detonation tendency.",
            "Reduce gasket thickness or deck the block to tighten the quench band.");
    }
}

}  // namespace velmok::database
