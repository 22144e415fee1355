/*
 * Checks that quantities of different kinds stay apart at compile time, that arithmetic works on
 * the stored SI value, and that the conversion factors agree with independently computed ones.
 * Values go in through unit-named makers and come out through value() or a matching to-function.
 */
#include "utils/units/conversions.hpp"
#include "utils/units/quantity.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace velmok::utils::units;

TEST(Quantity, KindsDoNotMix) {
    static_assert(!std::is_convertible_v<Length, Pressure>);
    static_assert(!std::is_convertible_v<double, Length>);  // no silent unit-less values
    static_assert(std::is_constructible_v<Length, double>);
    static_assert(sizeof(Volume) == sizeof(double));
}

TEST(Quantity, ArithmeticStaysInSi) {
    const Length bore = millimeters(86.0);
    EXPECT_DOUBLE_EQ(bore.value(), 0.086);
    EXPECT_DOUBLE_EQ((bore + millimeters(14.0)).value(), 0.1);
    EXPECT_DOUBLE_EQ((2.0 * bore).value(), 0.172);
    EXPECT_DOUBLE_EQ(bore / millimeters(43.0), 2.0);
    // Compared in metres, 0.001 against 0.0011; the bare arguments, 1.0 and 0.0011, would order
    // the other way.
    EXPECT_LT(millimeters(1.0), meters(0.0011));
}

TEST(Quantity, ConversionsAgainstDefinitions) {
    // Independent definitions: 1 in = 25.4 mm exactly, 1 psi = 1 lbf/in^2,
    // 1 lbf = 4.4482216152605 N; 1 hp = 550 ft lbf/s.
    const double lbfPerSquareInchInPa = 4.4482216152605 / (0.0254 * 0.0254);
    // Dividing by the expected 6894.76 Pa or so makes the tolerance relative, one part in a
    // million.
    EXPECT_NEAR(psi(1.0).value() / lbfPerSquareInchInPa, 1.0, 1e-6);
    EXPECT_NEAR(kWattsPerHorsepower, 550.0 * 0.3048 * 4.4482216152605, 1e-4);
    EXPECT_NEAR(kNewtonMetersPerPoundFoot, 0.3048 * 4.4482216152605, 1e-6);
    EXPECT_DOUBLE_EQ(liters(2.0).value(), cubicCentimeters(2000.0).value());
    EXPECT_DOUBLE_EQ(celsius(25.0).value(), 298.15);
    EXPECT_DOUBLE_EQ(toCelsius(kelvin(273.15)), 0.0);
    EXPECT_DOUBLE_EQ(degrees(180.0).value(), 3.141592653589793);
    EXPECT_NEAR(kRadPerSecondPerRpm, 2.0 * 3.141592653589793 / 60.0, 1e-9);
    // Round trips show only that the two directions undo each other; a factor wrong in both would
    // still pass here.
    EXPECT_DOUBLE_EQ(toKilopascals(kilopascals(101.325)), 101.325);
    EXPECT_NEAR(toPsi(psi(14.7)), 14.7, 1e-12);
    EXPECT_DOUBLE_EQ(toMillimeters(millimeters(86.0)), 86.0);
    EXPECT_DOUBLE_EQ(toLiters(liters(1.998)), 1.998);
    EXPECT_DOUBLE_EQ(toDegrees(degrees(30.0)), 30.0);
}

}  // namespace
