#include "dyno/forced_induction_runtime.hpp"
#include "dyno/turbo_rotor_detail.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmok::dyno {

namespace turbo_detail {

double speedForBoost(const TurboPoint& pt, double boost, double* flowOut) {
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

}  // namespace turbo_detail

using namespace turbo_detail;

namespace {

using forced_induction::IntercoolerModel;
using forced_induction::TurbineModel;
using forced_induction::Turbocharger;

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
    const double mExh = b.match.airFlow_kgps * exhaustPerAir(pt.in) / pt.n();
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

// Variable geometry: a rotor spooling up from rest with the vanes closed (the
// narrowest nozzle, as for spool-up). Where it reaches the speed at which the
// compressor delivers the aim, the vanes open to the A/R at which the turbine
// delivers what the compressor takes there; where even fully open vanes leave
// the turbine a surplus, the rotor goes on spooling with them fully open and
// the boost rises above the aim.
ChargeState steadyVaneMatch(const TurboPoint& pt, TurboReading* reading) {
    const Turbocharger& tc = pt.tc;
    const BoostInputs& in = pt.in;
    const double aim = vaneAim(tc, in);
    const double top = tc.maxSpeed_rpm;
    const TurboPoint closed = withArRatio(pt, vaneArRatio(tc, 0.0));
    const double held = heldBoost(closed, aim);
    double aimFlow = -1.0;
    const double aimSpeed = holdingSpeed(closed, aim, held, &aimFlow);
    const ShaftSample rest = restingSpeed(closed, 0.0, aimSpeed, 0.0, aimFlow);
    double speed = rest.speed;
    Balance b = rest.b;
    double position = 0.0;
    if (speed >= aimSpeed && b.netPower_W > 0.0) {
        const double mC = b.match.airFlow_kgps / pt.n();
        const double mExh = b.match.airFlow_kgps * exhaustPerAir(in) / pt.n();
        const double needed =
            compressorPower(b.match.compressor, mC, in.ambientTemperature_K) + bearingLoss(tc, speed);
        position = balancingVanePosition(closed, mExh, speed, needed);
        const TurboPoint at = withArRatio(pt, vaneArRatio(tc, position));
        if (position >= 1.0 && speed < top) {
            const ShaftSample open = restingSpeed(at, speed, top, 0.0);
            speed = open.speed;
            b = open.b;
        } else {
            b.turbine = turbineAt(at, mExh, 0.0, speed);
        }
    }
    const Match& m = b.match;
    if (reading) {
        *reading = {aim, m.boost_Pa, speed, position, tc.compressorMap == nullptr && m.compressor.surgeState == 2};
    }
    const double t2 = outletTemperature(m.compressor, in.ambientTemperature_K);
    return chargeOf(pt.ic, in, m.boost_Pa, t2, m.airFlow_kgps, b.turbine.exhaustPressure_Pa);
}

}  // namespace

ChargeState runSteadyTurboMatch(const Turbocharger& tc, const TurbineModel& nozzle, const IntercoolerModel* ic,
                                const BoostInputs& in, BoostWorkCounters* counters, TurboReading* reading) {
    const TurboPoint pt{tc, nozzle, turbineNozzleAreaOf(nozzle), ic, in, in.exhaustTemperature_K, counters};
    if (tc.variableGeometry) return steadyVaneMatch(pt, reading);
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
        // a speed line that stops rising (the simplified law above its nominal
        // speed, a wheel in choke) a faster rotor adds nothing, and the rest
        // speed then follows the aim without a leap to the limit.
        const double held = heldBoost(pt, aim);
        double aimFlow = -1.0;
        const double aimSpeed = holdingSpeed(pt, aim, held, &aimFlow);
        const ShaftSample rest = restingSpeed(pt, 0.0, aimSpeed, 0.0, aimFlow);
        speed = rest.speed;
        b = rest.b;
        if (speed >= aimSpeed && b.netPower_W > 0.0) {
            const double mC = b.match.airFlow_kgps / pt.n();
            const double mExh = b.match.airFlow_kgps * exhaustPerAir(in) / pt.n();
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

namespace turbo_detail {

// Shaft speed at which the gate or vanes start to hold `held`, the boost they
// hold below `aim`. Where the aim lies beyond the compressor at the speed
// limit, that is the least speed that gives the most it makes there, found
// undershooting by a slack so that a flat speed line is met at its start; a
// line still rising at the limit gives the limit itself.
double holdingSpeed(const TurboPoint& pt, double aim, double held, double* flowOut) {
    if (!(held < aim)) return speedForBoost(pt, aim, flowOut);
    const double speed = speedForBoost(pt, held - kHeldBoostSlack * pt.in.ambientPressure_Pa, flowOut);
    const double top = pt.tc.maxSpeed_rpm;
    return speed > top * (1.0 - kRestingResolution) ? top : speed;
}

}  // namespace turbo_detail

}  // namespace velmok::dyno
