#include "dyno/forced_induction_runtime.hpp"

#include "dyno/exhaust_back_pressure.hpp"
#include "exhaust/exhaust_gas.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>

namespace velmok::dyno {

namespace {

using forced_induction::CompressorMap;
using forced_induction::IntercoolerModel;
using forced_induction::SuperchargerModel;
using forced_induction::TurbineModel;
using forced_induction::Turbocharger;

constexpr double kAirR = 287.058;
constexpr double kAirCp = 1005.0;
constexpr double kExhaustCp = exhaust::gas::kCp;
constexpr double kExhaustR = exhaust::gas::kGasConstant;
constexpr double kExhaustGamma = exhaust::gas::kGamma;
constexpr double kAirIsentropicExponent = 0.28571428571428564;   // (g-1)/g, g = 1.4
constexpr double kTurbineExpansionExponent = (kExhaustGamma - 1.0) / kExhaustGamma;
constexpr double kExhaustCriticalRatio = exhaust::gas::kCriticalPressureRatio;
constexpr double kStandardPressure = 101325.0;
constexpr double kStandardTemperature = 288.15;
constexpr double kTwoPi = 6.28318530718;
constexpr double kNoBoost_Pa = 100.0;
// A compressor without a map but with a rated flow: the share of that flow over which
// its speed line falls into choke, and the least pressure ratio it is taken to (the
// match settles well above it, where the engine swallows what the wheel passes).
constexpr double kChokeFlowBand = 0.05;
constexpr double kChokedPressureRatioFloor = 0.01;
constexpr double kTransientSubStep_s = 0.0025;
// Share of the ambient pressure by which the boost the gate holds below an
// unreachable aim is undershot when seeking the least speed that gives it, so
// that a flat speed line is met at its start.
constexpr double kHeldBoostSlack = 1e-6;
// The steady match's search for the first speed at which the rotor stops
// gaining energy, as fractions of the speed limit: the widest part holding a
// crossing that is solved by false position, and the resolution below which a
// dip of the net shaft power under zero may go unseen.
constexpr double kRestingBracket = 1.0 / 64.0;
constexpr double kRestingResolution = 1e-6;
// Relative tolerance of the compressor match in the samples of that search:
// those that split the range only show the sign of the net power and bound it
// over a part, those of the false position find the crossing, and the answer
// itself is matched to 1e-10.
constexpr double kSplitTolerance = 1e-4;
constexpr double kSampleTolerance = 1e-7;

// Isentropic temperature-rise factor of air for a pressure ratio.
double isentropicRise(double pr) { return std::pow(pr, kAirIsentropicExponent) - 1.0; }

double density(double p, double t) { return p / (kAirR * t); }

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

bool hasSpeedLines(const CompressorMap* map) { return map != nullptr && !map->lines().empty(); }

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

double unmappedImpellerPressureRatio(double blowerRpm) {
    return 1.0 + 1.5 * (blowerRpm / 60000.0) * (blowerRpm / 60000.0);
}

ChargeState runSupercharger(SuperchargerModel& sc, const IntercoolerModel* ic, const BoostInputs& in) {
    ChargeState out = naturallyAspirated(in);
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    const double rho0 = density(pAmb, tAmb);
    const double mAir = in.volumetricEfficiency * rho0 * in.displacement_m3 * in.rpm / 120.0;
    const double blowerRpm = in.rpm * sc.driveRatio;

    double pr = 1.0;
    double boost = 0.0;
    double eta = sc.adiabaticEfficiency;
    if (sc.kind == 2) {
        if (hasSpeedLines(sc.compressorMap.get())) {
            const double theta = tAmb / kStandardTemperature;
            const double nc = blowerRpm / std::sqrt(theta);
            const double wc = std::sqrt(theta) * mAir * kStandardPressure / pAmb;
            pr = sc.compressorMap->getPressureRatio(wc, nc);
            const double etaMap = sc.compressorMap->getEfficiency(wc, nc);
            if (etaMap > 0.0) {
                sc.adiabaticEfficiency = etaMap;
            }
            if (pr <= 1.0) {
                pr = 1.0;
            }
        } else {
            pr = std::min(unmappedImpellerPressureRatio(blowerRpm), kBlowerPressureRatioLimit);
        }
        sc.pressureRatio = pr;
        sc.massFlow_kgps = mAir;
        boost = (pr - 1.0) * pAmb;
        eta = sc.adiabaticEfficiency;
    } else {
        const bool useMap = !sc.efficiencyMap.empty();
        auto efficiencyAt = [&](double x) {
            const double e = useMap ? sc.efficiencyMap.lookup(x) : sc.adiabaticEfficiency;
            return std::clamp(e, kLeastLobeBlowerEfficiency, 1.0);
        };
        const double qBlower = sc.displacement_m3 * blowerRpm / 60.0 * sc.volumetricEfficiency;
        const double qEngine = mAir > 0.001 ? mAir / rho0 : qBlower;
        // A stopped engine and blower move nothing: no compression.
        const double ratio = (qBlower > 0.0 && qEngine > 0.0) ? qBlower / qEngine : 1.0;
        pr = std::max(ratio, 1.0);
        sc.pressureRatio = pr;
        for (int i = 0; i < 8; ++i) {
            const double prNew =
                std::clamp(ratio * (isentropicRise(pr) / efficiencyAt(pr) + 1.0), 1.0, kBlowerPressureRatioLimit);
            if (std::abs(prNew - pr) < 0.001) {
                break;
            }
            pr = 0.5 * (pr + prNew);
            sc.pressureRatio = pr;
        }
        pr = std::clamp(pr, 1.0, kBlowerPressureRatioLimit);
        sc.pressureRatio = pr;
        boost = (pr - 1.0) * pAmb;
        if (sc.bypassEnabled && boost > sc.bypassTarget_Pa) {
            boost = sc.bypassTarget_Pa;
            pr = boost / pAmb + 1.0;
            sc.pressureRatio = pr;
        }
        sc.massFlow_kgps = rho0 * pr * qEngine;
        eta = efficiencyAt(pr);
    }

    sc.boostPressure_Pa = boost;
    const double t2 = (isentropicRise(pr) / eta + 1.0) * tAmb;
    sc.outletTemperature_K = t2;
    sc.drivePower_W =
        std::max(isentropicRise(pr) * sc.massFlow_kgps * kAirCp * tAmb / (eta * sc.driveEfficiency), 0.0);

    if (boost > kNoBoost_Pa) {
        out.intakePressure_Pa = pAmb + boost;
        out.intakeTemperature_K = coolerTemperature(ic, t2, tAmb);
        out.intakePressure_Pa = coolerPressure(ic, out.intakePressure_Pa, out.intakeTemperature_K, mAir);
        out.driveTorque_Nm = in.rpm > 0.0 ? sc.drivePower_W / (in.rpm * kTwoPi / 60.0) : 0.0;
    }
    return out;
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

struct CompressorState {
    double pressureRatio = 1.0;
    double efficiency = 0.6;
    int surgeState = 3;
    // Work the wheel puts into each kilogram of air where it runs choked
    // without a map (J/kg), 0 elsewhere: the pressure ratio then says nothing
    // of it.
    double chokedWork_JperKg = 0.0;
};

// Compressor at a shaft speed (rpm) and air flow through one turbocharger.
CompressorState compressorAt(const Turbocharger& tc, double shaftRpm, double mC, double pAmb, double tAmb) {
    CompressorState c;
    const CompressorMap* map = tc.compressorMap.get();
    if (map != nullptr) {
        const double theta = tAmb / kStandardTemperature;
        const auto op = map->operatingPoint(std::sqrt(theta) * mC * kStandardPressure / pAmb,
                                            shaftRpm / std::sqrt(theta));
        c.pressureRatio = op.pressureRatio;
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
            const double theta = tAmb / kStandardTemperature;
            const double corrected = std::sqrt(theta) * mC * kStandardPressure / pAmb;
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

// Shares the same engine point between the steady and the transient model.
struct TurboPoint {
    const Turbocharger& tc;
    const TurbineModel& turbine;  // efficiency
    double nozzleArea;            // effective turbine nozzle area
    const IntercoolerModel* ic;
    const BoostInputs& in;
    double exhaustTemperature_K;
    BoostWorkCounters* counters;

    double n() const { return static_cast<double>(tc.numTurbos); }
    double gateArea(double position) const {
        return tc.fixedGeometry ? std::clamp(position, 0.0, 1.0) * tc.wastegateArea_m2 * kWastegateDischarge : 0.0;
    }
    double pulseFactor() const {
        if (!tc.twinScroll) return 1.0;
        const double x = (in.rpm - 2000.0) / 3000.0;
        return 1.0 + tc.twinScrollPulseFactor * std::exp(-x * x);
    }
    // Engine air flow (whole engine) at a boost and compressor state.
    double airFlow(double boost, const CompressorState& c) const {
        const double t2 = outletTemperature(c, in.ambientTemperature_K);
        return engineAirFlow(in.ambientPressure_Pa + boost, coolerTemperature(ic, t2, in.ambientTemperature_K), in);
    }
    double airFlow(double boost, double pr, double efficiency) const {
        return airFlow(boost, CompressorState{pr, efficiency, 0, 0.0});
    }
    // Power of the turbine at upstream pressure p, with only the nozzle's flow expanding in it.
    double turbinePowerAt(double p, double shaftRpm) const {
        const double pa = in.ambientPressure_Pa;
        const double t = exhaustTemperature_K;
        const double flow = turbineNozzleFlow(p, t, pa, nozzleArea);
        return turbinePower(t, p, pa, flow, turbine.calculateEfficiency(shaftRpm, t, p, pa)) * pulseFactor();
    }
};

struct TurbineState {
    double exhaustPressure_Pa = 0.0;
    double turbineFlow_kgps = 0.0;
    double efficiency = 0.0;
    double power_W = 0.0;
};

// Exhaust flow shared by the turbine nozzle and the open wastegate: both see
// the same upstream pressure, so the flow splits by effective area.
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

// Root of f on [lo, hi] with f(lo) > 0 >= f(hi) (regula falsi, Illinois).
template <typename F>
double falsePosition(F f, double lo, double flo, double hi, double fhi, double tolerance) {
    int side = 0;
    double x = hi;
    for (int i = 0; i < 60 && hi - lo > tolerance; ++i) {
        x = (flo - fhi) != 0.0 ? (lo * fhi - hi * flo) / (fhi - flo) : 0.5 * (lo + hi);
        if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
        const double fx = f(x);
        if (fx > 0.0) {
            lo = x;
            flo = fx;
            if (side == -1) fhi *= 0.5;
            side = -1;
        } else {
            hi = x;
            fhi = fx;
            if (side == 1) flo *= 0.5;
            side = 1;
        }
    }
    return x;
}

// Gate position at which the turbine delivers `powerNeeded` at this shaft
// speed: 0 when even the closed gate leaves it short, 1 when even the open
// gate leaves it a surplus. Searched on the upstream pressure, where the
// turbine's power and the gate's share are both explicit.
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

// The compressor and the engine matched at a shaft speed: the flow at which
// the speed line delivers the charge that makes the engine swallow that same
// flow. Along a speed line the pressure ratio falls as the flow rises, and the
// engine swallows less as the charge thins, so there is one match.
struct Match {
    CompressorState compressor;
    double boost_Pa = 0.0;
    double airFlow_kgps = 0.0;  // whole engine
};

// `below` and `above`, when given, are the matched flows (per turbocharger) at
// a lower and a higher shaft speed: the flow rises with the speed, so they
// usually bracket this one, which saves most of the search.
Match matchAt(const TurboPoint& pt, double shaftRpm, double below = -1.0, double above = -1.0,
              double tolerance = 1e-10) {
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
            double hi = atZero;
            double atHi = surplus(hi);
            for (int i = 0; i < 8 && atHi > 0.0; ++i) {
                hi *= 2.0;
                atHi = surplus(hi);
            }
            flow = atHi > 0.0 ? hi : falsePosition(surplus, 0.0, atZero, hi, atHi, 1e-10 * hi);
            swallowed(flow, c);
        }
    }
    m.compressor = c;
    m.boost_Pa = (c.pressureRatio - 1.0) * pa;
    m.airFlow_kgps = pt.airFlow(m.boost_Pa, c);
    return m;
}

// The turbocharger at a shaft speed and gate position with the compressor
// matched to the engine, and the net shaft power there.
struct Balance {
    Match match;
    TurbineState turbine;
    double netPower_W = 0.0;
};

Balance balanceAt(const TurboPoint& pt, double shaftRpm, double position, double below = -1.0,
                  double above = -1.0, double tolerance = 1e-10) {
    Balance b;
    b.match = matchAt(pt, shaftRpm, below, above, tolerance);
    const double mC = b.match.airFlow_kgps / pt.n();
    const double mExh = b.match.airFlow_kgps * (1.0 + 1.0 / pt.in.stoichiometricAfr) / pt.n();
    b.turbine = turbineAt(pt, mExh, position, shaftRpm);
    b.netPower_W = b.turbine.power_W - compressorPower(b.match.compressor, mC, pt.in.ambientTemperature_K) -
                   bearingLoss(pt.tc, shaftRpm);
    return b;
}

// The balance at one shaft speed with what bounds the net power near it.
struct ShaftSample {
    double speed = 0.0;
    Balance b;
    double load_W = 0.0;  // compressor and bearings
};

// `tolerance` is that of the compressor match's flow, relative: a sample that
// only has to show where the net power changes sign needs less than an answer.
ShaftSample sampleAt(const TurboPoint& pt, double speed, double position, const ShaftSample* below = nullptr,
                     const ShaftSample* above = nullptr, double tolerance = 1e-10) {
    const double n = pt.n();
    ShaftSample s{speed,
                  below && above ? balanceAt(pt, speed, position, below->b.match.airFlow_kgps / n,
                                             above->b.match.airFlow_kgps / n, tolerance)
                                 : balanceAt(pt, speed, position),
                  0.0};
    s.load_W = s.b.turbine.power_W - s.b.netPower_W;
    return s;
}

// A lower bound of the net shaft power between two speeds, valid where the
// engine's flow, the back pressure and the load rise with the shaft speed
// (checked at the ends; -infinity otherwise): the expansion power through the
// turbine then rises too, the load is largest at the upper end, and the
// turbine's efficiency, whose curve in blade-speed ratio is concave above its
// floor, is no lower than at the extreme ratios of the interval.
double netLowerBound(const TurboPoint& pt, const ShaftSample& a, const ShaftSample& b) {
    const TurbineState& ta = a.b.turbine;
    const TurbineState& tb = b.b.turbine;
    if (!(b.b.match.airFlow_kgps >= a.b.match.airFlow_kgps && tb.exhaustPressure_Pa >= ta.exhaustPressure_Pa &&
          b.load_W >= a.load_W) ||
        !(ta.efficiency > 0.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    const double pa = pt.in.ambientPressure_Pa;
    const double t = pt.exhaustTemperature_K;
    const double slowest = pt.turbine.calculateEfficiency(a.speed, t, tb.exhaustPressure_Pa, pa);
    const double fastest = pt.turbine.calculateEfficiency(b.speed, t, ta.exhaustPressure_Pa, pa);
    return ta.power_W / ta.efficiency * std::min(slowest, fastest) - std::max(a.load_W, b.load_W);
}

// Balance at the shaft speed in [from, to] at which a rotor spooling up from
// `from` with the gate at `position` stops gaining energy: the first speed at which the net
// shaft power is no longer positive, given that it gains at `from`; `to` when
// it still gains there. The net power can cross zero more than once (the
// turbine's efficiency rises with its blade speed while the compressor's load
// rises with the square of the speed), and the rotor stops at the first
// crossing, however narrow the dip between two speeds that both gain. So the
// range is split, lowest part first: a part whose upper end gains is passed
// only where its lower bound shows the net power positive all across it, and
// is split on otherwise, down to the search's resolution; the first part whose
// upper end does not gain holds the crossing, which false position finds once
// the part is no wider than the bracket.
ShaftSample restingSpeed(const TurboPoint& pt, double from, double to, double position, double flowAtTo = -1.0) {
    ShaftSample lo = sampleAt(pt, from, position);
    if (!(lo.b.netPower_W > 0.0) || !(to > from)) return lo;
    const double bracket = pt.tc.maxSpeed_rpm * kRestingBracket;
    const double finest = pt.tc.maxSpeed_rpm * kRestingResolution;
    // Upper ends of the parts still to be shown, the nearest last.
    std::array<ShaftSample, 24> pending;
    std::size_t count = 0;
    if (flowAtTo > 0.0) {
        ShaftSample end{to, balanceAt(pt, to, position, 0.999 * flowAtTo, 1.001 * flowAtTo), 0.0};
        end.load_W = end.b.turbine.power_W - end.b.netPower_W;
        pending[count++] = end;
    } else {
        pending[count++] = sampleAt(pt, to, position);
    }
    while (count > 0) {
        const ShaftSample& hi = pending[count - 1];
        const bool narrow = hi.speed - lo.speed <= finest || count == pending.size();
        if (hi.b.netPower_W > 0.0) {
            if (narrow || netLowerBound(pt, lo, hi) > 0.0) {
                lo = hi;
                --count;
                continue;
            }
        } else if (hi.speed - lo.speed <= bracket || count == pending.size()) {
            auto net = [&](double s) { return sampleAt(pt, s, position, &lo, &hi, kSampleTolerance).b.netPower_W; };
            return sampleAt(pt,
                            falsePosition(net, lo.speed, lo.b.netPower_W, hi.speed, hi.b.netPower_W,
                                          1e-7 * pt.tc.maxSpeed_rpm),
                            position, &lo, &hi);
        }
        pending[count] = sampleAt(pt, 0.5 * (lo.speed + hi.speed), position, &lo, &hi, kSplitTolerance);
        ++count;
    }
    return lo;
}

// Shaft speed at which the compressor, matched to the engine, delivers `boost`;
// the speed limit when it cannot deliver it below that.
double speedForBoost(const TurboPoint& pt, double boost, double* flowOut = nullptr) {
    const double pa = pt.in.ambientPressure_Pa;
    const double ta = pt.in.ambientTemperature_K;
    const double top = pt.tc.maxSpeed_rpm;
    const double pr = boost / pa + 1.0;
    CompressorState state{pr, 0.7, 0, 0.0};
    double speed = 0.0;
    // The engine's flow at that boost is fixed but for the charge temperature,
    // which needs the compressor's state at the point found: a few passes.
    auto settled = [&](const CompressorState& found) {
        const bool same = std::abs(found.efficiency - state.efficiency) < 1e-12 &&
                          std::abs(found.chokedWork_JperKg - state.chokedWork_JperKg) <= 1e-12 * found.chokedWork_JperKg;
        state.efficiency = found.efficiency;
        state.chokedWork_JperKg = found.chokedWork_JperKg;
        return same;
    };
    for (int pass = 0; pass < 6; ++pass) {
        const double flow = pt.airFlow(boost, state) / pt.n();
        auto shortfall = [&](double s) { return pr - compressorAt(pt.tc, s, flow, pa, ta).pressureRatio; };
        // After the first pass the speed moves little: try a bracket around it.
        if (pass > 0 && speed > 0.0 && speed < top) {
            const double lo = 0.995 * speed;
            const double hi = std::min(1.005 * speed, top);
            const double atLo = shortfall(lo);
            const double atHi = atLo > 0.0 ? shortfall(hi) : 1.0;
            if (!(atHi > 0.0)) {
                speed = falsePosition(shortfall, lo, atLo, hi, atHi, 1e-9 * top);
                if (settled(compressorAt(pt.tc, speed, flow, pa, ta))) break;
                continue;
            }
        }
        const double atRest = shortfall(0.0);
        const double atTop = shortfall(top);
        speed = !(atRest > 0.0) ? 0.0 : atTop > 0.0 ? top : falsePosition(shortfall, 0.0, atRest, top, atTop, 1e-9 * top);
        if (settled(compressorAt(pt.tc, speed, flow, pa, ta))) break;
    }
    // The flow (per turbocharger) the engine swallows there.
    if (flowOut) *flowOut = pt.airFlow(boost, state) / pt.n();
    return speed;
}

// Boost the wastegate holds: the target, or less where the compressor at the
// rotor's speed limit cannot deliver it (the gate then keeps the rotor from
// overspeeding). Negative without a wastegate.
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

}  // namespace

ChargeState runSteadyTurboMatch(const Turbocharger& tc, const TurbineModel& nozzle, const IntercoolerModel* ic,
                                const BoostInputs& in, BoostWorkCounters* counters, TurboReading* reading) {
    const TurboPoint pt{tc, nozzle, turbineNozzleAreaOf(nozzle), ic, in, in.exhaustTemperature_K, counters};
    const double aim = wastegateAim(tc, in);
    const double top = tc.maxSpeed_rpm;
    Balance b;
    double speed = 0.0;
    double position = 0.0;
    if (aim >= 0.0) {
        // A rotor spooling up from rest with the gate shut: does it reach the
        // speed at which the compressor delivers the aim? Then the gate opens.
        // Where the aim lies beyond the compressor at the speed limit, the gate
        // holds the most it gives there, at the least speed that gives it: on
        // a speed line that stops rising (a map's top line, the simplified law
        // above its nominal speed, a wheel in choke) a faster rotor adds nothing,
        // and the rest speed then follows the aim without a leap to the limit.
        const double held = heldBoost(pt, aim);
        double aimFlow = -1.0;
        const double aimSpeed =
            held < aim ? speedForBoost(pt, held - kHeldBoostSlack * pt.in.ambientPressure_Pa, &aimFlow)
                       : speedForBoost(pt, aim, &aimFlow);
        const ShaftSample rest = restingSpeed(pt, 0.0, aimSpeed, 0.0, aimFlow);
        speed = rest.speed;
        b = rest.b;
        if (speed >= aimSpeed && b.netPower_W > 0.0) {
            const double mC = b.match.airFlow_kgps / pt.n();
            const double mExh = b.match.airFlow_kgps * (1.0 + 1.0 / in.stoichiometricAfr) / pt.n();
            const double needed =
                compressorPower(b.match.compressor, mC, in.ambientTemperature_K) + bearingLoss(tc, speed);
            position = balancingGatePosition(pt, mExh, speed, needed);
            if (position >= 1.0 && speed < top) {
                // Even the open gate leaves the turbine a surplus: the boost rises above the aim.
                const ShaftSample open = restingSpeed(pt, speed, top, 1.0);
                speed = open.speed;
                b = open.b;
            } else {
                b.turbine = turbineAt(pt, mExh, position, speed);
            }
        }
    } else {
        const ShaftSample rest = restingSpeed(pt, 0.0, top, 0.0);
        speed = rest.speed;
        b = rest.b;
    }
    const Match& m = b.match;
    if (reading) {
        *reading = {aim, m.boost_Pa, speed, position, tc.compressorMap == nullptr && m.compressor.surgeState == 2};
    }
    const double t2 = outletTemperature(m.compressor, in.ambientTemperature_K);
    return chargeOf(ic, in, m.boost_Pa, t2, m.airFlow_kgps, b.turbine.exhaustPressure_Pa);
}
ChargeState runTransientTurbo(Turbocharger& tc, const TurbineModel& nozzle, const IntercoolerModel* ic,
                              const BoostInputs& in, double dt, BoostWorkCounters* counters, TurboReading* reading) {
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    const double n = static_cast<double>(tc.numTurbos);
    const double fuelFactor = 1.0 + 1.0 / in.stoichiometricAfr;

    double tExh = in.exhaustTemperature_K;
    // Anti-lag burns fuel in the manifold off throttle to keep the shaft spinning.
    const bool antiLag = tc.antiLag && tc.alsThrottleThreshold > in.throttle && in.rpm > 1.5 * in.idleRpm;
    if (antiLag) tExh += tc.alsExhaustTempIncrease_K;
    const TurboPoint pt{tc, tc.turbine, turbineNozzleAreaOf(nozzle), ic, in, tExh, counters};
    auto exhaustFlowOf = [&](double airFlow) {
        return airFlow * fuelFactor * (antiLag ? tc.alsFuelMultiplier : 1.0) / n;
    };

    // Wastegate: feed-forward to the position that balances the shaft at its
    // present speed with the compressor at the target, corrected by the
    // controller on the error.
    const double aim = wastegateAim(tc, in);
    const double target = heldBoost(pt, aim);
    auto feedForwardAt = [&](double shaftRpm, const CompressorState& now) {
        if (now.chokedWork_JperKg > 0.0) {
            // A choked wheel takes the work of its speed whatever pressure it makes.
            const CompressorState atTarget{target / pAmb + 1.0, now.efficiency, now.surgeState, now.chokedWork_JperKg};
            const double flow = pt.airFlow(target, atTarget);
            return balancingGatePosition(pt, exhaustFlowOf(flow), shaftRpm,
                                         compressorPower(atTarget, flow / n, tAmb) + bearingLoss(tc, shaftRpm));
        }
        const double prTarget = std::max(target, 0.0) / pAmb + 1.0;
        const double flowAtTarget = pt.airFlow(std::max(target, 0.0), prTarget, tc.compressorEfficiency);
        return balancingGatePosition(
            pt, exhaustFlowOf(flowAtTarget), shaftRpm,
            compressorPower(prTarget, tc.compressorEfficiency, flowAtTarget / n, tAmb) + bearingLoss(tc, shaftRpm));
    };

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
        if (aim >= 0.0) {
            tc.wastegateController.lastTarget = target;
            const double error = (tc.boostPressure_Pa - target) / std::max(std::abs(target), kNoBoost_Pa);
            position = h > 0.0 ? tc.wastegateController.step(error, feedForwardAt(tc.shaftSpeed, m.compressor), h)
                               : tc.wastegateController.lastOutput;
        }
        tc.wastegatePosition = position;

        if (tc.variableGeometry) {
            const double vgtTarget = tc.wastegateSpring_Pa > 0.0 ? tc.wastegateSpring_Pa : 100000.0;
            const double demand =
                std::clamp(0.5 - (vgtTarget - tc.boostPressure_Pa) / std::max(vgtTarget, 1.0), 0.0, 1.0);
            tc.vanePosition = std::clamp(
                tc.vanePosition + h / (tc.vgtTimeConstant_s + h) * (demand - tc.vanePosition), 0.0, 1.0);
            tc.currentArRatio = tc.vgtMinAR + (tc.vgtMaxAR - tc.vgtMinAR) * tc.vanePosition;
            tc.turbine.arRatio = tc.currentArRatio;
        }

        const TurbineState turbine = turbineAt(pt, exhaustFlowOf(airFlow), position, tc.shaftSpeed);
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
        *reading = {aim, tc.boostPressure_Pa, tc.shaftSpeed, tc.wastegatePosition,
                    tc.compressorMap == nullptr && tc.surgeState == 2};
    }
    return chargeOf(ic, in, tc.boostPressure_Pa, tc.compressorOutletTemperature_K, airFlow, exhaustPressure);
}

}  // namespace velmok::dyno
