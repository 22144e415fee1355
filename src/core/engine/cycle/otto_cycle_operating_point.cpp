// Query operations of the engine-cycle model: reference cycle, operating-point

#include "utils/text/number_text.hpp"
// work, cycle result, friction figures and brake torque.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/engine/cycle/knock_estimate.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "core/engine/geometry/engine_geometry.hpp"
#include "core/math/fast_math_tables.hpp"
#include "utils/logging/logging.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

namespace units = utils::units;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kLogTag = "ottocycle";
constexpr double kFourPi = 4.0 * std::numbers::pi;
constexpr double kFmepCeiling = 500000.0;     // Pa, upper edge of the friction law's window
constexpr double kPeakPressureCeiling = 2e7;  // Pa, same
constexpr double kOilTemperatureFloor = 233.15;    // K, limits of the lumped oil temperature
constexpr double kOilTemperatureCeiling = 473.15;  // K
constexpr double kLongestOilStep_s = 1.0;          // s, see the oil step in frictionMetrics

using utils::sixDecimalText;

GasProperties stateFromPTV(double p, double t, double v, double r) {
    return GasProperties::createFromPTV(units::Pressure(p), units::Temperature(t), units::Volume(v), r);
}

double isentropicP(double p1, double v1, double v2, double gamma) {
    return GasProperties::isentropicPressure(units::Pressure(p1), units::Volume(v1), units::Volume(v2), gamma)
        .value();
}

double isentropicT(double t1, double p1, double p2, double gamma) {
    return GasProperties::isentropicTemperature(units::Temperature(t1), units::Pressure(p1),
                                                units::Pressure(p2), gamma)
        .value();
}

}  // namespace

OttoCycle::QueryScope::QueryScope(const OttoCycle& cycle, const OperatingState* state) : cycle_(cycle) {
    if (cycle_.queryDepth_++ != 0) return;
    cycle_.query_ = state != nullptr ? *state : cycle_.ambientState();
    cycle_.referenceCycleValid_ = false;
    cycle_.veMemoCount_ = 0;
    if (cycle_.detailed_) {
        // Settling uses the walls as scratch: a timed test after it starts warm again.
        if (cycle_.query_.settled) cycle_.wallsWarm_ = false;
        cycle_.detailed_->setSettledWalls(cycle_.query_.settled || !cycle_.wallsWarm_);
    }
}

OttoCycle::QueryScope::~QueryScope() {
    if (--cycle_.queryDepth_ != 0) return;
    cycle_.query_ = cycle_.ambientState();
    cycle_.referenceCycleValid_ = false;
    cycle_.wallSample_ = false;
    if (cycle_.detailed_) cycle_.detailed_->setSettledWalls(false);
}

double OttoCycle::volumetricEfficiencyAt(double rpm) const {
    if (queryDepth_ == 0) return ve_.calculate(rpm);
    for (std::size_t i = 0; i < veMemoCount_; ++i) {
        if (veMemoRpm_[i] == rpm) return veMemoValue_[i];
    }
    const double ve = ve_.calculate(rpm);
    if (veMemoCount_ < veMemoRpm_.size()) {
        veMemoRpm_[veMemoCount_] = rpm;
        veMemoValue_[veMemoCount_] = ve;
        ++veMemoCount_;
    }
    return ve;
}

double OttoCycle::detailedFillingAt(double rpm) const {
    // The detailed cycle traps the residual on top of the fresh charge: what
    // the overlap pushes back beyond that takes the fresh charge's place, and
    // the residual a blown-through overlap scavenges gives its place to fresh
    // charge (a share above one).
    const double ve = volumetricEfficiencyAt(rpm);
    return freshChargeShareCallback ? ve * std::max(freshChargeShareCallback(rpm, query_), 0.0) : ve;
}

double OttoCycle::intakePressure() const {
    return query_.manifoldPressure_Pa > 0.0 ? query_.manifoldPressure_Pa : ambientPressure_;
}

double OttoCycle::intakeTemperature() const {
    return query_.chargeTemperature_K > 0.0 ? query_.chargeTemperature_K : ambientTemperature_;
}

double OttoCycle::throttledIntakePressure(double load) const {
    const double p = intakePressure();
    if (load >= 1.0) return p;
    return std::max(load, 0.01) * (p - 30000.0) + 30000.0;
}

double OttoCycle::cylinderVolumeAt(double crankAngleDeg) const {
    return EngineGeometry::calculateCylinderVolume(
               units::Angle(crankAngleDeg * std::numbers::pi / 180.0), units::Volume(clearanceVolume_),
               units::Length(bore_), units::Length(stroke_), units::Length(rodLength_))
        .value();
}

