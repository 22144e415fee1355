#include "dyno/ve_calibration.hpp"

#include "core/engine/airpath/cam_profile.hpp"
#include "utils/logging/logging.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace velmok::dyno {

namespace {

using core::engine::airpath::CamProfile;
using core::engine::airpath::DischargeCoefficientModel;
using core::engine::airpath::VECurve;
using core::engine::airpath::VVTAwareVEStrategy;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kTag = "dyno";
constexpr double kPi = 3.14159265358979323846;
constexpr double kThresholdLift_m = 0.00127;
constexpr double kSeatExtension_deg = 40.0;
constexpr double kMinFlowLift_m = 0.0005;
// Yardstick of measured head flow: the curtain discharge coefficient of a
// typical production port (figures and source in the physics notes), so a
// head that flows what such a port of its valve size flows breathes as the
// engine does without measured data. Fixed, so a head is judged by its own
// flow and never by a type key another head or a default left in the file.
const core::engine::airpath::InterpolatedCdModel& flowYardstick() {
    static const core::engine::airpath::InterpolatedCdModel port({0.05, 0.10, 0.15, 0.20, 0.25, 0.30},
                                                                 {0.78, 0.73, 0.68, 0.63, 0.58, 0.54});
    return port;
}
// Highest peak filling the correlations give, with or without measured data.
constexpr double kPeakVECap = 0.98;

}  // namespace

double wallHeatedChargeTemperature(double inlet_K) { return std::sqrt(inlet_K * kFillingReferenceTemperature_K); }

VECalibration::VECalibration(VECalibrationInputs inputs) : in_(std::move(inputs)) {
    const double valveArea = in_.intakeValves * kPi * std::pow(in_.intakeValveDiameter_m / 2.0, 2);
    const double pistonArea = kPi * std::pow(in_.bore_m / 2.0, 2);
    const double exhaustArea = in_.exhaustValves * kPi * std::pow(in_.exhaustValveDiameter_m / 2.0, 2);
    areaRatio_ = valveArea / pistonArea;
    exhaustRatio_ = exhaustArea / valveArea;
    multiValve_ = in_.intakeValves + in_.exhaustValves > 2;
}

VECalibration::CycleFlow VECalibration::cycleFlow(const CamProfile& profile, const DischargeCoefficientModel& cd) const {
    const double d = in_.intakeValveDiameter_m;
    CycleFlow flow;
    for (int i = 0; i <= 360; ++i) {
        const double l = profile.liftAt(static_cast<double>(i % 360));
        if (l > kMinFlowLift_m) {
            flow.sum += kPi * d * l * cd.calculate(l / d) * in_.intakeValves;
            ++flow.openSamples;
        }
    }
    return flow;
}

VECalibration::FlowPair VECalibration::flowPair(double duration, double lift) const {
    // Without measured data the cam is still judged against the default lift,
    // so a switching train's smaller low cam flows less whether or not the
    // file states the lift, and a stated default lift is exactly the default.
    const bool measuredFlow = in_.measuredIntakeModel != nullptr && !in_.intakeCdTableAccepted;
    const auto builtIn = core::engine::airpath::createCdModelForHeadType(in_.intakeHeadType);
    const CamProfile reference =
        CamProfile::fromParameters(duration, 0.28 * (in_.intakeValveDiameter_m * 1000.0) / 1000.0, kThresholdLift_m,
                                   in_.intakeCenterline_deg, kSeatExtension_deg);
    const DischargeCoefficientModel& referenceCd = measuredFlow                 ? flowYardstick()
                                                   : in_.measuredIntakeModel ? *in_.measuredIntakeModel
                                                                             : *builtIn;

    std::vector<double> liftsM;
    if (in_.liftProfileAccepted) {
        liftsM = in_.liftProfileLifts_mm;
        for (double& l : liftsM) l /= 1000.0;
    }
    const CamProfile measured =
        in_.liftProfileAccepted
            ? CamProfile::fromLobeTable(in_.liftProfileAngles_deg, liftsM, in_.intakeCenterline_deg, lift / 1000.0)
            : CamProfile::fromParameters(duration, lift / 1000.0, kThresholdLift_m, in_.intakeCenterline_deg,
                                         kSeatExtension_deg);
    const DischargeCoefficientModel& measuredCd = in_.measuredIntakeModel ? *in_.measuredIntakeModel : *builtIn;

    return FlowPair{cycleFlow(reference, referenceCd), cycleFlow(measured, measuredCd)};
}

double VECalibration::estimateFlowGain(double duration, double lift, const std::string& label) const {
    // A lift curve is judged by what it lets through over the whole cycle, so
    // a longer seat or more lift always counts for more. Without one, both
    // profiles are the generator's of one duration and seat, which open over
    // the same angles: their means over the open samples compare alike.
    const FlowPair pair = flowPair(duration, lift);
    const CycleFlow& ref = pair.reference;
    const CycleFlow& meas = pair.described;
    double gain = 1.0;
    if (in_.liftProfileAccepted) {
        if (ref.sum > 0.0) gain = meas.sum / ref.sum;
    } else if (ref.sum > 0.0) {
        gain = (meas.openSamples > 0 ? meas.sum / meas.openSamples : 0.0) / (ref.sum / ref.openSamples);
    }
    if ((gain < 0.6 || gain > 1.5) && in_.measured) {
        logMsg(Level::Warn, kTag,
               "flowGain " + utils::sixDecimalText(gain) + " (" + label +
                   " cam) clipped to [0.6, 1.5] -- check the measured valvetrain data");
    }
    gain = std::clamp(gain, 0.6, 1.5);
    if (!in_.measured) return gain;
    logMsg(Level::Debug, kTag, "Measured valvetrain data active (" + label + " cam flowGain=" + utils::sixDecimalText(gain) + ")");
    return gain;
}

