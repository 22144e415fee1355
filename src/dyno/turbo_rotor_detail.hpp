#pragma once

#include "dyno/forced_induction_runtime.hpp"

// The turbocharger's rotor at one shaft speed and gate position (compressor,
// turbine, wastegate and the compressor's match to the engine), shared by the
// steady match and the transient spool between their source files.
namespace velmok::dyno::turbo_detail {

struct CompressorState {
    double pressureRatio = 1.0;
    double efficiency = 0.6;
    int surgeState = 3;
    // Work the wheel puts into each kilogram of air where it runs choked
    // without a map (J/kg), 0 elsewhere: the pressure ratio then says nothing
    // of it.
    double chokedWork_JperKg = 0.0;
};

// Exhaust mass per mass of air: the air and the fuel burned in it, or the air
// alone while the fuel is cut.
inline double exhaustPerAir(const BoostInputs& in) { return in.fuelled ? 1.0 + 1.0 / in.stoichiometricAfr : 1.0; }

// Compressor at a shaft speed (rpm) and air flow through one turbocharger.
CompressorState compressorAt(const forced_induction::Turbocharger& tc, double shaftRpm, double mC, double pAmb,
                             double tAmb);

double bearingLoss(const forced_induction::Turbocharger& tc, double shaftRpm);
double compressorPower(double pr, double efficiency, double mC, double tAmb);
double compressorPower(const CompressorState& c, double mC, double tAmb);
double outletTemperature(double pr, double efficiency, double tAmb);
double outletTemperature(const CompressorState& c, double tAmb);

// Shares the same engine point between the steady and the transient model.
struct TurboPoint {
    const forced_induction::Turbocharger& tc;
    const forced_induction::TurbineModel& turbine;  // efficiency
    double nozzleArea;                              // effective turbine nozzle area
    const forced_induction::IntercoolerModel* ic;
    const BoostInputs& in;
    double exhaustTemperature_K;
    BoostWorkCounters* counters;

    double n() const { return static_cast<double>(tc.numTurbos); }
    double gateArea(double position) const;
    double pulseFactor() const;
    // Engine air flow (whole engine) at a boost and compressor state.
    double airFlow(double boost, const CompressorState& c) const;
    double airFlow(double boost, double pr, double efficiency) const {
        return airFlow(boost, CompressorState{pr, efficiency, 0, 0.0});
    }
    // Power of the turbine at upstream pressure p, with only the nozzle's flow expanding in it.
    double turbinePowerAt(double p, double shaftRpm) const;
};

struct TurbineState {
    double exhaustPressure_Pa = 0.0;
    double turbineFlow_kgps = 0.0;
    double efficiency = 0.0;
    double power_W = 0.0;
};

// Exhaust flow shared by the turbine nozzle and the open wastegate: both see
// the same upstream pressure, so the flow splits by effective area.
TurbineState turbineAt(const TurboPoint& pt, double mExh, double position, double shaftRpm);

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

// Root of a surplus f with f(0) = atZero > 0 that falls as its argument grows:
// the bracket starts at atZero and doubles (at most eight times) until f turns,
// then regula falsi; the last bracket's end where it never turns.
template <typename F>
double rootFromZero(F f, double atZero, double relativeTolerance) {
    double hi = atZero;
    double atHi = f(hi);
    for (int i = 0; i < 8 && atHi > 0.0; ++i) {
        hi *= 2.0;
        atHi = f(hi);
    }
    return atHi > 0.0 ? hi : falsePosition(f, 0.0, atZero, hi, atHi, relativeTolerance * hi);
}

// Gate position at which the turbine delivers `powerNeeded` at this shaft
// speed: 0 when even the closed gate leaves it short, 1 when even the open
// gate leaves it a surplus.
double balancingGatePosition(const TurboPoint& pt, double mExh, double shaftRpm, double powerNeeded);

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
              double tolerance = 1e-10);

// Shaft speed at which the compressor, matched to the engine, delivers `boost`;
// the speed limit when it cannot deliver it below that. `flowOut`, when given,
// receives the flow (per turbocharger) the engine swallows there.
double speedForBoost(const TurboPoint& pt, double boost, double* flowOut = nullptr);

// Shaft speed at which the gate or vanes start to hold `held`, the boost they
// hold of `aim` (less where the compressor at its speed limit cannot give it).
double holdingSpeed(const TurboPoint& pt, double aim, double held, double* flowOut);

double turbineNozzleAreaOf(const forced_induction::TurbineModel& m);

// Gauge boost the wastegate aims at; negative when there is no gate that can open.
double wastegateAim(const forced_induction::Turbocharger& tc, const BoostInputs& in);

// Gauge boost the variable-geometry vanes aim at: the ECU's target, or without
// one the boost the spring figure names. Negative for a fixed housing.
double vaneAim(const forced_induction::Turbocharger& tc, const BoostInputs& in);

// The vanes' A/R at a position from 0 (closed: the narrowest nozzle, the most
// turbine power) to 1 (fully open: the widest).
double vaneArRatio(const forced_induction::Turbocharger& tc, double position);

// The same point with the turbine nozzle at another A/R.
TurboPoint withArRatio(const TurboPoint& pt, double arRatio);

// Vane position at which the turbine delivers `powerNeeded` at this shaft
// speed: 0 when even closed vanes leave it short, 1 when even fully open vanes
// leave it a surplus.
double balancingVanePosition(const TurboPoint& pt, double mExh, double shaftRpm, double powerNeeded);

// Boost the wastegate holds: the target, or less where the compressor at the
// rotor's speed limit cannot deliver it (the gate then keeps the rotor from
// overspeeding). Negative without a wastegate.
double heldBoost(const TurboPoint& pt, double target);

// The charge behind the compressor and the cooler, with the turbine's back pressure.
ChargeState chargeOf(const forced_induction::IntercoolerModel* ic, const BoostInputs& in, double boost,
                     double outletTemperature, double airFlow, double exhaustPressure);

}  // namespace velmok::dyno::turbo_detail
