#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dyno/dyno_callbacks.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "dyno/dyno_run_support.hpp"
#include "dyno/i_engine_source.hpp"

namespace velmok::dyno {

// The two tests without an absorber: a time-based pull in which the engine
// accelerates a drum of known inertia (torque from the drum's acceleration),
// and a static calculation of full-throttle torque at fixed speed steps.
class InertiaDyno {
public:
    using ThrottleProfile = std::function<double(double time_s)>;

    // Throws std::invalid_argument for an invalid configuration.
    explicit InertiaDyno(const DynoConfig& config);

    void setEngineSource(std::shared_ptr<IEngineSource> source);

    // The static calculation when the configuration's simulationMode is not
    // TIME_BASED (no callbacks are called), otherwise a full-throttle pull.
    // `cancel` is polled once per sample or speed step.
    DynoResults runPull(const ProgressCallback& progress, const DataPointCallback& onDataPoint,
                        const std::atomic<bool>* cancel);

    // The pull with a throttle profile over time. It always ends: at the end
    // speed, above the engine's maximum speed, or, with a warning in the
    // result, once the speed stops rising or the time limit is reached.
    DynoResults runTimeBasedSimulation(const ThrottleProfile& throttleProfile, const ProgressCallback& progress,
                                       const DataPointCallback& onDataPoint, const std::atomic<bool>* cancel);

    // A pull whose speed has not risen by kStallRise_RPM within
    // kStallWindow_s of simulated time has stalled (the net torque after
    // losses cannot carry it to the end speed).
    static constexpr double kStallWindow_s = detail::kStallWindow_s;
    static constexpr double kStallRise_RPM = detail::kStallRise_RPM;
    // Simulated-time limit: the speed range covered at this mean rate.
    static constexpr double kSlowestMeanRate_RPMPerS = 1.0;

private:
    DynoResults runStaticCalculation(const std::atomic<bool>& cancel);
    DynoResults makeResult(const char* testName) const;

    DynoConfig config;
    std::shared_ptr<IEngineSource> engineSource;
};

namespace detail {
// A point whose knock probability reaches this gets a knock warning: one half is where the
// end gas's autoignition integral reaches its threshold, the engine model's own judgement
// that the point knocks.
inline constexpr double kKnockWarningProbability = 0.5;
inline constexpr const char* kKnockRiskPrefix = "Knock risk at ";
// "Knock risk at <rpm rounded> RPM (P=<probability, two decimals>)".
std::string formatKnockWarning(double rpm, double probability);
}  // namespace detail

}  // namespace velmok::dyno
