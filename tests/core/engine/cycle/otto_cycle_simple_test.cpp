// Simple (air-standard) mode of the engine-cycle model: reference cycle,
// operating-point work, friction, brake-torque bookkeeping and knock estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/engine/cycle/otto_cycle.hpp"
#include "cycle_test_engine.hpp"

using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;
using velmok::core::engine::thermodynamics::OttoCycle;
using velmok::test::cycleTestEngine;
using velmok::test::cycleTestEngineJson;

namespace {

constexpr double kPi = std::numbers::pi;

double sweptVolume() { return kPi / 4.0 * 0.086 * 0.086 * 0.086; }

}  // namespace

TEST(OttoCycleSimple, ReferenceCycleMatchesIdealOttoEfficiency) {
    for (double cr : {8.0, 11.0, 14.0}) {
        auto doc = cycleTestEngineJson();
        doc["geometry"]["compression_ratio"] = cr;
        const OttoCycle cycle(cycleTestEngine(doc), false);
        // Ideal Otto: W = eta Q with eta = 1 - CR^(1 - gamma) and Q the heat of the
        // trapped charge's fuel at 95 % combustion efficiency. Intake and exhaust
        // both run at ambient pressure, so the pumping loop adds nothing.
        const double vBdc = sweptVolume() * cr / (cr - 1.0);
        const double mass = 101325.0 * vBdc / (287.05 * 298.15);
        const double heat = 0.95 * mass / 14.7 * 44e6;
        const double ideal = heat * (1.0 - std::pow(cr, -0.4));
        EXPECT_NEAR(cycle.calculateNetWork(), ideal, 0.005 * ideal) << cr;
    }
}

TEST(OttoCycleSimple, OperatingPointWorkScalesWithLoadVolumetricEfficiencyAndResidualGas) {
    const OttoCycle cycle(cycleTestEngine(), false);
    const double reference = cycle.calculateNetWork();
    const double ve = cycle.volumetricEfficiency().calculate(4000.0);
    EXPECT_NEAR(cycle.calculateNetWork(4000.0, 1.0), ve * reference, 1e-9 * reference);
    EXPECT_NEAR(cycle.calculateNetWork(4000.0, 1.2), 1.2 * ve * reference, 1e-9 * reference);

    OttoCycle withResidual(cycleTestEngine(), false);
    withResidual.setResidualGasFractionCalculator([](double, const OperatingState&) { return 0.4; });  // limited to 0.25
    EXPECT_NEAR(withResidual.calculateNetWork(4000.0, 1.0), 0.75 * ve * reference, 1e-9 * reference);
    withResidual.setResidualGasFractionCalculator([](double, const OperatingState&) { return -0.1; });
    EXPECT_NEAR(withResidual.calculateNetWork(4000.0, 1.0), ve * reference, 1e-9 * reference);
}

TEST(OttoCycleSimple, FrictionMatchesChenFlynnHandCalculationAndRisesWithSpeed) {
    const OttoCycle cycle(cycleTestEngine(), false);
    cycle.calculateNetWork();  // leaves the end-of-compression pressure behind
    const double pMax = 101325.0 * std::pow(11.0, 1.4);
    const auto f = cycle.calculateFrictionMetrics(3000.0);
    // Performance-class coefficients: 35000 + 0.005 p + 10000 S + 140 S^2, S = 8.6 m/s.
    const double fmep = 35000.0 + 0.005 * pMax + 10000.0 * 8.6 + 140.0 * 8.6 * 8.6;
    EXPECT_NEAR(f.fmep, fmep, 1e-6 * fmep);
    EXPECT_NEAR(f.meanPistonSpeed, 8.6, 1e-12);
    EXPECT_NEAR(f.frictionTorque, sweptVolume() * fmep / (4 * kPi), 1e-9);
    EXPECT_NEAR(f.frictionPower, f.frictionTorque * 2 * kPi * 3000.0 / 60.0, 1e-6);
    EXPECT_NEAR(f.constantTerm + f.peakPressureTerm + f.speedTerm + f.speedSquaredTerm, f.fmep, 1e-6);

    double previous = 0.0;
    for (double rpm : {1000.0, 2000.0, 4000.0, 6000.0, 8000.0}) {
        const double now = cycle.calculateFrictionMetrics(rpm).fmep;
        EXPECT_GT(now, previous) << rpm;
        previous = now;
    }
    EXPECT_THROW(cycle.calculateFrictionMetrics(299.9), std::invalid_argument);
    EXPECT_NO_THROW(cycle.calculateFrictionMetrics(300.0));
}

TEST(OttoCycleSimple, FrictionClassKeyReplacesDefaultCoefficients) {
    auto doc = cycleTestEngineJson();
    doc["mechanical"]["friction_class"] = "diesel_heavy";
    const OttoCycle cycle(cycleTestEngine(doc), false);
    EXPECT_DOUBLE_EQ(cycle.getFrictionCoefficients().A, 60000.0);
    // The engine rules refuse an unknown class at load; the model still says
    // what it cannot use when handed one.
    EngineConfig engine = cycleTestEngine(doc);
    engine.set("mechanical.friction_class", std::string("racing"));
    try {
        OttoCycle bad(engine, false);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown engine type: racing");
    }
}

