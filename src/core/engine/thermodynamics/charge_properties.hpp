#pragma once

#include <array>

#include "core/engine/thermodynamics/unburned_gas_properties.hpp"

namespace velmok::core::engine::thermodynamics {

// Caloric and thermal properties of a cylinder charge that is a mass fraction x of
// combustion products in unburned fuel-air mixture and residual gas, per kg (SI units).
//
// Internal energies are sensible energies, zero at the heating value's reference
// temperature for both gases, so that burning a mass fraction dx at constant temperature
// releases the fuel's heat and changes the mixture's energy by (u_b - u_u) dx only through
// the differing heat capacities. Being state functions, they make the cycle's energy
// equation conserve energy whatever path the temperature takes.
class ChargeProperties {
public:
    static constexpr double kReferenceTemperature = 298.15;  // K
    static constexpr double kBurnedGasConstant = 290.7;      // J/(kg K), combustion products

    explicit ChargeProperties(const UnburnedGasProperties& unburned);

    double unburnedGasConstant() const { return unburnedR_; }
    double burnedGasConstant() const { return kBurnedGasConstant; }
    double gasConstant(double x) const { return unburnedR_ + x * (kBurnedGasConstant - unburnedR_); }

    // Unburned mixture: from its species polynomials, held at their 200 K and 1000 K
    // values outside the range they are fitted for.
    double unburnedCv(double temperature) const;
    double unburnedEnergy(double temperature) const;
    // Products: heat-capacity ratio that of air at the same temperature less 0.05 for the
    // triatomic species, 1.4 - 5e-5 (T - 300) limited to [1.2, 1.4].
    double burnedCv(double temperature) const;
    double burnedEnergy(double temperature) const;

    // An unmixed charge (x 0 or 1) skips the other gas: the mixing sum would add an exact
    // zero, so the figures are the same to the bit, and the products' logarithm is spared
    // on compression and late expansion.
    double cv(double temperature, double x) const {
        if (x == 0.0) return unburnedCv(temperature);
        if (x == 1.0) return burnedCv(temperature);
        return (1.0 - x) * unburnedCv(temperature) + x * burnedCv(temperature);
    }
    double energy(double temperature, double x) const {
        if (x == 0.0) return unburnedEnergy(temperature);
        if (x == 1.0) return burnedEnergy(temperature);
        return (1.0 - x) * unburnedEnergy(temperature) + x * burnedEnergy(temperature);
    }
    double enthalpy(double temperature, double x) const {
        return energy(temperature, x) + gasConstant(x) * temperature;
    }

private:
    double unburnedEnergyFromZero(double temperature) const;
    double burnedEnergyFromZero(double temperature) const;

    double unburnedR_ = 0.0;
    std::array<double, 5> cvOverR_{};  // cp/R - 1 of the unburned mixture as a polynomial in T
    double unburnedOffset_ = 0.0;      // energies below are measured from 0 K, less these
    double burnedOffset_ = 0.0;
    // Fixed for the mixture, worked out once: cv/R at the bottom of the fitted
    // range, the energy/R accumulated up to it and the antiderivative's
    // coefficients a1/2, a2/3, a3/4.
    double cvOverRLow_ = 0.0;
    double energyOverRAtLow_ = 0.0;
    std::array<double, 3> integralCoefficients_{};
};

}  // namespace velmok::core::engine::thermodynamics
