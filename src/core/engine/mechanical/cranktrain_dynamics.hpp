#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/config/engine_config.hpp"

namespace velmok::core::engine {

struct CranktrainDynamicsConfig {
    bool enabled = false;
    double totalRotatingInertia = -1.0;  // kg m^2; -1 asks for an estimate
    double angularResolutionDeg = 1.0;
};

}  // namespace velmok::core::engine

namespace velmok::core::engine::mechanical {

// Piston motion of a slider-crank with crank radius r and rod length l.
class SliderCrankKinematics {
public:
    SliderCrankKinematics(double crankRadius, double rodLength);
    double crankRadius() const { return crankRadius_; }
    double rodLength() const { return rodLength_; }
    double rodRatio() const { return rodRatio_; }

private:
    double crankRadius_;
    double rodLength_;
    double rodRatio_;  // l / r
};

// Gas and inertia force set-up of one piston.
class ForceAnalysis {
public:
    ForceAnalysis(double pistonDiameter, double reciprocatingMass);
    double pistonDiameter() const { return pistonDiameter_; }
    double pistonArea() const { return pistonArea_; }
    double reciprocatingMass() const { return reciprocatingMass_; }

private:
    double pistonDiameter_;
    double pistonArea_;
    double reciprocatingMass_;
};

// The engine's crank train: firing phases, kinematics, reciprocating mass and
// the rotating inertia of crank train and flywheel.
class CranktrainDynamics {
public:
    enum Layout : std::int32_t { kSingle = 0, kInline = 1, kV = 2, kFlat = 3 };

    CranktrainDynamics(const EngineConfig& engine, const CranktrainDynamicsConfig& config);
    ~CranktrainDynamics();

    const CranktrainDynamicsConfig& config() const { return config_; }
    std::int32_t cylinderCount() const { return cylinders_; }
    const std::vector<std::int32_t>& firingOrder() const { return firingOrder_; }
    std::int32_t layout() const { return layout_; }
    double reciprocatingMass() const { return reciprocatingMass_; }
    // Crank degrees of each cylinder's firing after cylinder 1 (index = cylinder - 1).
    const std::vector<double>& firingPhases() const { return phases_; }
    double rotatingInertia() const { return inertia_; }
    const SliderCrankKinematics& kinematics() const { return *kinematics_; }
    const ForceAnalysis& forces() const { return *forces_; }

    // Lumped estimate of crank train plus flywheel inertia, kg m^2, limited to [0.05, 0.8].
    static double estimateInertia(double displacementLitres, int cylinders,
                                  double reciprocatingMass, double crankRadius);

private:
    CranktrainDynamicsConfig config_;
    std::int32_t cylinders_ = 1;
    std::vector<std::int32_t> firingOrder_;
    std::int32_t layout_ = kInline;
    double bore_ = 0.0;
    double stroke_ = 0.0;
    double crankRadius_ = 0.0;
    double rodLength_ = 0.0;
    double reciprocatingMass_ = 0.0;
    std::vector<double> phases_;
    double inertia_ = 0.0;
    std::unique_ptr<SliderCrankKinematics> kinematics_;
    std::unique_ptr<ForceAnalysis> forces_;
};

}  // namespace velmok::core::engine::mechanical
