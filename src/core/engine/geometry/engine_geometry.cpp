/*
 * Computes cylinder volumes from slider-crank dimensions, both the full swept volume and the
 * volume above the piston at a given crank angle. Each function unwraps its quantities to plain
 * doubles, refuses unusable ones with a message naming the quantity, and only then does the
 * arithmetic. The functions share no state and can be called in any order.
 */
#include "core/engine/geometry/engine_geometry.hpp"

#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velmok::core::engine::thermodynamics {

namespace {

// Default stream formatting of a double (six significant digits).
std::string text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Written so that not-a-number and infinite values fail too.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

EngineGeometry::Volume EngineGeometry::calculateSweptVolume(Length bore, Length stroke) {
    if (!positive(bore.value())) {
        throw std::invalid_argument("calculateSweptVolume: bore must be positive, got " +
                                    text(bore.value()) + " m");
    }
    if (!positive(stroke.value())) {
        throw std::invalid_argument("calculateSweptVolume: stroke must be positive, got " +
                                    text(stroke.value()) + " m");
    }
    const double b = bore.value();
    return Volume(std::numbers::pi / 4.0 * b * b * stroke.value());
}

EngineGeometry::Volume EngineGeometry::calculateCylinderVolume(Angle crankAngle,
                                                               Volume clearanceVolume, Length bore,
                                                               Length stroke, Length rodLength) {
    if (!positive(bore.value())) {
        throw std::invalid_argument("calculateCylinderVolume: bore must be positive");
    }
    if (!positive(stroke.value())) {
        throw std::invalid_argument("calculateCylinderVolume: stroke must be positive");
    }
    const double vc = clearanceVolume.value();
    // Zero clearance is accepted, unlike a zero bore or stroke. The negated test, together with
    // isfinite, also refuses not-a-number.
    if (!(std::isfinite(vc) && vc >= 0.0)) {
        throw std::invalid_argument("calculateCylinderVolume: clearanceVolume must be non-negative");
    }
    const double a = stroke.value() / 2.0;
    const double l = rodLength.value();
    // A rod longer than the crank radius keeps l^2 - a^2 sin^2 above zero at every angle, so the
    // square root below stays real.
    if (!(std::isfinite(l) && l > a)) {
        throw std::invalid_argument("calculateCylinderVolume: rodLength (" + text(l) +
                                    " m) must be > stroke/2 (" + text(a) + " m)");
    }
    const double theta = crankAngle.value();
    if (!std::isfinite(theta)) {
        throw std::invalid_argument("calculateCylinderVolume: crankAngle must be finite, got " +
                                    text(theta) + " rad");
    }
    const double s = std::sin(theta);
    // Zero at angle 0 and the full stroke 2a at pi. With a = 0.04 m and l = 0.14 m, a quarter turn
    // gives 0.04 + 0.14 - 0.1342 = 0.0458 m, more than half the stroke because the rod leans.
    const double travel = a * (1.0 - std::cos(theta)) + l - std::sqrt(l * l - a * a * s * s);
    const double b = bore.value();
    return Volume(vc + std::numbers::pi / 4.0 * b * b * travel);
}

}  // namespace velmok::core::engine::thermodynamics
