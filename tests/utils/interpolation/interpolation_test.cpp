/*
 * Exercises interpolate1D on small tables: values inside the range, queries beyond either end with
 * clamping on and off, not-a-number queries, and tables that must be refused. Table-driven cases
 * carry a label or expected message, so a failure names the case that broke.
 */
#include "utils/interpolation/interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmok::utils::interpolation::interpolate1D;
using V = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Interpolate1D, ValuesAndClamping) {
    struct Case {
        const char* what;
        V xs;
        V ys;
        double x;
        double expected;
    };
    // With x values 1, 1, 2, a query of 1.5 starts from the second of the repeated points: 20 +
    // 0.5 * 20 = 30. A query of exactly 1 takes the first, 10. A single point answers 7 even for a
    // not-a-number query, unlike longer tables.
    const Case cases[] = {
        {"single point, any x", {5.0}, {7.0}, -100.0, 7.0},
        {"single point, nan x", {5.0}, {7.0}, kNaN, 7.0},
        {"repeated x, between second and third", {1, 1, 2}, {10, 20, 40}, 1.5, 30.0},
        {"repeated x, at the first", {1, 1, 2}, {10, 20, 40}, 1.0, 10.0},
        {"below the table", {0, 1, 2}, {3, 5, 9}, -1.0, 3.0},
        {"above the table", {0, 1, 2}, {3, 5, 9}, 2.5, 9.0},
        {"on an inner point", {0, 1, 2}, {3, 5, 9}, 1.0, 5.0},
        {"inside a segment", {0, 1, 2}, {3, 5, 9}, 1.25, 6.0},
        {"infinite query", {0, 1, 2}, {3, 5, 9}, std::numeric_limits<double>::infinity(), 9.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(interpolate1D(c.xs, c.ys, c.x, true), c.expected) << c.what;
    }
    // Linear data is reproduced exactly anywhere inside, on a non-uniform grid.
    const V xs{0.0, 0.3, 1.7, 2.0, 5.5};
    V ys;
    for (double x : xs) {
        ys.push_back(4.0 - 2.5 * x);
    }
    // The bound keeps x inside the table despite accumulated rounding, so the omitted clamping
    // argument has no effect here.
    for (double x = 0.0; x <= 5.5; x += 0.05) {
        EXPECT_NEAR(interpolate1D(xs, ys, x), 4.0 - 2.5 * x, 1e-12) << x;
    }
}

TEST(Interpolate1D, NotANumberQueryStaysInsideTheTable) {
    // Searching with a not-a-number would find index 0 and read before the lists.
    EXPECT_TRUE(std::isnan(interpolate1D({0, 1, 2}, {3, 5, 9}, kNaN)));
    EXPECT_TRUE(std::isnan(interpolate1D({0, 1}, {3, 5}, kNaN, false)));
}

TEST(Interpolate1D, WithoutClampingEndSegmentsExtend) {
    // The first slope is 2, giving 3 - 2 = 1; the last is 4, giving 9 + 4 = 13 below.
    EXPECT_DOUBLE_EQ(interpolate1D({0, 1, 2}, {3, 5, 9}, -1.0, false), 1.0);
    EXPECT_DOUBLE_EQ(interpolate1D({0, 1, 2}, {3, 5, 9}, 3.0, false), 13.0);
    // The last segment has zero width and so no slope; the last y is expected.
    EXPECT_DOUBLE_EQ(interpolate1D({0, 1, 1}, {3, 5, 9}, 3.0, false), 9.0);
}

TEST(Interpolate1D, RefusedTables) {
    struct Case {
        V xs;
        V ys;
        const char* message;
    };
    // Comparisons with not-a-number are false, so a check looking only for a descending pair would
    // accept the last row.
    const Case cases[] = {
        {{1, 2}, {1}, "xData and yData must have same size"},
        {{}, {}, "Cannot interpolate empty data"},
        {{1, 3, 2}, {1, 2, 3}, "xData must be sorted for interpolation"},
        {{1, kNaN, 2}, {1, 2, 3}, "xData must be sorted for interpolation"},
    };
    for (const Case& c : cases) {
        try {
            interpolate1D(c.xs, c.ys, 1.5);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