CamCalibration VECalibration::calibrateVECurve(double duration, double lift, const std::string& label) const {
    const double d = std::clamp((duration - 180.0) / 100.0, 0.0, 1.0);
    const double g = estimateFlowGain(duration, lift, label);
    const double span = in_.maxRpm - in_.minRpm;

    // A straight line from VE 0.68 at a valve-to-piston area ratio of 0.15 to
    // 0.95 at 0.30. The lift and the port's flow do not enter here: they act
    // through the inlet Mach index, where flow limits the filling.
    auto line = [](double ratio) { return 0.68 + (ratio - 0.15) * (0.95 - 0.68) / 0.15; };
    const double base = std::clamp(line(areaRatio_), 0.55, kPeakVECap);

    CamCalibration c;
    c.peakVE = base + 0.02 * d;
    if (multiValve_) c.peakVE += 0.02;
    // Small exhaust valves choke the blow-down and leave more residual gas.
    if (exhaustRatio_ < 0.7) c.peakVE -= (0.7 - exhaustRatio_) * 0.1;
    c.peakVE = std::clamp(c.peakVE, 0.55, kPeakVECap);

    c.flowGain = g;
    // Taylor's inlet Mach index: the valves' area at the typical mean flow
    // coefficient of 0.35 sets the speed scale; the intake's own effective
    // flow area, g times that of the synthesised intake, sets where the flow
    // runs out. The speed of sound is the charge's as it reaches the valves,
    // warmed by the port walls as the filling takes it (the square-root law
    // above), not the cold air's upstream: one charge temperature for the
    // density and the flow's limit.
    const double valveScale = core::engine::airpath::inletMachIndexPerRpm(
        in_.bore_m, in_.stroke_m, 0.35 * areaRatio_ * kPi * std::pow(in_.bore_m / 2.0, 2),
        wallHeatedChargeTemperature(in_.inletTemperature_K));
    c.machIndexPerRpm = valveScale / g;
    if (c.machIndexPerRpm > 0.0 && valveScale > 0.0) {
        // The speeds come from the breathing hardware, never from the idle or
        // the rev limit the file sets.
        c.peakRpm = core::engine::airpath::breathingPeakRpm(valveScale, duration);
        c.widthRpm = core::engine::airpath::breathingWidthRpm(c.peakRpm, multiValve_);
        // Above its peak the filling falls as the flow runs short: an intake
        // that flows more than the synthesised one holds it over more speed.
        c.upperWidthRpm = c.widthRpm * g;
        return c;
    }
    double x = 0.5 + 0.18 * d;
    if (multiValve_) x += 0.05;
    c.peakRpm = in_.minRpm + x * span;
    c.widthRpm = span * (multiValve_ ? 0.6 : 0.5);
    return c;
}

std::unique_ptr<VVTAwareVEStrategy> VECalibration::buildStrategy(
    const core::engine::airpath::ValveTrainSystem& valveTrain,
    const core::engine::airpath::IntakeSystemConfig& intake,
    std::unique_ptr<DischargeCoefficientModel> measuredIntakeModel) const {
    const CamCalibration high = calibrateVECurve(in_.intakeDuration_deg, in_.intakeLift_mm, "high");
    const double floor = std::clamp(areaRatio_ + 0.4, 0.35, 0.7);
    // The filling model's best value is taken over speeds set by the breathing
    // too, so the idle and the rev limit do not move it.
    const bool scaled = high.machIndexPerRpm > 0.0 && high.peakRpm > 0.0;
    const double sweepMin = scaled ? core::engine::airpath::referenceSweepMinRpm(high.peakRpm) : in_.minRpm;
    const double sweepMax = scaled ? core::engine::airpath::referenceSweepMaxRpm(high.peakRpm) : in_.maxRpm;
    auto strategy = std::make_unique<VVTAwareVEStrategy>(
        &valveTrain, intake, in_.lobeSeparation_deg, in_.intakeCenterline_deg, high.peakVE, high.peakRpm, floor,
        high.widthRpm, sweepMin, sweepMax, in_.intakeHeadType, high.upperWidthRpm);
    strategy->setMachIndexCoefficient(high.machIndexPerRpm);

    if (valveTrain.kind == core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING) {
        // The low cam is the valve train's base intake lobe.
        const CamCalibration low =
            calibrateVECurve(std::min(230.0, in_.intakeDuration_deg), 0.75 * in_.intakeLift_mm, "low");
        strategy->setLowCamCurve(VECurve{low.peakVE, low.peakRpm, floor, low.widthRpm > 0.0 ? low.widthRpm : 1.0,
                                         low.upperWidthRpm},
                                 low.machIndexPerRpm);
    }
    if (measuredIntakeModel) {
        strategy->setCdModel(std::move(measuredIntakeModel));
    }
    if (in_.liftProfileAccepted) {
        std::vector<double> liftsM = in_.liftProfileLifts_mm;
        for (double& l : liftsM) l /= 1000.0;
        strategy->setLobeTable(in_.liftProfileAngles_deg, std::move(liftsM));
    }
    return strategy;
}

}  // namespace velmok::dyno
