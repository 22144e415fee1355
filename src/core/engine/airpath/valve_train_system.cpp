#include "core/engine/airpath/valve_train_system.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::core::engine::airpath {

namespace {

// Phase falls linearly from the low-side amount at 0 rpm to 0 at the crossover,
// then moves to the high-side amount, reached 3000 rpm above the crossover.
double phaseSchedule(double rpm, double crossover, double lowSide, double highSide) {
    if (rpm <= crossover) {
        // A crossover at or below 0 rpm leaves no low side to fall through.
        const double fraction = crossover > 0.0 ? std::min(rpm / crossover, 1.0) : 1.0;
        return lowSide * (1.0 - fraction);
    }
    return highSide * std::min((rpm - crossover) / 3000.0, 1.0);
}

}  // namespace

double ValveTrainSystem::intakePhaseAt(double rpm) const {
    return phaseSchedule(rpm, intakeCrossoverRpm, intakeMaxAdvance_deg, -intakeMaxRetard_deg);
}

double ValveTrainSystem::exhaustPhaseAt(double rpm) const {
    return phaseSchedule(rpm, exhaustCrossoverRpm, -exhaustMaxRetard_deg, exhaustMaxAdvance_deg);
}

double ValveTrainSystem::overlapOf(const CamLobeParameters& intake, const CamLobeParameters& exhaust,
                                   double intakePhase_deg, double exhaustPhase_deg) {
    // Intake opens (D/2 - centreline + advance) before top dead centre; the
    // exhaust closes (D/2 - centreline - advance) after it.
    const double intakeOpensBefore = intake.duration_deg / 2.0 - intake.centerline_deg + intakePhase_deg;
    const double exhaustClosesAfter = exhaust.duration_deg / 2.0 - exhaust.centerline_deg - exhaustPhase_deg;
    return std::max(0.0, intakeOpensBefore + exhaustClosesAfter);
}

EffectiveCamProfile ValveTrainSystem::getEffectiveCamProfile(double rpm, double load) const {
    EffectiveCamProfile e;
    double pI = 0.0;
    double pE = 0.0;
    const CamLobeParameters* in = &baseIntake;
    const CamLobeParameters* ex = &baseExhaust;

    switch (kind) {
    case ValveTrainKind::INTAKE_PHASING:
        pI = intakePhaseAt(rpm);
        break;
    case ValveTrainKind::DUAL_PHASING:
        pI = intakePhaseAt(rpm);
        pE = exhaustPhaseAt(rpm);
        break;
    case ValveTrainKind::PROFILE_SWITCHING: {
        const bool high = externalSwitchControl ? highCamEngaged : rpm >= switchRpm;
        if (high) {
            in = &highIntake;
            ex = &highExhaust;
        }
        e.highCamActive = high;
        break;
    }
    default:
        break;
    }

    e.intakeLift_mm = in->maxLift_mm;
    e.exhaustLift_mm = ex->maxLift_mm;
    e.intakeDuration_deg = in->duration_deg;
    e.exhaustDuration_deg = ex->duration_deg;
    // Every kind, switching cams included, reports the overlap of the lobes it
    // actually runs, from their own centrelines.
    e.overlap_deg = overlapOf(*in, *ex, pI, pE);

    if (kind == ValveTrainKind::VARIABLE_LIFT) {
        const double l0 = minLift_mm + load * (maxLift_mm - minLift_mm);
        const double f = std::clamp((rpm - 4000.0) / 20000.0, 0.0, 0.15);
        const double lift = std::min(std::max(l0 + f * (maxLift_mm - l0), minLift_mm), maxLift_mm);
        const double liftRatio = maxLift_mm > 0.0 ? lift / maxLift_mm : 0.0;
        e.intakeLift_mm = lift;
        e.intakeDuration_deg = baseIntake.duration_deg * (0.6 + 0.4 * liftRatio);
        e.overlap_deg = liftRatio * overlapOf(baseIntake, baseExhaust, 0.0, 0.0);
    }

    e.intakePhase_deg = intakePhaseOffset_deg + pI;
    e.exhaustPhase_deg = exhaustPhaseOffset_deg + pE;
    // Fixed offsets (an ECU's cam commands) move the lobes that are running,
    // the high cams of a switching train included.
    if (intakePhaseOffset_deg != 0.0 || exhaustPhaseOffset_deg != 0.0)
        e.overlap_deg = overlapOf(*in, *ex, e.intakePhase_deg, e.exhaustPhase_deg);
    return e;
}

}  // namespace velmok::core::engine::airpath
