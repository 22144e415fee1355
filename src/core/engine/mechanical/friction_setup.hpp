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
    double oilToCoolantConductance = 50.0;  // W/K
    double coolerConductance = 0.0;         // W/K without thermostat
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

// Net heat flow into the lumped oil (W) at oil temperature tOil (K) with the
// engine's friction power (W): its share of the friction heat in, out to the
// coolant and, with the oil system's thermostat, through the cooler it opens.
double oilNetHeatFlow(const FrictionSetup& setup, double tOil, double frictionPower);

}  // namespace velmok::core::engine::thermodynamics
