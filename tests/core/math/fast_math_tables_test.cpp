#include "core/math/fast_math_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace {

using velmok::core::math::FastMathTables;
using velmok::core::math::FastPow;
using velmok::core::math::fastExp;
using velmok::core::math::fastPow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Linear interpolation on a grid of spacing h errs by at most h^2/8 * max|f''|.
double interpolationBound(double lo, double hi, int n, double maxSecondDerivative) {
    const double h = (hi - lo) / (n - 1);
    return h * h / 8.0 * maxSecondDerivative;
}

// Largest relative error of fn against exact over an even sweep of [lo, hi].
template <typename Fast, typename Exact>
double maxRelativeError(Fast fn, Exact exact, double lo, double hi, int samples) {
    double worst = 0.0;
    for (int i = 0; i <= samples; ++i) {
        const double x = lo + (hi - lo) * i / samples;
        worst = std::max(worst, std::abs(fn(x) - exact(x)) / std::abs(exact(x)));
    }
    return worst;
}

TEST(FastMathTables, ExponentialAccuracyOverItsRange) {
    // exp'' = exp, so the relative bound is h^2/8 everywhere on the grid.
    const double bound = interpolationBound(-10, 10, 2048, 1.0);
    const double err = maxRelativeError([](double x) { return fastExp(x); },
                                        [](double x) { return std::exp(x); }, -10.0, 10.0, 100003);
    EXPECT_LE(err, bound * 1.01);
    EXPECT_GT(err, 0.0);  // it is a table, not the library function
}

TEST(FastMathTables, DedicatedPowerTablesAccuracy) {
    const FastMathTables& t = FastMathTables::instance();
    // Relative bound: h^2/8 * |p (p - 1)| / x^2, largest at the low end.
    const double bound055 = interpolationBound(200, 4000, 2048, 0.55 * 1.55 / (200.0 * 200.0));
    EXPECT_LE(maxRelativeError([&](double x) { return t.pow(x, -0.55); },
                               [](double x) { return std::pow(x, -0.55); }, 200.0, 4000.0, 50001),
              bound055 * 1.01);
    const double bound02 = interpolationBound(0.05, 0.2, 1024, 0.2 * 1.2 / (0.05 * 0.05));
    EXPECT_LE(maxRelativeError([&](double x) { return t.pow(x, -0.2); },
                               [](double x) { return std::pow(x, -0.2); }, 0.05, 0.2, 50001),
              bound02 * 1.01);
}

TEST(FastMathTables, GeneralPowerAccuracy) {
    // exp(p ln b): the logarithm table's absolute error (h^2/8 / 0.5^2) times |p|
    // plus the exponential table's relative error.
    const double logBound = interpolationBound(0.5, 1.0, 2048, 1.0 / 0.25);
    const double expBound = interpolationBound(-10, 10, 2048, 1.0);
    struct Case {
        double exponent;
        double lo;
        double hi;
    };
    const Case cases[] = {{1.3, 0.01, 1000.0}, {-1.35, 0.5, 300.0}, {0.5, 1e-4, 1e4}, {2.0, 0.1, 100.0}};
    for (const Case& c : cases) {
        const double err = maxRelativeError([&](double b) { return fastPow(b, c.exponent); },
                                            [&](double b) { return std::pow(b, c.exponent); }, c.lo,
                                            c.hi, 20011);
        EXPECT_LE(err, (std::abs(c.exponent) * logBound + expBound) * 1.05) << c.exponent;
    }
}

TEST(FastMathTables, EdgesOfTheTables) {
    const FastMathTables& t = FastMathTables::instance();
    const FastPow& p = t.fastPow();
    EXPECT_EQ(p(200.0, -0.55), std::pow(200.0, -0.55));  // exactly the first table value
    // Just above the dedicated table: the general path, not the table's clamped end.
    const double above = p(4000.5, -0.55);
    EXPECT_NE(above, p.powMinus055Table().value(2047));
    EXPECT_NEAR(above / std::pow(4000.5, -0.55), 1.0, 2e-5);

    EXPECT_EQ(p(10.0, 5.0), std::pow(10.0, 5.0));  // ln term 11.5 leaves the exponential table
    EXPECT_EQ(p(0.0, -0.55), std::pow(0.0, -0.55));
    EXPECT_EQ(p(-2.0, 3.0), -8.0);
    EXPECT_TRUE(std::isnan(p(-2.0, 0.5)));
    EXPECT_EQ(p(std::numeric_limits<double>::infinity(), -1.0), 0.0);

    EXPECT_EQ(t.exp(10.0), t.expTable().value(t.expTable().size() - 1));
    EXPECT_EQ(t.exp(-10.0), std::exp(-10.0));
    EXPECT_EQ(t.exp(10.5), std::exp(10.5));
    EXPECT_EQ(t.exp(-700.0), std::exp(-700.0));
}

TEST(FastMathTables, NotANumberNeverReachesATable) {
    const FastMathTables& t = FastMathTables::instance();
    EXPECT_TRUE(std::isnan(t.exp(kNaN)));
    EXPECT_TRUE(std::isnan(t.pow(kNaN, 2.0)));
    EXPECT_TRUE(std::isnan(t.pow(2.0, kNaN)));
    EXPECT_TRUE(std::isnan(t.pow(300.0, kNaN)));
    EXPECT_EQ(t.pow(1.0, kNaN), std::pow(1.0, kNaN));
    // The raw lookup itself refuses to index with a not-a-number.
    EXPECT_TRUE(std::isnan(t.expTable().lookup(kNaN)));
    EXPECT_TRUE(std::isnan(t.fastPow().logTable().lookup(kNaN)));
}

TEST(FastMathTables, OneInstanceForAllThreads) {
    std::vector<const FastMathTables*> seen(8, nullptr);
    std::vector<double> values(8, 0.0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            seen[i] = &FastMathTables::instance();
            values[i] = fastPow(1.7, 2.3);
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(std::set<const FastMathTables*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(std::set<double>(values.begin(), values.end()).size(), 1u);
}

}  // namespace
