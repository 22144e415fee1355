/*
 * Turns an engine speed and a throttle into brake torque. An active charger sets the manifold
 * state, the ECU may cut the fuel or override spark, lambda and cams, and the cycle model gives
 * one cylinder's torque, which is scaled to the engine and reduced by the supercharger's drive.
 * The last query's fuel cut, temperatures and knock are kept and steer the next query or answer
 * later questions, so the order of queries matters. passTime tells the next query how much time
 * went by; beginTransientRun and endTransientRun enclose a pull, and getSettledTorqueAtRPM asks
 * for a point free of that history.
 */
#include "dyno/dyno_engine_adapter.hpp"

#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/config/named_choices.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/charge_air.hpp"
#include "dyno/configured_files.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "dyno/result_caveats.hpp"
#include "dyno/ve_calibration.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace velmok::dyno {

namespace {

using core::engine::OperatingState;
using core::engine::thermodynamics::OttoCycle;

constexpr double kPi = 3.14159265358979323846;
// Air-fuel ratio used wherever the configuration gives no stoichiometric ratio.
constexpr double kDefaultAfr = 14.7;

// A non-finite figure would reach the dyno as a NaN torque point in a run
// that claims success: stop the run and say where it came from.
void requireFinite(double value, const char* quantity, const char* stage, double rpm) {
    if (!std::isfinite(value)) {
        throw std::runtime_error(std::string("DynoEngineAdapter: ") + quantity + " is not finite (" +
                                 utils::sixDecimalText(value) + ") after the " + stage + " stage at " + utils::sixDecimalText(rpm) +
                                 " rpm");
    }
}

double clampThrottle(double throttle) {
    return throttle >= 1.0 ? 1.0 : std::max(throttle, 0.0);
}

}  // namespace

DynoEngineAdapter::DynoEngineAdapter(const core::engine::EngineConfig& config, bool useIntegratedPhysics,
                                     std::filesystem::path configurationFolder)
    : config_(config), configurationFolder_(std::move(configurationFolder)) {
    // Validation comes first because the steps below read the configuration without checking it
    // again.
    try {
        config_.validate();
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string("DynoEngineAdapter: invalid engine configuration - ") +
                                    e.what());
    }
    // A bad fuel file or compressor map is the configuration's fault: the run
    // stops with the file's problem instead of going on without it.
    checkConfiguredFiles(config_, configurationFolder_);
    cylinderCount_ = config_.getCylinderCount();
    useIntegratedPhysics_ = useIntegratedPhysics;

    // Idle and redline are held in rad/s: 100 rad/s becomes 100 * 60 / 2π, about 955 rpm.
    minRPM_ = config_.getIdleSpeed() * 60.0 / (2.0 * kPi);
    maxRPM_ = config_.getRedlineSpeed() * 60.0 / (2.0 * kPi);
    // The negated form refuses NaN as well; an idle equal to the redline is refused too.
    if (!(minRPM_ > 0.0) || !(minRPM_ < maxRPM_)) {
        throw std::invalid_argument("DynoEngineAdapter: invalid RPM limits (idle: " + utils::sixDecimalText(minRPM_) +
                                    ", redline: " + utils::sixDecimalText(maxRPM_) + ")");
    }
    if (cylinderCount_ < 1 || cylinderCount_ > 16) {
        throw std::invalid_argument("DynoEngineAdapter: invalid cylinder count (" +
                                    std::to_string(cylinderCount_) + ")");
    }

    // Ambient state and fixed engine figures of every query.
    // The engine breathes the dry part of humid air; the vapour only displaces it.
    ambientPressure_Pa_ = config_.getDryAirPressure();
    ambientTemperature_K_ = config_.ambient_temperature_K;
    // Total swept volume in m³: four cylinders of 0.086 m bore and 0.086 m stroke give about
    // 0.0020 m³, or 2.0 litres.
    displacement_m3_ = kPi / 4.0 * config_.getBore() * config_.getBore() * config_.getStroke() * cylinderCount_;
    stoichiometricRatio_ = config_.getOptional<double>("fuel.stoichiometric_ratio");
    diesel_ = config_.isDiesel();

    // A name the loader keeps only as a label is told about, not refused.
    for (std::string& line : core::engine::names::unknownLabelNameWarnings(config_)) {
        setupWarnings_.push_back(std::move(line));
    }

    if (useIntegratedPhysics_) {
        initializeIntegratedPhysics();
    }

    // Only the exact word direct turns on the charge cooling by injection and the efficiency
    // bonus; another value, or none, means 0.
    directInjection_ = config_.get<std::string>("fuel.injection_type", "") == "direct" ? 1 : 0;
    // The configuration's latent heat holds where it is written; else the fuel
    // file's own; else 350 kJ/kg. The file was already read whole by the check above.
    std::optional<systems::fuel::FuelProperties> fileFuel;
    if (config_.getOptional<std::string>("fuel.properties_file")) fileFuel = config_.getFuelProperties();
    const std::optional<double> configuredLatentHeat = config_.getOptional<double>("fuel.latent_heat_J_per_kg");
    double latentHeat = configuredLatentHeat.value_or(350000.0);
    // A file value of zero or less counts as not given, and the default stays.
    if (!configuredLatentHeat && fileFuel && fileFuel->latent_heat_J_per_kg > 0.0) {
        latentHeat = fileFuel->latent_heat_J_per_kg;
    }
    // Keeps the figure between 100 and 1200 kJ/kg whichever source it came from.
    latentHeat_ = std::clamp(latentHeat, 100000.0, 1200000.0);
    chargeCoolingEfficiency_ =
        std::min(std::max(config_.get<double>("fuel.charge_cooling_efficiency", 0.85), 0.0), 1.0);
    diEfficiencyBonus_ = std::min(std::max(config_.get<double>("fuel.di_efficiency_bonus", 0.02), 0.0), 0.1);
    // Volatility is needed only by chargeAfterInjection, which runs for direct injection alone.
    // The reference curve of the fuel type comes first, and the fuel file's own data replaces it
    // where a curve can be drawn from them.
    if (directInjection_ == 1) {
        volatility_ = systems::fuel::referenceVolatility(config_.getFuelType(), diesel_);
        if (fileFuel) {
            if (auto own = systems::fuel::volatilityFromData(*fileFuel, volatility_)) volatility_ = std::move(*own);
        }
    }

    initializeForcedInduction();

    cylinderBalance_ = computeCylinderBalance(readCylinderBalanceSettings(config_), cylinderCount_,
                                              config_.getLayoutString());
}

