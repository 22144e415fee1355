#include "dyno/dyno_run_support.hpp"

#include <algorithm>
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

std::optional<std::string> revLimiterWarning(const DynoResults& result, double redlineRpm, double requestedEndRpm) {
    if (result.dataPoints.empty() || !(requestedEndRpm > redlineRpm + kRevLimitTolerance_rpm)) return std::nullopt;
    double reached = 0.0;
    for (const DynoDataPoint& p : result.dataPoints) reached = std::max(reached, p.rpm);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Rev limiter: the test ended at %.0f rpm, at the engine's redline of %.0f rpm, below the requested "
                  "end speed of %.0f rpm",
                  reached, redlineRpm, requestedEndRpm);
    return std::string(text);
}

long long truncToInt(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9.0e18;
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value <= -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

void throwIfCancelled(const std::atomic<bool>& cancel) {
    if (cancel.load()) throw std::runtime_error(kCancelledMessage);
}

void applyCorrection(DynoResults& results, const DynoConfig& config) {
    const CorrectionStandard standard = CorrectionStandards::fromString(config.correctionStandard);
    if (standard == CorrectionStandard::NONE) return;
    const double factor = CorrectionStandards::calculateCorrectionFactor(
        standard, utils::units::Pressure(config.ambientPressure_Pa), utils::units::Temperature(config.ambientTemperature_K),
        config.relativeHumidity);
    for (DynoDataPoint& p : results.dataPoints) {
        p.correctedTorque_Nm = p.torque_Nm * factor;
        p.correctedPower_W = p.power_W * factor;
    }
    results.correctionFactor = factor;
    results.correctionStandard = config.correctionStandard;
    results.calculatePeakMetrics();
}

ProgressThrottle::ProgressThrottle() : lastTime_(std::chrono::steady_clock::now()) {}

bool ProgressThrottle::due(double rpm) {
    bool isDue = first_;
    first_ = false;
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
    if (!(value >= 0.0)) value = 0.0;
    value = std::min(value, 100.0);
    lastPercent_ = std::max(lastPercent_, value);
    return lastPercent_;
}

}  // namespace velmok::dyno::detail
