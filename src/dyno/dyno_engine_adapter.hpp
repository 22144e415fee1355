#pragma once

#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/operating_state.hpp"
#include "dyno/dyno_engine_adapter_balance.hpp"
#include "dyno/ecu_runtime.hpp"
#include "dyno/exhaust_system_description.hpp"
#include "dyno/exhaust_valve_process.hpp"
#include "dyno/forced_induction_runtime.hpp"
#include "dyno/i_engine_source.hpp"
#include "dyno/i_fuel_cut_report.hpp"
#include "dyno/i_transient_control.hpp"
#include "dyno/result_caveats.hpp"
#include "systems/fuel/charge_evaporation.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmok::core::engine::airpath {
struct ValveTrainSystem;
class VVTAwareVEStrategy;
}
namespace velmok::core::engine::thermodynamics {
class OttoCycle;
}

namespace velmok::dyno {

// Counts of the work behind torque queries, for benchmarks.
struct AdapterWorkCounters {
    long torqueQueries = 0;
    long cycleEvaluations = 0;        // brake-torque evaluations of a cycle model
    long temporaryCycleModels = 0;    // cycle models built for one query only
    long exhaustPressureSearches = 0;
    long nozzleFlowEvaluations = 0;
    long intakeSolutions = 0;   // intake-system simulations of the calibrated VE strategy
    long exhaustAnalyses = 0;   // exhaust-tuning analyses simulated (memo misses)
};

// Turns one engine definition into the torque source every dyno test drives:
// ambient state, boost hardware, charge cooling, ECU decisions and one
// evaluation of the engine-cycle model per query, scaled to the whole engine.
// Belongs to one worker thread; queries change run-time state (turbo spool,
// ECU switches), so the order of queries is part of the result.
class DynoEngineAdapter : public IEngineSource, public ITransientControl, public IFuelCutReport {
public:
    // Validates a copy of the definition and builds the models. Throws
    // std::invalid_argument ("DynoEngineAdapter: ...") for a bad definition and
    // passes on a compressor-map failure. `configurationFolder` is the folder of
    // the engine configuration file (may be empty); relative compressor-map
    // paths are looked up there first.
    DynoEngineAdapter(const core::engine::EngineConfig& config, bool useIntegratedPhysics,
                      std::filesystem::path configurationFolder = {});
    ~DynoEngineAdapter() override;

    DynoEngineAdapter(const DynoEngineAdapter&) = delete;
    DynoEngineAdapter& operator=(const DynoEngineAdapter&) = delete;

    double getTorqueAtRPM(double rpm, double throttle) override;
    // The ECU's switches start off (an engine whose fuel is cut loses the boost
    // that held the overboost switch on, so off is where it settles, and the
    // point is cut only where the engine at this speed reaches a cut), the
    // variable-compression actuator stands at its target and the spark searches
    // start without memory of earlier points. The turbocharger's steady match
    // holds no state between queries.
    double getSettledTorqueAtRPM(double rpm, double throttle) override;
    void passTime(double seconds) override;
    double getMaxRPM() const override { return maxRPM_; }
    double getMinRPM() const override { return minRPM_; }
    // The knock probability of the operating point the last torque query ran when it was
    // made at this speed and throttle: the spark timing the knock-limited search returned,
    // with that query's boost, charge cooling and ECU settings. Any other point is judged
    // at the cycle model's default inputs.
    double getKnockProbability(double rpm, double throttle) override;
    EngineKind engineKind() const override;
    double fuelPerCycleOfLastQuery_mg() const override { return lastFuelPerCycle_mg_; }
    double chargePressureRatioOfLastQuery() const override;
    std::vector<std::string> getResultCaveats() const override;

    // Inertia pull: time-stepped turbocharger with the given sample period,
    // spool state back to its start values; and back to steady answers.
    void beginTransientRun(double step_s) override;
    void endTransientRun() override;

    // The ECU fuel cut that ended the last torque query, if any.
    FuelCut lastFuelCut() const override { return lastFuelCut_; }

    // Exhaust pressure (Pa) upstream of the turbine nozzle that passes the
    // given exhaust flow; 1.5 x ambient without a turbocharger.
    double findExhaustPressure(double massFlow_kgps, double exhaustTemperature_K,
                               double ambientPressure_Pa) const;

