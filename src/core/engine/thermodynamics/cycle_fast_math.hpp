#pragma once

// The process-wide fast tables, looked up inline so that the per-degree step of the
// cycle pays no function call per power. Same tables and same answers as FastPow.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/fast_math_tables.hpp"

#if defined(__GNUC__)
#define VELMOK_CYCLE_INLINE inline __attribute__((always_inline))
#else
#define VELMOK_CYCLE_INLINE inline
#endif

namespace velmok::core::engine::thermodynamics::fastmath {

VELMOK_CYCLE_INLINE const math::FastMathTables& tables() {
    static const math::FastMathTables& t = math::FastMathTables::instance();
    return t;
}

VELMOK_CYCLE_INLINE double fastExp(double x) {
    if (x >= -10.0 && x <= 10.0) return tables().expTable().lookup(x);
    return std::exp(x);
}

// e^x on [-20, 20] as the square of the table's e^(x/2): the Arrhenius terms of the
// ignition delay reach beyond the table early in compression.
VELMOK_CYCLE_INLINE double fastExpWide(double x) {
    if (x >= -20.0 && x <= 20.0) {
        const double half = tables().expTable().lookup(0.5 * x);
        return half * half;
    }
    return std::exp(x);
}

// Natural logarithm of a positive finite normal x from its binary mantissa in [0.5, 1).
VELMOK_CYCLE_INLINE double fastLog(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ffU);
    if (!(x > 0.0) || biased == 0 || biased == 0x7ff) return std::log(x);
    bits = (bits & 0x800fffffffffffffULL) | (static_cast<std::uint64_t>(1022) << 52);
    double mantissa;
    std::memcpy(&mantissa, &bits, sizeof mantissa);
    return (biased - 1022) * 0.6931471805599453 + tables().fastPow().logTable().lookup(mantissa);
}

// Base to a power: exact-exponent tables for -0.55 and -0.2, otherwise the exponential
// of exponent times the logarithm from the binary mantissa.
VELMOK_CYCLE_INLINE double fastPow(double base, double exponent) {
    if (!(base > 0.0) || !std::isfinite(base)) return std::pow(base, exponent);
    const math::FastPow& fp = tables().fastPow();
    if (std::abs(exponent + 0.55) < 1e-6 && base >= 200.0 && base <= 4000.0) {
        return fp.powMinus055Table().lookup(base);
    }
    if (std::abs(exponent + 0.2) < 1e-6 && base >= 0.05 && base <= 0.2) {
        return fp.powMinus02Table().lookup(base);
    }
    const double l = fastLog(base) * exponent;
    if (l >= -10.0 && l <= 10.0) return fp.expTable().lookup(l);
    return std::pow(base, exponent);
}

}  // namespace velmok::core::engine::thermodynamics::fastmath
