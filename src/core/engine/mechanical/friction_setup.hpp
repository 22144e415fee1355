#pragma once

#include <string>

#include "core/engine/mechanical/oil_grade_library.hpp"
#include "utils/config/config.hpp"

namespace velmok::core::engine::thermodynamics {

// Positive-displacement oil pump with a spring-loaded relief valve.
struct OilPumpSettings {
    double displacementCc = 12.0;          // cm^3 per pump revolution
    double driveRatio = 0.5;               // pump revolutions per crank revolution
    double mechanicalEfficiency = 0.85;
    double volumetricEfficiency0 = 0.92;   // at zero pressure
    double leakageCoeff = 2.5e-9;          // volumetric-efficiency loss per (Pa / Pa s)
    double reliefCrackPressure = 4.14e5;   // Pa
    double reliefFullOpenPressure = 5.52e5;// Pa
    double reliefFlowMax = 5e-4;           // m^3/s at full opening
    double systemResistance = 1.5e9;       // Pa s / m^3
};

// Friction, oil-viscosity, oil-temperature and oil-system settings of one engine,
// together with the oil thermal state the friction queries update.
struct FrictionSetup {
    bool detailedEnabled = false;
    bool oilThermalFeedback = false;
    bool crankAngleResolved = false;
    double vogelA = mechanical::OilGradeLibrary::defaultOil().A;  // Pa s
    double vogelB = mechanical::OilGradeLibrary::defaultOil().B;  // K
    double vogelC = mechanical::OilGradeLibrary::defaultOil().C;  // K
    double referenceOilTemp = 363.15;  // K
    // Viscosity (Pa s) the speed-dependent friction is calibrated at; 0: the
    // oil's own at referenceOilTemp.
    double referenceViscosity = 0.0;
    double viscosityExponent = 0.5;
    double oilMass = 4.0;              // kg
    double oilSpecificHeat = 2000.0;   // J/(kg K)
    double coolantTemp = 363.15;       // K
    // Crankcase and sump walls (W/K); the pumped oil's share of the cooling is
    // found from its flow (oilCoolingConductance).
    double oilToCoolantConductance = 50.0;
    double coolerConductance = 0.0;         // W/K without thermostat
    // Share of the engine's friction heat the oil carries: the piston assembly
    // makes about half of the friction (40-55 %, Richardson, ASME J. Eng. Gas
    // Turbines Power 122 (2000) 506) and sheds its heat into the liner and
    // coolant; bearings, valve train and pumps shed theirs into the oil.
    double frictionHeatShareToOil = 0.5;
    double ringPackWidth = 0.004;  // m
    double ringTension = 20.0;     // N
    bool oilSystemEnabled = false;
    std::string oilGrade;
    OilPumpSettings pumpFields;
    bool thermostatEnabled = false;
    double thermostatOpenTemp = 383.15;      // K
    double thermostatFullOpenTemp = 393.15;  // K
    double coolerMaxConductance = 100.0;     // W/K
    int drySump = 0;
    double windageCoeff = 2.3e-9;  // W / (rad/s)^3
    // Oil thermal state.
    double oilTemperature = 363.15;  // K
    double heatIntoOil = 0.0;        // W
    bool converged = false;
    bool oilTemperatureHeld = true;
    bool oilPumpModelOn = false;
    OilPumpSettings pump;  // copy used by the pump model
};

// Reads the "mechanical.detailed_friction." settings. Throws only where the
// document's typed reads throw.
FrictionSetup buildFrictionSetup(const utils::config::Config& config);

// Conductance (W/K) from the lumped oil at tOil (K) to the coolant at engine
// speed rpm: the crankcase and sump walls, the cooler its thermostat opens, and
// the oil the pump sends through the coolant-held block and head.
double oilCoolingConductance(const FrictionSetup& setup, double tOil, double rpm);

// Net heat flow into the lumped oil (W) at oil temperature tOil (K) with the
// whole engine's friction power (W) at speed rpm: its share of the friction heat
// in, out to the coolant through oilCoolingConductance.
double oilNetHeatFlow(const FrictionSetup& setup, double tOil, double engineFrictionPower, double rpm);

}  // namespace velmok::core::engine::thermodynamics
