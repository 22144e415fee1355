#include "app/simulation_run_controller.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "dyno/dyno_run_support.hpp"
#include "dyno/simulation_worker.hpp"
#include "platform/crash_report.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::app {

// Runs one dyno simulation at a time on a worker thread and hands its outcome back to the owning
// thread. start() sets up fresh shared state and launches the worker, which reports through
// onProgress() and onDataPoint(). These write the progress record under its own mutex and the live
// curves under liveMutex_. The owning thread polls or waits until join() turns the run into a
// RunOutcome, and only then can start() succeed again. Destruction during a run requests
// cancellation and blocks until the worker returns, because the worker's callbacks use this
// controller.
SimulationRunController::~SimulationRunController() {
    if (worker_.joinable()) {
        if (progress_) {
            progress_->cancelRequested.exchange(true);
        }
        worker_.join();
        std::cout << "Simulation thread cleaned up in destructor" << std::endl;
    }
}

bool SimulationRunController::start(const core::engine::EngineConfig& engine, const dyno::DynoConfig& config,
                                    std::filesystem::path configurationFolder) {
    // A worker that has finished but was not joined is still joinable, so its outcome must be
    // collected first; assigning over a joinable std::thread would terminate the program.
    if (worker_.joinable()) {
        std::cerr << "Simulation already running" << std::endl;
        return false;
    }
    progress_ = std::make_shared<dyno::SimulationProgress>();
    {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        progress_->startTime = std::chrono::steady_clock::now();
        clock_.reset(progress_->startTime, paused_);
        progress_->statusText = "Initializing simulation...";
    }
    // Set before the thread exists, so a pollFinished() straight after start() cannot take the new
    // run for a finished one and block in join().
    progress_->running.store(true);
    progress_->paused.store(paused_);
    releasedPoints_.store(0);
    {
        std::lock_guard<std::mutex> lock(liveMutex_);
        live_ = LiveCurves{};
        live_.rpm.reserve(1000);
        live_.power_hp.reserve(1000);
        live_.torque_lbft.reserve(1000);
    }
    std::cout << "Launching simulation worker thread..." << std::endl;
    results_ = std::make_shared<dyno::DynoResults>();
    airWarnings_ = config.airWarnings;
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        // Cleared before the launch: a leftover true would end the next timed wait at once, and
        // clearing it later could erase the new worker's signal.
        ended_ = false;
    }
    worker_ = std::thread([this, results = results_, engine = engine, config = config, progress = progress_,
                           folder = std::move(configurationFolder)]() mutable {
        // A stack overflow deep in the physics still reaches the crash report.
        const platform::ThreadCrashStack crashStack;
        dyno::runSimulationWorker(
            results, std::move(engine), std::move(config),
            [this](double percent, const std::string& text) { onProgress(percent, text); },
            [this](const dyno::DynoDataPoint& point) { onDataPoint(point); }, progress, std::move(folder));
        {
            // Taking the mutex keeps the change from falling between a waiter's test of ended_ and
            // its sleep, where the notification would be lost.
            std::lock_guard<std::mutex> lock(endMutex_);
            ended_ = true;
        }
        endSignal_.notify_all();
    });
    std::cout << "Worker thread launched successfully" << std::endl;
    return true;
}

void SimulationRunController::onProgress(double percent, const std::string& text) {
    auto progress = progress_;
    progress->progressPercent.exchange(percent);
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->statusText = text;
}

void SimulationRunController::onDataPoint(const dyno::DynoDataPoint& point) {
    auto progress = progress_;
    // Pausing works by not returning from this callback, which holds the worker here in 10 ms
    // steps. A cancel request ends the hold as well.
    while (progress->paused.load() && !progress->cancelRequested.load()) {
        int released = releasedPoints_.load();
        // Uses up one release per point: after two releaseOnePoint() calls two points pass and the
        // third is held. A failed exchange just tries again after the sleep.
        if (released > 0 && releasedPoints_.compare_exchange_weak(released, released - 1)) break;
        heldByPause_.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    heldByPause_.store(false);
    {
        std::lock_guard<std::mutex> lock(progress->mutex);
        progress->lastDataPoint = point;
        if (point.power_W > progress->livePeakPower_W) {
            progress->livePeakPower_W = point.power_W;
            progress->livePeakPowerRPM = point.rpm;
        }
        if (point.torque_Nm > progress->livePeakTorque_Nm) {
            progress->livePeakTorque_Nm = point.torque_Nm;
            progress->livePeakTorqueRPM = point.rpm;
        }
    }
    // Raised after lastDataPoint is stored but before the curves grow, so a reader may see a count
    // one ahead of the live curves.
    progress->dataPointCount.fetch_add(1);
    std::lock_guard<std::mutex> lock(liveMutex_);
    live_.rpm.push_back(point.rpm);
    live_.power_hp.push_back(point.power_W / utils::units::kWattsPerHorsepower);
    live_.torque_lbft.push_back(point.torque_Nm / utils::units::kNewtonMetersPerPoundFoot);
}

RunOutcome SimulationRunController::join() {
    worker_.join();
    RunOutcome outcome;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        failed = progress_->hasError;
        outcome.error = progress_->errorMessage;
    }
    outcome.succeeded = !failed;
    // All three conditions are needed: a run that fails for another reason after a cancel request
    // is still a failure, and one that completes despite the request is a success.
    outcome.cancelled = failed && progress_->cancelRequested.load() &&
                        outcome.error == std::string("Simulation failed: ") + dyno::detail::kCancelledMessage;
    if (outcome.succeeded) {
        outcome.results = std::move(*results_);
        auto& w = outcome.results.warnings;
        w.insert(w.begin(), airWarnings_.begin(), airWarnings_.end());
    }
    return outcome;
}

