/*
 * Applies a selection of catalogue parts to an engine configuration as one all-or-nothing change.
 * Once the cylinder counts are checked, the selected parts write through one shared writer into a
 * working copy, and the writer records the changes. Compression ratio and displacement are then
 * brought in line with what the parts wrote. Refusals, non-finite values and validation are all
 * settled before the caller's document is replaced.
 */
#include "database/apply_build.hpp"

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "database/build_mapping.hpp"

namespace velmok::database {

namespace {

using core::engine::EngineConfig;

constexpr const char* kRefuseEmpty = "Nothing to apply: the build selection is empty.";
constexpr const char* kRefuseNoCylinders =
    "The loaded config has no cylinder count; load a complete engine configuration first.";

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kCubicMetresPerLitre = 0.001;

// Carries neither changes nor notes, so a refusal reports none of what was staged before it.
ApplyResult refused(std::string message) {
    ApplyResult r;
    r.ok = false;
    r.message = std::move(message);
    return r;
}

// Keeps the stored displacement equal to the geometry it describes, rounded
// half away from zero to 0.001 L, so a changed bore, stroke or cylinder
// count never leaves a stale figure behind.
void refreshDisplacement(build_mapping::StagedWriter& w, const EngineConfig& working) {
    const std::string key = "geometry.displacement_L";
    // A config that states no displacement does not gain one.
    if (working.findKey(key) == nullptr) return;
    const double b = working.getBore();
    const double s = working.getStroke();
    const int n = working.getCylinderCount();
    // Bore and stroke are in metres: 0.086 x 0.086 with 4 cylinders gives 1.9982 L, stored as
    // 1.998.
    const double litres = kQuarterPi * b * b * s * n / kCubicMetresPerLitre;
    const double rounded = std::round(litres * 1000.0) / 1000.0;
    const double stored = working.get<double>(key);
    // An equal figure is not rewritten, which keeps it out of the recorded changes. A not-a-number
    // result compares unequal, so it is staged and left for firstNonFiniteChange to catch.
    if (rounded != stored) w.set(key, rounded);
}

// A value that is not a finite number cannot be saved; nothing may stage one.
std::optional<std::string> firstNonFiniteChange(const std::vector<KeyChange>& changes) {
    for (const KeyChange& c : changes) {
        if (c.value.is_number_float() && !std::isfinite(c.value.get<double>())) {
            return "Refusing to apply the build: it would write " + c.key + " as a value that is not a finite number.";
        }
    }
    return std::nullopt;
}

}  // namespace

bool BuildSelection::empty() const {
    return !engineBlock && !crankshaft && !connectingRod && !piston && !cylinderHead && !camshaft &&
           !turbocharger && !supercharger && !intakeManifold;
}

ApplyResult applyBuild(EngineConfig& config, const BuildSelection& selection, const ApplyOptions& options) {
    if (selection.empty()) return refused(kRefuseEmpty);

    int cylinders = 0;
    try {
        cylinders = config.getCylinderCount();
    } catch (const std::exception&) {
        return refused(kRefuseNoCylinders);
    }

    if (!options.allowCylinderCountChange) {
        if (selection.engineBlock && selection.engineBlock->cylinder_count != cylinders) {
            return refused("Refusing to apply a " + std::to_string(selection.engineBlock->cylinder_count) +
                           "-cylinder block to a " + std::to_string(cylinders) +
                           "-cylinder config: firing order and dependent sections would be invalidated. Set "
                           "allowCylinderCountChange (and include a matching crankshaft) to override.");
        }
        if (selection.crankshaft && selection.crankshaft->cylinder_count != cylinders) {
            return refused("Refusing to apply a " + std::to_string(selection.crankshaft->cylinder_count) +
                           "-cylinder crankshaft to a " + std::to_string(cylinders) +
                           "-cylinder config. Set allowCylinderCountChange to override.");
        }
    }

    // Only the working copy is written until the whole document has validated.
    EngineConfig working = config;
    ApplyResult result;
    build_mapping::StagedWriter writer{working, result, std::nullopt};

    namespace m = build_mapping;
    // Block, crankshaft, rod and piston come before the head, whose step reads the stroke, rod
    // length and recorded heights back from the working copy to work out the deck clearance.
    if (selection.engineBlock) m::applyEngineBlock(writer, selection, options, cylinders, config);
    if (selection.crankshaft) m::applyCrankshaft(writer, selection);
    if (selection.connectingRod) m::applyConnectingRod(writer, selection);
    if (selection.piston) m::applyPiston(writer, selection, config);
    if (selection.camshaft) m::applyCamshaft(writer, selection);
    if (selection.cylinderHead) m::applyCylinderHead(writer, selection, options);
    // With block, piston and head together, the head step has already written the from-parts
    // section. Otherwise a section the config already had is adjusted to the parts that changed.
    if (!(selection.engineBlock && selection.piston && selection.cylinderHead)) {
        m::followCompressionStack(writer, selection, config, working);
    }
    // Does nothing when either config has a from-parts section, so a stated ratio is scaled only
    // where no derived one exists.
    m::followStatedCompressionRatio(writer, config, working);
    if (selection.turbocharger) {
        if (auto refusal = m::applyTurbocharger(writer, selection, config)) return refused(refusal->message);
    }
    if (selection.supercharger) {
        if (auto refusal = m::applySupercharger(writer, selection, options, config)) return refused(refusal->message);
    }
    if (selection.intakeManifold) m::applyIntakeManifold(writer, selection);

    // Has to follow the part steps, since it reads the bore, stroke and cylinder count they leave
    // in the working copy.
    refreshDisplacement(writer, working);
    // After the mapping's own refusals, which say more about their parts. Only
    // what the steps wrote is judged here; the engine's validation has the last word.
    if (writer.refusal) return refused(*writer.refusal);
    if (auto bad = firstNonFiniteChange(result.changes)) return refused(*bad);

    try {
        working.validate();
    } catch (const std::exception& e) {
        ApplyResult failed;
        // The notes are kept, but the changes are left out because none of them reached the
        // caller's config.
        failed.ok = false;
        failed.message = e.what();
        failed.notes = std::move(result.notes);
        return failed;
    }

    // The first write to the caller's object; the casts assign only its Config base.
    static_cast<utils::config::Config&>(config) = static_cast<const utils::config::Config&>(working);
    result.ok = true;
    result.message.clear();
    return result;
}

}  // namespace velmok::database
