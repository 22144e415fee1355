#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/engine/thermodynamics/autoignition_delay.hpp"
#include "cycle_test_support.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

using namespace testing;

constexpr double kAmbient = 101325.0;

// A motored cycle (no fuel energy, no wall loss, constant gamma) compresses the trapped
// charge isentropically: p V^1.4 and T V^0.4 stay constant. The residual gas stays in it.
TEST(DetailedCycleCharge, MotoredCompressionIsIsentropicAndKeepsResidualGas) {
    DetailedCycleConfig cfg = idealConfig();
    cfg.combustionEfficiency = 0.0;
    auto sim = makeSimulation(cfg, 10.0);
    sim->setVolumetricEfficiency(0.9);
    sim->setResidualGasFractionCallback([](double) { return 0.1; });
    const double tIn = 310.0;
    const auto r = sim->simulateAtTiming(3000.0, 0.5, 20.0, 90000.0, tIn);

    ASSERT_TRUE(r.chargeTrapped);
    const double ratio = r.volumeTrace[180] / r.volumeTrace[360];
    EXPECT_NEAR(ratio, 10.0, 1e-9);
    EXPECT_NEAR(r.temperatureTrace[180], tIn, 1e-9);
    EXPECT_NEAR(r.pressureTrace[360] / (r.ivcPressure * std::pow(ratio, 1.4)), 1.0, 0.02);
    EXPECT_NEAR(r.temperatureTrace[360] / (tIn * std::pow(ratio, 0.4)), 1.0, 0.02);
    EXPECT_EQ(r.thermalEfficiency, 0.0);

    // The pressure at valve closing is that of the mass the cycle carries.
    EXPECT_NEAR(gasMass(r, 180) / r.trappedMass, 1.0, 1e-12);
    const double air = r.trappedMass - r.residualMass - r.fuelMass;
    EXPECT_NEAR(r.residualMass / (air + r.residualMass), 0.1, 1e-12);
    // Volumetric efficiency counts fresh air against the displaced volume (bottom minus top
    // dead centre volume) at intake density; the residual gas comes on top of it.
    const double displaced = r.volumeTrace[180] - r.volumeTrace[360];
    EXPECT_NEAR(air, 90000.0 * 0.9 * displaced / (kR * tIn), 1e-15);
}

// The gas law with the charge's own gas constant: the unburned mixture's before the spark,
// the products' once the burn is over (spark 25 deg before top centre, burn of 50 deg).
TEST(DetailedCycleCharge, MassIsConservedOverTheClosedPart) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    sim->setResidualGasFractionCallback([](double) { return 0.08; });
    const auto r = sim->simulateAtTiming(4000.0, 0.8, 25.0, kAmbient, 300.0);
    // Fuel vapour and products are heavier molecules than air; combustion adds moles.
    EXPECT_LT(r.unburnedGasConstant, kR);
    EXPECT_GT(r.burnedGasConstant, r.unburnedGasConstant);
    for (std::size_t k = 180; k <= 540; k += 20) {
        if (k > 330 && k < 420) continue;
        const double gasConstant = k <= 330 ? r.unburnedGasConstant : r.burnedGasConstant;
        EXPECT_NEAR(gasMass(r, k, gasConstant) / r.trappedMass, 1.0, 1e-12) << "k=" << k;
    }
}

// An adiabatic motored cycle of the fuel-air charge compresses and re-expands it along one
// isentrope: it returns to its start state, and at top dead centre it reaches the
// temperature of the entropy balance integral(cv / T dT) = R ln(V_bdc / V_tdc), integrated
// here apart from the cycle with the mixture's heat capacity.
TEST(DetailedCycleCharge, AdiabaticMotoredCycleWithChargePropertiesReturnsToItsStart) {
    DetailedCycleConfig cfg = idealConfig();
    cfg.variableGamma = true;
    cfg.combustionEfficiency = 0.0;
    auto sim = makeSimulation(cfg, 10.0);
    sim->setResidualGasFractionCallback([](double) { return 0.06; });
    const auto r = sim->simulateAtTiming(3000.0, 0.9, 20.0, kAmbient, 320.0);
    ASSERT_TRUE(r.chargeTrapped);
    EXPECT_NEAR(r.temperatureTrace[540], r.temperatureTrace[180], 1e-6);
    EXPECT_NEAR(r.pressureTrace[540] / r.pressureTrace[180], 1.0, 1e-9);

    const ChargeProperties props = chargePropertiesOf(*sim, 1.0, 0.06);
    const double target = r.unburnedGasConstant * std::log(r.volumeTrace[180] / r.volumeTrace[360]);
    double t = r.temperatureTrace[180], entropy = 0.0;
    const double dt = 0.01;
    while (entropy < target) {
        entropy += dt * 0.5 * (props.unburnedCv(t) / t + props.unburnedCv(t + dt) / (t + dt));
        t += dt;
    }
    EXPECT_NEAR(r.temperatureTrace[360], t, 1.0);
}

