#include "database/build_mapping.hpp"
#include "database/build_mapping_detail.hpp"

#include "database/compatibility_checker.hpp"

#include "core/engine/airpath/cam_profile.hpp"
#include "utils/text/number_text.hpp"

#include "utils/text/ascii_case.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmok::database::build_mapping {

namespace {

// Bore difference (mm) beyond which a piston does not suit the engine's bore.
constexpr double kPistonBoreTolerance_mm = 0.5;
// Depression at which flow benches usually test; the catalogue does not record it.
constexpr double kAssumedFlowTestPressure_inH2O = 28.0;

constexpr const char* kNoteCylinderCount =
    "Cylinder count changed; validate() arbitrates the firing order and dependent sections.";
constexpr const char* kNoteCrankStrokeWins = "Crankshaft stroke wins over the block's nominal stroke figure.";
constexpr const char* kNotePistonOnlyViaCr =
    "A piston changes results only through the derived compression ratio, which needs the block and head in "
    "the same build; provenance recorded.";
constexpr const char* kNoteNoCenterline =
    "Camshaft row carries no intake centerline; the config's existing value is kept.";
constexpr const char* kNoteLiftCurveSkipped =
    "Camshaft lift-curve data present but not in the lobe-relative shape the lift-profile keys require; "
    "skipped (scalar lift still applied).";
constexpr const char* kNoteRockerRatio = "Rocker ratio recorded in provenance only; lift is already at-the-valve.";
constexpr const char* kNoteNoIntakeValve =
    "Head row carries no intake valve diameter; the config's existing value is kept.";
constexpr const char* kNoteNoExhaustValve =
    "Head row carries no exhaust valve diameter; the config's existing value is kept.";
constexpr const char* kNoteFlowApplied =
    "Head flow-bench data applied (28 inH2O assumed -- the catalog does not record the test depression).";
constexpr const char* kNoteFlowUnparseable = "Head flow data present but unparseable; skipped.";
constexpr const char* kNoteNoFlowData =
    "This head has no flow-bench data in the catalogue: the swap changes valve sizes and count only, and "
    "breathing still comes from the engine's own model, not from measured flow for this head.";
constexpr const char* kNoteHeadFlowOnly =
    "Head swap changes flow inputs only; compression ratio unchanged (add block + piston to the build to "
    "derive CR from parts).";
constexpr const char* kNoteZeroDeck =
    "Zero-deck assumed for the CR calculation (add crank + rod to the build to compute the real "
    "piston-to-deck clearance).";
constexpr const char* kCrPrefix = "geometry.compression_ratio_from_parts.";
constexpr const char* kCrBlock = "geometry.compression_ratio_from_parts";
constexpr const char* kFittedCrankKey = "build.parts.crankshaft";
// Gasket bore assumed without gasket data: the block's bore plus this.
constexpr double kGasketBoreOverBore_mm = 1.0;
using utils::sixDecimalText;

using detail::kMmPerMetre;
using detail::kPartsPerMm;
using detail::kPartsPerRatio;
using detail::note;
using detail::roundedTo;

bool isJsonNumber(const nlohmann::json& v) { return v.is_number(); }

// Piston-to-deck clearance of the stack the engine now holds: the block's
// deck height (crank centreline to deck) less half the stroke, the rod and
// the piston's compression height. The block's and piston's figures are
// those recorded with the fitted parts (this apply's, when it fits them);
// the stroke and rod are the engine's own. Nothing when either figure was
// never recorded.
std::optional<double> stackDeckClearance(const utils::config::Config& working) {
    const auto deck = working.getOptional<double>(kBlockDeckHeightKey);
    const auto compressionHeight = working.getOptional<double>(kPistonCompressionHeightKey);
    if (!deck || !compressionHeight) return std::nullopt;
    const double stroke = working.get<double>("geometry.stroke_mm");
    const double rod = working.get<double>("geometry.connecting_rod_length_mm");
    return *deck - (stroke * 0.5 + rod + *compressionHeight);
}

}  // namespace

void StagedWriter::set(const std::string& key, const nlohmann::json& value) {
    KeyChange change;
    change.key = key;
    if (const auto* existing = config.findKey(key)) change.previous = *existing;
    change.value = value;
    config.createNestedKey(key, value);
    result.changes.push_back(std::move(change));
}

