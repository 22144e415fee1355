#pragma once

#include <vector>

namespace velmok::core::engine::airpath {

// Valve lift against crank angle: a table the intake model integrates over the
// intake event. Angles in degrees (non-decreasing), lifts never negative.
class CamProfile {
public:
    // Copies and validates both vectors; throws std::invalid_argument.
    CamProfile(std::vector<double> angles, std::vector<double> lifts);

    // Lobe synthesised from duration D (deg, measured at the threshold lift),
    // maximum lift L (m), threshold t (m), centreline (deg) and seat extension
    // (deg): lift = L (1 - (a / h)^n)^2 with h = (D + seat) / 2 and n chosen so
    // the lift is exactly t at D / 2 from the centre. 361 points, 0..360 deg.
    static CamProfile fromParameters(double duration_deg, double maxLift_m, double thresholdLift_m,
                                     double centerline_deg, double seatExtension_deg);

    // Measured lobe (angles relative to the lobe centre, within [-180, 180])
    // placed at the centreline and scaled to the target lift when it is > 0.
    static CamProfile fromLobeTable(const std::vector<double>& tableAngles,
                                    const std::vector<double>& tableLifts, double centerline_deg,
                                    double targetMaxLift_m);

    const std::vector<double>& angles() const { return angles_; }
    const std::vector<double>& lifts() const { return lifts_; }

    // Clamped linear interpolation of the lift at an angle (first or last lift
    // outside the span).
    double liftAt(double angle_deg) const;

private:
    std::vector<double> angles_;
    std::vector<double> lifts_;
};

// Cam durations are stated at 0.050 in of lift; a lift curve whose span there
// is more than 2 deg from a stated duration describes another cam.
inline constexpr double kDurationLift_mm = 1.27;
inline constexpr double kDurationDisagreement_deg = 2.0;

// Where a lift table first rises to a lift and where it last falls to it
// (linear between points), in the table's angles; `found` is false when the
// lift is never reached. The span is the lobe's duration at that lift.
struct LiftEvent {
    double opening_deg = 0.0;
    double closing_deg = 0.0;
    bool found = false;
};
LiftEvent eventAtLift(const std::vector<double>& angles, const std::vector<double>& lifts, double lift);

}  // namespace velmok::core::engine::airpath
