#pragma once

#include <algorithm>

namespace velmok::core::engine::thermodynamics {

// Source of the heat-release rate of the closed cycle, stepped once per crank degree.
class BurnRateProvider {
public:
    virtual ~BurnRateProvider() = default;
    // Prepares one cycle at intake-valve closing.
    virtual void initializeCycle(double rpm, double ivcPressure, double ivcTemperature,
                                 double equivalenceRatio, double residualFraction,
                                 double trappedMass, double fuelMass) = 0;
    // Advances one step: crank angle and step (deg), pressure (Pa), temperature (K),
    // volume (m^3), dV/dtheta (m^3 per radian).
    virtual void step(double crankAngleDeg, double stepDeg, double pressure, double temperature,
                      double volume, double dVdTheta) = 0;
    virtual double getMassFractionBurned() const = 0;
    // Burned fraction per crank degree during the last step.
    virtual double getBurnRate() const = 0;
    virtual bool isPredictive() const { return true; }
    virtual bool isCombustionActive() const { return getMassFractionBurned() > 0.001; }
    // Share of the last step during which combustion was active (0 to 1). A strategy whose
    // burn starts or ends inside a step says so here, so the heat transfer's combustion
    // term does not switch in whole steps as the speed changes.
    virtual double combustionShareOfStep() const { return isCombustionActive() ? 1.0 : 0.0; }
    // Burned fraction the flame itself has reached, before any release of the last traces
    // at the end of the burn.
    virtual double flameBurnedFraction() const { return getMassFractionBurned(); }
    // Share of the last step (0 to 1) before the flame's burned fraction, which went from
    // `start` to flameBurnedFraction() over it, passed `fraction`. Linear in the fraction
    // unless the strategy knows how its burn progresses inside a step.
    virtual double flameShareOfStepBelow(double fraction, double start) const {
        const double end = flameBurnedFraction();
        return end > start ? std::clamp((fraction - start) / (end - start), 0.0, 1.0) : 1.0;
    }
    virtual void resetCycle() = 0;
    // Ignition timing (deg before firing top dead centre) of the cycle about to run;
    // spark-ignition strategies ignite there, others ignore it.
    virtual void setSparkTiming(double /*sparkTimingBTDC*/) {}
};

}  // namespace velmok::core::engine::thermodynamics
