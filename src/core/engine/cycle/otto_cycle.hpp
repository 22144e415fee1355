#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/airpath/ve_strategy.hpp"
#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/cycle_result.hpp"
#include "core/engine/cycle/operating_state.hpp"
#include "core/engine/cycle/part_load_manager.hpp"
#include "core/engine/geometry/gas_properties.hpp"
#include "core/engine/mechanical/accessory_load_model.hpp"
#include "core/engine/mechanical/chen_flynn_friction_model.hpp"
#include "core/engine/mechanical/cranktrain_dynamics.hpp"
#include "core/engine/mechanical/friction_model.hpp"
#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "utils/physics/dry_air.hpp"
#include "core/engine/vcr/vcr_controller.hpp"
#include "systems/fuel/fuel_properties.hpp"

namespace velmok::core::engine::thermodynamics {

// Engine-cycle model of one cylinder: indicated work, cycle result, friction
// figures and brake torque at an engine speed (rpm) and load fraction (1 =
// wide open throttle), per four-stroke cycle. Simple mode runs an air-standard
// cycle; detailed mode owns and calls a crank-angle-resolved simulation.
// Queries are const but update caches and slow state: one thread per instance.
class OttoCycle {
public:
    // A figure of the gas exchange at an engine speed and the query's air.
    using StateFunction = std::function<double(double, const OperatingState&)>;

    // Throws std::invalid_argument for geometry or settings it cannot use.
    OttoCycle(const EngineConfig& engine, bool useDetailed);
    ~OttoCycle();
    OttoCycle(const OttoCycle&) = delete;
    OttoCycle& operator=(const OttoCycle&) = delete;

    void setResidualGasFractionCalculator(StateFunction calculator);
    // Optional manifold-pressure map for part load; nothing in the engine set-up installs one.
    void setPartLoadManager(std::unique_ptr<PartLoadManager> manager);

    // Indicated work (J) of the reference cycle (3000 rpm, full load).
    double calculateNetWork() const;
    // Isentropic compression state at a crank angle in degrees (180 = bottom dead centre).
    GasProperties compressionStroke(double crankAngleDeg) const;
    // Indicated work (J) of one cycle at the operating point; without a state, in the run's air.
    double calculateNetWork(double rpm, double load) const;
    double calculateNetWork(double rpm, double load, const OperatingState& state) const;
    CycleResult getCycleResult(double rpm, double load) const;
    CycleResult getCycleResult(double rpm, double load, const OperatingState& state) const;
    // Knock probability of the operating point the last work query at (rpm, load) ran:
    // the spark timing its knock-limited search returned (or the overriding timing and the
    // retard it needed), with that query's intake state and mixture. Empty when the last
    // work query was made at another point.
    std::optional<double> knockProbabilityOfLastRun(double rpm, double load) const;
    // Degrees by which that query's knock-limited search held the spark back from the
    // timing asked for (the base timing, or the overriding one); 0 when it ran at that
    // timing, when the last work query was made at another point, and in simple mode.
    double knockRetardOfLastRun(double rpm, double load) const;
    // Whether that query's knock-limited search still found knock at its most retarded
    // timing (the spark cannot be held back far enough on this fuel), and if so the knock
    // intensity of the cycle it ran; empty when it did not, when the last work query was
    // made at another point, and in simple mode.
    std::optional<double> knockAtMaxRetardOfLastRun(double rpm, double load) const;
    // Share (0..1) of its fuel heat that the detailed cycle of that query released; empty
    // at another point, in simple mode and when the cycle trapped no fuel.
    std::optional<double> burnedShareOfLastRun(double rpm, double load) const;
    // Fuel (kg) the detailed cycle of that query trapped in the cylinder; empty at
    // another point and in simple mode.
    std::optional<double> fuelMassOfLastRun(double rpm, double load) const;
    // Brake torque of one cylinder (N m) that the knock search's retard gained over the
    // cycle at the timing asked for (its work, and its friction at that cycle's peak
    // pressure), when the last brake-torque query compared the two (see
    // OperatingState::compareRetardWithBase); empty otherwise, or when the spark was not retarded.
    std::optional<double> retardTorqueGainOfLastRun(double rpm, double load) const;
    FrictionMetrics calculateFrictionMetrics(double rpm) const;
    // Brake torque of one cylinder (N m), never below 0; without a state, in the run's air.
    double calculateBrakeTorqueAtRPM(double rpm, double load) const;
    double calculateBrakeTorqueAtRPM(double rpm, double load, const OperatingState& state) const;
    // Brake torque of one cylinder (N m) with its fuel cut: the charge is only
    // compressed and expanded, so the crank pays the friction at the compression
    // pressure, the gas exchange and its share of oil pump and accessories
    // (below 0 wherever friction acts).
    double motoredBrakeTorqueAtRPM(double rpm, double load, const OperatingState& state) const;
    // The run's air, unboosted and untimed: the state of a query that names none.
    OperatingState ambientState() const { return OperatingState::ambient(ambientPressure_, ambientTemperature_); }

