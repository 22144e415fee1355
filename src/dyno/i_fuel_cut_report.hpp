#pragma once

namespace velmok::dyno {

// Which of the ECU's fuel cuts, if any, ended a torque query with zero torque.
enum class FuelCut { None, RevLimiter, Overboost };

// Optional face of an engine source with an ECU: the fuel cut of its last
// torque query. A sweep or pull whose speed stops rising looks for it with a
// run-time type test, to say what held the engine back.
class IFuelCutReport {
public:
    virtual ~IFuelCutReport() = default;

    virtual FuelCut lastFuelCut() const = 0;
};

}  // namespace velmok::dyno
