#pragma once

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

}  // namespace velmok::dyno