    // Read access for the engine adapter, tests and reports.
    double getBore() const { return bore_; }
    double getStroke() const { return stroke_; }
    double getRodLength() const { return rodLength_; }
    double getCompressionRatio() const { return compressionRatio_; }
    double getClearanceVolume() const { return clearanceVolume_; }
    double getSweptVolume() const { return sweptVolume_; }
    double getAmbientPressure() const { return ambientPressure_; }
    double getAmbientTemperature() const { return ambientTemperature_; }
    double getOctaneNumber() const { return octaneNumber_; }
    double getFmepCoefficient() const { return fmepCoefficient_; }
    int getCylinderCount() const { return cylinderCount_; }
    bool isDiesel() const { return diesel_; }
    bool usesDetailed() const { return useDetailed_ && detailed_ != nullptr; }
    const mechanical::ChenFlynnFrictionModel::Coefficients& getFrictionCoefficients() const { return coefficients_; }
    const mechanical::FrictionModel& getFrictionModel() const { return frictionModel_; }
    const FrictionSetup& getFrictionSetup() const { return frictionModel_.setup; }
    const mechanical::AccessoryLoadModel& getAccessoryModel() const { return accessories_; }
    const std::vector<double>& getCylinderExhaustVariation() const { return exhaustVariation_; }
    airpath::VolumetricEfficiency& volumetricEfficiency() { return ve_; }
    const airpath::VolumetricEfficiency& volumetricEfficiency() const { return ve_; }
    DetailedCycleSimulation* getDetailedSimulation() { return detailed_.get(); }
    const DetailedCycleSimulation* getDetailedSimulation() const { return detailed_.get(); }
    const vcr::VcrController* getVcrController() const { return vcr_.get(); }
    const mechanical::CranktrainDynamics* getCranktrainDynamics() const { return cranktrain_.get(); }
    const StateFunction& getResidualGasFractionCalculator() const { return residualGasFraction_; }
    // Oil-pump and windage power of the whole engine (W) at an engine speed.
    mechanical::OilSystemPower calculateOilSystemPower(double rpm) const;

    // The ECU's spark and mixture, written by the engine adapter before a query.
    double sparkAdvanceOverride = 0.0;
    double maxSparkRetard = 15.0;
    bool sparkOverrideActive = false;
    double lambdaOverride = 1.0;
    bool lambdaOverrideActive = false;
    // The knock-limited spark searches start the next query without the limits
    // found at earlier points (the answer then cannot depend on them).
    void forgetSparkSearches() const;
    // Pumping mean effective pressure (Pa) at an engine speed and the query's air; set by the engine adapter.
    StateFunction pumpingLossCallback;
    // Share of its filling the detailed cycle's fresh charge keeps, at an engine
    // speed and the query's air (1 when unset): exhaust pushed back during the valve overlap takes
    // the rest, and residual the overlap scavenges adds its place (above 1);
    // set by the engine adapter.
    StateFunction freshChargeShareCallback;

private:
    using Coefficients = mechanical::ChenFlynnFrictionModel::Coefficients;

    void buildVolumetricEfficiencyCurve(const EngineConfig& engine);
    void readExhaustVariation(const EngineConfig& engine);
    void buildDetailedSimulation(const EngineConfig& engine);
    void buildCranktrain(const EngineConfig& engine);

