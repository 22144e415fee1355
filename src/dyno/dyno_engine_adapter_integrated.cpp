// The engine adapter's integrated physics set-up: valve train, intake and
// exhaust descriptions, the persistent cycle model with its calibrated
// volumetric-efficiency strategy, the ECU state and the exhaust callbacks.

#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "core/engine/ecu/ecu_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/exhaust_valve_process.hpp"
#include "dyno/integrated_physics_setup.hpp"
#include "dyno/measured_valvetrain_data.hpp"
#include "dyno/ve_calibration.hpp"
#include "dyno/ve_calibration_cache.hpp"
#include "utils/logging/logging.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace velmok::dyno {

namespace {

using core::engine::OperatingState;
using core::engine::thermodynamics::OttoCycle;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kTag = "dyno";
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr const char* kInitFailedPrefix = "Integrated physics init failed: ";
constexpr const char* kInitFailedSuffix = " - using empirical models";
constexpr const char* kTuningEnabled = "Exhaust tuning (Plan Ω) enabled";

// A failure that already names where it came from.
struct SetupStepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs one step of the set-up; a failure leaves it with the configuration
// key (or the part of the set-up) that caused it, so the user knows what to fix.
template <typename Step>
void runStep(const std::string& source, Step&& step) {
    try {
        step();
    } catch (const SetupStepFailure&) {
        throw;
    } catch (const std::exception& e) {
        std::string message = e.what();
        if (!source.empty() && message.find(source) == std::string::npos) message += " (" + source + ")";
        throw SetupStepFailure(message);
    }
}

// Which "ecu" entry gives a switch whose release point is not below its engage point.
std::string ecuSwitchKey(const core::engine::ecu::ECUConfig& ecu) {
    if (ecu.cam && ecu.cam->vtec && !(ecu.cam->vtec->disengage_rpm < ecu.cam->vtec->engage_rpm)) {
        return "ecu.cam.vtec";
    }
    if (ecu.boost && !(ecu.boost->overboost_resume_kPa < ecu.boost->overboost_cut_kPa)) {
        return "ecu.boost.overboost_cut_kPa";
    }
    if (ecu.rev_limiter && !(ecu.rev_limiter->hysteresis_rpm > 0.0)) return "ecu.rev_limiter.hysteresis_rpm";
    return "ecu";
}

// The run's note on a tuned header: where its primaries tune, and what the
// tuning changes.
std::string tunedHeaderNote(double tunedRpm) {
    char rpm[32];
    std::snprintf(rpm, sizeof rpm, "%.0f", tunedRpm);
    return std::string("Tuned header: the primaries are a quarter wave long at about ") + rpm +
           " rpm; the wave analysis changes only the residual gas, the header's losses are those of the same pipes "
           "untuned";
}

}  // namespace

void DynoEngineAdapter::initializeIntegratedPhysics() {
    try {
        buildIntegratedModels();
        integratedPhysicsReady_ = true;
    } catch (const std::exception& e) {
        // The run goes on with the empirical models, and its results say so.
        const std::string line = std::string(kInitFailedPrefix) + e.what() + kInitFailedSuffix;
        logMsg(Level::Warn, kTag, line);
        setupWarnings_.push_back(line);
        integratedPhysicsReady_ = false;
        cycle_.reset();
    }
}

