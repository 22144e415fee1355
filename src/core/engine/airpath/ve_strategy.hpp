#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine/airpath/discharge_coefficient_model.hpp"
#include "core/engine/airpath/intake_system.hpp"
#include "core/engine/airpath/valve_train_system.hpp"

namespace velmok::core::engine::airpath {

// Volumetric efficiency as a function of engine speed.
class VEStrategy {
public:
    virtual ~VEStrategy() = default;
    virtual double calculate(double rpm) const = 0;
    virtual std::string getName() const = 0;
    virtual std::string getDescription() const = 0;
    virtual std::unique_ptr<VEStrategy> clone() const = 0;
};

// Bell curve of VE over speed: floor + (peak - floor) exp(-((n - peakRpm) / width)^2).
// Above the peak a positive upperWidthRpm takes the width's place: there the
// filling falls as the flow runs short, so a port that flows more holds it longer.
struct VECurve {
    double peakVE = 0.0;
    double peakRpm = 0.0;
    double floorVE = 0.0;
    double widthRpm = 1.0;
    double upperWidthRpm = 0.0;

    double valueAt(double rpm) const;
};

// Taylor's inlet Mach index per rpm: the mean piston speed per rpm times the
// piston area over the intake's mean effective flow area (Cd times curtain
// area, averaged over the open period) times the speed of sound of the inlet
// air. 0 when any input is not positive.
double inletMachIndexPerRpm(double bore_m, double stroke_m, double meanEffectiveFlowArea_m2, double inletTemperature_K);
// Share of its filling an engine keeps at inlet Mach index Z: smooth, near 1
// at low Z and falling as 0.6 / Z once the valve's flow limits the filling.
double machIndexFilling(double machIndex);
// The bell curve stands for a reference intake lobe on the engine's own
// valves: 220 deg at 0.050 in, centred 110 deg after top centre whatever the
// file's lobe separation, so it closes 40 deg after bottom centre at 0.050 in
// and about 60 deg at the seat: the late end of the production intake
// closings of 40-60 deg after bottom centre (Heywood, Internal Combustion
// Engine Fundamentals, 1988, section 6.3, valve timing), as a 220 deg lobe
// is long for a production cam; 110 deg is the lower end of the 110-112 deg
// separations production cams are ground on (the shipped files' own). The
// lobe the file describes acts against it: by where it closes (the charge it
// traps) and by the time and area it holds the valve open (its flow).
inline constexpr double kReferenceIntakeDuration_deg = 220.0;
inline constexpr double kReferenceIntakeCenterline_deg = 110.0;
// Its lift over the valve head's diameter, the default lift a file without a
// lift key runs.
inline constexpr double kReferenceLiftOverDiameter = 0.28;
// Speed at which the bell curve peaks, from the Mach index per rpm of the
// valves' area at a mean flow coefficient of 0.35 (the reference lobe's);
// the width of that bell. Neither depends on the engine's idle or rev limit,
// nor on the lobe, the lift or the port, which act through the intake closing
// and where the flow limits the filling.
double breathingPeakRpm(double machIndexPerRpm);
double breathingWidthRpm(double peakRpm, bool multiValve);
// Height of the bell: the filling below the Mach index at which the valves'
// flow limits it, where Taylor's tests show it independent of the valve size;
// it is the same for every intake and exhaust valve area. More valves still
// move it; the exhaust valves act through their own blowdown and pumping.
double breathingPeakFilling(bool multiValve);
// Where the bell peaks within the idle-to-redline span, and its width over
// that span, where the Mach index cannot be worked out (no bore, stroke or
// inlet temperature): the former span correlation for the reference lobe.
double spanPeakFraction(bool multiValve);
double spanWidthFraction(bool multiValve);
// Floor of the bell, the same for every intake valve area.
inline constexpr double kBreathingFloorFilling = 0.7;
// Speed range over which the filling model's best value is taken, from the
// bell's peak speed.
double referenceSweepMinRpm(double peakRpm);
double referenceSweepMaxRpm(double peakRpm);

// A hand-calibrated bell curve, scaled by the charge the running intake lobe
// traps, nudged by how far the physical intake model strays from its own best value
// and falling off smoothly as the inlet Mach index rises. The valve train is not owned and must
// outlive the strategy.
class VVTAwareVEStrategy final : public VEStrategy {
public:
    // Weight of the one-dimensional intake model's deviation when the
    // configuration sets none.
    static constexpr double kDefaultDeviationBlend = 0.2;
    VVTAwareVEStrategy(const ValveTrainSystem* valveTrain, const IntakeSystemConfig& intakeConfig,
                       double lobeSeparation_deg, double intakeCenterline_deg, double peakVE, double peakRpm,
                       double floorVE, double widthRpm, double minRpm, double maxRpm, HeadType headType,
                       double upperWidthRpm = 0.0);
    VVTAwareVEStrategy(const VVTAwareVEStrategy& other);
    VVTAwareVEStrategy& operator=(const VVTAwareVEStrategy&) = delete;