void StagedWriter::setMeasure(const Part& part, const std::string& key, double value) {
    // Not a number at all is the finite-value check's to say.
    if (value <= 0.0 && !refusal) {
        std::string kind = partCategoryToString(part.category);
        std::replace(kind.begin(), kind.end(), '_', ' ');
        refusal = "Refusing to apply the " + kind + " '" + part.model + "': it would write " + key + " as " +
                  part_detail::formatNumber(value) + ", which is not a positive number.";
    }
    set(key, value);
}

void StagedWriter::remove(const std::string& key) {
    const auto* existing = config.findKey(key);
    if (existing == nullptr) return;
    KeyChange change{key, *existing, nullptr};
    config.remove(key);
    result.changes.push_back(std::move(change));
}

void StagedWriter::set(const std::string& key, double value) { set(key, nlohmann::json(value)); }
void StagedWriter::set(const std::string& key, int value) { set(key, nlohmann::json(value)); }
void StagedWriter::set(const std::string& key, const std::string& value) { set(key, nlohmann::json(value)); }
void StagedWriter::set(const std::string& key, const char* value) { set(key, nlohmann::json(std::string(value))); }
void StagedWriter::set(const std::string& key, const std::vector<int>& value) { set(key, nlohmann::json(value)); }

void writeProvenance(StagedWriter& writer, const std::string& kindKey, const Part& part, const nlohmann::json& figures) {
    nlohmann::json provenance = nlohmann::json::object();
    provenance["id"] = part.id;
    provenance["manufacturer"] = part.manufacturer;
    provenance["model"] = part.model;
    provenance.update(figures);
    writer.set("build.parts." + kindKey, provenance);
}

void removeStackRecord(StagedWriter& w) {
    w.remove(kStackDeckClearanceKey);
    detail::removeEmptySection(w, "build_details");
}

std::vector<int> parseFiringOrder(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == '-') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);  // a final dash adds no piece

    std::vector<int> order;
    for (const auto& p : pieces) {
        try {
            order.push_back(std::stoi(p));
        } catch (const std::exception&) {
            return {};
        }
    }
    return order;
}

bool lobeArraySuitsProfileKey(const nlohmann::json& value) {
    if (!value.is_array() || value.size() < 5) return false;
    double previousAngle = -1e9;
    for (const auto& point : value) {
        if (!point.is_array() || point.size() != 2 || !isJsonNumber(point[0]) || !isJsonNumber(point[1])) {
            return false;
        }
        const double angle = point[0].get<double>();
        const double lift = point[1].get<double>();
        if (!(angle >= -180.0 && angle <= 180.0) || !(angle > previousAngle) || !(lift >= 0.0)) return false;
        previousAngle = angle;
    }
    return true;
}

void applyEngineBlock(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o, int cylinders,
                      const core::engine::EngineConfig& original) {
    const EngineBlock& block = *s.engineBlock;
    w.setMeasure(block, "geometry.bore_mm", block.bore);
    // The stroke is the crankshaft's: a block's figure is only its nominal one.
    if (!s.crankshaft) {
        if (original.findKey(kFittedCrankKey) == nullptr) {
            w.setMeasure(block, "geometry.stroke_mm", block.stroke);
        } else {
            note(w, "Block's nominal stroke " + sixDecimalText(block.stroke) +
                        " mm not written: the configuration records a fitted crankshaft, whose stroke stays.");
        }
    }
    bool countIsTheBlocks = block.cylinder_count == cylinders;
    if (o.allowCylinderCountChange && block.cylinder_count != cylinders) {
        w.set("geometry.cylinders", block.cylinder_count);
        note(w, kNoteCylinderCount);
        countIsTheBlocks = true;
    }
    // A V8 block makes a V engine: keeping an inline layout would describe
    // an engine that cannot be built (and balance its cylinders wrongly).
    const std::string family = utils::asciiLower(engineConfigurationFamily(block.configuration));
    if (countIsTheBlocks && (family == "inline" || family == "v" || family == "flat")) {
        std::string current;
        try {
            current = original.getLayoutString();
        } catch (const std::exception&) {
            current.clear();  // an unreadable layout is replaced too
        }
        if (current != family) {
            w.set("geometry.layout", family);
            note(w, "Cylinder layout set to '" + family + "' from the engine block.");
        }
    }
    nlohmann::json figures = nlohmann::json::object();
    if (block.deck_height && *block.deck_height > 0.0) figures["deck_height_mm"] = *block.deck_height;
    if (block.bore_spacing && *block.bore_spacing > 0.0) figures["bore_spacing_mm"] = *block.bore_spacing;
    writeProvenance(w, "block", block, figures);
}

