/*
 * Estimates the power taken by engine accessories at a given speed. The constructor tidies the
 * configuration once, limiting certain values and sorting the curves, and the const power methods
 * then rely on that. Each accessory first tries its measured curve through interpolateCurve; a
 * negative answer means there is no usable curve, and a formula takes over. The total adds the
 * separate figures.
 */
#include "core/engine/mechanical/accessory_load_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmok::core::engine::mechanical {
namespace {

double nonNegative(double v) { return v >= 0.0 ? v : 0.0; }  // NaN -> 0

// The stable sort keeps points of equal rpm in their given order. That matters at a step in the
// curve, where a lookup at exactly that rpm uses the first of them.
void sortCurve(std::vector<PowerCurvePoint>& curve) {
    std::stable_sort(curve.begin(), curve.end(),
                     [](const PowerCurvePoint& a, const PowerCurvePoint& b) { return a.rpm < b.rpm; });
}

}  // namespace

AccessoryLoadModel::AccessoryLoadModel(AccessoryConfig config) : config_(std::move(config)) {
    auto& c = config_;
    c.alternatorBasePower = nonNegative(c.alternatorBasePower);
    c.alternatorElectricalLoad = nonNegative(c.alternatorElectricalLoad);
    c.waterPumpCoefficient = nonNegative(c.waterPumpCoefficient);
    c.powerSteering.basePower = nonNegative(c.powerSteering.basePower);
    c.acPower = nonNegative(c.acPower);
    c.alternatorEfficiency = std::clamp(c.alternatorEfficiency, 0.01, 1.0);
    // std::clamp hands not-a-number back unchanged because its comparisons are false, so it needs
    // its own test. The efficiency is a divisor in alternatorPower.
    if (std::isnan(c.alternatorEfficiency)) c.alternatorEfficiency = 0.01;
    // The negated comparison also catches not-a-number; this value is the divisor in
    // acCompressorPower.
    if (!(c.acReferenceRpm > 1.0)) c.acReferenceRpm = 1.0;
    sortCurve(c.alternatorCurve);
    sortCurve(c.waterPumpCurve);
    sortCurve(c.powerSteering.powerCurve);
    sortCurve(c.acCurve);
    sortCurve(c.coolingFanCurve);
}

// Expects the curve sorted by rising rpm, as the constructor leaves it. Real results are held at
// zero or above, so -1 cannot be mistaken for a power.
double AccessoryLoadModel::interpolateCurve(const std::vector<PowerCurvePoint>& curve, double rpm) {
    if (curve.size() < 2) return -1.0;
    if (rpm <= curve.front().rpm) return nonNegative(curve.front().power);
    if (rpm >= curve.back().rpm) return nonNegative(curve.back().power);
    // Finds the first point at or above rpm; for a speed strictly between the ends it has a
    // predecessor. Between (1000, 200 W) and (3000, 600 W), 2500 rpm gives f = 0.75 and 500 W.
    const auto hi = std::lower_bound(
        curve.begin(), curve.end(), rpm,
        [](const PowerCurvePoint& p, double r) { return p.rpm < r; });
    const auto lo = hi - 1;
    const double span = hi->rpm - lo->rpm;
    const double f = span > 0.0 ? (rpm - lo->rpm) / span : 0.0;
    return nonNegative(lo->power + f * (hi->power - lo->power));
}

double AccessoryLoadModel::alternatorPower(double rpm) const {
    const double fromCurve = interpolateCurve(config_.alternatorCurve, rpm);
    if (fromCurve >= 0.0) return fromCurve;
    const auto& c = config_;
    // Dividing by the efficiency turns electrical load into shaft load. With the defaults at 3000
    // rpm this is 375 + 300 + 833 = about 1508 W.
    return c.alternatorDriveRatio * rpm * c.alternatorRpmCoefficient + c.alternatorBasePower +
           c.alternatorElectricalLoad / c.alternatorEfficiency;
}

double AccessoryLoadModel::waterPumpPower(double rpm) const {
    const double fromCurve = interpolateCurve(config_.waterPumpCurve, rpm);
    if (fromCurve >= 0.0) return fromCurve;
    const double n = config_.waterPumpDriveRatio * rpm;
    return config_.waterPumpCoefficient * n * n * n;
}

double AccessoryLoadModel::powerSteeringPower(double rpm) const {
    const auto& ps = config_.powerSteering;
    // Checked before the curve, so a switched-off or "none" steering system draws nothing even if
    // a curve is present.
    if (!ps.enabled || ps.type == "none") return 0.0;
    const double fromCurve = interpolateCurve(ps.powerCurve, rpm);
    if (fromCurve >= 0.0) return fromCurve;
    if (ps.type == "electric") return ps.basePower;
    return ps.rpmCoefficient * rpm + ps.basePower;
}

double AccessoryLoadModel::acCompressorPower(double rpm) const {
    const auto& c = config_;
    if (!c.acEnabled) return 0.0;
    const double fromCurve = interpolateCurve(c.acCurve, rpm);
    if (fromCurve >= 0.0) return fromCurve;
    // At the reference speed the ratio is 1 and the result is acPower itself. With the defaults
    // that happens at 2000 engine rpm, since 1.5 * 2000 = 3000.
    return c.acPower * std::pow(c.acDriveRatio * rpm / c.acReferenceRpm, c.acRpmExponent);
}

double AccessoryLoadModel::coolingFanPower(double rpm) const {
    const double fromCurve = interpolateCurve(config_.coolingFanCurve, rpm);
    if (fromCurve >= 0.0) return fromCurve;
    if (config_.coolingFanType == "electric") return config_.coolingFanPower;
    return config_.coolingFanCoefficient * rpm * rpm * rpm;
}

// The configuration's overall enabled flag is not consulted here; it is only reported through
// enabled().
double AccessoryLoadModel::totalPower(double rpm) const {
    return alternatorPower(rpm) + waterPumpPower(rpm) + powerSteeringPower(rpm) +
           acCompressorPower(rpm) + coolingFanPower(rpm);
}

}  // namespace velmok::core::engine::mechanical
