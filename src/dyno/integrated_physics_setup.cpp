/*
 * Turns an engine definition into cam figures, a valve-train system and an induction description.
 * readCamFigures comes first: an accepted lift curve replaces the keyed intake lift and duration,
 * and buildValveTrain builds its lobes from the figures that result. selectValveTrainKind takes an
 * intake duration in degrees, the unit those figures hold, and the kind it returns decides whether
 * buildValveTrain makes one set of lobes or two. Several absent keys fall back to fixed defaults
 * or to estimates scaled from valve size and swept volume. Nothing is kept between calls; warnings
 * go to the log, and some also to the caller's notes.
 */
#include "dyno/integrated_physics_setup.hpp"

#include "core/engine/airpath/cam_profile.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "utils/logging/logging.hpp"
#include "utils/text/number_text.hpp"
#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmok::dyno {

namespace {

using core::engine::airpath::CamLobeParameters;
using core::engine::airpath::ValveTrainKind;
using core::engine::airpath::ValveTrainSystem;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kTag = "dyno";
constexpr double kPi = 3.14159265358979323846;
// Pi / 180. Dividing radians by it gives degrees, as readCamFigures does with the intake duration.
constexpr double kRadPerDeg = 0.017453292519943295;
// A profile peak this far from the stated lift means the two disagree.
constexpr double kLiftDisagreement_mm = 0.5;
using core::engine::airpath::kDurationDisagreement_deg;
using core::engine::airpath::kDurationLift_mm;

// Dereferences the maximum, so the list must not be empty. Both callers pass the lifts of an
// accepted profile, which has at least five entries.
double peakOf(const std::vector<double>& lifts) { return *std::max_element(lifts.begin(), lifts.end()); }

}  // namespace

std::string unrecognisedValveTrainKindWarning(const std::string& text) {
    std::string accepted;
    // The list is built from the same table that selectValveTrainKind matches against, so a
    // spelling added there appears in the warning without a change here.
    for (const auto& spelling : kValveTrainKindSpellings) {
        if (!accepted.empty()) accepted += ", ";
        accepted += '"' + std::string(spelling.text) + '"';
    }
    // The warning travels with the results into the exports, each of which
    // escapes it its own way; it is bounded here, where the file is quoted.
    return "valvetrain.vvt_type \"" + utils::text::boundedText(text) +
           "\" is not a valve-train kind (accepted spellings: " + accepted +
           "); the cams are fixed";
}

// A text under the key settles the matter, even a wrong one: an unknown spelling returns FIXED at
// once and the engine's name is not consulted. The guess from duration and name runs when the key
// yields no text.
ValveTrainKind selectValveTrainKind(const core::engine::EngineConfig& engine, double intakeDuration_deg,
                                    SetupNotes* notes) {
    if (const auto text = engine.getOptional<std::string>("valvetrain.vvt_type")) {
        const std::string& t = *text;
        for (const auto& spelling : kValveTrainKindSpellings) {
            if (t == spelling.text) return spelling.kind;
        }
        // Matching is exact, so a near miss ("vvti", "Vtec") would otherwise
        // pass for fixed cams without a word.
        const std::string line = unrecognisedValveTrainKindWarning(t);
        logMsg(Level::Warn, kTag, line);
        // The note repeats the logged line, so that a caller who passes a list can carry it along
        // with the results. A null list leaves the log as the one record.
        if (notes != nullptr) notes->push_back(line);
        return ValveTrainKind::FIXED;
    }
    // Both conditions must hold. A 290 deg cam on an engine whose name contains "K20" gives
    // PROFILE_SWITCHING; the same name at 279 deg, or 290 deg with "k20" in lower case, gives
    // FIXED, because find is case-sensitive.
    if (intakeDuration_deg >= 280.0) {
        const std::string name = engine.getName();
        for (const char* family : {"F20C", "K20", "B16", "B18", "Honda"}) {
            if (name.find(family) != std::string::npos) return ValveTrainKind::PROFILE_SWITCHING;
        }
    }
    return ValveTrainKind::FIXED;
}

