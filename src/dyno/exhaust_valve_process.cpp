#include "dyno/exhaust_valve_process.hpp"

#include "utils/physics/dry_air.hpp"

#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "dyno/charge_air.hpp"
#include "dyno/exhaust_system_description.hpp"
#include "exhaust/exhaust_gas.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmok::dyno {

namespace {

using namespace exhaust::gas;
using core::engine::airpath::CamLobeParameters;
using core::engine::airpath::EffectiveCamProfile;
using core::engine::airpath::ValveTrainSystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
// The lobes the cam figures describe: durations at 0.050 in (1.27 mm) lift,
// 40 deg of ramps beyond them to the seat (the profile generator's shape).
constexpr double kThresholdLift_m = 0.00127;
constexpr double kSeatExtension_deg = 40.0;
constexpr double kStep_deg = 2.0;
constexpr double kOverlapStep_deg = 1.0;
constexpr double kGrid_rpm = 25.0;
// Choked flow function of the burned gas, sqrt(g) (2/(g+1))^((g+1)/(2(g-1))).
constexpr double kChokedFlowFunction = 0.6726284075267153;
// Lift (m) = L (1 - (a / h)^n)^2 within h of the lobe centre, reaching the
// threshold lift at half the duration from it.
struct Lobe {
    double lift_m = 0.0;
    double half_deg = 0.0;
    double exponent = 2.0;
    double centre_deg = 0.0;

    double liftAt(double crank_deg) const {
        const double a = std::abs(crank_deg - centre_deg);
        if (!(a < half_deg) || !(lift_m > 0.0)) return 0.0;
        const double s = 1.0 - std::pow(a / half_deg, exponent);
        return lift_m * s * s;
    }
    double opens() const { return centre_deg - half_deg; }
    double closes() const { return centre_deg + half_deg; }
};

Lobe lobeOf(double duration_deg, double lift_mm, double centre_deg) {
    Lobe l;
    l.lift_m = std::max(lift_mm, 0.0) / 1000.0;
    l.centre_deg = centre_deg;
    const double D = std::clamp(duration_deg, 1.0, 360.0);
    l.half_deg = (D + kSeatExtension_deg) / 2.0;
    if (l.lift_m > kThresholdLift_m) {
        const double n = std::log(1.0 - std::sqrt(kThresholdLift_m / l.lift_m)) / std::log(D / 2.0 / l.half_deg);
        if (std::isfinite(n)) l.exponent = std::clamp(n, 0.5, 10.0);
    }
    return l;
}

// A set of valves: effective flow area (m²) at a lift, the discharge
// coefficient on the curtain area, never past the valve heads' own area.
struct Valves {
    double diameter_m = 0.0;
    int count = 0;
    const std::vector<double>* ld = nullptr;
    const std::vector<double>* cd = nullptr;

    double area(double lift_m) const {
        if (!(lift_m > 0.0) || !(diameter_m > 0.0) || count <= 0) return 0.0;
        const double x = lift_m / diameter_m;
        double c = 0.4;
        if (ld && cd && !ld->empty() && ld->size() == cd->size()) {
            const auto& xs = *ld;
            const auto& ys = *cd;
            if (x <= xs.front()) {
                c = ys.front();
            } else if (x >= xs.back()) {
                c = ys.back();
            } else {
                const std::size_t i = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
                const double w = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
                c = ys[i - 1] + w * (ys[i] - ys[i - 1]);
            }
        }
        return count * std::min(std::max(c, 0.0) * kPi * diameter_m * lift_m, kPi / 4.0 * diameter_m * diameter_m);
    }
};

// Crank-slider volume and its slope (per radian); 0 deg is the firing top centre.
struct Cylinder {
    double clearance = 0.0;
    double pistonArea = 0.0;
    double crank = 0.0;
    double rod = 0.0;

