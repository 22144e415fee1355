#pragma once

namespace velmok::dyno {

// Compressible flow of exhaust gas (gamma 1.33, R 300 J/(kg K)) through the
// turbine nozzle, seen as one orifice of effective area `effectiveArea_m2`.
// Returns kg/s; 0 when there is no forward pressure drop.
double turbineNozzleFlow(double upstreamPressure_Pa, double exhaustTemperature_K,
                         double ambientPressure_Pa, double effectiveArea_m2);

// Effective nozzle area of a turbine housing from its A/R, wheel diameter,
// trim and discharge coefficient.
double turbineNozzleArea(double arRatio, double wheelDiameter_m, double trim,
                         double dischargeCoefficient);

// Upstream pressure at which the nozzle passes `massFlow_kgps`: at most eight
// Newton steps with a numerical derivative, starting at 1.5 x ambient and never
// below 1.01 x ambient. The last estimate is returned when the flow cannot be met.
// `flowEvaluations`, when given, is increased by the number of nozzle-flow evaluations.
double searchExhaustPressure(double massFlow_kgps, double exhaustTemperature_K,
                             double ambientPressure_Pa, double effectiveArea_m2,
                             long* flowEvaluations = nullptr);

}  // namespace velmok::dyno
