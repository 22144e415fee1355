#include "core/engine/airpath/ve_strategy.hpp"

#include "core/engine/airpath/cam_profile.hpp"
#include "utils/physics/dry_air.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace velmok::core::engine::airpath {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kThresholdLift_m = 0.00127;
constexpr double kSeatExtension_deg = 40.0;
constexpr double kSweepStep_rpm = 250.0;
// The intake solution changes over hundreds of rpm (the runner's resonances) while a
// sweep asks at thousands of distinct speeds: solutions on this grid, interpolated.
constexpr double kIntakeGridStep_rpm = 25.0;
constexpr std::size_t kGridCamStates = 4;
// Cylinder proportions for a description without them: a clearance of a ninth
// of the displacement (compression ratio 10) and a rod of 1.7 strokes.
constexpr double kFallbackClearance = 1.0 / 9.0;
constexpr double kFallbackRodRatio = 1.7;

constexpr const char* kVVTName = "Calibrated VE correlation with VVT and blended 1D deviation";
constexpr const char* kVVTDescription =
    "Gaussian in RPM whose height, peak speed and width come from hand-calibrated correlations of the valves' "
    "inlet Mach index, evaluated for the active cam on a switching valvetrain, scaled by the charge the running "
    "intake lobe's closing traps, perturbed by a blended deviation from the 1D intake model (judged against the "
    "running cam's own best value) and limited where the intake's flow runs out. Not gas dynamics; see "
    "docs/physics/volumetric_efficiency.md.";

bool useStaticSolution(const IntakeSystemConfig& c) { return c.manifoldType == 1 || !c.dynamicEnabled; }

// Taylor's tests (Heywood, Internal Combustion Engine Fundamentals, 1988,
// section 6.3.3): filling changes little with the inlet Mach index up to about
// 0.5 and falls steeply once it passes about 0.6, where the valve's flow
// limits it. A soft minimum of "no loss" and the flow-limited 0.6 / Z: with
// the exponent 8 the loss is under 1 % below Z = 0.43, 2.6 % at 0.5 and 8 %
// at 0.6, and the curve has no corner anywhere.
constexpr double kMachIndexKnee = 0.6;
constexpr double kMachIndexSharpness = 8.0;
// Inlet Mach index (valves' area, mean flow coefficient 0.35) at which the
// inflow's lag after bottom centre reaches the closing of a lobe of 180 deg at
// 0.050 in on the reference centreline, so its bell peaks there; a longer lobe
// closes later and peaks at a higher index in the proportion the duration
// correlation gives (0.36 per 100 deg), taken here for the reference lobe.
constexpr double kPeakMachIndex = 0.33;
constexpr double kPeakMachIndexPerDuration = 0.36;
// Filling at a low inlet Mach index: Taylor's tests show it held, whatever the
// valve size, up to an index of about 0.5 (Heywood 1988, section 6.3.3), and
// the maximum volumetric efficiency of naturally aspirated engines is 80-90 %
// (Heywood 1988, section 2.10): the top of that range for a two-valve head
// with the reference lobe. More valves add 0.02, the 220 deg reference lobe
// 0.008 (0.02 per 100 deg past 180 deg; the file's own lobe does not move the
// height). The exhaust valves' size is not in it: they act through their own
// blowdown and pumping, which grow with speed.
constexpr double kLowMachIndexFilling = 0.90;
// Bell width over peak speed: the correlations' width over their peak
// position for a 180 deg lobe (0.5 / 0.5 with two valves, 0.6 / 0.55 with more).
constexpr double kWidthOverPeakTwoValve = 1.0;
constexpr double kWidthOverPeakMultiValve = 0.6 / 0.55;

}  // namespace

double inletMachIndexPerRpm(double bore_m, double stroke_m, double meanEffectiveFlowArea_m2,
                            double inletTemperature_K) {
    if (!(bore_m > 0.0) || !(stroke_m > 0.0) || !(meanEffectiveFlowArea_m2 > 0.0) || !(inletTemperature_K > 0.0))
        return 0.0;
    const double pistonArea = kPi / 4.0 * bore_m * bore_m;
    namespace air = utils::physics::dry_air;
    const double soundSpeed = std::sqrt(air::kGamma * air::kGasConstant * inletTemperature_K);
    return (2.0 * stroke_m / 60.0) * pistonArea / (meanEffectiveFlowArea_m2 * soundSpeed);
}

double machIndexFilling(double machIndex) {
    if (!(machIndex > 0.0)) return 1.0;
    return std::pow(1.0 + std::pow(machIndex / kMachIndexKnee, kMachIndexSharpness), -1.0 / kMachIndexSharpness);
}

