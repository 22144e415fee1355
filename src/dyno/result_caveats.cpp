#include "dyno/result_caveats.hpp"

#include <algorithm>
#include <cstdio>

namespace velmok::dyno {

std::vector<std::string> resultCaveats(bool diesel) {
    if (diesel) {
        return {core::engine::kDieselIndicativeCaveat};
    }
    return {};
}

void KnockRetardSpan::note(double rpm, double retard_deg) {
    // The search's grid timings are sums of fractions of the retard range:
    // rounding leaves a clean base timing a hair away from itself.
    constexpr double kNoRetard_deg = 1e-6;
    if (!(retard_deg > kNoRetard_deg)) return;
    if (!any || retard_deg > largest_deg) {
        largest_deg = retard_deg;
        largestAtRpm = rpm;
    }
    lowRpm = any ? std::min(lowRpm, rpm) : rpm;
    highRpm = any ? std::max(highRpm, rpm) : rpm;
    any = true;
}

std::optional<std::string> knockRetardCaveat(const KnockRetardSpan& span) {
    if (!span.any) return std::nullopt;
    char text[160];
    std::snprintf(text, sizeof text, "Spark retarded for knock from %.0f to %.0f rpm, up to %.1f\xC2\xB0 at %.0f rpm",
                  span.lowRpm, span.highRpm, span.largest_deg, span.largestAtRpm);
    return std::string(text);
}

void KnockAtRetardLimitSpan::note(double rpm, double limit, double intensity) {
    if (!any || intensity > strongestIntensity) {
        strongestIntensity = intensity;
        strongestAtRpm = rpm;
    }
    lowRpm = any ? std::min(lowRpm, rpm) : rpm;
    highRpm = any ? std::max(highRpm, rpm) : rpm;
    limit_deg = any ? std::max(limit_deg, limit) : limit;
    any = true;
}

std::optional<std::string> knockAtRetardLimitWarning(const KnockAtRetardLimitSpan& span) {
    if (!span.any) return std::nullopt;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Knock at the spark retard limit from %.0f to %.0f rpm: still knocking with %.1f\xC2\xB0 of "
                  "retard, strongest at %.0f rpm (knock intensity %.2f). A real engine would knock there; "
                  "these figures are not reachable on this fuel.",
                  span.lowRpm, span.highRpm, span.limit_deg, span.strongestAtRpm, span.strongestIntensity);
    return std::string(text);
}

}  // namespace velmok::dyno