    double calculate(double rpm) const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::unique_ptr<VEStrategy> clone() const override;

    // Raw VE of the intake system for the cam the valve train runs at this
    // speed. The system is rebuilt only
    // when that cam changes; the answer is the one a freshly built system
    // gives. Not safe to call on one strategy from two threads at once.
    double computeRawVE(double rpm) const;
    // Intake-system simulations run so far (reference sweeps included).
    long intakeSolutions() const { return intakeSolutions_; }
    // Largest raw VE over minRpm, minRpm + 250, ... not above maxRpm (1 when
    // that is below 0.01 or the range is empty), of each cam a switching
    // train runs, every cam over the whole range.
    void runReferenceSweep();

    // Curve for the base pair of a switching valve train; switches it on.
    // A positive Mach index per rpm is the low cam's own (else the high cam's).
    void setLowCamCurve(const VECurve& curve, double lowCamMachIndexPerRpm = 0.0);
    // Inlet Mach index per rpm of the intake's own effective flow area.
    void setMachIndexCoefficient(double perRpm);
    // Takes the model and runs the reference sweep again.
    void setCdModel(std::unique_ptr<DischargeCoefficientModel> model);
    void setDeviationBlend(double blend) { deviationBlend_ = blend; }
    // Measured flow capacity over the synthesised one; rescales the Mach index.
    void setFlowGain(double gain);
    // Measured intake lobe (angles in degrees about the lobe centre, lifts in
    // m); used when both lists are non-empty and equally long. Runs the sweep.
    void setLobeTable(std::vector<double> angles_deg, std::vector<double> lifts_m);

    const VECurve& baseCurve() const { return baseCurve_; }
    const VECurve& lowCamCurve() const { return lowCamCurve_; }
    bool useLowCamCurve() const { return useLowCamCurve_; }
    // The high (or only) cam's reference, and the low cam's of a switching train.
    double rawReferenceVE() const { return rawReferenceVE_; }
    double lowCamRawReferenceVE() const { return lowCamRawReferenceVE_; }
    double deviationBlend() const { return deviationBlend_; }
    double machIndexCoefficient() const { return machIndexCoefficient_; }
    double lowCamMachIndexCoefficient() const { return lowCamMachIndexCoefficient_; }
    double baseMachIndexCoefficient() const { return baseMachIndexCoefficient_; }
    double flowGain() const { return flowGain_; }
    double lobeSeparation() const { return lobeSeparation_deg_; }
    double intakeCenterline() const { return intakeCenterline_deg_; }
    bool hasLobeTable() const { return hasLobeTable_; }
    const IntakeSystemConfig& intakeConfig() const { return intakeConfig_; }
    const DischargeCoefficientModel* cdModel() const { return cdModel_.get(); }

private:
    const ValveTrainSystem* valveTrain_;
    IntakeSystemConfig intakeConfig_;
    double lobeSeparation_deg_;
    double intakeCenterline_deg_;
    VECurve baseCurve_;
    VECurve lowCamCurve_{0.0, 0.0, 0.0, 1.0};
    bool useLowCamCurve_ = false;
    double rawReferenceVE_ = 1.0;
    double lowCamRawReferenceVE_ = 1.0;
    double minRpm_;
    double maxRpm_;
    HeadType headType_;
    std::unique_ptr<DischargeCoefficientModel> cdModel_;
    double deviationBlend_ = kDefaultDeviationBlend;
    double machIndexCoefficient_ = 0.0;
    double baseMachIndexCoefficient_ = 0.0;
    double lowCamMachIndexCoefficient_ = 0.0;
    double flowGain_ = 1.0;
    std::vector<double> lobeTableAngles_;
    std::vector<double> lobeTableLifts_;
    bool hasLobeTable_ = false;
    // Middle of the measured lobe's event at 0.050 in from the table's zero:
    // where a lopsided curve's closing sits against its stated centre.
    double lobeTableEventCentre_deg_ = 0.0;

