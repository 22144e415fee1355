#pragma once

#include <optional>
#include <string>
#include <vector>

// Texts of the live progress window, computed apart from drawing.
namespace velmok::ui::run_progress_text {

// The progress bar's overlay: the percent truncated to a whole number and
// "%" (42.9 gives "42%").
std::string percentOverlay(double percent);

// Seconds left when the run goes on at the pace it had so far; empty at 0 or
// 100 % and when the estimate is not positive.
std::optional<double> remainingSeconds(double percent, double elapsedSeconds);

// Limits of the live plot: the speed axis spans the run's band and any
// point beyond it; each value axis runs from 0 (or below, for negative values)
// to 1.1 times its largest value so far.
struct LivePlotLimits {
    double rpmMin = 0.0;
    double rpmMax = 1.0;
    double powerMin = 0.0;
    double powerMax = 1.0;
    double torqueMin = 0.0;
    double torqueMax = 1.0;
};
LivePlotLimits livePlotLimits(const std::vector<double>& rpm, const std::vector<double>& power,
                              const std::vector<double>& torque, double bandFromRpm, double bandToRpm);

// A peak's speed as every window shows it: rounded to the whole rpm.
std::string wholeRpm(double rpm);

// The progress line of a paused run: where its latest point stands (the live
// curve and the gauges stand there too) of the band's end, "Paused at
// 7814/8400 RPM". The dyno's own progress line is written only every so
// often and may lag that point.
std::string pausedStatus(double latestRpm, double endRpm);

}  // namespace velmok::ui::run_progress_text