std::optional<RunOutcome> SimulationRunController::pollFinished() {
    if (!worker_.joinable() || progress_->running.load()) {
        return std::nullopt;
    }
    std::cout << "[Main Thread] Simulation complete, joining worker thread..." << std::endl;
    return join();
}

std::optional<RunOutcome> SimulationRunController::waitFinished() {
    if (!worker_.joinable()) {
        return std::nullopt;
    }
    return join();
}

std::optional<RunOutcome> SimulationRunController::waitFinishedFor(std::chrono::milliseconds timeout) {
    if (!worker_.joinable()) {
        return std::nullopt;
    }
    {
        // This scope releases endMutex_ before pollFinished() may join; the worker needs that
        // mutex to set ended_, so joining while holding it could deadlock.
        std::unique_lock<std::mutex> lock(endMutex_);
        endSignal_.wait_for(lock, timeout, [this] { return ended_; });
    }
    return pollFinished();
}

void RunningClock::reset(TimePoint now, bool paused) {
    pausedTotal_ = {};
    pausedSince_.reset();
    if (paused) pausedSince_ = now;
}

void RunningClock::pause(TimePoint now) {
    if (!pausedSince_) pausedSince_ = now;
}

void RunningClock::resume(TimePoint now) {
    if (!pausedSince_) return;
    pausedTotal_ += now - *pausedSince_;
    pausedSince_.reset();
}

double RunningClock::seconds(TimePoint start, TimePoint now) const {
    // During a pause the time stands still at the pause's start. Started at 0 s, paused at 10 and
    // resumed at 15, a run shows 10 s at 12 and 15 s at 20.
    const TimePoint until = pausedSince_ ? *pausedSince_ : now;
    return std::max(0.0, std::chrono::duration<double>(until - start - pausedTotal_).count());
}

double SimulationRunController::runningSeconds() const {
    if (!progress_) return 0.0;
    std::chrono::steady_clock::time_point start;
    {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        start = progress_->startTime;
    }
    return clock_.seconds(start, std::chrono::steady_clock::now());
}

// Also works before a run: start() picks up paused_, so the run begins held. The clock stops at
// once, while the worker goes on until its next data point.
void SimulationRunController::setPaused(bool paused) {
    paused_ = paused;
    if (paused) {
        clock_.pause(std::chrono::steady_clock::now());
    } else {
        clock_.resume(std::chrono::steady_clock::now());
    }
    if (progress_) {
        progress_->paused.exchange(paused);
    }
}

void SimulationRunController::cancel() {
    if (progress_) {
        progress_->cancelRequested.exchange(true);
        std::cout << "Simulation cancellation requested" << std::endl;
    }
}

LiveCurves SimulationRunController::liveCurvesSnapshot() const {
    std::lock_guard<std::mutex> lock(liveMutex_);
    return live_;
}

LiveCurves SimulationRunController::liveCurvesFrom(std::size_t first) const {
    std::lock_guard<std::mutex> lock(liveMutex_);
    LiveCurves tail;
    // Guards the iterator arithmetic below, which must not pass the end. A reader that has 40 of
    // 45 points gets the last 5; one that has them all gets empty curves.
    if (first >= live_.rpm.size()) return tail;
    const auto from = static_cast<std::ptrdiff_t>(first);
    tail.rpm.assign(live_.rpm.begin() + from, live_.rpm.end());
    tail.power_hp.assign(live_.power_hp.begin() + from, live_.power_hp.end());
    tail.torque_lbft.assign(live_.torque_lbft.begin() + from, live_.torque_lbft.end());
    return tail;
}

}  // namespace velmok::app
