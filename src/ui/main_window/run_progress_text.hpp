#pragma once

#include <optional>
#include <string>

// Texts of the live progress window, computed apart from drawing.
namespace velmok::ui::run_progress_text {

// The progress bar's overlay: the percent truncated to a whole number and
// "%" (42.9 gives "42%").
std::string percentOverlay(double percent);

// Seconds left when the run goes on at the pace it had so far; empty at 0 or
// 100 % and when the estimate is not positive.
std::optional<double> remainingSeconds(double percent, double elapsedSeconds);

}  // namespace velmok::ui::run_progress_text
