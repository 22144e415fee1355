#pragma once

#include "core/math/pid_state.hpp"
#include "forced_induction/compressor_map.hpp"
#include "forced_induction/turbine_model.hpp"

#include <cstdint>
#include <memory>

namespace velmok::forced_induction {

// Proportional-integral wastegate controller, with the boost
// target it last aimed at. Its error is the boost above the target as a
// fraction of the target: a tenth over the target opens the gate a further
// tenth beyond the position that balances the shaft, and what is left of an
// offset is worked off with a one-second time constant.
struct WastegateController : core::math::PidState {
    WastegateController() {
        kp = 1.0;
        ki = 1.0;
        // No derivative: on the shaft's sub-step it would act on the step's
        // change in boost with a gain of kd / h, and where the boost is steep
        // in shaft speed the gate would overshoot every step and chatter.
        kd = 0.0;
    }

    double lastTarget = 0.0;
    // Set while a fuel cut and the spool-up after it last: the integral stands
    // still until the boost is back at its target. The deficit of a rotor
    // spooling up again after a cut is no offset of the gate's position;
    // integrated, it would shut the gate by a fifth of its travel and the boost
    // overshoot the target once there.
    bool integralHeld = false;

    // One step of h seconds on the error (boost above target, as a fraction
    // of the target) around a feed-forward position; returns the position
    // (0..1, also kept as lastOutput). The integral only grows while the
    // output is not held at a limit in the same direction, so a long spell
    // below the target does not leave the gate shut once the target is reached,
    // and not while `integralHeld`.
    double step(double error, double feedForward, double h);

    // Clears the memory and the hold, keeping gains and limits.
    void reset() {
        PidState::reset();
        integralHeld = false;
    }
};

// Exhaust-driven turbocharger: hardware figures set once, then run-time state
// that the transient model carries from one query to the next.
struct Turbocharger {
    double rotorInertia_kgm2 = 1e-5;
    double maxSpeed_rpm = 200000.0;
    double bearingViscousCoefficient = 1e-6;
    double bearingWindageCoefficient = 1e-10;
    double maxPressureRatio = 3.5;
    // Rated air flow of one compressor without a map, corrected to 101325 Pa and 288.15 K
    // at its inlet (kg/s); 0 when none is given, and the wheel then passes any flow.
    double maxCorrectedFlow_kgps = 0.0;
    double nominalSpeed_rpm = 150000.0;
    double baseArRatio = 0.63;
    double turbineWheelDiameter_m = 0.045;
    double turbineTrim = 0.75;
    double turbinePeakEfficiency = 0.78;
    double turbineOptimalVelocityRatio = 0.7;
    double turbineCurvature = 4.0;
    double turbineDischargeCoefficient = 0.85;
    bool fixedGeometry = true;
    double wastegateArea_m2 = 0.0004;
    double wastegateSpring_Pa = 68948.0;  // boost the wastegate holds (gauge)
    bool intercoolerFitted = true;
    double intercoolerEffectiveness = 0.75;
    std::int32_t numTurbos = 1;
    bool twinScroll = false;
    double twinScrollPulseFactor = 0.1;
    bool variableGeometry = false;
    double vgtMinAR = 0.4;
    double vgtMaxAR = 0.9;
    double vgtTimeConstant_s = 0.15;
    bool antiLag = false;
    double alsExhaustTempIncrease_K = 100.0;
    double alsThrottleThreshold = 0.3;
    double alsFuelMultiplier = 1.15;

    // Run-time state (start values).
    double shaftSpeed = 0.0;  // rpm
    double pressureRatio = 1.0;
    double compressorEfficiency = 0.6;
    double turbineEfficiency = 0.7;
    double wastegatePosition = 0.0;  // 0 closed .. 1 open
    double boostPressure_Pa = 0.0;   // gauge
    double exhaustTemperature_K = 800.0;
    double compressorOutletTemperature_K = 300.0;
    double chargeTemperature_K = 300.0;
    double airMassFlow_kgps = 0.0;     // through one turbocharger
    std::int32_t surgeState = 3;       // 0 on map, 1 surge, 2 choke, 3 no usable map / below lowest line
    double vanePosition = 0.0;         // variable-geometry vanes 0 closed .. 1 fully open
    double currentArRatio = 0.63;      // the turbine's A/R as the vanes stand (the housing's without vanes)
    // Shaft speed (rpm) at which the compressor gave the boost target at the
    // last query; negative before the first.
    double aimSpeed_rpm = -1.0;

    // Shared: one run's load check and engine set-up use the one parsed map.
    std::shared_ptr<const CompressorMap> compressorMap;
    TurbineModel turbine;
    WastegateController wastegateController;

    // Puts the run-time state and the wastegate controller back to their
    // start-of-run values (before each transient pull).
    void resetTransientState();
};

}  // namespace velmok::forced_induction
