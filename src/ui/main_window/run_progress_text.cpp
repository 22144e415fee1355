#include "ui/main_window/run_progress_text.hpp"

#include <cmath>

namespace velmok::ui::run_progress_text {

std::string percentOverlay(double percent) {
    if (!std::isfinite(percent)) percent = 0.0;
    return std::to_string(static_cast<long long>(percent)) + "%";
}

std::optional<double> remainingSeconds(double percent, double elapsedSeconds) {
    if (!(percent > 0.0 && percent < 100.0)) return std::nullopt;
    const double remaining = elapsedSeconds / (percent / 100.0) - elapsedSeconds;
    if (!(remaining > 0.0)) return std::nullopt;
    return remaining;
}

}  // namespace velmok::ui::run_progress_text