GasProperties OttoCycle::compressionStroke(double crankAngleDeg) const {
    if (!referenceCycleValid_) {
        bdcState_ = stateFromPTV(intakePressure(), intakeTemperature(), cylinderVolumeAt(180.0),
                                 gasConstant_);
    }
    const GasProperties& s1 = bdcState_;
    const double v = cylinderVolumeAt(crankAngleDeg);
    const double p = isentropicP(s1.pressure, s1.volume, v, gamma_);
    const double t = isentropicT(s1.temperature, s1.pressure, p, gamma_);
    GasProperties state = stateFromPTV(p, t, v, gasConstant_);
    state.mass = s1.mass;
    if (std::abs(crankAngleDeg - 360.0) < 0.1 && !referenceCycleValid_) {
        compressionEndState_ = state;
    }
    return state;
}

double OttoCycle::calculateNetWork() const {
    const QueryScope scope(*this, nullptr);
    if (usesDetailed()) {
        detailed_->setVolumetricEfficiency(detailedFillingAt(3000.0));
        return detailed_->simulateInPlace(3000.0, 1.0, intakePressure(), intakeTemperature()).indicatedWork;
    }
    if (cacheLoad_ != 1.0 || cacheRpm_ != 3000.0) {
        referenceCycleValid_ = false;
        cacheLoad_ = 1.0;
        cacheRpm_ = 3000.0;
    }
    const double pIn = intakePressure();
    const double tIn = intakeTemperature();
    double work = 0.0;
    double previousP = 0.0;
    double previousV = 0.0;
    for (int theta = 0; theta <= 720; ++theta) {
        const int w = theta % 720;
        const double v = cylinderVolumeAt(static_cast<double>(theta));
        double p = 0.0;
        if (w < 180) {
            p = stateFromPTV(pIn, tIn, v, gasConstant_).pressure;
        } else if (w < 360) {
            p = compressionStroke(static_cast<double>(theta)).pressure;
        } else if (w < 540) {
            const bool reuse = referenceCycleValid_ && std::abs(cacheLoad_ - 1.0) < 1e-6;
            if (!reuse) {
                const GasProperties s2 = compressionStroke(360.0);
                if (s2.mass < 0.0) throw std::invalid_argument("Air mass cannot be negative");
                if (!(fuel_.stoich_afr > 0.0)) throw std::invalid_argument("Air-fuel ratio must be positive");
                const double fuelMass = s2.mass / fuel_.stoich_afr;
                if (fuelMass < 0.0) throw std::invalid_argument("Fuel mass cannot be negative");
                const double cv = gasConstant_ / (gamma_ - 1.0);
                const double t3 = s2.temperature + combustionEfficiency_ * fuelMass *
                                                       fuel_.lower_heating_value_J_per_kg /
                                                       (s2.mass * cv);
                const double p3 = s2.pressure * t3 / s2.temperature;
                combustionState_ = stateFromPTV(p3, t3, s2.volume, gasConstant_);
                referenceCycleValid_ = true;
            }
            const GasProperties& s3 = combustionState_;
            p = (w == 360) ? s3.pressure : isentropicP(s3.pressure, s3.volume, v, gamma_);
        } else {
            p = stateFromPTV(ambientPressure_, ambientTemperature_ + 400.0, v, gasConstant_).pressure;
        }
        if (theta > 0) work += (previousP + p) / 2.0 * (v - previousV);
        previousP = p;
        previousV = v;
    }
    return work;
}

void OttoCycle::setGeometryRatio(double ratio, double stroke) const {
    const double limit = diesel_ ? 24.0 : 18.0;
    if (ratio < 6.0 || ratio > limit) {
        throw std::invalid_argument("Compression ratio out of range (got " + sixDecimalText(ratio) + ":1)");
    }
    stroke_ = stroke;
    compressionRatio_ = ratio;
    sweptVolume_ = std::numbers::pi / 4.0 * bore_ * bore_ * stroke_;
    clearanceVolume_ = sweptVolume_ / (ratio - 1.0);
    referenceCycleValid_ = false;
    if (detailed_) detailed_->setCompressionRatio(ratio);
}

void OttoCycle::applyVariableCompression(double rpm, double load) const {
    if (!vcr_ || !vcr_->config().enabled) return;
    setVariableCompressionRatio(query_.settled ? vcr_->settle(rpm, load) : vcr_->step(rpm, load));
}

void OttoCycle::setVariableCompressionRatio(double current) const {
    const VcrConfig& c = vcr_->config();
    if (c.mechanism == VcrConfig::kMechanismMultiLink) {
        double f = 0.0;
        if (c.max_cr > c.min_cr) f = std::clamp((c.max_cr - current) / (c.max_cr - c.min_cr), 0.0, 1.0);
        double stroke = (c.min_stroke_mm + f * (c.max_stroke_mm - c.min_stroke_mm)) / 1000.0;
        // Without a usable stroke range the linkage cannot set the stroke; keep it.
        if (!(stroke > 0.0)) stroke = stroke_;
        if (std::abs(current - compressionRatio_) > 1e-6 || std::abs(stroke - stroke_) > 1e-9) {
            setGeometryRatio(current, stroke);
        }
    } else if (std::abs(current - compressionRatio_) > 1e-6) {
        setGeometryRatio(current, stroke_);
    }
}

