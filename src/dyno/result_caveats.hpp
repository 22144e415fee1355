#pragma once

#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_results.hpp"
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

// Settings the loader accepts but that no run can use as meant, read from the
// definition alone: a cam switch point outside idle to redline, a blower turned
// beyond what its rotors survive or so slowly it moves next to no air, a blower
// whose pressure ratio reaches the model's limit of 3 at the redline.
std::vector<std::string> definitionWarnings(const core::engine::EngineConfig& engine);

// One stretch of speeds (rpm) over which a condition held.
struct SpeedSpan {
    double lowRpm = 0.0;
    double highRpm = 0.0;
    bool operator==(const SpeedSpan&) const = default;
};

// The stretches over which a condition held, from the speeds where it held and
// those where it did not (in any order, repeats allowed). Two held speeds
// belong to one stretch unless a speed where it did not hold lies between them
// and they are more than one static-calculation step (100 rpm) apart: a
// condition that flickers within a step, as a controlled speed dithers about
// its edge, is one stretch.
std::vector<SpeedSpan> speedSpans(std::vector<double> held, std::vector<double> notHeld);

// The stretches in words: "from 1000 to 2000 rpm", "at 6000 rpm" for a single
// speed, several joined as "from 1000 to 2000 rpm and from 3000 to 3500 rpm"
// ("between" and "and" as `from` and `to` give "between 1000 and 2000 rpm").
std::string speedSpansText(const std::vector<SpeedSpan>& spans, const char* from = "from", const char* to = "to");

// Speeds at which a condition held, and its largest value with its speed.
struct RpmSpan {
    bool any = false;
    double lowRpm = 0.0;
    double highRpm = 0.0;
    double largest = 0.0;
    double largestAtRpm = 0.0;
    std::vector<double> heldAt;
    std::vector<double> notHeldAt;

    void note(double rpm, double value);
    // A queried speed at which the condition did not hold.
    void miss(double rpm) { notHeldAt.push_back(rpm); }
    std::vector<SpeedSpan> spans() const { return speedSpans(heldAt, notHeldAt); }
    // The stretches in words (see speedSpansText).
    std::string spansText() const { return speedSpansText(spans()); }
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
// example "Knock at the spark retard limit from 1000 to 2600 rpm: the knock model
// still predicts knock with 8.0° of retard, strongest at 1000 rpm (knock intensity
// 0.42); treat these points' figures as out of reach on this fuel."; empty when no
// point knocked at its limit.
std::optional<std::string> knockAtRetardLimitWarning(const KnockAtRetardLimitSpan& span);

// Where a run's turbocharger left what its calibration intends: no boost at
// any point, the ECU asking for less boost than the wastegate spring holds, the
// rotor held at its speed limit, and boost above its aim with the gate fully
// open (a gate too small).
struct TurboLimitSpans {
    RpmSpan boost;              // the compressor's boost (Pa), at every point
    RpmSpan targetBelowSpring;  // spring pressure less the ECU's target (Pa)
    RpmSpan atSpeedLimit;       // the rotor's speed (rpm)
    RpmSpan aboveAim;           // boost above the aim (Pa)
    RpmSpan atRatedFlow;        // a compressor without a map choked at its rating (kg/s corrected)
    double spring_Pa = 0.0;
    bool vanes = false;  // a variable-geometry turbine: its vanes, not a gate, hold the boost