    double intakePressure() const;
    double intakeTemperature() const;
    double throttledIntakePressure(double load) const;
    double cylinderVolumeAt(double crankAngleDeg) const;
    void applyVariableCompression(double rpm, double load) const;
    // Sets the geometry for a variable-compression ratio (and the multi-link stroke).
    void setVariableCompressionRatio(double ratio) const;
    // Net work of the detailed cycle with the knock-reactive offset where a
    // controller held at this point settles.
    double settledKnockReactiveWork(double rpm, double load, vcr::KnockReactiveStrategy& reactive) const;
    void setGeometryRatio(double ratio, double stroke) const;
    double detailedNetWork(double rpm, double load) const;
    // The detailed cycle at a timing; held by the detailed simulation until its next cycle.
    const DetailedCycleResult& runDetailed(double rpm, double load, double timing, double phi) const;
    double partLoadBrakeTorque(double rpm, double load) const;
    // The public queries in a state, or in the running query's (none: the run's air).
    double netWorkIn(double rpm, double load, const OperatingState* state) const;
    CycleResult cycleResultIn(double rpm, double load, const OperatingState* state) const;
    double brakeTorqueIn(double rpm, double load, const OperatingState* state) const;
    // Pumping mean effective pressure (Pa) and the power (W) one cylinder's share
    // of the oil pump, windage and accessories takes.
    struct GasExchangeAndDrives {
        double pmep = 0.0;
        double parasitic_W = 0.0;
    };
    GasExchangeAndDrives gasExchangeAndDrives(double rpm, double load) const;
    // Peak pressure the friction law uses: the given cycle's when positive, else that of
    // the full-load cycle at base timing.
    double peakPressureForFriction(double rpm, double cyclePeakPressure) const;
    // Friction figures; the mechanical efficiency (which needs the reference cycle) only
    // when asked for.
    FrictionMetrics frictionMetrics(double rpm, bool withEfficiency, double cyclePeakPressure) const;
    // Oil temperature (K) at which the lumped oil's heat balance holds at rpm, given
    // the whole engine's friction power (W) as a function of oil temperature.
    double settledOilTemperature(double rpm, const std::function<double(double)>& frictionPowerAt) const;
    // Friction power of all cylinders (W) from one cylinder's.
    double engineFrictionPower(double cylinderFrictionPower) const {
        return cylinderFrictionPower * fmepCoefficient_ * static_cast<double>(cylinderCount_);
    }
    // The cycle at the ECU's mapped timing, retarded to its knock limit when it knocks;
    // the cycle is held by the detailed simulation until its next cycle.
    struct EcuKnockLimitedRun {
        const DetailedCycleResult* cycle = nullptr;
        bool knockAtMaxRetard = false;  // knock persisted at the most retarded timing
    };
    EcuKnockLimitedRun ecuKnockLimitedCycle(double rpm, double load, double mapped, double phi) const;
    // Grid index (0..512) where the knock-limit search starts: the limit remembered
    // nearest this operating point; -1 without one.
    int ecuLimitStart(double rpm, double load, double mapped, double retarded) const;
    void rememberEcuLimit(double rpm, double load, double timing) const;
    struct EcuKnockLimit {
        double rpm = 0.0;
        double load = 0.0;
        double intakePressure = 0.0;
        double timing = 0.0;
        bool used = false;
        std::uint64_t lastUse = 0;
    };
    // Knock probability of the detailed cycle the spark search settled on, from its own
    // end-gas integral: above one half exactly where that cycle knocks.
    double detailedKnockProbability(const DetailedCycleResult& cycle) const;
    // Knock probability of the simple cycle's isentropic compression from an intake state.
    double compressionKnockProbability(double rpm, double intakePressure, double intakeTemperature) const;

    // Volumetric efficiency at an engine speed. Within one public query (and the queries it
    // makes) the valve train cannot change, so each speed's value is computed once there;
    // the next query computes afresh, as the adapter may have moved the cams in between.
    double volumetricEfficiencyAt(double rpm) const;
    // The filling the detailed cycle traps fresh charge at: the volumetric
    // efficiency times the share the overlap's backflow leaves it.
    double detailedFillingAt(double rpm) const;
    // Holds the query's state for the public query it opens (the outermost one:
    // nested queries run in the state of the one that called them); without a
    // state, in the run's air. The reference cycle is worked out afresh in each.
    class QueryScope {
    public:
        QueryScope(const OttoCycle& cycle, const OperatingState* state);
        ~QueryScope();
        QueryScope(const QueryScope&) = delete;
        QueryScope& operator=(const QueryScope&) = delete;

