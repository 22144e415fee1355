#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/engine/thermodynamics/blowby_model.hpp"
#include "core/engine/thermodynamics/charge_properties.hpp"
#include "core/engine/thermodynamics/cycle_fast_math.hpp"
#include "core/engine/thermodynamics/detailed_cycle_charge.hpp"
#include "core/engine/thermodynamics/unburned_gas_properties.hpp"

namespace velmok::core::engine::thermodynamics {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kR = DetailedCycleSimulation::kGasConstant;
constexpr double kBurnedGasConstant = ChargeProperties::kBurnedGasConstant;  // J/(kg K), burned zone
constexpr double kMinTemperature = 200.0;
constexpr double kMinPressure = 1000.0;
constexpr double kEndGasExponent = 0.35 / 1.35;
constexpr double kBlowdownExponent = 3.0 / 13.0;  // (gamma - 1) / gamma for gamma = 1.3
constexpr double kReferencePressure = 101325.0;
constexpr int kIvcIndex = 179;
constexpr int kBdcIndex = 180;
constexpr int kTdcIndex = 360;  // firing top dead centre
constexpr int kEvoIndex = 540;
constexpr int kLastIndex = 720;
constexpr int kWallSettlingPasses = 50;
constexpr double kWallSettlingTolerance = 1e-3;  // K
constexpr int kEnergyIterations = 12;
// Relative change of the step's end temperature at which Newton's method stops. The
// step is still applied, and the heat capacity changes by well under 1e-3 per kelvin, so
// what remains is of order 1e-3 (1e-9 T)^2: below rounding. A tighter figure only buys an
// iteration that confirms it.
constexpr double kEnergyTolerance = 1e-9;

const char* const kComponent = "DetailedCycleSimulation: ";

double gammaAt(double t, bool variable) {
    return variable ? std::clamp(1.4 - 5e-5 * (t - 300.0), 1.2, 1.4) : 1.4;
}

void require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string(kComponent) + what);
}

// Wiebe burned fraction at crank index j for ignition at thetaS.
double wiebeFraction(double j, double thetaS, double duration, double windowEnd, double a,
                     double m) {
    if (j <= thetaS) return 0.0;
    if (j >= windowEnd) return 1.0;
    const double x = (j - thetaS) / duration;
    return std::min(1.0, 1.0 - fastmath::fastExp(-a * fastmath::fastPow(x, m + 1.0)));
}
}  // namespace

DetailedCycleSimulation::DetailedCycleSimulation(double bore, double stroke, double rodLength,
                                                 double compressionRatio,
                                                 const systems::fuel::FuelProperties& fuel,
                                                 const DetailedCycleConfig& config)
    : bore_(bore),
      stroke_(stroke),
      rodLength_(rodLength),
      compressionRatio_(compressionRatio),
      fuel_(fuel),
      config_(config) {
    require(std::isfinite(bore) && bore > 0.0, "bore must be positive");
    require(std::isfinite(stroke) && stroke > 0.0, "stroke must be positive");
    require(std::isfinite(rodLength) && rodLength > stroke / 2.0,
            "rod length must be greater than half the stroke");
    require(std::isfinite(compressionRatio) && compressionRatio > 1.0,
            "compression ratio must be greater than 1");
    const auto finite = [](double v) { return std::isfinite(v); };
    require(finite(config.burnDuration) && config.burnDuration > 0.0, "burn duration must be positive");
    require(finite(config.wiebeEfficiency) && config.wiebeEfficiency > 0.0,
            "Wiebe efficiency must be positive");
    require(finite(config.wiebeFormFactor) && config.wiebeFormFactor >= 0.0,
            "Wiebe form factor must not be negative");
    require(finite(config.sparkTiming), "spark timing must be finite");
    require(finite(config.maxSparkRetard) && config.maxSparkRetard >= 0.0,
            "maximum spark retard must not be negative");
    require(config.combustionEfficiency >= 0.0 && config.combustionEfficiency <= 1.0,
            "combustion efficiency must lie in [0, 1]");
    require(finite(config.egrFraction), "EGR fraction must be finite");
    for (double t : config.wallTemperatures) {
        require(finite(t) && t > 0.0, "wall temperatures must be positive");
    }
    if (config.knockEnabled) {
        require(finite(config.knockOctaneNumber) && config.knockOctaneNumber > 0.0,
                "knock octane number must be positive");
        require(finite(config.knockThreshold) && config.knockThreshold > 0.0,
                "knock threshold must be positive");
        require(finite(config.inductionTimeMultiplier) && config.inductionTimeMultiplier > 0.0,
                "induction time multiplier must be positive");
    }
    if (config.diesel) {
        require(finite(config.dieselFullLoadPhi) && config.dieselFullLoadPhi > 0.0,
                "diesel full-load equivalence ratio must be positive");
    }
    pistonArea_ = kPi * (bore / 2.0) * (bore / 2.0);
    sweptVolume_ = pistonArea_ * stroke;
    clearanceVolume_ = sweptVolume_ / (compressionRatio - 1.0);
    buildGeometry();
    const std::size_t n = CylinderGeometryCache::kPoints;
    pressure_.assign(n, 0.0);
    temperature_.assign(n, 0.0);
    volume_.assign(n, 0.0);
    unburnedTemperature_.assign(n, 0.0);
    burnedTemperature_.assign(n, 0.0);
    snapshots_.reserve(kZoneSnapshots);
    const auto& ht = config_.enhancedHeatTransfer;
    if (ht.model.enabled && ht.network.enabled) {
        wallNodes_ = {ht.network.head.initialTemperature, ht.network.piston.initialTemperature,
                      ht.network.liner.initialTemperature};
    }
}