const DetailedCycleResult& OttoCycle::runDetailed(double rpm, double load, double timing,
                                                  double phi) const {
    return detailed_->simulateAtTimingInPlace(rpm, load, timing, throttledIntakePressure(load),
                                              intakeTemperature(), phi);
}

double OttoCycle::detailedNetWork(double rpm, double load) const {
    detailed_->setVolumetricEfficiency(detailedFillingAt(rpm));
    // Held by the detailed simulation: read before it runs another cycle.
    const double phi = lambdaOverrideActive ? 1.0 / lambdaOverride : 0.0;
    bool knockAtMaxRetard = false;
    const DetailedCycleResult* run = nullptr;
    const double asked = sparkOverrideActive ? sparkAdvanceOverride : detailed_->getConfig().sparkTiming;
    // The ECU's mixture is burned whether or not the ECU also sets the spark:
    // without a spark map the knock limit is searched below the base timing.
    if (sparkOverrideActive || (phi > 0.0 && !diesel_)) {
        const EcuKnockLimitedRun limited = ecuKnockLimitedCycle(rpm, load, asked, phi);
        run = limited.cycle;
        knockAtMaxRetard = limited.knockAtMaxRetard;
    } else {
        run = &detailed_->simulateInPlace(rpm, load, throttledIntakePressure(load), intakeTemperature());
        knockAtMaxRetard = run->knockAtMaxRetard;
    }
    const DetailedCycleResult& result = *run;
    if (wallSample_) {
        // The gas this sample's cycle puts on the walls until the next; a first sample's
        // cycle ran with the walls settled, which the engine then starts from.
        wallGas_ = result.wallGasTemperature;
        if (!wallsWarm_) {
            detailed_->restoreWallNodeTemperatures(result.wallTemperatures);
            wallsWarm_ = true;
        }
    }
    if (vcr_ && vcr_->config().enabled) vcr_->reportKnock(result.knockDetected);
    runPeakPressure_ = result.peakPressure;
    lastRun_.detailed = true;
    lastRun_.knockProbability = detailedKnockProbability(result);
    lastRun_.peakPressure = result.peakPressure;
    lastRun_.peakTemperature =
        result.peakUnburnedTemperature > 0.0 ? result.peakUnburnedTemperature : result.peakTemperature;
    lastRun_.knockRetard = diesel_ ? 0.0 : std::max(0.0, asked - result.sparkTiming);
    lastRun_.knockAtMaxRetard = !diesel_ && knockAtMaxRetard;
    lastRun_.knockIntensity = result.knockIntensity;
    lastRun_.knocked = result.knockDetected;
    lastRun_.burnedShare = result.fuelHeat > 0.0 ? result.heatReleased / result.fuelHeat : -1.0;
    lastRun_.fuelMass = result.chargeTrapped ? result.fuelMass : 0.0;
    const double work = result.indicatedWork;
    lastRun_.retardCompared = false;
    if (query_.compareRetardWithBase && lastRun_.knockRetard > 0.0) {
        // `result` is not read past here: the next cycle may take its place.
        // At the mixture the retarded cycle burned, so the gain is the spark's alone;
        // the walls this comparison warms or cools are put back.
        const auto walls = detailed_->getWallNodeTemperatures();
        const DetailedCycleResult& base = runDetailed(rpm, load, asked, phi);
        lastRun_.retardCompared = true;
        lastRun_.retardWorkGain = work - base.indicatedWork;
        lastRun_.basePeakPressure = base.peakPressure;
        detailed_->restoreWallNodeTemperatures(walls);
    }
    return work;
}

double OttoCycle::detailedKnockProbability(const DetailedCycleResult& k) const {
    // The spark search's own integral and threshold: one half exactly where the search
    // judges the point to knock, so the probability says what the search found.
    const DetailedCycleConfig& cfg = detailed_->getConfig();
    if (!cfg.knockEnabled || !k.chargeTrapped) return 0.0;
    return knockProbabilityFromIntegral(k.endGasKnockIntegral, cfg.knockThreshold);
}

double OttoCycle::compressionKnockProbability(double rpm, double pInt, double tInt) const {
    if (diesel_) return 0.0;
    std::array<double, 721> volumes{};
    for (int k = 180; k <= 360; ++k) volumes[static_cast<std::size_t>(k)] = cylinderVolumeAt(k);
    const double integral = compressionKnockIntegral(volumes.data(), pInt, tInt, gamma_, rpm, octaneNumber_);
    return knockProbabilityFromIntegral(integral, 1.0);
}

