#pragma once

#include "forced_induction/intercooler_model.hpp"
#include "forced_induction/supercharger_model.hpp"
#include "forced_induction/turbine_model.hpp"
#include "forced_induction/turbocharger.hpp"

#include <optional>

namespace velmok::dyno {

// The operating point as the boost models see it (SI units, speeds in rpm).
struct BoostInputs {
    double rpm = 0.0;
    double throttle = 1.0;
    double ambientPressure_Pa = 101325.0;
    double ambientTemperature_K = 298.15;
    double volumetricEfficiency = 0.85;
    double displacement_m3 = 0.0;  // whole engine
    double stoichiometricAfr = 14.7;
    double exhaustTemperature_K = 0.0;
    bool fuelled = true;  // false while the fuel is cut: the exhaust is the air alone
    double idleRpm = 0.0;
    std::optional<double> ecuBoostTarget_Pa;  // boost over the ambient above
};

// What the boost hardware hands to the engine cycle.
struct ChargeState {
    double intakePressure_Pa = 0.0;
    double intakeTemperature_K = 0.0;
    double exhaustBackPressure_Pa = 0.0;  // 0 = none
    double driveTorque_Nm = 0.0;          // crank torque taken by a supercharger
};

// How the turbocharger stood at one operating point (for the run's warnings).
struct TurboReading {
    double aim_Pa = -1.0;  // gauge boost the wastegate aims at; negative: no gate that can open
    double boost_Pa = 0.0;  // the compressor's gauge boost
    double shaftSpeed_rpm = 0.0;
    double gatePosition = 0.0;  // 0 shut .. 1 fully open
    bool atRatedFlow = false;   // a compressor without a map choked at its rated flow
};

// Work counters for benchmarks.
struct BoostWorkCounters {
    long exhaustPressureSearches = 0;
    long nozzleFlowEvaluations = 0;
};

// The blower models' own limits, which the run's warnings about a definition
// judge it by: the pressure ratio every blower is held to, the least adiabatic
// efficiency the lobe and screw models take, and the pressure ratio an impeller
// without a map reaches at a rotor speed (rpm) before that hold.
inline constexpr double kBlowerPressureRatioLimit = 3.0;
inline constexpr double kLeastLobeBlowerEfficiency = 0.1;
double unmappedImpellerPressureRatio(double blowerRpm);

// Crank-driven blower at one operating point; stores its run-time fields.
ChargeState runSupercharger(forced_induction::SuperchargerModel& blower,
                            const forced_induction::IntercoolerModel* intercooler,
                            const BoostInputs& in);

// Boost at which turbine power balances compressor power, solved from scratch
// at every point (brake sweep, static calculation): where a rotor spooling up
// from rest in the transient model, held at this speed, comes to rest.
// Changes no turbocharger state.
// `nozzle` is the turbine model used for the back-pressure search.
ChargeState runSteadyTurboMatch(const forced_induction::Turbocharger& turbo,
                                const forced_induction::TurbineModel& nozzle,
                                const forced_induction::IntercoolerModel* intercooler,
                                const BoostInputs& in, BoostWorkCounters* counters = nullptr,
                                TurboReading* reading = nullptr);

// Integrates shaft speed, wastegate controller and vanes over `step_s`
// (inertia pull), carrying the state to the next query.
ChargeState runTransientTurbo(forced_induction::Turbocharger& turbo,
                              const forced_induction::TurbineModel& nozzle,
                              const forced_induction::IntercoolerModel* intercooler,
                              const BoostInputs& in, double step_s,
                              BoostWorkCounters* counters = nullptr, TurboReading* reading = nullptr);

// Exhaust pressure upstream of the turbine nozzle described by `nozzle` that
// passes `massFlow_kgps`.
double exhaustPressureThroughNozzle(const forced_induction::TurbineModel& nozzle, double massFlow_kgps,
                                    double exhaustTemperature_K, double ambientPressure_Pa,
                                    BoostWorkCounters* counters = nullptr);

}  // namespace velmok::dyno
