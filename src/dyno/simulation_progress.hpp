#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "dyno/dyno_results.hpp"

namespace velmok::dyno {

// The record through which a running simulation and the user interface talk.
// Atomics are read without the lock; every other member only under `mutex`,
// and nobody holds `mutex` while calling out or holding another lock.
struct SimulationProgress {
    std::atomic<double> progressPercent{0.0};
    std::atomic<bool> running{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> paused{false};
    std::atomic<std::uint64_t> dataPointCount{0};

    std::string statusText;
    DynoDataPoint lastDataPoint;
    double livePeakPower_W = 0.0;
    double livePeakTorque_Nm = 0.0;
    double livePeakPowerRPM = 0.0;
    double livePeakTorqueRPM = 0.0;
    std::chrono::steady_clock::time_point startTime{};
    std::string errorMessage;
    bool hasError = false;
    std::mutex mutex;

    // Records the failure and ends the run in one step under the lock, so a
    // reader that sees `running` false and then locks finds the error in place.
    void setError(const std::string& message);
};

}  // namespace velmok::dyno