    // Adds one operating point of the turbocharger described.
    void note(double rpm, const TurboReading& reading, std::optional<double> ecuTarget_Pa,
              const forced_induction::Turbocharger& tc);
};

// One caveat for each condition that occurred, for example "Turbocharger held
// at its speed limit of 190000 rpm from 5000 to 6000 rpm", or "Turbocharger
// builds no boost at any point of the run, from 1000 to 7000 rpm: ...".
std::vector<std::string> turboLimitCaveats(const TurboLimitSpans& spans);

// The caveat of a centrifugal supercharger choked at its rated flow (the span's
// values, m3/s of inlet air) at the boost it is rated at (Pa, 0: not known), for
// example "Supercharger at its rated flow of 700 cfm (rated at 10.0 psi) from
// 4600 to 6600 rpm: ..."; empty when it never was.
std::optional<std::string> blowerFlowLimitWarning(const RpmSpan& span, double ratedBoost_Pa);

// Where the ECU's overboost cut stopped the fuel: the speeds of the cut points,
// the highest gauge boost among them (kPa), the cut and resume pressures, and
// what held the boost above the cut where the run knows it.
struct OverboostSpan : RpmSpan {
    double cut_kPa = 0.0;
    double resume_kPa = 0.0;
    double springAboveCut_kPa = -1.0;  // the wastegate spring, when at or above the cut
    double targetAboveCut_kPa = -1.0;  // the highest ECU boost target at or above the cut
    bool noWastegate = false;          // a turbocharger with no gate that can open

    // One query of an engine whose ECU has a boost block: whether the overboost
    // cut acted, the charge pressure less the standard atmosphere it judged, the
    // cut and resume pressures (kPa), the ECU's boost target on the same scale
    // (Pa) and, for a turbocharger, how it stood.
    void record(double rpm, bool cut, double boostOverStandardAtmosphere_kPa, double cutAt_kPa,
                double resumeBelow_kPa, std::optional<double> ecuTarget_Pa, const TurboReading* reading,
                const forced_induction::Turbocharger* tc);
};

// "Overboost cut from 4400 to 4600 rpm: boost reached 152.3 kPa against the
// ECU's cut at 140.0 kPa (resuming below 120.0 kPa), so the fuel was cut there;
// the wastegate spring holds 172.4 kPa, above the cut"; empty when it never acted.
std::optional<std::string> overboostCutWarning(const OverboostSpan& span);

// "Spark base past best torque from 1000 to 2000 rpm: the knock retard raised torque by
// up to 3.1 %; a lower base timing would give more" where the knock retard raised the
// delivered (brake) torque over the timing asked for by more than
// kSparkPastBestShownGain_percent (`span` notes the gain in percent); empty when it never did.
inline constexpr double kSparkPastBestShownGain_percent = 0.1;
// The run's note where direct injection asked for more charge cooling than the
// fuel gives by evaporating: the cooling applied (the span's largest), the
// cooling asked for and where the vapour figures come from; empty when the
// cooling was never held.
std::optional<std::string> chargeCoolingLimitNote(const RpmSpan& span, double asked_K, const std::string& vapourSource);
// Where the fuel's data asked for more cooling than methanol's evaporation gives
// the same air (the floor no fuel passes): "Direct-injection charge cooling held
// at its floor from 2000 to 6000 rpm: ... at most 30.1 K was applied".
std::optional<std::string> chargeCoolingFloorNote(const RpmSpan& span);
std::optional<std::string> sparkPastBestTorqueWarning(const RpmSpan& span);
// "Exhaust pumping held at its floor from 5000 to 6000 rpm: ..." where the
// exhaust would have saved more than a perfect one (`span` notes by how much,
// Pa); empty when it never did.
std::optional<std::string> exhaustPumpingFloorNote(const RpmSpan& span);

// Why a point made no torque when its charge did not burn.
inline constexpr const char* kChargeDidNotBurn =
    "the charge did not burn (combustion never started, or released less than half the fuel's heat)";

// The points' speeds (rpm) that lie in the stretches where the charge did not burn.
std::vector<double> speedsWhereUnburned(const std::vector<double>& speeds, const RpmSpan& unburned);

// "No positive torque at 24 of 61 points, between 2300 and 4600 rpm: a fuel cut
// ..." for a run some of whose points have no positive torque; empty otherwise.
// Where `unburned` (the run's record of charges that did not burn) covers such
// points, the warning names that cause for them instead.
std::optional<std::string> pointsWithoutTorqueWarning(const std::vector<DynoDataPoint>& points,
                                                      const RpmSpan& unburned = {});

}  // namespace velmok::dyno
