#pragma once

#include "dyno/forced_induction_runtime.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmok::core::engine {

// Caveat copied into every result of a compression-ignition engine.
inline constexpr const char* kDieselIndicativeCaveat =
    "Diesel result: indicative only. The compression-ignition model is not validated against "
    "measured data (see docs/physics/limitations.md).";

}  // namespace velmok::core::engine

namespace velmok::dyno {

// The caveats every test copies into the warnings of its result.
std::vector<std::string> resultCaveats(bool diesel);

// Speeds at which a condition held, and its largest value with its speed.
struct RpmSpan {
    bool any = false;
    double lowRpm = 0.0;
    double highRpm = 0.0;
    double largest = 0.0;
    double largestAtRpm = 0.0;

    void note(double rpm, double value);
};

// Where a run's spark was held back for knock: the speeds of the first and
// last retarded operating points and the largest retard (degrees) with its speed.
struct KnockRetardSpan : RpmSpan {
    // Adds one operating point; a retard of (about) zero adds nothing.
    void note(double rpm, double retard_deg);
};

// The result's one caveat about knock-limited running, for example "Spark
// retarded for knock from 1000 to 2600 rpm, up to 6.5° at 1000 rpm"; empty
// when the spark was never held back.
std::optional<std::string> knockRetardCaveat(const KnockRetardSpan& span);

// Where a run's spark search found knock even at its most retarded timing: the
// speeds of the first and last such operating points, the strongest knock (the
// knock intensity of the cycle) with its speed, and the retard limit.
struct KnockAtRetardLimitSpan : RpmSpan {
    double limit_deg = 0.0;  // the largest retard limit met

    // Adds one operating point that knocked at its retard limit.
    void note(double rpm, double limit_deg, double intensity);
};

// The result's warning that the spark could not be held back far enough, for
// example "Knock at the spark retard limit from 1000 to 2600 rpm: still knocking
// with 8.0° of retard, strongest at 1000 rpm (knock intensity 0.42). A real
// engine would knock there; these figures are not reachable on this fuel."; empty
// when no point knocked at its limit.
std::optional<std::string> knockAtRetardLimitWarning(const KnockAtRetardLimitSpan& span);

// Where a run's turbocharger left what its calibration intends: the ECU asking
// for less boost than the wastegate spring holds, the rotor held at its speed
// limit, and boost above its aim with the gate fully open (a gate too small).
struct TurboLimitSpans {
    RpmSpan targetBelowSpring;  // spring pressure less the ECU's target (Pa)
    RpmSpan atSpeedLimit;       // the rotor's speed (rpm)
    RpmSpan aboveAim;           // boost above the aim (Pa)
    double spring_Pa = 0.0;

    // Adds one operating point of the turbocharger described.
    void note(double rpm, const TurboReading& reading, std::optional<double> ecuTarget_Pa,
              const forced_induction::Turbocharger& tc);
};

// One caveat for each condition that occurred, for example "Turbocharger held
// at its speed limit of 190000 rpm from 5000 to 6000 rpm".
std::vector<std::string> turboLimitCaveats(const TurboLimitSpans& spans);

}  // namespace velmok::dyno
