#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"
#include "core/engine/thermodynamics/enhanced_heat_transfer.hpp"
#include "cycle_test_support.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

using namespace testing;

// Woschni coefficients of an 86 mm bore at three states, against hand calculation
// (3.26 B^-0.2 p_kPa^0.8 T^-0.55 w^0.8) and the magnitudes measured in engines:
// a few hundred W/(m^2 K) while motoring, thousands during combustion.
TEST(WoschniHeatTransfer, CoefficientMagnitudes) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    const double vIvc = sim->getGeometry().volume[180];
    struct Case {
        const char* name;
        double p, t, sp, pMot;
        bool combusting;
        double expected, lo, hi;
    };
    const Case cases[] = {
        // Idle, 800 rpm (2.3 m/s), mid compression: w = 5.24 m/s.
        {"idle", 5e5, 550.0, 2.2933, 0.0, false, 89.75, 50.0, 400.0},
        // 3000 rpm compression: w = 19.61 m/s.
        {"compression", 15e5, 650.0, 8.6, 0.0, false, 567.6, 300.0, 900.0},
        // Combustion: 60 bar against 25 bar motored adds 0.00324 Vd T1/(p1 V1) dp to w.
        {"combustion", 60e5, 2200.0, 8.6, 25e5, true, -1.0, 1000.0, 4000.0},
    };
    for (const Case& c : cases) {
        const double h = sim->woschniHTC(c.p, c.t, c.sp, c.pMot, 1e5, 320.0, vIvc, c.combusting);
        if (c.expected > 0.0) {
            EXPECT_NEAR(h / c.expected, 1.0, 0.01) << c.name;
        }
        EXPECT_GT(h, c.lo) << c.name;
        EXPECT_LT(h, c.hi) << c.name;
    }
    // Combustion raises the gas velocity only while the pressure is above motoring.
    const double burning = sim->woschniHTC(60e5, 2200.0, 8.6, 25e5, 1e5, 320.0, vIvc, true);
    const double motoredOnly = sim->woschniHTC(60e5, 2200.0, 8.6, 25e5, 1e5, 320.0, vIvc, false);
    const double belowMotored = sim->woschniHTC(20e5, 2200.0, 8.6, 25e5, 1e5, 320.0, vIvc, true);
    EXPECT_GT(burning, 1.5 * motoredOnly);
    EXPECT_NEAR(belowMotored, sim->woschniHTC(20e5, 2200.0, 8.6, 25e5, 1e5, 320.0, vIvc, false), 1e-12);
}

// The cycle's wall loss is the Woschni coefficient at each step's state, times the area
// and the gas-to-wall temperature difference, over the step's duration.
TEST(WoschniHeatTransfer, CycleLossFollowsTheCoefficientAlongTheTrace) {
    for (const double efficiency : {0.0, 0.94}) {
        DetailedCycleConfig cfg;
        cfg.combustionEfficiency = efficiency;
        cfg.knockEnabled = false;
        auto sim = makeSimulation(cfg);
        const double rpm = 2400.0;
        const auto r = sim->simulateAtTiming(rpm, 0.7, 20.0, 95000.0, 310.0);
        const auto& g = sim->getGeometry();
        const double sp = 2.0 * kStroke * rpm / 60.0;
        const double wallMean = (500.0 + 550.0 + 425.0) / 3.0;
        const double gammaIvc = 1.4 - 5e-5 * (r.ivcTemperature - 300.0);
        double loss = 0.0;
        for (std::size_t k = 180; k < 540; ++k) {
            const bool burning = efficiency > 0.0 && k >= 340 && k < 410;  // spark 20, 50 + 20 degrees
            const double motored = r.ivcPressure * std::pow(g.volume[180] / g.volume[k], gammaIvc);
            const double h = sim->woschniHTC(r.pressureTrace[k], r.temperatureTrace[k], sp, motored,
                                             r.ivcPressure, r.ivcTemperature, g.volume[180], burning);
            loss += std::max(0.0, h * g.area[k] * (r.temperatureTrace[k] - wallMean) / (6.0 * rpm));
        }
        EXPECT_NEAR(r.heatLoss / loss, 1.0, 1e-3) << efficiency;
        EXPECT_GT(r.heatLoss, 0.0);
    }
}

// The bar form with C = 3.26 x 100^0.8 is the same correlation as the kPa form.
TEST(EnhancedHeatTransfer, WoschniBarFormMatchesStandardForm) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    HeatTransferStepInput in;
    in.bore = kBore;
    in.pistonDistance = 0.02;
    in.pressure = 30e5;
    in.temperature = 1500.0;
    in.volume = 2e-4;
    in.meanPistonSpeed = 10.0;
    EnhancedHeatTransferConfig cfg;
    cfg.coefficientC = 3.26 * std::pow(100.0, 0.8);
    cfg.headWallTemperature = cfg.pistonWallTemperature = cfg.linerWallTemperature = 450.0;
    const auto q = computeEnhancedHeatTransfer(in, cfg);
    const double h = sim->woschniHTC(30e5, 1500.0, 10.0, 0.0, 0.0, 0.0, 0.0, false);
    const double pistonArea = M_PI * kBore * kBore / 4.0;
    EXPECT_NEAR(q[0] / (h * pistonArea * 1050.0), 1.0, 0.005);
    EXPECT_NEAR(q[1], q[0], 1e-9);
    EXPECT_NEAR(q[2] / q[0], M_PI * kBore * 0.02 / pistonArea, 1e-9);
}

