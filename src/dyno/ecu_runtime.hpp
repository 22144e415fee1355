#pragma once

#include "core/engine/ecu/ecu_config.hpp"
#include "core/engine/ecu/hysteresis_switch.hpp"
#include "dyno/i_fuel_cut_report.hpp"

#include <optional>

namespace velmok::core::engine::airpath {
struct ValveTrainSystem;
}

namespace velmok::dyno {

// Cam block of the ECU with its VTEC switch (off at the start of a run).
struct CamRuntime {
    core::engine::ecu::CamConfig config;
    std::optional<core::engine::ecu::HysteresisSwitch> vtecSwitch;
};

// The ECU reads its manifold sensor as absolute pressure and states every
// boost figure (target, limit, overboost cut and resume) as that pressure less
// the standard atmosphere, whatever the air of the run.
inline constexpr double kEcuBoostReference_Pa = 101325.0;

// Boost block of the ECU with its overboost switch (engages at the cut
// pressure, releases below the resume pressure; kPa above the standard atmosphere).
struct BoostRuntime {
    core::engine::ecu::BoostController config;
    core::engine::ecu::HysteresisSwitch overboostSwitch;
};

// Run-time copy of the ECU section: switch states persist from query to query.
struct EcuState {
    std::optional<core::engine::ecu::ECUConfig> config;
    std::optional<CamRuntime> cam;
    std::optional<core::engine::ecu::IgnitionConfig> ignition;
    std::optional<core::engine::ecu::FuelConfig> fuel;
    std::optional<BoostRuntime> boost;
    std::optional<core::engine::ecu::HysteresisSwitch> revLimiter;
};

// Builds the run-time state with every switch off. Throws std::invalid_argument
// ("HysteresisSwitch: disengage must be < engage threshold") for thresholds
// that cannot make a switch.
EcuState buildEcuState(const core::engine::ecu::ECUConfig& config);

// Puts every switch off, as at the start of a run.
void resetEcuSwitches(EcuState& state);

// What the ECU decides for one operating point.
struct EcuDecision {
    bool cut = false;  // rev limiter or overboost: zero torque for this sample
    FuelCut cutBy = FuelCut::None;
    // Charge pressure less the standard atmosphere (not less the run's air), as
    // the overboost switch saw it; 0 without a boost block.
    double boostOverStandardAtmosphere_kPa = 0.0;
    bool highCam = false;
    bool hasCam = false;
    bool hasIntakeAdvance = false;
    double intakeAdvance_deg = 0.0;
    bool hasExhaustRetard = false;
    double exhaustRetard_deg = 0.0;  // positive = later exhaust events
    bool hasIgnition = false;
    double sparkAdvance_deg = 0.0;  // before top dead centre, within [-10, 60]
    bool hasLambda = false;
    double lambda = 1.0;  // within [0.7, 1.3]
};

// One control step at engine speed (rpm), throttle (0..1) and charge pressure
// (Pa). Updates the rev-limiter, VTEC and overboost switches in that order;
// stops at the first cut.
EcuDecision runEcuControl(EcuState& state, double rpm, double throttle, double chargePressure_Pa);

// Hands the cam decisions to the valve train: external switch control, the
// profile choice and the phasing-map offsets (only those the ECU has maps for).
void applyCamCommands(core::engine::airpath::ValveTrainSystem& valveTrain, const EcuDecision& decision);

// Boost target (Pa above the standard atmosphere) of the boost map at a speed,
// capped by the maximum boost; empty without a boost block.
std::optional<double> ecuBoostTarget(const EcuState& state, double rpm);

// The same target as boost over the run's own air of `ambient_Pa`, as the
// compressor makes it: the absolute pressure the ECU aims at less that air.
std::optional<double> ecuBoostOverAir(const EcuState& state, double rpm, double ambient_Pa);

}  // namespace velmok::dyno
