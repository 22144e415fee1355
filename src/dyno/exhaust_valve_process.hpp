#pragma once

#include <array>
#include <functional>
#include <vector>

#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/cycle/operating_state.hpp"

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
    // The normal exhaust's port: the exhaust table of the port the filling
    // relations stand for, whatever the engine's own head flows. Empty takes
    // the engine's table.
    std::vector<double> normalCdLiftOverDiameter;
    std::vector<double> normalCd;
};

// Exhaust-to-intake valve area of a normal head: the measured filling
// relations and the pumping estimate already hold the losses of such an
// exhaust, so the valve process counts only what departs from it.
inline constexpr double kNormalExhaustAreaRatio = 0.7;
// Intake valve heads typical of the bore (Heywood 1988, section 6.3.1): one
// intake valve in a wedge or bathtub chamber 0.43-0.46 of the bore, two in a
// four-valve pent roof 0.35-0.37 each; the middle of each range. The normal
// exhaust is sized on these, not on the engine's own intake valves, so the
// intake valves never move what the exhaust valves cost.
inline constexpr double kTypicalSingleIntakeValveOverBore = 0.445;
inline constexpr double kTypicalPairedIntakeValveOverBore = 0.36;
// Mean flow coefficient of a valve over its head's area through the lift
// period (Taylor's typical figure, Heywood 1988, section 6.3.3; the one the
// filling's speed scale stands for).
inline constexpr double kMeanValveFlowCoefficient = 0.35;

// What the exhaust valves do at one speed, measured from a normal exhaust.
struct ExhaustValveFigures {
    // Blowdown and exhaust-stroke pumping work per swept volume (Pa) over that
    // of the normal exhaust; negative for an exhaust that flows more than
    // normal.
    double pumpingLoss_Pa = 0.0;
    // The normal exhaust's own work per swept volume (Pa) over a perfect
    // exhaust's: the most a better exhaust can save.
    double normalPumpingLoss_Pa = 0.0;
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

// The exhaust valves' side of a query's state.
inline ExhaustOperatingPoint exhaustPointOf(const core::engine::OperatingState& s) {
    return {s.manifoldPressure_Pa, s.manifoldTemperature_K, s.ambientPressure_Pa, s.exhaustPressure_Pa};
}

// The exhaust event of the cams the valve train runs: choked blowdown from the
// valve's opening, the piston displacing the rest through the valve, and the
// exhaust the overlap lets back. The event answers how much more or less an
// exhaust loses than the normal one, as a share of the normal's loss; its
// absolute figures run several times a real engine's (a quasi-steady event
// against a steady manifold, on port tables low on the curtain), so the
// normal's loss is the piston's displacement through the normal valves at
// the typical mean flow coefficient. Worked out on a 25 rpm grid and on nodes of
// the manifolds' pressure and temperature ratio 1 % apart (memoised), and
// interpolated linearly between them, so it is continuous in speed and boost.
class ExhaustValveProcess {
public:
    // backPressure_Pa gives the exhaust manifold's mean pressure over the
    // ambient at a speed. The valve train is not owned.
    ExhaustValveProcess(ExhaustValveGeometry geometry, const core::engine::airpath::ValveTrainSystem* valveTrain,
                        std::function<double(double)> backPressure_Pa);

    // The figures at a speed with the manifold and exhaust of an operating point.
    ExhaustValveFigures at(double rpm, const ExhaustOperatingPoint& point) const;

    // The figures at one speed without the grids (what they interpolate).
    ExhaustValveFigures evaluate(double rpm, const ExhaustOperatingPoint& point) const;

private:
    // Absolute pressures (Pa) and temperatures (K) either side of the valves.
    struct Gas {
        double manifold_Pa = 0.0;
        double manifold_K = 0.0;
        double exhaust_Pa = 0.0;
        double exhaust_K = 0.0;
    };
    // A grid speed's overlap area beyond lobes that just meet, and the cams it
    // was worked out on: a cam that switches or moves since makes it stale.
    // The pipes' back pressure there, and the node position of the last
    // pressure ratio asked, ride along.
    struct CamEntry {
        long grid = -1;
        core::engine::airpath::EffectiveCamProfile cams;
        double swept = 0.0;
        double extraArea = 0.0;
        double back_Pa = 0.0;
        double lastY = -1.0;
        double lastU = 0.0;
    };
    // A grid speed's pumping figure over the exhaust pressure at one node of
    // the manifolds' pressure and temperature ratio, on those cams.
    struct PumpEntry {
        long grid = -1;
        long node = 0;
        core::engine::airpath::EffectiveCamProfile cams;
        double perPressure = 0.0;
        double normalPerPressure = 0.0;
    };
    Gas gasAt(double rpm, const ExhaustOperatingPoint& point) const;
    Gas gasAt(double rpm, double backPressure_Pa, const ExhaustOperatingPoint& point) const;
    static double overlapResidual(double rpm, double extraArea, double swept, const Gas& gas);
    ExhaustValveFigures gridFigures(long grid, const ExhaustOperatingPoint& point) const;

    ExhaustValveGeometry g_;
    // The normal exhaust's valve head (m), sized on the bore once.
    double normalValve_m_ = 0.0;
    const core::engine::airpath::ValveTrainSystem* valveTrain_;
    std::function<double(double)> backPressure_;
    mutable std::array<CamEntry, 512> camMemo_{};
    mutable std::array<PumpEntry, 1024> pumpMemo_{};
};

// The engine's exhaust pumping mean pressure (Pa): the pipes' loss plus the
// valves' difference from a normal exhaust. An exhaust that breathes better
// than normal takes it below zero, but never below the normal exhaust's own
// loss taken away: no exhaust saves more than a perfect one.
struct ExhaustPumping {
    double pmep_Pa = 0.0;
    // The floor held the figure: by how much (Pa) the sum fell below it.
    bool atFloor = false;
    double belowFloor_Pa = 0.0;
};
ExhaustPumping exhaustPumping(double pipes_Pa, const ExhaustValveFigures& valves);

}  // namespace velmok::dyno
