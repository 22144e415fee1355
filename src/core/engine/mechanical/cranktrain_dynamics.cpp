/*
 * Derives the fixed mechanical data of a crank train from the engine configuration. The
 * constructor runs in dependency order: settings are checked, geometry and masses are read, the
 * inertia is taken over or estimated from them, and firing phases are worked out. The kinematics
 * and force objects come last and apply their own checks to the dimensions. Nothing is recomputed
 * afterwards, so the accessors return what construction settled.
 */
#include "core/engine/mechanical/cranktrain_dynamics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "utils/text/number_text.hpp"

namespace velmok::core::engine::mechanical {
namespace {

using utils::sixDecimalText;

}  // namespace

SliderCrankKinematics::SliderCrankKinematics(double crankRadius, double rodLength)
    : crankRadius_(crankRadius), rodLength_(rodLength), rodRatio_(0.0) {
    if (!(crankRadius > 0.0)) {
        throw std::invalid_argument("SliderCrankKinematics: crank radius must be positive, got " +
                                    sixDecimalText(crankRadius));
    }
    if (!(rodLength > 0.0)) {
        throw std::invalid_argument("SliderCrankKinematics: rod length must be positive, got " +
                                    sixDecimalText(rodLength));
    }
    // Divided only after both lengths have passed their checks, so the divisor is above zero.
    rodRatio_ = rodLength / crankRadius;
}

ForceAnalysis::ForceAnalysis(double pistonDiameter, double reciprocatingMass)
    : pistonDiameter_(pistonDiameter), pistonArea_(0.0), reciprocatingMass_(reciprocatingMass) {
    if (!(pistonDiameter > 0.0)) {
        throw std::invalid_argument("ForceAnalysis: piston diameter must be positive, got " +
                                    sixDecimalText(pistonDiameter));
    }
    if (!(reciprocatingMass > 0.0)) {
        throw std::invalid_argument("ForceAnalysis: reciprocating mass must be positive, got " +
                                    sixDecimalText(reciprocatingMass));
    }
    pistonArea_ = std::numbers::pi * (pistonDiameter / 2.0) * (pistonDiameter / 2.0);
}

// Adds a part for displacement, a part for cylinder count and a part for reciprocating mass at the
// crank radius. For 2.0 litres, four cylinders, 0.6 kg and 0.043 m the sum is 0.090 + 0.104 +
// 0.001 = about 0.196 kg m^2. Only exactly six or at least eight cylinders get a reduced factor,
// so five and seven keep 1.0.
double CranktrainDynamics::estimateInertia(double displacementLitres, int cylinders,
                                           double reciprocatingMass, double crankRadius) {
    const double n = static_cast<double>(cylinders);
    // Longer crankshafts of six and eight cylinders use lighter flywheels per litre.
    double factor = 1.0;
    if (cylinders == 6) {
        factor = 0.8;
    } else if (cylinders >= 8) {
        factor = 0.6;
    }
    const double j = (0.025 * displacementLitres + 0.04 +
                      0.015 * n * std::pow(displacementLitres, 0.8) +
                      0.3 * reciprocatingMass * n * crankRadius * crankRadius) *
                     factor;
    // The limits apply after the cylinder factor, so they bound the final figure.
    return std::clamp(j, 0.05, 0.8);
}

CranktrainDynamics::CranktrainDynamics(const EngineConfig& engine,
                                       const CranktrainDynamicsConfig& config)
    : config_(config) {
    // Written as a negation so that not-a-number is refused with zero and negative steps; exactly
    // 10 degrees is accepted.
    if (!(config.angularResolutionDeg > 0.0) || config.angularResolutionDeg > 10.0) {
        throw std::invalid_argument("angular_resolution_deg must be (0, 10]");
    }
    if (config.totalRotatingInertia < -1.0 || config.totalRotatingInertia > 2.0) {
        throw std::invalid_argument("total_rotating_inertia_kgm2 must be [-1, 2] or -1 for auto");
    }

    cylinders_ = engine.getCylinderCount();
    for (int c : engine.getFiringOrder()) firingOrder_.push_back(c);
    const std::string layout = engine.getLayoutString();
    // The names are compared exactly, and anything unrecognised counts as inline.
    if (layout == "single") {
        layout_ = kSingle;
    } else if (layout == "v") {
        layout_ = kV;
    } else if (layout == "flat") {
        layout_ = kFlat;
    } else {
        layout_ = kInline;
    }

    bore_ = engine.getBore();
    stroke_ = engine.getStroke();
    crankRadius_ = stroke_ / 2.0;
    rodLength_ = engine.getConnectingRodLength();

    // Only part of the rod moves with the piston. By default a 0.4 kg piston and a 0.6 kg rod give
    // 0.4 + 0.6 * 2/3 = 0.8 kg.
    reciprocatingMass_ =
        engine.get<double>("mechanical.piston_mass_kg") +
        engine.get<double>("mechanical.connecting_rod_mass_kg") *
            engine.get<double>("mechanical.reciprocating_mass_fraction", 2.0 / 3.0);

    // Any accepted value that is not above zero asks for the estimate, including 0 and not just
    // -1.
    if (config.totalRotatingInertia > 0.0) {
        inertia_ = config.totalRotatingInertia;
    } else {
        // Dividing by 0.001 converts cubic metres to litres, which estimateInertia expects. Four
        // cylinders of 0.086 m bore and stroke give about 2.0.
        const double litres =
            std::numbers::pi / 4.0 * bore_ * bore_ * stroke_ * cylinders_ / 0.001;
        inertia_ = estimateInertia(litres, cylinders_, reciprocatingMass_, crankRadius_);
    }

    const int n = cylinders_;
    // A negative count would become a huge size when converted, so it is raised to zero first.
    phases_.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    // Must precede the search below, which indexes the firing order up to the cylinder count.
    if (static_cast<int>(firingOrder_.size()) != n) {
        throw std::invalid_argument("Firing order size must match cylinder count");
    }
    // With the lengths equal, finding every number from 1 to n proves that the order has no
    // duplicates: a repeated cylinder would leave another one missing and throw.
    for (int c = 1; c <= n; ++c) {
        int position = -1;
        for (int k = 0; k < n; ++k) {
            if (firingOrder_[static_cast<std::size_t>(k)] == c) position = k;
        }
        if (position < 0) {
            throw std::invalid_argument("Cylinder " + std::to_string(c) +
                                        " not found in firing order");
        }
        // Firings are evenly spaced over the 720 degree cycle and counted from the first entry of
        // the order. For 1-3-4-2 the step is 180, so cylinders 1 to 4 get 0, 540, 180 and 360.
        phases_[static_cast<std::size_t>(c - 1)] = 720.0 / n * position;
    }

    kinematics_ = std::make_unique<SliderCrankKinematics>(crankRadius_, rodLength_);
    forces_ = std::make_unique<ForceAnalysis>(bore_, reciprocatingMass_);
}

CranktrainDynamics::~CranktrainDynamics() = default;

}  // namespace velmok::core::engine::mechanical
