#pragma once

#include <compare>

namespace velmok::utils::units {

// Unit kinds that tag a quantity; the stored number is always in the SI unit
// of the kind (m, m^3, Pa, K, rad).
struct LengthUnit {};
struct VolumeUnit {};
struct PressureUnit {};
struct TemperatureUnit {};
struct AngularUnit {};

// One double in SI units, tagged with its unit kind so that a length cannot be
// passed where a pressure is expected.
template <typename Unit>
class Quantity {
public:
    constexpr Quantity() = default;
    constexpr explicit Quantity(double siValue) : value_(siValue) {}

    // The value in the kind's SI unit.
    constexpr double value() const { return value_; }

    constexpr Quantity operator+(Quantity other) const { return Quantity(value_ + other.value_); }
    constexpr Quantity operator-(Quantity other) const { return Quantity(value_ - other.value_); }
    constexpr Quantity operator-() const { return Quantity(-value_); }
    constexpr Quantity operator*(double factor) const { return Quantity(value_ * factor); }
    constexpr Quantity operator/(double divisor) const { return Quantity(value_ / divisor); }
    constexpr double operator/(Quantity other) const { return value_ / other.value_; }
    friend constexpr Quantity operator*(double factor, Quantity q) { return q * factor; }
    constexpr auto operator<=>(const Quantity&) const = default;

private:
    double value_ = 0.0;
};

using Length = Quantity<LengthUnit>;
using Volume = Quantity<VolumeUnit>;
using Pressure = Quantity<PressureUnit>;
using Temperature = Quantity<TemperatureUnit>;
using Angle = Quantity<AngularUnit>;

}  // namespace velmok::utils::units
