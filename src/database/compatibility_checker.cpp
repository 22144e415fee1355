/*
 * Judges an engine configuration for parts that clash and gathers the findings, each with a
 * severity, a category, a message and a suggestion, in one report. The entry point works out rod
 * ratio, deck stack and quench figures from the configuration, hands them to one check per topic,
 * and lets the other checks read their own keys. Some checks also store the figure they judged in
 * the report, whether or not it raises an issue. Severities are 2 for critical, 1 for a warning
 * and 0 for a note, and the report's two summary flags are derived from them only after the last
 * check has run. Checks on optional part data stay silent when their keys are absent.
 */
#include "database/compatibility_checker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

#include "core/engine/ecu/ecu_config.hpp"
#include "database/build_mapping.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::database {

namespace {

using core::engine::EngineConfig;

// The engine getters for lengths are multiplied by this, while the part keys are already in
// millimetres. Every limit below is in millimetres, so a getter's length must be converted before
// it is compared.
constexpr double kMmPerMetre = 1.0 / 0.001;
constexpr double kRadPerDegree = 0.017453292519943295;

// The value under this key is judged as the gap between piston and deck, negative when the piston
// protrudes, and not as the height of the block.
constexpr const char* kDeckClearanceKey = "geometry.compression_ratio_from_parts.deck_height_mm";
constexpr const char* kCompressionHeightKey = "geometry.compression_ratio_from_parts.piston_compression_height_mm";
constexpr const char* kGasketThicknessKey = "geometry.compression_ratio_from_parts.gasket_thickness_mm";

// Written as UTF-8 bytes, so the messages do not depend on the encoding the compiler assumes for
// the source.
constexpr const char* kEmDash = "\xE2\x80\x94";

// "%f" printing cut to its first n characters (truncation, no second rounding).
std::string shortForm(double value, std::size_t n) {
    // The largest double prints as 309 digits before the point, plus sign, point and six decimals,
    // so 512 characters hold any value. Cutting keeps a figure just under a limit from being shown
    // as the limit: 1.4999 printed to 4 characters reads 1.49, not 1.50.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return std::string(buffer).substr(0, n);
}

// Fixed notation with the given decimals.
std::string fixedForm(double value, int decimals) {
    std::ostringstream out;
    // The classic locale keeps a point as decimal mark and leaves out digit grouping, whatever
    // global locale the program has set.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::string mmForm(double value) { return fixedForm(value, 3); }

// Beyond the tolerance a piston is not made for the bore; a bore can
// plausibly be enlarged by about the overbore to take a larger one.
constexpr double kPistonBoreTolerance_mm = 0.5;
constexpr double kPlausibleOverbore_mm = 1.5;
// A head's chamber and valves suit bores within this of the one it is made for.
constexpr double kHeadBoreTolerance_mm = 2.0;
// Beyond this no gasket or overbore bridges the gap between chamber and cylinder.
constexpr double kHeadBoreLimit_mm = 5.0;
// Head and block bore spacings further apart than this put the head's
// chambers, bolt holes and water passages off the block's cylinders.
constexpr double kBoreSpacingTolerance_mm = 0.01;

// Figures are judged in whole hundredths of a millimetre, so a verdict at a
// limit does not hang on how a bore happens to be stored in binary.
long long hundredths(double mm) { return std::llround(mm * 100.0); }
// The comparison is strict and signed. Against a limit of 0.5, a difference of 0.504 rounds to 50
// hundredths and passes, while 0.506 rounds to 51 and is beyond. A negative difference is never
// beyond a positive limit, so callers negate it or take its absolute value to test the other
// direction.
bool beyond(double difference_mm, double limit_mm) { return hundredths(difference_mm) > hundredths(limit_mm); }
// a - b, each taken to the hundredth first.
double hundredthsApart(double a_mm, double b_mm) {
    // 86.004 and 85.996 both round to 8600 hundredths and so count as equal. The subtraction is
    // done in integers; dividing by 100.0 then keeps the fraction.
    return static_cast<double>(hundredths(a_mm) - hundredths(b_mm)) / 100.0;
}

// An absent key gives an empty result rather than zero, so callers can skip a check instead of
// judging a part of zero size.
std::optional<double> optionalNumber(const utils::config::Config& config, const char* key) {
    if (config.findKey(key) == nullptr) return std::nullopt;
    return config.get<double>(key);
}

// Peak lifts the run accepts from a lift curve (mm); outside them it falls
// back to the scalar lift.
constexpr double kCurvePeakMin_mm = 4.0;
constexpr double kCurvePeakMax_mm = 25.0;

// The largest lift a side's valves reach in the run: a usable lift curve's
// peak (the run lifts by the curve whatever the scalar key says), else the
// scalar lift key.
std::optional<double> liftTheRunUses(const utils::config::Config& config, const std::string& side) {
    // The shape test has to come before the loop below, which indexes each point and reads its
    // second element as a number.
    if (const auto* curve = config.findKey("valvetrain." + side + "_lift_profile");
        curve != nullptr && build_mapping::lobeArraySuitsProfileKey(*curve)) {
        // Starting from zero means a curve with no positive lift ends below the accepted range and
        // falls through to the scalar key.
        double peak = 0.0;
        for (const auto& point : *curve) peak = std::max(peak, point[1].get<double>());
        // Both ends of the range count as usable. A peak of 11.5 mm is returned, while one of 3.2
        // mm or 30 mm is ignored in favour of the scalar key.
        if (peak >= kCurvePeakMin_mm && peak <= kCurvePeakMax_mm) return peak;
    }
    // The joined key is a temporary that lives until the end of the full expression, so the
    // pointer stays valid throughout the call.
    return optionalNumber(config, ("valvetrain." + side + "_valve_lift_mm").c_str());
}

// The match is exact, including case. A missing type reads as "none", and any string other than
// these three counts as not turbocharged.
bool turbocharged(const utils::config::Config& config) {
    const std::string type = config.get<std::string>("forced_induction.type", "none");
    return type == "turbo" || type == "turbocharger" || type == "twin_turbo";
}

void add(CompatibilityReport& report, int severity, const char* category, std::string message,
         const char* suggestion) {
    report.issues.push_back({severity, category, std::move(message), suggestion});
}

}  // namespace

// Runs the checks in a fixed order, which is also the order of the issues in the report. A new
// check belongs before the final loop, or its severity will not reach the summary flags.
CompatibilityReport CompatibilityChecker::check(const EngineConfig& config) {
    CompatibilityReport report;

    const double rodMm = config.getConnectingRodLength() * kMmPerMetre;
    const double strokeMm = config.getStroke() * kMmPerMetre;
    // A stroke of zero or less gives a ratio of 0 instead of a division by zero, and 0 lands in
    // the critical band. A 145 mm rod on an 86 mm stroke gives about 1.686, which raises nothing.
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
        // Only a protrusion is taken over: a recorded -0.4 replaces the zero, while a recorded
        // +0.3 leaves it at 0.
        clearance = std::min(0.0, config.get<double>(kStackDeckClearanceKey));
    }
    const double compressionHeight = hasCompressionHeight ? config.get<double>(kCompressionHeightKey) : 0.0;
    const double gasket = hasGasket ? config.get<double>(kGasketThicknessKey) : 0.0;

