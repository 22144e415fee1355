#pragma once

#include <array>

namespace velmok::core::engine::thermodynamics {

// State of one closed-cycle step handed to the enhanced heat-transfer correlations.
struct HeatTransferStepInput {
    double bore = 0.0;                    // m
    double reserved = 0.0;
    double pistonDistance = 0.0;          // m from top dead centre
    double pressure = 0.0;                // Pa
    double temperature = 0.0;             // K
    double volume = 0.0;                  // m^3
    double meanPistonSpeed = 0.0;         // m/s
    bool combusting = false;
    double sweptVolume = 0.0;             // m^3
    double ivcPressure = 0.0;             // Pa
    double ivcTemperature = 0.0;          // K
    double ivcVolume = 0.0;               // m^3
    double motoredPressure = 0.0;         // Pa
    double burnedZoneTemperature = 0.0;   // K, 0 for a single zone
    double unburnedZoneTemperature = 0.0; // K, 0 for a single zone
    double burnedFraction = 0.0;          // 0..1, 0 for a single zone
    // Share of the step (0..1) during which the charge burns: the combustion velocity term
    // is weighted by it, so the term does not switch on or off in whole steps.
    double combustionShare = 1.0;
};

// Correlation selection and constants of the enhanced gas-to-wall model.
struct EnhancedHeatTransferConfig {
    enum Model : unsigned { kWoschniBar = 0, kHohenberg = 1, kConvective = 2 };
    bool enabled = false;
    unsigned model = kWoschniBar;
    double coefficientC = 70.0;
    double headWallTemperature = 550.0;    // K
    double pistonWallTemperature = 600.0;  // K
    double linerWallTemperature = 475.0;   // K
    // Convective model: charge density from this pressure, Reynolds and Nusselt numbers
    // over this length and velocity (a typical passenger-car cylinder).
    double referencePressure = 101325.0;   // Pa
    double reserved = 0.0;
    double characteristicLength = 0.085;   // m
    double characteristicVelocity = 10.0;  // m/s
    double nusseltFactor = 0.49;
    double reynoldsExponent = 0.7;
    bool radiationEnabled = false;
    double radiationCoefficient = 4.3e-12; // W/(m^2 K^4)
};

// Heating of the fresh charge on its way through the intake port.
struct PortHeatTransferConfig {
    bool enabled = false;
    double length = 0.2;            // m
    double diameter = 0.04;         // m
    double wallTemperature = 340.0; // K
    double multiplier = 1.0;        // scales the transfer units
};

// One wall node: temperature carried from sample to sample, linked to the gas and to a sink.
struct WallNodeConfig {
    double initialTemperature = 500.0;  // K
    double heatCapacity = 50.0;         // J/K; the engine set-up gives each node its metal's
    double gasResistance = 0.01;        // K/W
    double sinkResistance = 0.005;      // K/W
};

struct ThermalNetworkConfig {
    bool enabled = false;
    double coolantTemperature = 363.15;  // K, sink of head and liner
    double oilTemperature = 373.15;      // K, sink of the piston
    WallNodeConfig head;
    WallNodeConfig piston;
    WallNodeConfig liner;
};

// Everything of the enhanced heat-transfer option, as it sits in the cycle settings.
struct EnhancedHeatTransferSettings {
    EnhancedHeatTransferConfig model;
    PortHeatTransferConfig port;
    ThermalNetworkConfig network;
};

// Heat flow from gas to head, piston and liner (W, positive into the wall).
std::array<double, 3> computeEnhancedHeatTransfer(const HeatTransferStepInput& input,
                                                  const EnhancedHeatTransferConfig& config);

// Charge temperature after the intake port (K), for trapped mass (kg) at speed (rpm).
double portHeatedChargeTemperature(double chargeTemperature, double trappedMass, double rpm,
                                   const PortHeatTransferConfig& port);

// Wall-node temperature after `seconds` with the mean gas temperature and the sink held:
// the node's heat capacity charged through its two resistances, solved exactly, so the
// answer does not depend on how the time is cut into steps. An infinite time gives the
// steady state. Limits: [300, upperLimit] K.
double updateWallNode(double nodeTemperature, double gasTemperature, double sinkTemperature,
                      const WallNodeConfig& node, double seconds, double upperLimit);

// Time constant (s) of a node: its heat capacity over the two conductances to gas and sink.
double wallNodeTimeConstant(const WallNodeConfig& node);

// Heat capacities (J/K) of one cylinder's head, piston and liner nodes from the metal each
// stands for (bore and swept volume of one cylinder, m and m^3).
void setWallHeatCapacities(ThermalNetworkConfig& network, double bore, double sweptVolume);

}  // namespace velmok::core::engine::thermodynamics