// Keys are read first and the curves second, so that a curve can be compared with its key before
// it overrides it.
CamFigures readCamFigures(const core::engine::EngineConfig& engine, SetupNotes* notes) {
    CamFigures c;
    c.intakeDuration_deg = engine.getIntakeCamDuration() / kRadPerDeg;
    c.exhaustDuration_deg = engine.get<double>("valvetrain.exhaust_cam_duration_deg");
    c.lobeSeparation_deg = engine.get<double>("valvetrain.lobe_separation_angle_deg");
    c.intakeCenterline_deg = engine.get<double>("valvetrain.intake_centerline_deg");
    // The lobe separation is the mean of the two centrelines, so the exhaust one follows from the
    // other two figures: a separation of 110 and an intake centreline of 105 give 2 * 110 - 105 =
    // 115 deg.
    c.exhaustCenterline_deg = 2.0 * c.lobeSeparation_deg - c.intakeCenterline_deg;
    c.intakeValveDiameter_m = engine.getIntakeValveDiameter();
    c.exhaustValveDiameter_m = engine.getExhaustValveDiameter();

    // The exhaust curve stays local: its peak is all that is taken from it. The exhaust duration
    // remains the keyed one, whereas the intake curve is kept in the figures.
    std::vector<double> exhaustAngles, exhaustLifts;
    c.intakeProfileAccepted = readLiftProfile(engine, "valvetrain.intake_lift_profile", c.intakeProfileAngles_deg,
                                              c.intakeProfileLifts_mm, notes);
    const bool exhaustProfile =
        readLiftProfile(engine, "valvetrain.exhaust_lift_profile", exhaustAngles, exhaustLifts, notes);

    const auto intakeKey = engine.getOptional<double>("valvetrain.intake_valve_lift_mm");
    const auto exhaustKey = engine.getOptional<double>("valvetrain.exhaust_valve_lift_mm");
    // Records that the key was present, even when the profile's peak goes on to replace its value.
    c.intakeLiftKeyGiven = intakeKey.has_value();

    if (c.intakeProfileAccepted) {
        c.intakeLift_mm = peakOf(c.intakeProfileLifts_mm);
        // The peak is used whether or not it agrees. With a curve peaking at 10.2 mm, a key of 9.6
        // is 0.6 away and is warned about, a key of 9.8 is not, and the lift is 10.2 in both
        // cases. This warning goes to the log but not to the notes.
        if (intakeKey && std::abs(c.intakeLift_mm - *intakeKey) > kLiftDisagreement_mm) {
            logMsg(Level::Warn, kTag,
                   "valvetrain.intake_lift_profile peak (" + utils::sixDecimalText(c.intakeLift_mm) +
                       " mm) disagrees with intake_valve_lift_mm; the profile wins");
        }
        // The curve is the cam: its duration at 0.050 in sets the closing, the
        // same-lobe flow reference, the switching train's low cam and the
        // overlap, wherever the duration key would.
        const auto event = core::engine::airpath::eventAtLift(c.intakeProfileAngles_deg, c.intakeProfileLifts_mm,
                                                              kDurationLift_mm);
        // Without an opening and closing at the reference lift there is no span to measure, and
        // the keyed duration stands.
        if (event.found) {
            const double curve = event.closing_deg - event.opening_deg;
            if (std::abs(curve - c.intakeDuration_deg) > kDurationDisagreement_deg) {
                const std::string line = "valvetrain.intake_lift_profile duration at 0.050 in (" +
                                         utils::sixDecimalText(curve) +
                                         " deg) disagrees with intake_cam_duration_deg (" +
                                         utils::sixDecimalText(c.intakeDuration_deg) + " deg); the profile wins";
                logMsg(Level::Warn, kTag, line);
                if (notes != nullptr) notes->push_back(line);
            }
            // Must come after the comparison: until here the field still holds the keyed duration,
            // which the test and the warning text both need. The curve's span is stored even when
            // the two agree.
            c.intakeDuration_deg = curve;
        }
    } else {
        // Reached without a profile and also after a refused one. The key is then used as written;
        // without it the lift is scaled from the valve diameter in mm.
        c.intakeLift_mm = intakeKey.value_or(core::engine::airpath::kReferenceLiftOverDiameter * (c.intakeValveDiameter_m * 1000.0));
    }
    if (exhaustProfile) {
        c.exhaustLift_mm = peakOf(exhaustLifts);
        if (exhaustKey && std::abs(c.exhaustLift_mm - *exhaustKey) > kLiftDisagreement_mm) {
            logMsg(Level::Warn, kTag,
                   "valvetrain.exhaust_lift_profile peak (" + utils::sixDecimalText(c.exhaustLift_mm) +
                       " mm) disagrees with exhaust_valve_lift_mm; the profile wins");
        }
    } else {
        // Without curve or key the lift is 0.26 of the valve diameter: a 28 mm valve gives 7.28
        // mm.
        c.exhaustLift_mm = exhaustKey.value_or(0.26 * (c.exhaustValveDiameter_m * 1000.0));
    }
    return c;
}

