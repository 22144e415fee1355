/*
 * Marks a run as failed, keeping only the latest message.
 */
#include "dyno/simulation_progress.hpp"

namespace velmok::dyno {

void SimulationProgress::setError(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    hasError = true;
    errorMessage = message;
    // Cleared last, since `running` is read without the lock.
    running.exchange(false);
}

}  // namespace velmok::dyno
