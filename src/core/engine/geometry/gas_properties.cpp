/*
 * Builds an ideal-gas state and follows isentropic changes between two states. The inputs are
 * checked first, because the formulas divide by pressure, temperature, volume, gas constant or
 * gamma. The functions are independent of each other: the isentropic ones work on the values
 * passed in and neither read nor update a stored state.
 */
#include "core/engine/geometry/gas_properties.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velmok::core::engine::thermodynamics {

namespace {

std::string text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Written so that not-a-number and infinite values fail too.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }
// Gamma of exactly 1 is refused as well; it would make the temperature exponent zero, so
// compression would not change the temperature.
bool validGamma(double g) { return std::isfinite(g) && g > 1.0; }

}  // namespace

GasProperties GasProperties::createFromPTV(Pressure p, Temperature t, Volume v, double gasConstant) {
    if (!positive(p.value())) {
        throw std::invalid_argument("createFromPTV: pressure must be positive");
    }
    if (!positive(t.value())) {
        throw std::invalid_argument("createFromPTV: temperature must be positive");
    }
    if (!positive(v.value())) {
        throw std::invalid_argument("createFromPTV: volume must be positive");
    }
    if (!positive(gasConstant)) {
        throw std::invalid_argument("createFromPTV: R must be positive");
    }
    // The state is filled only after all four checks have passed, so a throw never leaves a
    // half-built one.
    GasProperties state;
    state.pressure = p.value();
    state.temperature = t.value();
    // Density is p/(R T), and mass is the same expression times the volume, so the two agree at
    // construction. For 100000 Pa, 300 K and R = 287 the density is about 1.161 kg/m^3, and 0.0005
    // m^3 then holds about 0.00058 kg. Overwriting one field later does not update the others.
    state.density = p.value() / (gasConstant * t.value());
    state.mass = p.value() * v.value() / (gasConstant * t.value());
    state.volume = v.value();
    return state;
}

GasProperties::Temperature GasProperties::isentropicTemperature(Temperature t1, Pressure p1,
                                                                Pressure p2, double gamma) {
    if (!positive(t1.value())) {
        throw std::invalid_argument("isentropicTemperature: T1 must be positive");
    }
    if (!positive(p1.value())) {
        throw std::invalid_argument("isentropicTemperature: P1 must be positive");
    }
    if (!positive(p2.value())) {
        throw std::invalid_argument("isentropicTemperature: P2 must be positive");
    }
    if (!validGamma(gamma)) {
        throw std::invalid_argument("isentropicTemperature: gamma must be > 1.0, got " + text(gamma));
    }
    // With gamma 1.4 the exponent is about 0.286, so a tenfold pressure rise takes 300 K to about
    // 579 K.
    return Temperature(t1.value() * std::pow(p2.value() / p1.value(), (gamma - 1.0) / gamma));
}

GasProperties::Pressure GasProperties::isentropicPressure(Pressure p1, Volume v1, Volume v2,
                                                          double gamma) {
    if (!positive(p1.value())) {
        throw std::invalid_argument("isentropicPressure: P1 must be positive");
    }
    if (!positive(v1.value())) {
        throw std::invalid_argument("isentropicPressure: V1 must be positive");
    }
    if (!positive(v2.value())) {
        throw std::invalid_argument("isentropicPressure: V2 must be positive");
    }
    if (!validGamma(gamma)) {
        throw std::invalid_argument("isentropicPressure: gamma must be > 1.0, got " + text(gamma));
    }
    // The ratio is start volume over end volume, so compression raises the pressure. Squeezing to
    // a tenth with gamma 1.4 multiplies it by about 25.1.
    return Pressure(p1.value() * std::pow(v1.value() / v2.value(), gamma));
}

}  // namespace velmok::core::engine::thermodynamics
