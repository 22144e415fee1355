#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/engine/airpath/air_filter.hpp"
#include "core/engine/airpath/cam_profile.hpp"
#include "core/engine/airpath/discharge_coefficient_model.hpp"
#include "utils/physics/dry_air.hpp"

namespace velmok::core::engine::airpath {

// Description of one engine's induction for the filling model. Lengths in m
// unless the name says mm; the defaults are those the engine set-up uses when
// the configuration is silent. Cylinder geometry has no sensible default and
// must be filled in.
struct IntakeSystemConfig {
    std::int32_t manifoldType = 0;  // 0 plenum, 1 individual throttle bodies, 2 log
    std::int32_t numCylinders = 4;
    std::int32_t strokesPerCycle = 4;
    double bore_m = 0.0;
    double stroke_m = 0.0;
    double rodLength_m = 0.0;
    double compressionRatio = 0.0;
    double throttleDiameter_mm = 85.0;
    double bladeWidth_mm = 82.0;
    double shaftDiameter_mm = 12.0;
    double maxThrottleAngle_deg = 90.0;
    std::vector<std::pair<double, double>> throttleCdATable;  // (angle deg, effective area)
    double plenumVolume_m3 = 0.004;
    bool dynamicEnabled = true;
    double plenumPolytropicExponent = 1.15;
    double runnerLength_m = 0.3;
    double runnerDiameter_m = 0.05;
    double cdScaleBase = 0.0;
    double cdScaleTarget = 0.0;
    double airFilterCoefficient = 0.0;                     // Pa per (kg/s)^2
    std::vector<std::pair<double, double>> airFilterTable;  // (kg/s, Pa)
    double intakeValveDiameter_m = 0.055;
    std::int32_t intakeValvesPerCylinder = 1;
    double throttleAngle_deg = 90.0;
    double ambientPressure_Pa = 101325.0;
    double ambientTemperature_K = 298.15;
    double ambientHumidity = 0.0;
    std::int32_t crankPointsPerCycle = 720;
};

struct IntakeSimulationResult {
    double rpm = 0.0;
    double inductedMass_kg = 0.0;
    double referenceMass_kg = 0.0;
    double volumetricEfficiency = 0.0;
    double peakValveMassFlow_kgps = 0.0;
    double meanPortPressure_Pa = 0.0;
    double throttleDrop_Pa = 0.0;
    double waveCorrection = 0.0;
    double minPlenumPressure_Pa = 0.0;
    double maxPlenumPressure_Pa = 0.0;
    double pulsation = 0.0;
    double pressureAtIVC_Pa = 0.0;
    double temperatureAtIVC_K = 0.0;
    double portPressure_Pa = 0.0;
    double freshFraction = 0.0;
};

// Crank-angle-resolved, zero-dimensional filling of one cylinder through its
// intake valve. simulateStatic holds the port pressure constant; simulateDynamic
// adds a plenum fed by the throttle and drawn on by every cylinder. Callers use
// the static solution for individual throttle bodies or when the dynamic one is
// disabled. Invalid input throws std::invalid_argument.
class IntakeSystem {
public:
    static constexpr int kTracePoints = 720;
    // Thinnest ambient (dry) air the filling model accepts: below it the
    // throttle and valve flow leave the range the model was built for. The
    // density is that of dry air with kAirGasConstant.
    static constexpr double kMinAmbientPressure_Pa = 20000.0;
    static constexpr double kMinAmbientDensity_kg_m3 = 0.2;
    static constexpr double kAirGasConstant = utils::physics::dry_air::kGasConstant;

    IntakeSystem(const IntakeSystemConfig& config, const CamProfile& camProfile);
    IntakeSystem(const IntakeSystem& other);
    IntakeSystem& operator=(const IntakeSystem& other);
    IntakeSystem(IntakeSystem&&) noexcept = default;
    IntakeSystem& operator=(IntakeSystem&&) noexcept = default;
    ~IntakeSystem() = default;

    // Replaces the owned Cd model; null selects the plain built-in curve.
    void setCdModel(std::unique_ptr<DischargeCoefficientModel> model);
    const DischargeCoefficientModel* cdModel() const { return cdModel_.get(); }

    // massFlowTrace, when given, must hold kTracePoints entries; entry j mod 720
    // receives the valve inflow (kg/s, reverse flow stored as 0) at step j.
    IntakeSimulationResult simulateStatic(double rpm, double* massFlowTrace = nullptr) const;
    IntakeSimulationResult simulateDynamic(double rpm) const;

    // Runner resonance factor (1 away from the tuned speed).
    double runnerWaveCorrection(double rpm) const;
    // Speed (rpm) at which the runner and cylinder resonate as a Helmholtz
    // resonator; 0 when the runner has no length or area.
    double runnerTunedRpm() const;

    void intakeEventWindow(double& opening_deg, double& closing_deg) const;
    double cylinderVolume(double crankAngle_deg) const;
    double getCd(double lift_m) const;

    const IntakeSystemConfig& config() const { return config_; }
    const CamProfile& camProfile() const { return cam_; }
    // Swaps in another cam; solutions are those of a system built with it.
    void setCamProfile(CamProfile camProfile);

private:
    struct FillingState {
        double mass_kg;
        double temperature_K;
        double inducted_kg;
    };

    // What one crank step of the valve event needs that does not depend on
    // speed or pressures; filled once per cam profile and Cd model.
    struct CrankStep {
        long long index;         // step number j (angle j * step)
        double lift_m;
        double area_m2;          // effective valve flow area
        double volume_m3;        // cylinder volume at the step's angle
        double volumeNext_m3;    // and one step later
    };

    // One crank step of valve flow; returns the signed valve mass flow (kg/s).
    double valveStep(const CrankStep& step, double dt_s, double portPressure_Pa, FillingState& state) const;
    FillingState residualState() const;
    void checkThrottleAngle() const;
    // Cylinder volume at a step's angle and one step later, by step number.
    struct VolumePair {
        bool known = false;
        double at = 0.0;
        double next = 0.0;
    };
    struct VolumeGrid {
        long long first = 0;
        std::vector<VolumePair> volumes;
    };

    void findEventWindow();
    void buildCrankTables();
    void updateValveAreas();
    const VolumePair& volumesAt(VolumeGrid& grid, long long j, double theta, double step);

    IntakeSystemConfig config_;
    CamProfile cam_;
    double ambientTemperature_C_ = 0.0;
    double soundSpeed_mps_ = 0.0;
    double ambientPressure_Pa_ = 0.0;
    double ambientTemperature_K_ = 0.0;
    double ambientDensity_ = 0.0;
    double sonicSpeed_mps_ = 0.0;  // valve choking limit at ambient temperature
    double pistonArea_m2_ = 0.0;
    double clearanceVolume_m3_ = 0.0;
    double eventOpening_deg_ = 0.0;
    double eventClosing_deg_ = 0.0;
    systems::airpath::AirFilter airFilter_;
    std::unique_ptr<DischargeCoefficientModel> cdModel_;
    // Valve-open steps of the static solution (crankPointsPerCycle grid) and
    // of the plenum passes (whole degrees 0..719), in crank order.
    std::vector<CrankStep> staticSteps_;
    std::vector<CrankStep> dynamicSteps_;
    VolumeGrid staticVolumes_;
    VolumeGrid dynamicVolumes_;
    bool staticEventEmpty_ = true;
    double openingVolume_m3_ = 0.0;
    double closingVolume_m3_ = 0.0;
};

}  // namespace velmok::core::engine::airpath
