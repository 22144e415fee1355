#pragma once

#include "core/engine/ecu/calibration_map.hpp"
#include "forced_induction/compressor_map.hpp"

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

    // Run-time state of the last query.
    double boostPressure_Pa = 0.0;
    double outletTemperature_K = 298.15;
    double massFlow_kgps = 0.0;
    double drivePower_W = 0.0;
    double pressureRatio = 1.0;
};

}  // namespace velmok::forced_induction