void DetailedCycleSimulation::setCompressionRatio(double compressionRatio) {
    require(std::isfinite(compressionRatio) && compressionRatio > 1.0,
            "compression ratio must be greater than 1");
    compressionRatio_ = compressionRatio;
    clearanceVolume_ = sweptVolume_ / (compressionRatio - 1.0);
    buildGeometry();
}

void DetailedCycleSimulation::buildGeometry() {
    const std::size_t n = CylinderGeometryCache::kPoints;
    geometry_.volume.assign(n, 0.0);
    geometry_.area.assign(n, 0.0);
    geometry_.volumeDelta.assign(n - 1, 0.0);
    geometry_.motoredPressure.assign(n, 0.0);
    geometry_.logVolume.assign(n, 0.0);
    geometry_.inverseVolume.assign(n, 0.0);
    geometry_.volumePowMinus08.assign(n, 0.0);
    const double r = stroke_ / 2.0;
    const double l = rodLength_;
    for (std::size_t k = 0; k < n; ++k) {
        const double theta = static_cast<double>(k) * kPi / 180.0;
        const double s = std::sin(theta);
        const double x = r * (1.0 - std::cos(theta)) + l - std::sqrt(l * l - r * r * s * s);
        geometry_.volume[k] = pistonArea_ * x + clearanceVolume_;
        // Head and piston crown plus the liner between them: the wall that encloses V[k],
        // whose height is the piston's distance from the head (x plus the clearance height).
        geometry_.area[k] = kPi * bore_ * (x + clearanceVolume_ / pistonArea_) + 2.0 * pistonArea_;
        geometry_.logVolume[k] = std::log(geometry_.volume[k]);
        geometry_.inverseVolume[k] = 1.0 / geometry_.volume[k];
        geometry_.volumePowMinus08[k] = std::pow(geometry_.volume[k], -0.8);
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
        geometry_.volumeDelta[k] = geometry_.volume[k + 1] - geometry_.volume[k];
    }
    geometry_.clearanceVolume = clearanceVolume_;
    geometry_.sweptVolume = sweptVolume_;
    geometry_.bore = bore_;
}

double DetailedCycleSimulation::woschniHTC(double p, double t, double sp, double pMot,
                                           double pIvc, double tIvc, double vIvc,
                                           bool combusting) const {
    double w = 2.28 * sp;
    if (combusting) {
        const double dp = (p - pMot) / 1000.0;
        if (dp > 0.0 && pIvc > 0.0 && vIvc > 0.0) {
            w += dp * (tIvc * sweptVolume_ * 0.00324 / (pIvc / 1000.0 * vIvc));
        }
    }
    if (woschniBoreFactor_ == 0.0) woschniBoreFactor_ = 3.26 * fastmath::fastPow(bore_, -0.2);
    // p^0.8 w^0.8 taken as one power of the product.
    return woschniBoreFactor_ * fastmath::fastPow(p / 1000.0 * std::max(0.1, w), 0.8) *
           fastmath::fastPow(t, -0.55);
}

CycleInputs DetailedCycleSimulation::gatherInputs(double rpm, double load, double intakePressure,
                                                  double intakeTemperature) const {
    require(std::isfinite(rpm) && rpm > 0.0, "rpm must be positive");
    require(std::isfinite(load), "load must be finite");
    require(std::isfinite(intakePressure) && intakePressure >= 0.0,
            "intake pressure must be finite and not negative");
    require(std::isfinite(intakeTemperature) && intakeTemperature > 0.0,
            "intake temperature must be positive");
    CycleInputs in;
    in.rpm = rpm;
    in.load = load;
    in.intakePressure = intakePressure;
    in.intakeTemperature = intakeTemperature;
    in.volumetricEfficiency = volumetricEfficiency_;
    if (residualFraction_) in.residualFraction = residualFraction_(rpm);
    if (residualTemperature_) {
        in.hasResidualTemperature = true;
        in.residualTemperature = residualTemperature_(rpm);
    }
    in.clearanceVolume = clearanceVolume_;
    return in;
}

