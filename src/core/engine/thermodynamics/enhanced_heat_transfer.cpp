/*
 * Turns the gas state into heat flows towards the head, piston and liner, and follows how
 * temperatures respond to heat exchange. One function picks a correlation by the configured model
 * and returns three signed flows, positive from gas to wall. Another warms or cools a charge along
 * its port. The wall-node functions relax a wall temperature between gas and sink, with a time
 * constant proportional to the heat capacities that the last function estimates from engine size.
 * Nothing is stored between calls: the caller keeps each node temperature and passes it back in.
 */
#include "core/engine/thermodynamics/enhanced_heat_transfer.hpp"
#include "utils/physics/dry_air.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kR = utils::physics::dry_air::kGasConstant;
constexpr double kCpAir = 1005.0;

// Power law anchored at 300 K, as is the viscosity below: at 600 K it gives 0.026 * 2^0.75, about
// 0.044.
double gasConductivity(double t) { return 0.026 * std::pow(t / 300.0, 0.75); }
double gasViscosity(double t) { return 1.85e-5 * std::pow(t / 300.0, 0.67); }
}  // namespace

std::array<double, 3> computeEnhancedHeatTransfer(const HeatTransferStepInput& in,
                                                  const EnhancedHeatTransferConfig& cfg) {
    const double pistonArea = kPi * in.bore * in.bore / 4.0;
    const double linerArea = kPi * in.bore * in.pistonDistance;
    const double t = in.temperature;
    const double pBar = in.pressure / 1e5;
    // The order head, piston, liner is shared by area, wall and the returned array, so all three
    // must change together. The head counts as a flat disc of the bore.
    const std::array<double, 3> area{pistonArea, pistonArea, linerArea};
    const std::array<double, 3> wall{cfg.headWallTemperature, cfg.pistonWallTemperature,
                                     cfg.linerWallTemperature};
    std::array<double, 3> q{0.0, 0.0, 0.0};

    switch (cfg.model) {
        case EnhancedHeatTransferConfig::kWoschniBar: {
            const double w0 = 2.28 * in.meanPistonSpeed;
            double w = w0;
            const double dp = in.pressure - in.motoredPressure;
            if (in.combusting && dp > 0.0 && in.ivcPressure > 0.0 && in.ivcVolume > 0.0) {
                // Combustion raises the gas velocity in proportion to the pressure rise over the
                // motored cycle. The share scales this term, so a step in which the burn starts or
                // ends gets only part of it.
                w += std::clamp(in.combustionShare, 0.0, 1.0) * 0.00324 * in.sweptVolume * in.ivcTemperature /
                     (in.ivcVolume * in.ivcPressure / 1e5) * dp / 1e5;
            }
            const double base = cfg.coefficientC * std::pow(in.bore, -0.2) * std::pow(pBar, 0.8);
            const double tb = in.burnedZoneTemperature;
            const double tu = in.unburnedZoneTemperature;
            const double x = std::min(in.burnedFraction, 1.0);
            // With both zone temperatures known, each zone acts on the whole wall area weighted by
            // its burned or unburned fraction. Only the burned zone gets the combustion velocity;
            // before any charge has burned, the mean temperature is used instead.
            if (tb > 0.0 && tu > 0.0 && x > 0.0) {
                const double hb = base * std::pow(tb, -0.55) * std::pow(std::max(0.1, w), 0.8) * x;
                const double hu =
                    base * std::pow(tu, -0.55) * std::pow(std::max(0.1, w0), 0.8) * (1.0 - x);
                for (std::size_t i = 0; i < 3; ++i) {
                    q[i] = hb * area[i] * (tb - wall[i]) + hu * area[i] * (tu - wall[i]);
                }
            } else {
                const double h = base * std::pow(t, -0.55) * std::pow(std::max(0.1, w), 0.8);
                for (std::size_t i = 0; i < 3; ++i) q[i] = h * area[i] * (t - wall[i]);
            }
            break;
        }
        case EnhancedHeatTransferConfig::kHohenberg: {
            const double h = 130.0 * std::pow(1e6 * in.volume, -0.06) * std::pow(pBar, 0.8) *
                             std::pow(t, -0.4) * std::pow(in.meanPistonSpeed + 1.4, 0.8);
            for (std::size_t i = 0; i < 3; ++i) q[i] = h * area[i] * (t - wall[i]);
            break;
        }
        case EnhancedHeatTransferConfig::kConvective: {
            const double k = gasConductivity(t);
            const double mu = gasViscosity(t);
            // Density comes from the fixed reference pressure, so in this model the coefficient
            // varies with gas temperature but not with cylinder pressure.
            const double rho = cfg.referencePressure / (kR * t);
            const double re = std::max(1.0, rho * cfg.characteristicVelocity * cfg.characteristicLength / mu);
            const double h = k / cfg.characteristicLength * cfg.nusseltFactor * std::pow(re, cfg.reynoldsExponent);
            for (std::size_t i = 0; i < 3; ++i) {
                q[i] = h * area[i] * (t - wall[i]);
                if (cfg.radiationEnabled) {
                    const double tw = wall[i];
                    q[i] += cfg.radiationCoefficient * (t * t * t * t - tw * tw * tw * tw) * area[i];
                }
            }
            break;
        }
        default:
            break;
    }
    return q;
}

