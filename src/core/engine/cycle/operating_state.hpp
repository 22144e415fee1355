#pragma once

namespace velmok::core::engine {

// The air and the moment one torque query runs at, built once by whoever asks
// and handed down by value: the cycle, its pumping and filling figures and the
// exhaust valves all read the same charge, and nothing of one query lingers
// into the next. Absolute pressures in Pa, temperatures in K.
struct OperatingState {
    // The run's air: what the pipes discharge into and an unboosted engine breathes.
    double ambientPressure_Pa = 101325.0;
    double ambientTemperature_K = 298.15;
    // The intake manifold: a charger's delivery, or the run's air.
    double manifoldPressure_Pa = 101325.0;
    double manifoldTemperature_K = 298.15;
    // The charge the cylinder fills with: warmed by the port, cooled by fuel
    // evaporating in it.
    double chargeTemperature_K = 298.15;
    // The exhaust manifold where something other than the pipes sets it (a
    // turbine's inlet); 0 takes the pipes' back pressure over the ambient.
    double exhaustPressure_Pa = 0.0;
    // Simulated time (s) since the last timed query; negative when none was told.
    double elapsed_s = -1.0;
    // The engine settled at this point, whatever points came before.
    bool settled = false;
    // Also run the cycle at the spark timing asked for where the knock search
    // retarded it, to tell whether the retard gained torque.
    bool compareRetardWithBase = false;

    // The run's air throughout, unboosted and untimed.
    static OperatingState ambient(double pressure_Pa, double temperature_K) {
        OperatingState s;
        s.ambientPressure_Pa = s.manifoldPressure_Pa = pressure_Pa;
        s.ambientTemperature_K = s.manifoldTemperature_K = s.chargeTemperature_K = temperature_K;
        return s;
    }

    bool operator==(const OperatingState&) const = default;
};

}  // namespace velmok::core::engine
