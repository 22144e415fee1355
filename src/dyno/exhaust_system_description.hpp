#pragma once

#include "core/engine/config/engine_config.hpp"
#include "exhaust/exhaust_tuning_model.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmok::dyno {

// The engine's exhaust side: valves, primaries, collector, restrictions and
// tailpipe. Lengths and diameters in mm.
struct ExhaustSystemDescription {
    double exhaustValveDiameter_mm = 0.0;
    double exhaustValveLift_mm = 0.0;
    double exhaustValveCd = 0.45;
    int exhaustValvesPerCylinder = 1;
    // Curtain discharge coefficient of the exhaust valves against L/D.
    std::vector<double> exhaustCdLiftOverDiameter;
    std::vector<double> exhaustCd;
    exhaust::PrimaryTubeConfig primary;
    exhaust::CollectorConfig collector;
    exhaust::RestrictionConfig restriction;
    std::vector<std::int32_t> firingOrder;
};

// Reads "exhaust.primary_length_mm", "exhaust.primary_diameter_mm" and
// "geometry.firing_order" (1..cylinders when unreadable). Throws
// std::invalid_argument "Invalid firing order" (not a permutation of 1..its
// length) or "Primary tube dimensions must be positive".
ExhaustSystemDescription buildExhaustSystemDescription(const core::engine::EngineConfig& engine, int cylinders,
                                                       double exhaustLift_mm);

// Throws std::invalid_argument "Invalid firing order" unless the list is a
// permutation of 1..its length.
void checkFiringOrder(const std::vector<std::int32_t>& order);

// Exhaust flow of the whole engine at a speed: mass flow (kg/s) and gas
// temperature (K); h is the speed fraction of 7000 rpm within [0, 1].
struct ExhaustFlow {
    double massFlow_kgps = 0.0;
    double temperature_K = 0.0;
    double h = 0.0;
};
ExhaustFlow exhaustFlowAt(double rpm, double bore_m, double stroke_m, int cylinders);

// Exhaust gas temperature (K) of that flow estimate at a speed.
double exhaustFlowTemperature(double rpm);

// Mean pressure (Pa over the ambient) the exhaust pipes hold in the manifold
// at a speed. Each cylinder pushes its own flow through its own primary; the
// primaries of one collector share it and that collector's restrictions and
// tailpipe, so identical cylinders see the same loss however many of them the
// engine has.
double exhaustBackPressure(const ExhaustSystemDescription& exhaust, double bore_mm, double stroke_mm, int cylinders,
                           double rpm);

// Pumping mean effective pressure (Pa, never negative) of the exhaust pipes at
// a speed; the valves' own share comes from the exhaust valve process.
double exhaustPumpingLoss(const ExhaustSystemDescription& exhaust, double bore_mm, double stroke_mm, int cylinders,
                          double rpm);

// Residual fraction of lobes that just meet at the 0.050 in lift: the
// clearance's own residual, which the measured filling relations hold.
inline constexpr double kZeroOverlapResidualFraction = 0.06;
// Residual-gas fraction: that of no overlap plus what the overlap pushes back
// or less what it scavenges (the exhaust valve process's figure), within
// [0, 0.25].
double overlapResidualFraction(double overlapResidual);

// What the wave-tuned exhaust callbacks capture.
struct TunedExhaustContext {
    const exhaust::ExhaustTuningModel* model = nullptr;  // not owned
    exhaust::ExhaustTuningConfig tuning;
    exhaust::PrimaryTubeConfig primary;
    exhaust::CollectorConfig collector;
    exhaust::RestrictionConfig restriction;
    std::vector<std::int32_t> firingOrder;
    int cylinders = 1;
    double bore_m = 0.0;
    double stroke_m = 0.0;
};

// Spacing of the engine speeds at which the tuned callbacks run the wave
// analysis; between them its figures are interpolated linearly.
inline constexpr double kTunedAnalysisStep_rpm = 25.0;

// Residual fraction blending the analysis (10 %) with the overlap estimate
// (90 %), at least 0.02. The waves reach the run only here: the tuned header
// pays the same steady losses as the untuned one (exhaustPumpingLoss and the
// exhaust valve process), since the analysis' mean pressure is that of a
// lossless acoustic pipe, and its pressure at the valve over the overlap
// departs from its mean by a few kPa with no feature at the tuned speed.
double tunedResidualFraction(const TunedExhaustContext& context, double overlapResidual, double rpm);

// The speed (rpm) at which the primaries are a quarter wavelength long at
// their collector's pulse frequency, in exhaust gas of that speed's
// temperature (exhaustFlowTemperature); 0 without a positive primary length.
double quarterWaveTunedSpeed(const ExhaustSystemDescription& exhaust, int cylinders);

}  // namespace velmok::dyno
