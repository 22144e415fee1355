#include "dyno/exhaust_system_description.hpp"

#include "exhaust/exhaust_gas.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace velmok::dyno {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStandardPressure = 101325.0;
constexpr double kAirDensity = 1.184;  // kg/m³ of the delivered charge
constexpr double kCollectorMergeFactor = 0.5;

double circleArea(double diameter_m) { return kPi * (diameter_m / 2.0) * (diameter_m / 2.0); }

// Darcy friction loss of a smooth pipe (Blasius), turbulent flow assumed.
double pipeFrictionLoss(double massFlow, double rho, double mu, double diameter_m, double length_m) {
    const double velocity = massFlow / (rho * circleArea(diameter_m));
    const double reynolds = rho * velocity * diameter_m / mu;
    return 0.316 / std::pow(std::max(reynolds, 1000.0), 0.25) * (length_m / diameter_m) * rho * velocity *
           velocity / 2.0;
}

}  // namespace

void checkFiringOrder(const std::vector<std::int32_t>& order) {
    if (order.empty()) throw std::invalid_argument("Invalid firing order");
    const std::set<std::int32_t> distinct(order.begin(), order.end());
    if (distinct.size() != order.size() || *distinct.begin() != 1 ||
        *distinct.rbegin() != static_cast<std::int32_t>(order.size())) {
        throw std::invalid_argument("Invalid firing order");
    }
}

ExhaustSystemDescription buildExhaustSystemDescription(const core::engine::EngineConfig& engine, int cylinders,
                                                       double exhaustLift_mm) {
    ExhaustSystemDescription d;
    d.primary.length_mm = engine.getOptional<double>("exhaust.primary_length_mm").value_or(800.0);
    d.primary.diameter_mm = engine.getOptional<double>("exhaust.primary_diameter_mm").value_or(44.5);

    std::vector<std::int32_t> order;
    try {
        const std::vector<int> read = engine.get<std::vector<int>>("geometry.firing_order");
        order.assign(read.begin(), read.end());
    } catch (const std::exception&) {
        order.clear();
        for (int i = 1; i <= cylinders; ++i) order.push_back(i);
    }

    d.exhaustValveDiameter_mm = engine.getExhaustValveDiameter() * 1000.0;
    d.exhaustValveLift_mm = exhaustLift_mm;
    d.exhaustValveCd = 0.45;
    d.exhaustValvesPerCylinder = engine.getExhaustValvesPerCylinder();
    d.collector.collectorKind = 0;
    d.collector.diameter_mm = 76.0;
    d.collector.primariesPerCollector = cylinders <= 4 ? cylinders : cylinders / 2;
    d.restriction = exhaust::RestrictionConfig{};
    d.firingOrder = order;

    checkFiringOrder(d.firingOrder);
    // The negated comparison also refuses a dimension that is not a number.
    if (!(d.primary.diameter_mm > 0.0) || !(d.primary.length_mm > 0.0)) {
        throw std::invalid_argument("Primary tube dimensions must be positive");
    }
    return d;
}

ExhaustFlow exhaustFlowAt(double rpm, double bore_m, double stroke_m, int cylinders) {
    ExhaustFlow f;
    f.h = std::clamp(rpm / 7000.0, 0.0, 1.0);
    f.massFlow_kgps = kPi / 4.0 * bore_m * bore_m * stroke_m * cylinders * kAirDensity * rpm / 120.0 *
                      (0.8 + 0.1 * f.h - 0.05 * f.h * f.h);
    f.temperature_K = exhaustFlowTemperature(rpm);
    return f;
}

double exhaustFlowTemperature(double rpm) { return 850.0 + 0.02 * rpm; }

