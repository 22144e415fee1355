#pragma once

#include "core/engine/thermodynamics/burn_rate_provider.hpp"

namespace velmok::core::engine::thermodynamics::diesel {

// Compression-ignition burn rate: ignition delay integrated from start of injection,
// then a premixed and a diffusion Wiebe burn.
class DieselCombustionStrategy final : public BurnRateProvider {
public:
    DieselCombustionStrategy(double bore, double stroke, double compressionRatio,
                             double cetaneNumber, double redlineRpm, double injectionBTDC,
                             double combustionEfficiency, double egrRate,
                             double watsonA = 0.926, double watsonB = 0.37,
                             double watsonC = 0.26, double premixedShape = 4.0,
                             double diffusionShape = 0.3);

    void initializeCycle(double rpm, double ivcPressure, double ivcTemperature,
                         double equivalenceRatio, double residualFraction, double trappedMass,
                         double fuelMass) override;
    void step(double crankAngleDeg, double stepDeg, double pressure, double temperature,
              double volume, double dVdTheta) override;
    double getMassFractionBurned() const override { return burnedFraction_; }
    double getBurnRate() const override { return burnRate_; }
    bool isCombustionActive() const override { return phase_ == kBurning; }
    double combustionShareOfStep() const override { return stepShare_; }
    void resetCycle() override;

    // Fraction of the fuel that burns premixed: grows with the ignition delay (ms) and
    // falls with richer overall mixtures, limited to [0.04, 0.95].
    static double premixedFraction(double a, double b, double c, double phi, double delayMs);

    // Pressure term of the delay's exponent at pBar (bar): grows as the pressure falls,
    // finite at every pressure.
    static double delayPressureFactor(double pBar);

    // Ignition delay in crank degrees at pressure (Pa) and temperature (K).
    double ignitionDelayDegrees(double pressure, double temperature) const;

    int phase() const { return phase_; }
    double premixedFraction() const { return beta_; }
    double ignitionDelay() const { return ignitionDelay_; }
    double startOfCombustion() const { return startOfCombustion_; }
    double premixedDuration() const { return premixedDuration_; }
    double diffusionDuration() const { return diffusionDuration_; }
    double injectionDuration() const { return injectionDuration_; }

    static constexpr int kBeforeInjection = 0;
    static constexpr int kIgnitionDelay = 1;
    static constexpr int kBurning = 2;
    static constexpr int kFinished = 3;

private:
    // Adds the delay over span degrees from angle from; starts combustion where it reaches 1.
    void integrateDelay(double from, double span, double pressure, double temperature);

    double bore_;
    double stroke_;
    double compressionRatio_;
    double cetaneNumber_;
    double redlineRpm_;
    double injectionBTDC_;
    double watsonA_;
    double watsonB_;
    double watsonC_;
    double wiebeC_ = 6.908;
    double premixedShape_;
    double diffusionShape_;
    double egrRate_;
    double egrDelayFactor_ = 2.5;
    double combustionEfficiency_;
    double rpm_ = 0.0;
    double meanPistonSpeed_ = 0.0;
    double phi_ = 0.6;
    double fuelMass_ = 0.0;
    double airMass_ = 0.0;
    double activationEnergy_;
    int phase_ = kBeforeInjection;
    double injectionAngle_;
    double startOfCombustion_ = 0.0;
    double ignitionDelay_ = 0.0;
    double delayIntegral_ = 0.0;
    double stepShare_ = 0.0;  // share of the last step with combustion active
    double beta_ = 0.3;
    double premixedDuration_ = 8.0;
    double diffusionDuration_ = 50.0;
    double injectionDuration_ = 20.0;
    double burnedFraction_ = 0.0;
    double burnRate_ = 0.0;
};

}  // namespace velmok::core::engine::thermodynamics::diesel