const DetailedCycleResult& DetailedCycleSimulation::simulateAtTimingInPlace(
    double rpm, double load, double sparkTimingBTDC, double intakePressure,
    double intakeTemperature, double phiGiven) const {
    require(std::isfinite(sparkTimingBTDC), "spark timing must be finite");
    require(std::isfinite(phiGiven), "equivalence ratio must be finite");
    return cycleAt(gatherInputs(rpm, load, intakePressure, intakeTemperature), sparkTimingBTDC,
                   phiGiven);
}

bool DetailedCycleSimulation::knocksAtTiming(double rpm, double load, double sparkTimingBTDC,
                                             double intakePressure, double intakeTemperature,
                                             double phiGiven) const {
    require(std::isfinite(sparkTimingBTDC), "spark timing must be finite");
    require(std::isfinite(phiGiven), "equivalence ratio must be finite");
    return knocksAt(gatherInputs(rpm, load, intakePressure, intakeTemperature), sparkTimingBTDC,
                    phiGiven);
}

void DetailedCycleSimulation::handOverTraces(DetailedCycleResult& res,
                                             DetailedCycleResult& out) const {
    const std::size_t n = CylinderGeometryCache::kPoints;
    const auto take = [n](auto& trace, auto& scratch, auto& old) {
        trace.swap(scratch);  // the result takes the cycle's trace
        scratch.swap(old);    // the destination's old storage is the next cycle's
        if (scratch.size() != n) scratch.assign(n, 0.0);
    };
    take(res.pressureTrace, pressure_, out.pressureTrace);
    take(res.temperatureTrace, temperature_, out.temperatureTrace);
    take(res.volumeTrace, volume_, out.volumeTrace);
    if (config_.twoZoneModel && res.chargeTrapped) {
        take(res.unburnedTemperatureTrace, unburnedTemperature_, out.unburnedTemperatureTrace);
        take(res.burnedTemperatureTrace, burnedTemperature_, out.burnedTemperatureTrace);
        res.burnedZoneHistory.swap(snapshots_);
        snapshots_.swap(out.burnedZoneHistory);
        snapshots_.clear();
        snapshots_.reserve(kZoneSnapshots);
    }
    out = std::move(res);
}

bool DetailedCycleSimulation::runCycle(const CycleInputs& in, double sparkTimingBTDC,
                                       double phiGiven, bool stopAtKnock,
                                       DetailedCycleResult& out) const {
    const auto& ht = config_.enhancedHeatTransfer;
    if (!settledWalls_ || !(ht.model.enabled && ht.network.enabled)) {
        return runCycleOnce(in, sparkTimingBTDC, phiGiven, stopAtKnock, out);
    }
    // Warmer walls take less heat from the gas, which warms them by less than
    // they rose: repeating the cycle converges on the walls it leaves unchanged.
    wallNodes_ = {ht.network.head.initialTemperature, ht.network.piston.initialTemperature,
                  ht.network.liner.initialTemperature};
    bool whole = true;
    for (int pass = 0; pass < kWallSettlingPasses; ++pass) {
        const std::array<double, 3> before = wallNodes_;
        whole = runCycleOnce(in, sparkTimingBTDC, phiGiven, stopAtKnock, out);
        double change = 0.0;
        for (std::size_t i = 0; i < before.size(); ++i) change = std::max(change, std::abs(wallNodes_[i] - before[i]));
        if (change < kWallSettlingTolerance) break;
    }
    return whole;
}

void DetailedCycleSimulation::stepWallNodes(double gas, double seconds) const {
    const auto& net = config_.enhancedHeatTransfer.network;
    wallNodes_[0] = updateWallNode(wallNodes_[0], gas, net.coolantTemperature, net.head, seconds, 900.0);
    wallNodes_[1] = updateWallNode(wallNodes_[1], gas, net.oilTemperature, net.piston, seconds, 950.0);
    wallNodes_[2] = updateWallNode(wallNodes_[2], gas, net.coolantTemperature, net.liner, seconds, 700.0);
}

void DetailedCycleSimulation::advanceWallNodes(double gasTemperature, double seconds) const {
    const auto& ht = config_.enhancedHeatTransfer;
    if (!(ht.model.enabled && ht.network.enabled) || !(gasTemperature > 0.0)) return;
    stepWallNodes(gasTemperature, seconds);
}