    double volumeAt(double crank_deg) const {
        const double t = crank_deg * kRadPerDeg;
        const double s = crank * std::sin(t);
        return clearance + pistonArea * (rod + crank - crank * std::cos(t) - std::sqrt(rod * rod - s * s));
    }
    double slopeAt(double crank_deg) const {
        const double t = crank_deg * kRadPerDeg;
        const double s = crank * std::sin(t);
        return pistonArea * crank * std::sin(t) * (1.0 + crank * std::cos(t) / std::sqrt(rod * rod - s * s));
    }
};

// Cylinder over manifold pressure that passes a volume flow Q (m³/s) of gas at
// temperature T through an effective area A: the compressible orifice (Heywood
// 1988, appendix C), its flow function sqrt(2g/(g-1) (r^(2/g) - r^((g+1)/g)))
// solved for r = p_manifold / p, stopping at the critical ratio once choked.
double displacementPressureRatio(double volumeFlow, double area, double temperature) {
    if (!(volumeFlow > 0.0)) return 1.0;
    if (!(area > 0.0)) return 1.0 / kCriticalPressureRatio;
    const double psi = volumeFlow / (area * std::sqrt(kGasConstant * temperature));
    if (psi >= kChokedFlowFunction) return 1.0 / kCriticalPressureRatio;
    const double target = psi * psi / kTwoGammaOverGammaMinusOne;
    double r = std::max(1.0 - 0.5 * psi * psi, kCriticalPressureRatio + 1e-9);
    for (int i = 0; i < 6; ++i) {
        const double q = std::pow(r, 1.0 / kGamma);
        const double f = q * q - r * q - target;
        const double slope = kTwoOverGamma * q * q / r - kGammaPlusOneOverGamma * q;
        if (!(slope < 0.0)) break;
        r = std::clamp(r - f / slope, kCriticalPressureRatio, 1.0);
    }
    return 1.0 / r;
}

// Work (J) the exhaust event costs one cycle against an ideal valve that opens
// at bottom centre and passes the stroke at the manifold pressure: expansion
// given up to the early opening, then the piston pushing the gas out above
// the manifold pressure. The blowdown is choked emptying, exact for a varying
// area and volume (Heywood 1988, section 6.5 and appendix C):
// u^(-(g-1)/2) = 1 + (g-1)/2 Gamma sqrt(R T0) / V0 J, u the mass left and
// J = integral of A (V0/V)^((g+1)/2) dt; the displacement is the quasi-steady
// orifice at the piston's volume flow. The larger of the two holds.
double exhaustEventLoss(const Cylinder& c, const Lobe& lobe, const Valves& valves, double omega, double pi,
                        double ti, double pe, double te) {
    const double perDegree = kRadPerDeg / omega;
    // The gas at the end of expansion, had the valve stayed shut to bottom
    // centre: the fresh charge heated at constant volume to the state whose
    // isentropic blowdown to the manifold leaves it at the exhaust
    // temperature, T4 (p_e/p4)^((g-1)/g) = T_exh with p4/p_i = T4/T_i.
    const double k = kIsentropicExponent;
    const double p4 = pe * std::pow(pi / pe * te / ti, 1.0 / (1.0 - k));
    const double t4 = ti * p4 / pi;
    const double vBottom = c.volumeAt(180.0);
    auto expansionPressure = [&](double v) { return p4 * std::pow(vBottom / v, kGamma); };

    const double opening = std::clamp(lobe.opens(), 20.0, 300.0);
    const double v0 = c.volumeAt(opening);
    const double p0 = expansionPressure(v0);
    const double t0 = t4 * std::pow(vBottom / v0, kGamma - 1.0);
    const double emptying = 0.5 * (kGamma - 1.0) * kChokedFlowFunction * std::sqrt(kGasConstant * t0) / v0;
    double J = 0.0;

    auto pressureAt = [&](double deg, double v) {
        if (deg <= opening) return expansionPressure(v);
        const double blowdown = p0 * std::pow(std::pow(1.0 + emptying * J, -2.0 / (kGamma - 1.0)) * v0 / v, kGamma);
        double p = std::max(pe, blowdown);
        const double slope = c.slopeAt(deg);
        if (slope < 0.0) p = std::max(p, pe * displacementPressureRatio(-slope * omega, valves.area(lobe.liftAt(deg)), te));
        return p;
    };

    const double start = std::min(opening, 180.0);
    const int steps = std::max(1, static_cast<int>(std::ceil((360.0 - start) / kStep_deg)));
    const double step = (360.0 - start) / steps;
    double loss = 0.0;
    double previousDeg = start;
    double previousV = c.volumeAt(start);
    double previousP = expansionPressure(previousV);
    double previousRef = previousP;
    for (int i = 1; i <= steps; ++i) {
        const double deg = start + step * i;
        const double openFrom = std::max(previousDeg, opening);
        if (deg > openFrom) {
            const double mid = 0.5 * (openFrom + deg);
            J += valves.area(lobe.liftAt(mid)) * std::pow(v0 / c.volumeAt(mid), 0.5 * (kGamma + 1.0)) *
                 (deg - openFrom) * perDegree;
        }
        const double v = c.volumeAt(deg);
        const double p = pressureAt(deg, v);
        const double ref = expansionPressure(v);
        const double dV = v - previousV;
        if (0.5 * (previousDeg + deg) < 180.0) {
            loss += (0.5 * (previousRef + ref) - 0.5 * (previousP + p)) * dV;  // expansion given up
        } else {
            loss += (0.5 * (previousP + p) - pe) * -dV;  // pushing out above the manifold
        }
        previousDeg = deg;
        previousV = v;
        previousP = p;
        previousRef = ref;
    }
    return loss;
}

// Effective area (m²) of the intake and exhaust valves in series, integrated
// over the crank angles both are open (m² deg).
double overlapArea(const Lobe& exhaust, const Valves& exhaustValves, const Lobe& intake, const Valves& intakeValves) {
    const double from = intake.opens();
    const double to = exhaust.closes();
    if (!(to > from)) return 0.0;
    const int n = std::max(1, static_cast<int>(std::ceil((to - from) / kOverlapStep_deg)));
    const double h = (to - from) / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double deg = from + h * (i + 0.5);
        const double ai = intakeValves.area(intake.liftAt(deg));
        const double ae = exhaustValves.area(exhaust.liftAt(deg));
        if (ai > 0.0 && ae > 0.0) sum += ai * ae / std::sqrt(ai * ai + ae * ae) * h;
    }
    return sum;
}