void applyCrankshaft(StagedWriter& w, const BuildSelection& s) {
    const Crankshaft& crank = *s.crankshaft;
    w.setMeasure(crank, "geometry.stroke_mm", crank.stroke);
    if (s.engineBlock) note(w, kNoteCrankStrokeWins);
    if (!crank.firing_order.empty()) {
        const std::vector<int> order = parseFiringOrder(crank.firing_order);
        if (!order.empty() && static_cast<int>(order.size()) == crank.cylinder_count) {
            w.set("geometry.firing_order", order);
        } else {
            note(w, "Crankshaft firing order '" + crank.firing_order +
                        "' does not match the cylinder count; skipped.");
        }
    }
    writeProvenance(w, "crankshaft", crank);
}

void applyConnectingRod(StagedWriter& w, const BuildSelection& s) {
    const ConnectingRod& rod = *s.connectingRod;
    w.setMeasure(rod, "geometry.connecting_rod_length_mm", rod.center_to_center_length);
    writeProvenance(w, "rod", rod);
}

void applyPiston(StagedWriter& w, const BuildSelection& s, const core::engine::EngineConfig& original) {
    const Piston& piston = *s.piston;
    std::optional<double> referenceBore;
    if (s.engineBlock) {
        referenceBore = s.engineBlock->bore;
    } else {
        try {
            referenceBore = original.getBore() * kMmPerMetre;
        } catch (const std::exception& e) {
            note(w, std::string("Piston bore cross-check skipped: the config's bore could not be read (") + e.what() +
                        ").");
        }
    }
    if (referenceBore && *referenceBore > 0.0 &&
        std::abs(piston.bore_size - *referenceBore) > kPistonBoreTolerance_mm) {
        note(w, "Piston bore " + sixDecimalText(piston.bore_size) + " mm differs from the engine bore " +
                    sixDecimalText(*referenceBore) + " mm by more than 0.5 mm -- check the selection.");
    }
    if (!(s.engineBlock && s.cylinderHead) && w.config.findKey(kCrBlock) == nullptr) note(w, kNotePistonOnlyViaCr);
    nlohmann::json figures = {{"diameter_mm", piston.bore_size}};
    if (piston.compression_height > 0.0) figures["compression_height_mm"] = piston.compression_height;
    writeProvenance(w, "piston", piston, figures);
}

namespace {

// A catalogue camshaft has one lobe profile per valve: a valve train that
// switches between two profiles has nothing left to switch to, and the ECU's
// switch would still change to its high-cam maps at the engage speed.
void removeCamSwitching(StagedWriter& w) {
    const std::string kindKey = "valvetrain.vvt_type";
    const auto kind = w.config.getOptional<std::string>(kindKey);
    if (!kind || (*kind != "VTEC" && *kind != "vtec")) return;
    w.remove(kindKey);
    note(w, kindKey + " '" + *kind + "' removed: this camshaft has one lobe profile per valve, so the valves follow "
                    "it at every speed.");
    const std::string switchKey = "ecu.cam.vtec";
    if (w.config.findKey(switchKey) == nullptr) return;
    w.remove(switchKey);
    detail::removeEmptySection(w, "ecu.cam");
    std::string unused;
    for (const char* map : {"ecu.fuel.lambda_map_hi_cam", "ecu.ignition.timing_map_hi_cam"}) {
        if (w.config.findKey(map) != nullptr) unused += (unused.empty() ? "; " : " and ") + std::string(map);
    }
    note(w, switchKey + " removed with the switching valve train: with one cam profile there is no cam to switch" +
                (unused.empty() ? std::string(".") : unused + " stay in the file, no longer used."));
}

// The run takes a lift curve as the cam, its duration at 0.050 in included;
// a catalogue duration that disagrees with its own curve is replaced by the
// curve's, so the file states one cam and the run has nothing to warn about.
void writeCurveDuration(StagedWriter& w, const Camshaft& cam, const nlohmann::json& lobe) {
    std::vector<double> angles;
    std::vector<double> lifts;
    for (const auto& pair : lobe) {
        angles.push_back(pair[0].get<double>());
        lifts.push_back(pair[1].get<double>());
    }
    const auto event = core::engine::airpath::eventAtLift(angles, lifts, core::engine::airpath::kDurationLift_mm);
    if (!event.found) return;
    const double curve = std::round((event.closing_deg - event.opening_deg) * 10.0) / 10.0;
    if (std::abs(curve - cam.intake_duration_050) <= core::engine::airpath::kDurationDisagreement_deg) return;
    // Outside what the engine rules accept for the key (180-300 deg) the
    // catalogue's figure stays, and the run names the disagreement.
    if (curve < 180.0 || curve > 300.0) return;
    w.set("valvetrain.intake_cam_duration_deg", curve);
    note(w, "valvetrain.intake_cam_duration_deg set to the intake lift curve's " + sixDecimalText(curve) +
                " deg at 0.050 in; the catalogue lists " + sixDecimalText(cam.intake_duration_050) +
                " deg, and the curve is the cam.");
}

}  // namespace