bool DetailedCycleSimulation::runCycleOnce(const CycleInputs& in, double sparkTimingBTDC,
                                           double phiGiven, bool stopAtKnock,
                                           DetailedCycleResult& out) const {
    const double rpm = in.rpm;
    const double intakePressure = in.intakePressure;
    const double intakeTemperature = in.intakeTemperature;
    ++cycleCount_;

    const DetailedCycleConfig& cfg = config_;
    const auto& enhanced = cfg.enhancedHeatTransfer;
    const bool useEnhanced = enhanced.model.enabled;
    const bool useNetwork = useEnhanced && enhanced.network.enabled;
    const bool twoZone = cfg.twoZoneModel;
    const auto& V = geometry_.volume;
    const auto& A = geometry_.area;
    const auto& dVk = geometry_.volumeDelta;
    const auto& lnV = geometry_.logVolume;
    const auto& invV = geometry_.inverseVolume;
    const auto& V08 = geometry_.volumePowMinus08;

    DetailedCycleResult res;
    res.sparkTiming = sparkTimingBTDC;
    res.wallTemperatures = useNetwork ? wallNodes_ : cfg.wallTemperatures;
    const std::array<double, 3> walls = res.wallTemperatures;
    const double wallMean = (walls[0] + walls[1] + walls[2]) / 3.0;
    // The pressure, temperature and volume traces are written at every index below.
    if (twoZone) {
        std::fill(unburnedTemperature_.begin(), unburnedTemperature_.end(), 0.0);
        std::fill(burnedTemperature_.begin(), burnedTemperature_.end(), 0.0);
    }
    snapshots_.clear();

    const double thetaS = 360.0 - sparkTimingBTDC;
    const double duration = cfg.burnDuration;
    const double windowEnd = thetaS + duration + 20.0;
    const double omegaDeg = 6.0 * rpm;
    const double secondsPerDeg = 1.0 / omegaDeg;
    const double sp = 2.0 * stroke_ * rpm / 60.0;
    const double vIvc = V[kBdcIndex];

    // Charge at intake-valve closing.
    const TrappedCharge charge =
        trapCharge(in, phiGiven, static_cast<bool>(residualFraction_), sweptVolume_, vIvc, cfg, fuel_);
    const double egr = charge.egr;
    const double f = charge.residualFraction;
    const double tIvc = charge.temperature;
    const double pIvc = charge.pressure;
    const double phi = charge.phi;
    const UnburnedGasProperties& unburned = charge.unburned;
    const double unburnedR = charge.unburnedR;
    const std::optional<ChargeProperties>& props = charge.props;
    const double chargeR = charge.gasConstant;
    const double residual = charge.residualMass;
    const double fuel = charge.fuelMass;
    const double fuelHeat = charge.fuelHeat;
    double m = charge.mass;

    const std::size_t n = CylinderGeometryCache::kPoints;
    if (!(m > 0.0) || !std::isfinite(m)) {
        // Nothing trapped: no cycle to run. The traces show the intake state throughout.
        for (std::size_t k = 0; k < n; ++k) {
            pressure_[k] = intakePressure;
            temperature_[k] = intakeTemperature;
            volume_[k] = V[k];
        }
        res.peakPressure = intakePressure;
        res.peakTemperature = intakeTemperature;
        res.ivcPressure = intakePressure;
        res.ivcTemperature = tIvc;
        res.exhaustTemperature = intakeTemperature;
        res.chargeTrapped = false;
        handOverTraces(res, out);
        return true;
    }
    const double trapped = m;
    res.chargeTrapped = true;
    res.trappedMass = trapped;
    res.residualMass = residual;
    res.fuelMass = fuel;
    res.ivcTemperature = tIvc;
    res.ivcPressure = pIvc;

    std::optional<BlowbyModel> blowby;
    if (cfg.blowby.enabled) blowby.emplace(cfg.blowby, bore_, intakePressure);

    const double gammaIvc = gammaAt(tIvc, cfg.variableGamma);
    auto& pMot = geometry_.motoredPressure;

    res.unburnedGasConstant = chargeR;
    res.burnedGasConstant = cfg.variableGamma ? kBurnedGasConstant : kR;
    const double specificRelease = fuelHeat / m;
    const bool burnsCharge = fuelHeat > 0.0;

    BurnRateProvider* strategy = burnRate_.get();
    if (strategy) {
        strategy->resetCycle();
        strategy->setSparkTiming(sparkTimingBTDC);
        strategy->initializeCycle(rpm, pIvc, tIvc, phi, f, m, fuel);
    }

    // Knock: the fuel's delay with every per-cycle factor folded into one constant.
    const auto& ai = fuel_.autoignition;
    const bool knockOn = cfg.knockEnabled && pIvc > 0.0 && tIvc > 0.0;
    double knockFactor = ai.A_s * std::pow(cfg.knockOctaneNumber / 100.0, ai.octane_exponent) *
                         cfg.inductionTimeMultiplier;
    if (phi > 0.0) knockFactor *= std::exp(1.5 * (phi - 1.0));
    if (egr > 0.0) knockFactor *= std::exp(2.0 * egr);
    // Per step: dt / tau = dt / K x exp(-b ln(p / p_ref) - Ta / Tu).
    const double knockRate = secondsPerDeg / knockFactor;
    const double logIvcPressure = pIvc > 0.0 ? std::log(pIvc) : 0.0;
    const double logReferencePressure = std::log(kReferencePressure);
    double knockIntegral = 0.0;
    double endGasIntegral = 0.0;  // the same integral carried on past the onset
    bool knocked = false;

    EnhancedHeatTransferConfig enhancedNow = enhanced.model;
    enhancedNow.headWallTemperature = walls[0];
    enhancedNow.pistonWallTemperature = walls[1];
    enhancedNow.linerWallTemperature = walls[2];
    // Woschni gas velocity: 2.28 Sp, plus the combustion term proportional to p - p_motored.
    if (woschniBoreFactor_ == 0.0) woschniBoreFactor_ = 3.26 * fastmath::fastPow(bore_, -0.2);
    const double motoredVelocity = 2.28 * sp;
    const double motoredVelocity08 = fastmath::fastPow(std::max(0.1, motoredVelocity), 0.8);
    double woschniMass = -1.0;
    double woschniMass08 = 0.0;
    const double combustionVelocityFactor =
        (pIvc > 0.0 && vIvc > 0.0) ? tIvc * sweptVolume_ * 0.00324 / (pIvc * vIvc) : 0.0;
    int enhancedSteps = 0;
    double enhancedGasSum = 0.0;

    const double a = cfg.wiebeEfficiency;
    const double wm = cfg.wiebeFormFactor;
    double xbPrev = 0.0;  // burned fraction at the current index

    // Two-zone state.
    bool zonesActive = false;
    double mu = 0.0, mb = 0.0, tu = 0.0, tb = 0.0, vb = 0.0;

    double p = intakePressure;
    double t = intakeTemperature;
    double tEvo = intakeTemperature;
    double released = 0.0;
    double blowbyEnthalpy = 0.0;

    for (int k = 0; k <= kLastIndex; ++k) {
        const std::size_t ku = static_cast<std::size_t>(k);
        pressure_[ku] = p;
        temperature_[ku] = t;
        volume_[ku] = V[ku];
        if (p > res.peakPressure) {
            res.peakPressure = p;
            res.peakPressureAngle = k;
        }
        res.peakTemperature = std::max(res.peakTemperature, t);
        if (k == kLastIndex) break;

        if (k < kIvcIndex) continue;
        if (k == kIvcIndex) {
            p = pIvc;
            t = tIvc;
            if (twoZone) unburnedTemperature_[kBdcIndex] = t;
            continue;
        }
        if (k >= kEvoIndex) {
            if (k == kEvoIndex) {
                const double ratio = std::min(1.0, intakePressure / std::max(1.0, p));
                tEvo = std::max(t * fastmath::fastPow(ratio, kBlowdownExponent), intakeTemperature);
                res.exhaustTemperature = tEvo;
            }
            p = intakePressure;
            t = tEvo;
            continue;
        }

        // Closed part: one step from k to k + 1.
        const double v = V[ku];
        const double v1 = V[ku + 1];
        const double dv = dVk[ku];
        // Burned mass fraction of the charge at the start of the step: nothing turns into
        // products while no fuel heat is released (a motored cycle).
        const double x0 = burnsCharge ? std::clamp(xbPrev, 0.0, 1.0) : 0.0;
        double gamma = gammaAt(t, cfg.variableGamma);
        double rGas = kR;
        double cvStart = 0.0;  // the charge's cv at the start of the step
        if (props) {
            rGas = props->gasConstant(x0);
            cvStart = props->cv(t, x0);
            gamma = 1.0 + rGas / cvStart;
        }
        const double g1 = gamma - 1.0;

        const double xbStart = xbPrev;  // burned fraction at the start of this step
        double dxb = 0.0;      // burned fraction released during this step
        double xbNow = 0.0;    // burned fraction after this step
        bool combusting = false;
        double combustionShare = 0.0;  // share of this step with the combustion term on
        if (strategy) {
            // Heat follows the growth of the strategy's burned fraction, so the fuel burned
            // is exactly the fuel whose heat is released. A spark-ignition strategy ignites
            // at the simulated timing and reports nothing burned before it.
            strategy->step(k, 1.0, p, t, v, dv * 180.0 / kPi);
            xbNow = strategy->getMassFractionBurned();
            dxb = std::max(0.0, xbNow - xbPrev);
            xbPrev = std::max(xbPrev, xbNow);
            combustionShare = strategy->combustionShareOfStep();
            combusting = combustionShare > 0.0;
        } else {
            // Heat of each step is the increase of the Wiebe fraction over it, so the whole
            // fuel heat is released whatever the burn duration.
            if (k + 1 > thetaS && k < windowEnd) {
                const double xbNext = wiebeFraction(k + 1, thetaS, duration, windowEnd, a, wm);
                dxb = xbNext - xbPrev;
                xbPrev = xbNext;
                combusting = true;
                combustionShare = 1.0;
            }
            xbNow = xbPrev;
        }
        const double dq = fuelHeat > 0.0 ? dxb * fuelHeat : 0.0;
        released += dq;

        double dqw = 0.0;
        if (cfg.heatTransferEnabled) {
            if (useEnhanced) {
                HeatTransferStepInput in;
                in.bore = bore_;
                // The liner wetted by the gas reaches from the head to the piston.
                in.pistonDistance = v / pistonArea_;
                in.pressure = p;
                in.temperature = t;
                in.volume = v;
                in.meanPistonSpeed = sp;
                in.combusting = combusting;
                in.combustionShare = combustionShare;
                in.sweptVolume = sweptVolume_;
                in.ivcPressure = pIvc;
                in.ivcTemperature = tIvc;
                in.ivcVolume = vIvc;
                in.motoredPressure = pIvc * fastmath::fastExp(gammaIvc * (lnV[kBdcIndex] - lnV[ku]));
                const auto q = computeEnhancedHeatTransfer(in, enhancedNow);
                res.headHeat += q[0] * secondsPerDeg;
                res.pistonHeat += q[1] * secondsPerDeg;
                res.linerHeat += q[2] * secondsPerDeg;
                dqw = (q[0] + q[1] + q[2]) * secondsPerDeg;
                ++enhancedSteps;
                enhancedGasSum += t;
            } else {
                double motored = 0.0;
                if (combusting) {
                    motored = pIvc * fastmath::fastExp(gammaIvc * (lnV[kBdcIndex] - lnV[ku]));
                    pMot[ku] = motored;
                }
                double w08 = motoredVelocity08;
                if (combusting && p > motored) {
                    w08 = fastmath::fastPow(std::max(0.1, motoredVelocity + combustionShare * (p - motored) * combustionVelocityFactor), 0.8);
                }
                double h;
                if (!zonesActive && p > kMinPressure) {
                    // p = m R T / V: (p/1000)^0.8 T^-0.55 = (m R/1000)^0.8 V^-0.8 T^0.25, which
                    // keeps the table lookups off the step-to-step chain.
                    if (m * rGas != woschniMass) {
                        woschniMass = m * rGas;
                        woschniMass08 = fastmath::fastPow(woschniMass / 1000.0, 0.8);
                    }
                    h = woschniBoreFactor_ * woschniMass08 * V08[ku] * std::sqrt(std::sqrt(t)) * w08;
                } else {
                    h = woschniBoreFactor_ * fastmath::fastPow(p / 1000.0, 0.8) * fastmath::fastPow(t, -0.55) * w08;
                }
                dqw = h * A[ku] * (t - wallMean) * secondsPerDeg;
            }
            dqw = std::max(0.0, dqw);  // the gas never gains heat from the walls
            res.heatLoss += dqw;
        }

        double m1 = m;
        double enthalpyOut = 0.0;
        if (blowby && p > 0.0 && t > 0.0) {
            const double out = blowby->step(p, t, intakePressure, gamma, rpm, k);
            const double removed = std::clamp(out, 0.0, 0.001 * m);
            m1 = std::max(m - removed, 0.01 * trapped);
            // h = cp T, or u + R T on the scale of the charge's energies; taken out once.
            enthalpyOut = (props ? props->enthalpy(t, x0) : gamma / g1 * kR * t) * (m - m1);
            blowbyEnthalpy += enthalpyOut;
        }

        double t1;
        double p1;
        bool zonesJustCreated = false;
        if (twoZone && !zonesActive && dq > 0.0) {
            // First heat release: split off a small burned zone.
            const double burned = dxb * m;
            mb = 0.001 * m + burned;
            mu = std::max(0.999 * m - burned, 0.0);
            tb = 2500.0;
            tu = t;
            const double pz = v > 0.0 ? std::max(kMinPressure, (unburnedR * mu * t + kBurnedGasConstant * 0.001 * m * 2500.0) / v)
                                      : kReferencePressure;
            vb = kBurnedGasConstant * 0.001 * m * 2500.0 / pz;
            p = pz;
            zonesActive = true;
            zonesJustCreated = true;
        }
        if (zonesActive) {
            const double dmb = (!zonesJustCreated && dq > 0.0) ? std::min(dxb * m, mu) : 0.0;
            // Leaked gas leaves the zones in proportion to their mass.
            const double keep = m1 / m;
            mu = (mu - dmb) * keep;
            const double mbBefore = mb * keep;
            mb = mbBefore + dmb;
            const double sb = std::clamp(v > 0.0 ? vb / v : 0.0, 0.0, 1.0);
            const double su = 1.0 - sb;
            const double wb = std::max(tb - wallMean, 0.0) * sb;
            const double wu = std::max(tu - wallMean, 0.0) * su;
            const double qb = (wb + wu > 0.0) ? dqw * wb / (wb + wu) : dqw * sb;
            const double qu = dqw - qb;

            const double gu = unburned.gamma(tu);
            const double cpu = gu * unburnedR / (gu - 1.0);
            const double pStar = std::max(kMinPressure, (unburnedR * mu * tu + kBurnedGasConstant * mb * tb) / v1);
            double tu1 = tu;
            if (mu > 1e-15 && p > 0.0) {
                // Isentropic compression of the unburned gas, less its wall loss.
                tu1 = tu * fastmath::fastPow(pStar / p, (gu - 1.0) / gu) - qu / (mu * cpu);
                tu1 = std::clamp(tu1, 250.0, 1500.0);
            }
            const double gb = gammaAt(tb, cfg.variableGamma) - 0.05;
            const double cvb = kBurnedGasConstant / (gb - 1.0);
            const double vb1 = kBurnedGasConstant * mb * tb / pStar;
            double tb1 = tb;
            if (mb > 0.0) {
                tb1 = tb + (dmb * (cpu * tu1 + specificRelease - cvb * tb) - qb - pStar * (vb1 - vb)) / (mb * cvb);
                tb1 = std::clamp(tb1, 500.0, 3500.0);
            }
            tu = tu1;
            tb = tb1;
            vb = vb1;
            p1 = std::max(kMinPressure, (unburnedR * mu * tu + kBurnedGasConstant * mb * tb) / v1);
            t1 = (mu * tu + mb * tb) / m1;
            burnedTemperature_[ku + 1] = tb;
            res.peakBurnedTemperature = std::max(res.peakBurnedTemperature, tb);
            if (snapshots_.size() < kZoneSnapshots) {
                snapshots_.push_back({tb, p1, 1.0, m1 > 0.0 ? mb / m1 : 0.0});
            }
        } else if (props) {
            // Trapezoidal energy balance with the charge's energy as a state function of
            // temperature and burned fraction: m1 u(T1, x1) - m u(T, x0) = dQ - dQw -
            // (p + p1)/2 dV - H, with p1 = m1 R(x1) T1 / V1. The change of composition
            // carries (u_b - u_u) dx; solved for T1 by Newton's method.
            const double x1 = burnsCharge ? std::clamp(xbPrev, 0.0, 1.0) : 0.0;
            const double r1 = props->gasConstant(x1);
            const double uStart = props->energy(t, x0);
            const double target = m * uStart + dq - dqw - 0.5 * p * dv - enthalpyOut;
            const double halfWork = 0.5 * m1 * r1 * dv * invV[ku + 1];  // times T1
            t1 = t;
            for (int i = 0; i < kEnergyIterations; ++i) {
                // Where nothing burns in the step, the first iterate is the start state,
                // whose energy and heat capacity are known already.
                const bool atStart = i == 0 && x1 == x0;
                const double u1 = atStart ? uStart : props->energy(t1, x1);
                const double cv1 = atStart ? cvStart : props->cv(t1, x1);
                const double residual = m1 * u1 + halfWork * t1 - target;
                const double step = residual / (m1 * cv1 + halfWork);
                t1 -= step;
                if (!(std::abs(step) > kEnergyTolerance * t1)) break;
            }
            if (!std::isfinite(t1)) t1 = t;
            t1 = std::max(kMinTemperature, t1);
            p1 = std::max(kMinPressure, m1 * r1 * t1 * invV[ku + 1]);
            tu = t1;
        } else {
            // Trapezoidal energy balance: m1 cv T1 - m cv T = dQ - dQw - (p + p1)/2 dV - H.
            // With cv = R / (gamma - 1), multiplied through by (gamma - 1).
            const double rhs = m * kR * t + g1 * (dq - dqw - 0.5 * p * dv - enthalpyOut);
            t1 = rhs / (m1 * kR * (1.0 + 0.5 * g1 * dv * invV[ku + 1]));
            t1 = std::max(kMinTemperature, t1);
            p1 = std::max(kMinPressure, m1 * kR * t1 * invV[ku + 1]);
            tu = t1;
        }
        if (twoZone) {
            unburnedTemperature_[ku + 1] = tu;
            res.peakUnburnedTemperature = std::max(res.peakUnburnedTemperature, tu);
        }

        // End-gas autoignition (Livengood-Wu integral).
        // The end gas is gone once 99 % has burned. In the step where that happens only the
        // part of the step before it counts (where the burn passes the mark inside the step;
        // the Wiebe fraction taken as linear), so no whole step enters or leaves the integral
        // as the timing moves by less than a degree. The end gas is judged up to top dead
        // centre at least: a burn that ends while the piston still compresses would otherwise
        // escape the compression peak. The integral still need not grow with advance: the
        // predictive flame's short burn can leave less end gas at the peak at more advance.
        const bool beforeTdc = k < kTdcIndex;
        if (knockOn && (xbStart < 0.99 || beforeTdc)) {
            // The flame's own fraction: the release of the last traces at the end of the
            // burn is no flame that consumes end gas.
            const double xbEnd = strategy ? strategy->flameBurnedFraction() : xbNow;
            double share = 1.0;
            if (xbEnd >= 0.99 && !beforeTdc) {
                share = strategy ? strategy->flameShareOfStepBelow(0.99, xbStart)
                                 : (0.99 - xbStart) / (xbEnd - xbStart);
            }
            const double logP = fastmath::fastLog(p1);
            const double tEnd = twoZone ? tu : tIvc * fastmath::fastExp(kEndGasExponent * (logP - logIvcPressure));
            const double increment = share * knockRate *
                                     fastmath::fastExpWide(-ai.pressure_exponent * (logP - logReferencePressure) -
                                                           ai.Ea_R_K / tEnd);
            endGasIntegral += increment;
            if (!knocked) knockIntegral += increment;
            if (!knocked && knockIntegral >= cfg.knockThreshold) {
                knocked = true;
                res.knockOnsetBurnFraction = xbNow;
                res.knockOnsetAngle = k - 360;
                if (stopAtKnock) return false;  // the question was only whether it knocks
            }
        }

        m = m1;
        p = p1;
        t = t1;
    }

    if (useNetwork && enhancedSteps > 0) {
        res.wallGasTemperature = enhancedGasSum / enhancedSteps;
        // Settling, each pass takes the walls to this cycle's steady state. Otherwise the
        // walls hold through the cycle: they move by time, which one cycle of a search
        // (of many) does not stand for.
        if (settledWalls_) stepWallNodes(res.wallGasTemperature, std::numeric_limits<double>::infinity());
    }

    if (blowby) {
        res.blowbyMass = blowby->cumulativeMass();
        res.blowbyFraction = trapped > 0.0 ? res.blowbyMass / trapped : 0.0;
        res.peakBlowbyMassFlow = blowby->peakMassFlow();
        res.peakBlowbyAngle = blowby->peakCrankIndex();
        res.meanCrankcasePressure = blowby->meanCrankcasePressure();
        res.ventedMass = blowby->ventedMass();
    }
    res.blowbyEnthalpy = blowbyEnthalpy;

    res.knockDetected = knocked;
    res.knockIntegral = knockIntegral;
    res.endGasKnockIntegral = endGasIntegral;
    res.knockIntensity = knocked && cfg.knockThreshold > 0.0
                             ? (1.0 - res.knockOnsetBurnFraction) * knockIntegral / cfg.knockThreshold
                             : 0.0;

    // Trapezoid rule over the 720 intervals, in four interleaved sums.
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        partial[i & 3U] += (pressure_[i] + pressure_[i + 1]) * dVk[i];
    }
    const double work = 0.5 * ((partial[0] + partial[1]) + (partial[2] + partial[3]));
    res.indicatedWork = work;
    res.fuelHeat = fuelHeat;
    res.heatReleased = released;
    res.thermalEfficiency = fuelHeat > 0.0 ? work / fuelHeat : 0.0;
    res.imep = sweptVolume_ > 0.0 ? work / sweptVolume_ : 0.0;

    handOverTraces(res, out);
    return true;
}

}  // namespace velmok::core::engine::thermodynamics