// First law over the closed part with the fuel-air charge turning into products:
// U_evo - U_ivc + W = Q_released - Q_wall - H_blowby, each term found on its own: the
// energies from the end states and the heat capacities integrated here, the work from the
// pressure trace.
TEST(DetailedCycleCharge, EnergyBalanceClosesWithChargeProperties) {
    for (const bool leak : {false, true}) {
        DetailedCycleConfig cfg;
        cfg.knockEnabled = false;
        cfg.blowby.enabled = leak;
        cfg.blowby.wear = 1.0;
        auto sim = makeSimulation(cfg);
        sim->setResidualGasFractionCallback([](double) { return 0.05; });
        const auto r = sim->simulateAtTiming(2000.0, 0.9, 22.0, kAmbient, 300.0);
        const ChargeProperties props = chargePropertiesOf(*sim, 1.0, 0.05);
        auto energy = [](auto cv, double t) {
            // Sensible energy from the heating value's reference temperature.
            const double t0 = ChargeProperties::kReferenceTemperature;
            const int n = 20000;
            const double h = (t - t0) / n;
            double sum = 0.5 * (cv(t0) + cv(t));
            for (int i = 1; i < n; ++i) sum += cv(t0 + i * h);
            return sum * h;
        };
        const double massIvc = gasMass(r, 180, r.unburnedGasConstant);
        const double massEvo = gasMass(r, 540, r.burnedGasConstant);
        const double uIvc = energy([&](double t) { return props.unburnedCv(t); }, r.temperatureTrace[180]);
        const double uEvo = energy([&](double t) { return props.burnedCv(t); }, r.temperatureTrace[540]);
        const double lhs = massEvo * uEvo - massIvc * uIvc + closedWork(r);
        const double rhs = r.heatReleased - r.heatLoss - r.blowbyEnthalpy;
        EXPECT_NEAR(lhs, rhs, 1e-6 * r.heatReleased) << "leak=" << leak;
        EXPECT_GT(r.heatLoss, 0.0);
        EXPECT_EQ(r.blowbyEnthalpy > 0.0, leak);
    }
}

// First law over the closed part: U_evo - U_ivc + W = Q_released - Q_wall - H_blowby,
// to round-off, with and without leakage past the rings.
TEST(DetailedCycleCharge, EnergyBalanceClosesToRoundOff) {
    for (const bool leak : {false, true}) {
        DetailedCycleConfig cfg;
        cfg.variableGamma = false;
        cfg.knockEnabled = false;
        cfg.blowby.enabled = leak;
        cfg.blowby.wear = 1.0;
        auto sim = makeSimulation(cfg);
        const auto r = sim->simulateAtTiming(2000.0, 0.9, 22.0, kAmbient, 300.0);
        const double cvOverR = 1.0 / 0.4;
        const double dU = cvOverR * (r.pressureTrace[540] * r.volumeTrace[540] -
                                     r.pressureTrace[180] * r.volumeTrace[180]);
        const double lhs = dU + closedWork(r);
        const double rhs = r.heatReleased - r.heatLoss - r.blowbyEnthalpy;
        EXPECT_NEAR(lhs, rhs, 1e-9 * r.heatReleased) << "leak=" << leak;
        EXPECT_GT(r.heatLoss, 0.0);
        if (leak) {
            EXPECT_GT(r.blowbyEnthalpy, 0.0);
            const double lost = r.trappedMass - gasMass(r, 540);
            EXPECT_GT(lost, 0.0);
            EXPECT_LE(lost, r.blowbyMass * (1.0 + 1e-9));
        }
    }
}

