#include "dyno/forced_induction_runtime.hpp"

#include "dyno/charge_air.hpp"

#include "dyno/displacement_blower.hpp"
#include "dyno/exhaust_back_pressure.hpp"
#include "dyno/impeller_blower.hpp"
#include "dyno/turbo_rotor_detail.hpp"
#include "exhaust/exhaust_gas.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::dyno {

namespace {

using forced_induction::CompressorMap;
using forced_induction::IntercoolerModel;
using forced_induction::SuperchargerModel;
using forced_induction::TurbineModel;
using forced_induction::Turbocharger;
using forced_induction::WastegateController;

using charge_air::density;
using charge_air::isentropicRise;
constexpr double kAirCp = charge_air::kCp;
constexpr double kExhaustCp = exhaust::gas::kCp;
constexpr double kExhaustR = exhaust::gas::kGasConstant;
constexpr double kExhaustGamma = exhaust::gas::kGamma;
constexpr double kAirIsentropicExponent = charge_air::kIsentropicExponent;
constexpr double kTurbineExpansionExponent = (kExhaustGamma - 1.0) / kExhaustGamma;
constexpr double kExhaustCriticalRatio = exhaust::gas::kCriticalPressureRatio;
constexpr double kTwoPi = 6.28318530718;
constexpr double kNoBoost_Pa = 100.0;
// A compressor without a map but with a rated flow: the share of that flow over which
// its speed line falls into choke, and the least pressure ratio it is taken to (the
// match settles well above it, where the engine swallows what the wheel passes).
constexpr double kChokeFlowBand = 0.05;
constexpr double kChokedPressureRatioFloor = 0.01;
constexpr double kTransientSubStep_s = 0.0025;

double engineAirFlow(double p, double t, const BoostInputs& in) {
    return density(p, t) * in.volumetricEfficiency * in.displacement_m3 * in.rpm / 120.0;
}

double coolerTemperature(const IntercoolerModel* ic, double t2, double tAmb) {
    return ic ? ic->outletTemperature(t2, tAmb) : t2;
}

double coolerPressure(const IntercoolerModel* ic, double p, double t, double m) {
    return ic ? ic->pressureAfterCore(p, t, m) : p;
}

ChargeState naturallyAspirated(const BoostInputs& in) {
    return {in.ambientPressure_Pa, in.ambientTemperature_K, 0.0, 0.0};
}

// Expansion work of exhaust gas through the turbine (W).
double turbinePower(double tExh, double pExh, double pAmb, double flow, double efficiency) {
    if (flow > 0.0 && pAmb < pExh && pExh > 0.0 && tExh > 0.0 && efficiency > 0.0) {
        return tExh * kExhaustCp * (1.0 - std::pow(pAmb / pExh, kTurbineExpansionExponent)) * flow *
               efficiency;
    }
    return 0.0;
}

}  // namespace

double exhaustPressureThroughNozzle(const TurbineModel& nozzle, double m, double tExh, double pAmb,
                                    BoostWorkCounters* counters) {
    const double area = turbineNozzleArea(nozzle.arRatio, nozzle.wheelDiameter_m, nozzle.trim,
                                          nozzle.dischargeCoefficient);
    long evaluations = 0;
    const double p = searchExhaustPressure(m, tExh, pAmb, area, &evaluations);
    if (counters) {
        ++counters->exhaustPressureSearches;
        counters->nozzleFlowEvaluations += evaluations;
    }
    return p;
}

double unmappedImpellerPressureRatio(double blowerRpm) { return forced_induction::impellerPressureRatio(blowerRpm); }

ChargeState runSupercharger(SuperchargerModel& sc, const IntercoolerModel* ic, const BoostInputs& in) {
    return sc.kind == 2 ? runImpellerBlower(sc, ic, in) : runDisplacementBlower(sc, ic, in);
}