std::optional<double> OttoCycle::knockProbabilityOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || lastRun_.rpm != rpm || lastRun_.load != load) return std::nullopt;
    if (lastRun_.detailed) return lastRun_.knockProbability;
    return compressionKnockProbability(rpm, lastRun_.intakePressure, lastRun_.intakeTemperature);
}

double OttoCycle::knockRetardOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || !lastRun_.detailed || lastRun_.rpm != rpm || lastRun_.load != load) return 0.0;
    return lastRun_.knockRetard;
}

std::optional<double> OttoCycle::knockAtMaxRetardOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || !lastRun_.detailed || lastRun_.rpm != rpm || lastRun_.load != load) return std::nullopt;
    if (!lastRun_.knockAtMaxRetard) return std::nullopt;
    return lastRun_.knockIntensity;
}

std::optional<double> OttoCycle::burnedShareOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || !lastRun_.detailed || lastRun_.rpm != rpm || lastRun_.load != load) return std::nullopt;
    if (lastRun_.burnedShare < 0.0) return std::nullopt;
    return lastRun_.burnedShare;
}

std::optional<double> OttoCycle::fuelMassOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || !lastRun_.detailed || lastRun_.rpm != rpm || lastRun_.load != load) return std::nullopt;
    return lastRun_.fuelMass;
}

std::optional<double> OttoCycle::retardTorqueGainOfLastRun(double rpm, double load) const {
    if (!lastRun_.valid || !lastRun_.detailed || lastRun_.rpm != rpm || lastRun_.load != load) return std::nullopt;
    if (!lastRun_.retardCompared) return std::nullopt;
    return lastRun_.retardTorqueGain;
}

double OttoCycle::settledKnockReactiveWork(double rpm, double load, vcr::KnockReactiveStrategy& reactive) const {
    // Held at one point, the controller drops its offset by the knock step at every
    // knocking cycle and recovers at its recovery rate in clean ones, so it keeps
    // returning to the highest offset of its recovery climb that runs clean. Knock
    // grows with the ratio, so both the drops to the first clean offset and the
    // climb above it are bisected.
    bool knocked = false;
    double lastOffset = 0.0;
    auto workAt = [&](double offset) {
        reactive.setOffset(offset);
        setVariableCompressionRatio(vcr_->hold(rpm, load));
        lastRun_ = LastRun{true, rpm, load, false, 0.0, throttledIntakePressure(load), intakeTemperature()};
        lastOffset = offset;
        const double work = detailedNetWork(rpm, load);
        knocked = lastRun_.knocked;
        return work;
    };
    // Bisects between a clean position and a knocking one for the clean position
    // next to the knocking side; answerWork holds the work at the clean position.
    double answerWork = 0.0;
    auto boundary = [&](auto offsetOf, long clean, long knocking) {
        while (std::abs(knocking - clean) > 1) {
            const long mid = clean + (knocking - clean) / 2;
            const double work = workAt(offsetOf(mid));
            if (knocked) {
                knocking = mid;
            } else {
                clean = mid;
                answerWork = work;
            }
        }
        return clean;
    };

    const double step = reactive.knockStep();
    const double recovery = reactive.recoveryRate();
    answerWork = workAt(0.0);
    if (!knocked || !(step > 0.0)) return answerWork;
    // Drops to the least ratio; there even a knocking engine stays.
    const double drops = std::ceil((vcr_->targetCr() - vcr_->config().min_cr) / step - 1e-9);
    const long lowest = static_cast<long>(std::clamp(drops, 1.0, 1e9));
    auto dropped = [&](long k) { return -step * static_cast<double>(k); };
    answerWork = workAt(dropped(lowest));
    if (knocked) return answerWork;
    const double clean = dropped(boundary(dropped, lowest, 0));
    double answer = clean;
    if (recovery > 0.0) {
        // The climb position that reaches the knocking offset above knocks.
        auto climbed = [&](long j) { return clean + recovery * static_cast<double>(j); };
        const long top = static_cast<long>(std::clamp(std::ceil(step / recovery - 1e-9), 1.0, 1e9));
        answer = climbed(boundary(climbed, 0, top));
    }
    return lastOffset == answer ? answerWork : workAt(answer);
}

double OttoCycle::calculateNetWork(double rpm, double load) const { return netWorkIn(rpm, load, nullptr); }

double OttoCycle::calculateNetWork(double rpm, double load, const OperatingState& state) const {
    return netWorkIn(rpm, load, &state);
}

double OttoCycle::netWorkIn(double rpm, double load, const OperatingState* state) const {
    const QueryScope scope(*this, state);
    if (query_.settled && usesDetailed() && vcr_ && vcr_->config().enabled) {
        if (auto* reactive = vcr_->knockReactive()) return settledKnockReactiveWork(rpm, load, *reactive);
    }
    applyVariableCompression(rpm, load);
    lastRun_ = LastRun{true, rpm, load, false, 0.0, throttledIntakePressure(load), intakeTemperature()};
    if (usesDetailed()) return detailedNetWork(rpm, load);
    double residual = 0.0;
    if (residualGasFraction_) {
        const double x = residualGasFraction_(rpm, query_);
        if (x > 0.0) residual = std::min(x, 0.25);
    }
    return volumetricEfficiencyAt(rpm) * calculateNetWork() * load * netWorkMultiplier_ * (1.0 - residual);
}

