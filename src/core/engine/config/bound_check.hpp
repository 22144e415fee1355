#pragma once

// The loader's bound of one number: the key, the span and the refusal that
// names both with the value, shared by the engine rules.
#include "core/engine/config/engine_config.hpp"

#include <limits>
#include <optional>
#include <string>

namespace velmok::core::engine::rules {

// One key's physical span; outside it the key, the value and the span are named.
struct Bound {
    const char* key;
    double low;
    bool lowIncluded;
    double high;  // infinity: no upper bound
    bool highIncluded;
    const char* unit;  // appended to the numbers, with its leading space
    // Room past either end for a value converted between units on its way in.
    double slack = 0.0;
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

bool withinBound(const Bound& b, double v);

// The refused value as the stream writes it, or every digit it has where six
// would round it on to a value inside the bound (0.0099999999 is not 0.01).
std::string refusedText(const Bound& b, double v);

// "KEY must be at least LOW and at most HIGH (got V)": the one wording of a
// value outside its bound, wherever in the configuration it lies.
std::string boundRefusal(const Bound& b, double v);

// Throws the bound's refusal as a ConfigException when v lies outside.
void checkBound(const Bound& b, double v);

// The key's value when it is a number.
std::optional<double> numberOf(const EngineConfig& config, const char* key);

// The bound of a key that may be absent.
void requireBound(const EngineConfig& config, const Bound& b);

// A required number within [lo, hi]: missing or of another kind, the reader's own refusal.
void requireRange(const EngineConfig& config, const char* key, double lo, double hi, const char* unit = "");

// A computed figure with a fixed number of decimals ("%.*f").
std::string fixed(double v, int decimals);

}  // namespace velmok::core::engine::rules
