#pragma once

#include <cstdint>

namespace velmok::core::engine::airpath {

// One cam lobe. Centrelines in crank degrees from top dead centre (intake
// after, exhaust before it). The lobe separation is carried for the record.
struct CamLobeParameters {
    double maxLift_mm = 0.0;
    double duration_deg = 0.0;
    double centerline_deg = 0.0;
    double lobeSeparation_deg = 0.0;
};

enum class ValveTrainKind : std::int32_t {
    FIXED = 0,
    INTAKE_PHASING = 1,
    PROFILE_SWITCHING = 2,
    VARIABLE_LIFT = 3,
    DUAL_PHASING = 4,
};

// What the valve train does at one speed and load. Phases in crank degrees,
// positive meaning advance; overlap never negative.
struct EffectiveCamProfile {
    double intakeLift_mm = 0.0;
    double exhaustLift_mm = 0.0;
    double intakeDuration_deg = 0.0;
    double exhaustDuration_deg = 0.0;
    double intakePhase_deg = 0.0;
    double exhaustPhase_deg = 0.0;
    double overlap_deg = 0.0;
    bool highCamActive = false;

    bool operator==(const EffectiveCamProfile&) const = default;
};

// The engine's cam arrangement. Built once by the engine set-up; afterwards
// only the switching members and the two fixed phase offsets change.
struct ValveTrainSystem {
    ValveTrainKind kind = ValveTrainKind::FIXED;
    CamLobeParameters baseIntake;
    CamLobeParameters baseExhaust;
    double intakePhaseOffset_deg = 0.0;
    double exhaustPhaseOffset_deg = 0.0;
    bool externalSwitchControl = false;
    bool highCamEngaged = false;
    double switchRpm = 0.0;
    CamLobeParameters highIntake;
    CamLobeParameters highExhaust;
    double intakeMaxAdvance_deg = 0.0;
    double intakeMaxRetard_deg = 0.0;
    double exhaustMaxAdvance_deg = 0.0;
    double exhaustMaxRetard_deg = 0.0;
    double intakeCrossoverRpm = 0.0;
    double exhaustCrossoverRpm = 0.0;
    double minLift_mm = 0.0;
    double maxLift_mm = 0.0;

    // load is a fraction 0..1; only VARIABLE_LIFT reads it.
    EffectiveCamProfile getEffectiveCamProfile(double rpm, double load) const;

    // Intake and exhaust phase schedules (deg) at a speed.
    double intakePhaseAt(double rpm) const;
    double exhaustPhaseAt(double rpm) const;

    // Valve overlap (deg, never negative) of two lobes with phases pI and pE.
    static double overlapOf(const CamLobeParameters& intake, const CamLobeParameters& exhaust,
                            double intakePhase_deg, double exhaustPhase_deg);
};

}  // namespace velmok::core::engine::airpath