CycleResult OttoCycle::getCycleResult(double rpm, double load) const { return cycleResultIn(rpm, load, nullptr); }

CycleResult OttoCycle::getCycleResult(double rpm, double load, const OperatingState& state) const {
    return cycleResultIn(rpm, load, &state);
}

CycleResult OttoCycle::cycleResultIn(double rpm, double load, const OperatingState* state) const {
    const QueryScope scope(*this, state);
    CycleResult r;
    r.netWork = calculateNetWork(rpm, load);
    r.imep = sweptVolume_ > 0.0 ? r.netWork / sweptVolume_ : 0.0;
    r.indicatedTorque = sweptVolume_ * r.imep / kFourPi;

    // Knock is judged with the Livengood-Wu integral of the unburned charge
    // from intake-valve closing to the end of compression (firing top dead
    // centre): along the pressure trace of the detailed cycle the work came
    // from, at the timing its knock-limited search settled on, so that early
    // burning before top dead centre counts, or along the isentropic
    // compression of the simple cycle.
    if (usesDetailed()) {
        r.peakPressure = lastRun_.peakPressure;
        r.peakTemperature = lastRun_.peakTemperature;
        r.knockProbability = lastRun_.knockProbability;
        return r;
    }
    const double pInt = throttledIntakePressure(load);
    const double tInt = intakeTemperature();
    const double ratio = cylinderVolumeAt(180.0) / cylinderVolumeAt(360.0);
    r.peakPressure = pInt * std::pow(ratio, gamma_);
    r.peakTemperature = tInt * std::pow(ratio, gamma_ - 1.0);
    r.knockProbability = compressionKnockProbability(rpm, pInt, tInt);
    return r;
}

double OttoCycle::peakPressureForFriction(double rpm, double cyclePeakPressure) const {
    double pMax = 0.0;
    if (cyclePeakPressure > 0.0) {
        pMax = cyclePeakPressure;
    } else if (usesDetailed()) {
        detailed_->setVolumetricEfficiency(detailedFillingAt(rpm));
        pMax = detailed_->simulateInPlace(rpm, 1.0, intakePressure(), intakeTemperature()).peakPressure;
    } else {
        pMax = compressionEndState_.pressure;
    }
    if (pMax < 100000.0) {
        pMax = intakePressure() * math::FastMathTables::instance().pow(compressionRatio_, gamma_);
    }
    return pMax;
}

FrictionMetrics OttoCycle::calculateFrictionMetrics(double rpm) const {
    const QueryScope scope(*this, nullptr);
    return frictionMetrics(rpm, true, 0.0);
}

double OttoCycle::settledOilTemperature(double rpm, const std::function<double(double)>& frictionPowerAt) const {
    // The oil temperature an engine held at this speed comes to rest at, wherever
    // its oil started: friction heat in equals heat out, or the step's limit where
    // the balance lies beyond it. Friction falls and cooling grows as the oil
    // warms, so the net heat flow changes sign once between the limits; with heat
    // coming in, the oil never settles below the coolant that takes it out.
    const auto& setup = frictionModel_.setup;
    auto net = [&](double tOil) { return oilNetHeatFlow(setup, tOil, frictionPowerAt(tOil), rpm); };
    // Viscosity has no value at or below the Vogel offset.
    double cold = std::max({kOilTemperatureFloor, std::min(setup.coolantTemp, kOilTemperatureCeiling),
                            std::nextafter(setup.vogelC, kOilTemperatureCeiling)});
    double hot = kOilTemperatureCeiling;
    if (!(net(cold) > 0.0)) return cold;
    if (!(net(hot) < 0.0)) return hot;
    for (int i = 0; i < 100 && hot - cold > 1e-9; ++i) {
        const double mid = 0.5 * (cold + hot);
        (net(mid) > 0.0 ? cold : hot) = mid;
    }
    return 0.5 * (cold + hot);
}

