#pragma once

#include <string>

namespace velmok::core::engine::mechanical {

// Friction mean effective pressure as a constant, a share of the peak cylinder
// pressure (ring and bearing loading) and terms linear and quadratic in mean
// piston speed (hydrodynamic and pumping-like losses).
class ChenFlynnFrictionModel {
public:
    struct Coefficients {
        double A = 0.0;  // Pa
        double B = 0.0;  // per unit of peak cylinder pressure
        double C = 0.0;  // Pa per m/s of mean piston speed
        double D = 0.0;  // Pa per (m/s)^2
    };

    explicit ChenFlynnFrictionModel(const Coefficients& coefficients);

    const Coefficients& coefficients() const { return coefficients_; }

    // Throws std::invalid_argument "Invalid Chen-Flynn coefficients" when any
    // coefficient lies outside its accepted range.
    static void validateCoefficients(const Coefficients& coefficients);
    static Coefficients getTypicalCoefficients(const std::string& engineClass);
    static double calculateMechanicalEfficiency(double fmep, double imep);

    // FMEP = A + B p_max + C S + D S^2 (all in Pa).
    double calculateFmep(double peakPressure, double meanPistonSpeed) const;

private:
    Coefficients coefficients_;
};

}  // namespace velmok::core::engine::mechanical
