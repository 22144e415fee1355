#pragma once

#include "utils/units/quantity.hpp"

namespace velmok::core::engine::thermodynamics {

// Ideal-gas state of the simple engine cycle, in SI units. A plain value: the
// fields may be overwritten after construction.
struct GasProperties {
    using Pressure = utils::units::Pressure;
    using Temperature = utils::units::Temperature;
    using Volume = utils::units::Volume;

    double pressure = 0.0;     // Pa
    double temperature = 0.0;  // K
    double density = 0.0;      // kg/m^3
    double mass = 0.0;         // kg
    double volume = 0.0;       // m^3

    // State from pressure, temperature and volume with the gas constant R in J/(kg K).
    static GasProperties createFromPTV(Pressure p, Temperature t, Volume v, double gasConstant);

    // T2 = T1 (P2/P1)^((gamma-1)/gamma).
    static Temperature isentropicTemperature(Temperature t1, Pressure p1, Pressure p2, double gamma);

    // P2 = P1 (V1/V2)^gamma.
    static Pressure isentropicPressure(Pressure p1, Volume v1, Volume v2, double gamma);
};

}  // namespace velmok::core::engine::thermodynamics