DynoEngineAdapter::~DynoEngineAdapter() = default;

// Takes ownership of the hardware that was set up. A set-up failure does not stop the run but
// becomes a warning that getResultCaveats passes on.
void DynoEngineAdapter::initializeForcedInduction() {
    ForcedInductionHardware hw = setUpForcedInduction(config_, configurationFolder_);
    turbocharger_ = std::move(hw.turbocharger);
    supercharger_ = std::move(hw.supercharger);
    intercooler_ = std::move(hw.intercooler);
    forcedInductionActive_ = hw.active;
    // A boosted engine that silently runs without its charger would pass for
    // a sound result: the user sees why in the run's warnings.
    if (!hw.failure.empty()) setupWarnings_.push_back(hw.failure + kRunsNaturallyAspiratedSuffix);
}

// Estimate for the boost calculation, which needs the engine's air demand before the cycle has
// run. A strategy's answer is held within 0.3 to 1.3; without one the figure is a flat 0.85.
double DynoEngineAdapter::volumetricEfficiencyAt(double rpm) const {
    if (cycle_ && cycle_->volumetricEfficiency().strategy) {
        return std::clamp(cycle_->volumetricEfficiency().strategy->calculate(rpm), 0.3, 1.3);
    }
    return 0.85;
}

// Without a turbocharger the answer is a fixed multiple of the ambient: 100000 Pa gives 150000 Pa.
// With one, the nozzle model is searched for the pressure that passes the flow.
double DynoEngineAdapter::findExhaustPressure(double massFlow, double exhaustTemperature,
                                              double ambientPressure) const {
    if (!turbocharger_) {
        return 1.5 * ambientPressure;
    }
    BoostWorkCounters work;
    const double p =
        exhaustPressureThroughNozzle(nozzleModel(), massFlow, exhaustTemperature, ambientPressure, &work);
    // The search counts its work in a local object, which is added to the running totals here.
    counters_.exhaustPressureSearches += work.exhaustPressureSearches;
    counters_.nozzleFlowEvaluations += work.nozzleFlowEvaluations;
    return p;
}

