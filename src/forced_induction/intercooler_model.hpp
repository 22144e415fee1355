#pragma once

namespace velmok::forced_induction {

// Charge-air cooler between compressor and engine: an effectiveness for the
// temperature and a quadratic pressure loss through its core.
struct IntercoolerModel {
    double effectiveness = 0.75;
    double pressureDropCoefficient = 100.0;
    double flowArea_m2 = 0.04;

    // Outlet temperature for a compressor outlet temperature T2 and ambient T.
    double outletTemperature(double compressorOutlet_K, double ambient_K) const;

    // Pressure after the core for charge pressure p (Pa), its temperature (K)
    // and air mass flow (kg/s); unchanged when there is nothing to lose.
    double pressureAfterCore(double pressure_Pa, double temperature_K, double massFlow_kgps) const;
};

}  // namespace velmok::forced_induction
