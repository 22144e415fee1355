/*
 * Tests configuration numbers against a Bound and turns a failure into a ConfigException whose
 * text gives the limits and the value. The require functions read a key and pass it to checkBound,
 * which builds the message only once withinBound has failed.
 */
#include "core/engine/config/bound_check.hpp"

#include "utils/config/config.hpp"
#include "utils/text/number_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmok::core::engine::rules {

using utils::streamText;
using utils::config::ConfigException;

// Slack widens both ends, whether included or not; NaN fails both comparisons, so it is refused.
bool withinBound(const Bound& b, double v) {
    const bool aboveLow = b.lowIncluded ? v >= b.low - b.slack : v > b.low - b.slack;
    const bool belowHigh = b.highIncluded ? v <= b.high + b.slack : v < b.high + b.slack;
    return aboveLow && belowHigh;
}

// Rounding could make a refused value look allowed: if 1.0000001 against a maximum of 1 streams as
// "1", the exact text is given instead.
std::string refusedText(const Bound& b, double v) {
    const std::string text = streamText(v);
    if (std::isfinite(v) && withinBound(b, std::strtod(text.c_str(), nullptr))) return utils::exactText(v);
    return text;
}

std::string boundRefusal(const Bound& b, double v) {
    const std::string unit = b.unit;
    std::string span = (b.lowIncluded ? " must be at least " : " must be above ") + streamText(b.low) + unit;
    if (b.high < kUnbounded) span += (b.highIncluded ? " and at most " : " and below ") + streamText(b.high) + unit;
    return b.key + span + " (got " + refusedText(b, v) + unit + ")";
}

void checkBound(const Bound& b, double v) {
    if (!withinBound(b, v)) throw ConfigException(boundRefusal(b, v));
}

std::optional<double> numberOf(const EngineConfig& config, const char* key) {
    const auto* v = config.findKey(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// A key that is absent or not a number passes unchecked.
void requireBound(const EngineConfig& config, const Bound& b) {
    if (const auto v = numberOf(config, b.key)) checkBound(b, *v);
}

void requireRange(const EngineConfig& config, const char* key, double lo, double hi, const char* unit) {
    checkBound({key, lo, true, hi, true, unit}, config.get<double>(key));
}

// Text beyond 63 characters is cut off.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace velmok::core::engine::rules
