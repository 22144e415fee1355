#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "dyno/dyno_callbacks.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "dyno/i_engine_source.hpp"
#include "dyno/i_fuel_cut_report.hpp"

// Pieces the brake sweep, the inertia pull and the static calculation share.
namespace velmok::dyno::detail {

inline constexpr double kRpmToRadPerS = 0.10471975511965977;  // π/30
inline constexpr double kRadPerSToRpm = 9.549296585513721;    // 30/π
inline constexpr const char* kCancelledMessage = "Simulation cancelled by user";

// A band cuts into the engine's redline only when its end lies more than this
// above it: an end within 1 rpm of the redline is the redline.
inline constexpr double kRevLimitTolerance_rpm = 1.0;
// The engine's redline comes back to rpm from its angular speed through a
// rounded factor (about 1e-9 of the speed, 1e-5 rpm at 10000 rpm): a band
// preset from the redline must not read as past it by that.
inline constexpr double kRedlineRoundTrip_rpm = 1.0e-3;

// The one rule the static calculation, the brake sweep and the pull share:
// whether a band asked to end at `endRpm` runs past the engine's redline, so
// that the test ends at the redline with the rev limiter's note.
bool endsPastRedline(double endRpm, double redlineRpm);

// What a sweep or pull that the rev limiter stopped says about it: where it
// ended (its fastest recorded point), the redline and the requested end.
// Nothing when no point was recorded or the end is not past the redline.
std::optional<std::string> revLimiterWarning(const DynoResults& result, double redlineRpm, double requestedEndRpm);

// Which of the ECU's fuel cuts acted over a stretch of a run, to say what
// held the engine back.
class FuelCutLog {
public:
    // `source` is asked for its last fuel cut when it reports one.
    explicit FuelCutLog(const IEngineSource& source);
    // After each torque query: notes the cut it ended with.
    void note();
    void clear();
    // "fuel cut by the ECU's rev limiter" (or its overboost cut, or both), or
    // nothing when no cut acted.
    std::optional<std::string> cause() const;

private:
    const IFuelCutReport* cuts_;
    bool revLimiter_ = false;
    bool overboost_ = false;
};

// A sweep or pull whose speed has not risen by kStallRise_RPM within
// kStallWindow_s of simulated time has stalled: the engine cannot carry it to
// its end speed, whether it lags its target or not.
inline constexpr double kStallWindow_s = 2.0;
inline constexpr double kStallRise_RPM = 1.0;

// Watches a sweep or pull for that stall, and notes which ECU fuel cuts acted
// while the speed stood, to say what held the engine back.
class StallWatch {
public:
    // `source` is asked for its last fuel cut when it reports one.
    StallWatch(const IEngineSource& source, double startRpm);
    // After each sample: the speed at its end and the simulated time after it.
    // True once the speed has stood for the stall window.
    bool stalled(double rpm, double t);
    // Watches again from this speed and time, as at the start.
    void restart(double rpm, double t);
    // "engine speed stopped rising for 2 s of simulated time (...)", naming the
    // fuel cuts that acted while it stood, otherwise `otherwise`.
    std::string reason(const char* otherwise) const;

private:
    FuelCutLog cuts_;
    double reference_;
    double since_ = 0.0;
};

// A sweep or pull that ended before its end speed: without a point of positive
// torque it throws "<owner>: <run> stopped at N RPM before reaching E RPM with no
// usable data point: <reason>"; otherwise its first warning is "<Run> ended at N
// RPM before reaching E RPM: <reason>".
void reportEndedEarly(DynoResults& result, const char* owner, const char* run, double rpm, double endRpm,
                      const std::string& reason);

// Whether the result's first warning is the one reportEndedEarly put there.
bool endedEarly(const DynoResults& result);

// Truncation toward zero that stays defined for non-finite or huge values.
long long truncToInt(double value);

// Throws std::runtime_error("Simulation cancelled by user") when the flag is set.
void throwIfCancelled(const std::atomic<bool>& cancel);

// Applies the configuration's correction standard: scales every point into
// the corrected columns, stores factor and name, and recomputes the peaks.
// A standard that maps to none leaves the corrected columns as they are. A
// compression-ignition engine under a standard with a formula of its own for
// such engines gets each point's factor from that point's fuel (the factor
// stored is the peak-power point's), and the result says how; under one
// without, the result says that too. A factor outside the range its standard
// states gets a warning. The peaks are those at or above `peaksFromRpm`.
void applyCorrection(DynoResults& results, const DynoConfig& config, const EngineKind& engine = {},
                     double peaksFromRpm = -std::numeric_limits<double>::infinity());

// Decides when a progress report is due (first sample, every 100 rpm, or
// every 1/30 s of wall time) and keeps the reported percent within 0..100 and
// never below an earlier report, so a speed that dips or overshoots does not
// move the bar backwards or past the end.
class ProgressThrottle {
public:
    ProgressThrottle();
    // True when a report is due for this speed; updates the throttle state.
    bool due(double rpm);
    // Percent of the way from start to end, clamped and monotonic.
    double percent(double rpm, double start, double end);

private:
    std::chrono::steady_clock::time_point lastTime_;
    double lastRpm_ = 0.0;
    double lastPercent_ = 0.0;
    bool first_ = true;
};

}  // namespace velmok::dyno::detail