// One speed's exhaust event: the crank train, and the lobes and valves of the
// cams then running and of the normal exhaust, on the cycle's crank angle.
struct Event {
    Cylinder c;
    double swept = 0.0;
    double omega = 0.0;
    Lobe exhaustLobe, intakeLobe, normalLobe;
    Valves exhaustValves, intakeValves, normalValves;
};

double normalExhaustValveDiameter_m(const ExhaustValveGeometry& g) {
    if (g.exhaustValves <= 0) return 0.0;
    const bool paired = g.intakeValves >= 2;
    const double typicalIntake_m =
        g.bore_m * (paired ? kTypicalPairedIntakeValveOverBore : kTypicalSingleIntakeValveOverBore);
    return typicalIntake_m * std::sqrt(kNormalExhaustAreaRatio * (paired ? 2.0 : 1.0) / g.exhaustValves);
}

bool eventOf(const ExhaustValveGeometry& g, double normal_m, const ValveTrainSystem* valveTrain, double rpm,
             const EffectiveCamProfile& e, Event* out) {
    if (valveTrain == nullptr || !(rpm > 0.0) || !std::isfinite(rpm) || !(g.bore_m > 0.0) || !(g.stroke_m > 0.0) ||
        !(g.compressionRatio > 1.0) || !(g.exhaustValveDiameter_m > 0.0) || !(g.intakeValveDiameter_m > 0.0) ||
        g.exhaustValves <= 0 || g.intakeValves <= 0)
        return false;
    Event& v = *out;
    v.c.pistonArea = kPi / 4.0 * g.bore_m * g.bore_m;
    v.c.crank = g.stroke_m / 2.0;
    v.c.rod = std::max(g.rodLength_m, 1.5 * v.c.crank);
    v.swept = v.c.pistonArea * g.stroke_m;
    v.c.clearance = v.swept / (g.compressionRatio - 1.0);
    v.omega = rpm * kPi / 30.0;

    // The lobes run at this speed on the crank angle of the cycle: the exhaust
    // centred its centreline before the exhaust top centre (360 deg), the
    // intake after it; an advance moves either earlier.
    const CamLobeParameters& ex = e.highCamActive ? valveTrain->highExhaust : valveTrain->baseExhaust;
    const CamLobeParameters& in = e.highCamActive ? valveTrain->highIntake : valveTrain->baseIntake;
    v.exhaustLobe = lobeOf(e.exhaustDuration_deg, e.exhaustLift_mm, 360.0 - (ex.centerline_deg + e.exhaustPhase_deg));
    v.intakeLobe = lobeOf(e.intakeDuration_deg, e.intakeLift_mm, 360.0 + (in.centerline_deg - e.intakePhase_deg));
    v.exhaustValves = Valves{g.exhaustValveDiameter_m, g.exhaustValves, &g.cdLiftOverDiameter, &g.cd};
    v.intakeValves = Valves{g.intakeValveDiameter_m, g.intakeValves, &g.cdLiftOverDiameter, &g.cd};

    // The normal exhaust: valves of the normal share of the area of intake
    // valves typical for the bore, on the reference intake lobe the filling
    // relations stand for (its duration, centreline and lift over diameter)
    // mirrored about the top centre. Neither the engine's own intake valves
    // nor the intake cam it runs size it, so it is one exhaust for every cam
    // a switching train selects.
    const bool ownPort = g.normalCd.empty() || g.normalCd.size() != g.normalCdLiftOverDiameter.size();
    v.normalValves = Valves{normal_m, g.exhaustValves, ownPort ? &g.cdLiftOverDiameter : &g.normalCdLiftOverDiameter,
                            ownPort ? &g.cd : &g.normalCd};
    v.normalLobe = lobeOf(core::engine::airpath::kReferenceIntakeDuration_deg,
                          core::engine::airpath::kReferenceLiftOverDiameter * normal_m * 1000.0,
                          360.0 - core::engine::airpath::kReferenceIntakeCenterline_deg);
    return true;
}

