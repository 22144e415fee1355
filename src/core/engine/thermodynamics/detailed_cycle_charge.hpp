#pragma once

// The charge the detailed cycle traps at intake-valve closing (internal to the cycle).

#include <optional>

#include "core/engine/thermodynamics/charge_properties.hpp"
#include "core/engine/thermodynamics/detailed_cycle_config.hpp"
#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "core/engine/thermodynamics/unburned_gas_properties.hpp"
#include "systems/fuel/fuel_properties.hpp"

namespace velmok::core::engine::thermodynamics {

struct TrappedCharge {
    double egr = 0.0;               // recirculated exhaust share of the inducted gas
    double residualFraction = 0.0;  // residual share of fresh gas and residual together
    double temperature = 0.0;       // K
    double pressure = 0.0;          // Pa
    double phi = 1.0;               // equivalence ratio
    // The unburned mixture; filled where the two-zone model or the mixture's own
    // properties need it.
    UnburnedGasProperties unburned;
    double unburnedR = DetailedCycleSimulation::kGasConstant;
    // The mixture's caloric properties; none in the air-standard case.
    std::optional<ChargeProperties> props;
    double gasConstant = DetailedCycleSimulation::kGasConstant;  // of the trapped charge
    double mass = 0.0;          // air, recirculated exhaust, residual and fuel, kg
    double residualMass = 0.0;  // kg
    double fuelMass = 0.0;      // kg
    double fuelHeat = 0.0;      // heat the fuel releases for work, J
};

// Mixture, gas properties and masses at valve closing for one cycle. An equivalence
// ratio phiGiven <= 0 lets the mixture follow load and engine type. The residual
// fraction is read from the inputs only where a callback supplied it.
TrappedCharge trapCharge(const CycleInputs& in, double phiGiven, bool hasResidualFraction,
                         double sweptVolume, double ivcVolume, const DetailedCycleConfig& config,
                         const systems::fuel::FuelProperties& fuel);

}  // namespace velmok::core::engine::thermodynamics
