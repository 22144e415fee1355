/*
 * Simulates pressure waves in the primary pipes of an exhaust header and turns them into back
 * pressure, scavenging and tuning figures. A call to analyze looks its arguments up in a
 * mutex-guarded memo and on a miss runs analyzeUncached, which checks the input, steps the pipes
 * through two cycles and summarises the second cycle's pressures together with the final state.
 * Points that cannot be simulated go to a steady estimate that shares the same loss and tuning
 * helpers. The pipes do not exchange waves: each sees the collector only through one reflection
 * coefficient, and they share the time step. Back pressure is built up in order: wave part first,
 * steady losses added, derived fractions last.
 */
#include "exhaust/exhaust_tuning_model.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "exhaust/exhaust_gas.hpp"
#include "utils/physics/dry_air.hpp"
#include "utils/logging/logging.hpp"
#include "utils/text/number_text.hpp"

namespace velmok::exhaust {

namespace {

using gas::kGasConstant;
// The speed of sound is sqrt(kGammaR * T): 1.33 * 300 = 399, so gas at 900 K gives about 599 m/s.
constexpr double kGammaR = gas::kGamma * gas::kGasConstant;
constexpr double kAtmosphere_Pa = 101325.0;
// A tenth of an atmosphere. Pressures written to the cells are held at or above it, so later
// pressure ratios do not divide by zero or go negative.
constexpr double kPressureFloor_Pa = 10132.5;
constexpr double kPulseCeiling_Pa = 1013250.0;
using gas::kIsentropicExponent;
// A wave crosses at most 0.8 of a cell per step, which keeps the traced-back characteristics at
// the pipe ends between two neighbouring cells.
constexpr double kCourant = 0.8;
constexpr int kCells = 20;
constexpr double kCycle_deg = 720.0;
// The first cycle fills the quiet pipes with waves; pressure means and peaks are gathered in the
// second.
constexpr double kCyclesSimulated = 2.0;
// Two cycles of explicit time steps at absurdly low speeds would take minutes;
// beyond this budget the untuned estimate stands in.
constexpr double kMaxSteps = 400000.0;
constexpr double kMinTemperature_K = 300.0;
constexpr double kMaxTemperature_K = 2500.0;
constexpr double kAirDensity = 101325.0 / (utils::physics::dry_air::kGasConstant * 300.0);
constexpr const char* kLogTag = "exhaust";
constexpr double kPi = std::numbers::pi;
// The exhaust event the valve source stands for: open 240 deg, from 50 deg
// before bottom centre to 10 deg after top centre, so its top centre falls
// 230 deg after the opening. The blow-down is the pulse's first 60 deg (its
// decay length); the overlap is taken as 30 deg before that top centre to the
// closing, the 40 deg a road cam's lobes share at the seat.
constexpr double kEventOpen_deg = 240.0;
constexpr double kBlowdownEnd_deg = 60.0;
constexpr double kOverlapStart_deg = 200.0;

using utils::sixDecimalText;

// A NaN passes through unchanged, because both comparisons with it are false.
double clampTemperature(double T) { return std::min(std::max(T, kMinTemperature_K), kMaxTemperature_K); }

// Mass flow (kg/s, >= 0) of an orifice of area A between two pressures,
// choked below the critical pressure ratio of gamma = 1.33.
double orificeFlow(double area, double pHigh, double pLow, double upstreamT) {
    // A shut valve or an unusable upstream state gives no flow, and the division below never sees
    // a zero pressure.
    if (area <= 0.0 || pHigh <= 0.0 || upstreamT <= 0.0) return 0.0;
    const double r = pLow / pHigh;
    // Reverse flow is not returned as a negative number; the caller swaps the two pressures and
    // negates the result.
    if (r >= 1.0) return 0.0;
    // With 200000 Pa upstream, lowering the downstream pressure below about 108073 Pa no longer
    // changes the flow.
    if (r <= gas::kCriticalPressureRatio) {
        // Choked: the factor is (2/(g+1))^((g+1)/(2(g-1))).
        return area * pHigh * std::sqrt(gas::kGamma / (kGasConstant * upstreamT)) * 0.5832427979515473;
    }
    // r^(2/g) - r^((g+1)/g) = s (s - r) with s = r^(1/g): one power, not two,
    // in the valve-end solve that calls this many times a step.
    const double s = std::pow(r, 1.0 / gas::kGamma);
    // 2.66 is 2 gamma and 99 is (gamma - 1) times the gas constant, 0.33 * 300. These and the
    // choked factor above are written out, so they must change together with kGamma and
    // kGasConstant.
    return area * pHigh * std::sqrt(2.66 / (99.0 * upstreamT) * (s * (s - r)));
}

// State of one slice of pipe: pressure (Pa), velocity (m/s, positive from valve to collector) and
// temperature (K).
struct Cell {
    double p, u, T;
};

// Passing this check also proves n >= 1, since an empty order is refused, and that each entry
// minus one is a valid cylinder index.
void checkFiringOrder(int n, const std::vector<std::int32_t>& firingOrder) {
    if (firingOrder.empty() || static_cast<long long>(firingOrder.size()) != n)
        throw std::invalid_argument("Firing order size must match numCylinders");
    for (std::int32_t c : firingOrder)
        if (c < 1 || c > n) throw std::invalid_argument("Invalid cylinder number in firing order");
}

// Losses that do not depend on the waves: muffler, secondary restriction and
// the quadratic restrictions.
void fillSteadyLosses(ExhaustTuningResult& res, double mdot, double rhoX, const RestrictionConfig& restriction,
                      const ExhaustTuningConfig& tuning) {
    // Both stay zero without forward flow, while the quadratic restriction losses below are still
    // computed.
    double muffler = 0.0;
    double secondary = 0.0;
    if (mdot > 0.0) {
        const double inletArea = kPi * std::pow(tuning.mufflerInletDiameter_m / 2.0, 2);
        const double v = mdot / (rhoX * inletArea);
        const double expansion = 1.0 - 1.0 / tuning.mufflerExpansionRatio;
        // The loss is counted in dynamic heads: half a head for the inlet plus one expansion loss
        // per chamber. Ratio 4 gives 0.75, so two chambers make 0.5 + 2 * 0.5625 = 1.625 heads.
        muffler = 0.5 * rhoX * v * v * (0.5 + tuning.mufflerChambers * expansion * expansion);
        if (tuning.hasSecondaryRestriction) {
            const double v2 = mdot / (rhoX * tuning.secondaryRestrictionArea_m2);
            // A loss factor of 1 means no loss; 2 gives rho v^2, which is two dynamic heads.
            secondary = (tuning.secondaryRestrictionLossFactor - 1.0) * rhoX * v2 * v2;
        }
    }
    double restrictionLoss = restriction.primaryLossCoefficient * mdot * mdot;
    // The secondary coefficient counts only when there are no muffler chambers, so it is never
    // added on top of a chamber loss.
    if (tuning.mufflerChambers <= 0) restrictionLoss += restriction.secondaryLossCoefficient * mdot * mdot;
    res.mufflerPressureDrop_Pa = muffler;
    res.secondaryPressureDrop_Pa = secondary;
    // Adds to what is already there, so a caller with a wave contribution must store it before
    // this call.
    res.backPressure_Pa += muffler + secondary + restrictionLoss;
}

// Figures that follow from the geometry and speed alone.
void fillTuningFigures(ExhaustTuningResult& res, double rpm, double aX, int n, double length_mm) {
    const double L = length_mm / 1000.0;
    // The quarter-wave speed of quarterWaveTunedRpm, with every primary on one collector.
    res.tunedRpm = 30.0 * aX / (std::max(n, 1) * L);
    // Each cylinder fires once in two revolutions: four cylinders at 6000 rpm give 200 Hz. At 600
    // m/s the quarter wave is then 750 mm, an 800 mm pipe has a ratio of 1.067 and its quality is
    // about 0.989.
    const double f = n * rpm / 120.0;
    const double quarterWave_mm = 1000.0 * aX / (4.0 * f);
    const double rt = length_mm / quarterWave_mm;
    // The curve is not continuous: at a ratio of 1.2 the inner branch gives 0.9, while just
    // outside it drops to about 0.5. The outer branch reaches zero at a ratio of 2.2. At zero rpm
    // the quarter wave is infinite, the ratio is 0 and the quality 0.1.
    const double q = (rt >= 0.8 && rt <= 1.2) ? 1.0 - 2.5 * (rt - 1.0) * (rt - 1.0) : 0.6 - 0.5 * std::abs(rt - 1.0);
    res.tuningQuality = std::max(0.0, q);
    // Falls linearly from 0.7 at standstill to 0.45 at 7000 rpm and stays there.
    res.collectorEfficiency = 0.7 - 0.25 * std::min(1.0, std::max(0.0, rpm / 7000.0));
}

// Must run after the last change to backPressure_Pa, because it copies and scales the total. A
// total of 20265 Pa, a fifth of an atmosphere, gives a fraction of 0.03.
void finishBackPressure(ExhaustTuningResult& res) {
    res.pumpingBackPressure_Pa = res.backPressure_Pa;
    res.backPressureFraction = std::min(std::max(0.15 * res.backPressure_Pa / kAtmosphere_Pa, 0.0), 0.5);
}

// A single NaN or infinity makes analyzeUncached discard the whole simulated result, so a new
// numeric field in the result belongs in these lists too.
bool allFinite(const ExhaustTuningResult& r) {
    const double v[] = {r.backPressure_Pa,       r.peakPressure_Pa,         r.veMultiplier,
                        r.scavengeTerm,          r.trappingFactor,          r.residualFraction,
                        r.waveScavenging,        r.mufflerPressureDrop_Pa,  r.secondaryPressureDrop_Pa,
                        r.backPressureFraction,  r.tunedRpm,                r.tuningQuality,
                        r.pumpingBackPressure_Pa, r.collectorEfficiency};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    for (const auto* v : {&r.peakPressurePerCylinder, &r.valveMeanPressurePerCylinder,
                          &r.valveBlowdownPressurePerCylinder, &r.valveOverlapPressurePerCylinder})
        for (double x : *v)
            if (!std::isfinite(x)) return false;
    return true;
}

// Quiet pipes: no wave benefit, atmospheric pressure at every collector end,
// the steady losses only. Non-finite parts are dropped.
ExhaustTuningResult untunedEstimate(double rpm, double mdot, double Tx, int n, const PrimaryTubeConfig& primary,
                                    const RestrictionConfig& restriction, const ExhaustTuningConfig& tuning) {
    // The volumetric efficiency, scavenging, trapping and residual figures keep the defaults of
    // the struct.
    ExhaustTuningResult res;
    res.peakPressure_Pa = kAtmosphere_Pa;
    res.peakPressurePerCylinder.assign(static_cast<std::size_t>(std::max(n, 0)), kAtmosphere_Pa);
    res.valveMeanPressurePerCylinder = res.peakPressurePerCylinder;
    res.valveBlowdownPressurePerCylinder = res.peakPressurePerCylinder;
    res.valveOverlapPressurePerCylinder = res.peakPressurePerCylinder;
    const double rhoX = kAtmosphere_Pa / (kGasConstant * Tx);
    // An operating point with a bad mass flow or temperature also lands here; the losses then stay
    // at zero.
    if (std::isfinite(mdot) && std::isfinite(rhoX) && rhoX > 0.0) fillSteadyLosses(res, mdot, rhoX, restriction, tuning);
    auto finiteOrZero = [](double& x) {
        if (!std::isfinite(x)) x = 0.0;
    };
    finiteOrZero(res.mufflerPressureDrop_Pa);
    finiteOrZero(res.secondaryPressureDrop_Pa);
    // The total is checked separately from its parts: if one of them overflowed, the total did too
    // and becomes zero, even where another part was finite.
    finiteOrZero(res.backPressure_Pa);
    fillTuningFigures(res, rpm, std::sqrt(kGammaR * Tx), n, primary.length_mm);
    finiteOrZero(res.tunedRpm);
    finiteOrZero(res.tuningQuality);
    finiteOrZero(res.collectorEfficiency);
    // Comes after the clean-up so that the pumping pressure and the fraction are derived from a
    // finite total.
    finishBackPressure(res);
    return res;
}

}  // namespace

// Four 800 mm primaries at 900 K give 30 * 599.2 / (4 * 0.8), about 5618 rpm. A count below one is
// taken as one.
double ExhaustTuningModel::quarterWaveTunedRpm(int primariesPerCollector, double length_mm, double temperature_K) {
    return 30.0 * std::sqrt(kGammaR * temperature_K) / (std::max(primariesPerCollector, 1) * length_mm / 1000.0);
}

double ExhaustTuningModel::junctionReflection(int numCylinders, double primaryDiameter_mm, double collectorDiameter_mm,
                                              double exhaustTemperature_K) {
    const double rhoX = kAtmosphere_Pa / (kGasConstant * exhaustTemperature_K);
    const double aX = std::sqrt(kGammaR * exhaustTemperature_K);
    const double Ap = kPi * std::pow(primaryDiameter_mm / 2000.0, 2);
    const double Ac = kPi * std::pow(collectorDiameter_mm / 2000.0, 2);
    // A pipe without area gets a huge impedance instead of a division by zero; a collector of zero
    // diameter then reflects ordinary primaries almost like a closed end, near +1.
    const double Zp = Ap > 0.0 ? rhoX * aX / Ap : 1e12;
    const double Zc = Ac > 0.0 ? rhoX * aX / Ac : 1e12;
    const double n = std::max(numCylinders, 1);
    const double den = Zc + Zp / n;
    // For real areas rho and a cancel, leaving (n Ap - Ac) / (n Ap + Ac), so temperature has no
    // effect. Four 44.5 mm pipes on a 76 mm collector give (7921 - 5776) / (7921 + 5776), about
    // 0.157.
    return den == 0.0 ? 0.0 : (Zc - Zp / n) / den;
}

ExhaustTuningResult ExhaustTuningModel::analyzeUncached(double rpm, double mdot, double Tx, int n,
                                                        const PrimaryTubeConfig& primary,
                                                        const CollectorConfig& collector,
                                                        const RestrictionConfig& restriction,
                                                        const std::vector<std::int32_t>& firingOrder,
                                                        const ExhaustTuningConfig& tuning) {
    using utils::logging::Level;
    using utils::logging::logMsg;
    // Must come first: the code below divides by n and indexes the phase table with entries of the
    // firing order.
    checkFiringOrder(n, firingOrder);
    const double L = primary.length_mm / 1000.0;
    const double D = primary.diameter_mm / 1000.0;
    // The negated form also refuses NaN, for which a plain <= 0 test would be false.
    if (!(L > 0.0 && D > 0.0) || !std::isfinite(L) || !std::isfinite(D))
        throw std::invalid_argument("Primary tube dimensions must be positive");

    if (!std::isfinite(rpm) || !std::isfinite(mdot) || !std::isfinite(Tx) || !(Tx > 0.0)) {
        logMsg(Level::WARN, kLogTag,
               "Exhaust tuning analysis got an invalid operating point (rpm " + sixDecimalText(rpm) + ", exhaust temperature " +
                   sixDecimalText(Tx) + " K, mass flow " + sixDecimalText(mdot) + " kg/s); using the untuned estimate");
        return untunedEstimate(rpm, mdot, Tx, n, primary, restriction, tuning);
    }
    // A standing engine sends no pulses.
    if (rpm <= 0.0) return untunedEstimate(rpm, mdot, Tx, n, primary, restriction, tuning);

    const double Ap = kPi * D * D / 4.0;
    const double dx = L / kCells;
    const double rhoX = kAtmosphere_Pa / (kGasConstant * Tx);
    const double aX = std::sqrt(kGammaR * Tx);
    // The crankshaft turns 6 * rpm degrees per second. An 800 mm pipe at 900 K and 6000 rpm moves
    // about 1.92 degrees a step and needs some 749 steps; the budget is exceeded below about 11
    // rpm.
    const double estimatedSteps = kCyclesSimulated * kCycle_deg / (kCourant * dx / aX * 6.0 * rpm);
    if (estimatedSteps > kMaxSteps) {
        logMsg(Level::WARN, kLogTag,
               "Exhaust tuning analysis at " + sixDecimalText(rpm) + " rpm needs more than " + sixDecimalText(kMaxSteps) +
                   " time steps for two engine cycles; using the untuned estimate");
        return untunedEstimate(rpm, mdot, Tx, n, primary, restriction, tuning);
    }

    const auto nc = static_cast<std::size_t>(n);
    // One flat array: cylinder j owns kCells entries from j * kCells, the first at its valve and
    // the last at the collector.
    std::vector<Cell> cells(nc * kCells, Cell{kAtmosphere_Pa, 0.0, Tx});
    std::vector<Cell> next(cells);
    std::vector<double> phase(nc, 0.0);
    // The place in the firing order sets the delay. For 1-3-4-2 cylinder 3 lags by 180 degrees,
    // cylinder 4 by 360 and cylinder 2 by 540.
    for (std::size_t k = 0; k < firingOrder.size(); ++k)
        phase.at(static_cast<std::size_t>(firingOrder[k] - 1)) = static_cast<double>(k) * kCycle_deg / n;

    const double R = junctionReflection(n, primary.diameter_mm, collector.diameter_mm, Tx);
    const double impedance = rhoX * aX;        // characteristic impedance rho a
    const double bulkModulus = rhoX * aX * aX;  // rho a^2
    const double pulsePerCylinder = mdot / std::max(n, 1);

    ExhaustTuningResult res;
    res.peakPressurePerCylinder.assign(nc, 0.0);
    double overallPeak = 0.0;
    // Sums of pressure times crank angle with the angles they cover. Steps vary in length, so a
    // plain average over steps would favour the short ones.
    std::vector<double> valveSum(nc, 0.0), blowdownSum(nc, 0.0), blowdownSpan(nc, 0.0), overlapSum(nc, 0.0),
        overlapSpan(nc, 0.0);
    double valveSpan = 0.0;
    double elapsed_deg = 0.0;
    const double total_deg = kCyclesSimulated * kCycle_deg;
    double steps = 0.0;
    bool finite = true;

    while (elapsed_deg < total_deg) {
        // Courant limit from the fastest wave anywhere in the header, now.
        double fastest = aX;
        for (const Cell& c : cells) fastest = std::max(fastest, std::abs(c.u) + std::sqrt(kGammaR * c.T));
        // The estimate above used the speed of sound in quiet gas, and strong pulses shorten the
        // steps, so the running count gets twice the budget before the run is abandoned.
        if (!std::isfinite(fastest) || fastest <= 0.0 || ++steps > 2.0 * kMaxSteps) {
            finite = false;
            break;
        }
        const double dt = kCourant * dx / fastest;
        const double dtheta = dt * 6.0 * rpm;
        const double theta = std::fmod(elapsed_deg, kCycle_deg);
        // Decided at the start of the step, so the step that crosses 720 degrees still belongs to
        // the first cycle.
        const bool secondCycle = elapsed_deg >= kCycle_deg;

        for (std::size_t j = 0; j < nc; ++j) {
            const Cell* c = &cells[j * kCells];
            Cell* o = &next[j * kCells];

            // Blow-down source of this cylinder's exhaust valve.
            const double thetaE = std::fmod(490.0 + phase[j], kCycle_deg);
            // Angle since this valve opened. Adding two cycles keeps the fmod argument positive:
            // theta 5 with opening at 490 gives 955, hence 235, and the valve is still open.
            const double phi = std::fmod(theta - thetaE + 1440.0, kCycle_deg);
            double pv = kAtmosphere_Pa;
            double Av = 0.0;
            if (phi >= 0.0 && phi <= kEventOpen_deg) {
                // 303975 Pa is three atmospheres, so 0.03 kg/s per cylinder starts the pulse at
                // 405300 Pa, decaying to about 213150 Pa after 60 degrees. The ceiling takes over
                // above 0.09 kg/s.
                pv = std::min(kPulseCeiling_Pa, kAtmosphere_Pa + 303975.0 * (pulsePerCylinder / 0.03) * std::exp(-phi / 60.0));
                pv = std::max(pv, kPressureFloor_Pa);
                // The opening follows a half sine that peaks at half the pipe area 120 degrees
                // after opening.
                Av = 0.5 * Ap * std::sin(kPi * phi / kEventOpen_deg);
            }

            // Interior: Lax-Friedrichs on the acoustic equations, linearised
            // about the undisturbed gas. Coefficients taken from each cell's
            // own state make the scheme nonlinear, and strong pulses then grow
            // without bound; frozen ones keep it linear and stable.
            for (int k = 1; k < kCells - 1; ++k) {
                const Cell& l = c[k - 1];
                const Cell& m = c[k];
                const Cell& r = c[k + 1];
                double p = 0.5 * (l.p + r.p) - bulkModulus * dt * (r.u - l.u) / (2.0 * dx);
                const double u = 0.5 * (l.u + r.u) - dt * (r.p - l.p) / (2.0 * dx * rhoX);
                p = std::max(p, kPressureFloor_Pa);
                // An unchanged pressure leaves the temperature as it was (the
                // power of one is one), and skipping the power there saves a
                // good share of the run: gas the waves have not reached yet.
                const double T =
                    p == m.p ? clampTemperature(m.T)
                             : clampTemperature(m.T * std::pow(std::max(p / m.p, 0.1), kIsentropicExponent));
                o[k] = Cell{p, u, T};
            }

            // Valve end: the wave arriving from the pipe (left-going
            // characteristic, traced back to its foot) meets either a closed
            // valve, which reflects it fully, or the orifice flow.
            {
                const Cell& c0 = c[0];
                const Cell& c1 = c[1];
                const double z0 = impedance;
                // At most 0.8, because the step was sized with a speed no lower than aX; the foot
                // is therefore interpolated between cells 0 and 1, never extrapolated.
                const double courant = aX * dt / dx;
                const double pFoot = c0.p + courant * (c1.p - c0.p);
                const double uFoot = c0.u + courant * (c1.u - c0.u);
                // p - z u is carried unchanged along the left-going characteristic, so it ties the
                // new pressure and velocity at the valve together.
                const double wMinus = pFoot - z0 * uFoot;
                double p0;
                double u0;
                double T0 = c0.T;
                if (Av <= 0.0) {
                    u0 = 0.0;
                    p0 = std::max(kPressureFloor_Pa, wMinus);
                } else {
                    // Mass balance at the valve: rho A_p (p - w-) / z equals the
                    // orifice flow, which falls as p rises; bracket and solve.
                    auto imbalance = [&](double p) {
                        // Above the source pressure the flow reverses: pipe gas at the cell's own
                        // temperature goes back through the valve and counts as negative.
                        const double into = p < pv ? orificeFlow(Av, pv, p, Tx) : -orificeFlow(Av, p, pv, c0.T);
                        return rhoX * Ap * (p - wMinus) / z0 - into;
                    };
                    // The root lies between the two pressures: at pv the orifice flow vanishes, at
                    // w- the pipe flow does. The imbalance rises with p, so it is negative at the
                    // low end and positive at the high end.
                    double lo = std::max(kPressureFloor_Pa, std::min(pv, wMinus));
                    double hi = std::max(lo, std::max(pv, wMinus));
                    double fLo = imbalance(lo);
                    double fHi = imbalance(hi);
                    // No sign change inside the bracket, for example when both pressures are equal
                    // or the floor has cut the range: the nearer end is the answer.
                    if (fLo >= 0.0) {
                        p0 = lo;
                    } else if (fHi <= 0.0) {
                        p0 = hi;
                    } else {
                        // Illinois false position: converges in a handful of steps.
                        int side = 0;
                        p0 = lo;
                        for (int it = 0; it < 60 && hi - lo > 1e-6 * hi; ++it) {
                            p0 = (lo * fHi - hi * fLo) / (fHi - fLo);
                            const double f = imbalance(p0);
                            if (f == 0.0) break;
                            if (f < 0.0) {
                                lo = p0;
                                fLo = f;
                                // When the same end moves twice in a row, the residual kept at the
                                // other end is halved. Plain false position could leave that end
                                // stuck and creep towards the root.
                                if (side == -1) fHi /= 2.0;
                                side = -1;
                            } else {
                                hi = p0;
                                fHi = f;
                                if (side == 1) fLo /= 2.0;
                                side = 1;
                            }
                        }
                    }
                    u0 = (p0 - wMinus) / z0;
                    // While the valve is open the cell moves 5 percent of the way to the exhaust
                    // temperature each step: 700 K beside 900 K gas becomes 710 K.
                    T0 = clampTemperature(0.95 * c0.T + 0.05 * Tx);
                }
                o[0] = Cell{p0, u0, T0};
                if (secondCycle) {
                    // The whole-cycle mean includes the time the valve is shut; the windows below
                    // cover only the first 60 and the last 40 degrees of the event.
                    valveSum[j] += p0 * dtheta;
                    if (phi >= 0.0 && phi < kBlowdownEnd_deg) {
                        blowdownSum[j] += p0 * dtheta;
                        blowdownSpan[j] += dtheta;
                    } else if (phi >= kOverlapStart_deg && phi <= kEventOpen_deg) {
                        overlapSum[j] += p0 * dtheta;
                        overlapSpan[j] += dtheta;
                    }
                }
            }

            // Collector end: the arriving right-going wave is partly reflected
            // by the junction (coefficient R, |R| <= 1) and partly passed on.
            {
                const Cell& c19 = c[kCells - 1];
                const Cell& c18 = c[kCells - 2];
                const double z = impedance;
                const double courant = aX * dt / dx;
                const double pFoot = c19.p + courant * (c18.p - c19.p);
                const double uFoot = c19.u + courant * (c18.u - c19.u);
                // Strength of the right-going wave above atmospheric. In a pure right-going wave
                // the pressure rise equals z u, so half the sum returns exactly that rise.
                const double incoming = 0.5 * (pFoot + z * uFoot - kAtmosphere_Pa);
                // With R = 0.157 a 10000 Pa wave raises the end by about 11570 Pa. With R = -1 the
                // end stays at atmospheric pressure and the velocity doubles.
                const double p = std::max(kPressureFloor_Pa, kAtmosphere_Pa + (1.0 + R) * incoming);
                const double u = (1.0 - R) * incoming / z;
                // Temperature is carried over, so this cell keeps its starting value Tx for the
                // whole run.
                o[kCells - 1] = Cell{p, u, c19.T};
                if (secondCycle) {
                    // The reported peaks are those at the collector end, not at the valve.
                    res.peakPressurePerCylinder[j] = std::max(res.peakPressurePerCylinder[j], p);
                    overallPeak = std::max(overallPeak, p);
                }
            }
        }
        // Swapped only after every pipe has been advanced. Each cell of the new state is rewritten
        // in every step, so old contents do not leak through.
        cells.swap(next);
        if (secondCycle) valveSpan += dtheta;
        elapsed_deg += dtheta;
    }

    if (finite) {
        // Summary from the collector-end pressures at the end of the run.
        double sumEnd = 0.0, maxEnd = -INFINITY, minEnd = INFINITY, admittance = 0.0;
        for (std::size_t j = 0; j < nc; ++j) {
            const double pe = cells[j * kCells + kCells - 1].p;
            sumEnd += pe;
            maxEnd = std::max(maxEnd, pe);
            minEnd = std::min(minEnd, pe);
            admittance += Ap > 0.0 ? Ap / (rhoX * aX) : 1e-12;
        }
        const double meanEnd = sumEnd / n;
        const double spread = maxEnd - minEnd;
        // Primaries side by side add their admittances, so the inverse of the sum is their joint
        // impedance.
        const double Zpar = 1.0 / admittance;
        const double Ac = kPi * std::pow(collector.diameter_mm / 2000.0, 2);
        const double Zc = Ac > 0.0 ? rhoX * aX / Ac : 1e12;
        const double den = Zc + Zpar;
        const double Rp = den == 0.0 ? 0.0 : (Zc - Zpar) / den;
        const double us = std::min(std::max(meanEnd <= 1.0 ? spread : spread / meanEnd, 0.0), 1.0);
        const double kc = collector.collectorKind == 1 ? 1.15 : (collector.collectorKind == 3 ? 1.2 : 1.0);
        // A gain appears only if the collector is wider than all primaries together, which makes
        // Rp negative. Uneven end pressures shrink it: Rp = -0.2, kind 3 and spread 0.1 give 0.2 *
        // 0.05 * 1.2 * 0.9 = 0.0108.
        const double w = (den != 0.0 && Rp < 0.0) ? -Rp * 0.05 * kc * (1.0 - us) : 0.0;
        const double depression = kAtmosphere_Pa - meanEnd;
        double s = 0.0;
        if (depression > 0.0 && Ap > 0.0) {
            // Air swept in 30 crank degrees through a fifth of the pipe area,
            // relative to the mass of half a litre.
            s = std::sqrt(2.0 * depression / kAirDensity) * (0.2 * Ap) * (30.0 / (6.0 * rpm)) * kAirDensity /
                (0.0005 * kAirDensity);
            s = std::min(std::max(s, 0.0), 1.0);
        }
        res.peakPressure_Pa = overallPeak;
        // At very high speed a step can jump over a whole window; its span is then zero and
        // atmospheric pressure is reported.
        auto mean = [](double sum, double span) { return span > 0.0 ? sum / span : kAtmosphere_Pa; };
        res.valveMeanPressurePerCylinder.resize(nc);
        res.valveBlowdownPressurePerCylinder.resize(nc);
        res.valveOverlapPressurePerCylinder.resize(nc);
        for (std::size_t j = 0; j < nc; ++j) {
            res.valveMeanPressurePerCylinder[j] = mean(valveSum[j], valveSpan);
            res.valveBlowdownPressurePerCylinder[j] = mean(blowdownSum[j], blowdownSpan[j]);
            res.valveOverlapPressurePerCylinder[j] = mean(overlapSum[j], overlapSpan[j]);
        }
        res.waveScavenging = w;
        // Full scavenging, s = 1, adds 8 percent on top of the wave gain.
        res.veMultiplier = 1.0 + 0.08 * s + w;
        res.scavengeTerm = 0.02 + 0.00625 * s;
        res.trappingFactor = 1.0 - res.scavengeTerm;
        const double residual = 0.05 * (1.0 - s);
        // The residual falls from 0.05 at s = 0 and reaches its floor of 0.01 at s = 0.8.
        res.residualFraction = residual <= 0.01 ? 0.01 : residual;
        // A mean below atmospheric counts as no back pressure; its benefit is already in s. This
        // assignment must precede fillSteadyLosses, which adds to it.
        res.backPressure_Pa = std::max(0.0, meanEnd - kAtmosphere_Pa);
        fillSteadyLosses(res, mdot, rhoX, restriction, tuning);
        fillTuningFigures(res, rpm, aX, n, primary.length_mm);
        finishBackPressure(res);
        finite = allFinite(res);
    }
    // Shared exit for an abandoned run and for a summary that failed the check; the partly filled
    // result is dropped.
    if (!finite) {
        logMsg(Level::WARN, kLogTag,
               "Exhaust tuning analysis at " + sixDecimalText(rpm) + " rpm gave a non-finite result; using the untuned estimate");
        return untunedEstimate(rpm, mdot, Tx, n, primary, restriction, tuning);
    }
    return res;
}

ExhaustTuningResult ExhaustTuningModel::analyze(double rpm, double mdot, double Tx, int n,
                                                const PrimaryTubeConfig& primary, const CollectorConfig& collector,
                                                const RestrictionConfig& restriction,
                                                const std::vector<std::int32_t>& firingOrder,
                                                const ExhaustTuningConfig& tuning,
                                                const core::engine::airpath::ValveTrainSystem* /*valveTrain*/,
                                                double /*reservedA*/, double /*reservedB*/) const {
    // Every argument the analysis reads, bit for bit.
    std::vector<std::uint64_t> key;
    // Sixteen fixed words, then the firing order. Any further input that analyzeUncached starts to
    // read must be added here, or different configurations would share one entry.
    key.reserve(16 + firingOrder.size());
    // Comparing bit patterns keeps the map's ordering valid even for NaN, which would break it as
    // a double. In return 0.0 and -0.0 get separate entries, and speeds that differ in the last
    // bit do not match.
    auto put = [&key](double v) { key.push_back(std::bit_cast<std::uint64_t>(v)); };
    put(rpm);
    put(mdot);
    put(Tx);
    key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)));
    put(primary.length_mm);
    put(primary.diameter_mm);
    key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(collector.collectorKind)));
    put(collector.diameter_mm);
    put(restriction.primaryLossCoefficient);
    put(restriction.secondaryLossCoefficient);
    put(tuning.mufflerExpansionRatio);
    key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(tuning.mufflerChambers)));
    put(tuning.mufflerInletDiameter_m);
    put(tuning.secondaryRestrictionArea_m2);
    put(tuning.secondaryRestrictionLossFactor);
    key.push_back(tuning.hasSecondaryRestriction ? 1u : 0u);
    for (std::int32_t c : firingOrder) key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(c)));

    {
        std::lock_guard<std::mutex> lock(memoMutex_);
        const auto it = memo_.find(key);
        if (it != memo_.end()) return it->second;
    }
    // Runs without the lock, so a long simulation does not block other threads. Two threads
    // missing on the same point both simulate and both count, and emplace keeps the first entry.
    // If the arguments are refused, the exception leaves before anything is stored.
    ExhaustTuningResult res =
        analyzeUncached(rpm, mdot, Tx, n, primary, collector, restriction, firingOrder, tuning);
    std::lock_guard<std::mutex> lock(memoMutex_);
    ++analysesSimulated_;
    // A full memo is emptied entirely rather than evicting single entries. Callers hold copies, so
    // results already returned are unaffected.
    if (memo_.size() >= kMaxMemoEntries) memo_.clear();
    memo_.emplace(std::move(key), res);
    return res;
}

long ExhaustTuningModel::analysesSimulated() const {
    std::lock_guard<std::mutex> lock(memoMutex_);
    return analysesSimulated_;
}

std::size_t ExhaustTuningModel::memoSize() const {
    std::lock_guard<std::mutex> lock(memoMutex_);
    return memo_.size();
}

// Drops the stored results but leaves the count of simulated analyses running.
void ExhaustTuningModel::clearMemo() {
    std::lock_guard<std::mutex> lock(memoMutex_);
    memo_.clear();
}

}  // namespace velmok::exhaust
