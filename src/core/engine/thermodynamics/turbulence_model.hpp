#pragma once

namespace velmok::core::engine::thermodynamics::predictive {

// Two-equation (mean-flow and turbulent kinetic energy) in-cylinder turbulence.
class TurbulenceModel {
public:
    // Throws std::invalid_argument for a bore outside (0, 0.2] m or a stroke outside (0, 0.3] m.
    TurbulenceModel(double bore, double stroke, double productionConstant);

    // Sets the state at intake-valve closing; throws std::invalid_argument for rpm <= 0.
    void initialize(double rpm, double tumbleRatio);
    void reset();
    // Advances by stepDeg at speed rpm with volume V (m^3), dV/dt (m^3/s), T (K), p (Pa).
    void step(double stepDeg, double rpm, double volume, double dVdt, double temperature,
              double pressure);

    double meanKineticEnergy() const { return meanK_; }
    double turbulentKineticEnergy() const { return k_; }
    double intensity() const { return uPrime_; }
    double integralLength() const { return length_; }
    double taylorMicroscale() const { return taylor_; }
    double maxIntegralLength() const { return maxLength_; }

private:
    double bore_;
    double stroke_;
    double pistonArea_;
    double productionConstant_;
    double dissipationConstant_ = 1.0;
    double lengthConstant_ = 0.2;
    double initialTurbulenceRatio_ = 0.1;
    double maxLength_ = 0.01;
    double meanK_ = 0.0;
    double k_ = 0.0;
    double uPrime_ = 0.0;
    double length_ = 0.0;
    double taylor_ = 0.0;
};

}  // namespace velmok::core::engine::thermodynamics::predictive
