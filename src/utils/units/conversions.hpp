/*
 * Converts between everyday units and the SI values that quantities hold. The functions that build
 * a quantity multiply by a factor, and those named "to" divide by the same one, so a pair cannot
 * drift apart. Temperature is the exception, being shifted instead of scaled.
 */
#pragma once

#include "utils/units/quantity.hpp"

#include <numbers>

namespace velmok::utils::units {

// Factors from the units the configuration and the displays use to SI.
inline constexpr double kMetersPerMillimeter = 1e-3;
inline constexpr double kCubicMetersPerLiter = 1e-3;
inline constexpr double kCubicMetersPerCubicCentimeter = 1e-6;
inline constexpr double kPascalsPerKilopascal = 1e3;
inline constexpr double kPascalsPerPsi = 6894.76;
inline constexpr double kPascalsPerBar = 1e5;
// An offset, not a factor: it is added on the way in and subtracted on the way out.
inline constexpr double kKelvinAtZeroCelsius = 273.15;
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// The power, torque and rpm factors are for plain doubles, since no quantity kind exists for them.
inline constexpr double kWattsPerHorsepower = 745.69987;
inline constexpr double kWattsPerMetricHorsepower = 735.49875;  // PS
inline constexpr double kNewtonMetersPerPoundFoot = 1.3558179;
// The engine definition's rpm factor (rad/s per rpm).
inline constexpr double kRadPerSecondPerRpm = 0.104719755;

constexpr Length meters(double v) { return Length(v); }
constexpr Length millimeters(double v) { return Length(v * kMetersPerMillimeter); }
constexpr Volume cubicMeters(double v) { return Volume(v); }
constexpr Volume liters(double v) { return Volume(v * kCubicMetersPerLiter); }
constexpr Volume cubicCentimeters(double v) { return Volume(v * kCubicMetersPerCubicCentimeter); }
constexpr Pressure pascals(double v) { return Pressure(v); }
constexpr Pressure kilopascals(double v) { return Pressure(v * kPascalsPerKilopascal); }
constexpr Pressure psi(double v) { return Pressure(v * kPascalsPerPsi); }
constexpr Pressure bar(double v) { return Pressure(v * kPascalsPerBar); }
constexpr Temperature kelvin(double v) { return Temperature(v); }
// For a point on the scale, not a difference: celsius(10) holds 283.15 K, so a rise of 10 degrees
// has to be built with kelvin(10).
constexpr Temperature celsius(double v) { return Temperature(v + kKelvinAtZeroCelsius); }
constexpr Angle radians(double v) { return Angle(v); }
constexpr Angle degrees(double v) { return Angle(v * kRadiansPerDegree); }

// Dividing undoes the multiplication up to rounding, so compare a value taken there and back with
// a tolerance: liters(2) holds 0.002 and toLiters gives about 2.
constexpr double toMillimeters(Length l) { return l.value() / kMetersPerMillimeter; }
constexpr double toLiters(Volume v) { return v.value() / kCubicMetersPerLiter; }
constexpr double toCubicCentimeters(Volume v) { return v.value() / kCubicMetersPerCubicCentimeter; }
constexpr double toKilopascals(Pressure p) { return p.value() / kPascalsPerKilopascal; }
constexpr double toPsi(Pressure p) { return p.value() / kPascalsPerPsi; }
constexpr double toCelsius(Temperature t) { return t.value() - kKelvinAtZeroCelsius; }
constexpr double toDegrees(Angle a) { return a.value() / kRadiansPerDegree; }

}  // namespace velmok::utils::units
