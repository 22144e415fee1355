#include "dyno/displacement_blower.hpp"

#include "dyno/charge_air.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::dyno {

namespace {

using forced_induction::IntercoolerModel;
using forced_induction::SuperchargerModel;

using charge_air::isentropicRise;
constexpr double kAirR = charge_air::kGasConstant;
constexpr double kAirCp = charge_air::kCp;
constexpr double kTwoPi = 6.283185307179586;
// The least outlet-to-inlet pressure ratio searched: far below any blower the
// engine could still draw through.
constexpr double kLeastPressureRatio = 0.01;
constexpr int kBisections = 48;
constexpr int kCoreFlowIterations = 60;
constexpr double kCoreSettled_Pa = 1e-6;

// Peak adiabatic efficiencies as blower makers publish them (lobe blowers 50-60 %,
// twin-screw compressors, which compress internally before the outlet opens,
// 65-75 %; a lobe blower compresses only by backflow from the outlet).
constexpr double kLobeBlowerEfficiency = 0.55;
constexpr double kScrewBlowerEfficiency = 0.70;

struct Outlet {
    double t2 = 0.0;       // blower outlet temperature (K)
    double tMan = 0.0;     // after the cooler
    double pMan = 0.0;     // after the cooler
    double engineFlow = 0.0;  // kg/s the engine takes at that manifold state
};

}  // namespace

double displacementBlowerEfficiency(int kind) { return kind == 1 ? kScrewBlowerEfficiency : kLobeBlowerEfficiency; }

ChargeState runDisplacementBlower(SuperchargerModel& sc, const IntercoolerModel* ic, const BoostInputs& in) {
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    ChargeState out{pAmb, tAmb, 0.0, 0.0};
    const bool useMap = !sc.efficiencyMap.empty();
    const auto efficiencyAt = [&](double pr) {
        const double e = useMap ? sc.efficiencyMap.lookup(pr) : sc.adiabaticEfficiency;
        return std::clamp(e, kLeastLobeBlowerEfficiency, 1.0);
    };

    // The rotors deliver their swept volume of inlet air less what leaks back;
    // the engine draws its own swept volume of manifold air (two revolutions a cycle).
    const double delivered = charge_air::density(pAmb, tAmb) * sc.displacement_m3 * in.rpm * sc.driveRatio / 60.0 *
                             sc.volumetricEfficiency;
    const double drawn_m3ps = in.volumetricEfficiency * in.displacement_m3 * in.rpm / 120.0;
    sc.pressureRatio = 1.0;
    sc.boostPressure_Pa = 0.0;
    sc.outletTemperature_K = tAmb;
    sc.massFlow_kgps = 0.0;
    sc.drivePower_W = 0.0;
    if (!(delivered > 0.0) || !(drawn_m3ps > 0.0)) return out;  // a stopped engine and blower move nothing

    // Manifold state at an outlet pressure ratio with `flow` through the cooler.
    // Below the ambient the air only passes the rotors: no compression, no heat.
    const auto outletAt = [&](double pr, double flow) {
        Outlet o;
        o.t2 = pr > 1.0 ? tAmb * (1.0 + isentropicRise(pr) / efficiencyAt(pr)) : tAmb;
        o.tMan = ic ? ic->outletTemperature(o.t2, tAmb) : o.t2;
        o.pMan = ic ? ic->pressureAfterCore(pr * pAmb, o.tMan, flow) : pr * pAmb;
        o.engineFlow = drawn_m3ps * std::max(o.pMan, 0.0) / (kAirR * o.tMan);
        return o;
    };

    // The pressure at which the engine takes all the blower delivers: the
    // engine's draw rises with the pressure, so a bisection finds it.
    double lo = kLeastPressureRatio;
    double hi = kBlowerPressureRatioLimit;
    double pr = hi;
    if (outletAt(hi, delivered).engineFlow >= delivered) {
        for (int i = 0; i < kBisections; ++i) {
            const double mid = 0.5 * (lo + hi);
            (outletAt(mid, delivered).engineFlow < delivered ? lo : hi) = mid;
        }
        pr = 0.5 * (lo + hi);
    }
    // A bypass valve holds the boost at its target: the blower still moves all
    // it delivers, and what the engine does not take circulates back to the inlet.
    bool held = pr == hi;
    if (sc.bypassEnabled && (pr - 1.0) * pAmb > sc.bypassTarget_Pa) {
        pr = 1.0 + sc.bypassTarget_Pa / pAmb;
        held = true;
    }
    Outlet o = outletAt(pr, delivered);
    // Held below the balance, only the engine's share passes the cooler: the
    // core's loss and the flow it lets through settle together.
    for (int i = 0; held && i < kCoreFlowIterations; ++i) {
        const Outlet next = outletAt(pr, o.engineFlow);
        const bool settled = std::abs(next.pMan - o.pMan) <= kCoreSettled_Pa;
        o = next;
        if (settled) break;
    }

    sc.pressureRatio = pr;
    sc.boostPressure_Pa = (pr - 1.0) * pAmb;
    sc.outletTemperature_K = o.t2;
    sc.massFlow_kgps = delivered;
    // The shaft heats all the air the rotors move, by the outlet's rise.
    sc.drivePower_W = delivered * kAirCp * (o.t2 - tAmb) / sc.driveEfficiency;

    out.intakePressure_Pa = o.pMan;
    out.intakeTemperature_K = o.tMan;
    out.driveTorque_Nm = sc.drivePower_W / (in.rpm * kTwoPi / 60.0);
    return out;
}

}  // namespace velmok::dyno