// A short burn at top dead centre without wall loss approaches, from below, the
// air-standard Otto efficiency 1 - r^(1 - gamma); a long burn falls further below it.
TEST(DetailedCycleEfficiency, ShortBurnAtTopDeadCentreApproachesOtto) {
    for (const double cr : {8.0, 10.0, 12.0}) {
        DetailedCycleConfig cfg = idealConfig();
        cfg.burnDuration = 2.0;
        auto shortBurn = makeSimulation(cfg, cr);
        const auto r = shortBurn->simulateAtTiming(3000.0, 0.5, 1.0, kAmbient, 300.0);
        const double otto = 1.0 - std::pow(cr, 1.0 - 1.4);
        EXPECT_NEAR(r.heatReleased, r.fuelHeat, 1e-9 * r.fuelHeat);
        EXPECT_LT(r.thermalEfficiency, otto) << "CR " << cr;
        EXPECT_GT(r.thermalEfficiency, 0.98 * otto) << "CR " << cr;

        cfg.burnDuration = 60.0;
        auto longBurn = makeSimulation(cfg, cr);
        const auto slow = longBurn->simulateAtTiming(3000.0, 0.5, 1.0, kAmbient, 300.0);
        EXPECT_LT(slow.thermalEfficiency, r.thermalEfficiency - 0.02);
    }
}

// Heat released per step is the growth of the Wiebe fraction, recovered here from the
// trace through the first law: 50 % burned at x = (ln 2 / a)^(1/(m+1)), 1 - e^-a at x = 1.
TEST(DetailedCycleEfficiency, HeatReleaseFollowsWiebeLaw) {
    struct Case { double a, m, duration; };
    for (const Case c : {Case{5.0, 2.0, 50.0}, Case{6.9, 1.5, 40.0}, Case{3.0, 3.0, 60.0}}) {
        DetailedCycleConfig cfg = idealConfig();
        cfg.wiebeEfficiency = c.a;
        cfg.wiebeFormFactor = c.m;
        cfg.burnDuration = c.duration;
        auto sim = makeSimulation(cfg);
        const double spark = 20.0;
        const auto r = sim->simulateAtTiming(3000.0, 0.5, spark, kAmbient, 300.0);
        const double cv = kR / 0.4;
        const double m = r.trappedMass;
        double q = 0.0;
        std::vector<double> xb(721, 0.0);
        for (std::size_t k = 180; k < 540; ++k) {
            q += m * cv * (r.temperatureTrace[k + 1] - r.temperatureTrace[k]) +
                 0.5 * (r.pressureTrace[k] + r.pressureTrace[k + 1]) *
                     (r.volumeTrace[k + 1] - r.volumeTrace[k]);
            xb[k + 1] = q / r.fuelHeat;
        }
        const double thetaS = 360.0 - spark;
        const auto end = static_cast<std::size_t>(thetaS + c.duration);
        EXPECT_NEAR(xb[end], 1.0 - std::exp(-c.a), 2e-4);
        EXPECT_NEAR(xb[539], 1.0, 1e-9);
        const double x50 = std::pow(std::log(2.0) / c.a, 1.0 / (c.m + 1.0));
        const double k50 = thetaS + x50 * c.duration;
        const auto lo = static_cast<std::size_t>(std::floor(k50));
        const double interpolated = xb[lo] + (xb[lo + 1] - xb[lo]) * (k50 - static_cast<double>(lo));
        EXPECT_NEAR(interpolated, 0.5, 0.01);
        EXPECT_NEAR(xb[static_cast<std::size_t>(thetaS)], 0.0, 1e-12);
    }
}

