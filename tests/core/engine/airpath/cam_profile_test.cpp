/*
 * Checks lift tables over 0 to 360 degrees, whether given directly, generated from a duration and
 * peak lift, or built by placing a measured lobe at a centreline. Lift is read back by angle, with
 * the lobe wrapping across the 0/360 seam, and bad input must throw with an exact message. The
 * closing test goes the other way, from a table to the angles where it crosses a given lift, and
 * feeds a generated lobe through that search to recover its duration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/engine/airpath/cam_profile.hpp"
#include "fixtures/thrown_message.hpp"

using velmok::core::engine::airpath::CamProfile;

namespace {

constexpr auto messageOf = velmok::testing::thrownMessage<std::invalid_argument>;

}  // namespace

TEST(CamProfileTest, SynthesisedLobeIsSymmetricPeaksAtCentrelineAndMeetsThresholdAtHalfDuration) {
    struct Case {
        double duration, lift, centre;
    };
    // Lifts are in metres, matching the 0.00127 threshold, which is 0.050 in. The last case fills
    // the whole circle, so the threshold check below skips it.
    for (const Case c : {Case{240.0, 0.011, 110.0}, Case{280.0, 0.013, 180.0}, Case{200.0, 0.008, 95.0},
                         Case{360.0, 0.010, 180.0}}) {
        SCOPED_TRACE(c.duration);
        const auto p = CamProfile::fromParameters(c.duration, c.lift, 0.00127, c.centre, 40.0);
        // One entry per whole degree, with both 0 and 360 stored, so a degree can be used directly
        // as an index.
        ASSERT_EQ(p.angles().size(), 361u);
        EXPECT_DOUBLE_EQ(p.angles().front(), 0.0);
        EXPECT_DOUBLE_EQ(p.angles().back(), 360.0);
        EXPECT_NEAR(p.liftAt(c.centre), c.lift, 1e-12);
        // Compares points d degrees either side of the centre. Adding 360 before fmod keeps the
        // argument positive: centre 95 with d = 176 gives -81, which becomes 279.
        for (double d = 1.0; d < 180.0; d += 7.0)
            EXPECT_NEAR(p.liftAt(std::fmod(c.centre + d + 360.0, 360.0)),
                        p.liftAt(std::fmod(c.centre - d + 360.0, 360.0)), 1e-12);
        // Duration is measured at the 0.050 in threshold lift.
        if (c.duration < 360.0) {
            const double half = c.duration / 2.0;
            // A whole-degree half duration puts the flank on a table entry, so interpolation adds
            // no error: centre 110 with half 120 reads entry 230. Only the closing flank is read,
            // as the symmetry loop ties the opening one to it.
            if (std::fmod(half, 1.0) == 0.0) {
                EXPECT_NEAR(p.liftAt(c.centre + half), 0.00127, 1e-9);
            }
        }
        // Nothing beyond the seat, (D + 40) / 2 from the centre.
        const double seat = (c.duration + 40.0) / 2.0;
        for (int i = 0; i <= 360; ++i) {
            // Signed distance from the centre, folded into -180 to 180. With centre 110, entry 300
            // gives 730, then 10, then -170, which lies beyond the 140 degree seat of the 240
            // degree lobe. For a 360 degree duration the seat is 200, so no entry is tested.
            double x = std::fmod(i - c.centre + 540.0, 360.0) - 180.0;
            if (std::abs(x) > seat) {
                EXPECT_EQ(p.lifts()[static_cast<std::size_t>(i)], 0.0);
            }
        }
    }
}

TEST(CamProfileTest, LobeNearTheEndsWrapsAround) {
    const auto p = CamProfile::fromParameters(240.0, 0.010, 0.00127, 5.0, 40.0);
    EXPECT_NEAR(p.liftAt(5.0), 0.010, 1e-12);
    // 0 and 10 both lie 5 degrees from the centre, and 355 and 15 both lie 10 degrees from it, so
    // equal lifts show the lobe is continuous across the seam.
    EXPECT_NEAR(p.liftAt(0.0), p.liftAt(10.0), 1e-12);
    EXPECT_NEAR(p.liftAt(355.0), p.liftAt(15.0), 1e-12);
    // 300 is 65 degrees before the centre, well inside the 140 degree seat, so the wrapped opening
    // flank must still have lift there.
    EXPECT_GT(p.liftAt(300.0), 0.0);
    EXPECT_TRUE(std::isnan(p.liftAt(std::nan(""))));
}

TEST(CamProfileTest, LobeTableIsPlacedScaledAndZeroOutsideItsSpan) {
    // Angles are offsets from the lobe's centre, which is why they may be negative.
    const std::vector<double> angles{-60.0, -30.0, 0.0, 30.0, 60.0};
    const std::vector<double> lifts{0.0, 5.0, 10.0, 5.0, 0.0};
    const auto scaled = CamProfile::fromLobeTable(angles, lifts, 100.0, 0.012);
    EXPECT_NEAR(scaled.liftAt(100.0), 0.012, 1e-12);
    // 85 is 15 degrees before the centre, half-way between lifts 5 and 10, so 7.5 is scaled by
    // 0.012 / 10 to 0.009.
    EXPECT_NEAR(scaled.liftAt(85.0), 0.009, 1e-12);
    for (int i = 0; i <= 360; ++i)
        if (std::abs(i - 100.0) > 60.0) {
            EXPECT_EQ(scaled.lifts()[static_cast<std::size_t>(i)], 0.0);
        }
    // A target of 0 keeps the table's own units.
    const auto raw = CamProfile::fromLobeTable(angles, lifts, 100.0, 0.0);
    EXPECT_NEAR(raw.liftAt(100.0), 10.0, 1e-12);
}

TEST(CamProfileTest, RejectsBadInputWithItsMessage) {
    const std::vector<double> two{0.0, 1.0};
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The text is compared in full, so rewording a message in the class means changing it here
    // too. Limits are tested close to the edge: a lift of -1e-9 is already negative, and a
    // threshold equal to the peak lift is refused.
    const Case cases[] = {
        {[] { CamProfile({}, {}); }, "CamProfile: angles and lifts cannot be empty"},
        {[&] { CamProfile(two, {0.0}); }, "CamProfile: angles and lifts must have same size"},
        {[] { CamProfile({0.0, 2.0, 1.0}, {0.0, 0.0, 0.0}); }, "CamProfile: angles must be sorted in ascending order"},
        {[] { CamProfile({0.0, 1.0}, {0.0, -1e-9}); }, "CamProfile: lifts must be non-negative"},
        {[] { CamProfile({0.0, std::nan(""), 2.0}, {0.0, 0.001, 0.0}); },
         "CamProfile: angles and lifts must be finite numbers"},
        {[] { CamProfile({0.0, 1.0}, {0.0, std::numeric_limits<double>::infinity()}); },
         "CamProfile: angles and lifts must be finite numbers"},
        {[] { CamProfile::fromParameters(0.0, 0.01, 0.00127, 110, 40); }, "Duration must be between 0 and 360 degrees"},
        {[] { CamProfile::fromParameters(361.0, 0.01, 0.00127, 110, 40); },
         "Duration must be between 0 and 360 degrees"},
        {[] { CamProfile::fromParameters(240.0, 0.0, 0.00127, 110, 40); }, "Max lift must be positive"},
        {[] { CamProfile::fromParameters(240.0, 0.00127, 0.00127, 110, 40); },
         "Threshold must be between 0 and max lift"},
        {[] { CamProfile::fromLobeTable({}, {}, 0, 0); }, "fromLobeTable: angles and lifts cannot be empty"},
        {[] { CamProfile::fromLobeTable({0.0}, {1.0, 2.0}, 0, 0); },
         "fromLobeTable: angles and lifts must have same size"},
        {[] { CamProfile::fromLobeTable({1.0, 0.0}, {1.0, 2.0}, 0, 0); },
         "fromLobeTable: angles must be sorted ascending"},
        {[] { CamProfile::fromLobeTable({-181.0, 0.0}, {1.0, 2.0}, 0, 0); },
         "fromLobeTable: angles must lie within [-180, 180]"},
        {[] { CamProfile::fromLobeTable({-10.0, 0.0}, {1.0, -2.0}, 0, 0); },
         "fromLobeTable: lifts must be non-negative"},
        {[] { CamProfile::fromLobeTable({-10.0, 0.0}, {0.0, 0.0}, 0, 0); },
         "fromLobeTable: table has no positive lift"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageOf(c.call), c.message);
}

TEST(CamProfileTest, RepeatedAnglesAreAcceptedAndOddCentrelinesDoNotHang) {
    // Ordering is not strict: two entries at 1.0 describe a step in lift and must not be taken for
    // unsorted input.
    EXPECT_NO_THROW(CamProfile({0.0, 1.0, 1.0, 2.0}, {0.0, 1.0, 2.0, 0.0}));
    EXPECT_NO_THROW(CamProfile::fromLobeTable({-10.0, 0.0, 0.0, 10.0}, {0.0, 1.0, 1.0, 0.0}, 0.0, 0.0));
    // A huge or infinite centreline must not spin the wrap-around.
    EXPECT_NO_THROW(CamProfile::fromParameters(240.0, 0.01, 0.00127, 1e300, 40.0));
    // With no finite centre to place the lobe at, the result is a table of zero lift rather than
    // NaN, which would fail the equality below.
    const auto inf = CamProfile::fromParameters(240.0, 0.01, 0.00127, INFINITY, 40.0);
    for (double l : inf.lifts()) EXPECT_EQ(l, 0.0);
}

// A lift table's event at a lift: the first rise to it and the last fall to
// it, interpolated; a lopsided lobe's event is not centred on the table's zero.
TEST(CamProfileTest, EventAtALiftIsWhereTheTableFirstReachesAndLastLeavesIt) {
    using velmok::core::engine::airpath::eventAtLift;
    // Opens slowly and closes fast: 1.0 mm reached at -75 (a quarter of the way
    // from 0.5 at -90 to 2.5 at -30) and left at 70 (half-way from 2.0 at 60 to 0 at 80).
    const auto lopsided = eventAtLift({-120.0, -90.0, -30.0, 0.0, 60.0, 80.0}, {0.0, 0.5, 2.5, 4.0, 2.0, 0.0}, 1.0);
    // Stops here when nothing was found, since the angles would then mean nothing.
    ASSERT_TRUE(lopsided.found);
    EXPECT_DOUBLE_EQ(lopsided.opening_deg, -75.0);
    EXPECT_DOUBLE_EQ(lopsided.closing_deg, 70.0);
    // A dip below the lift inside the event does not end it.
    const auto dipped = eventAtLift({-60.0, -20.0, 0.0, 20.0, 60.0}, {0.0, 3.0, 0.5, 3.0, 0.0}, 1.0);
    // The rise from 0 at -60 to 3 at -20 reaches 1 a third of the way, at about -46.67. The fall
    // mirrors it, so the event spans about 93.33 degrees despite the 0.5 at the centre.
    EXPECT_NEAR(dipped.closing_deg - dipped.opening_deg, 2.0 * (60.0 - 40.0 / 3.0), 1e-12);
    // Never reached: no event; above it at both ends: the table's own ends.
    EXPECT_FALSE(eventAtLift({-60.0, 0.0, 60.0}, {0.0, 0.9, 0.0}, 1.0).found);
    const auto open = eventAtLift({-60.0, 0.0, 60.0}, {2.0, 3.0, 2.0}, 1.0);
    EXPECT_EQ(open.opening_deg, -60.0);
    EXPECT_EQ(open.closing_deg, 60.0);
    // The generator's own lobe meets the threshold at half its duration.
    const auto lobe = CamProfile::fromParameters(254.0, 0.014, 0.00127, 180.0, 40.0);
    const auto e = eventAtLift(lobe.angles(), lobe.lifts(), 0.00127);
    // Half of 254 is 127, so the crossings fall at 53 and 307, both whole degrees on the table.
    EXPECT_NEAR(e.closing_deg - e.opening_deg, 254.0, 1e-3);
}