namespace {

constexpr double kWastegateDischarge = 0.6;
constexpr double kChokedFlowFunction = 0.6726284075267153;  // sqrt(g) (2/(g+1))^((g+1)/(2(g-1)))

// Upstream pressure at which an orifice of effective area `area` passes `m`
// into ambient: exact to rounding (the flow rises monotonically with the
// pressure), so that the back pressure follows the flow smoothly.
double orificePressure(double m, double t, double pa, double area, BoostWorkCounters* counters) {
    if (counters) ++counters->exhaustPressureSearches;
    if (!(m > 0.0) || !(area > 0.0) || !(t > 0.0) || !(pa > 0.0)) return pa;
    const double k = area / std::sqrt(kExhaustR * t);
    const double chokedPressure = m / (k * kChokedFlowFunction);
    if (pa / chokedPressure <= kExhaustCriticalRatio) return chokedPressure;
    // Subsonic: Newton on the pressure inside a shrinking bracket.
    using namespace exhaust::gas;
    double lo = pa;
    double hi = pa / kExhaustCriticalRatio;
    double p = 0.5 * (lo + hi);
    for (int i = 0; i < 60; ++i) {
        const double r = pa / p;
        const double ra = std::pow(r, kTwoOverGamma);
        const double rb = std::pow(r, kGammaPlusOneOverGamma);
        const double psi = std::sqrt(std::max(kTwoGammaOverGammaMinusOne * (ra - rb), 0.0));
        if (counters) ++counters->nozzleFlowEvaluations;
        const double f = k * p * psi - m;
        if (f < 0.0) lo = p; else hi = p;
        if (f == 0.0 || hi - lo <= 1e-12 * hi) break;
        const double slope =
            psi > 0.0 ? k * (psi - kTwoGammaOverGammaMinusOne * (kTwoOverGamma * ra - kGammaPlusOneOverGamma * rb) /
                                       (2.0 * psi))
                      : 0.0;
        double next = slope > 0.0 ? p - f / slope : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::abs(next - p) <= 1e-12 * p) {
            p = next;
            break;
        }
        p = next;
    }
    return p;
}

}  // namespace