// Heat per unit of air: lean, it follows the fuel (all of it burns); rich, it
// peaks at best power between lambda 0.85 and 0.92, a few percent above
// stoichiometric, and falls once the unburned surplus outweighs the gain.
TEST(DetailedCycleMixture, HeatPerAirPeaksRichOfStoichiometric) {
    DetailedCycleConfig cfg = idealConfig();
    auto sim = makeSimulation(cfg);
    auto heatPerAir = [&](double phi) {
        const auto r = sim->simulateAtTiming(3000.0, 0.5, 20.0, kAmbient, 300.0, phi);
        const double air = r.trappedMass - r.residualMass - r.fuelMass;
        EXPECT_NEAR(r.fuelMass, air * phi / sim->getFuel().stoich_afr, 1e-15);
        return r.fuelHeat / air;
    };
    EXPECT_NEAR(heatPerAir(0.8) / heatPerAir(0.9), 0.8 / 0.9, 1e-12);
    double bestPhi = 0.0, best = 0.0;
    for (double phi = 0.9; phi <= 1.6; phi += 0.01) {
        if (heatPerAir(phi) > best) {
            best = heatPerAir(phi);
            bestPhi = phi;
        }
    }
    EXPECT_GE(bestPhi, 1.0 / 0.92);
    EXPECT_LE(bestPhi, 1.0 / 0.85);
    EXPECT_GT(heatPerAir(1.0), 0.95 * best);
    EXPECT_LT(heatPerAir(1.0), 0.99 * best);
    EXPECT_LT(heatPerAir(1.6), heatPerAir(1.0));
}

// At load 1 the mixture is enriched to lambda 0.88 and burns by the same law as
// an asked lambda of 0.88; below load 1 it is stoichiometric.
TEST(DetailedCycleMixture, FullLoadEnrichmentStartsAtLoadOne) {
    auto sim = makeSimulation(idealConfig());
    const auto full = sim->simulateAtTiming(3000.0, 1.0, 20.0, kAmbient, 300.0);
    const auto asked = sim->simulateAtTiming(3000.0, 1.0, 20.0, kAmbient, 300.0, 1.0 / 0.88);
    const auto part = sim->simulateAtTiming(3000.0, 0.999, 20.0, kAmbient, 300.0);
    const auto stoich = sim->simulateAtTiming(3000.0, 0.999, 20.0, kAmbient, 300.0, 1.0);
    EXPECT_NEAR(full.fuelMass / part.fuelMass, 1.0 / 0.88, 1e-12);
    EXPECT_NEAR(full.fuelHeat / asked.fuelHeat, 1.0, 1e-12);
    EXPECT_NEAR(part.fuelHeat / stoich.fuelHeat, 1.0, 1e-12);
    EXPECT_GT(full.fuelHeat / part.fuelHeat, 1.01);
    EXPECT_LT(full.fuelHeat / part.fuelHeat, 1.06);
}

TEST(DetailedCycleLimits, NoTrappedMassGivesZeroWorkNotNaN) {
    struct Case { double ve, intakePressure; };
    for (const Case c : {Case{0.0, kAmbient}, Case{0.9, 0.0}}) {
        auto sim = makeSimulation(DetailedCycleConfig{});
        sim->setVolumetricEfficiency(c.ve);
        const auto r = sim->simulateAtTiming(3000.0, 0.5, 20.0, c.intakePressure, 300.0);
        EXPECT_FALSE(r.chargeTrapped);
        EXPECT_EQ(r.indicatedWork, 0.0);
        EXPECT_EQ(r.imep, 0.0);
        EXPECT_EQ(r.thermalEfficiency, 0.0);
        EXPECT_FALSE(r.knockDetected);
        ASSERT_EQ(r.pressureTrace.size(), 721u);
        for (double p : r.pressureTrace) EXPECT_TRUE(std::isfinite(p));
        // The simulation still works afterwards.
        sim->setVolumetricEfficiency(0.9);
        EXPECT_GT(sim->simulateAtTiming(3000.0, 0.5, 20.0, kAmbient, 300.0).indicatedWork, 0.0);
    }
}

TEST(DetailedCycleLimits, MotoredCycleStaysAboveFloors) {
    DetailedCycleConfig cfg;
    cfg.combustionEfficiency = 0.0;
    auto sim = makeSimulation(cfg);
    const auto r = sim->simulateAtTiming(800.0, 0.1, 10.0, 20000.0, 250.0);
    ASSERT_EQ(r.pressureTrace.size(), 721u);
    ASSERT_EQ(r.temperatureTrace.size(), 721u);
    EXPECT_EQ(r.thermalEfficiency, 0.0);
    for (std::size_t k = 0; k < 721; ++k) {
        EXPECT_GE(r.pressureTrace[k], 1000.0 - 1e-9);
        EXPECT_GE(r.temperatureTrace[k], 200.0 - 1e-9);
    }
}