void applyCamshaft(StagedWriter& w, const BuildSelection& s) {
    const Camshaft& cam = *s.camshaft;
    w.setMeasure(cam, "valvetrain.intake_cam_duration_deg", cam.intake_duration_050);
    w.setMeasure(cam, "valvetrain.exhaust_cam_duration_deg", cam.exhaust_duration_050);
    w.setMeasure(cam, "valvetrain.lobe_separation_angle_deg", cam.lsa);
    if (cam.intake_centerline) {
        w.set("valvetrain.intake_centerline_deg", *cam.intake_centerline);
    } else {
        note(w, kNoteNoCenterline);
    }
    w.setMeasure(cam, "valvetrain.intake_valve_lift_mm", cam.intake_lift);
    w.setMeasure(cam, "valvetrain.exhaust_valve_lift_mm", cam.exhaust_lift);

    bool intakeWritten = false;
    bool exhaustWritten = false;
    if (!cam.lift_curve_data_json.empty()) {
        const nlohmann::json curves = detail::catalogueJson(cam.lift_curve_data_json);
        if (curves.is_object()) {
            if (curves.contains("intake") && lobeArraySuitsProfileKey(curves["intake"])) {
                w.set("valvetrain.intake_lift_profile", curves["intake"]);
                intakeWritten = true;
                writeCurveDuration(w, cam, curves["intake"]);
            }
            if (curves.contains("exhaust") && lobeArraySuitsProfileKey(curves["exhaust"])) {
                w.set("valvetrain.exhaust_lift_profile", curves["exhaust"]);
                exhaustWritten = true;
            }
        }
        if (!intakeWritten && !exhaustWritten) note(w, kNoteLiftCurveSkipped);
    }
    // A lift curve wins over the scalar lift in the run, so one left from the
    // replaced camshaft would keep lifting the valves by the old lobe.
    for (const auto& [written, side] : {std::pair{intakeWritten, "intake"}, std::pair{exhaustWritten, "exhaust"}}) {
        const std::string key = std::string("valvetrain.") + side + "_lift_profile";
        if (written || w.config.findKey(key) == nullptr) continue;
        w.remove(key);
        note(w, key + " removed with the replaced camshaft: this one gives no usable " + side +
                    " lift curve, so the valves follow its scalar lift and duration.");
    }
    if (cam.rocker_ratio) note(w, kNoteRockerRatio);
    removeCamSwitching(w);
    writeProvenance(w, "camshaft", cam);
}