void DynoEngineAdapter::buildIntegratedModels() {
    using core::engine::airpath::IntakeSystemConfig;
    using core::engine::airpath::ValveTrainKind;
    using core::engine::airpath::VVTAwareVEStrategy;

    // Valve train.
    ValveTrainKind kind = ValveTrainKind::FIXED;
    CamFigures cams;
    runStep("valvetrain", [&] {
        kind = selectValveTrainKind(config_, config_.getIntakeCamDuration() / kRadPerDeg, &setupWarnings_);
        cams = readCamFigures(config_, &setupWarnings_);
        valveTrain_ = buildValveTrain(config_, kind, cams);
    });

    // Intake and exhaust descriptions.
    IntakeSystemConfig intake;
    runStep("intake_manifold", [&] { intake = buildIntakeSystemConfig(config_, cylinderCount_); });
    try {
        exhaustSystem_ = std::make_unique<ExhaustSystemDescription>(
            buildExhaustSystemDescription(config_, cylinderCount_, cams.exhaustLift_mm));
    } catch (const std::exception& e) {
        const std::string message = e.what();
        const char* key = message.find("firing order") != std::string::npos
                              ? "geometry.firing_order"
                              : "exhaust.primary_length_mm, exhaust.primary_diameter_mm";
        throw SetupStepFailure(message + " (" + key + ")");
    }

    runStep("while building the engine-cycle model",
            [&] { cycle_ = std::make_unique<OttoCycle>(config_, useIntegratedPhysics_); });

    // Discharge coefficients, measured or by head type.
    MeasuredCdModels cd;
    runStep("valvetrain", [&] {
        cd = chooseCdModels(config_, &setupWarnings_);
        exhaustSystem_->exhaustValveCd = cd.exhaustValveCd;
        exhaustSystem_->exhaustCdLiftOverDiameter = cd.exhaustCdLiftOverDiameter;
        exhaustSystem_->exhaustCd = cd.exhaustCd;
    });

    // Calibrated volumetric efficiency.
    std::unique_ptr<VVTAwareVEStrategy> strategy;
    runStep("while calibrating volumetric efficiency from the valvetrain and intake keys", [&] {
        VECalibrationInputs in;
        in.intakeDuration_deg = cams.intakeDuration_deg;
        in.intakeLift_mm = cams.intakeLift_mm;
        in.intakeCenterline_deg = cams.intakeCenterline_deg;
        in.lobeSeparation_deg = cams.lobeSeparation_deg;
        in.intakeValveDiameter_m = cams.intakeValveDiameter_m;
        in.intakeValves = config_.getIntakeValvesPerCylinder();
        in.exhaustValveDiameter_m = cams.exhaustValveDiameter_m;
        in.exhaustValves = config_.getExhaustValvesPerCylinder();
        in.bore_m = config_.getBore();
        in.stroke_m = config_.getStroke();
        in.inletTemperature_K = intake.ambientTemperature_K;
        in.minRpm = minRPM_;
        in.maxRpm = maxRPM_;
        in.measured = cams.intakeLiftKeyGiven || cams.intakeProfileAccepted || cd.intakeHeadFlowAccepted;
        in.intakeHeadType = cd.intakeHeadType;
        in.measuredIntakeModel = cd.intake.get();
        in.liftProfileAccepted = cams.intakeProfileAccepted;
        in.liftProfileAngles_deg = cams.intakeProfileAngles_deg;
        in.liftProfileLifts_mm = cams.intakeProfileLifts_mm;
        const VECalibration calibration(std::move(in));
        strategy = calibration.buildStrategy(*valveTrain_, intake, cd.intake ? cd.intake->clone() : nullptr);
    });

    // ECU run-time state; kept only when complete.
    runStep("ecu", [&] {
        const auto parsed = core::engine::ecu::parseECUConfig(config_.root());
        if (!parsed) return;
        std::unique_ptr<EcuState> state;
        runStep(ecuSwitchKey(*parsed), [&] { state = std::make_unique<EcuState>(buildEcuState(*parsed)); });
        ecu_ = std::move(state);
        if (parsed->ignition && parsed->ignition->knock_retard) {
            maxKnockRetardDeg_ = std::min(parsed->ignition->knock_retard->max_retard_deg, 15.0);
        }
        if (parsed->ve_1d_blend_set) strategy->setDeviationBlend(parsed->ve_1d_blend);
        logMsg(Level::Debug, kTag,
               "ECU initialized (ve_1d_blend=" + utils::sixDecimalText(parsed->ve_1d_blend) +
                   ", phi_peak=" + utils::sixDecimalText(parsed->phi_peak) + ")");
    });

    cycle_->volumetricEfficiency().strategy = std::make_unique<CachedVEStrategy>(std::move(strategy), valveTrain_.get());
    runStep("exhaust", [&] { installExhaustCallbacks(); });
}

const AdapterWorkCounters& DynoEngineAdapter::workCounters() const {
    // The strategy and the exhaust model count their own work; copied here on demand.
    const auto* strategy = veStrategy();
    counters_.intakeSolutions = strategy ? strategy->intakeSolutions() : 0;
    counters_.exhaustAnalyses = exhaustTuning_ ? exhaustTuning_->analysesSimulated() : 0;
    return counters_;
}

const core::engine::airpath::VVTAwareVEStrategy* DynoEngineAdapter::veStrategy() const {
    if (!cycle_) return nullptr;
    const auto* cached = dynamic_cast<const CachedVEStrategy*>(cycle_->volumetricEfficiency().strategy.get());
    return cached ? &cached->calibrated() : nullptr;
}