namespace turbo_detail {

double outletTemperature(double pr, double efficiency, double tAmb) {
    return (pr > 1.0 && efficiency > 0.0) ? (isentropicRise(pr) / efficiency + 1.0) * tAmb : tAmb;
}

double turbineNozzleAreaOf(const TurbineModel& m) {
    return turbineNozzleArea(m.arRatio, m.wheelDiameter_m, m.trim, m.dischargeCoefficient);
}

// Gauge boost the wastegate aims at. The gate is spring-loaded: it stays shut
// until the spring's pressure is reached, so boost control can hold boost
// above the spring but not below it, and the aim is the larger of the ECU's
// target and the spring. Negative when there is no gate that can open (a
// variable-geometry turbine, or a wastegate of no area): the gate is then shut.
double wastegateAim(const Turbocharger& tc, const BoostInputs& in) {
    if (!tc.fixedGeometry || !(tc.wastegateArea_m2 > 0.0)) return -1.0;
    return std::max({in.ecuBoostTarget_Pa.value_or(0.0), tc.wastegateSpring_Pa, 0.0});
}

double vaneAim(const Turbocharger& tc, const BoostInputs& in) {
    if (!tc.variableGeometry) return -1.0;
    return std::max(in.ecuBoostTarget_Pa.value_or(tc.wastegateSpring_Pa), 0.0);
}

double vaneArRatio(const Turbocharger& tc, double position) {
    const double closed = std::min(tc.vgtMinAR, tc.vgtMaxAR);
    const double open = std::max(tc.vgtMinAR, tc.vgtMaxAR);
    return closed + (open - closed) * std::clamp(position, 0.0, 1.0);
}

TurboPoint withArRatio(const TurboPoint& pt, double arRatio) {
    return TurboPoint{pt.tc,
                      pt.turbine,
                      turbineNozzleArea(arRatio, pt.turbine.wheelDiameter_m, pt.turbine.trim,
                                        pt.turbine.dischargeCoefficient),
                      pt.ic,
                      pt.in,
                      pt.exhaustTemperature_K,
                      pt.counters};
}

// Opening the vanes widens the nozzle the whole exhaust flow passes: the
// manifold pressure, and with it the expansion in the turbine, falls.
double balancingVanePosition(const TurboPoint& pt, double mExh, double shaftRpm, double powerNeeded) {
    if (!(mExh > 0.0)) return 0.0;
    auto surplus = [&](double position) {
        return turbineAt(withArRatio(pt, vaneArRatio(pt.tc, position)), mExh, 0.0, shaftRpm).power_W - powerNeeded;
    };
    const double closed = surplus(0.0);
    if (!(closed > 0.0)) return 0.0;
    const double open = surplus(1.0);
    if (open >= 0.0) return 1.0;
    return falsePosition(surplus, 0.0, closed, 1.0, open, 1e-9);
}

CompressorState compressorAt(const Turbocharger& tc, double shaftRpm, double mC, double pAmb, double tAmb) {
    CompressorState c;
    const CompressorMap* map = tc.compressorMap.get();
    if (map != nullptr) {
        const double corrected = charge_air::correctedSpeed(shaftRpm, tAmb);
        // Above the highest measured line the wheel follows its similarity laws
        // from that line: the flow at a like point grows with the speed and the
        // isentropic head with its square, at the same efficiency. Read flat, the
        // line would take no more work from a faster rotor, which then runs free
        // to its limit at a boost the map gives at the line's own speed.
        const double topLine = map->empty() ? corrected : map->lines().rbegin()->first;
        const double scale = topLine > 0.0 && corrected > topLine ? corrected / topLine : 1.0;
        const auto op = map->operatingPoint(charge_air::correctedFlow(mC, pAmb, tAmb) / scale,
                                            corrected / scale);
        c.pressureRatio = op.pressureRatio;
        if (scale > 1.0 && op.pressureRatio > 1.0) {
            c.pressureRatio =
                std::pow(1.0 + isentropicRise(op.pressureRatio) * scale * scale, 1.0 / kAirIsentropicExponent);
        }
        c.efficiency = op.efficiency > 0.0 ? op.efficiency : tc.compressorEfficiency;
        c.surgeState = op.state;
    } else {
        // The wheel's work on the air grows with the square of its tip speed,
        // so the isentropic head does (up to the ratio the compressor is rated
        // for at its nominal speed). A ratio linear in speed would make the
        // compressor absorb power at speeds where the turbine, far below its
        // best blade-speed ratio, returns almost none, and trap the rotor there.
        const double f = std::clamp(shaftRpm / tc.nominalSpeed_rpm, 0.0, 1.0);
        c.pressureRatio = std::pow(1.0 + isentropicRise(tc.maxPressureRatio) * f * f, 1.0 / kAirIsentropicExponent);
        c.efficiency = 0.55 + 0.2 * f;
        c.surgeState = 0;
        if (tc.maxCorrectedFlow_kgps > 0.0) {
            // Toward its rated flow the speed line falls as into choke: over the last
            // part of that flow its pressure ratio drops to nothing, so the wheel never
            // passes more whatever the engine asks, and a choked wheel throttles the charge.
            const double corrected = charge_air::correctedFlow(mC, pAmb, tAmb);
            const double share =
                std::clamp((1.0 - corrected / tc.maxCorrectedFlow_kgps) / kChokeFlowBand, 0.0, 1.0);
            if (share < 1.0) {
                // The wheel still does the work of its tip speed on every kilogram
                // (Euler's equation); choke only turns more of it into heat, so the
                // turbine has to supply it and the charge leaves as hot as off choke.
                c.chokedWork_JperKg = isentropicRise(c.pressureRatio) * kAirCp * tAmb / c.efficiency;
                c.pressureRatio = std::max(c.pressureRatio * share, kChokedPressureRatioFloor);
                c.surgeState = 2;
            }
        }
    }
    // The match looks for a boost of 0 or more; the compressor's work and the
    // charge's heating grow as 1/efficiency, held to what real wheels reach
    // from the edges of their maps to their best point.
    if (!(map == nullptr && c.surgeState == 2)) c.pressureRatio = std::max(c.pressureRatio, 1.0);
    c.efficiency = std::clamp(c.efficiency, 0.3, 0.85);
    return c;
}

double bearingLoss(const Turbocharger& tc, double shaftRpm) {
    const double omega = shaftRpm * kTwoPi / 60.0;
    return (tc.bearingWindageCoefficient * omega * omega + tc.bearingViscousCoefficient * omega) * omega;
}

double compressorPower(double pr, double efficiency, double mC, double tAmb) {
    return (mC > 0.0 && pr > 1.0) ? isentropicRise(pr) * kAirCp * tAmb * mC / efficiency : 0.0;
}

double compressorPower(const CompressorState& c, double mC, double tAmb) {
    if (c.chokedWork_JperKg > 0.0) return mC > 0.0 ? c.chokedWork_JperKg * mC : 0.0;
    return compressorPower(c.pressureRatio, c.efficiency, mC, tAmb);
}

double outletTemperature(const CompressorState& c, double tAmb) {
    if (c.chokedWork_JperKg > 0.0) return tAmb + c.chokedWork_JperKg / kAirCp;
    return outletTemperature(c.pressureRatio, c.efficiency, tAmb);
}

double TurboPoint::gateArea(double position) const {
    return tc.fixedGeometry ? std::clamp(position, 0.0, 1.0) * tc.wastegateArea_m2 * kWastegateDischarge : 0.0;
}

double TurboPoint::pulseFactor() const {
    if (!tc.twinScroll) return 1.0;
    const double x = (in.rpm - 2000.0) / 3000.0;
    return 1.0 + tc.twinScrollPulseFactor * std::exp(-x * x);
}

double TurboPoint::airFlow(double boost, const CompressorState& c) const {
    const double t2 = outletTemperature(c, in.ambientTemperature_K);
    return engineAirFlow(in.ambientPressure_Pa + boost, coolerTemperature(ic, t2, in.ambientTemperature_K), in);
}

double TurboPoint::turbinePowerAt(double p, double shaftRpm) const {
    const double pa = in.ambientPressure_Pa;
    const double t = exhaustTemperature_K;
    const double flow = turbineNozzleFlow(p, t, pa, nozzleArea);
    return turbinePower(t, p, pa, flow, turbine.calculateEfficiency(shaftRpm, t, p, pa)) * pulseFactor();
}

TurbineState turbineAt(const TurboPoint& pt, double mExh, double position, double shaftRpm) {
    TurbineState s;
    const double pa = pt.in.ambientPressure_Pa;
    const double t = pt.exhaustTemperature_K;
    const double gate = pt.gateArea(position);
    s.exhaustPressure_Pa = orificePressure(mExh, t, pa, pt.nozzleArea + gate, pt.counters);
    s.turbineFlow_kgps = (pt.nozzleArea + gate) > 0.0 ? mExh * pt.nozzleArea / (pt.nozzleArea + gate) : 0.0;
    s.efficiency = pt.turbine.calculateEfficiency(shaftRpm, t, s.exhaustPressure_Pa, pa);
    s.power_W = turbinePower(t, s.exhaustPressure_Pa, pa, s.turbineFlow_kgps, s.efficiency) * pt.pulseFactor();
    return s;
}

// Searched on the upstream pressure, where the turbine's power and the gate's share
// are both explicit.
double balancingGatePosition(const TurboPoint& pt, double mExh, double shaftRpm, double powerNeeded) {
    const double pa = pt.in.ambientPressure_Pa;
    const double t = pt.exhaustTemperature_K;
    const double fullGate = pt.gateArea(1.0);
    if (!(fullGate > 0.0) || !(mExh > 0.0)) return 0.0;
    double hi = orificePressure(mExh, t, pa, pt.nozzleArea, pt.counters);  // gate shut
    if (pt.turbinePowerAt(hi, shaftRpm) <= powerNeeded) return 0.0;
    double lo = orificePressure(mExh, t, pa, pt.nozzleArea + fullGate, pt.counters);  // gate open
    if (pt.turbinePowerAt(lo, shaftRpm) >= powerNeeded) return 1.0;
    // Surplus falls as the upstream pressure falls (more of the flow bypasses).
    auto shortfall = [&](double p) { return powerNeeded - pt.turbinePowerAt(p, shaftRpm); };
    const double p = falsePosition(shortfall, lo, shortfall(lo), hi, shortfall(hi), 1e-9 * hi);
    // What the nozzle does not pass goes through the gate.
    const double perArea = turbineNozzleFlow(p, t, pa, 1.0);
    const double gateFlow = mExh - perArea * pt.nozzleArea;
    return perArea > 0.0 ? std::clamp(gateFlow / (perArea * fullGate), 0.0, 1.0) : 1.0;
}

Match matchAt(const TurboPoint& pt, double shaftRpm, double below, double above, double tolerance) {
    const double pa = pt.in.ambientPressure_Pa;
    const double ta = pt.in.ambientTemperature_K;
    Match m;
    // Flow the engine swallows (per turbocharger) at the charge the line gives at `flow`.
    auto swallowed = [&](double flow, CompressorState& c) {
        c = compressorAt(pt.tc, shaftRpm, flow, pa, ta);
        return pt.airFlow((c.pressureRatio - 1.0) * pa, c) / pt.n();
    };
    auto surplus = [&](double f) {
        CompressorState probe;
        return swallowed(f, probe) - f;
    };
    CompressorState c;
    double flow = 0.0;
    bool bracketed = false;
    if (below > 0.0 && above > below) {
        const double atBelow = surplus(below);
        const double atAbove = atBelow > 0.0 ? surplus(above) : 1.0;
        if (!(atAbove > 0.0)) {
            flow = falsePosition(surplus, below, atBelow, above, atAbove, tolerance * above);
            swallowed(flow, c);
            bracketed = true;
        }
    }
    if (!bracketed) {
        const double atZero = swallowed(0.0, c);
        if (atZero > 0.0) {
            flow = rootFromZero(surplus, atZero, 1e-10);
            swallowed(flow, c);
        }
    }
    m.compressor = c;
    m.boost_Pa = (c.pressureRatio - 1.0) * pa;
    m.airFlow_kgps = pt.airFlow(m.boost_Pa, c);
    return m;
}

double heldBoost(const TurboPoint& pt, double target) {
    if (target < 0.0) return target;
    return std::min(target, matchAt(pt, pt.tc.maxSpeed_rpm).boost_Pa);
}

ChargeState chargeOf(const IntercoolerModel* ic, const BoostInputs& in, double boost, double outletTemperature,
                     double airFlow, double exhaustPressure) {
    // The charge passes the compressor and the cooler, and the exhaust the
    // turbine, whatever boost the rotor makes (below ambient behind a choked
    // compressor): a boost near zero is no reason to drop the turbine's back
    // pressure, and dropping it made the torque leap where the boost crosses zero.
    ChargeState out = naturallyAspirated(in);
    out.intakePressure_Pa = in.ambientPressure_Pa + boost;
    out.intakeTemperature_K = coolerTemperature(ic, outletTemperature, in.ambientTemperature_K);
    out.intakePressure_Pa = coolerPressure(ic, out.intakePressure_Pa, out.intakeTemperature_K, airFlow);
    out.exhaustBackPressure_Pa = exhaustPressure;
    return out;
}

}  // namespace turbo_detail

