/*
 * Computes the texts and axis limits from the values passed in and keeps no state, so the results
 * depend on the arguments alone. Non-finite samples are skipped when the limits are formed.
 */
#include "ui/main_window/run_progress_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmok::ui::run_progress_text {

std::string percentOverlay(double percent) {
    // Converting NaN or infinity to an integer is undefined, so they show as 0%.
    if (!std::isfinite(percent)) percent = 0.0;
    return std::to_string(static_cast<long long>(percent)) + "%";
}

std::optional<double> remainingSeconds(double percent, double elapsedSeconds) {
    // Written as a negated range so that NaN is refused too. At 25 % after 10 s the estimate is 10
    // / 0.25 - 10 = 30 s.
    if (!(percent > 0.0 && percent < 100.0)) return std::nullopt;
    const double remaining = elapsedSeconds / (percent / 100.0) - elapsedSeconds;
    if (!(remaining > 0.0)) return std::nullopt;
    return remaining;
}

namespace {

constexpr double kValueHeadroom = 1.1;

// 0 to the headroom over the largest finite value (below 0 for negative
// values); 0 to 1 before any value.
void valueRange(const std::vector<double>& values, double& lo, double& hi) {
    // Starting both at 0 keeps zero on the axis: values 50 and 200 give 0 to 220, and a lowest
    // value of -10 gives -11.
    double smallest = 0.0;
    double largest = 0.0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    lo = kValueHeadroom * smallest;
    hi = largest > 0.0 ? kValueHeadroom * largest : 1.0;
}

}  // namespace

LivePlotLimits livePlotLimits(const std::vector<double>& rpm, const std::vector<double>& power,
                              const std::vector<double>& torque, double bandFromRpm, double bandToRpm) {
    LivePlotLimits l;
    l.rpmMin = bandFromRpm;
    l.rpmMax = bandToRpm;
    for (double r : rpm) {
        if (!std::isfinite(r)) continue;
        l.rpmMin = std::min(l.rpmMin, r);
        l.rpmMax = std::max(l.rpmMax, r);
    }
    // An axis needs some width: a band from 3000 to 3000 without points becomes 3000 to 3001.
    if (!(l.rpmMax > l.rpmMin)) l.rpmMax = l.rpmMin + 1.0;
    valueRange(power, l.powerMin, l.powerMax);
    valueRange(torque, l.torqueMin, l.torqueMax);
    return l;
}

std::string wholeRpm(double rpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", rpm);
    return text;
}

std::string pausedStatus(double latestRpm, double endRpm) {
    return "Paused at " + wholeRpm(latestRpm) + "/" + wholeRpm(endRpm) + " RPM";
}

}  // namespace velmok::ui::run_progress_text