namespace {
double referenceDurationShare() { return std::clamp((kReferenceIntakeDuration_deg - 180.0) / 100.0, 0.0, 1.0); }
}  // namespace

double breathingPeakRpm(double machIndexPerRpm) {
    if (!(machIndexPerRpm > 0.0) || !std::isfinite(machIndexPerRpm)) return 0.0;
    return kPeakMachIndex * (1.0 + kPeakMachIndexPerDuration * referenceDurationShare()) / machIndexPerRpm;
}

double breathingPeakFilling(bool multiValve) {
    double peak = kLowMachIndexFilling + 0.02 * referenceDurationShare();
    if (multiValve) peak += 0.02;
    return std::clamp(peak, 0.55, 0.98);
}

double breathingWidthRpm(double peakRpm, bool multiValve) {
    return peakRpm * (multiValve ? kWidthOverPeakMultiValve : kWidthOverPeakTwoValve);
}

double spanPeakFraction(bool multiValve) { return 0.5 + 0.18 * referenceDurationShare() + (multiValve ? 0.05 : 0.0); }
double spanWidthFraction(bool multiValve) { return multiValve ? 0.6 : 0.5; }

double referenceSweepMinRpm(double peakRpm) { return std::max(kSweepStep_rpm, 0.25 * peakRpm); }
double referenceSweepMaxRpm(double peakRpm) { return 2.0 * peakRpm; }

double VECurve::valueAt(double rpm) const {
    const double x = (rpm - peakRpm) / (rpm > peakRpm && upperWidthRpm > 0.0 ? upperWidthRpm : widthRpm);
    return floorVE + (peakVE - floorVE) * std::exp(-x * x);
}

VVTAwareVEStrategy::VVTAwareVEStrategy(const ValveTrainSystem* valveTrain, const IntakeSystemConfig& intakeConfig,
                                       double lobeSeparation_deg, double intakeCenterline_deg, double peakVE,
                                       double peakRpm, double floorVE, double widthRpm, double minRpm, double maxRpm,
                                       HeadType headType, double upperWidthRpm)
    : valveTrain_(valveTrain),
      intakeConfig_(intakeConfig),
      lobeSeparation_deg_(lobeSeparation_deg),
      intakeCenterline_deg_(intakeCenterline_deg),
      baseCurve_{peakVE, peakRpm, floorVE, widthRpm, upperWidthRpm},
      minRpm_(minRpm),
      maxRpm_(maxRpm),
      headType_(headType) {
    if (valveTrain_ == nullptr) throw std::invalid_argument("VVTAwareVEStrategy: a valve train is required");
    runReferenceSweep();
    const auto& c = intakeConfig_;
    if (c.bore_m > 0.0 && c.stroke_m > 0.0 && c.intakeValveDiameter_m > 0.0 && c.intakeValvesPerCylinder > 0 &&
        c.ambientTemperature_K > 0.0) {
        // Until the intake's own flow is known: a mean flow coefficient of
        // 0.35 over the valves' area, typical of production cams.
        const double valveArea = c.intakeValvesPerCylinder * kPi / 4.0 * c.intakeValveDiameter_m *
                                 c.intakeValveDiameter_m;
        baseMachIndexCoefficient_ =
            inletMachIndexPerRpm(c.bore_m, c.stroke_m, 0.35 * valveArea, c.ambientTemperature_K);
    }
    machIndexCoefficient_ = baseMachIndexCoefficient_;
}

VVTAwareVEStrategy::VVTAwareVEStrategy(const VVTAwareVEStrategy& other)
    : valveTrain_(other.valveTrain_),
      intakeConfig_(other.intakeConfig_),
      lobeSeparation_deg_(other.lobeSeparation_deg_),
      intakeCenterline_deg_(other.intakeCenterline_deg_),
      baseCurve_(other.baseCurve_),
      lowCamCurve_(other.lowCamCurve_),
      useLowCamCurve_(other.useLowCamCurve_),
      rawReferenceVE_(other.rawReferenceVE_),
      lowCamRawReferenceVE_(other.lowCamRawReferenceVE_),
      minRpm_(other.minRpm_),
      maxRpm_(other.maxRpm_),
      headType_(other.headType_),
      cdModel_(other.cdModel_ ? other.cdModel_->clone() : nullptr),
      deviationBlend_(other.deviationBlend_),
      machIndexCoefficient_(other.machIndexCoefficient_),
      baseMachIndexCoefficient_(other.baseMachIndexCoefficient_),
      lowCamMachIndexCoefficient_(other.lowCamMachIndexCoefficient_),
      flowGain_(other.flowGain_),
      lobeTableAngles_(other.lobeTableAngles_),
      lobeTableLifts_(other.lobeTableLifts_),
      hasLobeTable_(other.hasLobeTable_),
      lobeTableEventCentre_deg_(other.lobeTableEventCentre_deg_) {}