TEST(EnhancedHeatTransfer, ModelsAndTheirLimits) {
    HeatTransferStepInput in;
    in.bore = kBore;
    in.pistonDistance = 0.01;
    in.pressure = 40e5;
    in.temperature = 1800.0;
    in.volume = 1.2e-4;
    in.meanPistonSpeed = 9.0;
    EnhancedHeatTransferConfig cfg;
    for (unsigned model : {0u, 1u, 2u}) {
        cfg.model = model;
        const auto q = computeEnhancedHeatTransfer(in, cfg);
        // Head 550 K, piston 600 K: the cooler head takes more heat.
        EXPECT_GT(q[0], q[1]) << model;
        EXPECT_GT(q[1], 0.0) << model;
    }
    cfg.model = 2;
    const double convective = computeEnhancedHeatTransfer(in, cfg)[0];
    cfg.radiationEnabled = true;
    const double withRadiation = computeEnhancedHeatTransfer(in, cfg)[0];
    const double area = M_PI * kBore * kBore / 4.0;
    EXPECT_NEAR(withRadiation - convective, 4.3e-12 * (std::pow(1800.0, 4) - std::pow(550.0, 4)) * area, 1e-9);
    cfg.model = 7;
    for (double q : computeEnhancedHeatTransfer(in, cfg)) EXPECT_EQ(q, 0.0);
}

TEST(PortHeatTransfer, ChargeApproachesPortWallTemperature) {
    PortHeatTransferConfig port;
    const double t = portHeatedChargeTemperature(300.0, 5e-4, 3000.0, port);
    EXPECT_GT(t, 300.0);
    EXPECT_LT(t, port.wallTemperature);
    // More flow spends less time in the port: less heating.
    EXPECT_LT(portHeatedChargeTemperature(300.0, 1e-3, 6000.0, port), t);
    // A hot charge is cooled by a cooler port.
    EXPECT_LT(portHeatedChargeTemperature(400.0, 5e-4, 3000.0, port), 400.0);
    EXPECT_EQ(portHeatedChargeTemperature(300.0, 0.0, 3000.0, port), 300.0);
}

TEST(WallNetwork, SteadyAndTransientNodes) {
    WallNodeConfig node;  // 0.01 K/W to the gas, 0.005 K/W to the sink
    // Series resistances: T = (R2 Tg + R1 Ts) / (R1 + R2).
    EXPECT_NEAR(updateWallNode(500.0, 1000.0, 363.15, node, false, 3000.0, 900.0),
                (0.005 * 1000.0 + 0.01 * 363.15) / 0.015, 1e-9);
    EXPECT_DOUBLE_EQ(updateWallNode(500.0, 3000.0, 363.15, node, false, 3000.0, 700.0), 700.0);
    double t = 500.0;
    const double steady = updateWallNode(t, 1000.0, 363.15, node, false, 3000.0, 900.0);
    double gap = std::abs(t - steady);
    for (int i = 0; i < 20; ++i) {
        t = updateWallNode(t, 1000.0, 363.15, node, true, 3000.0, 900.0);
        EXPECT_LT(std::abs(t - steady), gap);
        gap = std::abs(t - steady);
    }
    EXPECT_EQ(updateWallNode(450.0, 1000.0, 363.15, node, true, 0.0, 900.0), 450.0);
}

TEST(WallNetwork, CycleCarriesWallTemperaturesForward) {
    DetailedCycleConfig cfg;
    cfg.enhancedHeatTransfer.model.enabled = true;
    cfg.enhancedHeatTransfer.network.enabled = true;
    auto sim = makeSimulation(cfg);
    std::vector<std::array<double, 3>> walls;
    DetailedCycleResult last;
    for (int i = 0; i < 5; ++i) {
        last = sim->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
        walls.push_back(last.wallTemperatures);
    }
    EXPECT_EQ(walls[0], (std::array<double, 3>{500.0, 500.0, 500.0}));
    // After the first cycle the nodes sit near their steady state; the small remaining
    // change (hotter walls lose less heat) shrinks cycle by cycle.
    for (std::size_t node = 0; node < 3; ++node) {
        EXPECT_GT(walls[1][node], walls[0][node]);
        EXPECT_NEAR(walls[2][node] / walls[1][node], 1.0, 0.01);
        EXPECT_LT(std::abs(walls[4][node] - walls[3][node]), std::abs(walls[2][node] - walls[1][node]));
    }
    // Surfaces may take back heat early in compression; the cycle's loss counts gains as 0.
    EXPECT_LE(last.headHeat + last.pistonHeat + last.linerHeat, last.heatLoss);
    EXPECT_GT(last.headHeat + last.pistonHeat + last.linerHeat, 0.5 * last.heatLoss);
}

TEST(WallNetwork, PortHeatingLowersTheTrappedCharge) {
    DetailedCycleConfig cfg;
    cfg.enhancedHeatTransfer.model.enabled = true;
    auto plain = makeSimulation(cfg);
    cfg.enhancedHeatTransfer.port.enabled = true;
    auto heated = makeSimulation(cfg);
    const auto a = plain->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
    const auto b = heated->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
    EXPECT_GT(b.ivcTemperature, a.ivcTemperature);
    EXPECT_NEAR(b.trappedMass / a.trappedMass, a.ivcTemperature / b.ivcTemperature, 1e-12);
    EXPECT_NEAR(gasMass(b, 180, b.unburnedGasConstant) / b.trappedMass, 1.0, 1e-12);
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
