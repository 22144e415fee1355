#pragma once

#include <cmath>
#include <memory>

#include "core/engine/thermodynamics/charge_properties.hpp"
#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "systems/fuel/fuel_properties.hpp"

namespace velmok::core::engine::thermodynamics::testing {

// A 2.0 L class four-cylinder: 86 mm bore and stroke, 143 mm rod.
inline constexpr double kBore = 0.086;
inline constexpr double kStroke = 0.086;
inline constexpr double kRod = 0.143;
inline constexpr double kR = DetailedCycleSimulation::kGasConstant;

// Adiabatic, constant-gamma, knock-free settings: the ideal-gas reference case.
inline DetailedCycleConfig idealConfig() {
    DetailedCycleConfig c;
    c.heatTransferEnabled = false;
    c.variableGamma = false;
    c.knockEnabled = false;
    c.combustionEfficiency = 1.0;
    return c;
}

inline std::unique_ptr<DetailedCycleSimulation> makeSimulation(const DetailedCycleConfig& config,
                                                               double compressionRatio = 10.0) {
    return std::make_unique<DetailedCycleSimulation>(kBore, kStroke, kRod, compressionRatio,
                                                     systems::fuel::FuelProperties::gasoline91(),
                                                     config);
}

// Work of the closed part (intake-valve closing to exhaust-valve opening), trapezoid rule.
inline double closedWork(const DetailedCycleResult& r) {
    double w = 0.0;
    for (std::size_t i = 180; i < 540; ++i) {
        w += 0.5 * (r.pressureTrace[i] + r.pressureTrace[i + 1]) *
             (r.volumeTrace[i + 1] - r.volumeTrace[i]);
    }
    return w;
}

// Gas mass at crank index k from the ideal-gas law.
inline double gasMass(const DetailedCycleResult& r, std::size_t k, double gasConstant = kR) {
    return r.pressureTrace[k] * r.volumeTrace[k] / (gasConstant * r.temperatureTrace[k]);
}

// Properties of the charge a simulation burns at equivalence ratio phi with a residual
// mass fraction.
inline ChargeProperties chargePropertiesOf(const DetailedCycleSimulation& sim, double phi, double residual) {
    const auto& fuel = sim.getFuel();
    UnburnedGasProperties unburned;
    if (fuel.composition && fuel.vapor_thermo) {
        unburned.init(phi, residual, *fuel.composition, *fuel.vapor_thermo);
    } else {
        unburned.init(phi, residual, ISOOCTANE_COMP, ISOOCTANE_THERMO);
    }
    return ChargeProperties(unburned);
}

}  // namespace velmok::core::engine::thermodynamics::testing