    // Read access for tests, benchmarks and the later integrated set-up.
    int cylinderCount() const { return cylinderCount_; }
    const CylinderBalance& cylinderBalance() const { return cylinderBalance_; }
    bool integratedPhysicsReady() const { return integratedPhysicsReady_; }
    bool forcedInductionActive() const { return forcedInductionActive_; }
    bool transientMode() const { return transientMode_; }
    double transientStep() const { return transientStep_; }
    bool directInjection() const { return directInjection_ != 0; }
    double latentHeat() const { return latentHeat_; }
    double chargeCoolingEfficiency() const { return chargeCoolingEfficiency_; }
    double diEfficiencyBonus() const { return diEfficiencyBonus_; }
    double maxKnockRetardDeg() const { return maxKnockRetardDeg_; }
    const EcuState* ecuState() const { return ecu_.get(); }
    const forced_induction::Turbocharger* turbocharger() const { return turbocharger_.get(); }
    const forced_induction::SuperchargerModel* supercharger() const { return supercharger_.get(); }
    const forced_induction::IntercoolerModel* intercooler() const { return intercooler_.get(); }
    const core::engine::airpath::ValveTrainSystem* valveTrain() const { return valveTrain_.get(); }
    const core::engine::thermodynamics::OttoCycle* cycleModel() const { return cycle_.get(); }
    // The calibrated volumetric-efficiency strategy the cycle model uses, or null.
    const core::engine::airpath::VVTAwareVEStrategy* veStrategy() const;
    const ExhaustSystemDescription* exhaustSystem() const { return exhaustSystem_.get(); }
    bool exhaustTuningEnabled() const { return exhaustTuningEnabled_; }
    const exhaust::ExhaustTuningConfig& exhaustTuningConfig() const { return exhaustTuningConfig_; }
    const exhaust::ExhaustTuningModel* exhaustTuning() const { return exhaustTuning_.get(); }
    // Warnings of the integrated set-up that the run's results carry: refused
    // measured data and a failed set-up (empty when everything was used).
    const std::vector<std::string>& setupWarnings() const { return setupWarnings_; }
    // Includes the work of the set-up (the VE reference sweep).
    const AdapterWorkCounters& workCounters() const;
    // Where the torque queries since the last clear ran with the spark held
    // back for knock (the run's caveat about knock-limited running).
    const KnockRetardSpan& knockRetardSpan() const { return knockRetard_; }
    // Where those queries still knocked with the spark at its retard limit.
    const KnockAtRetardLimitSpan& knockAtRetardLimitSpan() const { return knockAtLimit_; }
    // Forgets both records.
    void clearKnockRetardSpan() {
        knockRetard_ = {};
        knockAtLimit_ = {};
    }
    // Where the torque queries since the last clear found the turbocharger
    // beyond its calibration's intent (the run's caveats about it).
    const TurboLimitSpans& turboLimitSpans() const { return turboLimits_; }
    void clearTurboLimitSpans() { turboLimits_ = {}; }
    // Where those queries found a centrifugal supercharger choked at its rated
    // flow (the rating in m3/s of inlet air).
    const RpmSpan& blowerFlowLimitSpan() const { return blowerFlowLimit_; }
    void clearBlowerFlowLimitSpan() { blowerFlowLimit_ = {}; }
    // The filling the boost models take at an engine speed: the air the engine
    // draws is this share of its swept volume at the manifold's state.
    double volumetricEfficiencyAt(double rpm) const;
    // How the turbocharger stood at the last torque query (none without one).
    const std::optional<TurboReading>& lastTurboReading() const { return lastTurboReading_; }
    // Where those queries met the ECU's overboost cut (the run's warning about it).
    const OverboostSpan& overboostSpan() const { return overboost_; }
    void clearOverboostSpan() { overboost_ = {}; }
    // Where those queries' charge did not burn: combustion never started or released
    // less than half the fuel's heat (the value noted is the unburned share).
    const RpmSpan& unburnedSpan() const { return unburned_; }
    void clearUnburnedSpan() { unburned_ = {}; }
    // Where those queries' knock retard raised the brake torque over the timing asked for
    // (a base timing past best torque; the value noted is the gain in percent). Checked at
    // most once per 50 rpm of speed, as each check runs one more cycle.
    const RpmSpan& sparkPastBestSpan() const { return sparkPastBest_; }
    void clearSparkPastBestSpan() {
        sparkPastBest_ = {};
        lastRetardCheckRpm_.reset();
    }