FrictionMetrics OttoCycle::frictionMetrics(double rpm, bool withEfficiency, double cyclePeakPressure) const {
    double pMax = peakPressureForFriction(rpm, cyclePeakPressure);
    // The reference cycle only gives the mechanical efficiency; brake torque does not need it.
    const double imep = withEfficiency ? calculateNetWork() / sweptVolume_ : 1.0;
    const double pistonSpeed = 2.0 * stroke_ * rpm / 60.0;
    const double omega = 6.28318530718 * rpm / 60.0;
    const auto& c = frictionModel_.coefficients;
    auto& setup = frictionModel_.setup;

    FrictionMetrics m;
    double speedFactor = 1.0;
    auto frictionTorqueOf = [&](double fmep) { return sweptVolume_ * fmep / 12.56637061436; };
    if (!setup.detailedEnabled) {
        if (rpm < 300.0 || rpm > 10000.0) throw std::invalid_argument("RPM out of range: " + sixDecimalText(rpm));
        if (stroke_ < 0.05 || stroke_ > 0.15) {
            throw std::invalid_argument("Stroke out of range: " + sixDecimalText(stroke_) + " m");
        }
        if (sweptVolume_ < 5e-5 || sweptVolume_ > 0.01) {
            throw std::invalid_argument("Displacement out of range: " + sixDecimalText(sweptVolume_) + " m³");
        }
        if (pMax < 1000.0) {
            throw std::invalid_argument("Cylinder pressure out of range: " + sixDecimalText(pMax) + " Pa");
        }
        // Engines the rules accept can pass the law's calibrated window at the top of
        // their speed range (boosted peak pressure, long strokes at redline): hold the
        // law at the window's edge instead of failing the run.
        bool clamped = false;
        const double requestedPMax = pMax;
        if (pMax > kPeakPressureCeiling) {
            pMax = kPeakPressureCeiling;
            clamped = true;
        }
        if (!(imep > 0.0)) throw std::invalid_argument("IMEP must be positive");
        double fmep = c.A + c.B * pMax + c.C * pistonSpeed + c.D * pistonSpeed * pistonSpeed;
        if (fmep < 0.0) {
            throw std::runtime_error("Calculated FMEP is unreasonable: " + sixDecimalText(fmep) + " Pa");
        }
        const double requestedFmep = fmep;
        if (fmep > kFmepCeiling) {
            fmep = kFmepCeiling;
            clamped = true;
        }
        if (clamped && !frictionClampLogged_) {
            frictionClampLogged_ = true;
            logMsg(Level::Warn, kLogTag,
                   "Friction law outside its calibrated window at " + sixDecimalText(rpm) +
                       " rpm (peak pressure " + sixDecimalText(requestedPMax) + " Pa, FMEP " +
                       sixDecimalText(requestedFmep) + " Pa); using the window's edge (" +
                       sixDecimalText(kPeakPressureCeiling) + " Pa, " + sixDecimalText(kFmepCeiling) +
                       " Pa). Logged once.");
        }
        m.fmep = fmep;
    } else {
        if (!(imep > 0.0)) throw std::invalid_argument("IMEP must be positive");
        const double referenceViscosity = setup.referenceViscosity > 0.0
                                              ? setup.referenceViscosity
                                              : frictionModel_.calculateViscosity(setup.referenceOilTemp);
        auto viscosityFactor = [&](double tOil) {
            return std::pow(frictionModel_.calculateViscosity(tOil) / referenceViscosity, setup.viscosityExponent);
        };
        // Only the linear term is the shear of oil films; the quadratic one is
        // turbulent dissipation (windage, fluids pumped through restrictions),
        // which the oil's viscosity does not set.
        auto fmepWith = [&](double factor) {
            return c.A + c.B * pMax + c.C * pistonSpeed * factor + c.D * pistonSpeed * pistonSpeed;
        };
        if (query_.settled && setup.oilThermalFeedback && !setup.oilTemperatureHeld) {
            setup.oilTemperature = settledOilTemperature(rpm, [&](double tOil) {
                return engineFrictionPower(omega * frictionTorqueOf(fmepWith(viscosityFactor(tOil))));
            });
        }
        speedFactor = viscosityFactor(setup.oilTemperature);
        m.fmep = fmepWith(speedFactor);
    }
    m.frictionTorque = frictionTorqueOf(m.fmep);
    m.frictionPower = omega * m.frictionTorque;
    if (withEfficiency) {
        m.mechanicalEfficiency = mechanical::ChenFlynnFrictionModel::calculateMechanicalEfficiency(m.fmep, imep);
    }
    m.meanPistonSpeed = pistonSpeed;
    m.constantTerm = c.A;
    m.peakPressureTerm = c.B * pMax;
    m.speedTerm = c.C * pistonSpeed * speedFactor;
    m.speedSquaredTerm = c.D * pistonSpeed * pistonSpeed;

    // Lumped oil temperature: its share of the whole engine's friction heat in,
    // cooled towards the coolant (see oilCoolingConductance).
    if (setup.detailedEnabled && setup.oilThermalFeedback && !setup.oilTemperatureHeld) {
        const double tOil = setup.oilTemperature;
        const double cycleTime = rpm > 1.0 ? 120.0 / rpm : 120.0;
        // The time the test simulated since the last step, else one cycle of this query.
        const double stepTime = query_.elapsed_s >= 0.0 ? query_.elapsed_s : cycleTime;
        const int steps = static_cast<int>(std::clamp(std::ceil(stepTime / kLongestOilStep_s), 1.0, 1e6));
        const double h = stepTime / steps;
        const double heatIn = engineFrictionPower(m.frictionPower) * setup.frictionHeatShareToOil;
        const double capacity = setup.oilMass * setup.oilSpecificHeat;
        double t = tOil;
        for (int i = 0; i < steps; ++i) {
            // Each step relaxes exactly towards the balance of its own conductance,
            // so a small sump on a fast circulation stays stable at any step.
            const double conductance = oilCoolingConductance(setup, t, rpm);
            const double balance = setup.coolantTemp + heatIn / conductance;
            t = balance + (t - balance) * std::exp(-conductance * h / capacity);
            t = std::max(std::min(t, kOilTemperatureCeiling), kOilTemperatureFloor);
        }
        const double dT = t - tOil;
        setup.oilTemperature = t;
        setup.heatIntoOil = heatIn;
        setup.converged = std::abs(dT) < 0.01;
    }
    return m;
}

