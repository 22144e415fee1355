#include "dyno/inertia_dyno.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "dyno/dyno_run_support.hpp"
#include "dyno/i_transient_control.hpp"

namespace velmok::dyno {

namespace {

constexpr double kStaticStep_RPM = 100.0;
// A step this close below the band's end is the end: a float-converted end
// gets no second point a hair beside the last step.
constexpr double kStaticEndMatch_RPM = 1e-6;
constexpr double kFullThrottle = 1.0;
// Reservations are capped so an absurd speed range cannot ask for memory up front.
constexpr double kMaxReservedPoints = 1.0e6;

std::string num(double value) { return std::to_string(detail::truncToInt(value)); }

// Keeps a transient-capable source in transient mode for exactly the length
// of the pull, also when the pull ends by an exception.
class TransientScope {
public:
    TransientScope(IEngineSource* source, double step_s)
        : control_(dynamic_cast<ITransientControl*>(source)) {
        if (control_ != nullptr) control_->beginTransientRun(step_s);
    }
    ~TransientScope() {
        if (control_ == nullptr) return;
        try {
            control_->endTransientRun();
        } catch (...) {
            // Nothing sensible to do while another error may be in flight.
        }
    }
    TransientScope(const TransientScope&) = delete;
    TransientScope& operator=(const TransientScope&) = delete;