void applyCylinderHead(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o) {
    const CylinderHead& head = *s.cylinderHead;
    if (head.intake_valve_diameter) {
        w.setMeasure(head, "valvetrain.intake_valve_diameter_mm", *head.intake_valve_diameter);
    } else {
        note(w, kNoteNoIntakeValve);
    }
    if (head.exhaust_valve_diameter) {
        w.setMeasure(head, "valvetrain.exhaust_valve_diameter_mm", *head.exhaust_valve_diameter);
    } else {
        note(w, kNoteNoExhaustValve);
    }
    if (head.valves_per_cylinder > 1) {
        w.set("valvetrain.intake_valves_per_cylinder", (head.valves_per_cylinder + 1) / 2);
        w.set("valvetrain.exhaust_valves_per_cylinder", head.valves_per_cylinder / 2);
    }

    if (!head.flow_data_json.empty()) {
        const nlohmann::json flow = detail::catalogueJson(head.flow_data_json);
        if (flow.is_object() && (flow.contains("intake") || flow.contains("exhaust"))) {
            nlohmann::json headFlow = nlohmann::json::object();
            headFlow["test_pressure_inH2O"] = kAssumedFlowTestPressure_inH2O;
            if (flow.contains("intake")) headFlow["intake"] = flow["intake"];
            if (flow.contains("exhaust")) headFlow["exhaust"] = flow["exhaust"];
            w.set("valvetrain.head_flow", headFlow);
            note(w, kNoteFlowApplied);
        } else {
            note(w, kNoteFlowUnparseable);
        }
    } else {
        // The old head's measured flow must not outlive the swap.
        w.remove("valvetrain.head_flow");
        note(w, kNoteNoFlowData);
    }

    // Measured discharge coefficients win over flow-bench data in the run, and
    // they measured the old head's ports.
    for (const char* key : {"valvetrain.intake_cd_table", "valvetrain.exhaust_cd_table"}) {
        if (w.config.findKey(key) == nullptr) continue;
        w.remove(key);
        note(w, std::string(key) + " removed with the replaced head: it measured that head's ports, so breathing " +
                    (w.config.findKey("valvetrain.head_flow") != nullptr ? "follows this head's flow-bench data."
                                                                         : "follows this head's valve sizes."));
    }

    // The type chose the old head's flow model; this head's is not catalogued.
    for (const char* key : {"valvetrain.head_type", "valvetrain.exhaust_head_type"}) {
        const auto* type = w.config.findKey(key);
        if (type == nullptr) continue;
        note(w, std::string(key) + " '" + (type->is_string() ? type->get<std::string>() : type->dump()) + "'" +
                    " removed with the replaced head: where no measured flow applies, breathing follows the generic "
                    "head of this one's valve count.");
        w.remove(key);
    }

    if (!(s.engineBlock && s.piston) && w.config.findKey(kCrBlock) == nullptr) note(w, kNoteHeadFlowOnly);
    nlohmann::json figures = nlohmann::json::object();
    if (head.compatible_bore) figures["rated_bore_mm"] = *head.compatible_bore;
    if (head.max_lift) figures["max_lift_mm"] = *head.max_lift;
    if (head.compatible_spacing) figures["bore_spacing_mm"] = *head.compatible_spacing;
    writeProvenance(w, "head", head, figures);

    if (!(s.engineBlock && s.piston)) return;
    const EngineBlock& block = *s.engineBlock;
    const Piston& piston = *s.piston;
    const std::string p = kCrPrefix;
    w.set(p + "bore_mm", block.bore);
    // The stroke the engine now has: the crankshaft's, a fitted one's or the block's.
    w.set(p + "stroke_mm", w.config.get<double>("geometry.stroke_mm"));
    w.setMeasure(head, p + "head_chamber_cc", head.combustion_chamber_volume);
    w.set(p + "piston_dish_dome_cc", piston.dish_dome_cc);
    w.set(p + "gasket_thickness_mm", o.gasketThicknessMm);
    const double gasketBore =
        o.gasketBoreMm > 0.0 ? o.gasketBoreMm : roundedTo(block.bore + kGasketBoreOverBore_mm, kPartsPerMm);
    w.set(p + "gasket_bore_mm", gasketBore);
    note(w, "Gasket " + sixDecimalText(o.gasketThicknessMm) + " mm x " + sixDecimalText(gasketBore) +
                " mm bore assumed (no gasket data in the catalog).");

    // Piston-to-deck clearance at top dead centre: the block's deck height
    // (crank centreline to deck) less the rotating stack. The key carries that
    // clearance, as the compression ratio and the compatibility check read it.
    if (const auto clearance = stackDeckClearance(w.config)) {
        writeDeckClearance(w, *clearance);
        return;
    }
    // Not computable: the compression ratio takes zero deck when the key is
    // absent, and a clearance that was only assumed must not reach the deck
    // and quench findings. One left from other parts goes as well.
    note(w, kNoteZeroDeck);
    w.remove(p + "deck_height_mm");
    removeStackRecord(w);
}