    // Rod length plus half the stroke is the height of the piston pin above the crank centre at
    // top dead centre; the compression height adds the rest up to the crown. For example, 145 + 43
    // + 30 = 218 mm. Without a compression height the figure stops at the pin.
    report.deckStackMm = l + s * 0.5 + (hasCompressionHeight ? compressionHeight : 0.0);
    if (hasClearance) {
        checkDeckClearance(clearance, report);
        // Quench needs both figures, so a gasket thickness alone is not judged. A protruding
        // piston uses up gasket: -0.4 + 1.0 leaves 0.6 mm, which is critical, while 0.2 + 1.0
        // gives 1.2 mm and raises nothing.
        if (hasGasket) {
            report.quenchClearanceMm = clearance + gasket;
            checkQuenchClearance(report.quenchClearanceMm, report);
        }
    }

    checkPartFit(config, report);
    checkOverboostCut(config, report);

    // Notes of severity 0 set neither flag, so a report can hold issues with both flags still
    // false.
    for (const auto& issue : report.issues) {
        if (issue.severity == 2) report.hasCriticalIssues = true;
        if (issue.severity == 1) report.hasWarnings = true;
    }
    return report;
}

// Ratios from 1.5 to 2.1, both included, raise no issue. The tests run upwards, so each branch
// relies on the one before it for its lower bound.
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
    // The intake duration comes from its getter in radians, while the exhaust duration and lobe
    // separation are read straight from keys in degrees. All three must be in degrees before they
    // are combined.
    const double intakeDeg = config.getIntakeCamDuration() / kRadPerDegree;
    const double exhaustDeg = config.get<double>("valvetrain.exhaust_cam_duration_deg");
    const double lsaDeg = config.get<double>("valvetrain.lobe_separation_angle_deg");
    const double valveMm = config.getIntakeValveDiameter() * kMmPerMetre;

    // A crude overlap-driven estimate: more overlap per degree of duration and
    // a bigger valve (more lift) eat into a nominal 4 mm.
    const double overlap = (exhaustDeg + intakeDeg) * 0.5 - lsaDeg;
    // Lift is taken here as a quarter of the intake valve diameter; the lift keys and curves used
    // by the part fit check play no role.
    const double lift = valveMm * 0.25;
    // With both durations at 240 degrees, a separation of 110 and a 34 mm valve, overlap is 130
    // and lift 8.5, giving 4 - (130 / 240) * 8.5 * 0.35, about 2.39 mm. Negative overlap counts as
    // zero and leaves the full 4 mm, and the floor of 1 degree keeps the divisor above zero.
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
    // Stored before the diesel exit, so the report carries the ratio for diesels as well.
    report.compressionRatio = ratio;
    // The thresholds are those of spark ignition: a diesel needs 14-24:1 to
    // ignite at all, which the engine rules already hold it to.
    if (config.isDiesel()) return;
    const std::string k = shortForm(ratio, 5);
    const char* category = "Compression Ratio";
    // The limits are strict: exactly 14.0 is a warning, and 7.0 up to 12.5 inclusive raises
    // nothing.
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

