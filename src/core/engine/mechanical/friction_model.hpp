#pragma once

#include "core/engine/mechanical/chen_flynn_friction_model.hpp"
#include "core/engine/mechanical/friction_setup.hpp"

namespace velmok::core::engine::mechanical {

// The cycle model's friction block: the friction law's coefficients and the
// friction and oil settings that go with them.
struct FrictionModel {
    ChenFlynnFrictionModel::Coefficients coefficients;
    thermodynamics::FrictionSetup setup;

    // Vogel law; throws std::invalid_argument when T is not above the offset C.
    double calculateViscosity(double oilTemperature) const;
};

// Result of the oil pump's working-point search; powers are engine figures (W).
struct OilSystemPower {
    double pressure = 0.0;      // Pa, gallery pressure
    double pumpFlow = 0.0;      // m^3/s delivered by the pump
    double reliefFlow = 0.0;    // m^3/s bypassed by the relief valve
    double pumpPower = 0.0;     // W
    double windagePower = 0.0;  // W
};

// Gallery pressure where the pump's delivered flow minus the relief flow,
// pushed through the system resistance, reproduces that pressure. The
// residual grows monotonically with pressure, so the root is bracketed
// between 0 and the pressure of the pump's largest possible flow and found
// by bisection.
OilSystemPower calculateOilSystemPower(const thermodynamics::FrictionSetup& setup,
                                       double viscosity, double rpm);

}  // namespace velmok::core::engine::mechanical
