#include "core/engine/thermodynamics/turbulence_model.hpp"

#include "utils/physics/dry_air.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmok::core::engine::thermodynamics::predictive {

namespace {
constexpr double kPi = 3.14159265358979323846;
// 15 times a kinematic viscosity of the fresh charge (m^2/s): the Taylor-scale factor
// used before the first gas state of the cycle is known.
constexpr double kInitialTaylorFactor = 1.0042550972882385e-4;
// Turbulence intensity left by the intake flow at valve closing, per unit mean piston speed.
constexpr double kIntakeIntensityPerPistonSpeed = 0.5;
}  // namespace

TurbulenceModel::TurbulenceModel(double bore, double stroke, double productionConstant)
    : bore_(bore), stroke_(stroke), productionConstant_(productionConstant) {
    if (!(bore > 0.0 && bore <= 0.2)) {
        throw std::invalid_argument("TurbulenceModel: bore must be in (0, 0.2] m");
    }
    if (!(stroke > 0.0 && stroke <= 0.3)) {
        throw std::invalid_argument("TurbulenceModel: stroke must be in (0, 0.3] m");
    }
    pistonArea_ = kPi * bore * bore / 4.0;
}

void TurbulenceModel::initialize(double rpm, double tumbleRatio) {
    if (!(rpm > 0.0)) throw std::invalid_argument("TurbulenceModel: rpm must be positive");
    // Bottom-dead-centre volume assuming a compression ratio of 10.
    const double vd = stroke_ * pistonArea_;
    const double vBdc = vd * (1.0 + 1.0 / 9.0);
    maxLength_ = vBdc / pistonArea_;
    const double pistonSpeed = 2.0 * stroke_ * rpm / 60.0;
    const double u = pistonSpeed * tumbleRatio;
    meanK_ = 0.5 * u * u;
    // The intake jets leave the charge turbulent whatever the port's organised motion: an
    // isotropic intensity of half the mean piston speed at valve closing. Compression and
    // dissipation then carry it to top dead centre, so a head without tumble burns slower,
    // never not at all; tumble's own share comes on top through the decaying mean flow.
    const double intakeIntensity = kIntakeIntensityPerPistonSpeed * pistonSpeed;
    k_ = initialTurbulenceRatio_ * meanK_ + 1.5 * intakeIntensity * intakeIntensity;
    uPrime_ = std::sqrt(2.0 * k_ / 3.0);
    length_ = std::min(maxLength_, lengthConstant_ * std::cbrt(vBdc));
    taylor_ = (uPrime_ < 1e-6 || length_ < 1e-8) ? length_
                                                 : std::sqrt(kInitialTaylorFactor * length_ / uPrime_);
}

void TurbulenceModel::reset() {
    meanK_ = k_ = uPrime_ = length_ = taylor_ = 0.0;
}

void TurbulenceModel::step(double stepDeg, double rpm, double volume, double dVdt,
                           double temperature, double pressure) {
    const double dt = stepDeg / (6.0 * rpm);
    length_ = std::min(maxLength_, lengthConstant_ * std::cbrt(std::max(volume, 0.0)));
    meanK_ = std::max(meanK_, 0.0);
    k_ = std::max(k_, 1e-6);
    // Mean flow decays into turbulence over the time a vortex of half-bore size turns over.
    const double production = productionConstant_ * meanK_ / (0.5 * bore_ / std::sqrt(2.0 * meanK_ + 1e-10));
    const double dissipation = dissipationConstant_ * std::pow(k_, 1.5) / std::max(length_, 1e-12);
    const double compression = volume > 0.0 ? -(2.0 / 3.0) * dVdt / volume : 0.0;
    meanK_ = std::max(0.0, meanK_ + dt * (-production + compression * meanK_));
    k_ = std::max(1e-6, k_ + dt * (production - dissipation + compression * k_));
    uPrime_ = std::sqrt(2.0 * k_ / 3.0);

    const double t = std::max(200.0, temperature);
    const double mu = 1.716e-5 * std::pow(t / 273.15, 1.5) * 383.55 / (t + 110.4);  // Sutherland
    const double rho = std::max(1e4, pressure) / (utils::physics::dry_air::kGasConstant * t);
    taylor_ = (uPrime_ < 1e-6 || length_ < 1e-8) ? length_
                                                 : std::sqrt(15.0 * mu / rho * length_ / uPrime_);
}

}  // namespace velmok::core::engine::thermodynamics::predictive