    private:
        const OttoCycle& cycle_;
    };

    // Geometry (mutable: variable compression rewrites it).
    double bore_ = 0.0;
    mutable double stroke_ = 0.0;
    double rodLength_ = 0.0;
    mutable double compressionRatio_ = 0.0;
    mutable double clearanceVolume_ = 0.0;
    mutable double sweptVolume_ = 0.0;
    double gamma_ = 1.4;
    double gasConstant_ = utils::physics::dry_air::kGasConstant;
    double combustionEfficiency_ = 0.95;
    double netWorkMultiplier_ = 1.0;
    systems::fuel::FuelProperties fuel_;
    Coefficients coefficients_;
    mutable mechanical::FrictionModel frictionModel_;
    double fmepCoefficient_ = 1.0;
    double octaneNumber_ = 0.0;
    mechanical::AccessoryLoadModel accessories_;
    int cylinderCount_ = 1;
    airpath::VolumetricEfficiency ve_;
    double ambientPressure_ = 101325.0;
    double ambientTemperature_ = 298.15;
    // Reference-cycle cache.
    mutable GasProperties bdcState_;
    mutable GasProperties compressionEndState_;
    mutable GasProperties combustionState_;
    mutable double cacheLoad_ = 1.0;
    mutable double cacheRpm_ = 3000.0;
    bool useDetailed_ = false;
    std::unique_ptr<DetailedCycleSimulation> detailed_;
    StateFunction residualGasFraction_;
    // The state of the public query running now; the run's air between queries.
    mutable OperatingState query_;
    mutable bool referenceCycleValid_ = false;
    std::unique_ptr<PartLoadManager> partLoad_;
    std::unique_ptr<vcr::VcrController> vcr_;
    std::unique_ptr<mechanical::CranktrainDynamics> cranktrain_;
    std::vector<double> exhaustVariation_;
    bool diesel_ = false;
    mutable bool frictionClampLogged_ = false;
    // The operating point of the last work query and what its knock probability needs.
    struct LastRun {
        bool valid = false;
        double rpm = 0.0;
        double load = 0.0;
        bool detailed = false;
        double knockProbability = 0.0;  // detailed: found while the cycle was at hand
        double intakePressure = 0.0;    // simple: the state the compression starts from
        double intakeTemperature = 0.0;
        // detailed: the cycle the work came from
        double peakPressure = 0.0;
        double peakTemperature = 0.0;  // of the unburned zone when the cycle has one
        double knockRetard = 0.0;      // degrees held back from the timing asked for
        bool knockAtMaxRetard = false;  // the search's most retarded timing still knocked
        double knockIntensity = 0.0;   // of the cycle the work came from
        bool knocked = false;          // detailed: that cycle knocked
        double burnedShare = -1.0;     // detailed: fuel heat released over fuel heat; -1 unknown
        bool retardCompared = false;   // detailed: the cycle at the timing asked for was run too
        double retardWorkGain = 0.0;   // J: work at the retarded timing less that at the asked one
        double basePeakPressure = 0.0;  // Pa: peak pressure of the cycle at the asked timing
        double retardTorqueGain = 0.0;  // N·m: brake torque at the retarded timing less that at the asked one
        double fuelMass = 0.0;          // detailed: kg trapped in the cylinder
    };
    mutable LastRun lastRun_;
    mutable int queryDepth_ = 0;
    mutable std::array<double, 2> veMemoRpm_{};
    mutable std::array<double, 2> veMemoValue_{};
    mutable std::size_t veMemoCount_ = 0;
    mutable std::array<EcuKnockLimit, 8> ecuLimits_{};
    mutable std::uint64_t ecuLimitClock_ = 0;
    // Peak pressure (Pa) of the detailed cycle the last work query ran.
    mutable double runPeakPressure_ = 0.0;
    // Wall network of a timed test: whether its walls were set warm at a first sample,
    // the gas temperature (K) the last sample's cycle put on them, and whether the work
    // query running now is a sample (a brake-torque query told its time).
    mutable bool wallsWarm_ = false;
    mutable double wallGas_ = 0.0;
    mutable bool wallSample_ = false;
};

}  // namespace velmok::core::engine::thermodynamics