    // The intake system of the last cam asked for; its crank tables are the
    // costly part, so it is kept while the cam stays the same.
    struct CamKey {
        std::uint64_t duration = 0;
        std::uint64_t lift = 0;
        std::uint64_t centre = 0;
        bool operator==(const CamKey&) const = default;
    };
    CamKey camKeyOf(double duration_deg, double lift_m, double centre_deg) const;
    const IntakeSystem& intakeSystemFor(double duration_deg, double lift_m, double centre_deg) const;
    // Where the running intake lobe is centred, in crank degrees after top centre:
    // a phase advance (positive) centres it earlier; a switching train's
    // lobes each sit on their own centreline.
    double intakeCentre(const EffectiveCamProfile& cam) const;
    // Charge the running lobe traps at intake closing over what the reference
    // lobe on its fixed centreline traps, at this speed.
    double trappedChargeRatio(const EffectiveCamProfile& cam, double peakRpm, double rpm) const;
    // Cylinder volume over the displacement at a crank angle after intake top centre.
    double relativeVolumeAt(double crank_deg) const;
    // The largest raw VE of one cam over the reference speeds.
    double referenceSweepOf(const ValveTrainSystem& train) const;
    // One intake solution for a cam at a speed.
    double intakeVE(const EffectiveCamProfile& cam, double rpm) const;
    // The same, interpolated between solutions on a fixed speed grid of the cam the
    // valve train runs at this speed.
    double griddedIntakeVE(double rpm) const;
    mutable std::unique_ptr<IntakeSystem> system_;
    mutable CamKey systemKey_;
    mutable long intakeSolutions_ = 0;
    // Grid solutions of the last few cam states (a switching valve train has two).
    struct CamGrid {
        CamKey key;
        std::unordered_map<long long, double> nodes;  // grid index -> intake VE
        std::uint64_t lastUse = 0;
    };
    mutable std::vector<CamGrid> grids_;
    mutable std::uint64_t gridClock_ = 0;
};

// VE straight from one owned intake system.
class IntakeSystem1DVEStrategy final : public VEStrategy {
public:
    explicit IntakeSystem1DVEStrategy(IntakeSystem system) : system_(std::move(system)) {}

    double calculate(double rpm) const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::unique_ptr<VEStrategy> clone() const override;
    const IntakeSystem& intakeSystem() const { return system_; }

private:
    IntakeSystem system_;
};

// The cycle model's VE: the installed strategy, or else its own bell curve
// limited to [0, 1.5].
struct VolumetricEfficiency {
    double peakVE = 0.0;
    double peakRpm = 0.0;
    double floorVE = 0.0;
    double widthRpm = 1.0;
    std::unique_ptr<VEStrategy> strategy;

    double calculate(double rpm) const;
};

}  // namespace velmok::core::engine::airpath