VVTAwareVEStrategy::CamKey VVTAwareVEStrategy::camKeyOf(double duration_deg, double lift_m,
                                                       double centre_deg) const {
    // Bit patterns, so only the very same cam matches (a lobe table ignores the duration).
    return CamKey{hasLobeTable_ ? 0 : std::bit_cast<std::uint64_t>(duration_deg), std::bit_cast<std::uint64_t>(lift_m),
                  std::bit_cast<std::uint64_t>(centre_deg)};
}

const IntakeSystem& VVTAwareVEStrategy::intakeSystemFor(double duration_deg, double lift_m,
                                                        double centre_deg) const {
    const CamKey key = camKeyOf(duration_deg, lift_m, centre_deg);
    if (system_ && key.duration == systemKey_.duration && key.lift == systemKey_.lift &&
        key.centre == systemKey_.centre)
        return *system_;
    CamProfile profile =
        hasLobeTable_ ? CamProfile::fromLobeTable(lobeTableAngles_, lobeTableLifts_, centre_deg, lift_m)
                      : CamProfile::fromParameters(duration_deg, lift_m, kThresholdLift_m, centre_deg,
                                                   kSeatExtension_deg);
    if (system_) {
        // Keeps the Cd model and the cylinder volumes already worked out.
        try {
            system_->setCamProfile(std::move(profile));
        } catch (...) {
            system_.reset();
            throw;
        }
    } else {
        auto system = std::make_unique<IntakeSystem>(intakeConfig_, profile);
        system->setCdModel(cdModel_ ? cdModel_->clone() : createCdModelForHeadType(headType_));
        system_ = std::move(system);
    }
    systemKey_ = key;
    return *system_;
}

double VVTAwareVEStrategy::intakeCentre(const EffectiveCamProfile& cam) const {
    // A switching train's two lobes are ground on centrelines of their own
    // (the low one later): the lobe that runs closes where it is ground.
    if (valveTrain_->kind == ValveTrainKind::PROFILE_SWITCHING) {
        const CamLobeParameters& lobe = cam.highCamActive ? valveTrain_->highIntake : valveTrain_->baseIntake;
        return lobe.centerline_deg - cam.intakePhase_deg;
    }
    return intakeCenterline_deg_ - cam.intakePhase_deg;
}

double VVTAwareVEStrategy::intakeVE(const EffectiveCamProfile& e, double rpm) const {
    const double centre = intakeCentre(e);
    const double lift = e.intakeLift_mm / 1000.0;
    const IntakeSystem& system = intakeSystemFor(e.intakeDuration_deg, lift, centre);
    ++intakeSolutions_;
    const IntakeSimulationResult r =
        useStaticSolution(intakeConfig_) ? system.simulateStatic(rpm) : system.simulateDynamic(rpm);
    return r.volumetricEfficiency;
}

double VVTAwareVEStrategy::computeRawVE(double rpm) const {
    return intakeVE(valveTrain_->getEffectiveCamProfile(rpm, 1.0), rpm);
}

double VVTAwareVEStrategy::griddedIntakeVE(double rpm) const {
    const EffectiveCamProfile e = valveTrain_->getEffectiveCamProfile(rpm, 1.0);
    const double step = kIntakeGridStep_rpm;
    const double n = std::floor(rpm / step);
    if (!std::isfinite(n) || n < 2.0 || n > 1e9) return intakeVE(e, rpm);
    auto keyAt = [&](const EffectiveCamProfile& p) {
        return camKeyOf(p.intakeDuration_deg, p.intakeLift_mm / 1000.0, intakeCentre(p));
    };
    const CamKey key = keyAt(e);
    // Where the cam itself moves with speed across the four grid speeds (continuous
    // phasing), the grid of one cam state would not stand for it: solve directly.
    if (!(keyAt(valveTrain_->getEffectiveCamProfile((n - 1.0) * step, 1.0)) == key) ||
        !(keyAt(valveTrain_->getEffectiveCamProfile((n + 2.0) * step, 1.0)) == key)) {
        return intakeVE(e, rpm);
    }
    CamGrid* grid = nullptr;
    for (auto& g : grids_) {
        if (g.key == key) grid = &g;
    }
    if (grid == nullptr) {
        if (grids_.size() < kGridCamStates) {
            grids_.push_back(CamGrid{key, {}, 0});
            grid = &grids_.back();
        } else {
            grid = &grids_.front();
            for (auto& g : grids_) {
                if (g.lastUse < grid->lastUse) grid = &g;
            }
            grid->key = key;
            grid->nodes.clear();
        }
    }
    grid->lastUse = ++gridClock_;
    auto node = [&](double i) {
        const auto index = static_cast<long long>(i);
        if (auto it = grid->nodes.find(index); it != grid->nodes.end()) return it->second;
        const double v = intakeVE(e, i * step);
        grid->nodes.emplace(index, v);
        return v;
    };
    const double t = rpm / step - n;
    const double p1 = node(n);
    if (t <= 0.0) return p1;
    // Cubic through the four nearest grid solutions (Catmull-Rom): continuous in
    // value and slope from one grid interval to the next.
    const double p0 = node(n - 1.0);
    const double p2 = node(n + 1.0);
    const double p3 = node(n + 2.0);
    return p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
}

