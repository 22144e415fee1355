#include "dyno/impeller_blower.hpp"

#include "dyno/charge_air.hpp"
#include "dyno/turbo_rotor_detail.hpp"

#include <algorithm>
#include <cmath>

namespace velmok::dyno {

namespace {

using forced_induction::IntercoolerModel;
using forced_induction::SuperchargerModel;

using charge_air::density;
using charge_air::isentropicRise;
constexpr double kAirCp = charge_air::kCp;
constexpr double kTwoPi = 6.28318530718;
constexpr double kNoBoost_Pa = 100.0;
// The least outlet-to-inlet pressure ratio a choked impeller is searched down to:
// far below any the engine could still draw through.
constexpr double kLeastPressureRatio = 0.01;
constexpr int kBisections = 48;
constexpr double kFlowTolerance = 1e-10;  // of the bracket's upper flow

// The speed line at a flow: pressure ratio and efficiency.
struct LinePoint {
    double pressureRatio = 1.0;
    double efficiency = 0.6;
};

// The charge the engine receives from a compressor outlet.
struct Manifold {
    double pressure_Pa = 0.0;
    double temperature_K = 0.0;
    double engineFlow = 0.0;  // kg/s the engine takes at that state
};

}  // namespace

ChargeState runImpellerBlower(SuperchargerModel& sc, const IntercoolerModel* ic, const BoostInputs& in) {
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    ChargeState out{pAmb, tAmb, 0.0, 0.0};
    const double blowerRpm = in.rpm * sc.driveRatio;
    // The engine draws its swept volume of manifold air, two revolutions a cycle.
    const double drawn_m3ps = in.volumetricEfficiency * in.displacement_m3 * in.rpm / 120.0;
    const auto* map = sc.compressorMap.get();
    const bool mapped = map != nullptr && !map->lines().empty();
    const double storedEfficiency = sc.adiabaticEfficiency;

    // A centrifugal impeller: its pressure ratio follows its speed, and on a
    // map also the flow it passes (corrected to the standard inlet).
    const auto lineAt = [&](double flow) {
        LinePoint p{1.0, storedEfficiency};
        if (mapped) {
            const double nc = charge_air::correctedSpeed(blowerRpm, tAmb);
            const double wc = charge_air::correctedFlow(flow, pAmb, tAmb);
            p.pressureRatio = std::max(map->getPressureRatio(wc, nc), 1.0);
            const double eta = map->getEfficiency(wc, nc);
            if (eta > 0.0) p.efficiency = eta;
        } else {
            p.pressureRatio = std::min(unmappedImpellerPressureRatio(blowerRpm), kBlowerPressureRatioLimit);
        }
        return p;
    };
    // The charge behind the cooler with `flow` through its core, the impeller
    // doing `work` (J/kg) on each kilogram.
    const auto manifoldAt = [&](double pressureRatio, double work, double flow) {
        Manifold m;
        const double t2 = tAmb + work / kAirCp;
        m.temperature_K = ic ? ic->outletTemperature(t2, tAmb) : t2;
        m.pressure_Pa = pressureRatio * pAmb;
        if (ic) m.pressure_Pa = ic->pressureAfterCore(m.pressure_Pa, m.temperature_K, flow);
        m.engineFlow = drawn_m3ps * density(std::max(m.pressure_Pa, 0.0), m.temperature_K);
        return m;
    };
    const auto workOf = [&](const LinePoint& p) {
        return p.pressureRatio > 1.0 ? isentropicRise(p.pressureRatio) * kAirCp * tAmb / p.efficiency : 0.0;
    };

    sc.pressureRatio = 1.0;
    sc.boostPressure_Pa = 0.0;
    sc.outletTemperature_K = tAmb;
    sc.massFlow_kgps = 0.0;
    sc.drivePower_W = 0.0;
    sc.atFlowLimit = false;
    if (!(drawn_m3ps > 0.0)) return out;  // a stopped engine draws nothing

    // The flow at which the impeller's charge makes the engine take that same
    // flow: the engine takes less as the cooler's loss grows with the flow and
    // as the speed line falls, so the surplus falls through one root.
    const auto surplus = [&](double flow) {
        const LinePoint p = lineAt(flow);
        return manifoldAt(p.pressureRatio, workOf(p), flow).engineFlow - flow;
    };
    const double atZero = surplus(0.0);
    double flow = 0.0;
    if (atZero > 0.0) flow = turbo_detail::rootFromZero(surplus, atZero, kFlowTolerance);
    LinePoint line = lineAt(flow);
    double work = workOf(line);
    double pressureRatio = line.pressureRatio;

    // An impeller without a map passes at most its rated flow of inlet air: past
    // it the wheel is choked, the flow stays at the rating and the pressure
    // ratio falls to what makes the engine take just that. The wheel still does
    // the work of its tip speed on every kilogram (Euler's equation), so the
    // charge leaves as hot and the drive costs as much per kilogram as off choke.
    const double limit = mapped ? 0.0 : sc.ratedFlow_m3ps * density(pAmb, tAmb);
    if (limit > 0.0 && flow > limit) {
        double lo = kLeastPressureRatio;
        double hi = line.pressureRatio;
        for (int i = 0; i < kBisections; ++i) {
            const double mid = 0.5 * (lo + hi);
            (manifoldAt(mid, work, limit).engineFlow < limit ? lo : hi) = mid;
        }
        pressureRatio = 0.5 * (lo + hi);
        flow = limit;
        sc.atFlowLimit = true;
    }
    if (mapped && line.efficiency != storedEfficiency) sc.adiabaticEfficiency = line.efficiency;

    const Manifold m = manifoldAt(pressureRatio, work, flow);
    sc.pressureRatio = pressureRatio;
    sc.boostPressure_Pa = (pressureRatio - 1.0) * pAmb;
    sc.outletTemperature_K = tAmb + work / kAirCp;
    sc.massFlow_kgps = flow;
    sc.drivePower_W = std::max(work * flow / sc.driveEfficiency, 0.0);

    // A choked wheel throttles the charge whatever its pressure; a free one
    // with next to no boost leaves the engine on ambient air.
    if (sc.atFlowLimit || sc.boostPressure_Pa > kNoBoost_Pa) {
        out.intakePressure_Pa = m.pressure_Pa;
        out.intakeTemperature_K = m.temperature_K;
        out.driveTorque_Nm = in.rpm > 0.0 ? sc.drivePower_W / (in.rpm * kTwoPi / 60.0) : 0.0;
    }
    return out;
}

}  // namespace velmok::dyno
