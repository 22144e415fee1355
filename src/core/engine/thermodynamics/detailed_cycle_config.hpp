#pragma once

#include <array>

#include "core/engine/thermodynamics/blowby_model.hpp"
#include "core/engine/thermodynamics/enhanced_heat_transfer.hpp"

namespace velmok::core::engine::thermodynamics {

// Settings of the crank-angle-resolved cycle.
struct DetailedCycleConfig {
    double wiebeEfficiency = 5.0;       // Wiebe exponent factor a
    double wiebeFormFactor = 2.0;       // Wiebe shape exponent m
    double burnDuration = 50.0;         // crank degrees from ignition to nominal end
    double sparkTiming = 20.0;          // base timing, degrees before firing top dead centre
    bool heatTransferEnabled = true;
    std::array<double, 3> wallTemperatures{500.0, 550.0, 425.0};  // head, piston, liner (K)
    bool variableGamma = true;
    double combustionEfficiency = 0.94;
    double knockOctaneNumber = 91.0;
    double inductionTimeMultiplier = 1.0;
    double knockThreshold = 1.0;
    double maxSparkRetard = 15.0;       // degrees
    double unusedFactor = 1.0;
    bool knockEnabled = true;
    bool twoZoneModel = false;
    EnhancedHeatTransferSettings enhancedHeatTransfer;
    double egrFraction = 0.0;
    bool diesel = false;
    double dieselFullLoadPhi = 0.82;    // richest diesel mixture, at full load
    BlowbyConfig blowby;
};

}  // namespace velmok::core::engine::thermodynamics
