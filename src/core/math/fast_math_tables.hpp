#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace velmok::core::math {

namespace detail {

// Values of f on an even grid over [lo, hi], answered by linear interpolation
// between the grid points; queries outside the grid return the end values.
class LookupTable {
public:
    template <typename F>
    LookupTable(F f, double lo, double hi, std::size_t n)
        : lo_(lo), hi_(hi), step_((hi - lo) / static_cast<double>(n - 1)), invStep_(1.0 / step_) {
        values_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            values_.push_back(f(lo + static_cast<double>(i) * step_));
        }
    }

    double lookup(double x) const {
        if (std::isnan(x)) {
            return x;  // no grid position answers it; never index with it
        }
        if (x <= lo_) {
            return values_.front();
        }
        if (x >= hi_) {
            return values_.back();
        }
        const double t = (x - lo_) * invStep_;
        const std::size_t i = static_cast<std::size_t>(t);
        if (i > values_.size() - 2) {
            return values_.back();
        }
        return values_[i] + (values_[i + 1] - values_[i]) * (t - static_cast<double>(i));
    }

    double lo() const { return lo_; }
    double hi() const { return hi_; }
    std::size_t size() const { return values_.size(); }
    double value(std::size_t i) const { return values_[i]; }

private:
    std::vector<double> values_;
    double lo_;
    double hi_;
    double step_;
    double invStep_;
};

}  // namespace detail

// Base to a power from tables: exact-exponent tables for the two powers of the
// heat-transfer and flame-speed correlations, otherwise exp(exponent * ln(base))
// with the logarithm of the mantissa and the exponential from tables. Falls back
// to std::pow wherever the tables do not reach.
class FastPow {
public:
    FastPow();

    double operator()(double base, double exponent) const;

    const detail::LookupTable& powMinus055Table() const { return powMinus055_; }
    const detail::LookupTable& powMinus02Table() const { return powMinus02_; }
    const detail::LookupTable& logTable() const { return log_; }
    const detail::LookupTable& expTable() const { return exp_; }

private:
    detail::LookupTable powMinus055_;
    detail::LookupTable powMinus02_;
    detail::LookupTable log_;
    detail::LookupTable exp_;
};

// The process-wide read-only tables, built once on first use (thread-safe).
class FastMathTables {
public:
    static const FastMathTables& instance();

    // e to the power x; exact outside [-10, 10].
    double exp(double x) const {
        if (x >= kExpLo && x <= kExpHi) {
            return exp_.lookup(x);
        }
        return std::exp(x);
    }

    double pow(double base, double exponent) const { return pow_(base, exponent); }
    const FastPow& fastPow() const { return pow_; }

    const detail::LookupTable& expTable() const { return exp_; }
    const detail::LookupTable& logTable() const { return log_; }

    static constexpr double kExpLo = -10.0;
    static constexpr double kExpHi = 10.0;

private:
    FastMathTables();

    detail::LookupTable exp_;
    detail::LookupTable log_;
    FastPow pow_;
};

// Shorthands for the process-wide tables.
inline double fastExp(double x) { return FastMathTables::instance().exp(x); }
inline double fastPow(double base, double exponent) {
    return FastMathTables::instance().pow(base, exponent);
}

}  // namespace velmok::core::math
