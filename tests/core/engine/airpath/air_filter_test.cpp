/*
 * Checks how an air filter turns flow and upstream pressure into a pressure drop, either by a
 * quadratic law or by a table that overrides it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/airpath/air_filter.hpp"

using velmok::systems::airpath::AirFilter;

TEST(AirFilterTest, QuadraticLawRisesWithFlowWhateverItsSign) {
    const AirFilter f{2000.0, {}};
    // 2000 times 0.1 squared is 20; squaring also removes the sign of reverse flow.
    EXPECT_NEAR(f.pressureDrop(0.1, 101325.0), 20.0, 1e-12);
    EXPECT_NEAR(f.pressureDrop(-0.1, 101325.0), 20.0, 1e-12);
    // Starts below zero so that the zero drop at zero flow still passes the strict comparison.
    double previous = -1.0;
    for (double q = 0.0; q <= 0.5; q += 0.05) {
        const double d = f.pressureDrop(q, 101325.0);
        EXPECT_GT(d, previous);
        previous = d;
    }
    EXPECT_EQ(AirFilter{}.pressureDrop(0.3, 101325.0), 0.0);
}

TEST(AirFilterTest, DropIsCappedAtHalfTheUpstreamPressureUnlessThatIsNotPositive) {
    const AirFilter f{1e12, {}};
    EXPECT_EQ(f.pressureDrop(1.0, 101325.0), 50662.5);
    // With no positive upstream pressure the cap is skipped and the full 1e12 comes back.
    EXPECT_EQ(f.pressureDrop(1.0, 0.0), 1e12);
}

TEST(AirFilterTest, TableTakesPrecedenceAndInterpolates) {
    const AirFilter f{2000.0, {{0.05, 100.0}, {0.15, 700.0}, {0.25, 1500.0}}};
    EXPECT_EQ(f.pressureDrop(0.0, 101325.0), 100.0);
    EXPECT_NEAR(f.pressureDrop(0.1, 101325.0), 400.0, 1e-9);
    EXPECT_NEAR(f.pressureDrop(0.2, 101325.0), 1100.0, 1e-9);
    EXPECT_EQ(f.pressureDrop(1.0, 101325.0), 1500.0);
    EXPECT_TRUE(std::isnan(f.pressureDrop(std::nan(""), 101325.0)));  // no read before the table
    const AirFilter single{0.0, {{0.1, 250.0}}};
    for (double q : {0.0, 0.1, 2.0}) EXPECT_EQ(single.pressureDrop(q, 101325.0), 250.0);
    const AirFilter negative{0.0, {{0.1, -50.0}, {0.2, 150.0}}};
    // Flow below the first row holds its -50, which is then floored at zero.
    EXPECT_EQ(negative.pressureDrop(0.05, 101325.0), 0.0);
    EXPECT_EQ(negative.pressureDrop(0.1, 101325.0), 0.0);
}
