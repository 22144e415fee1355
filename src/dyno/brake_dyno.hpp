#pragma once

#include <atomic>
#include <memory>

#include "core/math/pid_state.hpp"
#include "dyno/dyno_callbacks.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "dyno/i_engine_source.hpp"

namespace velmok::dyno {

// Load-bearing dyno: the engine runs at full throttle against an absorber
// whose braking torque a PID controller sets so that the engine speed follows
// a target rising at the configured ramp rate.
class BrakeDyno {
public:
    // Throws std::invalid_argument for an invalid configuration or one whose
    // brake-dyno mode is off.
    explicit BrakeDyno(const DynoConfig& config);

    void setEngineSource(std::shared_ptr<IEngineSource> source);

    // Sweeps from start to end rpm. Either callback may be empty. `cancel`
    // is polled once per sample; when set the run throws
    // "Simulation cancelled by user".
    // Each point carries the speed its torque was computed at (the speed its
    // sample started from). Once the target stands at the end speed the sweep
    // runs on until the engine gets there; an engine still short of it 2 s
    // later ends the sweep with a warning that says where. Where the engine
    // out-pulls the absorber at its torque limit and runs ahead of the target,
    // a warning names the speeds, and that is not taken for a stall.
    DynoResults runSweepSimulation(double startRpm, double endRpm, const ProgressCallback& progress,
                                   const DataPointCallback& onDataPoint, const std::atomic<bool>* cancel);

    // Rotating inertia of engine and absorber (kg·m²).
    static constexpr double kRotatingInertia = 0.5;
    // Longest controller sub-step (s).
    static constexpr double kMaxSubStep_s = 0.001;

private:
    DynoConfig config;
    std::shared_ptr<IEngineSource> engineSource;
    core::math::PidState controller;
};

}  // namespace velmok::dyno