    // Charge state of the last torque query after boost and intercooling, as
    // it reaches the intake valves (before any fuel evaporates in the cylinder).
    double lastIntakePressure() const { return lastIntakePressure_; }
    double lastIntakeTemperature() const { return lastIntakeTemperature_; }
    // The charge of the last query after the port's warming and the
    // direct-injected fuel's evaporation (the intake temperature with the fuel cut).
    double lastChargeTemperature() const { return lastChargeTemperature_; }
    // Where the queries since the last clear asked for more direct-injection
    // cooling than the fuel can give by evaporating (the value noted is the
    // cooling applied, K), with the cooling the charge cooling efficiency asks for.
    const RpmSpan& chargeCoolingLimitSpan() const { return chargeCoolingLimit_; }
    double chargeCoolingAsked_K() const;
    const std::string& fuelVapourSource() const { return volatility_.source; }
    // Where the fuel's data asked for more cooling than the floor allows (the
    // value noted is the cooling applied, K); see systems::fuel::coolingFloor_K.
    const RpmSpan& chargeCoolingFloorSpan() const { return chargeCoolingFloor_; }
    // Where the queries since the last clear held the exhaust pumping at its
    // floor, a perfect exhaust's (the value noted is how far below, Pa).
    const RpmSpan& exhaustPumpingFloorSpan() const { return exhaustPumpingFloor_; }
    void clearExhaustPumpingFloorSpan() { exhaustPumpingFloor_ = {}; }
    void clearChargeCoolingLimitSpan() {
        chargeCoolingLimit_ = {};
        chargeCoolingFloor_ = {};
    }
    double lastExhaustBackPressure() const { return lastExhaustBackPressure_; }

private:
    // The steps of a torque query, in order: the run's air; the charger's
    // manifold and exhaust; the ECU (a fuel cut answers there); the charge the
    // cylinder fills with and the time passed; the cycle; the cylinders'
    // balance, the drive and the direct injection's gain.
    struct ChargedAir {
        core::engine::OperatingState state;
        double driveTorque_Nm = 0.0;
        std::optional<TurboReading> turboReading;
        std::optional<double> ecuTarget_Pa;
    };
    struct CycleAnswer {
        double torque_Nm = 0.0;
        // The engine's torque at the spark timing asked for, where the knock retard was compared with it.
        std::optional<double> atAskedTiming_Nm;
    };
    core::engine::OperatingState runAir() const;
    BoostInputs boostInputs(double rpm, double throttle, const core::engine::OperatingState& air) const;
    ChargedAir chargeAir(double rpm, double throttle, const core::engine::OperatingState& air);
    std::optional<double> runEcu(double rpm, double throttle, const ChargedAir& charged);
    void releaseEcuOverrides();
    // The state with the simulated time passed since the last timed query, which it takes.
    core::engine::OperatingState timed(core::engine::OperatingState s);
    core::engine::OperatingState cylinderCharge(double rpm, core::engine::OperatingState s);
    // The run's cycle model, or one built for this query alone (kept in
    // `temporary`) where the run's could not be set up.
    core::engine::thermodynamics::OttoCycle* cycleForQuery(
        std::unique_ptr<core::engine::thermodynamics::OttoCycle>& temporary);
    CycleAnswer runCycle(double rpm, double throttle, const core::engine::OperatingState& state);
    double balance(double rpm, CycleAnswer answer, double driveTorque_Nm);
    // Brake torque of the whole engine with its fuel cut, in a state (below 0:
    // friction, pumping and drives).
    double motoredTorque(double rpm, double throttle, const core::engine::OperatingState& state);
    // The charge the cycle model fills with: `delivered` (the port-warmed air, or
    // a charger's delivery) cooled by the direct-injected fuel as far as it evaporates.
    double chargeAfterInjection(double rpm, double delivered_K, double pressure_Pa);
    void initializeIntegratedPhysics();
    void buildIntegratedModels();
    void installExhaustCallbacks();
    void noteExhaustPumping(double rpm, const core::engine::OperatingState& state);
    ExhaustValveGeometry exhaustValveGeometry() const;
    void initializeForcedInduction();

