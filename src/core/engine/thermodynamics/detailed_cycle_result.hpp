#pragma once

#include <array>
#include <vector>

namespace velmok::core::engine::thermodynamics {

struct BurnedZoneSnapshot {
    double temperature;     // K
    double pressure;        // Pa
    double weight;          // always 1
    double burnedFraction;  // 0..1
};

// Outcome of one crank-angle-resolved cycle of one cylinder (SI units).
struct DetailedCycleResult {
    double indicatedWork = 0.0;      // J, closed integral of p dV over 720 degrees
    double fuelHeat = 0.0;           // J available: fuel x heating value x effective efficiency
    double heatLoss = 0.0;           // J, gas to walls over the closed part
    double thermalEfficiency = 0.0;
    double peakPressure = 0.0;
    double peakTemperature = 0.0;
    double peakPressureAngle = 0.0;  // crank index 0..720
    double imep = 0.0;
    bool knockDetected = false;
    double knockOnsetAngle = 0.0;    // degrees after firing top dead centre
    double knockIntegral = 0.0;        // up to the knock onset, where it passes the threshold
    double endGasKnockIntegral = 0.0;  // the same, over the whole life of the end gas
    double knockIntensity = 0.0;
    double knockOnsetBurnFraction = 0.0;
    double knockLimitedTiming = 0.0;
    double sparkRetard = 0.0;
    bool knockAtMaxRetard = false;
    double sparkTiming = 20.0;
    std::vector<double> pressureTrace;
    std::vector<double> temperatureTrace;
    std::vector<double> volumeTrace;
    std::vector<double> unburnedTemperatureTrace;
    std::vector<double> burnedTemperatureTrace;
    std::vector<BurnedZoneSnapshot> burnedZoneHistory;
    double peakUnburnedTemperature = 0.0;
    double peakBurnedTemperature = 0.0;
    // Ring-pack leakage over the cycle.
    double blowbyMass = 0.0;              // kg
    double blowbyFraction = 0.0;          // of the trapped mass
    double peakBlowbyMassFlow = 0.0;      // kg/s
    double peakBlowbyAngle = 0.0;         // crank index
    double meanCrankcasePressure = 0.0;   // Pa
    double ventedMass = 0.0;              // kg
    double headHeat = 0.0;
    double pistonHeat = 0.0;
    double linerHeat = 0.0;
    double ivcTemperature = 0.0;
    double ivcPressure = 0.0;
    double exhaustTemperature = 0.0;
    std::array<double, 3> wallTemperatures{550.0, 600.0, 475.0};
    double wallGasTemperature = 0.0;  // K, mean closed-cycle gas temperature on the wall network (0 without it)
    // Charge accounting of the closed cycle.
    bool chargeTrapped = false;     // false when no mass was trapped (no cycle was run)
    double trappedMass = 0.0;       // kg at intake-valve closing: air, fuel and residual gas
    double residualMass = 0.0;      // kg of residual gas in it
    double fuelMass = 0.0;          // kg
    double heatReleased = 0.0;      // J actually released by combustion
    double blowbyEnthalpy = 0.0;    // J carried out of the cylinder by the leaking gas
    // Gas constants of the charge before and after burning, J/(kg K): p V = m R T with
    // R = (1 - x) R_unburned + x R_burned at burned mass fraction x.
    double unburnedGasConstant = 0.0;
    double burnedGasConstant = 0.0;
};

}  // namespace velmok::core::engine::thermodynamics