using namespace turbo_detail;

ChargeState runTransientTurbo(Turbocharger& tc, const TurbineModel& nozzle, const IntercoolerModel* ic,
                              const BoostInputs& in, double dt, BoostWorkCounters* counters, TurboReading* reading) {
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    const double n = static_cast<double>(tc.numTurbos);
    const double fuelFactor = exhaustPerAir(in);

    double tExh = in.exhaustTemperature_K;
    // Anti-lag burns fuel in the manifold off throttle to keep the shaft spinning.
    const bool antiLag = tc.antiLag && tc.alsThrottleThreshold > in.throttle && in.rpm > 1.5 * in.idleRpm;
    if (antiLag) tExh += tc.alsExhaustTempIncrease_K;
    const TurboPoint pt{tc, tc.turbine, turbineNozzleAreaOf(nozzle), ic, in, tExh, counters};
    auto exhaustFlowOf = [&](double airFlow) {
        return airFlow * fuelFactor * (antiLag ? tc.alsFuelMultiplier : 1.0) / n;
    };

    // Wastegate, or the vanes of a variable-geometry turbine: a feed-forward
    // position corrected by the controller on the boost error. The feed-forward
    // is the steady match's position at this engine point: the one at which the
    // turbine, at the shaft speed where the compressor gives the target, delivers
    // what the compressor and bearings take there. As that speed moves with the
    // engine and the target, the turbine also supplies (or gives up) the rotor's
    // change of kinetic energy, I w dw/dt, so that the rotor stops with a target
    // that stops climbing instead of running on past it, and follows one that
    // falls instead of lagging it.
    const bool vanes = tc.variableGeometry;
    const double aim = vanes ? vaneAim(tc, in) : wastegateAim(tc, in);
    const double target = heldBoost(pt, aim);
    double feedForward = 0.0;
    double settled = 0.0;
    if (aim >= 0.0) {
        double flowAtAim = 0.0;
        const double aimSpeed = holdingSpeed(pt, aim, target, &flowAtAim);
        const CompressorState atAim = compressorAt(tc, aimSpeed, flowAtAim, pAmb, tAmb);
        const double load = compressorPower(atAim, flowAtAim, tAmb) + bearingLoss(tc, aimSpeed);
        const double mExh = exhaustFlowOf(flowAtAim * n);
        auto balancing = [&](double powerNeeded) {
            return vanes ? balancingVanePosition(pt, mExh, aimSpeed, powerNeeded)
                         : balancingGatePosition(pt, mExh, aimSpeed, powerNeeded);
        };
        settled = balancing(load);
        feedForward = settled;
        // Only while the compressor can give the aim: where it cannot even at the
        // speed limit the gate holds what the limit gives, and the speed that gives
        // that is no target the rotor follows.
        const bool reachable = !(target < aim);
        if (reachable && tc.aimSpeed_rpm >= 0.0 && dt > 0.0) {
            const double omega = aimSpeed * kTwoPi / 60.0;
            const double spin = tc.rotorInertia_kgm2 * omega * (aimSpeed - tc.aimSpeed_rpm) * kTwoPi / 60.0 / dt;
            if (spin != 0.0) feedForward = balancing(std::max(load + spin, 0.0));
        }
        tc.aimSpeed_rpm = reachable ? aimSpeed : -1.0;
    }

    // Sub-steps. The charge follows the rotor: the manifold fills far faster
    // than the shaft spools, so at each step the compressor is matched to the
    // engine at the present shaft speed.
    const int steps = std::max(1, static_cast<int>(std::ceil(dt / kTransientSubStep_s)));
    const double h = dt / steps;
    double exhaustPressure = pAmb;
    double airFlow = 0.0;
    for (int s = 0; s < steps; ++s) {
        // The flow moves little in one sub-step: a bracket around the last one
        // saves most of the match's search.
        const double lastFlow = tc.airMassFlow_kgps;
        const Match m = matchAt(pt, tc.shaftSpeed, 0.99 * lastFlow, 1.01 * lastFlow);
        airFlow = m.airFlow_kgps;
        const double mC = airFlow / n;
        tc.surgeState = m.compressor.surgeState;
        tc.pressureRatio = m.compressor.pressureRatio;
        tc.compressorEfficiency = m.compressor.efficiency;
        tc.boostPressure_Pa = m.boost_Pa;

        // A gate that can open works on the boost it holds even where that lies
        // at or below ambient (a compressor choked at its speed limit).
        double position = 0.0;
        double command = 0.0;
        if (aim >= 0.0) {
            WastegateController& controller = tc.wastegateController;
            controller.lastTarget = target;
            // A cut takes the fuel's heat from the turbine: the boost falls, and the
            // rotor spools up again once the fuel returns, whatever the gate does.
            // The integral waits for the boost to be back at the target (within what
            // counts as no boost).
            if (!in.fuelled) {
                controller.integralHeld = true;
            } else if (controller.integralHeld && tc.boostPressure_Pa > target - kNoBoost_Pa) {
                controller.integralHeld = false;
            }
            const double error = (tc.boostPressure_Pa - target) / std::max(std::abs(target), kNoBoost_Pa);
            const double before = controller.lastOutput;
            command = h > 0.0 ? controller.step(error, feedForward, h) : before;
            position = vanes ? 0.0 : command;
        }
        tc.wastegatePosition = position;
        if (vanes) {
            // The actuator follows the command with a first-order lag of time
            // constant tau, taken exactly over the sub-step for the command it
            // holds through it: the vanes move at the actuator's pace whatever
            // the step.
            const double tau = tc.vgtTimeConstant_s;
            const double follow = tau > 0.0 ? -std::expm1(-h / tau) : 1.0;
            tc.vanePosition = std::clamp(tc.vanePosition + follow * (command - tc.vanePosition), 0.0, 1.0);
            tc.currentArRatio = vaneArRatio(tc, tc.vanePosition);
            tc.turbine.arRatio = tc.currentArRatio;
        }
        const TurboPoint at = vanes ? withArRatio(pt, tc.currentArRatio) : pt;

        const TurbineState turbine = turbineAt(at, exhaustFlowOf(airFlow), position, tc.shaftSpeed);
        exhaustPressure = turbine.exhaustPressure_Pa;
        tc.turbineEfficiency = turbine.efficiency;
        const double net = turbine.power_W - compressorPower(m.compressor, mC, tAmb) -
                           bearingLoss(tc, tc.shaftSpeed);

        // Shaft: net power changes the rotor's kinetic energy. Integrating the
        // energy (not torque = power / speed) keeps a rotor starting from rest
        // from gaining more energy than the turbine delivered.
        const double omega = tc.shaftSpeed * kTwoPi / 60.0;
        const double energy = 0.5 * tc.rotorInertia_kgm2 * omega * omega + net * h;
        const double omegaNew = energy > 0.0 ? std::sqrt(2.0 * energy / tc.rotorInertia_kgm2) : 0.0;
        tc.shaftSpeed = std::min(omegaNew * 60.0 / kTwoPi, tc.maxSpeed_rpm);

        tc.compressorOutletTemperature_K = outletTemperature(m.compressor, tAmb);
        tc.chargeTemperature_K = tc.intercoolerFitted ? (1.0 - tc.intercoolerEffectiveness) *
                                                                (tc.compressorOutletTemperature_K - tAmb) +
                                                            tAmb
                                                      : tc.compressorOutletTemperature_K;
        tc.airMassFlow_kgps = mC;
        tc.exhaustTemperature_K = tExh;
    }
    if (reading) {
        // The vanes' reading is where the engine point needs them settled, as in
        // the steady match: the actuator only approaches a fully open command,
        // and a command driven open by a passing overshoot says nothing of what
        // the vanes can hold.
        *reading = {aim, tc.boostPressure_Pa, tc.shaftSpeed, vanes ? settled : tc.wastegatePosition,
                    tc.compressorMap == nullptr && tc.surgeState == 2};
    }
    return chargeOf(ic, in, tc.boostPressure_Pa, tc.compressorOutletTemperature_K, airFlow, exhaustPressure);
}

}  // namespace velmok::dyno
