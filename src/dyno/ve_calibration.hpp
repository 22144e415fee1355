#pragma once

#include "core/engine/airpath/discharge_coefficient_model.hpp"
#include "core/engine/airpath/intake_system.hpp"
#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velmok::dyno {

// The intake passages, the valves and the cylinder walls (near the coolant's
// temperature) heat the charge until the intake closes, the colder charge the
// more: the trapped mass then follows the square root of the inlet air's
// temperature rather than its inverse (Taylor, The Internal-Combustion Engine
// in Theory and Practice, vol. 1, ch. 6: volumetric efficiency grows as the
// square root of the inlet temperature; the reason the correction standards
// take the temperature to the power 0.5). The filling relations describe air
// at 25 C with that heat already in them; referred to them, the charge an
// engine draws at inlet temperature T is air at sqrt(T T_ref).
inline constexpr double kFillingReferenceTemperature_K = 298.15;
double wallHeatedChargeTemperature(double inlet_K);

// One calibrated bell curve of volumetric efficiency.
struct CamCalibration {
    double peakVE = 0.0;
    double peakRpm = 0.0;
    double widthRpm = 0.0;
    // Width above the peak: the width times the flow gain.
    double upperWidthRpm = 0.0;
    double flowGain = 1.0;
    // Inlet Mach index per rpm of this cam's flow: that of the valves' area
    // at a mean flow coefficient of 0.35, over the flow gain.
    double machIndexPerRpm = 0.0;
};

// Everything the calibration needs of the engine and its measured data.
// Angles in degrees, lifts in mm unless the name says m.
struct VECalibrationInputs {
    double intakeDuration_deg = 0.0;
    double intakeLift_mm = 0.0;
    double intakeCenterline_deg = 0.0;
    double lobeSeparation_deg = 0.0;
    double intakeValveDiameter_m = 0.0;
    int intakeValves = 1;
    double exhaustValveDiameter_m = 0.0;
    int exhaustValves = 1;
    double bore_m = 0.0;
    double stroke_m = 0.0;
    // Air entering the intake; the Mach index takes the speed of sound of the
    // charge the intake's walls have warmed from it.
    double inletTemperature_K = 298.15;
    // Idle and rev limit: used only when the Mach index cannot be worked out
    // (no stroke or temperature).
    double minRpm = 0.0;
    double maxRpm = 0.0;
    // Measured lift, lift profile or head-flow data describe the intake.
    bool measured = false;
    core::engine::airpath::HeadType intakeHeadType = core::engine::airpath::HeadType::economy_2v;
    // The measured intake Cd model (not owned), or null.
    const core::engine::airpath::DischargeCoefficientModel* measuredIntakeModel = nullptr;
    // Accepted intake lift profile: angles about the lobe centre, lifts in mm.
    bool liftProfileAccepted = false;
    std::vector<double> liftProfileAngles_deg;
    std::vector<double> liftProfileLifts_mm;
};

// Hand-calibrated correlations of the volumetric-efficiency curve: the
// filling at a low inlet Mach index, the valve count and the exhaust valve
// size set the peak filling; the valves' area sets the speed scale; the
// intake's own time-area (lobe, lift and port) sets where the flow runs out.
class VECalibration {
public:
    explicit VECalibration(VECalibrationInputs inputs);

    // Time-area of the intake (effective flow area summed over the cam cycle)
    // over that of the reference lobe with 0.28 x valve diameter of lift on
    // the default port class of the valve count, whichever way the port is
    // described (class, Cd table or flow-bench data); exactly 1 for that very
    // intake. The part the lift, port and measured data add over the same
    // lobe at the default lift is clipped to [0.6, 1.5], the lobe's own
    // time-area is not.
    double estimateFlowGain(double duration_deg, double lift_mm, const std::string& label) const;
    CamCalibration calibrateVECurve(double duration_deg, double lift_mm, const std::string& label) const;

    // Builds the strategy for the valve train and intake description, with the
    // low-cam curve of a switching valve train, the measured intake Cd model
    // (taken over), the measured lobe and the flow gain.
    std::unique_ptr<core::engine::airpath::VVTAwareVEStrategy> buildStrategy(
        const core::engine::airpath::ValveTrainSystem& valveTrain,
        const core::engine::airpath::IntakeSystemConfig& intake,
        std::unique_ptr<core::engine::airpath::DischargeCoefficientModel> measuredIntakeModel) const;

    // Intake valve area over piston area, and exhaust over intake valve area.
    double intakeAreaRatio() const { return areaRatio_; }
    double exhaustToIntakeAreaRatio() const { return exhaustRatio_; }
    // The port class every description is judged against: economy_4v with
    // more than two valves per cylinder, else economy_2v.
    core::engine::airpath::HeadType defaultHeadType() const;
    // Mean flow coefficient of the reference intake: its effective flow area
    // over the open samples, over the valves' area.
    double referenceMeanFlowCoefficient() const;

private:
    // Effective flow area summed over the cam cycle's samples, and the number
    // of samples with the valve open.
    struct CycleFlow {
        double sum = 0.0;
        int openSamples = 0;
    };
    CycleFlow cycleFlow(const core::engine::airpath::CamProfile& profile,
                        const core::engine::airpath::DischargeCoefficientModel& cd) const;
    // The flow of the reference intake (reference lobe, default lift, default
    // class), of the same on the lobe's own duration, and of the intake
    // described.
    struct FlowPair {
        CycleFlow reference;
        CycleFlow sameLobe;
        CycleFlow described;
    };
    FlowPair flowPair(double duration_deg, double lift_mm) const;

    VECalibrationInputs in_;
    double areaRatio_ = 0.0;
    double exhaustRatio_ = 0.0;
    bool multiValve_ = false;
};

}  // namespace velmok::dyno
