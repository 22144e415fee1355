#pragma once

#include <functional>
#include <string>

#include "dyno/dyno_results.hpp"

namespace velmok::dyno {

// Progress report of a test: percent 0..100 and a status text.
using ProgressCallback = std::function<void(double percent, const std::string& text)>;
// Every recorded sample of a sweep or pull, in order.
using DataPointCallback = std::function<void(const DynoDataPoint& point)>;

}  // namespace velmok::dyno