void writeDeckClearance(StagedWriter& w, double clearance) {
    clearance = roundedTo(clearance, kPartsPerMm) + 0.0;  // no negative zero
    if (clearance < 0.0) {
        note(w, "StaticCompressionRatioCalculator: the rotating assembly puts the piston " + sixDecimalText(-clearance) +
                    " mm above the deck; verify the stack -- clearance clamped to 0 for the CR calculation.");
        // The compression ratio takes the clamped 0; the deck and quench
        // findings judge the real protrusion.
        w.set(kStackDeckClearanceKey, clearance);
        clearance = 0.0;
    } else {
        removeStackRecord(w);
    }
    w.set(std::string(kCrPrefix) + "deck_height_mm", clearance);
}

void applyIntakeManifold(StagedWriter& w, const BuildSelection& s) {
    const IntakeManifold& manifold = *s.intakeManifold;
    if (manifold.runner_length) w.setMeasure(manifold, "intake_manifold.runner_length_mm", *manifold.runner_length);
    if (manifold.runner_diameter) w.setMeasure(manifold, "intake_manifold.runner_diameter_mm", *manifold.runner_diameter);
    const bool itb = manifold.configuration == ManifoldConfiguration::Itb;
    if (manifold.plenum_volume) {
        w.setMeasure(manifold, "intake_manifold.plenum_volume_L", *manifold.plenum_volume);
    } else {
        // Either spelling of the old manifold's plenum would otherwise stay in the run.
        for (const char* key : {"intake_manifold.plenum_volume_L", "intake.plenum_volume_L"}) {
            const auto* old = w.config.findKey(key);
            if (old == nullptr) continue;
            const std::string shown = old->dump();
            w.remove(key);
            detail::removeEmptySection(w, "intake");
            note(w, std::string(key) + " " + shown + " removed with the replaced manifold: " +
                        (itb ? "individual throttle bodies have no plenum."
                             : "the catalogue gives no plenum volume for this one, so the model's default applies."));
        }
    }
    const char* type = "plenum";
    if (itb) type = "itb";
    if (manifold.configuration == ManifoldConfiguration::LogStyle) type = "log";
    w.set("intake_manifold.manifold_type", type);
    writeProvenance(w, "intake_manifold", manifold);
}

