#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/engine/config/engine_config.hpp"

namespace velmok::database {

// One finding: severity 0 information, 1 warning, 2 critical.
struct CompatibilityIssue {
    int severity = 0;
    std::string category;
    std::string message;
    std::string suggestion;
};

// The outcome of one check: findings in rule order and the figures judged.
struct CompatibilityReport {
    std::vector<CompatibilityIssue> issues;
    bool hasCriticalIssues = false;
    bool hasWarnings = false;
    double compressionRatio = 0.0;   // x:1
    double deckStackMm = 0.0;        // rod length + half stroke (+ compression height when given)
    double rodRatio = 0.0;           // rod length / stroke
    double valveClearanceMm = 0.0;   // estimated valve-to-piston clearance
    double quenchClearanceMm = 0.0;  // 0 when not computed
};

// Judges whether a definition's geometry and valvetrain fit together. Reads
// only the definition; exceptions of its getters pass through.
//
// `geometry.compression_ratio_from_parts.deck_height_mm` is the clearance
// between piston crown at top dead centre and the deck plane, the same
// meaning the compression-ratio calculation and applying a build give it.
// That key cannot be negative (the compression ratio refuses it), so a build
// whose stack stands proud writes 0 there and records the signed clearance
// under kStackDeckClearanceKey; the deck and quench rules judge that figure
// while the deck key still holds the clamped 0.
inline constexpr const char* kStackDeckClearanceKey = "build_details.piston_to_deck_clearance_mm";

// Figures of the fitted parts that applying a build records beside their
// provenance, so that a saved definition can still be judged for fit.
inline constexpr const char* kPistonDiameterKey = "build.parts.piston.diameter_mm";
inline constexpr const char* kHeadRatedBoreKey = "build.parts.head.rated_bore_mm";
inline constexpr const char* kHeadMaxLiftKey = "build.parts.head.max_lift_mm";
// Cylinder centre distances the head and block are made for.
inline constexpr const char* kHeadBoreSpacingKey = "build.parts.head.bore_spacing_mm";
inline constexpr const char* kBlockBoreSpacingKey = "build.parts.block.bore_spacing_mm";
// The block's deck height (crank centreline to deck) and the piston's
// compression height (pin centre to crown), so a later swap of one part of
// the stack can find the new piston-to-deck clearance.
inline constexpr const char* kBlockDeckHeightKey = "build.parts.block.deck_height_mm";
inline constexpr const char* kPistonCompressionHeightKey = "build.parts.piston.compression_height_mm";

class CompatibilityChecker {
public:
    static CompatibilityReport check(const core::engine::EngineConfig& config);

    static void checkRodRatio(double rodRatio, CompatibilityReport& report);
    static void checkValveClearance(const core::engine::EngineConfig& config, CompatibilityReport& report);
    static void checkCompressionRatio(const core::engine::EngineConfig& config, CompatibilityReport& report);
    // Deck clearance finding (mm, positive: crown below the deck).
    static void checkDeckClearance(double deckClearanceMm, CompatibilityReport& report);
    // Quench clearance finding (mm): deck clearance plus gasket thickness.
    static void checkQuenchClearance(double quenchClearanceMm, CompatibilityReport& report);
    // Fit of the recorded parts: piston against bore, head's rated bore
    // against bore, head's bore spacing against the block's, valve lift
    // against the head's rated maximum.
    static void checkPartFit(const core::engine::EngineConfig& config, CompatibilityReport& report);
    // A turbocharger whose wastegate spring reaches the ECU's overboost cut.
    static void checkOverboostCut(const core::engine::EngineConfig& config, CompatibilityReport& report);
    // The finding of checkOverboostCut, when there is one.
    static std::optional<CompatibilityIssue> overboostCutFinding(const utils::config::Config& config);
};

}  // namespace velmok::database