TEST(OttoCycleSimple, FrictionAtTopOfALongStrokeEnginesRangeIsClampedNotFatal) {
    // 150 mm stroke at 9000 rpm: 45 m/s mean piston speed puts the friction law
    // far beyond its 500 kPa ceiling, yet the engine rules accept the engine.
    auto doc = cycleTestEngineJson();
    doc["geometry"]["bore_mm"] = 100.0;
    doc["geometry"]["stroke_mm"] = 150.0;
    doc["geometry"]["connecting_rod_length_mm"] = 250.0;
    doc["geometry"]["cylinders"] = 4;
    doc["operating_limits"]["redline_rpm"] = 9000.0;
    const OttoCycle cycle(cycleTestEngine(doc), false);
    double torque = -1.0;
    ASSERT_NO_THROW(torque = cycle.calculateBrakeTorqueAtRPM(9000.0, 1.0));
    EXPECT_GE(torque, 0.0);
    EXPECT_DOUBLE_EQ(cycle.calculateFrictionMetrics(9000.0).fmep, 500000.0);
    EXPECT_LT(cycle.calculateFrictionMetrics(3000.0).fmep, 500000.0);
}

TEST(OttoCycleSimple, BrakeTorqueIsIndicatedLessFrictionPumpingAndParasiticShares) {
    auto doc = cycleTestEngineJson();
    doc["mechanical"]["accessories"]["enabled"] = true;
    doc["mechanical"]["detailed_friction"]["oil_system"]["enabled"] = true;
    const EngineConfig engine = cycleTestEngine(doc);
    const OttoCycle cycle(engine, false);
    const double rpm = 5000.0;
    const double omega = 2 * kPi * rpm / 60.0;
    const double torque = cycle.calculateBrakeTorqueAtRPM(rpm, 1.0);

    const OttoCycle probe(engine, false);
    const double work = probe.calculateNetWork(rpm, 1.0);
    const double friction = probe.calculateFrictionMetrics(rpm).frictionTorque;
    const double pmep = 500.0 * 25.0 + 5000.0;  // ambient intake, no back pressure
    const auto oil = probe.calculateOilSystemPower(rpm);
    EXPECT_GT(oil.pumpPower, 0.0);
    // Oil pump, windage and accessories drive the whole engine: one cylinder carries a quarter.
    const double parasitic = (oil.pumpPower + oil.windagePower + probe.getAccessoryModel().totalPower(rpm)) / 4.0;
    const double expected = work / (4 * kPi) - friction - sweptVolume() * pmep / (4 * kPi) - parasitic / omega;
    EXPECT_NEAR(torque, expected, 1e-9 * expected);
    EXPECT_GT(torque, 0.0);
}

// Without an oil-system model the pump estimate is one figure for the whole engine: its
// mean effective pressure is of the order of a tenth of a bar, as oil pumps take, and an
// engine with twice the cylinders of the same size does not pay eight times as much.
TEST(OttoCycleSimple, OilPumpEstimateIsAnEngineFigure) {
    const double rpm = 6000.0;
    const OttoCycle four(cycleTestEngine(), false);
    const double pump = four.calculateOilSystemPower(rpm).pumpPower;
    const double displacement = 4.0 * sweptVolume();
    const double pumpMep = pump * 120.0 / (displacement * rpm);  // W over J per cycle and cycles per s
    EXPECT_GT(pump, 0.0);
    EXPECT_GT(pumpMep, 0.05e5);
    EXPECT_LT(pumpMep, 0.25e5);
    // Per-cylinder share in the brake torque: an eighth of the engine figure, not the figure.
    auto doc = cycleTestEngineJson();
    doc["geometry"]["cylinders"] = 8;
    doc["geometry"]["firing_order"] = {1, 8, 7, 2, 6, 5, 4, 3};
    doc["geometry"]["layout"] = "v";
    const OttoCycle eight(cycleTestEngine(doc), false);
    EXPECT_LT(eight.calculateOilSystemPower(rpm).pumpPower, 2.0 * pump + 1e-9);
}

TEST(OttoCycleSimple, PumpingTermFollowsBackPressureAndExhaustVariation) {
    auto doc = cycleTestEngineJson();
    doc["cylinder_exhaust_variation"] = {1.0, 1.1, 0.95, 1.15};
    const OttoCycle varied(cycleTestEngine(doc), false);
    const OttoCycle plain(cycleTestEngine(), false);
    const double rpm = 4000.0;
    // With the back pressure equal to the manifold pressure only the speed term stays.
    OperatingState state = plain.ambientState();
    state.exhaustPressure_Pa = 101325.0;
    const double pumpingPlain = 500.0 * 16.0;
    const double gap =
        (plain.calculateBrakeTorqueAtRPM(rpm, 1.0, state) - varied.calculateBrakeTorqueAtRPM(rpm, 1.0, state));
    // Mean variation 1.05: five percent more pumping work.
    EXPECT_NEAR(gap, 0.05 * sweptVolume() * pumpingPlain / (4 * kPi), 1e-9);
    EXPECT_EQ(varied.getCylinderExhaustVariation().size(), 4u);
}

