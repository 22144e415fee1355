#pragma once

#include "core/engine/thermodynamics/burn_rate_provider.hpp"
#include "core/engine/thermodynamics/turbulence_model.hpp"

namespace velmok::core::engine::thermodynamics::predictive {

// Laminar flame speed constants S_L0 = B_M + B_phi (phi - phi_M)^2, temperature exponent
// alpha0 + alpha1 (phi - 1), pressure exponent beta0 + beta1 (phi - 1).
struct LaminarFlameSpeed {
    double bM;
    double bPhi;
    double phiM;
    double alpha0;
    double alpha1;
    double beta0;
    double beta1;
    static const LaminarFlameSpeed GASOLINE;
};

inline const LaminarFlameSpeed LaminarFlameSpeed::GASOLINE{0.35, -0.97, 1.08, 2.18, -0.8, -0.16, 0.22};

// Spark-ignition burn rate from a turbulent flame that grows from the plug, entrains
// unburned charge and burns it up behind the front.
class PredictiveCombustionStrategy final : public BurnRateProvider {
public:
    // Lengths in m, spark energy in J, spark timing in degrees before firing top dead centre.
    PredictiveCombustionStrategy(double bore, double stroke, double tumbleRatio, double swirlRatio,
                                 double sparkEnergy, double sparkOffset, double sparkDepth,
                                 double zimontA, double productionConstant, double egrFraction,
                                 double sparkTimingBTDC);

    void initializeCycle(double rpm, double ivcPressure, double ivcTemperature,
                         double equivalenceRatio, double residualFraction, double trappedMass,
                         double fuelMass) override;
    void step(double crankAngleDeg, double stepDeg, double pressure, double temperature,
              double volume, double dVdTheta) override;
    double getMassFractionBurned() const override { return burnedFraction_; }
    double combustionShareOfStep() const override { return stepShare_; }
    double flameBurnedFraction() const override { return flameFraction_; }
    double flameShareOfStepBelow(double fraction, double start) const override;
    double getBurnRate() const override { return burnRate_; }
    void resetCycle() override;
    void setSparkTiming(double sparkTimingBTDC) override;

    // Unburned-gas temperature at pressure p (Pa) by isentropic compression from
    // intake-valve closing, limited to [300, 1200] K.
    double computeUnburnedTemp(double pressure) const;

    // Flame volume (m^3) of a sphere of radius r centred `offset` from the bore axis and
    // `depth` below the fire deck, clipped to a cylinder of radius R and height h.
    static double flameVolume(double r, double cylinderRadius, double offset, double depth,
                              double chamberHeight);

    double ignitionAngle() const { return ignitionAngle_; }
    double flameRadius() const { return flameRadius_; }
    double laminarFlameSpeed() const { return laminarSpeed_; }
    double turbulentFlameSpeed() const { return turbulentSpeed_; }
    bool isIgnited() const { return ignited_; }
    bool isFinished() const { return finished_; }
    const TurbulenceModel& turbulence() const { return turbulence_; }

    // Turbulent flame speed from laminar speed, turbulence intensity u', integral length L
    // and thermal diffusivity a, with the Karlovitz-number regimes.
    static double turbulentSpeed(double zimontA, double laminarSpeed, double uPrime,
                                 double integralLength, double diffusivity);

private:
    double bore_;
    double stroke_;
    double sparkOffset_;
    double sparkDepth_;
    double tumbleRatio_;
    double swirlRatio_;
    double sparkEnergy_;
    double sparkTiming_;
    LaminarFlameSpeed flame_ = LaminarFlameSpeed::GASOLINE;
    double zimontA_;
    double productionConstant_;
    double egrFraction_;
    TurbulenceModel turbulence_;
    double cylinderRadius_;
    double kernelRadius_ = 0.0;
    bool kernelActive_ = false;

    double trappedMass_ = 1.0;
    double entrainedMass_ = 0.0;
    double burnedMass_ = 0.0;
    double burnUpRate_ = 0.0;
    double rpm_ = 0.0;
    double phi_ = 1.0;
    double residualFraction_ = 0.0;
    double ignitionAngle_;
    double trappedMassCap_ = 0.0;
    double fuelMass_ = 0.0;
    double ivcPressure_ = 101325.0;
    double ivcTemperature_ = 300.0;
    double pistonArea_;
    double flameRadius_ = 0.0;
    double burnedFraction_ = 0.0;
    double burnRate_ = 0.0;
    bool ignited_ = false;
    bool finished_ = false;
    double laminarSpeed_ = 0.0;
    double turbulentSpeed_ = 0.0;
    double flameFraction_ = 0.0;  // burned fraction before the finishing release
    double stepShare_ = 0.0;  // share of the last step between the spark and the burn's end
    double stepBurning_ = 0.0;  // share of the last step after the spark
    double stepDecay_ = 1.0;    // the entrained charge left unburned over the last step's burn
};

}  // namespace velmok::core::engine::thermodynamics::predictive