// Needs a turbocharger, since the first call reads its fields without a check. The model is built
// once and reused, so changes to the turbocharger's figures after that first call do not reach it.
const forced_induction::TurbineModel& DynoEngineAdapter::nozzleModel() const {
    // A copy of the turbine as built: the back-pressure search does not follow
    // the variable-geometry vanes.
    if (!cachedTurbineModel_) {
        auto model = std::make_unique<forced_induction::TurbineModel>();
        model->arRatio = turbocharger_->baseArRatio;
        model->wheelDiameter_m = turbocharger_->turbineWheelDiameter_m;
        model->trim = turbocharger_->turbineTrim;
        model->peakEfficiency = turbocharger_->turbinePeakEfficiency;
        model->optimalVelocityRatio = turbocharger_->turbineOptimalVelocityRatio;
        model->curvature = 4.0;
        model->dischargeCoefficient = turbocharger_->turbineDischargeCoefficient;
        cachedTurbineModel_ = std::move(model);
    }
    return *cachedTurbineModel_;
}

// Answers one operating point and updates the stored last-query values. A fuel cut ends the query
// early with the motored torque; otherwise the cycle runs and balance makes the final figure.
double DynoEngineAdapter::getTorqueAtRPM(double rpm, double throttle) {
    throttle = clampThrottle(throttle);
    if (rpm < 0.0) {
        throw std::invalid_argument("DynoEngineAdapter: RPM must be non-negative (got " + utils::sixDecimalText(rpm) + ")");
    }
    // NaN passes the sign test above, so it is caught here together with positive infinity.
    if (!std::isfinite(rpm)) {
        throw std::invalid_argument("DynoEngineAdapter: RPM must be a finite number (got " + utils::sixDecimalText(rpm) + ")");
    }
    ++counters_.torqueQueries;
    // Cleared first so that a query which ends in a fuel cut or an exception does not report the
    // previous query's fuel.
    lastFuelPerCycle_mg_ = 0.0;

    // The query's steps, each on the state the one before left.
    const ChargedAir charged = chargeAir(rpm, throttle, runAir());
    // chargeAir has to come before this call: it reads the previous query's fuel cut, which runEcu
    // overwrites.
    if (const auto cut = runEcu(rpm, throttle, charged)) return *cut;
    CycleAnswer answer;
    try {
        answer = runCycle(rpm, throttle, cylinderCharge(rpm, charged.state));
    } catch (...) {
        // A failed cycle must not leave its spark and lambda overrides active for the next use of
        // the shared model.
        releaseEcuOverrides();
        throw;
    }
    releaseEcuOverrides();
    return balance(rpm, answer, charged.driveTorque_Nm);
}

// Ambient state before any charger has acted; the settled flag set by getSettledTorqueAtRPM
// travels with it through the later steps.
OperatingState DynoEngineAdapter::runAir() const {
    OperatingState air = OperatingState::ambient(ambientPressure_Pa_, ambientTemperature_K_);
    air.settled = settling_;
    return air;
}

BoostInputs DynoEngineAdapter::boostInputs(double rpm, double throttle, const OperatingState& air) const {
    BoostInputs in;
    in.rpm = rpm;
    in.throttle = throttle;
    in.ambientPressure_Pa = air.ambientPressure_Pa;
    in.ambientTemperature_K = air.ambientTemperature_K;
    in.volumetricEfficiency = volumetricEfficiencyAt(rpm);
    in.displacement_m3 = displacement_m3_;
    in.stoichiometricAfr = stoichiometricRatio_.value_or(kDefaultAfr);
    // Linear estimate of the exhaust temperature with fuel burning: 850 K + 0.025 * 6000 gives
    // 1000 K at 6000 rpm.
    in.exhaustTemperature_K = 850.0 + 0.025 * rpm;
    if (!air.settled && lastFuelCut_ != FuelCut::None) {
        // While the fuel is cut the turbine is fed the air alone, compressed and
        // expanded again without heat release, so about as warm as the charge
        // that went in: the boost falls and the fuel returns, in the pull's
        // spooling rotor and in the sweep's steady match alike. A settled point
        // has no cut before it.
        in.fuelled = false;
        // Set by the query that cut the fuel, so the value is the charge temperature at the moment
        // of the cut.
        in.exhaustTemperature_K = lastIntakeTemperature_;
    }
    in.idleRpm = minRPM_;
    if (ecu_ && ecu_->config && ecu_->boost) {
        // The ECU's figures are on its sensor's scale; the compressor makes boost over the run's air.
        in.ecuBoostTarget_Pa = ecuBoostOverAir(*ecu_, rpm, air.ambientPressure_Pa);
    }
    return in;
}