TEST(OttoCycleSimple, BrakeTorqueNeverGoesNegative) {
    OttoCycle cycle(cycleTestEngine(), false);
    OperatingState state = cycle.ambientState();
    state.exhaustPressure_Pa = 5.0e6;  // absurd back pressure swamps the indicated work
    EXPECT_DOUBLE_EQ(cycle.calculateBrakeTorqueAtRPM(3000.0, 1.0, state), 0.0);
    EXPECT_DOUBLE_EQ(cycle.calculateBrakeTorqueAtRPM(3000.0, 0.0, state), 0.0);
}

TEST(OttoCycleSimple, KnockProbabilityTracksChargeStateAndFuel) {
    // Compression 11:1 at 1000 rpm sits low on the logistic; each change that
    // makes the end-of-compression charge hotter, denser or slower to ignite moves it.
    OttoCycle base(cycleTestEngine(), false);
    const double p0 = base.getCycleResult(1000.0, 1.0).knockProbability;
    EXPECT_LT(p0, 0.01);

    OperatingState state = base.ambientState();
    state.manifoldPressure_Pa = 1.6e5;
    const double boosted = base.getCycleResult(1000.0, 1.0, state).knockProbability;
    state = base.ambientState();
    state.chargeTemperature_K = 340.0;
    const double hot = base.getCycleResult(1000.0, 1.0, state).knockProbability;
    EXPECT_GT(boosted, p0);
    EXPECT_GT(hot, p0);

    auto doc = cycleTestEngineJson();
    doc["geometry"]["compression_ratio"] = 14.0;
    const double highCr = OttoCycle(cycleTestEngine(doc), false).getCycleResult(1000.0, 1.0).knockProbability;
    EXPECT_GT(highCr, p0);
    doc["knock"]["fuel_ron"] = 102.0;
    EXPECT_LT(OttoCycle(cycleTestEngine(doc), false).getCycleResult(1000.0, 1.0).knockProbability, highCr);

    // The reported state is the end of compression at the operating point.
    const auto r = OttoCycle(cycleTestEngine(), false).getCycleResult(3000.0, 0.5);
    const double pInt = 0.5 * (101325.0 - 30000.0) + 30000.0;
    EXPECT_NEAR(r.peakPressure, pInt * std::pow(11.0, 1.4), 1e-6 * r.peakPressure);
    EXPECT_NEAR(r.peakTemperature, 298.15 * std::pow(11.0, 0.4), 1e-6 * r.peakTemperature);
    EXPECT_NEAR(r.imep, r.netWork / sweptVolume(), 1e-6);
    EXPECT_NEAR(r.indicatedTorque, r.netWork / (4 * kPi), 1e-9);
}

TEST(OttoCycleSimple, ViscosityCorrectedFrictionFollowsOilTemperature) {
    const OttoCycle plain(cycleTestEngine(), false);
    plain.calculateNetWork();
    const double plainFmep = plain.calculateFrictionMetrics(4000.0).fmep;

    auto doc = cycleTestEngineJson();
    doc["mechanical"]["detailed_friction"] = {{"enabled", true}, {"oil_thermal_feedback", false}};
    doc["thermal"]["oil_temperature_K"] = 363.15;  // the reference temperature: no correction
    OttoCycle atReference(cycleTestEngine(doc), false);
    atReference.calculateNetWork();
    EXPECT_NEAR(atReference.calculateFrictionMetrics(4000.0).fmep, plainFmep, 1e-6 * plainFmep);

    doc["thermal"]["oil_temperature_K"] = 343.15;  // thicker oil, more speed-dependent friction
    OttoCycle cold(cycleTestEngine(doc), false);
    cold.calculateNetWork();
    EXPECT_GT(cold.calculateFrictionMetrics(4000.0).fmep, plainFmep);

    // With feedback on, friction heat warms the oil, which thins it.
    doc["mechanical"]["detailed_friction"]["oil_thermal_feedback"] = true;
    OttoCycle warming(cycleTestEngine(doc), false);
    warming.calculateNetWork();
    const double firstFmep = warming.calculateFrictionMetrics(6000.0).fmep;
    const double firstTemp = warming.getFrictionSetup().oilTemperature;
    double lastFmep = firstFmep;
    for (int i = 0; i < 200; ++i) lastFmep = warming.calculateFrictionMetrics(6000.0).fmep;
    EXPECT_GT(warming.getFrictionSetup().oilTemperature, firstTemp);
    EXPECT_LT(lastFmep, firstFmep);
    EXPECT_GT(warming.getFrictionSetup().heatIntoOil, 0.0);
}
