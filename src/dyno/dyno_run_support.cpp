/*
 * Helpers around a dyno run: they decide when a run has stopped making progress, phrase why it
 * ended, apply the atmospheric correction and pace progress reports. While speed is climbing, the
 * stall watch collects the fuel cuts the engine source reports, and its reason text can go to the
 * early-end report, which either throws or puts a warning at the front of the results. That front
 * position is shared state: the later check for an early end reads only the first warning, so
 * other warnings have to be appended behind it. The correction also appends its notes, and
 * recomputes the peaks from the samples it has just scaled.
 */
#include "dyno/dyno_run_support.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "dyno/correction_standards.hpp"

namespace velmok::dyno::detail {

namespace {
constexpr double kReportEveryRpm = 100.0;
constexpr std::chrono::duration<double, std::milli> kReportEveryWallTime{33.333333333333336};
}  // namespace

bool endsPastRedline(double endRpm, double redlineRpm) {
    return endRpm > redlineRpm + kRevLimitTolerance_rpm + kRedlineRoundTrip_rpm;
}

std::optional<std::string> revLimiterWarning(const DynoResults& result, double redlineRpm, double requestedEndRpm) {
    // The end speed that was asked for decides, not the speed reached, so a run stopped for
    // another reason below the redline still gets this text if its request lay past the tolerance.
    if (result.dataPoints.empty() || !endsPastRedline(requestedEndRpm, redlineRpm)) return std::nullopt;
    double reached = 0.0;
    for (const DynoDataPoint& p : result.dataPoints) reached = std::max(reached, p.rpm);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Rev limiter: the test ended at %.0f rpm, at the engine's redline of %.0f rpm, below the requested "
                  "end speed of %.0f rpm",
                  reached, redlineRpm, requestedEndRpm);
    return std::string(text);
}

// The cast gives null for a source that does not report fuel cuts; note() then does nothing and
// cause() stays empty.
FuelCutLog::FuelCutLog(const IEngineSource& source) : cuts_(dynamic_cast<const IFuelCutReport*>(&source)) {}

void FuelCutLog::note() {
    if (cuts_ == nullptr) return;
    const FuelCut cut = cuts_->lastFuelCut();
    // Flags only accumulate until clear(), so a cut seen in a single step still counts at the end
    // of the window.
    revLimiter_ = revLimiter_ || cut == FuelCut::RevLimiter;
    overboost_ = overboost_ || cut == FuelCut::Overboost;
}

void FuelCutLog::clear() { revLimiter_ = overboost_ = false; }

std::optional<std::string> FuelCutLog::cause() const {
    if (revLimiter_ && overboost_) return "fuel cut by the ECU's rev limiter and its overboost cut";
    if (revLimiter_) return "fuel cut by the ECU's rev limiter";
    if (overboost_) return "fuel cut by the ECU's overboost cut";
    return std::nullopt;
}

StallWatch::StallWatch(const IEngineSource& source, double startRpm) : cuts_(source), reference_(startRpm) {}

bool StallWatch::stalled(double rpm, double t) {
    // Speed is compared with the last accepted reference, not the previous sample, so a slow climb
    // counts once its total reaches kStallRise_RPM. A falling speed leaves the reference where it
    // is. Clearing the cuts here limits the stated cause to the time since that last rise.
    if (rpm >= reference_ + kStallRise_RPM) {
        reference_ = rpm;
        since_ = t;
        cuts_.clear();
        return false;
    }
    cuts_.note();
    return t - since_ >= kStallWindow_s;
}

void StallWatch::restart(double rpm, double t) {
    reference_ = rpm;
    since_ = t;
    cuts_.clear();
}

std::string StallWatch::reason(const char* otherwise) const {
    // The caller's own explanation is used only when no fuel cut was recorded since the last rise
    // or restart.
    return "engine speed stopped rising for " + std::to_string(truncToInt(kStallWindow_s)) +
           " s of simulated time (" + cuts_.cause().value_or(otherwise) + ")";
}

