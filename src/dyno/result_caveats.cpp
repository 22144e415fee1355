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
    if (retard_deg > kNoRetard_deg) RpmSpan::note(rpm, retard_deg);
}

std::optional<std::string> knockRetardCaveat(const KnockRetardSpan& span) {
    if (!span.any) return std::nullopt;
    char text[160];
    std::snprintf(text, sizeof text, "Spark retarded for knock from %.0f to %.0f rpm, up to %.1f\xC2\xB0 at %.0f rpm",
                  span.lowRpm, span.highRpm, span.largest, span.largestAtRpm);
    return std::string(text);
}

void KnockAtRetardLimitSpan::note(double rpm, double limit, double intensity) {
    limit_deg = any ? std::max(limit_deg, limit) : limit;
    RpmSpan::note(rpm, intensity);
}

std::optional<std::string> knockAtRetardLimitWarning(const KnockAtRetardLimitSpan& span) {
    if (!span.any) return std::nullopt;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Knock at the spark retard limit from %.0f to %.0f rpm: still knocking with %.1f\xC2\xB0 of "
                  "retard, strongest at %.0f rpm (knock intensity %.2f). A real engine would knock there; "
                  "these figures are not reachable on this fuel.",
                  span.lowRpm, span.highRpm, span.limit_deg, span.largestAtRpm, span.largest);
    return std::string(text);
}

void RpmSpan::note(double rpm, double value) {
    if (!any || value > largest) {
        largest = value;
        largestAtRpm = rpm;
    }
    lowRpm = any ? std::min(lowRpm, rpm) : rpm;
    highRpm = any ? std::max(highRpm, rpm) : rpm;
    any = true;
}

void TurboLimitSpans::note(double rpm, const TurboReading& r, std::optional<double> ecuTarget_Pa,
                           const forced_induction::Turbocharger& tc) {
    // Boost the model counts as boost at all: smaller excesses are rounding.
    constexpr double kSmallestBoost_Pa = 100.0;
    spring_Pa = tc.wastegateSpring_Pa;
    if (r.aim_Pa >= 0.0 && ecuTarget_Pa && *ecuTarget_Pa < tc.wastegateSpring_Pa) {
        targetBelowSpring.note(rpm, tc.wastegateSpring_Pa - *ecuTarget_Pa);
    }
    if (r.shaftSpeed_rpm >= tc.maxSpeed_rpm * (1.0 - 1e-9)) {
        atSpeedLimit.note(rpm, r.shaftSpeed_rpm);
    }
    if (r.aim_Pa >= 0.0 && r.gatePosition >= 1.0 && r.boost_Pa - r.aim_Pa > kSmallestBoost_Pa) {
        aboveAim.note(rpm, r.boost_Pa - r.aim_Pa);
    }
}

std::vector<std::string> turboLimitCaveats(const TurboLimitSpans& s) {
    std::vector<std::string> caveats;
    char text[240];
    if (s.targetBelowSpring.any) {
        const RpmSpan& t = s.targetBelowSpring;
        std::snprintf(text, sizeof text,
                      "ECU boost target below the wastegate spring from %.0f to %.0f rpm, down to %.1f kPa at %.0f rpm "
                      "against the spring's %.1f kPa: the gate holds at least the spring's pressure",
                      t.lowRpm, t.highRpm, (s.spring_Pa - t.largest) / 1000.0, t.largestAtRpm, s.spring_Pa / 1000.0);
        caveats.emplace_back(text);
    }
    if (s.atSpeedLimit.any) {
        const RpmSpan& t = s.atSpeedLimit;
        std::snprintf(text, sizeof text, "Turbocharger held at its speed limit of %.0f rpm from %.0f to %.0f rpm",
                      t.largest, t.lowRpm, t.highRpm);
        caveats.emplace_back(text);
    }
    if (s.aboveAim.any) {
        const RpmSpan& t = s.aboveAim;
        std::snprintf(text, sizeof text,
                      "Boost above its target with the wastegate fully open from %.0f to %.0f rpm, up to %.1f kPa over "
                      "at %.0f rpm: the wastegate is too small to hold it",
                      t.lowRpm, t.highRpm, t.largest / 1000.0, t.largestAtRpm);
        caveats.emplace_back(text);
    }
    return caveats;
}

}  // namespace velmok::dyno