TEST(DetailedCycleLimits, RefusesInvalidInputs) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    const double nan = std::nan("");
    EXPECT_THROW(sim->simulateAtTiming(0.0, 0.5, 20.0, kAmbient, 300.0), std::invalid_argument);
    EXPECT_THROW(sim->simulateAtTiming(-100.0, 0.5, 20.0, kAmbient, 300.0), std::invalid_argument);
    EXPECT_THROW(sim->simulateAtTiming(3000.0, nan, 20.0, kAmbient, 300.0), std::invalid_argument);
    EXPECT_THROW(sim->simulateAtTiming(3000.0, 0.5, nan, kAmbient, 300.0), std::invalid_argument);
    EXPECT_THROW(sim->simulateAtTiming(3000.0, 0.5, 20.0, -1.0, 300.0), std::invalid_argument);
    EXPECT_THROW(sim->simulateAtTiming(3000.0, 0.5, 20.0, kAmbient, 0.0), std::invalid_argument);
    EXPECT_THROW(sim->simulate(3000.0, 0.5, kAmbient, nan), std::invalid_argument);

    const auto fuel = systems::fuel::FuelProperties::gasoline91();
    const DetailedCycleConfig cfg;
    EXPECT_THROW(DetailedCycleSimulation(0.0, kStroke, kRod, 10.0, fuel, cfg), std::invalid_argument);
    EXPECT_THROW(DetailedCycleSimulation(kBore, kStroke, kStroke / 2.0, 10.0, fuel, cfg), std::invalid_argument);
    EXPECT_THROW(DetailedCycleSimulation(kBore, kStroke, kRod, 1.0, fuel, cfg), std::invalid_argument);
    EXPECT_THROW(sim->setCompressionRatio(0.5), std::invalid_argument);
}

TEST(DetailedCycleLimits, RefusesInvalidSettings) {
    const auto fuel = systems::fuel::FuelProperties::gasoline91();
    using Edit = void (*)(DetailedCycleConfig&);
    const Edit edits[] = {
        [](DetailedCycleConfig& c) { c.burnDuration = 0.0; },
        [](DetailedCycleConfig& c) { c.wiebeEfficiency = -1.0; },
        [](DetailedCycleConfig& c) { c.wiebeFormFactor = std::nan(""); },
        [](DetailedCycleConfig& c) { c.combustionEfficiency = 1.5; },
        [](DetailedCycleConfig& c) { c.maxSparkRetard = -5.0; },
        [](DetailedCycleConfig& c) { c.wallTemperatures[2] = 0.0; },
        [](DetailedCycleConfig& c) { c.knockOctaneNumber = 0.0; },
        [](DetailedCycleConfig& c) { c.knockThreshold = 0.0; },
        [](DetailedCycleConfig& c) { c.diesel = true; c.dieselFullLoadPhi = 0.0; },
    };
    for (const Edit edit : edits) {
        DetailedCycleConfig cfg;
        edit(cfg);
        EXPECT_THROW(DetailedCycleSimulation(kBore, kStroke, kRod, 10.0, fuel, cfg), std::invalid_argument);
    }
}

// The knock integral, recomputed from the pressure trace with the reference delay
// correlation: end gas compressed isentropically (gamma 1.35) from valve closing.
// With the gas treated as fuel-air mixture turning into combustion products, a short,
// adiabatic burn at top dead centre gives the fuel-air cycle's efficiency, not the air
// standard's: at 10:1 the frozen-composition fuel-air cycle reaches about 0.50-0.52 near
// stoichiometric (0.47 with dissociation), the air-standard Otto cycle 0.60.
TEST(DetailedCycleEfficiency, ChargePropertiesGiveFuelAirCycleEfficiency) {
    DetailedCycleConfig cfg = idealConfig();
    cfg.variableGamma = true;
    cfg.burnDuration = 2.0;
    auto sim = makeSimulation(cfg, 10.0);
    const double otto = 1.0 - std::pow(10.0, 1.0 - 1.4);
    for (const double phi : {0.9, 1.0, 1.1}) {
        const auto r = sim->simulateAtTiming(3000.0, 0.9, 1.0, kAmbient, 300.0, phi);
        EXPECT_GT(r.thermalEfficiency, 0.46) << phi;
        EXPECT_LT(r.thermalEfficiency, 0.54) << phi;
        EXPECT_LT(r.thermalEfficiency, 0.9 * otto) << phi;
        // Peak temperature of a constant-volume burn of a stoichiometric charge from about
        // 700 K: near 3000 K (without dissociation), not the 4000 K and more of air.
        EXPECT_GT(r.peakTemperature, 2800.0) << phi;
        EXPECT_LT(r.peakTemperature, 3600.0) << phi;
    }
}