double VVTAwareVEStrategy::referenceSweepOf(const ValveTrainSystem& train) const {
    double largest = 0.0;
    for (int i = 0;; ++i) {
        const double rpm = minRpm_ + kSweepStep_rpm * i;
        if (rpm > maxRpm_) break;
        // A standing engine inducts nothing per cycle; its filling is undefined.
        if (rpm <= 0.0) continue;
        largest = std::max(largest, intakeVE(train.getEffectiveCamProfile(rpm, 1.0), rpm));
    }
    return largest < 0.01 ? 1.0 : largest;
}

void VVTAwareVEStrategy::runReferenceSweep() {
    // The Cd model or lobe may have changed: no kept system is valid any more.
    system_.reset();
    grids_.clear();
    rawReferenceVE_ = 1.0;
    lowCamRawReferenceVE_ = 1.0;
    if (minRpm_ > maxRpm_ || !std::isfinite(minRpm_) || !std::isfinite(maxRpm_)) return;
    if (valveTrain_->kind != ValveTrainKind::PROFILE_SWITCHING) {
        rawReferenceVE_ = referenceSweepOf(*valveTrain_);
        return;
    }
    // Each cam against its own best value over the whole range, so a change
    // to one cam moves only the speeds where that cam runs.
    ValveTrainSystem held = *valveTrain_;
    held.externalSwitchControl = true;
    held.highCamEngaged = true;
    rawReferenceVE_ = referenceSweepOf(held);
    held.highCamEngaged = false;
    lowCamRawReferenceVE_ = referenceSweepOf(held);
}

double VVTAwareVEStrategy::relativeVolumeAt(double crank_deg) const {
    const auto& c = intakeConfig_;
    const double clearance = c.compressionRatio > 1.0 ? 1.0 / (c.compressionRatio - 1.0) : kFallbackClearance;
    const double r = 0.5;  // crank radius over the stroke
    const double l = c.stroke_m > 0.0 && c.rodLength_m > 0.5 * c.stroke_m ? c.rodLength_m / c.stroke_m
                                                                           : kFallbackRodRatio;
    const double theta = std::clamp(crank_deg, 0.0, 360.0) * kPi / 180.0;
    const double s = std::sin(theta);
    return clearance + r * (1.0 - std::cos(theta)) + l - std::sqrt(l * l - r * r * s * s);
}

// The charge in the cylinder follows the piston's volume with a lag behind it:
// the inflow's inertia keeps it entering after bottom centre, for longer the
// faster the engine turns (a lag in time is an angle growing with speed). What
// the closing traps is the volume at closing less that lag; a closing before
// it cuts the filling short, one after it lets the rising piston push charge
// back into the port. The bell curve stands for the reference lobe on its
// fixed 110 deg centreline, whose closing meets the lag at the curve's peak
// speed, so that lobe keeps the curve as it is; a lobe closing later trades
// low-speed charge for high-speed charge, an earlier one the reverse. A
// measured lift curve closes where its own 0.050 in event ends.
double VVTAwareVEStrategy::trappedChargeRatio(const EffectiveCamProfile& e, double peakRpm, double rpm) const {
    // Degrees after bottom centre at 0.050 in. The reference's closing is a
    // crank angle, so the same valve events give the same charge however the
    // file writes them (lobe separation or phase offset).
    constexpr double referenceClosing = kReferenceIntakeCenterline_deg + kReferenceIntakeDuration_deg / 2.0 - 180.0;
    const double eventCentre = hasLobeTable_ ? lobeTableEventCentre_deg_ : 0.0;
    const double closing = intakeCentre(e) + eventCentre + e.intakeDuration_deg / 2.0 - 180.0;
    if (!(peakRpm > 0.0) || !std::isfinite(closing)) return 1.0;
    const double lag = referenceClosing * std::max(rpm, 0.0) / peakRpm;
    const double reference = relativeVolumeAt(180.0 + referenceClosing - lag);
    return reference > 0.0 ? relativeVolumeAt(180.0 + closing - lag) / reference : 1.0;
}