void followCompressionStack(StagedWriter& w, const BuildSelection& s, const core::engine::EngineConfig& original,
                            const core::engine::EngineConfig& working) {
    if (!(s.engineBlock || s.crankshaft || s.connectingRod || s.piston || s.cylinderHead)) return;
    if (original.findKey(kCrBlock) == nullptr) return;
    const std::string p = kCrPrefix;
    const auto old = [&](const std::string& key) { return original.getOptional<double>(p + key); };

    if (s.engineBlock) {
        const double bore = s.engineBlock->bore;
        w.set(p + "bore_mm", bore);
        // A gasket bore that was assumed from the old bore follows the new one.
        const auto oldBore = old("bore_mm");
        const auto gasketBore = old("gasket_bore_mm");
        if (oldBore && gasketBore && std::abs(*gasketBore - (*oldBore + kGasketBoreOverBore_mm)) < 1e-9) {
            w.set(p + "gasket_bore_mm", roundedTo(bore + kGasketBoreOverBore_mm, kPartsPerMm));
        }
    }
    const auto oldStroke = old("stroke_mm");
    const double stroke = working.get<double>("geometry.stroke_mm");
    const bool strokeChanged = s.crankshaft || (s.engineBlock && original.findKey(kFittedCrankKey) == nullptr);
    if (strokeChanged) w.set(p + "stroke_mm", stroke);
    if (s.piston) w.set(p + "piston_dish_dome_cc", s.piston->dish_dome_cc);
    if (s.cylinderHead) w.setMeasure(*s.cylinderHead, p + "head_chamber_cc", s.cylinderHead->combustion_chamber_volume);

    // The clearance: computed from the whole stack when the deck and
    // compression heights are recorded. Otherwise the recorded clearance is
    // moved by every change of stroke and rod, whatever else the build holds,
    // so the same parts give the same stack in any order or grouping; a block
    // or piston whose height cannot be set against the stack leaves it as it
    // stands.
    const auto* deck = original.findKey(p + "deck_height_mm");
    const bool stackChanged = s.engineBlock || s.crankshaft || s.connectingRod || s.piston;
    if (const auto clearance = stackChanged ? stackDeckClearance(working) : std::nullopt) {
        note(w, "Piston-to-deck clearance now " + sixDecimalText(roundedTo(*clearance, kPartsPerMm) + 0.0) +
                    " mm: the recorded deck height " + sixDecimalText(working.get<double>(kBlockDeckHeightKey)) +
                    " mm less half the stroke, the rod and the piston's compression height.");
        writeDeckClearance(w, *clearance);
    } else if (deck == nullptr) {
        if (stackChanged) {
            note(w, "Zero deck still assumed for the compression ratio: the piston-to-deck clearance is not known "
                    "(apply block, crank, rod and piston together to compute it).");
        }
    } else if (stackChanged) {
        double clearance = deck->get<double>();
        if (clearance == 0.0) {
            if (const auto proud = original.getOptional<double>(kStackDeckClearanceKey)) clearance = std::min(0.0, *proud);
        }
        const double oldRod = original.get<double>("geometry.connecting_rod_length_mm");
        const double rod = s.connectingRod ? s.connectingRod->center_to_center_length : oldRod;
        const double rise = (strokeChanged && oldStroke ? (stroke - *oldStroke) * 0.5 : 0.0) + (rod - oldRod);
        if (strokeChanged || s.connectingRod) {
            note(w, "Piston-to-deck clearance follows the new " +
                        std::string(strokeChanged && s.connectingRod ? "stroke and rod"
                                    : strokeChanged                  ? "stroke"
                                                                     : "rod") +
                        ": the piston stands " + sixDecimalText(std::abs(rise)) +
                        (rise < 0.0 ? " mm lower" : " mm higher") + " at top dead centre.");
        }
        if (s.engineBlock || s.piston) {
            note(w, std::string("Piston-to-deck clearance otherwise kept: the ") +
                        (s.engineBlock && s.piston ? "new block's deck height and the new piston's compression height "
                                                     "cannot"
                         : s.engineBlock           ? "new block's deck height cannot"
                                                   : "new piston's compression height cannot") +
                        " be set against the engine's stack (apply block, crank, rod and piston together to compute "
                        "it).");
        }
        writeDeckClearance(w, clearance - rise);
    }

    try {
        note(w, "Compression ratio from parts now " + part_detail::formatNumber(working.getCompressionRatio()) +
                    ":1 (was " + part_detail::formatNumber(original.getCompressionRatio()) + ":1).");
    } catch (const std::exception&) {
        // The definition's validation says what is wrong with the figures.
    }
}

void followStatedCompressionRatio(StagedWriter& w, const core::engine::EngineConfig& original,
                                  const core::engine::EngineConfig& working) {
    const std::string key = "geometry.compression_ratio";
    if (original.findKey(kCrBlock) != nullptr || working.findKey(kCrBlock) != nullptr) return;
    const auto* stated = original.findKey(key);
    if (stated == nullptr || !stated->is_number()) return;
    const double ratio = stated->get<double>();
    if (!(ratio > 1.0)) return;  // the definition's validation says what is wrong with it
    double oldSwept = 0.0;
    double newSwept = 0.0;
    try {
        oldSwept = original.getBore() * original.getBore() * original.getStroke();
        newSwept = working.getBore() * working.getBore() * working.getStroke();
    } catch (const std::exception&) {
        return;
    }
    if (!(oldSwept > 0.0) || !(newSwept > 0.0) || newSwept == oldSwept) return;
    // The head, gasket and deck are not among the parts: the clearance volume
    // above the piston at top dead centre, (V_s / (CR - 1)), stays.
    const double grown = newSwept / oldSwept;
    const double followed = roundedTo(1.0 + (ratio - 1.0) * grown, kPartsPerRatio);
    w.set(key, followed);
    const double change = roundedTo((grown - 1.0) * 100.0, 10.0) + 0.0;
    note(w, key + " now " + part_detail::formatNumber(followed) + ":1 (was " + part_detail::formatNumber(ratio) +
                ":1): the swept volume " + (change < 0.0 ? "shrank " : "grew ") +
                part_detail::formatNumber(std::abs(change)) +
                " % over the clearance volume the stated ratio implies, assumed unchanged (same chambers, gasket "
                "and piston-to-deck clearance). Where the new stack stands in the deck is not known: a piston "
                "standing higher or lower at top dead centre changes the ratio further.");
}

}  // namespace velmok::database::build_mapping
