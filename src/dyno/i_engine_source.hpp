#pragma once

#include <string>
#include <vector>

namespace velmok::dyno {

// What the atmospheric corrections that treat compression ignition apart need
// to know of an engine.
struct EngineKind {
    bool compressionIgnition = false;
    bool turbocharged = false;
    double sweptVolume_L = 0.0;
};

// The torque source every dyno test drives. Calls come from one thread, in
// sample order; an implementation may keep state between calls, so the order
// of calls is part of the result.
class IEngineSource {
public:
    virtual ~IEngineSource() = default;

    // Brake torque of the whole engine (N·m) at a speed (rpm) and throttle
    // fraction. Not const: a source may advance run-time state per call.
    virtual double getTorqueAtRPM(double rpm, double throttle) = 0;

    // Brake torque of the engine settled at this speed alone, whatever earlier
    // calls left behind: switches as at the start of a run, state that moves
    // towards a target over time standing at it. A source without such state
    // answers as getTorqueAtRPM.
    virtual double getSettledTorqueAtRPM(double rpm, double throttle) { return getTorqueAtRPM(rpm, throttle); }

    // Simulated time (s) that passed since the last torque query, told before
    // the next one: state that moves with time (the oil's and the cylinder
    // walls' temperatures) moves by it there, from a warm engine at the first
    // query told a time. A source never told answers each query as one engine
    // cycle of running; one without such state ignores it.
    virtual void passTime(double seconds) { (void)seconds; }

    // Redline (rpm).
    virtual double getMaxRPM() const = 0;

    // Idle speed (rpm).
    virtual double getMinRPM() const = 0;

    // Knock probability of an operating point, normally 0..1.
    virtual double getKnockProbability(double rpm, double throttle) = 0;

    // The engine's kind, for the corrections; a source that does not say is a
    // spark-ignition engine.
    virtual EngineKind engineKind() const { return {}; }

    // Fuel the last torque query's engine cycle was delivered (mg, all cylinders;
    // 0 where it is not known or the fuel was cut), and its charge pressure over
    // the ambient air's.
    virtual double fuelPerCycleOfLastQuery_mg() const { return 0.0; }
    virtual double chargePressureRatioOfLastQuery() const { return 1.0; }

    // Texts every test copies, in order, into the warnings of its result.
    virtual std::vector<std::string> getResultCaveats() const = 0;
};

}  // namespace velmok::dyno