double VVTAwareVEStrategy::calculate(double rpm) const {
    const EffectiveCamProfile cam = valveTrain_->getEffectiveCamProfile(rpm, 1.0);
    const bool low = useLowCamCurve_ && !cam.highCamActive;
    const VECurve& curve = low ? lowCamCurve_ : baseCurve_;
    // A valve train acts only through the cams it runs: their closing here,
    // their lift and timing in the filling model.
    const double v = curve.valueAt(rpm) * trappedChargeRatio(cam, curve.peakRpm, rpm);
    const double r = griddedIntakeVE(rpm);
    double ve = v + v * (r / (low ? lowCamRawReferenceVE_ : rawReferenceVE_) - 0.85) * deviationBlend_;
    const double perRpm = low && lowCamMachIndexCoefficient_ > 0.0 ? lowCamMachIndexCoefficient_ : machIndexCoefficient_;
    ve *= machIndexFilling(rpm * perRpm);
    return std::clamp(ve, 0.3, 1.05);
}

std::string VVTAwareVEStrategy::getName() const { return kVVTName; }
std::string VVTAwareVEStrategy::getDescription() const { return kVVTDescription; }

std::unique_ptr<VEStrategy> VVTAwareVEStrategy::clone() const { return std::make_unique<VVTAwareVEStrategy>(*this); }

void VVTAwareVEStrategy::setLowCamCurve(const VECurve& curve, double lowCamMachIndexPerRpm) {
    lowCamCurve_ = curve;
    useLowCamCurve_ = true;
    lowCamMachIndexCoefficient_ = lowCamMachIndexPerRpm > 0.0 ? lowCamMachIndexPerRpm : 0.0;
}

void VVTAwareVEStrategy::setMachIndexCoefficient(double perRpm) {
    if (perRpm > 0.0 && std::isfinite(perRpm)) machIndexCoefficient_ = perRpm;
}

void VVTAwareVEStrategy::setCdModel(std::unique_ptr<DischargeCoefficientModel> model) {
    cdModel_ = std::move(model);
    runReferenceSweep();
}

void VVTAwareVEStrategy::setFlowGain(double gain) {
    flowGain_ = gain;
    // A gain that is not positive cannot rescale the valve area.
    if (gain > 0.0 && std::isfinite(gain)) machIndexCoefficient_ = baseMachIndexCoefficient_ / flowGain_;
}

void VVTAwareVEStrategy::setLobeTable(std::vector<double> angles_deg, std::vector<double> lifts_m) {
    lobeTableAngles_ = std::move(angles_deg);
    lobeTableLifts_ = std::move(lifts_m);
    hasLobeTable_ = !lobeTableAngles_.empty() && lobeTableAngles_.size() == lobeTableLifts_.size();
    lobeTableEventCentre_deg_ = 0.0;
    if (hasLobeTable_) {
        const LiftEvent event = eventAtLift(lobeTableAngles_, lobeTableLifts_, kThresholdLift_m);
        if (event.found) lobeTableEventCentre_deg_ = 0.5 * (event.opening_deg + event.closing_deg);
    }
    runReferenceSweep();
}

double IntakeSystem1DVEStrategy::calculate(double rpm) const {
    const auto r = useStaticSolution(system_.config()) ? system_.simulateStatic(rpm) : system_.simulateDynamic(rpm);
    return r.volumetricEfficiency;
}

std::string IntakeSystem1DVEStrategy::getName() const { return "1D intake system"; }

std::string IntakeSystem1DVEStrategy::getDescription() const {
    return "Volumetric efficiency straight from the crank-angle-resolved intake filling model.";
}

std::unique_ptr<VEStrategy> IntakeSystem1DVEStrategy::clone() const {
    return std::make_unique<IntakeSystem1DVEStrategy>(system_);
}

double VolumetricEfficiency::calculate(double rpm) const {
    if (strategy) return strategy->calculate(rpm);
    return std::clamp(VECurve{peakVE, peakRpm, floorVE, widthRpm}.valueAt(rpm), 0.0, 1.5);
}

}  // namespace velmok::core::engine::airpath
