// The charge the detailed cycle traps at intake-valve closing: the mixture law that
// sets its equivalence ratio and the heat its fuel releases, its gas properties, and the
// masses of air, recirculated exhaust, residual and fuel.

#include "core/engine/thermodynamics/detailed_cycle_charge.hpp"

#include <algorithm>
#include <cmath>

#include "core/engine/thermodynamics/enhanced_heat_transfer.hpp"

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kR = DetailedCycleSimulation::kGasConstant;
constexpr double kMaxResidual = 0.25;
constexpr double kMaxEgr = 0.5;
constexpr double kFullLoadLambda = DetailedCycleSimulation::kFullLoadLambda;
// A stoichiometric charge gives this much less than one at best-power mixture.
constexpr double kStoichiometricShortfall = 0.03;

// Heat a spark-ignition charge releases for work, per unit of its air, over that
// of the best-power mixture. Lean, all the fuel burns and the heat follows it.
// Rich, the oxygen is all used at stoichiometric; the surplus fuel's cooling and
// the cooler, less dissociated products still gain a little, up to best power,
// after which the unburned carbon monoxide and hydrogen outweigh it. A parabola
// through stoichiometric that peaks at best power with the shortfall above.
double mixtureHeatRatio(double phi) {
    constexpr double bestPhi = 1.0 / kFullLoadLambda;
    constexpr double curvature = kStoichiometricShortfall / ((bestPhi - 1.0) * (bestPhi - 1.0));
    constexpr double slope = 2.0 * curvature * (bestPhi - 1.0);
    const double x = phi - 1.0;
    const double released = phi <= 1.0 ? phi : 1.0 + slope * x - curvature * x * x;
    return std::max(released, 0.0) / (1.0 + kStoichiometricShortfall);
}
}  // namespace

TrappedCharge trapCharge(const CycleInputs& in, double phiGiven, bool hasResidualFraction,
                         double sweptVolume, double vIvc, const DetailedCycleConfig& cfg,
                         const systems::fuel::FuelProperties& fuel_) {
    const double rpm = in.rpm;
    const double load = in.load;
    const double intakePressure = in.intakePressure;
    const double intakeTemperature = in.intakeTemperature;
    const auto& enhanced = cfg.enhancedHeatTransfer;
    const bool useEnhanced = enhanced.model.enabled;
    const bool twoZone = cfg.twoZoneModel;
    TrappedCharge c;

    const double egr = std::clamp(cfg.egrFraction, 0.0, kMaxEgr);
    double f = 0.0;
    if (hasResidualFraction) {
        const double v = in.residualFraction;
        f = (v > 0.0) ? std::min(v, kMaxResidual) : 0.0;
    }
    double tIvc = intakeTemperature;
    if (in.hasResidualTemperature) tIvc = intakeTemperature * (1.0 - f) + in.residualTemperature * f;
    if (!(tIvc > 0.0) || !std::isfinite(tIvc)) tIvc = intakeTemperature;

    const double afr = fuel_.stoich_afr;
    const double lhv = fuel_.lower_heating_value_J_per_kg;
    double phi = 1.0;
    double lambdaFull = 1.0;   // lambda of the charge
    double efficiency = cfg.combustionEfficiency;
    if (cfg.diesel) {
        const double lam = (1.0 - load) * (3.0 - 1.0 / cfg.dieselFullLoadPhi) + 1.0 / cfg.dieselFullLoadPhi;
        lambdaFull = lam;
        phi = 1.0 / lam;
    } else {
        // One mixture law whether an ECU map or the full-load enrichment sets it.
        if (phiGiven > 0.0) {
            phi = phiGiven;
        } else if (load >= 1.0) {
            phi = 1.0 / kFullLoadLambda;
        }
        lambdaFull = 1.0 / phi;
        efficiency *= mixtureHeatRatio(phi) / phi;  // per unit of fuel
    }

    // The charge is fuel-air mixture and residual, turning into combustion products, not
    // air: its gas constant and heat capacity follow the burned fraction, with the lower
    // heat-capacity ratios that hold real cycles below the air-standard efficiency.
    UnburnedGasProperties& unburned = c.unburned;
    double unburnedR = kR;
    const bool mixtureProperties = cfg.variableGamma;
    if (twoZone || mixtureProperties) {
        // Recirculated exhaust is combustion products, as the residual is.
        const double products = f + (1.0 - f) * egr;
        if (fuel_.composition && fuel_.vapor_thermo) {
            unburned.init(phi, products, *fuel_.composition, *fuel_.vapor_thermo);
        } else {
            unburned.init(phi, products, ISOOCTANE_COMP, ISOOCTANE_THERMO);
        }
        unburnedR = unburned.gasConstant;
    }
    if (mixtureProperties) c.props.emplace(unburned);
    // The gas constant of the trapped charge: the mixture's own, or air's in the
    // air-standard case.
    const double chargeR = mixtureProperties ? unburnedR : kR;

    // Mass bookkeeping. Volumetric efficiency is by definition the fresh air inducted against
    // the displaced volume filled at intake density; the clearance volume holds residual gas,
    // which comes on top of the fresh air (residual fraction f of air and residual together).
    // The fuel goes with the air. Recirculated exhaust is part of the gas the
    // cylinder inducts: it takes the place of that share of the fresh air, and
    // of the fuel that air would burn.
    double inducted =
        intakePressure * in.volumetricEfficiency * sweptVolume / ((1.0 - f) * kR * intakeTemperature);
    double air = 0.0, residual = 0.0, fuel = 0.0, fuelHeat = 0.0, m = 0.0, pIvc = 0.0;
    auto charge = [&](double scale) {
        const double ind = inducted * scale;
        const double fresh = ind * (1.0 - f);
        air = fresh * (1.0 - egr);
        residual = ind * f;
        fuel = air / (afr * lambdaFull);
        fuelHeat = fuel * lhv * efficiency;
        m = fresh + residual + fuel;
        pIvc = m * chargeR * tIvc / vIvc;
    };
    charge(1.0);
    if (useEnhanced && enhanced.port.enabled && m > 0.0) {
        const double heated = portHeatedChargeTemperature(tIvc, m, rpm, enhanced.port);
        if (heated > 0.0 && std::isfinite(heated)) {
            const double scale = tIvc / heated;  // the warmer charge is less dense
            tIvc = heated;
            charge(scale);
        }
    }

    c.egr = egr;
    c.residualFraction = f;
    c.temperature = tIvc;
    c.pressure = pIvc;
    c.phi = phi;
    c.unburnedR = unburnedR;
    c.gasConstant = chargeR;
    c.mass = m;
    c.residualMass = residual;
    c.fuelMass = fuel;
    c.fuelHeat = fuelHeat;
    return c;
}

}  // namespace velmok::core::engine::thermodynamics
