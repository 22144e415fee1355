#include "ui/panels/dashboard_limits.hpp"

#include "core/engine/config/engine_config.hpp"
#include "core/engine/ecu/ecu_config.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

namespace velmok::ui::panels {

namespace {

constexpr double kNmPerLbFt = 1.3558179;
constexpr double kWattsPerHp = 745.69987;
// A brake mean effective pressure above that of the most highly boosted
// production petrol and diesel engines (about 25 bar): torque = bmep * Vd /
// (4 pi) for a four-stroke, so a scale from it holds any such engine's run.
constexpr double kScaleBmepPa = 30.0e5;
// The caution band: the last twentieth below the redline, the last tenth of
// a power or torque scale.
constexpr double kRedlineCautionShare = 0.95;
constexpr double kScaleCautionShare = 0.9;
// Room above a previous run's peak, so the same engine's next run stays on the scale.
constexpr double kPreviousRunHeadroom = 1.25;
constexpr double kRpmStep = 500.0;
// The figures used when the engine states nothing to scale from.
const GaugeLimits kFallback[3] = {
    {8000.0f, 7000.0f, 7500.0f, true, "RPM above the dashboard's red-line threshold.", "red-line threshold"},
    {700.0f, 550.0f, 600.0f, true, "Power above the dashboard's alert threshold.", "alert threshold"},
    {750.0f, 650.0f, 700.0f, true, "Torque above the dashboard's alert threshold.", "alert threshold"},
};

std::string text(const char* format, double value) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Rounds up to a whole number of steps of a tenth of the value's decade
// (e.g. 352 -> 400, 1372 -> 1400).
double roundedUp(double v) {
    if (!(v > 0.0)) return v;
    const double step = std::pow(10.0, std::floor(std::log10(v))) / 10.0;
    return std::ceil(v / step - 1e-9) * step;
}

GaugeLimits scaleLimits(double top, const char* what, const char* unit, const char* from) {
    GaugeLimits g;
    g.maxValue = static_cast<float>(top);
    g.caution = static_cast<float>(kScaleCautionShare * top);
    g.critical = static_cast<float>(top);
    g.criticalText = std::string(what) + " off this engine's scale (" + text("%.0f ", top) + unit + ", " + from +
                     "): more than an engine of its size makes.";
    g.criticalName = "scale top";
    return g;
}

}  // namespace

std::array<GaugeLimits, 3> gaugeLimitsFor(const EngineGaugeFacts& facts) {
    std::array<GaugeLimits, 3> limits{kFallback[0], kFallback[1], kFallback[2]};
    const double redline = facts.redlineRpm;
    if (redline > 0.0) {
        GaugeLimits& rpm = limits[0];
        rpm.caution = static_cast<float>(kRedlineCautionShare * redline);
        if (facts.revLimiterRpm && *facts.revLimiterRpm > 0.0) {
            rpm.critical = static_cast<float>(*facts.revLimiterRpm);
            rpm.criticalAtThreshold = true;
            rpm.criticalText = text("RPM at or past this engine's rev limiter (%.0f rpm).", *facts.revLimiterRpm);
            rpm.criticalName = "rev limiter";
        } else {
            rpm.critical = static_cast<float>(redline);
            rpm.criticalAtThreshold = false;
            rpm.criticalText = text("RPM past this engine's redline (%.0f rpm).", redline);
            rpm.criticalName = "redline";
        }
        const double top = std::max(redline, static_cast<double>(rpm.critical));
        rpm.maxValue = static_cast<float>(kRpmStep * std::ceil(1.1 * top / kRpmStep));
    }
    if (facts.displacementLitres > 0.0 && redline > 0.0) {
        const double torqueNm = kScaleBmepPa * facts.displacementLitres * 1e-3 / (4.0 * std::numbers::pi);
        // No engine makes its peak torque at its redline: torque there bounds the power.
        const double powerW = torqueNm * redline * std::numbers::pi / 30.0;
        double lbFt = torqueNm / kNmPerLbFt;
        double hp = powerW / kWattsPerHp;
        const char* torqueFrom = "from its displacement";
        const char* powerFrom = "from its displacement";
        if (facts.previousPeakLbFt && kPreviousRunHeadroom * *facts.previousPeakLbFt > lbFt) {
            lbFt = kPreviousRunHeadroom * *facts.previousPeakLbFt;
            torqueFrom = "from its previous run";
        }
        if (facts.previousPeakHp && kPreviousRunHeadroom * *facts.previousPeakHp > hp) {
            hp = kPreviousRunHeadroom * *facts.previousPeakHp;
            powerFrom = "from its previous run";
        }
        limits[1] = scaleLimits(roundedUp(hp), "Power", "hp", powerFrom);
        limits[2] = scaleLimits(roundedUp(lbFt), "Torque", "lb-ft", torqueFrom);
    }
    return limits;
}

EngineGaugeFacts gaugeFactsOf(const core::engine::EngineConfig& engine) {
    EngineGaugeFacts facts;
    try {
        if (engine.has("operating_limits.redline_rpm")) {
            facts.redlineRpm = engine.getRedlineSpeed() / core::engine::EngineConfig::kRadPerSecPerRpm;
        }
    } catch (const std::exception&) {
        facts.redlineRpm = 0.0;
    }
    try {
        if (auto ecu = core::engine::ecu::parseECUConfig(engine.root()); ecu && ecu->rev_limiter) {
            facts.revLimiterRpm = ecu->rev_limiter->hard_cut_rpm;
        }
    } catch (const std::exception&) {
        facts.revLimiterRpm.reset();
    }
    try {
        const double bore = engine.getBore();
        const double stroke = engine.getStroke();
        const int cylinders = engine.getCylinderCount();
        if (bore > 0.0 && stroke > 0.0 && cylinders > 0) {
            facts.displacementLitres = std::numbers::pi / 4.0 * bore * bore * stroke * cylinders * 1e3;
        }
    } catch (const std::exception&) {
        facts.displacementLitres = 0.0;
    }
    return facts;
}

}  // namespace velmok::ui::panels