// Without an active charger the ambient state goes back unchanged and the drive torque stays as
// constructed. Otherwise the charger's pressures and temperature replace the ambient ones in the
// state.
DynoEngineAdapter::ChargedAir DynoEngineAdapter::chargeAir(double rpm, double throttle, const OperatingState& air) {
    ChargedAir out;
    out.state = air;
    if (!forcedInductionActive_) return out;
    const BoostInputs in = boostInputs(rpm, throttle, air);
    // Kept on the ECU's own scale for the overboost record, apart from the target over the run's
    // air that boostInputs hands to the compressor.
    if (ecu_ && ecu_->config && ecu_->boost) out.ecuTarget_Pa = ecuBoostTarget(*ecu_, rpm);
    // Starts as plain ambient air, which stands if neither charger exists.
    ChargeState charge{air.ambientPressure_Pa, air.ambientTemperature_K, 0.0, 0.0};
    BoostWorkCounters work;
    // The turbocharger takes precedence: if both were present, the supercharger would not run.
    if (turbocharger_) {
        const auto& nozzle = nozzleModel();
        TurboReading& reading = out.turboReading.emplace();
        charge = transientMode_ ? runTransientTurbo(*turbocharger_, nozzle, intercooler_.get(), in, transientStep_,
                                                    &work, &reading)
                                : runSteadyTurboMatch(*turbocharger_, nozzle, intercooler_.get(), in, &work, &reading);
        turboLimits_.note(rpm, reading, in.ecuBoostTarget_Pa, *turbocharger_);
        lastTurboReading_ = reading;
    } else if (supercharger_) {
        charge = runSupercharger(*supercharger_, intercooler_.get(), in);
        if (supercharger_->atFlowLimit) {
            blowerFlowLimit_.note(rpm, supercharger_->ratedFlow_m3ps);
        } else {
            blowerFlowLimit_.miss(rpm);
        }
    }
    counters_.exhaustPressureSearches += work.exhaustPressureSearches;
    counters_.nozzleFlowEvaluations += work.nozzleFlowEvaluations;
    // Checked before the values enter the state, so an error names the forced induction stage and
    // not the cycle that would have used them.
    requireFinite(charge.intakePressure_Pa, "charge pressure", "forced induction", rpm);
    requireFinite(charge.intakeTemperature_K, "charge temperature", "forced induction", rpm);
    requireFinite(charge.exhaustBackPressure_Pa, "exhaust back pressure", "forced induction", rpm);
    requireFinite(charge.driveTorque_Nm, "supercharger drive torque", "forced induction", rpm);
    out.state.manifoldPressure_Pa = charge.intakePressure_Pa;
    // Both temperatures start equal; cylinderCharge later changes the charge temperature and
    // leaves the manifold temperature alone.
    out.state.manifoldTemperature_K = out.state.chargeTemperature_K = charge.intakeTemperature_K;
    out.state.exhaustPressure_Pa = charge.exhaustBackPressure_Pa;
    out.driveTorque_Nm = charge.driveTorque_Nm;
    return out;
}

