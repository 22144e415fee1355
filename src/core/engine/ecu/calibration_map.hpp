#pragma once

#include <vector>

namespace velmok::core::engine::ecu {

// Clamped linear lookup table over one axis (engine speed or manifold pressure).
class CalibrationMap1D {
public:
    CalibrationMap1D() = default;
    // Throws std::invalid_argument for unequal lengths, fewer than 2 points, an axis
    // that is not strictly ascending, or a value that is not finite.
    CalibrationMap1D(std::vector<double> axis, std::vector<double> values);

    // Linear interpolation, clamped to the end values; 0 for an empty map; NaN for a NaN query.
    double lookup(double x) const;

    const std::vector<double>& axis() const { return axis_; }
    const std::vector<double>& values() const { return values_; }
    bool empty() const { return axis_.empty(); }

private:
    std::vector<double> axis_;
    std::vector<double> values_;
};

// Clamped bilinear lookup table over engine speed (rows) and a second axis
// (load, or manifold pressure in kPa) (columns).
class CalibrationMap2D {
public:
    CalibrationMap2D() = default;
    CalibrationMap2D(std::vector<double> rpmAxis, std::vector<double> secondAxis,
                     std::vector<std::vector<double>> rows);

    // Interpolates along the second axis within the two neighbouring speed rows,
    // then along speed; queries outside the axes are clamped; 0 for an empty map.
    double lookup(double rpm, double second) const;

    const std::vector<double>& rpmAxis() const { return rpm_axis_; }
    const std::vector<double>& secondAxis() const { return second_axis_; }
    const std::vector<std::vector<double>>& rows() const { return rows_; }

private:
    std::vector<double> rpm_axis_;
    std::vector<double> second_axis_;
    std::vector<std::vector<double>> rows_;
};

}  // namespace velmok::core::engine::ecu