void reportEndedEarly(DynoResults& result, const char* owner, const char* run, double rpm, double endRpm,
                      const std::string& reason) {
    // Rounded, as the speed spans of the other warnings are.
    const std::string at = " at " + std::to_string(truncToInt(std::round(rpm))) + " RPM before reaching " +
                           std::to_string(truncToInt(std::round(endRpm))) + " RPM";
    // One sample with positive torque is enough to keep the run; without any, the run fails with
    // an exception instead of a warning.
    bool usable = false;
    for (const DynoDataPoint& p : result.dataPoints) usable = usable || p.torque_Nm > 0.0;
    std::string name = run;
    if (!usable) {
        throw std::runtime_error(std::string(owner) + ": " + name + " stopped" + at + " with no usable data point: " +
                                 reason);
    }
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    // First among the run's own warnings: the window shows the first one.
    result.warnings.insert(result.warnings.begin(), name + " ended" + at + ": " + reason);
}

bool endedEarly(const DynoResults& result) {
    if (result.warnings.empty()) return false;
    const std::string& first = result.warnings.front();
    // Must match the text reportEndedEarly builds from the run name with its first letter
    // capitalised: "sweep" gives "Sweep ended at ". Changing either wording breaks the detection.
    return first.rfind("Sweep ended at ", 0) == 0 || first.rfind("Pull ended at ", 0) == 0;
}