// Returns the brake torque when the fuel is cut, or nothing when the cycle should run. In the
// second case the commanded overrides are left active on the shared cycle model until
// releaseEcuOverrides.
std::optional<double> DynoEngineAdapter::runEcu(double rpm, double throttle, const ChargedAir& charged) {
    const OperatingState& s = charged.state;
    // Reset even without an ECU, so an old cut cannot carry over into the next query's boost
    // inputs.
    lastFuelCut_ = FuelCut::None;
    if (ecu_ && ecu_->config && integratedPhysicsReady_) {
        const EcuDecision d = runEcuControl(*ecu_, rpm, throttle, s.manifoldPressure_Pa);
        lastFuelCut_ = d.cutBy;
        // A rev limiter cut says nothing about boost, so such a query is left out of the overboost
        // record.
        if (ecu_->boost && d.cutBy != FuelCut::RevLimiter) {
            const auto& b = ecu_->boost->config;
            overboost_.record(rpm, d.cutBy == FuelCut::Overboost, d.boostOverStandardAtmosphere_kPa,
                              b.overboost_cut_kPa, b.overboost_resume_kPa, charged.ecuTarget_Pa,
                              charged.turboReading ? &*charged.turboReading : nullptr, turbocharger_.get());
        }
        if (d.cut) {
            lastIntakePressure_ = s.manifoldPressure_Pa;
            lastIntakeTemperature_ = s.manifoldTemperature_K;
            lastChargeTemperature_ = s.manifoldTemperature_K;
            lastExhaustBackPressure_ = s.exhaustPressure_Pa;
            // Stored as a valid answer of zero, so getKnockProbability at this same point does not
            // run a fuelled cycle.
            lastKnock_ = {true, rpm, throttle, 0.0};  // no fuel, no combustion
            // The crank still turns the engine: it pays friction, pumping and the
            // drives, so a cut engine slows instead of standing at its speed.
            const double motored = motoredTorque(rpm, throttle, timed(s)) - charged.driveTorque_Nm;
            // The sum is normally negative: -30 Nm of motoring losses and 10 Nm of supercharger
            // drive give -40 Nm.
            requireFinite(motored, "motored brake torque", "fuel cut", rpm);
            return motored;
        }
        if (d.hasCam && valveTrain_) {
            applyCamCommands(*valveTrain_, d);
        }
        if (d.hasIgnition && cycle_) {
            cycle_->sparkAdvanceOverride = d.sparkAdvance_deg;
            // Passes on the knock limit along with the commanded advance, so the cycle's retard
            // search has its range for this query.
            cycle_->maxSparkRetard = maxKnockRetardDeg_;
            cycle_->sparkOverrideActive = true;
        }
        if (d.hasLambda && cycle_) {
            cycle_->lambdaOverride = d.lambda;
            cycle_->lambdaOverrideActive = true;
        }
    }
    // The charge temperature is missing here because cylinderCharge stores it once it is known.
    lastIntakePressure_ = s.manifoldPressure_Pa;
    lastIntakeTemperature_ = s.manifoldTemperature_K;
    lastExhaustBackPressure_ = s.exhaustPressure_Pa;
    return std::nullopt;
}

void DynoEngineAdapter::releaseEcuOverrides() {
    if (cycle_) {
        cycle_->sparkOverrideActive = false;
        cycle_->lambdaOverrideActive = false;
    }
}

// Hands the time gathered by passTime to a single cycle or motoring call and then clears it, so no
// interval is counted twice. A settled state gets -1 in place of a time, yet it clears the
// gathered time as well.
OperatingState DynoEngineAdapter::timed(OperatingState s) {
    s.elapsed_s = s.settled ? -1.0 : pendingTime_s_;
    if (pendingTime_s_ > 0.0) pendingTime_s_ = 0.0;
    return s;
}

OperatingState DynoEngineAdapter::cylinderCharge(double rpm, OperatingState s) {
    // A charger's delivery temperature already stands for the charge it delivers.
    const double delivered =
        forcedInductionActive_ ? s.manifoldTemperature_K : wallHeatedChargeTemperature(s.manifoldTemperature_K);
    lastChargeTemperature_ = delivered;
    // For direct injection chargeAfterInjection overwrites lastChargeTemperature_ with the cooled
    // value; with port injection the delivered temperature stands.
    s.chargeTemperature_K = directInjection_ == 1 ? chargeAfterInjection(rpm, delivered, s.manifoldPressure_Pa) : delivered;
    s = timed(s);
    // Asks for the comparison with the asked timing only now and then: after a check at 3000 rpm,
    // 3030 rpm is skipped and 3050 rpm is compared again. The first query compares too.
    s.compareRetardWithBase = !lastRetardCheckRpm_ || std::abs(rpm - *lastRetardCheckRpm_) >= 50.0;
    return s;
}

// Returns the shared model when it is ready, else a new one owned by the caller's pointer. The
// result is valid only as long as that pointer lives.
OttoCycle* DynoEngineAdapter::cycleForQuery(std::unique_ptr<OttoCycle>& temporary) {
    if (integratedPhysicsReady_ && cycle_ != nullptr) return cycle_.get();
    temporary = std::make_unique<OttoCycle>(config_, useIntegratedPhysics_);
    ++counters_.temporaryCycleModels;
    return temporary.get();
}