    void end() {
        if (control_ == nullptr) return;
        ITransientControl* c = control_;
        control_ = nullptr;
        c->endTransientRun();
    }

private:
    ITransientControl* control_;
};

double clampThrottle(double value) {
    if (!(value < 1.0)) return 1.0;  // also a NaN
    return value > 0.0 ? value : 0.0;
}

}  // namespace

namespace detail {

std::string formatKnockWarning(double rpm, double probability) {
    char prob[64];
    std::snprintf(prob, sizeof prob, "%.2f", probability);
    return kKnockRiskPrefix + std::to_string(truncToInt(std::round(rpm))) + " RPM (P=" + prob + ")";
}

}  // namespace detail

InertiaDyno::InertiaDyno(const DynoConfig& cfg) : config(cfg) {
    if (!config.isValid()) {
        throw std::invalid_argument("InertiaDyno: invalid configuration - " + config.getValidationError());
    }
}

void InertiaDyno::setEngineSource(std::shared_ptr<IEngineSource> source) { engineSource = std::move(source); }

DynoResults InertiaDyno::makeResult(const char* testName) const {
    DynoResults result;
    result.metadata.testName = testName;
    for (std::string& caveat : engineSource->getResultCaveats()) result.warnings.push_back(std::move(caveat));
    result.ambientPressure_Pa = config.ambientPressure_Pa;
    result.ambientTemperature_K = config.ambientTemperature_K;
    result.relativeHumidity = config.relativeHumidity;
    result.correctionFactor = 1.0;
    result.correctionStandard = "None";
    return result;
}

DynoResults InertiaDyno::runPull(const ProgressCallback& progress, const DataPointCallback& onDataPoint,
                                 const std::atomic<bool>* cancel) {
    if (!config.isValid()) {
        throw std::runtime_error("InertiaDyno: configuration is invalid - " + config.getValidationError());
    }
    if (!engineSource) throw std::runtime_error("InertiaDyno: no engine source set. Call setEngineSource() first.");
    if (cancel == nullptr) throw std::invalid_argument("InertiaDyno: cancel flag must not be null");
    if (config.simulationMode != SimulationMode::TIME_BASED) return runStaticCalculation(*cancel);
    return runTimeBasedSimulation([](double) { return kFullThrottle; }, progress, onDataPoint, cancel);
}

DynoResults InertiaDyno::runStaticCalculation(const std::atomic<bool>& cancel) {
    DynoResults result = makeResult("Static Dyno Calculation");
    const double redline = engineSource->getMaxRPM();
    // The band's end is always a point, as the sweep and the pull reach it; a band
    // past the redline ends there, with the rev limiter's note.
    const bool pastRedline = detail::endsPastRedline(config.endRPM, redline);
    const double last = pastRedline ? redline : config.endRPM;
    result.dataPoints.reserve(static_cast<std::size_t>(
        std::min(kMaxReservedPoints, std::max(0.0, std::ceil((last - config.startRPM) / kStaticStep_RPM)) + 1.0)));
    // A band from the redline up has no speed to run at, as in the sweep and the pull.
    for (long long i = 0; redline > config.startRPM; ++i) {
        // Multiplying, not accumulating, keeps the steps exact over long ranges.
        double rpm = config.startRPM + kStaticStep_RPM * static_cast<double>(i);
        const bool atEnd = !(rpm < last - kStaticEndMatch_RPM);
        if (atEnd) rpm = last;
        detail::throwIfCancelled(cancel);
        // Each point is the engine settled at its speed: no dynamics, so nothing
        // carries over from the speed before.
        const double torque = engineSource->getSettledTorqueAtRPM(rpm, kFullThrottle);
        DynoDataPoint point;
        point.rpm = rpm;
        point.omega_rad_s = rpm * detail::kRpmToRadPerS;
        point.torque_Nm = torque;
        point.power_W = point.omega_rad_s * torque;
        point.correctedTorque_Nm = point.torque_Nm;
        point.correctedPower_W = point.power_W;
        point.fuelPerCycle_mg = engineSource->fuelPerCycleOfLastQuery_mg();
        point.chargePressureRatio = engineSource->chargePressureRatioOfLastQuery();
        result.dataPoints.push_back(point);
        const double p = engineSource->getKnockProbability(rpm, kFullThrottle);
        if (p >= detail::kKnockWarningProbability) result.warnings.push_back(detail::formatKnockWarning(rpm, p));
        if (atEnd) break;
    }
    if (auto cut = detail::revLimiterWarning(result, redline, config.endRPM)) result.warnings.push_back(std::move(*cut));
    result.calculatePeakMetrics();
    detail::applyCorrection(result, config, engineSource->engineKind());
    return result;
}

DynoResults InertiaDyno::runTimeBasedSimulation(const ThrottleProfile& throttleProfile,
                                                const ProgressCallback& progress,
                                                const DataPointCallback& onDataPoint,
                                                const std::atomic<bool>* cancel) {
    if (!engineSource) throw std::runtime_error("InertiaDyno: no engine source set. Call setEngineSource() first.");
    if (cancel == nullptr) throw std::invalid_argument("InertiaDyno: cancel flag must not be null");
    const double J = config.drum.inertia;
    if (!(std::isfinite(J) && J > 0.0)) {
        throw std::runtime_error("InertiaDyno: a time-based pull needs a drum with inertia > 0");
    }

    DynoResults result = makeResult("Time-Based Dyno Pull");
    const double dt = 1.0 / config.samplingRate_Hz;
    const double start = config.startRPM;
    const double end = config.endRPM;
    const double timeLimit_s = (end - start) / kSlowestMeanRate_RPMPerS;
    const bool lossesOn = config.constantLoss_Nm != 0.0 || config.viscousLoss_NmPerRadPerS != 0.0 ||
                          config.aeroLoss_NmPerRadPerS2 != 0.0;

    TransientScope transient(engineSource.get(), dt);
    detail::ProgressThrottle throttleReport;
    // Room for a pull that gains about 500 rpm per second, a brisk dyno pull;
    // slower pulls grow the vector a few times.
    result.dataPoints.reserve(static_cast<std::size_t>(
        std::min(kMaxReservedPoints, std::max(0.0, (end - start) / 500.0 * config.samplingRate_Hz))));

    enum class Ending { Normal, Stalled, TimeLimit };
    Ending ending = Ending::Normal;
    double rpm = start;
    detail::StallWatch stall(*engineSource, rpm);

    const double redline = engineSource->getMaxRPM();
    // A band past the redline ends at it, with the rev limiter's note, also where
    // one sample carries the speed past the redline and the band's end at once.
    auto stopAtRedline = [&] {
        if (auto cut = detail::revLimiterWarning(result, redline, end)) result.warnings.push_back(std::move(*cut));
    };

    // A band from the redline up has no speed to run at, as in the sweep.
    if (start < end && redline > start) {
        double omega = rpm * detail::kRpmToRadPerS;
        double t = 0.0;
        long long lastKnockBand = -1;

        while (true) {
            if (rpm > redline) {
                stopAtRedline();
                break;
            }
            detail::throwIfCancelled(*cancel);
            const double throttle = clampThrottle(throttleProfile(t));
            engineSource->passTime(t > 0.0 ? dt : 0.0);
            double torque = engineSource->getTorqueAtRPM(rpm, throttle);
            const double fuel_mg = engineSource->fuelPerCycleOfLastQuery_mg();
            const double pressureRatio = engineSource->chargePressureRatioOfLastQuery();
            if (lossesOn) {
                torque -= config.constantLoss_Nm + config.viscousLoss_NmPerRadPerS * omega +
                          config.aeroLoss_NmPerRadPerS2 * omega * omega;
            }
            const double alpha = torque / J;
            const double omegaNew = std::max(0.0, omega + dt * alpha);  // explicit Euler, one step per sample

            if (rpm >= config.recordFromRPM) {
                // Labelled, as the brake sweep labels, with the speed the torque was
                // computed at: the sample's start (so no label passes the end).
                DynoDataPoint point;
                point.time_s = t;
                point.rpm = rpm;
                point.omega_rad_s = omega;
                point.alpha_rad_s2 = alpha;
                point.torque_Nm = J * alpha;  // net torque after losses, as the drum sees it
                point.power_W = omega * point.torque_Nm;
                point.correctedTorque_Nm = point.torque_Nm;
                point.correctedPower_W = point.power_W;
                point.fuelPerCycle_mg = fuel_mg;
                point.chargePressureRatio = pressureRatio;
                result.dataPoints.push_back(point);
                if (onDataPoint) onDataPoint(point);

                const double p = engineSource->getKnockProbability(rpm, throttle);
                if (p >= detail::kKnockWarningProbability) {
                    const long long band = detail::truncToInt(rpm / 100.0);
                    if (band != lastKnockBand) {
                        result.warnings.push_back(detail::formatKnockWarning(rpm, p));
                        lastKnockBand = band;
                    }
                }
            }

            if (progress && throttleReport.due(rpm)) {
                progress(throttleReport.percent(rpm, start, end), "Simulating RPM " + num(rpm) + "/" + num(end));
            }

            t += dt;
            rpm = omegaNew * detail::kRadPerSToRpm;
            if (!(end > rpm)) {
                if (rpm > redline) stopAtRedline();
                break;
            }
            omega = omegaNew;

            if (stall.stalled(rpm, t)) {
                ending = Ending::Stalled;
                break;
            }
            if (t >= timeLimit_s) {
                ending = Ending::TimeLimit;
                break;
            }
        }
    }

    if (ending != Ending::Normal) {
        const std::string reason = ending == Ending::Stalled
                                       ? stall.reason("net torque after losses no longer accelerates the drum")
                                       : "simulated time limit of " + num(timeLimit_s) + " s reached";
        detail::reportEndedEarly(result, "InertiaDyno", "pull", rpm, end, reason);
    }

    transient.end();
    if (progress) progress(100.0, "Simulation complete");
    // The points below the start lead in to the band: its peaks are the band's own.
    result.calculatePeakMetrics(start);
    detail::applyCorrection(result, config, engineSource->engineKind(), start);
    return result;
}

}  // namespace velmok::dyno
