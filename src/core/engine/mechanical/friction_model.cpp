/*
 * Computes oil viscosity from temperature and, from a viscosity and engine speed, the oil pump's
 * working point with its power and the windage loss. The pressure search balances pump delivery,
 * relief flow and system resistance; flows and pump power are then evaluated at the pressure
 * found. The caller passes the viscosity in, so calculateViscosity normally runs first.
 */
#include "core/engine/mechanical/friction_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

namespace velmok::core::engine::mechanical {

double FrictionModel::calculateViscosity(double oilTemperature) const {
    // Keeps the exponent's divisor above zero; the negated form also refuses a temperature that is
    // not a number.
    if (!(oilTemperature > setup.vogelC)) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Oil temperature must be above Vogel offset C_v = %f K, got %f",
                      setup.vogelC, oilTemperature);
        throw std::invalid_argument(buf);
    }
    return setup.vogelA * std::exp(setup.vogelB / (oilTemperature - setup.vogelC));
}

OilSystemPower calculateOilSystemPower(const thermodynamics::FrictionSetup& setup,
                                       double viscosity, double rpm) {
    OilSystemPower out;
    const auto& p = setup.pump;
    // The floor limits the leakage term, which grows as the oil thins, and keeps a zero viscosity
    // out of the division.
    const double mu = std::max(viscosity, 0.001);
    // Pump revolutions per second times displacement, with 1e-6 converting cubic centimetres to
    // cubic metres. At ratio 1, 3000 rpm and 20 cc this is 0.001 m^3/s.
    const double theoreticalFlow = p.driveRatio * rpm / 60.0 * p.displacementCc * 1e-6;

    const auto delivered = [&](double pressure) {
        const double eta = std::min(0.98, std::max(0.5, p.volumetricEfficiency0 -
                                                            p.leakageCoeff * pressure / mu));
        return eta * theoreticalFlow;
    };
    // Opens linearly between the two pressures: halfway between them, half of reliefFlowMax
    // passes. The end tests also keep equal crack and full-open pressures from reaching the
    // division.
    const auto bypass = [&](double pressure) {
        if (pressure <= p.reliefCrackPressure) return 0.0;
        if (pressure >= p.reliefFullOpenPressure) return p.reliefFlowMax;
        return p.reliefFlowMax * (pressure - p.reliefCrackPressure) /
               (p.reliefFullOpenPressure - p.reliefCrackPressure);
    };
    // Positive when the pressure is above the one the net flow can sustain.
    const auto residual = [&](double pressure) {
        return pressure - std::max(delivered(pressure) - bypass(pressure), 0.0) *
                              p.systemResistance;
    };

    double lo = 0.0;
    // Uses the efficiency cap of 0.98 from delivered. At standstill the bound is zero, the search
    // is skipped and the pressure comes out as 0.
    double hi = std::max(0.98 * theoreticalFlow * p.systemResistance, 0.0);
    if (hi > 0.0 && std::isfinite(hi)) {
        // Stops once the bracket is narrow relative to its upper end. Thirty halvings shrink it
        // about a billionfold; the count of 200 bounds the loop regardless.
        for (int i = 0; i < 200 && hi - lo > 1e-9 * hi; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (residual(mid) > 0.0) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
    }
    const double pressure = 0.5 * (lo + hi);
    out.pressure = pressure;
    out.pumpFlow = delivered(pressure);
    out.reliefFlow = bypass(pressure);
    const double netFlow = out.pumpFlow - out.reliefFlow;
    // Net flow times resistance is the gallery pressure, but it is multiplied by the whole pump
    // flow, so oil sent through the relief valve costs power too.
    out.pumpPower = std::max(netFlow, 0.0) * p.systemResistance * out.pumpFlow /
                    p.mechanicalEfficiency;
    // Otherwise windage stays at its initial zero. It grows with the cube of speed, so doubling
    // the rpm gives eight times the loss.
    if (setup.drySump == 0) {
        const double omega = 2.0 * std::numbers::pi * rpm / 60.0;
        out.windagePower = setup.windageCoeff * omega * omega * omega;
    }
    return out;
}

}  // namespace velmok::core::engine::mechanical