// The wall exchanging heat with the gas encloses the gas: head, piston crown and the liner
// from the head down to the piston, 2 Ap + 4 V / B for a flat-topped cylinder.
TEST(DetailedCycleGeometry, HeatTransferAreaEnclosesTheCylinderVolume) {
    auto sim = makeSimulation(DetailedCycleConfig{}, 10.5);
    const auto& g = sim->getGeometry();
    const double pistonArea = M_PI * kBore * kBore / 4.0;
    for (std::size_t k = 0; k <= 720; k += 15) {
        EXPECT_NEAR(g.area[k], 2.0 * pistonArea + 4.0 * g.volume[k] / kBore, 1e-12) << k;
    }
    EXPECT_GT(g.area[360], 2.0 * pistonArea);  // the clearance height's liner at top dead centre
}

// More spark advance never knocks less: the knock integral grows steadily with advance,
// also across timings where the end of burning moves into the previous crank degree.
TEST(DetailedCycleKnock, IntegralGrowsSteadilyWithAdvance) {
    DetailedCycleConfig cfg;
    cfg.knockThreshold = 1e9;  // integrate until the end gas has burned
    auto sim = makeSimulation(cfg, 10.0);
    sim->setVolumetricEfficiency(0.9);
    for (const double rpm : {2200.0, 3700.0}) {
        double previous = 0.0;
        for (double timing = 28.0; timing <= 34.0; timing += 0.0625) {
            const auto r = sim->simulateAtTiming(rpm, 0.9, timing, 65000.0, 300.0);
            EXPECT_GT(r.knockIntegral, previous) << rpm << " rpm, " << timing << " degrees";
            previous = r.knockIntegral;
        }
    }
}

TEST(DetailedCycleKnock, IntegralMatchesReferenceDelayAlongTheTrace) {
    DetailedCycleConfig cfg;
    cfg.combustionEfficiency = 0.0;
    cfg.sparkTiming = -300.0;   // no burning inside the closed part
    cfg.knockThreshold = 1e9;   // integrate the whole closed part
    cfg.egrFraction = 0.1;
    cfg.inductionTimeMultiplier = 1.3;
    auto sim = makeSimulation(cfg, 12.0);
    const double rpm = 2500.0;
    const auto r = sim->simulateAtTiming(rpm, 0.5, -300.0, 180000.0, 340.0);
    const DouaudEyzatDelay reference;
    double integral = 0.0;
    for (std::size_t k = 181; k <= 540; ++k) {
        const double p = r.pressureTrace[k];
        const double tu = r.ivcTemperature * std::pow(p / r.ivcPressure, 0.35 / 1.35);
        const double tau = reference.compute(tu, p, 91.0) * 1.3 * std::exp(2.0 * 0.1);
        integral += 1.0 / (6.0 * rpm) / tau;
    }
    EXPECT_NEAR(r.knockIntegral / integral, 1.0, 1e-3);
    EXPECT_FALSE(r.knockDetected);
}