// The bands are tested from the lowest upwards, so their order matters: -1.5 itself counts as a
// protrusion warning, 0.0 as very tight, and 2.0 or more raises nothing.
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

// The limits are inch figures times 25.4: 0.030 gives 0.762, 0.040 gives 1.016 and 0.060 gives
// 1.524. From 1.016 to 1.524 mm inclusive nothing is reported.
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

// Compares piston, head and lift data with the engine, each test standing alone and running only
// when its keys are present. One configuration can therefore raise several of these issues.
void CompatibilityChecker::checkPartFit(const EngineConfig& config, CompatibilityReport& report) {
    const double boreMm = config.getBore() * kMmPerMetre;
    const std::string bore = mmForm(boreMm);
    if (const auto piston = optionalNumber(config, kPistonDiameterKey)) {
        // Positive means the piston is larger than the bore. On an 86 mm bore, 85.4 is critical,
        // 86.5 passes, 87.0 asks for boring and 87.6 is critical again.
        const double over = hundredthsApart(*piston, boreMm);
        const std::string head = "Piston diameter " + mmForm(*piston) + " mm is ";
        const char* category = "Piston Fit";
        if (beyond(-over, kPistonBoreTolerance_mm)) {
            add(report, 2, category, head + mmForm(-over) + " mm smaller than the " + bore + " mm bore: it does not fit.",
                "Fit pistons made for this bore.");
        } else if (beyond(over, kPlausibleOverbore_mm)) {
            // The wider limit has to be tested before the narrower one below, or a piston far too
            // large would only get the boring warning.
            add(report, 2, category,
                head + mmForm(over) + " mm larger than the " + bore + " mm bore, beyond a plausible overbore (about " +
                    fixedForm(kPlausibleOverbore_mm, 1) + " mm).",
                "Fit pistons made for this bore, or a block of the pistons' bore.");
        } else if (beyond(over, kPistonBoreTolerance_mm)) {
            add(report, 1, category,
                head + mmForm(over) + " mm larger than the " + bore + " mm bore: the block must be bored to it.",
                "Have the cylinders bored and honed to the pistons, or fit pistons made for this bore.");
        }
    }
    if (const auto rated = optionalNumber(config, kHeadRatedBoreKey)) {
        // The direction does not matter for a head, so the gap is absolute. On an 86 mm bore, a
        // head rated for 84 passes, one for 83.5 is a warning and one for 80 is critical.
        const double gap = std::abs(hundredthsApart(*rated, boreMm));
        const std::string sits = "Cylinder head made for a " + mmForm(*rated) + " mm bore sits on a " + bore + " mm bore";
        if (beyond(gap, kHeadBoreLimit_mm)) {
            add(report, 2, "Head Bore",
                sits + ": " + mmForm(gap) + " mm apart, more than a gasket or an overbore can bridge; its chambers "
                       "and valves do not fit the cylinders.",
                "Choose a head made for this bore.");
        } else if (beyond(gap, kHeadBoreTolerance_mm)) {
            add(report, 1, "Head Bore", sits + ": its chamber and valves do not match the cylinder.",
                "Choose a head made for this bore, or check chamber overhang and valve-to-bore clearance.");
        }
    }
    const auto headSpacing = optionalNumber(config, kHeadBoreSpacingKey);
    const auto blockSpacing = optionalNumber(config, kBlockBoreSpacingKey);
    // The spacing can be compared only when both head and block state one.
    if (headSpacing && blockSpacing) {
        const double gap = std::abs(hundredthsApart(*headSpacing, *blockSpacing));
        // The tolerance is one hundredth, so 96.50 against 96.51 passes and 96.50 against 96.52
        // does not.
        if (beyond(gap, kBoreSpacingTolerance_mm)) {
            add(report, 2, "Bore Spacing",
                "Cylinder head made for a " + mmForm(*headSpacing) + " mm bore spacing on a block of " +
                    mmForm(*blockSpacing) + " mm: it does not bolt on.",
                "Choose a head made for this block's bore spacing.");
        }
    }
    if (const auto maxLift = optionalNumber(config, kHeadMaxLiftKey)) {
        // Gathers the sides that exceed the limit so that both end up in one issue, such as
        // "intake 12.100 mm, exhaust 11.800 mm" for a rated 11.5 mm.
        std::string over;
        for (const char* name : {"intake", "exhaust"}) {
            const auto lift = liftTheRunUses(config, name);
            // A side with no known lift is skipped, and a lift equal to the rated maximum is
            // accepted.
            if (!lift || *lift <= *maxLift) continue;
            over += (over.empty() ? "" : ", ") + std::string(name) + " " + mmForm(*lift) + " mm";
        }
        if (!over.empty()) {
            add(report, 1, "Valve Lift",
                "Valve lift above the head's rated maximum of " + mmForm(*maxLift) + " mm: " + over + ".",
                "Fit a cam with less lift, or check the head's springs, retainers and guides for the lift.");
        }
    }
}