// Defaults are written first and the definition's keys then overwrite them, so the key block has
// to stay last. The caller owns the returned system.
std::unique_ptr<ValveTrainSystem> buildValveTrain(const core::engine::EngineConfig& engine, ValveTrainKind kind,
                                                  const CamFigures& c) {
    auto v = std::make_unique<ValveTrainSystem>();
    v->kind = kind;
    const CamLobeParameters intake{c.intakeLift_mm, c.intakeDuration_deg, c.intakeCenterline_deg,
                                   c.lobeSeparation_deg};
    const CamLobeParameters exhaust{c.exhaustLift_mm, c.exhaustDuration_deg, c.exhaustCenterline_deg,
                                    c.lobeSeparation_deg};
    if (kind == ValveTrainKind::PROFILE_SWITCHING) {
        // The low-speed lobes: less lift and duration, intake a little later,
        // exhaust a little earlier. The calibration takes the low cam from here.
        v->baseIntake = {0.75 * c.intakeLift_mm, std::min(230.0, c.intakeDuration_deg), c.intakeCenterline_deg + 5.0,
                         c.lobeSeparation_deg};
        // With 10 mm of lift, 250 deg and a 115 deg centreline the low exhaust lobe gets 7.8 mm,
        // 228 deg and 112 deg. The minimum keeps a cam already shorter than 228 deg at its own
        // duration, so the low lobe is not longer than the high one.
        v->baseExhaust = {0.78 * c.exhaustLift_mm, std::min(228.0, c.exhaustDuration_deg),
                          c.exhaustCenterline_deg - 3.0, c.lobeSeparation_deg};
        v->highIntake = intake;
        v->highExhaust = exhaust;
    } else {
        // Base and high lobes are made identical, so a reader of either set sees the same cam.
        v->baseIntake = intake;
        v->baseExhaust = exhaust;
        v->highIntake = intake;
        v->highExhaust = exhaust;
    }
    v->intakePhaseOffset_deg = 0.0;
    v->exhaustPhaseOffset_deg = 0.0;
    v->externalSwitchControl = false;
    v->highCamEngaged = false;
    v->switchRpm = 5800.0;
    v->intakeMaxAdvance_deg = 30.0;
    v->intakeMaxRetard_deg = 10.0;
    v->exhaustMaxAdvance_deg = 25.0;
    v->exhaustMaxRetard_deg = 10.0;
    v->intakeCrossoverRpm = 4500.0;
    v->exhaustCrossoverRpm = 4000.0;
    // Variable lift opens the valves to the file's lift at full load and
    // throttles with less of it down to a near-closed 0.3 mm.
    v->maxLift_mm = c.intakeLift_mm;
    // The minimum keeps the lower bound from exceeding maxLift_mm when the cam's lift is itself
    // below 0.3 mm.
    v->minLift_mm = std::min(0.3, c.intakeLift_mm);

    if (const auto x = engine.getOptional<double>("valvetrain.intake_advance")) v->intakePhaseOffset_deg = *x;
    if (const auto x = engine.getOptional<double>("valvetrain.exhaust_advance")) v->exhaustPhaseOffset_deg = *x;
    // The advance key replaces the pair of limits, not one of them: 40 deg of advance with no
    // retard key gives 40 and 0, not 40 and the default 10. A retard key alone is not read here,
    // and the defaults of 30 and 10 stay.
    if (const auto x = engine.getOptional<double>("vvt.intake.max_advance_deg")) {
        v->intakeMaxAdvance_deg = *x;
        v->intakeMaxRetard_deg = engine.getOptional<double>("vvt.intake.max_retard_deg").value_or(0.0);
    }
    // For the exhaust the retard key leads. Given alone, it sets the advance limit to 0 instead of
    // leaving the default 25.
    if (const auto x = engine.getOptional<double>("vvt.exhaust.max_retard_deg")) {
        v->exhaustMaxRetard_deg = *x;
        v->exhaustMaxAdvance_deg = engine.getOptional<double>("vvt.exhaust.max_advance_deg").value_or(0.0);
    }
    if (const auto x = engine.getOptional<double>("vvt.intake.crossover_rpm")) v->intakeCrossoverRpm = *x;
    if (const auto x = engine.getOptional<double>("vvt.exhaust.crossover_rpm")) v->exhaustCrossoverRpm = *x;
    return v;
}