// The normal exhaust's loss (Pa of mean pressure): the piston displacing the
// burned gas through the normal valves at the typical mean flow coefficient,
// the blowdown done by bottom centre. With the piston's speed (pi/2) Up sin t
// and the gas through C n pi d^2 / 4, the drop rho w^2 / 2 averaged over the
// stroke's volume is (rho / 2) (pi^2 / 6) (Up B^2 / (C n d^2))^2.
double normalDisplacementLoss(const ExhaustValveGeometry& g, double d, double rpm, double exhaust_Pa,
                              double exhaust_K) {
    if (!(d > 0.0) || g.exhaustValves <= 0 || !(exhaust_K > 0.0)) return 0.0;
    const double meanPistonSpeed = 2.0 * g.stroke_m * rpm / 60.0;
    const double w = meanPistonSpeed * g.bore_m * g.bore_m / (kMeanValveFlowCoefficient * g.exhaustValves * d * d);
    const double density = exhaust_Pa / (kGasConstant * exhaust_K);
    return 0.5 * density * kPi * kPi / 6.0 * w * w;
}

// The figures from the event's work per exhaust pressure (times that
// pressure, Pa): brought down to the normal's displacement loss where the
// event's own normal runs above it, as worked out where it does not (a
// throttled cylinder, whose blowdown is small). Never scaled up, so a normal
// loss near zero never magnifies a difference.
ExhaustValveFigures scaledFigures(double difference_Pa, double normal_Pa, double displacement_Pa,
                                  double overlapResidual) {
    const double above = std::max(normal_Pa, displacement_Pa);
    const double k = above > 0.0 && std::isfinite(displacement_Pa / above) ? displacement_Pa / above : 1.0;
    return {difference_Pa * k, normal_Pa * k, overlapResidual};
}

// The pumping figure over the exhaust manifold's pressure. Every pressure of
// the event scales with the two manifolds' together, and the gas at the end
// of expansion depends on them only through y = (p_i / p_e) (T_exh / T_i), so
// the event is worked out at p_e = 1 and T_i = T_exh with p_i = y.
struct PerPressure {
    double difference = 0.0;
    double normal = 0.0;
};
PerPressure pumpingPerPressure(const Event& v, double y, double te) {
    const double loss = exhaustEventLoss(v.c, v.exhaustLobe, v.exhaustValves, v.omega, y, te, 1.0, te);
    const double normal = exhaustEventLoss(v.c, v.normalLobe, v.normalValves, v.omega, y, te, 1.0, te);
    return {(loss - normal) / v.swept, normal / v.swept};
}

// Series area (m^2 deg) the overlap opens beyond lobes moved apart until they
// just meet at 0.050 in; nothing without an overlap there.
double extraOverlapArea(const Event& v, double overlap_deg) {
    if (!(overlap_deg > 0.0)) return 0.0;
    Lobe apartExhaust = v.exhaustLobe;
    Lobe apartIntake = v.intakeLobe;
    apartExhaust.centre_deg -= 0.5 * overlap_deg;
    apartIntake.centre_deg += 0.5 * overlap_deg;
    return overlapArea(v.exhaustLobe, v.exhaustValves, v.intakeLobe, v.intakeValves) -
           overlapArea(apartExhaust, v.exhaustValves, apartIntake, v.intakeValves);
}

