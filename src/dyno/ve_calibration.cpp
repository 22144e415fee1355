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
    // One reference for every description of the port: the reference lobe
    // with the default lift 0.28 d on the default class of the valve count,
    // the port the Mach index's mean flow coefficient stands for. The class
    // table, a measured Cd table and flow-bench data are each turned into the
    // effective flow area they give and judged against it, so the same port
    // breathes alike however it is written, and a port that flows more at
    // every lift never breathes less.
    const auto builtIn = core::engine::airpath::createCdModelForHeadType(in_.intakeHeadType);
    const auto referenceCd = core::engine::airpath::createCdModelForHeadType(defaultHeadType());
    const double defaultLift_m = core::engine::airpath::kReferenceLiftOverDiameter * in_.intakeValveDiameter_m;
    const CamProfile reference =
        CamProfile::fromParameters(core::engine::airpath::kReferenceIntakeDuration_deg, defaultLift_m,
                                   kThresholdLift_m, in_.intakeCenterline_deg, kSeatExtension_deg);
    const CamProfile sameLobe = CamProfile::fromParameters(duration, defaultLift_m, kThresholdLift_m,
                                                           in_.intakeCenterline_deg, kSeatExtension_deg);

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

    return FlowPair{cycleFlow(reference, *referenceCd), cycleFlow(sameLobe, *referenceCd),
                    cycleFlow(measured, measuredCd)};
}

core::engine::airpath::HeadType VECalibration::defaultHeadType() const {
    return multiValve_ ? core::engine::airpath::HeadType::economy_4v : core::engine::airpath::HeadType::economy_2v;
}

double VECalibration::referenceMeanFlowCoefficient() const {
    const CamProfile reference = CamProfile::fromParameters(
        core::engine::airpath::kReferenceIntakeDuration_deg,
        core::engine::airpath::kReferenceLiftOverDiameter * in_.intakeValveDiameter_m, kThresholdLift_m,
        in_.intakeCenterline_deg, kSeatExtension_deg);
    const CycleFlow flow = cycleFlow(reference, *core::engine::airpath::createCdModelForHeadType(defaultHeadType()));
    const double valveArea = in_.intakeValves * kPi * std::pow(in_.intakeValveDiameter_m / 2.0, 2);
    return flow.openSamples > 0 && valveArea > 0.0 ? flow.sum / flow.openSamples / valveArea : 0.0;
}

double VECalibration::estimateFlowGain(double duration, double lift, const std::string& label) const {
    // Where the valve's flow limits the filling, what counts is the charge the
    // intake can pass in the time it stands open: its time-area, the effective
    // flow area summed over the cam cycle (Blair, Design and Simulation of
    // Four-Stroke Engines, 1999, the intake's time-area against the swept
    // volume it must fill). A longer lobe, more lift or a better port all pass
    // more.
    // The lobe's own duration is geometry; what the lift, the port and the
    // measured data add on that lobe is what must stay believable.
    const FlowPair pair = flowPair(duration, lift);
    const double lobeGain = pair.reference.sum > 0.0 ? pair.sameLobe.sum / pair.reference.sum : 1.0;
    double gain = pair.sameLobe.sum > 0.0 ? pair.described.sum / pair.sameLobe.sum : 1.0;
    if ((gain < 0.6 || gain > 1.5) && in_.measured) {
        logMsg(Level::Warn, kTag,
               "flowGain " + utils::sixDecimalText(gain) + " (" + label +
                   " cam) clipped to [0.6, 1.5] -- check the measured valvetrain data");
    }
    gain = std::clamp(gain, 0.6, 1.5) * lobeGain;
    if (!in_.measured) return gain;
    logMsg(Level::Debug, kTag, "Measured valvetrain data active (" + label + " cam flowGain=" + utils::sixDecimalText(gain) + ")");
    return gain;
}

CamCalibration VECalibration::calibrateVECurve(double duration, double lift, const std::string& label) const {
    const double g = estimateFlowGain(duration, lift, label);

    // The height is the filling at a low inlet Mach index, the same for every
    // intake valve size: the valves' area acts where their flow limits the
    // filling, and there alone.
    CamCalibration c;
    c.peakVE = core::engine::airpath::breathingPeakFilling(multiValve_);

    c.flowGain = g;
    // Taylor's inlet Mach index: the valves' area at the typical mean flow
    // coefficient of 0.35 sets the speed scale; the intake's own time-area, g
    // times that of the reference intake, sets where the flow runs out. The
    // speed of sound is the charge's as it reaches the valves, warmed by the
    // port walls as the filling takes it (the square-root law above), not the
    // cold air's upstream: one charge temperature for the density and the
    // flow's limit.
    const double valveScale = core::engine::airpath::inletMachIndexPerRpm(
        in_.bore_m, in_.stroke_m, 0.35 * areaRatio_ * kPi * std::pow(in_.bore_m / 2.0, 2),
        wallHeatedChargeTemperature(in_.inletTemperature_K));
    c.machIndexPerRpm = valveScale / g;
    if (c.machIndexPerRpm > 0.0 && valveScale > 0.0) {
        // The speeds come from the breathing hardware, never from the idle or
        // the rev limit the file sets.
        c.peakRpm = core::engine::airpath::breathingPeakRpm(valveScale);
        c.widthRpm = core::engine::airpath::breathingWidthRpm(c.peakRpm, multiValve_);
        // Above its peak the filling falls as the flow runs short: an intake
        // that flows more than the reference holds it over more speed.
        c.upperWidthRpm = c.widthRpm * g;
        return c;
    }
    // Without bore, stroke or temperature the span places the bell, as the
    // reference lobe: the file's lobe acts through its closing and flow alone.
    const double span = in_.maxRpm - in_.minRpm;
    c.peakRpm = in_.minRpm + core::engine::airpath::spanPeakFraction(multiValve_) * span;
    c.widthRpm = core::engine::airpath::spanWidthFraction(multiValve_) * span;
    return c;
}

std::unique_ptr<VVTAwareVEStrategy> VECalibration::buildStrategy(
    const core::engine::airpath::ValveTrainSystem& valveTrain,
    const core::engine::airpath::IntakeSystemConfig& intake,
    std::unique_ptr<DischargeCoefficientModel> measuredIntakeModel) const {
    const CamCalibration high = calibrateVECurve(in_.intakeDuration_deg, in_.intakeLift_mm, "high");
    const double floor = core::engine::airpath::kBreathingFloorFilling;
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
        // The low cam is the valve train's base intake lobe, the one that runs.
        const CamCalibration low =
            calibrateVECurve(valveTrain.baseIntake.duration_deg, valveTrain.baseIntake.maxLift_mm, "low");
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