// Works from the plain configuration and returns the finding instead of adding it to a report, so
// it can be used without running the other checks. An empty result means either that the setup
// does not apply or that the spring lies below the cut.
std::optional<CompatibilityIssue> CompatibilityChecker::overboostCutFinding(const utils::config::Config& config) {
    // The ECU's overboost cut exists only with its boost section.
    const auto* boost = config.findKey("ecu.boost");
    if (boost == nullptr || !boost->is_object() || !turbocharged(config)) return std::nullopt;
    const auto springPsi = optionalNumber(config, "forced_induction.turbo.wastegate_spring_psi");
    if (!springPsi) return std::nullopt;
    // The constant is in pascals per psi, hence the division by 1000 to reach the cut's unit. A
    // 14.5 psi spring comes to about 100.0 kPa.
    const double spring_kPa = *springPsi * utils::units::kPascalsPerPsi / 1000.0;
    // Without a configured cut, the ECU controller's own default applies, so this check follows
    // that default if it changes.
    const double cut_kPa =
        config.get<double>("ecu.boost.overboost_cut_kPa", core::engine::ecu::BoostController{}.overboost_cut_kPa);
    // A spring equal to the cut is reported too, since the cut is then reached just as the
    // wastegate starts to open.
    if (spring_kPa < cut_kPa) return std::nullopt;
    const std::string spring = fixedForm(spring_kPa, 1);
    const std::string cut = fixedForm(cut_kPa, 1);
    return CompatibilityIssue{
        1, "Boost Control",
        "Wastegate spring " + spring + " kPa (" + fixedForm(*springPsi, 1) + " psi) reaches the ECU overboost cut of " +
            cut + " kPa: boost climbs to the spring before the wastegate opens, so the cut ends every full-load run.",
        "Fit a wastegate spring below " + cut + " kPa (forced_induction.turbo.wastegate_spring_psi) or raise "
        "ecu.boost.overboost_cut_kPa above " + spring + " kPa."};
}

void CompatibilityChecker::checkOverboostCut(const EngineConfig& config, CompatibilityReport& report) {
    // The finding is a warning, so it sets the warning flag but never the critical one.
    if (auto finding = overboostCutFinding(config)) report.issues.push_back(std::move(*finding));
}

}  // namespace velmok::database
