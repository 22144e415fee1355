#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "dyno/simulation_progress.hpp"

namespace velmok::app {

// The live curve of a running test, in display units.
struct LiveCurves {
    std::vector<double> rpm;
    std::vector<double> power_hp;
    std::vector<double> torque_lbft;
};

// How a finished run ended, handed out once when its thread is joined.
struct RunOutcome {
    bool succeeded = false;
    // The run ended because the user asked it to: not a failure of the run.
    bool cancelled = false;
    std::string error;          // "Simulation failed: ..." when not succeeded
    dyno::DynoResults results;  // the run's results when it succeeded
};

// The time a run has spent running: the wall time since its start, its
// pauses left out. Told of each pause and resume with the moment it happened,
// so it can be checked against given times.
class RunningClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A new run, paused from its start or not.
    void reset(TimePoint now, bool paused);
    void pause(TimePoint now);
    void resume(TimePoint now);
    bool paused() const { return pausedSince_.has_value(); }
    // Seconds of running from `start` up to `now`.
    double seconds(TimePoint start, TimePoint now) const;

private:
    std::chrono::steady_clock::duration pausedTotal_{};
    std::optional<TimePoint> pausedSince_;
};

// The main window's side of a dyno run, without any window: starts the one
// worker thread with copies of the engine definition and dyno configuration,
// feeds the progress record and the live curves through the two callbacks,
// pauses, cancels and joins. Used from one thread (the GUI's, or a program's
// main thread); only the callbacks run on the worker.
class SimulationRunController {
public:
    SimulationRunController() = default;
    ~SimulationRunController();

    SimulationRunController(const SimulationRunController&) = delete;
    SimulationRunController& operator=(const SimulationRunController&) = delete;

    // Starts a run. Refuses, with "Simulation already running" on standard
    // error, while a worker has not been joined; returns whether it started.
    bool start(const core::engine::EngineConfig& engine, const dyno::DynoConfig& config,
               std::filesystem::path configurationFolder = {});

    // A worker exists that has not been joined (it may already have finished).
    bool hasWorker() const { return worker_.joinable(); }
    // The current run is still going.
    bool isRunning() const { return progress_ && progress_->running.load(); }

    // Joins the worker once its running flag is clear and returns how the run
    // ended; empty while it is still running or when there is no worker.
    std::optional<RunOutcome> pollFinished();
    // Blocks until the run ends, then joins it.
    std::optional<RunOutcome> waitFinished();
    // Waits at most the timeout for the run to end (woken the moment it does) and
    // then behaves as pollFinished().
    std::optional<RunOutcome> waitFinishedFor(std::chrono::milliseconds timeout);

    void setPaused(bool paused);
    // Seconds the current run has been running, its pauses left out.
    double runningSeconds() const;
    bool isPaused() const { return paused_; }
    // The worker is waiting in the pause with a data point it has not yet
    // counted: the run is held, not merely slow.
    bool isHeldByPause() const { return heldByPause_.load(); }
    // While paused, lets the worker hand over one more data point; it is
    // held again at the one after it.
    void releaseOnePoint() { releasedPoints_.fetch_add(1); }
    void cancel();

    // The progress record of the current (or last) run; null before the first.
    std::shared_ptr<dyno::SimulationProgress> progress() const { return progress_; }
    // A copy of the live curves, taken under their lock.
    LiveCurves liveCurvesSnapshot() const;
    // The live points from index `first` on (the ones a reader that has
    // taken `first` of them has not seen yet), taken under their lock.
    LiveCurves liveCurvesFrom(std::size_t first) const;

    // Callbacks handed to the worker; public so their locking can be tested.
    void onProgress(double percent, const std::string& text);
    void onDataPoint(const dyno::DynoDataPoint& point);

private:
    RunOutcome join();

    std::thread worker_;
    // Set by the worker thread as its last act, so a waiting caller wakes at once.
    std::mutex endMutex_;
    std::condition_variable endSignal_;
    bool ended_ = false;
    std::shared_ptr<dyno::SimulationProgress> progress_;
    std::shared_ptr<dyno::DynoResults> results_;
    std::vector<std::string> airWarnings_;  // of the run's configuration, put ahead of its results' own
    bool paused_ = false;
    RunningClock clock_;
    std::atomic<bool> heldByPause_{false};
    std::atomic<int> releasedPoints_{0};

    mutable std::mutex liveMutex_;
    LiveCurves live_;
};

}  // namespace velmok::app