double definitionAmbientPressure(const core::engine::EngineConfig& engine) { return engine.getAmbientPressure(); }

core::engine::airpath::IntakeSystemConfig buildIntakeSystemConfig(const core::engine::EngineConfig& engine,
                                                                  int cylinders) {
    core::engine::airpath::IntakeSystemConfig c;
    c.numCylinders = cylinders;
    c.strokesPerCycle = 4;
    c.bore_m = engine.getBore();
    c.stroke_m = engine.getStroke();
    c.rodLength_m = engine.getConnectingRodLength();
    c.compressionRatio = engine.getCompressionRatio();
    // The throttle and shaft dimensions are fixed here, not read from the definition, and the
    // throttle angle below is set to the same 90 deg as the maximum.
    c.throttleDiameter_mm = 85.0;
    c.bladeWidth_mm = 82.0;
    c.shaftDiameter_mm = 12.0;
    c.maxThrottleAngle_deg = 90.0;
    c.throttleCdATable.clear();
    c.airFilterTable.clear();
    c.dynamicEnabled = true;
    c.plenumPolytropicExponent = 1.15;
    c.cdScaleBase = 0.0;
    c.cdScaleTarget = 0.0;
    c.airFilterCoefficient = 0.0;
    c.intakeValveDiameter_m = engine.getIntakeValveDiameter();
    c.intakeValvesPerCylinder = engine.getIntakeValvesPerCylinder();
    c.throttleAngle_deg = 90.0;
    c.crankPointsPerCycle = 720;

    c.ambientPressure_Pa = engine.getDryAirPressure();  // the vapour displaces air
    c.ambientTemperature_K = engine.ambient_temperature_K;
    c.ambientHumidity = engine.relative_humidity;

    // Just the two spellings of each name are matched; other text, such as "Itb", is treated like
    // the default plenum.
    const std::string manifold = engine.getOptional<std::string>("intake_manifold.manifold_type").value_or("plenum");
    if (manifold == "itb" || manifold == "ITB") {
        c.manifoldType = 1;
    } else if (manifold == "log" || manifold == "Log") {
        c.manifoldType = 2;
    } else {
        c.manifoldType = 0;
    }

    // The manifold key first, then its older "intake." spelling.
    auto manifoldNumber = [&](const char* name) {
        auto v = engine.getOptional<double>(std::string("intake_manifold.") + name);
        if (!v) v = engine.getOptional<double>(std::string("intake.") + name);
        return v;
    };
    // Per cylinder, in cubic metres: an 86 mm bore and stroke give about 0.0005, or 500 cm3. The
    // runner and plenum estimates below both scale from it.
    const double sweptPerCylinder_m3 = kPi / 4.0 * c.bore_m * c.bore_m * c.stroke_m;
    // A written length is used as it stands; the clamp applies to the estimate alone. For 500 cm3
    // that is 12 * sqrt(500), about 268 mm, stored as 0.268 m.
    if (const auto length = manifoldNumber("runner_length_mm")) {
        c.runnerLength_m = *length / 1000.0;
    } else {
        // Longer runners for larger cylinders, within what fits under a bonnet.
        c.runnerLength_m = std::clamp(12.0 * std::sqrt(sweptPerCylinder_m3 * 1e6), 150.0, 500.0) / 1000.0;
    }
    if (const auto diameter = manifoldNumber("runner_diameter_mm")) {
        c.runnerDiameter_m = *diameter / 1000.0;
    } else {
        // A 34 mm valve gives 28.9 mm, which the lower bound raises to 30; a 40 mm valve gives 34
        // mm.
        c.runnerDiameter_m = std::clamp(0.85 * c.intakeValveDiameter_m, 0.03, 0.07);
    }
    // Written in litres and stored in cubic metres. Without the key, four cylinders of 500 cm3 get
    // 1.5 * 2 L = 3 L, or 0.003.
    if (const auto volume = manifoldNumber("plenum_volume_L")) {
        c.plenumVolume_m3 = *volume / 1000.0;
    } else {
        // One and a half times the displacement, within the 0.1-20 L the
        // loader accepts for a written plenum (large diesels reach past 13 L).
        c.plenumVolume_m3 = std::clamp(1.5 * sweptPerCylinder_m3 * cylinders, 0.1e-3, 20e-3);
    }
    return c;
}

}  // namespace velmok::dyno
