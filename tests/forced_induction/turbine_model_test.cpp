#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "forced_induction/turbine_model.hpp"

using velmok::forced_induction::TurbineModel;

namespace {

TurbineModel turbine() {
    TurbineModel t;
    t.arRatio = 0.63;
    t.wheelDiameter_m = 0.05;
    t.trim = 76.0;
    t.peakEfficiency = 0.72;
    t.optimalVelocityRatio = 0.7;
    t.dischargeCoefficient = 0.8;
    return t;
}

}  // namespace

TEST(TurbineModelTest, PeaksAtTheOptimalBladeSpeedRatio) {
    const auto t = turbine();
    const double Tin = 1100.0, pin = 200000.0, pout = 101325.0;
    // Isentropic spouting velocity of exhaust gas (c_p 1100, gamma 1.33).
    const double spouting = std::sqrt(2.0 * 1100.0 * Tin * (1.0 - std::pow(pout / pin, 0.33 / 1.33)));
    const double tipSpeed = 0.7 * spouting;
    const double rpm = tipSpeed / (0.025 * 2.0 * std::numbers::pi / 60.0);
    EXPECT_NEAR(t.calculateEfficiency(rpm, Tin, pin, pout), 0.72, 1e-9);
    // 0.1 off the optimum: parabola with curvature 4.
    EXPECT_NEAR(t.calculateEfficiency(rpm * 0.8 / 0.7, Tin, pin, pout), 0.72 * (1.0 - 4.0 * 0.01), 1e-9);
    EXPECT_NEAR(t.calculateEfficiency(rpm * 3.0, Tin, pin, pout), 0.25 * 0.72, 1e-12);
}

TEST(TurbineModelTest, NoExpansionGivesTheRatioZeroFigure) {
    const auto t = turbine();
    const double atZero = std::max(0.25 * 0.72, 0.72 * (1.0 - 4.0 * 0.49));
    EXPECT_NEAR(t.calculateEfficiency(150000.0, 1000.0, 101325.0, 101325.0), atZero, 1e-12);
    EXPECT_NEAR(t.calculateEfficiency(150000.0, 1000.0, 90000.0, 101325.0), atZero, 1e-12);
    EXPECT_NEAR(t.calculateEfficiency(150000.0, 0.0, 200000.0, 101325.0), atZero, 1e-12);
    EXPECT_NEAR(t.calculateEfficiency(std::nan(""), 1000.0, 200000.0, 101325.0), atZero, 1e-12);
}

// Euler's turbine equation: with the gas entering with the volute's swirl, slower blades take
// more of it out, so at a given expansion the wheel's torque (efficiency / speed) never
// rises with its speed. One rest speed per exhaust flow follows.
TEST(TurbineModelTest, TorqueNeverRisesWithWheelSpeed) {
    auto t = turbine();
    for (const double curvature : {4.0, 2.0, 1.0}) {
        t.curvature = curvature;
        double previous = 1e300;
        for (double rpm = 1000.0; rpm <= 300000.0; rpm += 1000.0) {
            const double torque = t.calculateEfficiency(rpm, 1100.0, 200000.0, 101325.0) / rpm;
            EXPECT_LE(torque, previous * (1.0 + 1e-12)) << "curvature " << curvature << ", " << rpm << " rpm";
            previous = torque;
        }
    }
}