    double ambientPressure() const;
    const forced_induction::TurbineModel& nozzleModel() const;

    core::engine::EngineConfig config_;
    std::filesystem::path configurationFolder_;
    int cylinderCount_ = 0;
    double minRPM_ = 0.0;
    double maxRPM_ = 0.0;
    KnockRetardSpan knockRetard_;
    KnockAtRetardLimitSpan knockAtLimit_;
    TurboLimitSpans turboLimits_;
    RpmSpan blowerFlowLimit_;
    std::optional<TurboReading> lastTurboReading_;
    OverboostSpan overboost_;
    RpmSpan unburned_;
    RpmSpan sparkPastBest_;
    std::optional<double> lastRetardCheckRpm_;
    FuelCut lastFuelCut_ = FuelCut::None;
    bool useIntegratedPhysics_ = false;
    bool integratedPhysicsReady_ = false;
    // The integrated set-up fills these. The cycle model's callbacks and VE
    // strategy point into the valve train and exhaust members, which therefore
    // outlive it (members are destroyed in reverse order).
    std::unique_ptr<core::engine::airpath::ValveTrainSystem> valveTrain_;
    std::unique_ptr<ExhaustSystemDescription> exhaustSystem_;
    std::unique_ptr<core::engine::thermodynamics::OttoCycle> cycle_;
    bool exhaustTuningEnabled_ = false;
    exhaust::ExhaustTuningConfig exhaustTuningConfig_;
    std::unique_ptr<exhaust::ExhaustTuningModel> exhaustTuning_;
    // The exhaust valves' blowdown, pumping and overlap backflow.
    std::unique_ptr<ExhaustValveProcess> exhaustValves_;
    std::unique_ptr<forced_induction::Turbocharger> turbocharger_;
    std::unique_ptr<forced_induction::SuperchargerModel> supercharger_;
    std::unique_ptr<forced_induction::IntercoolerModel> intercooler_;
    bool forcedInductionActive_ = false;
    std::int32_t directInjection_ = 0;
    double latentHeat_ = 350000.0;
    double chargeCoolingEfficiency_ = 0.85;
    double diEfficiencyBonus_ = 0.02;
    systems::fuel::FuelVolatility volatility_;
    RpmSpan chargeCoolingLimit_;
    RpmSpan chargeCoolingFloor_;
    RpmSpan exhaustPumpingFloor_;
    // The exhaust's pumping at a speed and operating state, once the exhaust
    // valves are installed.
    std::function<ExhaustPumping(double, const core::engine::OperatingState&)> exhaustPumpingAt_;
    // The last evaporation equilibrium: a naturally aspirated engine meets the
    // same air at every speed.
    struct EvaporationMemo {
        double air_K = -1.0;
        double pressure_Pa = -1.0;
        double cooling_K = 0.0;
        double floor_K = 0.0;  // the most any fuel may cool this air
    } evaporationMemo_;
    bool transientMode_ = false;
    bool settling_ = false;  // inside getSettledTorqueAtRPM
    double pendingTime_s_ = -1.0;  // time passed since the last query; negative: never told
    double transientStep_ = 0.001;
    CylinderBalance cylinderBalance_;
    std::unique_ptr<EcuState> ecu_;
    double maxKnockRetardDeg_ = 15.0;
    mutable std::unique_ptr<forced_induction::TurbineModel> cachedTurbineModel_;

    // Figures fixed at construction.
    double ambientPressure_Pa_ = 101325.0;
    double ambientTemperature_K_ = 298.15;
    double displacement_m3_ = 0.0;
    std::optional<double> stoichiometricRatio_;
    bool diesel_ = false;

    std::vector<std::string> setupWarnings_;

    mutable AdapterWorkCounters counters_;
    double lastIntakePressure_ = 0.0;
    double lastFuelPerCycle_mg_ = 0.0;
    double lastIntakeTemperature_ = 0.0;
    double lastChargeTemperature_ = 0.0;
    double lastExhaustBackPressure_ = 0.0;
    // Knock probability of the last torque query's operating point (valid when the cycle
    // model could tell it).
    struct RunKnock {
        bool valid = false;
        double rpm = 0.0;
        double throttle = 0.0;
        double probability = 0.0;
    };
    RunKnock lastKnock_;
};

}  // namespace velmok::dyno