double portHeatedChargeTemperature(double t, double trappedMass, double rpm,
                                   const PortHeatTransferConfig& port) {
    // One charge per two revolutions: 0.0005 kg at 6000 rpm is 0.025 kg/s.
    const double massFlow = trappedMass * rpm / 120.0;
    // Written as negated comparisons so that NaN also returns the temperature unchanged.
    if (!(massFlow > 0.0) || !(t > 0.0)) return t;
    const double d = port.diameter;
    const double rho = 101325.0 / (kR * t);
    const double u = massFlow / (kPi * d * d / 4.0 * rho);
    const double mu = gasViscosity(t);
    const double k = gasConductivity(t);
    const double pr = kCpAir * mu / k;
    // Density cancels between velocity and Reynolds number unless the 0.1 floor on velocity
    // applies.
    const double re = std::max(0.1, u) * rho * d / mu;
    const double nu = 0.023 * std::pow(std::max(100.0, re), 0.8) * std::pow(pr, 0.4);
    const double h = nu * k / d;
    const double ntu = h * port.multiplier * (port.length * kPi * d) / (kCpAir * massFlow);
    // The charge closes a fraction 1 - exp(-ntu) of its gap to the wall: about 9.5 % for ntu =
    // 0.1. A colder wall cools it.
    return t + (1.0 - std::exp(-ntu)) * (port.wallTemperature - t);
}

double wallNodeTimeConstant(const WallNodeConfig& cfg) {
    const double g1 = 1.0 / std::max(1e-10, cfg.gasResistance);
    const double g2 = 1.0 / std::max(1e-10, cfg.sinkResistance);
    // Both paths drain the node in parallel, so their conductances add: 100 J/K behind two
    // resistances of 1 K/W gives 50 s.
    return std::max(0.0, cfg.heatCapacity) / (g1 + g2);
}

double updateWallNode(double node, double gas, double sink, const WallNodeConfig& cfg, double seconds,
                      double upperLimit) {
    const double r1 = cfg.gasResistance;
    const double r2 = cfg.sinkResistance;
    // Each temperature is weighted by the opposite resistance, so the easier path dominates: r1 =
    // 3, r2 = 1, gas 900 and sink 400 settle at 525.
    const double steady = (r1 + r2 > 0.0) ? (r2 * gas + r1 * sink) / (r1 + r2) : sink;
    const double tau = wallNodeTimeConstant(cfg);
    double t = node;
    if (seconds > 0.0) {
        // The exponential is exact for constant gas and sink, so a long step cannot overshoot.
        // Infinite time or zero capacity goes straight to the steady value.
        t = (tau > 0.0 && std::isfinite(seconds)) ? steady + (node - steady) * std::exp(-seconds / tau) : steady;
    }
    // Applies even when no time passes. The upper limit must be at least 300, as std::clamp
    // requires ordered bounds.
    return std::clamp(t, 300.0, upperLimit);
}

namespace {
// Specific heats at 300 K (Incropera and DeWitt, Fundamentals of Heat and Mass Transfer,
// Table A.1): pure aluminium, and Armco iron standing for the cast-iron liner.
constexpr double kAluminiumSpecificHeat = 903.0;  // J/(kg K)
constexpr double kIronSpecificHeat = 447.0;       // J/(kg K)
constexpr double kIronDensity = 7870.0;           // kg/m^3, same table
// Piston: a passenger-car petrol engine's light-alloy piston without its pin weighs
// 0.4-0.6 g/cm^3 times the bore cubed (MAHLE, Pistons and Engine Testing, main
// dimensions of pistons); the middle, 0.32 kg at 86 mm bore.
constexpr double kPistonMassPerBoreCubed = 500.0;  // kg/m^3
// Head: the cylinder's share of a bare aluminium four-valve head, about 6 kg per litre of
// swept volume (a 2.0 L four's head near 12 kg).
constexpr double kHeadMassPerSweptVolume = 6000.0;  // kg/m^3
// Liner: an iron sleeve 1.6 strokes long whose wall is 5 % of the bore:
// pi B (1.6 S) (0.05 B) = 0.32 times the swept volume of iron.
constexpr double kLinerIronPerSweptVolume = 0.32;
}  // namespace

void setWallHeatCapacities(ThermalNetworkConfig& network, double bore, double sweptVolume) {
    network.head.heatCapacity = kHeadMassPerSweptVolume * sweptVolume * kAluminiumSpecificHeat;
    network.piston.heatCapacity = kPistonMassPerBoreCubed * bore * bore * bore * kAluminiumSpecificHeat;
    network.liner.heatCapacity = kLinerIronPerSweptVolume * kIronDensity * sweptVolume * kIronSpecificHeat;
}

}  // namespace velmok::core::engine::thermodynamics
