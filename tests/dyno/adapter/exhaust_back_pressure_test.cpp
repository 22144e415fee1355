#include "dyno/exhaust_back_pressure.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using velmok::dyno::searchExhaustPressure;
using velmok::dyno::turbineNozzleArea;
using velmok::dyno::turbineNozzleFlow;

constexpr double kGamma = 1.33;
constexpr double kR = 300.0;

// Isentropic orifice flow written out from the textbook relation, independent
// of the constants inside the model.
double textbookFlow(double p0, double t0, double pb, double area) {
    const double g = kGamma;
    const double critical = std::pow(2.0 / (g + 1.0), g / (g - 1.0));
    const double r = std::max(pb / p0, critical);
    const double psi =
        std::sqrt(2.0 * g / (g - 1.0) * (std::pow(r, 2.0 / g) - std::pow(r, (g + 1.0) / g)));
    return area * p0 / std::sqrt(kR * t0) * psi;
}

TEST(ExhaustBackPressure, NozzleFlowMatchesTextbookOrificeSubsonicAndChoked) {
    const double area = turbineNozzleArea(0.63, 0.045, 0.75, 0.85);
    EXPECT_NEAR(area, 0.018 * 0.63 * 0.045 * 0.75 * 0.85, 1e-15);
    for (double ratio : {1.05, 1.3, 1.8, 2.5, 4.0}) {
        const double p = ratio * 101325.0;
        EXPECT_NEAR(turbineNozzleFlow(p, 900.0, 101325.0, area),
                    textbookFlow(p, 900.0, 101325.0, area), 1e-9)
            << "pressure ratio " << ratio;
    }
    EXPECT_EQ(turbineNozzleFlow(101325.0, 900.0, 101325.0, area), 0.0);
    EXPECT_EQ(turbineNozzleFlow(200000.0, 0.0, 101325.0, area), 0.0);
}

TEST(ExhaustBackPressure, SearchConvergesToPressurePassingTheTargetFlow) {
    const double area = turbineNozzleArea(0.63, 0.045, 0.75, 0.85);
    const double pa = 101325.0;
    const double t = 1000.0;
    // Targets from lightly loaded (subsonic) to choked nozzle.
    for (double targetRatio : {1.2, 1.6, 2.2, 3.0}) {
        const double m = textbookFlow(targetRatio * pa, t, pa, area);
        long evaluations = 0;
        const double p = searchExhaustPressure(m, t, pa, area, &evaluations);
        EXPECT_NEAR(textbookFlow(p, t, pa, area), m, 0.02 * m) << "target ratio " << targetRatio;
        EXPECT_LE(evaluations, 16);
    }
}

TEST(ExhaustBackPressure, UnreachableFlowsStopAtBoundedEstimates) {
    const double area = turbineNozzleArea(0.63, 0.045, 0.75, 0.85);
    const double pa = 100000.0;
    // Zero target flow never satisfies the residual test: stays at its floor.
    const double pZero = searchExhaustPressure(0.0, 900.0, pa, area);
    EXPECT_GE(pZero, 1.01 * pa - 1e-9);
    EXPECT_TRUE(std::isfinite(pZero));
    // No flow is possible at a non-positive temperature: the estimate doubles eight times.
    EXPECT_NEAR(searchExhaustPressure(0.1, 0.0, pa, area), 384.0 * pa, 1e-6);
}

}  // namespace
