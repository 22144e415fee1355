#pragma once

#include <array>
#include <functional>
#include <vector>

#include "core/engine/airpath/valve_train_system.hpp"

namespace velmok::dyno {

// One cylinder's crank train and valves as the exhaust process sees them.
// Lengths in m; the discharge coefficient is on the curtain area, against L/D.
struct ExhaustValveGeometry {
    double bore_m = 0.0;
    double stroke_m = 0.0;
    double rodLength_m = 0.0;
    double compressionRatio = 0.0;
    double exhaustValveDiameter_m = 0.0;
    int exhaustValves = 1;
    double intakeValveDiameter_m = 0.0;
    int intakeValves = 1;
    std::vector<double> cdLiftOverDiameter;
    std::vector<double> cd;
};

// Exhaust-to-intake valve area of a normal head: the measured filling
// relations and the pumping estimate already hold the losses of such an
// exhaust, so the valve process counts only what departs from it.
inline constexpr double kNormalExhaustAreaRatio = 0.7;

// What the exhaust valves do at one speed, measured from a normal exhaust.
struct ExhaustValveFigures {
    // Blowdown and exhaust-stroke pumping work per swept volume (Pa) over that
    // of normal exhaust valves on a lobe mirroring the intake's; negative for
    // an exhaust that flows more than normal.
    double pumpingLoss_Pa = 0.0;
    // Residual fraction the overlap adds over lobes that just meet at the
    // 0.050 in lift: positive where the exhaust stands above the manifold and
    // pushes back, negative where the manifold stands above the exhaust and
    // the fresh charge blowing through scavenges the clearance's residual.
    double overlapResidual = 0.0;
};

// The gas either side of the valves at an operating point (absolute Pa, K).
struct ExhaustOperatingPoint {
    // The intake manifold: a charger's delivery, or the run's air.
    double manifoldPressure_Pa = 101325.0;
    double manifoldTemperature_K = 298.15;
    // The air the pipes discharge into.
    double ambientPressure_Pa = 101325.0;
    // The exhaust manifold where something other than the pipes sets it (a
    // turbine's inlet); 0 takes the ambient plus the pipes' back pressure.
    double exhaustPressure_Pa = 0.0;

    bool operator==(const ExhaustOperatingPoint&) const = default;
};

// The exhaust event of the cams the valve train runs: choked blowdown from the
// valve's opening, the piston displacing the rest through the valve, and the
// exhaust the overlap lets back. Worked out on a 25 rpm grid (memoised) and
// interpolated linearly between grid speeds, so it is continuous in speed.
class ExhaustValveProcess {
public:
    // backPressure_Pa gives the exhaust manifold's mean pressure over the
    // ambient at a speed; overlapWave_Pa, where given, how far the pipes'
    // waves lift (or, negative, draw down) the pressure at the exhaust valve
    // during the overlap against that mean. The valve train is not owned.
    ExhaustValveProcess(ExhaustValveGeometry geometry, const core::engine::airpath::ValveTrainSystem* valveTrain,
                        std::function<double(double)> backPressure_Pa,
                        std::function<double(double)> overlapWave_Pa = {});

    // The manifold and exhaust the figures that follow are worked out for;
    // the standard atmosphere until set.
    void setOperatingPoint(const ExhaustOperatingPoint& point) { point_ = point; }
    const ExhaustOperatingPoint& operatingPoint() const { return point_; }

    ExhaustValveFigures at(double rpm) const;

    // The figures at one speed without the grid (what the grid interpolates).
    ExhaustValveFigures evaluate(double rpm) const;

private:
    // A grid speed's figures and the cams and gas they were worked out on: a
    // cam that switches or moves since, or another boost, makes them stale.
    struct Entry {
        long grid = -1;
        core::engine::airpath::EffectiveCamProfile cams;
        ExhaustOperatingPoint point;
        ExhaustValveFigures figures;
    };
    ExhaustValveFigures gridFigures(long grid) const;
    ExhaustValveFigures evaluate(double rpm, const core::engine::airpath::EffectiveCamProfile& cams) const;

    ExhaustValveGeometry g_;
    const core::engine::airpath::ValveTrainSystem* valveTrain_;
    std::function<double(double)> backPressure_;
    std::function<double(double)> overlapWave_;
    ExhaustOperatingPoint point_;
    mutable std::array<Entry, 512> memo_{};
};

}  // namespace velmok::dyno