double exhaustBackPressure(const ExhaustSystemDescription& x, double bore_mm, double stroke_mm, int cylinders,
                           double rpm) {
    const ExhaustFlow flow = exhaustFlowAt(rpm, bore_mm / 1000.0, stroke_mm / 1000.0, cylinders);
    if (!(flow.massFlow_kgps > 0.0)) return 0.0;
    const double T = flow.temperature_K;
    const double n = static_cast<double>(std::max(cylinders, 1));
    // One cylinder's flow goes through its own primary; a collector gathers
    // the primaries that feed it and carries their flow on through its
    // restrictions and tailpipe.
    const double perCylinder = flow.massFlow_kgps / n;
    const int primaries = std::max(1, std::min(x.collector.primariesPerCollector, cylinders));
    const double perCollector = perCylinder * primaries;

    const double rho = kStandardPressure / (exhaust::gas::kGasConstant * T);
    const double mu = 3.5e-5 * std::sqrt(T / 300.0);
    const double dp = x.primary.diameter_mm / 1000.0;
    const double lp = x.primary.length_mm / 1000.0;
    const double primaryLoss = pipeFrictionLoss(perCylinder, rho, mu, dp, lp);

    const double collectorArea = circleArea(x.collector.diameter_mm / 1000.0);
    const double collectorVelocity = perCollector / (rho * collectorArea);
    const double ratio = std::max(collectorArea / (primaries * circleArea(dp)), 0.1);
    const double collectorLoss =
        kCollectorMergeFactor * std::max(0.0, 1.0 - 1.0 / ratio) * rho * collectorVelocity * collectorVelocity / 2.0;

    const double k = x.restriction.primaryLossCoefficient + x.restriction.secondaryLossCoefficient;
    const double restrictionLoss = k * perCollector * perCollector;
    const double tailpipeLoss = pipeFrictionLoss(perCollector, rho, mu, x.restriction.tailpipeDiameter_mm / 1000.0,
                                                 x.restriction.tailpipeLength_mm / 1000.0);
    return tailpipeLoss + restrictionLoss + collectorLoss + primaryLoss;
}

double exhaustPumpingLoss(const ExhaustSystemDescription& x, double bore_mm, double stroke_mm, int cylinders,
                          double rpm) {
    const double h = exhaustFlowAt(rpm, bore_mm / 1000.0, stroke_mm / 1000.0, cylinders).h;
    const double a = exhaustBackPressure(x, bore_mm, stroke_mm, cylinders, rpm);
    return std::max((1.0 - (0.15 - 0.05 * h)) * a * (1.0 + 0.3 * h * h), 0.0);
}

double overlapResidualFraction(double overlapResidual) {
    return std::clamp(kZeroOverlapResidualFraction + overlapResidual, 0.0, 0.25);
}

namespace {

exhaust::ExhaustTuningResult analyzeTuned(const TunedExhaustContext& c, double rpm) {
    const ExhaustFlow flow = exhaustFlowAt(rpm, c.bore_m, c.stroke_m, c.cylinders);
    return c.model->analyze(rpm, flow.massFlow_kgps, flow.temperature_K, c.cylinders, c.primary, c.collector,
                            c.restriction, c.firingOrder, c.tuning);
}

// The wave analysis simulates two engine cycles of the header, a few
// milliseconds of work, while its answer changes over hundreds of rpm (the
// pipe's resonances). A sweep asks at thousands of distinct speeds, so the
// analysis runs on a fixed speed grid and is interpolated linearly between
// grid speeds; the memo then holds each grid speed once for every run.
double analysedResidual(const TunedExhaustContext& c, double rpm) {
    if (!std::isfinite(rpm) || rpm <= 0.0) return analyzeTuned(c, rpm).residualFraction;
    const double lower = std::floor(rpm / kTunedAnalysisStep_rpm) * kTunedAnalysisStep_rpm;
    const double w = (rpm - lower) / kTunedAnalysisStep_rpm;
    const double a = analyzeTuned(c, lower).residualFraction;
    if (w <= 0.0) return a;
    const double b = analyzeTuned(c, lower + kTunedAnalysisStep_rpm).residualFraction;
    return a + w * (b - a);
}

}  // namespace

double tunedResidualFraction(const TunedExhaustContext& context, double overlapResidual, double rpm) {
    const double f = overlapResidualFraction(overlapResidual);
    return std::max(0.02, 0.1 * analysedResidual(context, rpm) + 0.9 * f);
}

double quarterWaveTunedSpeed(const ExhaustSystemDescription& exhaust, int cylinders) {
    const double length = exhaust.primary.length_mm;
    if (!(length > 0.0) || !std::isfinite(length)) return 0.0;
    const int primaries = std::max(1, std::min(exhaust.collector.primariesPerCollector, cylinders));
    // The gas warms with speed, so the speed is the fixed point of the
    // quarter-wave relation; the temperature moves it by a few per cent at
    // most, and each pass shrinks the error about twentyfold.
    double rpm = exhaust::ExhaustTuningModel::quarterWaveTunedRpm(primaries, length, exhaustFlowTemperature(0.0));
    for (int i = 0; i < 8; ++i) {
        rpm = exhaust::ExhaustTuningModel::quarterWaveTunedRpm(primaries, length, exhaustFlowTemperature(rpm));
    }
    return rpm;
}

}  // namespace velmok::dyno