// Nodes of the pumping figure in ln y: 1 % apart, so the straight line
// between two departs from the curve by a few parts in a hundred thousand.
constexpr double kPressureNode = 0.01;

}  // namespace

ExhaustValveProcess::ExhaustValveProcess(ExhaustValveGeometry geometry, const ValveTrainSystem* valveTrain,
                                         std::function<double(double)> backPressure_Pa)
    : g_(std::move(geometry)),
      normalValve_m_(normalExhaustValveDiameter_m(g_)),
      valveTrain_(valveTrain),
      backPressure_(std::move(backPressure_Pa)) {}

ExhaustValveProcess::Gas ExhaustValveProcess::gasAt(double rpm, const ExhaustOperatingPoint& point) const {
    return gasAt(rpm, backPressure_ ? backPressure_(rpm) : 0.0, point);
}

ExhaustValveProcess::Gas ExhaustValveProcess::gasAt(double rpm, double backPressure_Pa,
                                                    const ExhaustOperatingPoint& point) const {
    // The manifold as the operating point has it, the exhaust at a turbine's
    // inlet or else the pipes' back pressure over the ambient; a figure that
    // is no pressure falls back to the standard state.
    const ExhaustOperatingPoint standard;
    auto positive = [](double x, double otherwise) { return x > 0.0 && std::isfinite(x) ? x : otherwise; };
    Gas gas;
    const double pa = positive(point.ambientPressure_Pa, standard.ambientPressure_Pa);
    gas.manifold_Pa = positive(point.manifoldPressure_Pa, pa);
    gas.manifold_K = positive(point.manifoldTemperature_K, standard.manifoldTemperature_K);
    const double back = std::max(backPressure_Pa, 0.0);
    gas.exhaust_Pa = positive(point.exhaustPressure_Pa, pa + (std::isfinite(back) ? back : 0.0));
    gas.exhaust_K = exhaustFlowTemperature(rpm);
    return gas;
}

double ExhaustValveProcess::overlapResidual(double rpm, double extraArea, double swept, const Gas& gas) {
    // While both valves stand open the gas flows from the higher pressure to
    // the lower through the two in series, an orifice flow (Fox, Cheng and
    // Heywood, SAE 931025). Exhaust above the manifold pushes back and
    // returns with the charge in place of fresh mixture; a manifold above the
    // exhaust blows fresh charge through, which pushes the clearance's
    // residual out ahead of it (perfect displacement: the residual leaving
    // fills the volume the fresh charge takes), never more residual than the
    // clearance holds.
    const double drive = gas.exhaust_Pa - gas.manifold_Pa;
    if (!(extraArea > 0.0) || drive == 0.0) return 0.0;
    const double freshDensity = charge_air::density(gas.manifold_Pa, gas.manifold_K);
    const double fresh = freshDensity * swept;
    const double exhaustDensity = gas.exhaust_Pa / (kGasConstant * gas.exhaust_K);
    if (drive > 0.0) {
        const double backflow = extraArea / (6.0 * rpm) * std::sqrt(2.0 * exhaustDensity * drive);
        return std::min(backflow / fresh, 0.25);
    }
    const double blown = extraArea / (6.0 * rpm) * std::sqrt(-2.0 * freshDensity * drive);
    return -std::min(blown * exhaustDensity / freshDensity / fresh, kZeroOverlapResidualFraction);
}

ExhaustValveFigures ExhaustValveProcess::evaluate(double rpm, const ExhaustOperatingPoint& point) const {
    if (valveTrain_ == nullptr) return {};
    const EffectiveCamProfile e = valveTrain_->getEffectiveCamProfile(rpm, 1.0);
    Event v;
    if (!eventOf(g_, normalValve_m_, valveTrain_, rpm, e, &v)) return {};
    const Gas gas = gasAt(rpm, point);
    const double y = gas.manifold_Pa / gas.exhaust_Pa * gas.exhaust_K / gas.manifold_K;
    const PerPressure perPe = pumpingPerPressure(v, y, gas.exhaust_K);
    return scaledFigures(gas.exhaust_Pa * perPe.difference, gas.exhaust_Pa * perPe.normal,
                         normalDisplacementLoss(g_, normalValve_m_, rpm, gas.exhaust_Pa, gas.exhaust_K),
                         overlapResidual(rpm, extraOverlapArea(v, e.overlap_deg), v.swept, gas));
}

