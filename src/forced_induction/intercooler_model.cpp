/*
 * Computes the charge air's temperature and pressure after the cooler from its effectiveness and a
 * loss quadratic in mass flow.
 */
#include "forced_induction/intercooler_model.hpp"
#include "utils/physics/dry_air.hpp"

namespace velmok::forced_induction {

namespace {
constexpr double kAirGasConstant = utils::physics::dry_air::kGasConstant;
}

double IntercoolerModel::outletTemperature(double t2, double tAmb) const {
    // With effectiveness 0.75, air at 400 K and ambient at 300 K leave 0.25 * 100 + 300 = 325 K.
    return (1.0 - effectiveness) * (t2 - tAmb) + tAmb;
}

double IntercoolerModel::pressureAfterCore(double p, double t, double m) const {
    if (m <= 0.0 || flowArea_m2 <= 0.0 || t <= 0.0) {
        return p;
    }
    const double rho = p / (kAirGasConstant * t);
    if (rho <= 0.0) {
        return p;
    }
    return p - pressureDropCoefficient * m * m / (rho * flowArea_m2 * flowArea_m2);
}

}  // namespace velmok::forced_induction
