#pragma once

namespace velmok::core::engine::thermodynamics {

// Outcome of one operating point of one cylinder.
struct CycleResult {
    double netWork = 0.0;           // J per cycle
    double imep = 0.0;              // Pa
    double indicatedTorque = 0.0;   // N m
    double peakPressure = 0.0;      // Pa, the pressure the knock estimate used
    double peakTemperature = 0.0;   // K, the charge temperature the knock estimate used
    double knockProbability = 0.0;  // 0..1
};

// Friction figures of one cylinder at one engine speed.
struct FrictionMetrics {
    double fmep = 0.0;                // Pa
    double frictionTorque = 0.0;      // N m
    double frictionPower = 0.0;       // W
    double mechanicalEfficiency = 0.0;
    double meanPistonSpeed = 0.0;     // m/s
    double constantTerm = 0.0;        // Pa
    double peakPressureTerm = 0.0;    // Pa
    double speedTerm = 0.0;           // Pa
    double speedSquaredTerm = 0.0;    // Pa
};

}  // namespace velmok::core::engine::thermodynamics
