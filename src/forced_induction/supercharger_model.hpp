#pragma once

#include "core/engine/ecu/calibration_map.hpp"
#include "forced_induction/compressor_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace velmok::forced_induction {

// Crank-driven blower: positive displacement (roots, twin-screw) or centrifugal.
struct SuperchargerModel {
    std::int32_t kind = 0;  // 0 roots, 1 twin-screw, 2 centrifugal
    double displacement_m3 = 0.001;  // per blower revolution
    double driveRatio = 1.5;         // blower speed / crank speed
    double adiabaticEfficiency = 0.6;
    core::engine::ecu::CalibrationMap1D efficiencyMap;  // pressure ratio -> efficiency
    double volumetricEfficiency = 0.9;
    double driveEfficiency = 0.97;
    // A bypass valve that holds the boost at its target (gauge), where one is fitted.
    bool bypassEnabled = false;
    double bypassTarget_Pa = 0.0;
    std::unique_ptr<CompressorMap> compressorMap;
    // A centrifugal unit's rating: the inlet air it passes at most (0: none
    // known) and the boost it is rated at.
    double ratedFlow_m3ps = 0.0;
    double ratedBoost_Pa = 0.0;

    // Run-time state of the last query.
    double boostPressure_Pa = 0.0;
    double outletTemperature_K = 298.15;
    double massFlow_kgps = 0.0;
    double drivePower_W = 0.0;
    double pressureRatio = 1.0;
    bool atFlowLimit = false;  // an impeller choked at its rated flow
};

// Pressure ratio of a centrifugal impeller without a map at a rotor speed
// (rpm): its head grows with the square of its tip speed, 1.5 above ambient
// at 60,000 rpm, and the rotor speed at which it gives a ratio.
inline constexpr double kImpellerReferenceSpeed_rpm = 60000.0;
inline constexpr double kImpellerRiseAtReferenceSpeed = 1.5;
inline double impellerPressureRatio(double rotorRpm) {
    const double f = rotorRpm / kImpellerReferenceSpeed_rpm;
    return 1.0 + kImpellerRiseAtReferenceSpeed * f * f;
}
inline double impellerSpeedForPressureRatio(double pressureRatio) {
    return kImpellerReferenceSpeed_rpm * std::sqrt(std::max(pressureRatio - 1.0, 0.0) / kImpellerRiseAtReferenceSpeed);
}

}  // namespace velmok::forced_induction