mechanical::OilSystemPower OttoCycle::calculateOilSystemPower(double rpm) const {
    const auto& setup = frictionModel_.setup;
    if (setup.oilSystemEnabled) {
        const double mu = std::max(frictionModel_.calculateViscosity(setup.oilTemperature), 0.001);
        return mechanical::calculateOilSystemPower(setup, mu, rpm);
    }
    // Without an oil-system model: an estimate for the whole engine proportional to speed
    // (0.3 W per rpm for half a litre of cylinder). One pump serves all cylinders, so the
    // figure is not multiplied by the cylinder count: that would charge about 0.7 bar of
    // mean effective pressure to the pump alone, several times what oil pumps take.
    mechanical::OilSystemPower out;
    out.pumpPower = 0.3 * (2000.0 * sweptVolume_) * rpm;
    return out;
}

double OttoCycle::calculateBrakeTorqueAtRPM(double rpm, double load) const {
    return brakeTorqueIn(rpm, load, nullptr);
}

double OttoCycle::calculateBrakeTorqueAtRPM(double rpm, double load, const OperatingState& state) const {
    return brakeTorqueIn(rpm, load, &state);
}

double OttoCycle::brakeTorqueIn(double rpm, double load, const OperatingState* state) const {
    const QueryScope scope(*this, state);
    lastRun_.valid = false;  // the part-load path runs another model
    if (partLoad_) return partLoadBrakeTorque(rpm, load);

    runPeakPressure_ = 0.0;
    const bool wallNetwork = usesDetailed() && detailed_->getConfig().enhancedHeatTransfer.model.enabled &&
                             detailed_->getConfig().enhancedHeatTransfer.network.enabled;
    if (wallNetwork && !query_.settled && query_.elapsed_s >= 0.0) {
        // The walls ran the time since the last sample with that sample's gas on them.
        if (wallsWarm_) detailed_->advanceWallNodes(wallGas_, query_.elapsed_s);
        wallSample_ = true;
    }
    const double work = calculateNetWork(rpm, load);
    wallSample_ = false;
    double baseFriction = 0.0;
    if (lastRun_.retardCompared) {
        // The cycle at the asked timing loads the rings and bearings with its own peak
        // pressure. Evaluated on the oil as it stands, which is then left as it was.
        const FrictionSetup oil = frictionModel_.setup;
        const bool logged = frictionClampLogged_;
        baseFriction = frictionMetrics(rpm, false, lastRun_.basePeakPressure).frictionTorque;
        frictionModel_.setup = oil;
        frictionClampLogged_ = logged;
    }
    // The rings and bearings carry the peak pressure of the cycle just run (its spark
    // timing, mixture and charge), not that of some other cycle.
    const FrictionMetrics friction = frictionMetrics(rpm, false, usesDetailed() ? runPeakPressure_ : 0.0);
    if (lastRun_.retardCompared) {
        lastRun_.retardTorqueGain =
            lastRun_.retardWorkGain / kFourPi - fmepCoefficient_ * (friction.frictionTorque - baseFriction);
    }
    const GasExchangeAndDrives losses = gasExchangeAndDrives(rpm, load);
    const double pmep = losses.pmep;
    const double parasitic = losses.parasitic_W;

    const double omega = 2.0 * std::numbers::pi * rpm / 60.0;
    const double torque = work / kFourPi - fmepCoefficient_ * friction.frictionTorque -
                          sweptVolume_ * pmep / kFourPi - (omega > 1.0 ? parasitic / omega : 0.0);
    return std::max(torque, 0.0);
}

