#include "dyno/brake_dyno.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "dyno/dyno_run_support.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/result_caveats.hpp"

namespace velmok::dyno {

namespace {
constexpr double kThrottle = 1.0;
// The point vector is reserved once; a cap keeps an absurd speed range from
// asking for memory it will never fill before the engine's redline stops it.
constexpr double kMaxReservedPoints = 1.0e6;
// A speed this close below the end counts as the end: the controller's
// approach to a target held still may close the last fraction only slowly.
constexpr double kEndReached_rpm = 1.0;

// One controller sub-step of h seconds, solved at its end: the absorber brakes with
// the output of the speed it brings the engine to (backward Euler on engine and
// controller together). Stepped from the sub-step's start instead, the configured
// gains cannot settle: 1 rpm of error commands 0.15 of a 1000 N·m absorber, which
// turns 0.5 kg·m² by 2.9 rpm in one millisecond, so the speed would ring about its
// target and the sweep fall short of its end. Solved at the end the same gains settle at
// any step. Returns the absorber torque; advances omega and the controller.
double implicitSubStep(core::math::PidState& pid, double& omega, double engineTorque, double target, double h,
                       double maxTorque) {
    const double J = BrakeDyno::kRotatingInertia;
    // Speed (rpm) one unit of output takes off in the sub-step, and the error at its
    // end with the absorber idle.
    const double c = h * maxTorque / J * detail::kRadPerSToRpm;
    const double idle = (omega + h * engineTorque / J) * detail::kRadPerSToRpm - target;
    // The output, linear in the end error e where neither clamp acts: A e + B.
    const double f = pid.derivativeFilter;
    const double dSlope = pid.firstStep ? 0.0 : pid.kd * f / h;
    const double dRest = pid.kd * ((1.0 - f) * pid.filteredDerivative - (pid.firstStep ? 0.0 : f * pid.previousError / h));
    auto solve = [&](double slope, double rest) {
        const double denominator = 1.0 + c * slope;
        return denominator > 0.0 ? (idle - c * rest) / denominator : idle;
    };
    double e = solve(pid.kp + pid.ki * h + dSlope, pid.ki * pid.integral + dRest);
    const double integral = pid.integral + h * e;
    if (integral > pid.integralMax || integral < pid.integralMin) {
        const double held = std::clamp(integral, pid.integralMin, pid.integralMax);
        e = solve(pid.kp + dSlope, pid.ki * held + dRest);
    }
    // Where the output clamps, the absorber's torque is fixed and so is the end speed.
    const double lo = std::clamp(pid.outputMin, 0.0, 1.0);
    const double hi = std::clamp(pid.outputMax, 0.0, 1.0);
    const double heldIntegral = std::clamp(pid.integral + h * e, pid.integralMin, pid.integralMax);
    const double derivative = (1.0 - f) * pid.filteredDerivative + f * (pid.firstStep ? 0.0 : (e - pid.previousError) / h);
    const double output = pid.kp * e + pid.ki * heldIntegral + pid.kd * derivative;
    if (output < lo || output > hi) e = idle - c * std::clamp(output, lo, hi);
    // Conditional integration (Åström & Hägglund, Advanced PID Control, 2006, 3.5):
    // with the absorber at a limit and the error driving it further, the integral
    // stands still. Left to integrate, an engine that out-pulls the full absorber for
    // half a minute winds it to its clamp, 20 times full output, and the absorber
    // keeps braking long after the target has passed the engine. The absorber's torque
    // in this sub-step is its limit either way.
    const bool windsUp = (output > hi && e > 0.0) || (output < lo && e < 0.0);
    const double integralBefore = pid.integral;
    // The absorber only brakes.
    const double absorber = std::clamp(maxTorque * pid.update(e, h), 0.0, maxTorque);
    if (windsUp) pid.integral = integralBefore;
    omega = std::max(0.0, omega + h * (engineTorque - absorber) / J);
    return absorber;
}
}  // namespace

BrakeDyno::BrakeDyno(const DynoConfig& cfg) : config(cfg) {
    if (!config.isValid()) {
        throw std::invalid_argument("BrakeDyno: Invalid configuration: " + config.getValidationError());
    }
    if (!config.brakeDynoEnabled) {
        throw std::invalid_argument(
            "BrakeDyno: Brake dyno mode not enabled in configuration. Call config.setBrakeDynoEnabled(true) before "
            "creating BrakeDyno.");
    }
    controller.kp = config.kp;
    controller.ki = config.ki;
    controller.kd = config.kd;
    controller.integralMin = config.integralMin;
    controller.integralMax = config.integralMax;
    controller.outputMin = config.outputMin;
    controller.outputMax = config.outputMax;
    controller.integral = std::clamp(0.0, controller.integralMin, controller.integralMax);
}

void BrakeDyno::setEngineSource(std::shared_ptr<IEngineSource> source) { engineSource = std::move(source); }

DynoResults BrakeDyno::runSweepSimulation(double start, double end, const ProgressCallback& progress,
                                          const DataPointCallback& onDataPoint, const std::atomic<bool>* cancel) {
    if (!config.isValid()) {
        throw std::runtime_error("BrakeDyno: Invalid configuration: " + config.getValidationError());
    }
    if (!config.brakeDynoEnabled) {
        throw std::runtime_error("BrakeDyno: Brake dyno mode not enabled in configuration.");
    }
    if (!engineSource) {
        throw std::runtime_error("BrakeDyno: No engine source set. Call setEngineSource() before running tests.");
    }
    if (cancel == nullptr) throw std::invalid_argument("BrakeDyno: cancel flag must not be null");

    detail::ProgressThrottle throttle;
    DynoResults result;
    result.metadata.testName = "Brake Dyno - Controlled Sweep";
    result.metadata.testDate = "N/A";
    result.metadata.testTime = "N/A";
    result.metadata.operatorName = "VELMOK Simulator";
    result.metadata.engineDescription = "Engine via IEngineSource";
    result.metadata.notes = "Controlled sweep " + std::to_string(detail::truncToInt(start)) + "-" +
                            std::to_string(detail::truncToInt(end)) + " RPM at " +
                            std::to_string(detail::truncToInt(config.rampRate_RPMPerS)) + " RPM/s";

    for (std::string& caveat : engineSource->getResultCaveats()) result.warnings.push_back(std::move(caveat));
    result.ambientPressure_Pa = config.ambientPressure_Pa;
    result.ambientTemperature_K = config.ambientTemperature_K;
    result.relativeHumidity = config.relativeHumidity;
    result.correctionFactor = 1.0;
    result.correctionStandard = config.correctionStandard;

    const double dt = 1.0 / config.samplingRate_Hz;
    const double expected = (end - start) / config.rampRate_RPMPerS / dt;
    if (expected > 0.0) {
        result.dataPoints.reserve(static_cast<std::size_t>(std::min(expected, kMaxReservedPoints)));
    }
    controller.reset();

    if (start < end) {
        double rpm = start;
        double omega = start * detail::kRpmToRadPerS;
        double target = start;
        double t = 0.0;
        const int subSteps = std::max(1, static_cast<int>(std::ceil(dt / kMaxSubStep_s - 1e-9)));
        const double h = dt / subSteps;
        const double targetStep = config.rampRate_RPMPerS * dt;
        long long lastKnockBand = -1;
        // The sweep follows its target with some lag; it ends early only when
        // the engine cannot follow at all, by the pull's rule.
        detail::StallWatch stall(*engineSource, rpm);
        // Where the engine out-pulled the absorber at its full torque.
        RpmSpan absorberAtLimit;
        // When the target reached the end speed (negative before), and the ECU's
        // fuel cuts since then: what holds the engine below it.
        double targetAtEndSince = -1.0;
        detail::FuelCutLog cutsSinceTargetAtEnd(*engineSource);
        const double redline = engineSource->getMaxRPM();

        while (true) {
            // The redline first: a band past it ends there with the rev limiter's
            // note, though the speed may also lie within the end's tolerance.
            if (!(redline > rpm)) {
                if (auto cut = detail::revLimiterWarning(result, redline, end)) {
                    result.warnings.push_back(std::move(*cut));
                }
                break;
            }
            // The data reach the end speed with the sample that ends there; a band no
            // wider than that tolerance gets the one sample of its start speed.
            if (!(end - kEndReached_rpm > rpm) && t > 0.0) break;
            detail::throwIfCancelled(*cancel);
            target = std::min(end, target + targetStep);
            if (targetAtEndSince < 0.0 && !(end > target)) targetAtEndSince = t;
            // The torque of the speed the sample starts at; it is held for the
            // whole sample, so the sample is labelled with that speed.
            engineSource->passTime(t > 0.0 ? dt : 0.0);
            const double engineTorque = engineSource->getTorqueAtRPM(rpm, kThrottle);
            if (targetAtEndSince >= 0.0) cutsSinceTargetAtEnd.note();
            const double fuel_mg = engineSource->fuelPerCycleOfLastQuery_mg();
            const double pressureRatio = engineSource->chargePressureRatioOfLastQuery();

            const double omega0 = omega;
            double sumAbsorber = 0.0;
            bool heldAtLimit = true;
            bool idle = true;
            for (int i = 0; i < subSteps; ++i) {
                double absorber;
                if (h > 0.0) {
                    absorber = implicitSubStep(controller, omega, engineTorque, target, h, config.maxTorque_Nm);
                } else {
                    absorber = std::clamp(config.maxTorque_Nm * controller.lastOutput, 0.0, config.maxTorque_Nm);
                    omega = std::max(0.0, omega + h * (engineTorque - absorber) / kRotatingInertia);
                }
                heldAtLimit = heldAtLimit && absorber >= config.maxTorque_Nm;
                idle = idle && !(absorber > 0.0);
                sumAbsorber += absorber;
            }
            const double rpmEnd = omega * detail::kRadPerSToRpm;
            const bool aheadOfTarget = rpm > target;
            // Ahead of the target with the whole absorber on and still not slowing:
            // the engine out-pulls the absorber (an overshoot the absorber brakes
            // back is the controller's own).
            if (heldAtLimit && aheadOfTarget && !(rpmEnd < rpm)) {
                absorberAtLimit.note(rpm, config.maxTorque_Nm);
            } else {
                absorberAtLimit.miss(rpm);
            }

            if (rpmEnd >= config.recordFromRPM) {
                DynoDataPoint point;
                point.time_s = t;
                point.omega_rad_s = omega0;
                point.rpm = rpm;
                point.alpha_rad_s2 = (omega - omega0) / dt;
                // Absorber torque plus the torque that accelerated the rotating inertia.
                point.torque_Nm = sumAbsorber / subSteps + kRotatingInertia * point.alpha_rad_s2;
                point.power_W = omega0 * point.torque_Nm;
                point.correctedTorque_Nm = point.torque_Nm;
                point.correctedPower_W = point.power_W;
                point.fuelPerCycle_mg = fuel_mg;
                point.chargePressureRatio = pressureRatio;
                result.dataPoints.push_back(point);
                if (onDataPoint) onDataPoint(point);

                // The engine's own warnings reach this test as they reach the pull: knock of
                // the operating point just run, once per 100-rpm band (the controlled speed
                // may dither about a band's edge).
                const double p = engineSource->getKnockProbability(rpm, kThrottle);
                const long long band = detail::truncToInt(rpm / 100.0);
                if (p >= detail::kKnockWarningProbability && band > lastKnockBand) {
                    result.warnings.push_back(detail::formatKnockWarning(rpm, p));
                    lastKnockBand = band;
                }
            }

            if (progress && throttle.due(rpmEnd)) {
                progress(throttle.percent(rpmEnd, start, end),
                         "Sweeping: " + std::to_string(detail::truncToInt(rpmEnd)) + "/" +
                             std::to_string(detail::truncToInt(end)) + " RPM");
            }

            t += dt;
            rpm = rpmEnd;
            if (aheadOfTarget || !idle) {
                // Speed held by the absorber is not an engine that cannot rise: only
                // an engine standing with the absorber idle has stalled. The watch
                // starts again from here.
                stall.restart(rpm, t);
            } else if (stall.stalled(rpm, t)) {
                detail::reportEndedEarly(result, "BrakeDyno", "sweep", rpm, end,
                                         stall.reason("the engine's torque is no larger than its losses"));
                break;
            }
            if (targetAtEndSince >= 0.0 && t - targetAtEndSince >= detail::kStallWindow_s &&
                end - kEndReached_rpm > rpm) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "engine speed still %.0f rpm below the target %.0f s after the target reached the "
                              "end speed",
                              end - rpm, detail::kStallWindow_s);
                std::string reason = text;
                if (const auto cause = cutsSinceTargetAtEnd.cause()) reason += " (" + *cause + ")";
                detail::reportEndedEarly(result, "BrakeDyno", "sweep", rpm, end, reason);
                break;
            }
        }
        if (absorberAtLimit.any) {
            char text[96];
            std::snprintf(text, sizeof text, "Absorber at its %.0f N\xC2\xB7m limit ", config.maxTorque_Nm);
            result.warnings.push_back(text + absorberAtLimit.spansText() + ": the engine ran ahead of the target");
        }
    }

    if (progress) progress(100.0, "Controlled sweep complete");
    // The points below the start lead in to the band: its peaks are the band's own.
    result.calculatePeakMetrics(start);
    detail::applyCorrection(result, config, engineSource->engineKind(), start);
    return result;
}

}  // namespace velmok::dyno
