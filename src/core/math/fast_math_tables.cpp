/*
 * Answers powers and exponentials from interpolated tables. A power passes a chain of tests: bases
 * that are not positive and finite go to std::pow, the two tabulated exponents are looked up
 * directly when the base is in their range, and the rest combine the logarithm and exponential
 * tables.
 */
#include "core/math/fast_math_tables.hpp"

namespace velmok::core::math {

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kExponentMatch = 1e-6;
constexpr std::size_t kExpSize = 2048;
constexpr std::size_t kLogSize = 2048;
constexpr double kLogLo = 0.5;  // the mantissa range of std::frexp
constexpr double kLogHi = 1.0;

double exactExp(double x) { return std::exp(x); }
double exactLog(double x) { return std::log(x); }

}  // namespace

FastPow::FastPow()
    : powMinus055_([](double x) { return std::pow(x, -0.55); }, 200.0, 4000.0, 2048),
      powMinus02_([](double x) { return std::pow(x, -0.2); }, 0.05, 0.2, 1024),
      log_(exactLog, kLogLo, kLogHi, kLogSize),
      exp_(exactExp, FastMathTables::kExpLo, FastMathTables::kExpHi, kExpSize) {}

double FastPow::operator()(double base, double exponent) const {
    if (!(base > 0.0) || !std::isfinite(base)) {
        return std::pow(base, exponent);
    }
    // The range test matters because lookup returns the end value outside its grid; a base beyond
    // it takes the general path below.
    if (std::abs(exponent + 0.55) < kExponentMatch && base >= 200.0 && base <= 4000.0) {
        return powMinus055_.lookup(base);
    }
    if (std::abs(exponent + 0.2) < kExponentMatch && base >= 0.05 && base <= 0.2) {
        return powMinus02_.lookup(base);
    }
    int twoExponent = 0;
    const double mantissa = std::frexp(base, &twoExponent);
    // For base 8 and exponent 2, frexp gives 0.5 x 2^4, so l = (4 ln 2 + ln 0.5) x 2 = 4.159 and
    // the result is about 64.
    const double l = (static_cast<double>(twoExponent) * kLn2 + log_.lookup(mantissa)) * exponent;
    // A not-a-number exponent fails this test and takes the exact path.
    if (l >= FastMathTables::kExpLo && l <= FastMathTables::kExpHi) {
        return exp_.lookup(l);
    }
    return std::pow(base, exponent);
}

FastMathTables::FastMathTables()
    : exp_(exactExp, kExpLo, kExpHi, kExpSize), log_(exactLog, kLogLo, kLogHi, kLogSize) {}

const FastMathTables& FastMathTables::instance() {
    static const FastMathTables tables;
    return tables;
}

}  // namespace velmok::core::math