ExhaustValveGeometry DynoEngineAdapter::exhaustValveGeometry() const {
    ExhaustValveGeometry g;
    g.bore_m = config_.getBore();
    g.stroke_m = config_.getStroke();
    g.rodLength_m = config_.getConnectingRodLength();
    g.compressionRatio = config_.getCompressionRatio();
    g.exhaustValveDiameter_m = exhaustSystem_->exhaustValveDiameter_mm / 1000.0;
    g.exhaustValves = exhaustSystem_->exhaustValvesPerCylinder;
    g.intakeValveDiameter_m = config_.getIntakeValveDiameter();
    g.intakeValves = config_.getIntakeValvesPerCylinder();
    g.cdLiftOverDiameter = exhaustSystem_->exhaustCdLiftOverDiameter;
    g.cd = exhaustSystem_->exhaustCd;
    // The default class of the valve count: the port the filling's reference
    // intake runs on.
    const auto normalPort = exhaustCdModelForHeadType(g.exhaustValves + g.intakeValves > 2
                                                          ? core::engine::airpath::HeadType::economy_4v
                                                          : core::engine::airpath::HeadType::economy_2v);
    for (std::size_t i = 0; i < g.cdLiftOverDiameter.size(); ++i) {
        g.normalCdLiftOverDiameter.push_back(g.cdLiftOverDiameter[i]);
        g.normalCd.push_back(normalPort->calculate(g.cdLiftOverDiameter[i]));
    }
    return g;
}

void DynoEngineAdapter::installExhaustCallbacks() {
    const ExhaustSystemDescription* exhaustSystem = exhaustSystem_.get();
    const double bore_mm = config_.getBore() * 1000.0;
    const double stroke_mm = config_.getStroke() * 1000.0;
    const int cylinders = cylinderCount_;
    // The valves blow down into and push against the manifold at the pipes'
    // back pressure; what they cost beyond a normal exhaust adds to the pipes'
    // pumping, and the exhaust their overlap pushes back displaces charge.
    exhaustValves_ = std::make_unique<ExhaustValveProcess>(
        exhaustValveGeometry(), valveTrain_.get(), [exhaustSystem, bore_mm, stroke_mm, cylinders](double rpm) {
            return exhaustBackPressure(*exhaustSystem, bore_mm, stroke_mm, cylinders, rpm);
        });
    const ExhaustValveProcess* valves = exhaustValves_.get();
    // The valves see the manifold and exhaust of the query that asks; the
    // cycle takes the figure, the run's notes whether it was held at its floor.
    exhaustPumpingAt_ = [exhaustSystem, bore_mm, stroke_mm, cylinders, valves](double rpm, const OperatingState& s) {
        return exhaustPumping(exhaustPumpingLoss(*exhaustSystem, bore_mm, stroke_mm, cylinders, rpm),
                              valves->at(rpm, exhaustPointOf(s)));
    };
    cycle_->pumpingLossCallback = [pumping = exhaustPumpingAt_](double rpm, const OperatingState& s) {
        return pumping(rpm, s).pmep_Pa;
    };
    cycle_->setResidualGasFractionCalculator([valves](double rpm, const OperatingState& s) {
        return overlapResidualFraction(valves->at(rpm, exhaustPointOf(s)).overlapResidual);
    });
    cycle_->freshChargeShareCallback = [valves](double rpm, const OperatingState& s) {
        return 1.0 - valves->at(rpm, exhaustPointOf(s)).overlapResidual / (1.0 - kZeroOverlapResidualFraction);
    };

    const auto tuning = config_.getOptional<bool>("exhaust.use_exhaust_tuning");
    exhaustTuningEnabled_ = tuning.value_or(false);
    if (!exhaustTuningEnabled_) return;

    exhaustTuning_ = std::make_unique<exhaust::ExhaustTuningModel>();
    if (const auto x = config_.getOptional<double>("exhaust.muffler_expansion_ratio")) {
        exhaustTuningConfig_.mufflerExpansionRatio = *x;
    }
    if (const auto x = config_.getOptional<int>("exhaust.muffler_chambers")) exhaustTuningConfig_.mufflerChambers = *x;
    if (const auto x = config_.getOptional<double>("exhaust.muffler_inlet_diameter_mm")) {
        exhaustTuningConfig_.mufflerInletDiameter_m = *x / 1000.0;
    }
    exhaustTuningConfig_.tuningEnabled = true;

    TunedExhaustContext context;
    context.model = exhaustTuning_.get();
    context.tuning = exhaustTuningConfig_;
    context.primary = exhaustSystem->primary;
    context.collector = exhaustSystem->collector;
    context.restriction = exhaustSystem->restriction;
    context.firingOrder = exhaustSystem->firingOrder;
    context.cylinders = cylinders;
    context.bore_m = config_.getBore();
    context.stroke_m = config_.getStroke();
    // The tuned header pays the steady losses of the same pipes; its waves
    // reach the residual only.
    cycle_->setResidualGasFractionCalculator([context, valves](double rpm, const OperatingState& s) {
        return tunedResidualFraction(context, valves->at(rpm, exhaustPointOf(s)).overlapResidual, rpm);
    });
    setupWarnings_.push_back(tunedHeaderNote(quarterWaveTunedSpeed(*exhaustSystem, cylinders)));
    logMsg(Level::Debug, kTag, kTuningEnabled);
}

}  // namespace velmok::dyno