OttoCycle::GasExchangeAndDrives OttoCycle::gasExchangeAndDrives(double rpm, double load) const {
    const double pInt = throttledIntakePressure(load);
    const double back = query_.exhaustPressure_Pa;

    double pmep = 0.0;
    if (pumpingLossCallback) {
        pmep = pumpingLossCallback(rpm, query_);
        if (back > 0.0) pmep += 0.8 * (back - pInt);
    } else {
        pmep = 500.0 * (rpm / 1000.0) * (rpm / 1000.0);
        pmep += back > 0.0 ? 0.8 * (back - pInt) : 5000.0 + ambientPressure_ - pInt;
    }
    if (!exhaustVariation_.empty()) {
        double sum = 0.0;
        for (double v : exhaustVariation_) sum += v;
        pmep *= sum / static_cast<double>(exhaustVariation_.size());
    }

    // Oil pump and windage serve the whole engine: one cylinder carries its share.
    const mechanical::OilSystemPower oil = calculateOilSystemPower(rpm);
    const double cylinders = static_cast<double>(cylinderCount_);
    double parasitic = (oil.pumpPower + oil.windagePower) / cylinders;
    if (accessories_.enabled()) {
        parasitic += accessories_.totalPower(rpm) / cylinders;
    } else {
        parasitic += (500.0 + 2e-10 * rpm * rpm * rpm) * 2000.0 * sweptVolume_;
    }

    return {pmep, parasitic};
}

double OttoCycle::motoredBrakeTorqueAtRPM(double rpm, double load, const OperatingState& state) const {
    const QueryScope scope(*this, &state);
    lastRun_.valid = false;
    // Without heat release the cylinder peaks at the end of compression: the rings
    // and bearings carry that pressure.
    const double compressed =
        throttledIntakePressure(load) * math::FastMathTables::instance().pow(compressionRatio_, gamma_);
    const FrictionMetrics friction = frictionMetrics(rpm, false, compressed);
    const GasExchangeAndDrives losses = gasExchangeAndDrives(rpm, load);
    const double omega = 2.0 * std::numbers::pi * rpm / 60.0;
    return -fmepCoefficient_ * friction.frictionTorque - sweptVolume_ * losses.pmep / kFourPi -
           (omega > 1.0 ? losses.parasitic_W / omega : 0.0);
}

double OttoCycle::partLoadBrakeTorque(double rpm, double load) const {
    const PartLoadManager& plm = *partLoad_;
    const double g = load < 1.0 ? std::max(load, 0.01) : 1.0;
    const bool emptyMap = plm.map.rpmAxis.empty() && plm.map.angleAxis.empty();
    double manifold = 0.0;
    double wideOpen = 96258.75;
    if (emptyMap) {
        manifold = load < 1.0 ? 30000.0 + 66258.75 * g : 96258.75;
    } else {
        wideOpen = plm.map.interpolate2D(plm.manifoldPressure, 90.0, rpm);
        if (load >= 1.0) {
            manifold = wideOpen;
        } else {
            const double closed = plm.map.interpolate2D(plm.manifoldPressure, plm.map.angleAxis.front(), rpm);
            const double target = closed + (wideOpen - closed) * g;
            double lo = plm.map.angleAxis.front();
            double hi = plm.map.angleAxis.back();
            double mid = 0.5 * (lo + hi);
            for (int i = 0; i < 40; ++i) {
                mid = 0.5 * (lo + hi);
                if (plm.map.interpolate2D(plm.manifoldPressure, mid, rpm) < target) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            manifold = plm.map.interpolate2D(plm.manifoldPressure, mid, rpm);
            if (!plm.secondaryA.empty()) plm.map.interpolate2D(plm.secondaryA, mid, rpm);
            if (!plm.secondaryB.empty()) plm.map.interpolate2D(plm.secondaryB, mid, rpm);
        }
    }
    const double pmep = 500.0 * (rpm / 1000.0) * (rpm / 1000.0) + 106325.0 - manifold;
    if (plm.cycle == nullptr) {
        return std::max(0.0, (1e6 * g - pmep - 30000.0) * 5e-4 / kFourPi);
    }
    const OttoCycle& model = *plm.cycle;
    const double cr = plm.engine ? plm.engine->getCompressionRatio() : model.getCompressionRatio();
    const double residual = std::clamp((1.0 / cr) * (106325.0 / manifold), 0.02, 0.3);
    const double ratio = std::clamp(manifold / wideOpen * (1.0 - residual) / 0.95, 0.01, 1.0);
    const double vs = model.getSweptVolume();
    const double omega = 2.0 * std::numbers::pi * rpm / 60.0;
    const double parasitic =
        omega > 1.0 ? 2000.0 * vs * (0.3 * rpm + 500.0 + 2e-10 * rpm * rpm * rpm) / omega : 0.0;
    const double torque = model.calculateNetWork(rpm, 1.0) / kFourPi * ratio -
                          model.getFmepCoefficient() * model.calculateFrictionMetrics(rpm).frictionTorque -
                          pmep * vs / kFourPi - parasitic;
    return std::max(torque, 0.0);
}

}  // namespace velmok::core::engine::thermodynamics