// Runs the cycle for one cylinder and scales it to the engine. The OfLastRun questions must follow
// the torque calculation, on the same model and with the same speed and throttle, because they ask
// about that run.
DynoEngineAdapter::CycleAnswer DynoEngineAdapter::runCycle(double rpm, double throttle, const OperatingState& state) {
    std::unique_ptr<OttoCycle> temporary;
    OttoCycle* model = cycleForQuery(temporary);
    const double perCylinder = model->calculateBrakeTorqueAtRPM(rpm, throttle, state);
    ++counters_.cycleEvaluations;
    const auto knock = model->knockProbabilityOfLastRun(rpm, throttle);
    // Without a knock figure the entry is marked invalid, and getKnockProbability then works one
    // out itself.
    lastKnock_ = {knock.has_value(), rpm, throttle, knock.value_or(0.0)};
    const double retard = model->knockRetardOfLastRun(rpm, throttle);
    knockRetard_.note(rpm, retard);
    if (const auto intensity = model->knockAtMaxRetardOfLastRun(rpm, throttle)) {
        // At the limit the retard taken is the whole range the search had.
        knockAtLimit_.note(rpm, retard, *intensity);
    } else {
        knockAtLimit_.miss(rpm);
    }
    // Records the unburned share when less than half of the fuel burned: a burned share of 0.4 is
    // noted as 0.6.
    if (const auto burned = model->burnedShareOfLastRun(rpm, throttle); burned && *burned < 0.5) {
        unburned_.note(rpm, 1.0 - *burned);
    } else {
        unburned_.miss(rpm);
    }
    if (model == cycle_.get()) noteExhaustPumping(rpm, state);
    // An uneven engine uses the sum of its cylinder factors in place of the count: at 50 Nm per
    // cylinder, a sum of 3.9 gives 195 Nm where four equal cylinders give 200.
    const double cylinders = cylinderBalance_.uniform ? static_cast<double>(cylinderCount_) : cylinderBalance_.sum;
    CycleAnswer answer;
    answer.torque_Nm = perCylinder * cylinders;
    // From kg per cylinder to mg for the whole engine: 0.00002 kg in each of four cylinders is 80
    // mg. The plain cylinder count is used here, not the balance sum.
    lastFuelPerCycle_mg_ = model->fuelMassOfLastRun(rpm, throttle).value_or(0.0) * 1.0e6 * cylinderCount_;
    if (const auto gain = model->retardTorqueGainOfLastRun(rpm, throttle)) {
        lastRetardCheckRpm_ = rpm;
        // Takes the gain from retarding back out: 50 Nm per cylinder with a gain of 2 Nm means 48
        // Nm at the asked timing, or 192 Nm over four equal cylinders.
        answer.atAskedTiming_Nm = (perCylinder - *gain) * cylinders;
    }
    return answer;
}

// Does nothing unless a pumping function has been set. Otherwise each run is recorded as at the
// floor, with the shortfall in Pa, or as clear of it.
void DynoEngineAdapter::noteExhaustPumping(double rpm, const OperatingState& state) {
    if (!exhaustPumpingAt_) return;
    const ExhaustPumping pumping = exhaustPumpingAt_(rpm, state);
    if (pumping.atFloor) {
        exhaustPumpingFloor_.note(rpm, pumping.belowFloor_Pa);
    } else {
        exhaustPumpingFloor_.miss(rpm);
    }
}

// Turns the cycle's answer into delivered torque. The direct-injection bonus applies to the
// engine's torque before the supercharger's drive is taken off: 200 Nm with a 0.02 bonus and a 10
// Nm drive gives 204 - 10 = 194 Nm.
double DynoEngineAdapter::balance(double rpm, CycleAnswer answer, double driveTorque_Nm) {
    requireFinite(answer.torque_Nm, "brake torque", "engine cycle", rpm);
    if (directInjection_ == 1) {
        answer.torque_Nm *= 1.0 + diEfficiencyBonus_;
        // Scaled like the torque as run, or the bonus itself would show up as a gain from
        // retarding.
        if (answer.atAskedTiming_Nm) *answer.atAskedTiming_Nm *= 1.0 + diEfficiencyBonus_;
    }
    const double result = answer.torque_Nm - driveTorque_Nm;
    requireFinite(result, "brake torque", "result", rpm);
    if (answer.atAskedTiming_Nm) {
        // Delivered torque, at the asked timing and as run: the same cylinders, charge
        // and drive.
        const double atBase = *answer.atAskedTiming_Nm - driveTorque_Nm;
        // A base of zero or less has no meaningful percentage and counts as no gain. With 190 Nm
        // at the asked timing and 194 Nm as run, the gain is about 2.1 %.
        const double percent = atBase > 0.0 ? 100.0 * (result - atBase) / atBase : 0.0;
        if (percent > kSparkPastBestShownGain_percent) {
            sparkPastBest_.note(rpm, percent);
        } else {
            sparkPastBest_.miss(rpm);
        }
    }
    return result;
}

