#include "dyno/forced_induction_runtime.hpp"

#include "core/math/fast_math_tables.hpp"
#include "dyno/exhaust_back_pressure.hpp"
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

constexpr double kAirR = 287.058;
constexpr double kAirCp = 1005.0;
constexpr double kExhaustCp = exhaust::gas::kCp;
constexpr double kExhaustR = exhaust::gas::kGasConstant;
constexpr double kExhaustGamma = exhaust::gas::kGamma;
constexpr double kAirIsentropicExponent = 0.28571428571428564;   // (g-1)/g, g = 1.4
constexpr double kAirIsentropicInverse = 3.500000000000001;      // g/(g-1)
constexpr double kTurbineExpansionExponent = (kExhaustGamma - 1.0) / kExhaustGamma;
constexpr double kExhaustCriticalRatio = exhaust::gas::kCriticalPressureRatio;
constexpr double kSteadyCompressorEfficiency = 0.72;
constexpr double kStandardPressure = 101325.0;
constexpr double kStandardTemperature = 288.15;
constexpr double kTwoPi = 6.28318530718;
constexpr double kNoBoost_Pa = 100.0;
constexpr double kTransientSubStep_s = 0.0025;

// Isentropic temperature-rise factor of air for a pressure ratio.
double isentropicRise(double pr) { return std::pow(pr, kAirIsentropicExponent) - 1.0; }

// The same from the process-wide tables, for the per-step paths.
double isentropicRiseFast(double pr) { return core::math::fastPow(pr, kAirIsentropicExponent) - 1.0; }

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

