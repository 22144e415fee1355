#pragma once

namespace velmok::core::engine::thermodynamics {

// Ignition delay of the unburned charge, used by the knock integral.
class AutoignitionDelay {
public:
    virtual ~AutoignitionDelay() = default;
    // Delay in seconds at temperature (K), pressure (Pa) and octane number.
    virtual double compute(double temperatureK, double pressurePa, double octaneNumber) const = 0;
};

// Classic gasoline end-gas correlation with fixed constants.
class DouaudEyzatDelay final : public AutoignitionDelay {
public:
    double compute(double temperatureK, double pressurePa, double octaneNumber) const override;
};

// Same Arrhenius form with the fuel's own coefficients.
class FuelAwareAutoignitionDelay final : public AutoignitionDelay {
public:
    FuelAwareAutoignitionDelay(double preFactorS, double octaneExponent, double pressureExponent,
                               double activationTemperatureK)
        : preFactor_(preFactorS),
          octaneExponent_(octaneExponent),
          pressureExponent_(pressureExponent),
          activationTemperature_(activationTemperatureK) {}

    double compute(double temperatureK, double pressurePa, double octaneNumber) const override;

    double preFactor() const { return preFactor_; }
    double octaneExponent() const { return octaneExponent_; }
    double pressureExponent() const { return pressureExponent_; }
    double activationTemperature() const { return activationTemperature_; }

private:
    double preFactor_;
    double octaneExponent_;
    double pressureExponent_;
    double activationTemperature_;
};

}  // namespace velmok::core::engine::thermodynamics
