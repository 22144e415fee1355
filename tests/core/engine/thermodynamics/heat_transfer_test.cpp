#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// A node between gas and sink: C dT/dt = (Tg - T) / Rg + (Ts - T) / Rs, here against
// the steady series-resistance value and a fine explicit integration of that equation.
TEST(WallNetwork, NodeCharges) {
    WallNodeConfig node;  // 0.01 K/W to the gas, 0.005 K/W to the sink
    node.heatCapacity = 300.0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double steady = (0.005 * 1000.0 + 0.01 * 363.15) / 0.015;
    EXPECT_NEAR(updateWallNode(500.0, 1000.0, 363.15, node, kInf, 900.0), steady, 1e-9);
    EXPECT_DOUBLE_EQ(updateWallNode(500.0, 3000.0, 363.15, node, kInf, 700.0), 700.0);
    EXPECT_DOUBLE_EQ(wallNodeTimeConstant(node), 300.0 / (100.0 + 200.0));
    for (const double seconds : {0.1, 1.0, 3.0}) {
        double euler = 500.0;
        const int steps = 100000;
        const double h = seconds / steps;
        for (int i = 0; i < steps; ++i) {
            euler += h / node.heatCapacity * ((1000.0 - euler) / 0.01 + (363.15 - euler) / 0.005);
        }
        EXPECT_NEAR(updateWallNode(500.0, 1000.0, 363.15, node, seconds, 900.0), euler, 1e-3) << seconds;
        // Cut into ten steps, the same time comes to the same wall.
        double stepped = 500.0;
        for (int i = 0; i < 10; ++i) stepped = updateWallNode(stepped, 1000.0, 363.15, node, seconds / 10.0, 900.0);
        EXPECT_NEAR(stepped, updateWallNode(500.0, 1000.0, 363.15, node, seconds, 900.0), 1e-9) << seconds;
    }
    EXPECT_EQ(updateWallNode(450.0, 1000.0, 363.15, node, 0.0, 900.0), 450.0);
}

// Heat capacities from the metal of an 86 x 86 mm cylinder, by hand: a 6 kg/L aluminium
// head share (3.00 kg), a piston of 0.5 g/cm^3 times the bore cubed (0.318 kg), an iron
// liner 1.6 strokes long with a wall of 5 % of the bore (1.258 kg); 903 and 447 J/(kg K).
TEST(WallNetwork, HeatCapacitiesOfTheMetal) {
    ThermalNetworkConfig network;
    const double bore = 0.086;
    setWallHeatCapacities(network, bore, 3.14159265358979 / 4.0 * bore * bore * 0.086);
    EXPECT_NEAR(network.head.heatCapacity, 2707.0, 3.0);
    EXPECT_NEAR(network.piston.heatCapacity, 287.2, 0.5);
    EXPECT_NEAR(network.liner.heatCapacity, 562.4, 0.5);
}

// A cycle runs with the walls as they stand and leaves them so, however often it runs;
// time with a gas temperature on them moves them.
TEST(WallNetwork, CyclesHoldTheWallsAndTimeMovesThem) {
    DetailedCycleConfig cfg;
    cfg.enhancedHeatTransfer.model.enabled = true;
    cfg.enhancedHeatTransfer.network.enabled = true;
    auto sim = makeSimulation(cfg);
    const auto first = sim->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
    for (int i = 0; i < 4; ++i) {
        const auto again = sim->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
        EXPECT_EQ(again.indicatedWork, first.indicatedWork);
    }
    EXPECT_EQ(sim->getWallNodeTemperatures(), (std::array<double, 3>{500.0, 500.0, 500.0}));
    EXPECT_GT(first.wallGasTemperature, 500.0);
    sim->advanceWallNodes(first.wallGasTemperature, 0.1);
    const auto walls = sim->getWallNodeTemperatures();
    for (std::size_t node = 0; node < 3; ++node) EXPECT_NE(walls[node], 500.0) << node;
    const auto warmer = sim->simulateAtTiming(3000.0, 0.8, 20.0, 101325.0, 300.0);
    EXPECT_EQ(warmer.wallTemperatures, walls);
    // Surfaces may take back heat early in compression; the cycle's loss counts gains as 0.
    EXPECT_LE(warmer.headHeat + warmer.pistonHeat + warmer.linerHeat, warmer.heatLoss);
    EXPECT_GT(warmer.headHeat + warmer.pistonHeat + warmer.linerHeat, 0.5 * warmer.heatLoss);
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