// Compressible flow function of the wastegate orifice per unit area and pressure.
double wastegateFlowFunction(double r, double tW) {
    const double g = kExhaustGamma;
    if (r <= kExhaustCriticalRatio) {
        return std::sqrt(g / (kExhaustR * tW) * std::pow(2.0 / (g + 1.0), (g + 1.0) / (g - 1.0)));
    }
    return std::sqrt(std::max(2.0 * g / (kExhaustR * tW * (g - 1.0)) *
                                  (std::pow(r, 2.0 / g) - std::pow(r, (g + 1.0) / g)),
                              0.0));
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
            pr = std::min(1.0 + 1.5 * (blowerRpm / 60000.0) * (blowerRpm / 60000.0), 3.0);
        }
        sc.pressureRatio = pr;
        sc.massFlow_kgps = mAir;
        boost = (pr - 1.0) * pAmb;
        eta = sc.adiabaticEfficiency;
    } else {
        const bool useMap = !sc.efficiencyMap.empty();
        auto efficiencyAt = [&](double x) {
            const double e = useMap ? sc.efficiencyMap.lookup(x) : sc.adiabaticEfficiency;
            return std::clamp(e, 0.1, 1.0);
        };
        const double qBlower = sc.displacement_m3 * blowerRpm / 60.0 * sc.volumetricEfficiency;
        const double qEngine = mAir > 0.001 ? mAir / rho0 : qBlower;
        // A stopped engine and blower move nothing: no compression.
        const double ratio = (qBlower > 0.0 && qEngine > 0.0) ? qBlower / qEngine : 1.0;
        pr = std::max(ratio, 1.0);
        sc.pressureRatio = pr;
        for (int i = 0; i < 8; ++i) {
            const double prNew =
                std::clamp(ratio * (isentropicRise(pr) / efficiencyAt(pr) + 1.0), 1.0, 3.0);
            if (std::abs(prNew - pr) < 0.001) {
                break;
            }
            pr = 0.5 * (pr + prNew);
            sc.pressureRatio = pr;
        }
        pr = std::clamp(pr, 1.0, 3.0);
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

ChargeState runSteadyTurboMatch(const Turbocharger& tc, const TurbineModel& nozzle,
                                const IntercoolerModel* ic, const BoostInputs& in,
                                BoostWorkCounters* counters) {
    ChargeState out = naturallyAspirated(in);
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    const double tExh = in.exhaustTemperature_K;
    const double n = static_cast<double>(tc.numTurbos);
    const double fuelFactor = 1.0 + 1.0 / in.stoichiometricAfr;

    double target = -1.0;
    if (tc.fixedGeometry) {
        target = (in.ecuBoostTarget_Pa && *in.ecuBoostTarget_Pa > 0.0) ? *in.ecuBoostTarget_Pa
                                                                         : tc.wastegateSpring_Pa;
    }

    double b = 0.0;
    double finalBoost = -1.0;
    for (int k = 0; k < 20 && finalBoost < 0.0; ++k) {
        const double p = pAmb + b;
        const double pr = p / pAmb;
        const double t2 = pr <= 1.0 ? tAmb : tAmb * (isentropicRise(pr) / kSteadyCompressorEfficiency + 1.0);
        const double t = coolerTemperature(ic, t2, tAmb);
        const double mAir = engineAirFlow(p, t, in);
        const double mC = mAir / n;
        const double mT = mAir * fuelFactor / n;
        const double pExh = exhaustPressureThroughNozzle(nozzle, mT, tExh, pAmb, counters);

        const double shaftEstimate =
            std::sqrt(std::clamp((pr - 1.0) / (tc.maxPressureRatio - 1.0), 0.01, 1.0)) * tc.nominalSpeed_rpm;
        const double etaT = nozzle.calculateEfficiency(shaftEstimate, tExh, pExh, pAmb);
        const double wT = turbinePower(tExh, pExh, pAmb, mT, etaT);
        const double wC = (mC > 0.0 && pr > 1.0)
                              ? isentropicRise(pr) * kAirCp * tAmb * mC / kSteadyCompressorEfficiency
                              : 0.0;
        double w = wT - wC;
        if (tc.fixedGeometry && b >= 0.95 * target) {
            finalBoost = target;
            break;
        }
        const double omega = shaftEstimate * kTwoPi / 60.0;
        w -= (tc.bearingWindageCoefficient * omega * omega + tc.bearingViscousCoefficient * omega) * omega;
        if (w > 0.0) {
            const double prNew = std::clamp(
                std::pow(std::pow(pr, kAirIsentropicExponent) +
                             kSteadyCompressorEfficiency * w / std::max(mC * kAirCp * tAmb, 1.0),
                         kAirIsentropicInverse),
                1.0, tc.maxPressureRatio);
            double bNew = (prNew - 1.0) * pAmb;
            if (tc.fixedGeometry) {
                bNew = std::min(bNew, target);
            }
            if (std::abs(bNew - b) < 50.0 && k >= 3) {
                finalBoost = bNew;
            } else {
                b = 0.5 * (b + bNew);
            }
        } else {
            b = std::max(b * (1.0 - 0.5 * std::abs(w) / std::max(wC, 1.0)), 0.0);
            if (b < 50.0) {
                finalBoost = b;
            }
        }
    }
    if (finalBoost < 0.0) {
        finalBoost = b;
    }

    if (finalBoost > kNoBoost_Pa) {
        double pInt = pAmb + finalBoost;
        const double ratio = pInt / pAmb;
        const double t2 =
            ratio > 1.0 ? tAmb * (isentropicRiseFast(ratio) / kSteadyCompressorEfficiency + 1.0) : tAmb;
        const double tInt = coolerTemperature(ic, t2, tAmb);
        double mAir = engineAirFlow(pInt, tInt, in);
        pInt = coolerPressure(ic, pInt, tInt, mAir);
        mAir = engineAirFlow(pInt, tInt, in);
        out.intakePressure_Pa = pInt;
        out.intakeTemperature_K = tInt;
        out.exhaustBackPressure_Pa =
            std::min(exhaustPressureThroughNozzle(nozzle, mAir * fuelFactor / n, tExh, pAmb, counters),
                     2.5 * pAmb);
    }
    return out;
}

ChargeState runTransientTurbo(Turbocharger& tc, const TurbineModel& nozzle, const IntercoolerModel* ic,
                              const BoostInputs& in, double dt, BoostWorkCounters* counters) {
    ChargeState out = naturallyAspirated(in);
    const double pAmb = in.ambientPressure_Pa;
    const double tAmb = in.ambientTemperature_K;
    const double n = static_cast<double>(tc.numTurbos);
    const double fuelFactor = 1.0 + 1.0 / in.stoichiometricAfr;

    // 1. Charge from the state the previous query left.
    const double p = tc.boostPressure_Pa + pAmb;
    const double pr0 = p / pAmb;
    const double t2 =
        pr0 > 1.0 ? tAmb * (isentropicRiseFast(pr0) / std::max(tc.compressorEfficiency, 0.5) + 1.0) : tAmb;
    const double t = coolerTemperature(ic, t2, tAmb);
    const double mAir = engineAirFlow(p, t, in);
    const double mC = mAir / n;
    double mT = mAir * fuelFactor / n;
    double tExh = in.exhaustTemperature_K;

    // 2. Anti-lag burns fuel in the manifold off throttle to keep the shaft spinning.
    if (tc.antiLag && tc.alsThrottleThreshold > in.throttle && in.rpm > 1.5 * in.idleRpm) {
        tExh += tc.alsExhaustTempIncrease_K;
        mT = mAir * fuelFactor * tc.alsFuelMultiplier / n;
    }

    // 3. Back pressure, once per query.
    const double pExh = exhaustPressureThroughNozzle(nozzle, mT, tExh, pAmb, counters);

    // 4. Sub-steps.
    const int steps = std::max(1, static_cast<int>(std::ceil(dt / kTransientSubStep_s)));
    const double h = dt / steps;
    auto& pid = tc.wastegateController;
    for (int s = 0; s < steps; ++s) {
        double turbineFlow = mT;
        if (tc.fixedGeometry) {
            const double targetBoost = tc.wastegateSpring_Pa;
            const double e = tc.boostPressure_Pa - targetBoost;
            pid.lastTarget = targetBoost;
            if (h > 0.0) pid.update(e, h);
            double position = pid.lastOutput;
            if (tc.boostPressure_Pa > targetBoost) {
                position = std::max(position, std::min(e / targetBoost, 1.0));
            }
            tc.wastegatePosition = position;
            if (position > 0.0 && pAmb < pExh) {
                const double bypass = position * tc.wastegateArea_m2 * 0.6 * pExh *
                                      wastegateFlowFunction(pAmb / pExh, tc.exhaustTemperature_K);
                turbineFlow = mT - bypass;
            }
        } else {
            tc.wastegatePosition = 0.0;
        }
        turbineFlow = std::max(turbineFlow, 0.0);

        if (tc.variableGeometry) {
            const double target = tc.wastegateSpring_Pa > 0.0 ? tc.wastegateSpring_Pa : 100000.0;
            const double demand =
                std::clamp(0.5 - (target - tc.boostPressure_Pa) / std::max(target, 1.0), 0.0, 1.0);
            tc.vanePosition = std::clamp(
                tc.vanePosition + h / (tc.vgtTimeConstant_s + h) * (demand - tc.vanePosition), 0.0, 1.0);
            tc.currentArRatio = tc.vgtMinAR + (tc.vgtMaxAR - tc.vgtMinAR) * tc.vanePosition;
            tc.turbine.arRatio = tc.currentArRatio;
        }

        const double etaT = tc.turbine.calculateEfficiency(tc.shaftSpeed, tExh, pExh, pAmb);
        tc.turbineEfficiency = etaT;
        double wT = turbinePower(tExh, pExh, pAmb, turbineFlow, etaT);
        if (tc.twinScroll) {
            const double x = (in.rpm - 2000.0) / 3000.0;
            wT *= 1.0 + tc.twinScrollPulseFactor * core::math::fastExp(-x * x);
        }

        double pr = tc.pressureRatio;
        double eff = tc.compressorEfficiency;
        const CompressorMap* map = tc.compressorMap.get();
        if (hasSpeedLines(map)) {
            const double theta = tAmb / kStandardTemperature;
            double nc = tc.shaftSpeed / std::sqrt(theta);
            double wc = std::sqrt(theta) * mC * kStandardPressure / pAmb;
            const double lowest = map->lines().begin()->first;
            const double highest = map->lines().rbegin()->first;
            if (nc < lowest) {
                tc.surgeState = 3;
                const double prLowest = map->getPressureRatio(map->getSurgeFlow(lowest), lowest);
                pr = (prLowest - 1.0) * (nc / lowest) * (nc / lowest) + 1.0;
                eff = 0.5;
            } else {
                nc = std::min(nc, highest);
                const double surge = map->getSurgeFlow(nc);
                if (surge > 0.0 && wc < 0.95 * surge) {
                    tc.surgeState = 1;
                    wc = surge;
                } else {
                    auto chokeLine = map->lines().lower_bound(nc);  // first line at or above nc
                    if (chokeLine != map->lines().begin()) {
                        --chokeLine;  // highest line below nc
                    }
                    const auto& points = chokeLine->second.points;
                    const double chokeFlow = points.empty() ? 0.0 : points.back().flow;
                    if (chokeFlow > 0.0 && wc > 1.05 * chokeFlow) {
                        tc.surgeState = 2;
                        wc = chokeFlow;
                    } else {
                        tc.surgeState = 0;
                    }
                }
                const double prMap = map->getPressureRatio(wc, nc);
                const double etaMap = map->getEfficiency(wc, nc);
                if (prMap > 0.0) {
                    pr = prMap;
                }
                if (etaMap > 0.0) {
                    eff = etaMap;
                }
            }
        } else if (map != nullptr) {
            tc.surgeState = 3;
        } else {
            tc.surgeState = 0;
            const double f = std::clamp(tc.shaftSpeed / tc.nominalSpeed_rpm, 0.0, 1.0);
            pr = (tc.maxPressureRatio - 1.0) * f + 1.0;
            eff = 0.55 + 0.2 * f;
        }
        tc.pressureRatio = std::max(pr, 1.0);
        tc.compressorEfficiency = std::min(std::max(eff, 0.3), 0.85);

        const double wC = (mC > 0.0 && tc.pressureRatio > 1.0)
                              ? isentropicRiseFast(tc.pressureRatio) * kAirCp * tAmb * mC / tc.compressorEfficiency
                              : 0.0;
        const double w = wT - wC;

        // Shaft: net power changes the rotor's kinetic energy. Integrating the
        // energy (not torque = power / speed) keeps a rotor starting from rest
        // from gaining more energy than the turbine delivered.
        const double omega = tc.shaftSpeed * kTwoPi / 60.0;
        const double bearingLoss =
            (tc.bearingWindageCoefficient * omega * omega + tc.bearingViscousCoefficient * omega) * omega;
        const double energy = 0.5 * tc.rotorInertia_kgm2 * omega * omega + (w - bearingLoss) * h;
        const double omegaNew = energy > 0.0 ? std::sqrt(2.0 * energy / tc.rotorInertia_kgm2) : 0.0;
        tc.shaftSpeed = std::min(omegaNew * 60.0 / kTwoPi, tc.maxSpeed_rpm);

        tc.compressorOutletTemperature_K =
            (tc.compressorEfficiency > 0.0 && tc.pressureRatio > 1.0)
                ? (isentropicRiseFast(tc.pressureRatio) / tc.compressorEfficiency + 1.0) * tAmb
                : tAmb;
        tc.chargeTemperature_K = tc.intercoolerFitted
                                     ? (1.0 - tc.intercoolerEffectiveness) * (tc.compressorOutletTemperature_K - tAmb) + tAmb
                                     : tc.compressorOutletTemperature_K;
        tc.airMassFlow_kgps = mC;
        tc.boostPressure_Pa = std::max(tc.pressureRatio * pAmb - pAmb, 0.0);
        tc.exhaustTemperature_K = tExh;
    }

    if (tc.boostPressure_Pa > kNoBoost_Pa) {
        out.intakePressure_Pa = pAmb + tc.boostPressure_Pa;
        out.intakeTemperature_K = coolerTemperature(ic, tc.compressorOutletTemperature_K, tAmb);
        out.intakePressure_Pa = coolerPressure(ic, out.intakePressure_Pa, out.intakeTemperature_K, mAir);
        out.exhaustBackPressure_Pa = pExh;
    }
    return out;
}

}  // namespace velmok::dyno