TEST(DetailedCycleLimits, ExtremeButValidInputsGiveFiniteResults) {
    struct Case { double rpm, load, spark, p, t, phi; };
    const Case cases[] = {
        {100.0, 0.5, 20.0, 101325.0, 300.0, 0.0},   {15000.0, 1.0, 40.0, 101325.0, 300.0, 0.0},
        {3000.0, -0.3, 20.0, 1.0, 300.0, 0.0},      {3000.0, 1.4, 60.0, 400000.0, 400.0, 0.0},
        {3000.0, 0.5, 20.0, 101325.0, 300.0, 3.0},  {3000.0, 0.5, 20.0, 101325.0, 300.0, 0.2},
    };
    for (const bool twoZone : {false, true}) {
        DetailedCycleConfig cfg;
        cfg.twoZoneModel = twoZone;
        cfg.blowby.enabled = true;
        auto sim = makeSimulation(cfg);
        for (const Case& c : cases) {
            const auto r = sim->simulateAtTiming(c.rpm, c.load, c.spark, c.p, c.t, c.phi);
            EXPECT_TRUE(std::isfinite(r.indicatedWork)) << c.rpm << " " << c.p;
            EXPECT_TRUE(std::isfinite(r.knockIntegral)) << c.rpm << " " << c.p;
            EXPECT_LT(r.thermalEfficiency, 1.0 - std::pow(10.0, -0.4)) << c.rpm << " " << c.p;
            for (double v : r.pressureTrace) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST(DetailedCycleShape, FiringCyclePeaksJustAfterTopDeadCentre) {
    auto sim = makeSimulation(DetailedCycleConfig{});
    sim->setVolumetricEfficiency(0.9);
    const auto r = sim->simulateAtTiming(3000.0, 0.9, 25.0, kAmbient, 300.0);
    EXPECT_GE(r.peakPressureAngle, 362.0);
    EXPECT_LE(r.peakPressureAngle, 385.0);
    // A 2 L engine near wide-open throttle: gross IMEP 9 to 17 bar, peak 40 to 90 bar.
    EXPECT_GT(r.imep, 9e5);
    EXPECT_LT(r.imep, 17e5);
    EXPECT_GT(r.peakPressure, 40e5);
    EXPECT_LT(r.peakPressure, 90e5);
    EXPECT_GT(r.exhaustTemperature, 900.0);
    EXPECT_LT(r.exhaustTemperature, 1500.0);
    // The intake and exhaust strokes run at the intake pressure.
    EXPECT_DOUBLE_EQ(r.pressureTrace[100], kAmbient);
    EXPECT_DOUBLE_EQ(r.pressureTrace[650], kAmbient);
}

TEST(DetailedCycleShape, LateSparkMovesTheBurnPastTopDeadCentre) {
    DetailedCycleConfig cfg = idealConfig();
    cfg.burnDuration = 30.0;
    auto sim = makeSimulation(cfg);
    const auto early = sim->simulateAtTiming(3000.0, 0.5, 20.0, kAmbient, 300.0);
    const auto late = sim->simulateAtTiming(3000.0, 0.5, -10.0, kAmbient, 300.0);
    EXPECT_GT(late.peakPressureAngle, early.peakPressureAngle);
    EXPECT_NEAR(late.heatReleased, late.fuelHeat, 1e-9 * late.fuelHeat);
    EXPECT_LT(late.thermalEfficiency, early.thermalEfficiency);
    // After the window (ignition 370, end 400 + 20) the gas expands adiabatically.
    const double pv0 = late.pressureTrace[430] * std::pow(late.volumeTrace[430], 1.4);
    const double pv1 = late.pressureTrace[520] * std::pow(late.volumeTrace[520], 1.4);
    EXPECT_NEAR(pv1 / pv0, 1.0, 0.01);
}

TEST(DetailedCycleTwoZone, UnburnedGasIsCompressedIsentropically) {
    DetailedCycleConfig cfg;
    cfg.twoZoneModel = true;
    cfg.heatTransferEnabled = false;
    auto sim = makeSimulation(cfg);
    const auto r = sim->simulateAtTiming(3000.0, 0.9, 25.0, kAmbient, 300.0);
    ASSERT_EQ(r.unburnedTemperatureTrace.size(), 721u);
    ASSERT_FALSE(r.burnedZoneHistory.empty());
    EXPECT_GT(r.peakBurnedTemperature, 2000.0);
    // Between ignition and the end of burning the unburned gas follows T p^-(g-1)/g with
    // g between the charge's heat-capacity ratios at its start and end temperatures.
    const double gHot = 1.30;
    const double gCold = 1.40;
    for (std::size_t k = 340; k <= 375; k += 5) {
        const double ratio = r.pressureTrace[k] / r.ivcPressure;
        const double tu = r.unburnedTemperatureTrace[k];
        EXPECT_GT(tu, r.ivcTemperature * std::pow(ratio, (gHot - 1.0) / gHot) * 0.97) << k;
        EXPECT_LT(tu, r.ivcTemperature * std::pow(ratio, (gCold - 1.0) / gCold) * 1.03) << k;
    }
    EXPECT_LT(r.peakUnburnedTemperature, 1200.0);
}

}  // namespace
}  // namespace velmok::core::engine::thermodynamics