// Temperature drop if the counted share of the fuel evaporates fully. With 0.85 and 350000 J/kg,
// each kg of fuel takes 297500 J from 14.7 kg of air, about 20.2 kJ per kg of air, which the heat
// capacity turns into kelvin. A configured ratio of zero or less gives no cooling and avoids the
// division.
double DynoEngineAdapter::chargeCoolingAsked_K() const {
    // The file's measured share of the latent heat, over the air's heat capacity.
    if (stoichiometricRatio_ && !(*stoichiometricRatio_ > 0.0)) return 0.0;
    return chargeCoolingEfficiency_ * latentHeat_ / (stoichiometricRatio_.value_or(kDefaultAfr) * charge_air::kCp);
}

// Cools the charge by the smallest of three figures: the cooling asked for, the evaporation
// equilibrium and the floor. If 20 K is asked, the equilibrium allows 15 K and the floor 30 K, the
// charge cools by 15 K; with a floor of 12 K it cools by 12 K.
double DynoEngineAdapter::chargeAfterInjection(double rpm, double delivered_K, double pressure_Pa) {
    const double asked = chargeCoolingAsked_K();
    double cooling = asked;
    if (asked > 0.0) {
        // The fuel evaporates in the cylinder, into the air the port has warmed:
        // no further than its vapour's partial pressure reaches saturation.
        if (evaporationMemo_.air_K != delivered_K || evaporationMemo_.pressure_Pa != pressure_Pa) {
            const double afr = stoichiometricRatio_.value_or(kDefaultAfr);
            // Kept for the last air only, matched by exact temperature and pressure. The ratio,
            // latent heat and volatility are also inputs, so code that changes them after
            // construction must also reset this memo.
            evaporationMemo_ = {
                delivered_K, pressure_Pa,
                systems::fuel::evaporationEquilibrium(delivered_K, pressure_Pa, afr, latentHeat_, volatility_).cooling_K,
                systems::fuel::coolingFloor_K(delivered_K, pressure_Pa, afr)};
        }
        // However the fuel's data read, the charge stops at the floor.
        if (evaporationMemo_.floor_K < std::min(asked, evaporationMemo_.cooling_K)) {
            cooling = evaporationMemo_.floor_K;
            chargeCoolingFloor_.note(rpm, cooling);
            // Noting one limit always misses the other, so a speed is not recorded under both.
            chargeCoolingLimit_.miss(rpm);
        } else if (evaporationMemo_.cooling_K < asked) {
            cooling = evaporationMemo_.cooling_K;
            chargeCoolingLimit_.note(rpm, cooling);
            chargeCoolingFloor_.miss(rpm);
        } else {
            // The full cooling asked for was reached, so neither limit applies at this speed.
            chargeCoolingLimit_.miss(rpm);
            chargeCoolingFloor_.miss(rpm);
        }
    }
    // Holds the temperature right after evaporation. For an unboosted engine the returned value is
    // higher: with 330 K delivered and 310 K cooled, 310 K is stored and about 320 K returned.
    lastChargeTemperature_ = delivered_K - cooling;
    requireFinite(lastChargeTemperature_, "charge temperature", "charge cooling", rpm);
    if (forcedInductionActive_) return lastChargeTemperature_;
    // The cylinder's walls keep warming the cooled charge through the intake
    // stroke: it fills by the same half power of its temperature as the wall
    // relation gives the inlet air.
    return std::sqrt(delivered_K * lastChargeTemperature_);
}

// Torque of the whole engine turned without fuel, before the supercharger's drive is taken off;
// the caller subtracts that.
double DynoEngineAdapter::motoredTorque(double rpm, double throttle, const OperatingState& state) {
    std::unique_ptr<OttoCycle> temporary;
    OttoCycle* model = cycleForQuery(temporary);
    // Every cylinder pays the same losses, however evenly they fire.
    return model->motoredBrakeTorqueAtRPM(rpm, throttle, state) * static_cast<double>(cylinderCount_);
}