ExhaustValveFigures ExhaustValveProcess::gridFigures(long grid, const ExhaustOperatingPoint& point) const {
    const double rpm = static_cast<double>(grid) * kGrid_rpm;
    if (valveTrain_ == nullptr) return {};
    const EffectiveCamProfile e = valveTrain_->getEffectiveCamProfile(rpm, 1.0);
    Event v;
    bool built = false;
    auto event = [&]() -> const Event* {
        if (!built) built = eventOf(g_, normalValve_m_, valveTrain_, rpm, e, &v);
        return built ? &v : nullptr;
    };
    CamEntry& cams = camMemo_[static_cast<std::size_t>(grid) % camMemo_.size()];
    if (cams.grid != grid || !(cams.cams == e)) {
        const Event* ev = event();
        if (ev == nullptr) return {};
        cams = {grid, e, ev->swept, extraOverlapArea(*ev, e.overlap_deg), backPressure_ ? backPressure_(rpm) : 0.0};
    }
    const Gas gas = gasAt(rpm, cams.back_Pa, point);
    const double y = gas.manifold_Pa / gas.exhaust_Pa * gas.exhaust_K / gas.manifold_K;
    if (!(y == cams.lastY)) cams.lastU = std::log(y) / kPressureNode;
    cams.lastY = y;
    const double u = cams.lastU;
    if (!std::isfinite(u) || std::abs(u) > 1e6) return {};
    const double lower = std::floor(u);
    const long node = static_cast<long>(lower);
    auto perPressure = [&](long n) {
        PumpEntry& slot =
            pumpMemo_[(static_cast<std::size_t>(grid) * 131u + static_cast<std::size_t>(n)) % pumpMemo_.size()];
        if (slot.grid != grid || slot.node != n || !(slot.cams == e)) {
            const double y = std::exp(static_cast<double>(n) * kPressureNode);
            const Event* ev = event();
            const PerPressure p = ev != nullptr ? pumpingPerPressure(*ev, y, gas.exhaust_K) : PerPressure{};
            slot = {grid, n, e, p.difference, p.normal};
        }
        return PerPressure{slot.perPressure, slot.normalPerPressure};
    };
    const double w = u - lower;
    PerPressure perPe = perPressure(node);
    if (w > 0.0) {
        const PerPressure b = perPressure(node + 1);
        perPe = {perPe.difference + w * (b.difference - perPe.difference), perPe.normal + w * (b.normal - perPe.normal)};
    }
    return scaledFigures(gas.exhaust_Pa * perPe.difference, gas.exhaust_Pa * perPe.normal,
                         normalDisplacementLoss(g_, normalValve_m_, rpm, gas.exhaust_Pa, gas.exhaust_K),
                         overlapResidual(rpm, cams.extraArea, cams.swept, gas));
}

ExhaustValveFigures ExhaustValveProcess::at(double rpm, const ExhaustOperatingPoint& point) const {
    if (!(rpm > 0.0) || !std::isfinite(rpm) || rpm > 1e6) return {};
    const double lower = std::floor(rpm / kGrid_rpm);
    const long grid = static_cast<long>(lower);
    const double w = rpm / kGrid_rpm - lower;
    const ExhaustValveFigures a = gridFigures(grid, point);
    if (w <= 0.0) return a;
    const ExhaustValveFigures b = gridFigures(grid + 1, point);
    return {a.pumpingLoss_Pa + w * (b.pumpingLoss_Pa - a.pumpingLoss_Pa),
            a.normalPumpingLoss_Pa + w * (b.normalPumpingLoss_Pa - a.normalPumpingLoss_Pa),
            a.overlapResidual + w * (b.overlapResidual - a.overlapResidual)};
}

ExhaustPumping exhaustPumping(double pipes_Pa, const ExhaustValveFigures& valves) {
    const double sum = pipes_Pa + valves.pumpingLoss_Pa;
    const double floor = -std::max(valves.normalPumpingLoss_Pa, 0.0);
    if (!(sum < floor)) return {sum, false, 0.0};
    return {floor, true, floor - sum};
}

}  // namespace velmok::dyno
