#pragma once

#include "core/engine/airpath/intake_system.hpp"
#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/measured_valvetrain_data.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velmok::dyno {

// Cam and valve figures of the integrated set-up. Angles in degrees, lifts in mm.
struct CamFigures {
    double intakeDuration_deg = 0.0;
    double exhaustDuration_deg = 0.0;
    double lobeSeparation_deg = 0.0;
    double intakeCenterline_deg = 0.0;
    double exhaustCenterline_deg = 0.0;
    double intakeValveDiameter_m = 0.0;
    double exhaustValveDiameter_m = 0.0;
    double intakeLift_mm = 0.0;
    double exhaustLift_mm = 0.0;
    // "valvetrain.intake_valve_lift_mm" is given as a number.
    bool intakeLiftKeyGiven = false;
    bool intakeProfileAccepted = false;
    std::vector<double> intakeProfileAngles_deg;
    std::vector<double> intakeProfileLifts_mm;
};

// The exact texts "valvetrain.vvt_type" accepts, and the kind each selects.
struct ValveTrainKindSpelling {
    const char* text;
    core::engine::airpath::ValveTrainKind kind;
};
inline constexpr std::array<ValveTrainKindSpelling, 10> kValveTrainKindSpellings = {{
    {"VTEC", core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING},
    {"vtec", core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING},
    {"VVTi", core::engine::airpath::ValveTrainKind::INTAKE_PHASING},
    {"vvt-i", core::engine::airpath::ValveTrainKind::INTAKE_PHASING},
    {"VANOS", core::engine::airpath::ValveTrainKind::INTAKE_PHASING},
    {"vanos", core::engine::airpath::ValveTrainKind::INTAKE_PHASING},
    {"Valvetronic", core::engine::airpath::ValveTrainKind::VARIABLE_LIFT},
    {"valvetronic", core::engine::airpath::ValveTrainKind::VARIABLE_LIFT},
    {"DualVVTi", core::engine::airpath::ValveTrainKind::DUAL_PHASING},
    {"dual-vvt-i", core::engine::airpath::ValveTrainKind::DUAL_PHASING},
}};

// The warning for a "valvetrain.vvt_type" text that is none of the accepted
// spellings: names the text, the spellings and the fixed cams it falls back to.
std::string unrecognisedValveTrainKindWarning(const std::string& text);

// Valve-train kind from "valvetrain.vvt_type" (any other text: fixed cams,
// with the warning above logged and added to `notes`); without the key,
// profile switching for a long (>= 280 deg) cam on an engine whose name
// marks it as one of the switching-cam families.
core::engine::airpath::ValveTrainKind selectValveTrainKind(const core::engine::EngineConfig& engine,
                                                           double intakeDuration_deg, SetupNotes* notes = nullptr);

// Durations, centrelines, valve diameters and lifts, with the measured lift
// profiles read on the way. An accepted intake lift profile gives the intake
// lift (its peak) and the intake duration (its span at 0.050 in); a duration
// key more than 2 deg from the curve's is warned about in `notes`. Throws the document's error for a missing
// exhaust duration, lobe separation or intake centreline.
CamFigures readCamFigures(const core::engine::EngineConfig& engine, SetupNotes* notes = nullptr);

// The valve-train system of a kind, with the phasing keys applied.
std::unique_ptr<core::engine::airpath::ValveTrainSystem> buildValveTrain(const core::engine::EngineConfig& engine,
                                                                         core::engine::airpath::ValveTrainKind kind,
                                                                         const CamFigures& cams);

// Barometric pressure (Pa) of a definition's test cell: the stated pressure,
// else the standard atmosphere at the stated altitude, else 101325.
double definitionAmbientPressure(const core::engine::EngineConfig& engine);

// Induction description for the filling model.
core::engine::airpath::IntakeSystemConfig buildIntakeSystemConfig(const core::engine::EngineConfig& engine,
                                                                  int cylinders);

}  // namespace velmok::dyno
