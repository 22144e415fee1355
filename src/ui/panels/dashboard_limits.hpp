#pragma once

// The dashboard's scales and alert thresholds for one engine, so that a
// caution or critical card means this engine is near or past its own limit
// rather than a fixed figure meant for some other engine.
#include <array>
#include <optional>
#include <string>

namespace velmok::core::engine {
class EngineConfig;
}

namespace velmok::ui::panels {

struct GaugeLimits {
    float maxValue = 0.0f;
    float caution = 0.0f;
    float critical = 0.0f;
    // Critical at the threshold itself, or only past it.
    bool criticalAtThreshold = true;
    std::string criticalText;
    // What the critical threshold is, as a finished run names it ("rev limiter").
    std::string criticalName = "alert threshold";
};

// What the limits are made from: the engine's speeds (0 when unknown), its
// swept volume and, when it ran before, that run's peaks.
struct EngineGaugeFacts {
    double redlineRpm = 0.0;
    std::optional<double> revLimiterRpm;  // the hard cut
    double displacementLitres = 0.0;
    std::optional<double> previousPeakHp;
    std::optional<double> previousPeakLbFt;
};

// RPM, power (hp) and torque (lb-ft), in the dashboard's order. The speed
// turns caution within a twentieth of the redline and critical at the rev
// limiter's cut, or past the redline when there is no limiter. Power and
// torque span what a cylinder volume this size can make, widened to the
// engine's previous run, and turn critical only off that scale.
std::array<GaugeLimits, 3> gaugeLimitsFor(const EngineGaugeFacts& facts);

// The facts of a loaded engine; fields it does not state stay unknown.
EngineGaugeFacts gaugeFactsOf(const core::engine::EngineConfig& engine);

}  // namespace velmok::ui::panels
