#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmok::core::engine {

// Caveat copied into every result of a compression-ignition engine.
inline constexpr const char* kDieselIndicativeCaveat =
    "Diesel result: indicative only. The compression-ignition model is not validated against "
    "measured data (see docs/physics/limitations.md).";

}  // namespace velmok::core::engine

namespace velmok::dyno {

// The caveats every test copies into the warnings of its result.
std::vector<std::string> resultCaveats(bool diesel);

// Where a run's spark was held back for knock: the speeds of the first and
// last retarded operating points and the largest retard with its speed.
struct KnockRetardSpan {
    bool any = false;
    double lowRpm = 0.0;
    double highRpm = 0.0;
    double largest_deg = 0.0;
    double largestAtRpm = 0.0;

    // Adds one operating point; a retard of (about) zero adds nothing.
    void note(double rpm, double retard_deg);
};

// The result's one caveat about knock-limited running, for example "Spark
// retarded for knock from 1000 to 2600 rpm, up to 6.5° at 1000 rpm"; empty
// when the spark was never held back.
std::optional<std::string> knockRetardCaveat(const KnockRetardSpan& span);

}  // namespace velmok::dyno