// Clears the ECU's switches and the cycle's spark searches, then runs an ordinary query marked as
// settled. That mark also makes boostInputs ignore an earlier fuel cut.
double DynoEngineAdapter::getSettledTorqueAtRPM(double rpm, double throttle) {
    if (ecu_) resetEcuSwitches(*ecu_);
    if (cycle_) cycle_->forgetSparkSearches();
    settling_ = true;
    try {
        const double torque = getTorqueAtRPM(rpm, throttle);
        settling_ = false;
        return torque;
    } catch (...) {
        // The flag must drop on failure too, or later queries in a pull would be treated as
        // settled points.
        settling_ = false;
        throw;
    }
}

// Adds up over several calls until a query takes the time: two calls of 0.02 s give the next query
// 0.04 s. A negative stored time counts as zero before the sum.
void DynoEngineAdapter::passTime(double seconds) {
    if (!(std::isfinite(seconds) && seconds >= 0.0)) {
        throw std::invalid_argument("DynoEngineAdapter: elapsed time must be a non-negative number of seconds (got " +
                                    utils::sixDecimalText(seconds) + ")");
    }
    pendingTime_s_ = std::max(pendingTime_s_, 0.0) + seconds;
}

double DynoEngineAdapter::getKnockProbability(double rpm, double throttle) {
    throttle = clampThrottle(throttle);
    // A standing engine has no knock; NaN ends here as well.
    if (!(rpm > 0.0)) {
        return 0.0;
    }
    // Reuses the last query's figure only on an exact match of speed and throttle. The throttle is
    // clamped first because the stored one was clamped too.
    if (lastKnock_.valid && lastKnock_.rpm == rpm && lastKnock_.throttle == throttle) {
        return lastKnock_.probability;
    }
    // This path hands over speed and throttle alone, without the charge state that a torque query
    // would have prepared.
    if (integratedPhysicsReady_ && cycle_) {
        return cycle_->getCycleResult(rpm, throttle).knockProbability;
    }
    OttoCycle temporary(config_, useIntegratedPhysics_);
    ++counters_.temporaryCycleModels;
    return temporary.getCycleResult(rpm, throttle).knockProbability;
}

EngineKind DynoEngineAdapter::engineKind() const {
    return {diesel_, turbocharger_ != nullptr, displacement_m3_ * 1000.0};
}

// Manifold pressure over the run's dry ambient pressure: 150000 Pa over 100000 Pa gives 1.5. The
// ratio reads 1.0 while no positive intake pressure is stored.
double DynoEngineAdapter::chargePressureRatioOfLastQuery() const {
    return lastIntakePressure_ > 0.0 && ambientPressure_Pa_ > 0.0 ? lastIntakePressure_ / ambientPressure_Pa_ : 1.0;
}

// Joins the general caveats for the engine type, the warnings gathered during construction and
// those about the definition, in that order.
std::vector<std::string> DynoEngineAdapter::getResultCaveats() const {
    std::vector<std::string> caveats = resultCaveats(diesel_);
    caveats.insert(caveats.end(), setupWarnings_.begin(), setupWarnings_.end());
    const auto unusable = definitionWarnings(config_);
    caveats.insert(caveats.end(), unusable.begin(), unusable.end());
    return caveats;
}

// Switches the turbocharger from the steady match to time steps of step_s. The cleared fuel cut
// and the reset rotor state keep an earlier run from shaping the first step. The mode lasts until
// endTransientRun.
void DynoEngineAdapter::beginTransientRun(double step_s) {
    if (!(std::isfinite(step_s) && step_s > 0.0)) {
        throw std::invalid_argument("DynoEngineAdapter: transient time step must be a positive number of seconds (got " +
                                    utils::sixDecimalText(step_s) + ")");
    }
    transientMode_ = true;
    transientStep_ = step_s;
    lastFuelCut_ = FuelCut::None;
    if (turbocharger_) {
        turbocharger_->resetTransientState();
    }
}

// Returns later queries to the steady match. The turbocharger's transient state is left alone
// here, since the next beginTransientRun resets it.
void DynoEngineAdapter::endTransientRun() {
    transientMode_ = false;
    transientStep_ = 0.001;
    // The pull's last cut is no cut before the steady answers that follow.
    lastFuelCut_ = FuelCut::None;
}

}  // namespace velmok::dyno
