/*
 * Exercises the one- and two-axis lookup tables and the two-threshold switch. The tables check
 * their data on construction and throw invalid_argument with a fixed message; after that a lookup
 * interpolates linearly inside the axes and holds the edge value outside them. The switch
 * remembers its last state, so its answers depend on the order of inputs. Refusals are compared by
 * exact text, so rewording a message breaks these tests.
 */
#include "core/engine/ecu/calibration_map.hpp"
#include "core/engine/ecu/hysteresis_switch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using velmok::core::engine::ecu::CalibrationMap1D;
using velmok::core::engine::ecu::CalibrationMap2D;
using velmok::core::engine::ecu::HysteresisSwitch;

namespace {

// Catches invalid_argument only, so any other exception escapes and fails the test. A constructor
// that throws nothing yields "accepted", which matches none of the expected messages.
template <typename F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "accepted";
}

TEST(CalibrationMap1D, InterpolatesAndClamps) {
    const CalibrationMap1D m({1000, 2000, 4000}, {10, 20, 0});
    EXPECT_DOUBLE_EQ(m.lookup(500), 10);
    EXPECT_DOUBLE_EQ(m.lookup(1000), 10);
    EXPECT_DOUBLE_EQ(m.lookup(1500), 15);
    EXPECT_DOUBLE_EQ(m.lookup(3000), 10);
    EXPECT_DOUBLE_EQ(m.lookup(4000), 0);
    EXPECT_DOUBLE_EQ(m.lookup(1e9), 0);
    // NaN is passed through rather than clamped to an edge, whereas a default-constructed table
    // answers 0.
    EXPECT_TRUE(std::isnan(m.lookup(std::nan(""))));
    EXPECT_DOUBLE_EQ(CalibrationMap1D().lookup(123), 0.0);
}

TEST(CalibrationMap1D, RefusesBadTables) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> axis, values;
        std::string message;
    };
    // The order of checks shows in the results: one axis point with two values reports the size
    // mismatch, not the missing point, and a NaN in the axis is reported as non-finite, not as
    // unsorted. Equal neighbours are refused too, since interpolating between them would divide by
    // a zero gap.
    const Case cases[] = {
        {{1000}, {1, 2}, "CalibrationMap1D: axis and values must have same size"},
        {{1000}, {1}, "CalibrationMap1D: need at least 2 points"},
        {{1000, 1000}, {1, 2}, "CalibrationMap1D: axis must be sorted ascending"},
        {{2000, 1000}, {1, 2}, "CalibrationMap1D: axis must be sorted ascending"},
        {{1000, nan}, {1, 2}, "CalibrationMap1D: axis and values must be finite numbers"},
        {{1000, 2000}, {1, INFINITY}, "CalibrationMap1D: axis and values must be finite numbers"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { CalibrationMap1D(c.axis, c.values); }), c.message);
    }
}

TEST(CalibrationMap2D, BilinearIsExactOnAPlane) {
    // f(r, s) = 3 + 0.002 r - 0.05 s is reproduced exactly inside the table and
    // clamped to the edge values outside it.
    const std::vector<double> rpm{1000, 2500, 4000, 7000};
    const std::vector<double> load{20, 50, 100};
    auto f = [](double r, double s) { return 3 + 0.002 * r - 0.05 * s; };
    std::vector<std::vector<double>> rows;
    for (double r : rpm) {
        std::vector<double> row;
        for (double s : load) row.push_back(f(r, s));
        rows.push_back(row);
    }
    const CalibrationMap2D m(rpm, load, rows);
    for (double r : {1000.0, 1234.5, 3999.0, 5500.0, 7000.0}) {
        for (double s : {20.0, 33.3, 77.0, 100.0}) {
            EXPECT_NEAR(m.lookup(r, s), f(r, s), 1e-12) << r << " " << s;
        }
    }
    // Each axis is clamped on its own: (500, 200) becomes the corner (1000, 100), where f is 3 + 2
    // - 5 = 0.
    EXPECT_NEAR(m.lookup(500, 200), f(1000, 100), 1e-12);
    EXPECT_NEAR(m.lookup(9000, -5), f(7000, 20), 1e-12);
}

TEST(CalibrationMap2D, SecondAxisFirstThenSpeed) {
    const CalibrationMap2D m({1000, 2000}, {0, 100}, {{0, 10}, {20, 30}});
    // Interpolating along load first gives 5 in the 1000 rpm row and 25 in the 2000 rpm row;
    // halfway between those is 15.
    EXPECT_DOUBLE_EQ(m.lookup(1500, 50), 15);
    EXPECT_DOUBLE_EQ(m.lookup(500, 200), 10);
    EXPECT_TRUE(std::isnan(m.lookup(std::nan(""), 50)));
}

TEST(CalibrationMap2D, RefusesBadTables) {
    struct Case {
        std::vector<double> rpm, load;
        std::vector<std::vector<double>> rows;
        std::string message;
    };
    // Apart from the first case, each table has enough points and breaks one rule. The third has
    // the right number of rows but a short second one, so every row's length has to be checked,
    // not just the first.
    const Case cases[] = {
        {{1000}, {0, 1}, {{1, 2}}, "CalibrationMap2D: need at least 2 points per axis"},
        {{1000, 2000}, {0, 1}, {{1, 2}}, "CalibrationMap2D: values row count must match rpm axis size"},
        {{1000, 2000}, {0, 1}, {{1, 2}, {3}},
         "CalibrationMap2D: values column count must match load axis size"},
        {{2000, 1000}, {0, 1}, {{1, 2}, {3, 4}}, "CalibrationMap2D: rpm axis must be sorted ascending"},
        {{1000, 2000}, {1, 1}, {{1, 2}, {3, 4}}, "CalibrationMap2D: load axis must be sorted ascending"},
        {{1000, 2000}, {0, 1}, {{1, std::nan("")}, {3, 4}},
         "CalibrationMap2D: axes and values must be finite numbers"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { CalibrationMap2D(c.rpm, c.load, c.rows); }), c.message);
    }
}

TEST(HysteresisSwitch, EngagesAtUpperAndReleasesBelowLower) {
    HysteresisSwitch s(5800, 5400);
    // One switch sees these in sequence. It engages at exactly 5800, holds through 5500 and at
    // 5400 itself, and releases at 5399. 5799 then leaves it off, although the higher 5700 to 5800
    // step had turned it on before.
    const double inputs[] = {5700, 5800, 5500, 5400, 5399, 5799};
    const bool expected[] = {false, true, true, true, false, false};
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_EQ(s.update(inputs[i]), expected[i]) << inputs[i];
    }
    // Equal thresholds leave no band between on and off, so they are refused like reversed ones.
    EXPECT_EQ(refusal([] { HysteresisSwitch(5000, 5000); }),
              "HysteresisSwitch: disengage must be < engage threshold");
    EXPECT_EQ(refusal([] { HysteresisSwitch(5000, 6000); }),
              "HysteresisSwitch: disengage must be < engage threshold");
}

}  // namespace