long long truncToInt(double value) {
    if (std::isnan(value)) return 0;
    // Casting a double outside the range of long long is undefined, so values saturate slightly
    // inside 2^63 (about 9.22e18), and NaN, which fails both comparisons, is handled first.
    constexpr double kLimit = 9.0e18;
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value <= -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

void throwIfCancelled(const std::atomic<bool>& cancel) {
    if (cancel.load()) throw std::runtime_error(kCancelledMessage);
}

void applyCorrection(DynoResults& results, const DynoConfig& config, const EngineKind& engine,
                     double peaksFromRpm) {
    const CorrectionStandard standard = CorrectionStandards::fromString(config.correctionStandard);
    // With no correction the results stay untouched, including the peaks, which are not recomputed
    // here.
    if (standard == CorrectionStandard::NONE) return;
    const utils::units::Pressure pressure(config.ambientPressure_Pa);
    const utils::units::Temperature temperature(config.ambientTemperature_K);
    const double factor =
        CorrectionStandards::calculateCorrectionFactor(standard, pressure, temperature, config.relativeHumidity);
    // Under STD a compression-ignition engine takes the common factor, without the note given for
    // other standards that lack a formula of their own.
    const bool ci = engine.compressionIgnition && standard != CorrectionStandard::STD;
    // Only asks whether the standard has such a formula; the value for q = 0 and r = 1 is
    // discarded. The loop dereferences the result for each point unchecked, so its presence must
    // not depend on q or r.
    const bool ciFormula =
        ci && CorrectionStandards::compressionIgnitionFactor(standard, pressure, temperature, config.relativeHumidity,
                                                             engine.turbocharged, 0.0, 1.0)
                  .has_value();
    double lowest = factor, highest = factor, lowQ = 0.0, highQ = 0.0, peakPower = 0.0;
    bool first = true;
    for (DynoDataPoint& p : results.dataPoints) {
        double f = factor;
        // Fuel per cycle per litre of swept volume, over the charge pressure ratio.
        const double q = engine.sweptVolume_L > 0.0 ? p.fuelPerCycle_mg / engine.sweptVolume_L : 0.0;
        // A ratio that is not positive falls back to 1, which keeps q / r finite. For example, 100
        // mg in 2.0 L gives q = 50, and at r = 1.25 the span records 40.
        const double r = p.chargePressureRatio > 0.0 ? p.chargePressureRatio : 1.0;
        if (ciFormula) {
            f = *CorrectionStandards::compressionIgnitionFactor(standard, pressure, temperature, config.relativeHumidity,
                                                                engine.turbocharged, q, r);
        }
        p.correctedTorque_Nm = p.torque_Nm * f;
        p.correctedPower_W = p.power_W * f;
        // The factor shown and its span belong to the band the peaks come from,
        // not to a pull's lead-in below it.
        if (ciFormula && p.rpm >= peaksFromRpm) {
            lowQ = first ? q / r : std::min(lowQ, q / r);
            highQ = first ? q / r : std::max(highQ, q / r);
            lowest = first ? f : std::min(lowest, f);
            highest = first ? f : std::max(highest, f);
            // Raw power picks the point, so the factor shown is the one at the uncorrected peak;
            // the first point in the band is taken whatever its power.
            if (first || p.power_W > peakPower) {
                peakPower = p.power_W;
                results.correctionFactor = f;
            }
            first = false;
        }
    }
    if (!ciFormula) results.correctionFactor = factor;
    results.correctionStandard = config.correctionStandard;
    // Has to follow the loop, since it scans the corrected values written there.
    results.calculatePeakMetrics(peaksFromRpm);

    const std::string name = CorrectionStandards::canonicalName(standard);
    char text[512];
    if (ciFormula && !results.dataPoints.empty()) {
        std::snprintf(text, sizeof text,
                      "%s corrects this compression-ignition engine with its own formula (ISO 1585:1992): "
                      "alpha_d = fa^fm, fa for a %s engine, fm = 0.036 q/r - 1.14 (0.3 to 1.2) from the fuel "
                      "delivered, q/r %.1f to %.1f mg per litre of swept volume per cycle; factors %.4f to %.4f, "
                      "%.4f at peak power",
                      name.c_str(), engine.turbocharged ? "turbocharged" : "naturally aspirated or mechanically supercharged",
                      lowQ, highQ, lowest, highest, results.correctionFactor);
        results.warnings.push_back(text);
    } else if (ci) {
        results.warnings.push_back(name + " has no correction of its own for compression-ignition engines here: "
                                          "this engine's figures are corrected with the standard's one formula, "
                                          "as for a spark-ignition engine");
    }
    if (const auto range = CorrectionStandards::validRange(standard, ciFormula)) {
        if (lowest < range->low || highest > range->high) {
            if (lowest == highest) {
                std::snprintf(text, sizeof text, "factor %.4f lies", lowest);
            } else {
                std::snprintf(text, sizeof text, "factors %.4f to %.4f lie", lowest, highest);
            }
            // Copied out before the same buffer is overwritten by the next message.
            const std::string factors = text;
            std::snprintf(text, sizeof text,
                          " outside the %.2f to %.2f that %s states for %s engines: the corrected figures are "
                          "beyond the correction's reach",
                          range->low, range->high, name.c_str(), ciFormula ? "compression-ignition" : "spark-ignition");
            results.warnings.push_back(name + " correction " + factors + text);
        }
    }
}

ProgressThrottle::ProgressThrottle() : lastTime_(std::chrono::steady_clock::now()) {}

bool ProgressThrottle::due(double rpm) {
    // The first call reports regardless of speed or time.
    bool isDue = first_;
    first_ = false;
    // A report due to speed leaves the wall-clock timer alone, so the next call may be due by time
    // as well.
    if (rpm - lastRpm_ >= kReportEveryRpm) {
        lastRpm_ = rpm;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTime_ >= kReportEveryWallTime) {
        lastTime_ = now;
        isDue = true;
    }
    return isDue;
}

double ProgressThrottle::percent(double rpm, double start, double end) {
    double value = (rpm - start) * 100.0 / (end - start);
    // Written as a negation so that NaN, as from 0/0 when start equals end, also becomes 0.
    if (!(value >= 0.0)) value = 0.0;
    value = std::min(value, 100.0);
    // Progress never moves backwards: from 1000 to 6000 rpm, 3500 gives 50, and a dip to 3000,
    // worth 40, still returns 50.
    lastPercent_ = std::max(lastPercent_, value);
    return lastPercent_;
}

}  // namespace velmok::dyno::detail
