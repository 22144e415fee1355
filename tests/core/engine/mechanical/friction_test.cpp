/*
 * Covers engine friction from its coefficients to the oil circuit. Mean effective friction
 * pressure comes from a four-coefficient formula with range checks. Oil viscosity comes from three
 * constants per grade, which the tests copy into a friction model's setup before asking for a
 * value. The setup builder reads the same constants from JSON, and its rules for defaults, grade
 * text and explicit values are checked. Last, the oil pump's working point is compared with a
 * closed-form solution below the relief pressure and with a flow balance above it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/engine/mechanical/chen_flynn_friction_model.hpp"
#include "core/engine/mechanical/friction_model.hpp"
#include "core/engine/mechanical/friction_setup.hpp"
#include "core/engine/mechanical/oil_grade_library.hpp"
#include "utils/config/config.hpp"

namespace mech = velmok::core::engine::mechanical;
namespace thermo = velmok::core::engine::thermodynamics;
using velmok::utils::config::Config;
using Coefficients = mech::ChenFlynnFrictionModel::Coefficients;

TEST(ChenFlynnFrictionModel, TypicalClassesPassValidationAndUnknownClassFails) {
    for (const char* cls : {"gasoline_modern", "gasoline_dohc_4v", "gasoline_sohc_2v",
                            "gasoline_pushrod_2v", "gasoline_performance", "gasoline_conservative",
                            "side_valve", "diesel_light", "diesel_heavy"}) {
        // The constructor validates the ranges, so building a model is the whole check.
        EXPECT_NO_THROW(mech::ChenFlynnFrictionModel(mech::ChenFlynnFrictionModel::getTypicalCoefficients(cls)))
            << cls;
    }
    const auto perf = mech::ChenFlynnFrictionModel::getTypicalCoefficients("gasoline_performance");
    EXPECT_DOUBLE_EQ(perf.A, 35000.0);
    EXPECT_DOUBLE_EQ(perf.D, 140.0);
    try {
        // Class names are matched with their case. Should the lookup succeed, FAIL ends the test
        // at once.
        mech::ChenFlynnFrictionModel::getTypicalCoefficients("Gasoline_Modern");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown engine type: Gasoline_Modern");
    }
}

TEST(ChenFlynnFrictionModel, CoefficientRangesIncludeTheirBounds) {
    // The order is A, B, C, D. These two sets sit exactly on the lower and upper limits, which are
    // allowed.
    const Coefficients lo{10000, 0.001, 1000, 20};
    const Coefficients hi{100000, 0.01, 15000, 250};
    EXPECT_NO_THROW(mech::ChenFlynnFrictionModel{lo});
    EXPECT_NO_THROW(mech::ChenFlynnFrictionModel{hi});
    // Each set breaks one limit and keeps the other three values valid, so a missing check on any
    // one coefficient shows up: A too low, B too high, C too low, D too high.
    for (Coefficients bad : {Coefficients{9999, 0.005, 5000, 100}, Coefficients{50000, 0.011, 5000, 100},
                             Coefficients{50000, 0.005, 999, 100}, Coefficients{50000, 0.005, 5000, 251}}) {
        EXPECT_THROW(mech::ChenFlynnFrictionModel{bad}, std::invalid_argument);
    }
}

TEST(ChenFlynnFrictionModel, FmepMatchesHandCalculationAndMechanicalEfficiency) {
    // The four terms are A, B p_max, C S and D S^2, with S = 2 * 0.086 * 3000 / 60 = 8.6 m/s.
    // Their sum is 35000 + 25000 + 86000 + 10354.4 = 156354.4 Pa.
    mech::ChenFlynnFrictionModel model(mech::ChenFlynnFrictionModel::getTypicalCoefficients("gasoline_performance"));
    // 3000 rpm, 86 mm stroke: S = 8.6 m/s; p_max 5 MPa.
    EXPECT_NEAR(model.calculateFmep(5e6, 8.6), 35000 + 25000 + 86000 + 140 * 8.6 * 8.6, 1e-6);
    // Efficiency is 1 - 2e5 / 1e6. A zero indicated pressure cannot be divided by and is a bad
    // argument, while friction above the indicated pressure would give 1 - 2 = -1 and is reported
    // as a runtime error.
    EXPECT_DOUBLE_EQ(mech::ChenFlynnFrictionModel::calculateMechanicalEfficiency(2e5, 1e6), 0.8);
    EXPECT_THROW(mech::ChenFlynnFrictionModel::calculateMechanicalEfficiency(1e5, 0.0), std::invalid_argument);
    EXPECT_THROW(mech::ChenFlynnFrictionModel::calculateMechanicalEfficiency(2e6, 1e6), std::runtime_error);
}

TEST(OilGradeLibrary, ViscosityFallsWithTemperatureForEveryGrade) {
    const auto& grades = mech::OilGradeLibrary::grades();
    // A new grade must change this count and also get a row in the hot-band table below, which
    // lists the same number of grades.
    EXPECT_EQ(grades.size(), 10u);
    for (const auto& [name, props] : grades) {
        mech::FrictionModel model;
        model.setup.vogelA = props.A;
        model.setup.vogelB = props.B;
        model.setup.vogelC = props.C;
        double previous = model.calculateViscosity(273.15);
        // Runs from 20 to 140 C in steps of 20 K, comparing each value with the one before; the
        // first is compared with 0 C.
        for (double t = 293.15; t <= 423.15; t += 20.0) {
            const double eta = model.calculateViscosity(t);
            EXPECT_LT(eta, previous) << name << " at " << t;
            previous = eta;
        }
    }
    // Hot oil of a heavier grade is thicker than a lighter one at the same temperature.
    mech::FrictionModel thin, thick;
    thin.setup.vogelA = grades.at("0W-20").A; thin.setup.vogelB = grades.at("0W-20").B; thin.setup.vogelC = grades.at("0W-20").C;
    thick.setup.vogelA = grades.at("20W-50").A; thick.setup.vogelB = grades.at("20W-50").B; thick.setup.vogelC = grades.at("20W-50").C;
    EXPECT_LT(thin.calculateViscosity(373.15), thick.calculateViscosity(373.15));
}

// Each grade is as thick when hot as the middle of its SAE J300 band
// (kinematic viscosity at 100 C, mm2/s: 16: 6.1-8.2, 20: 6.9-9.3, 30:
// 9.3-12.5, 40: 12.5-16.3, 50: 16.3-21.9), and of one hot grade the one with
// the lower winter number is the thinner when cold.
TEST(OilGradeLibrary, GradesSitInTheMiddleOfTheirHotBands) {
    const struct {
        const char* grade;
        double low, high;
    } cases[] = {{"0W-16", 6.1, 8.2},   {"0W-20", 6.9, 9.3},   {"5W-20", 6.9, 9.3},   {"5W-30", 9.3, 12.5},
                 {"10W-30", 9.3, 12.5}, {"5W-40", 12.5, 16.3}, {"10W-40", 12.5, 16.3}, {"15W-40", 12.5, 16.3},
                 {"15W-50", 16.3, 21.9}, {"20W-50", 16.3, 21.9}};
    // Gives the dynamic viscosity of a named grade by putting its constants into a fresh model. A
    // name missing from the library makes at() throw.
    const auto viscosity = [](const char* grade, double kelvin) {
        mech::FrictionModel model;
        const auto& g = mech::OilGradeLibrary::grades().at(grade);
        model.setup.vogelA = g.A;
        model.setup.vogelB = g.B;
        model.setup.vogelC = g.C;
        return model.calculateViscosity(kelvin);
    };
    constexpr double kDensityAt100C = 807.3;  // kg/m3, an engine oil of 860 at 15 C
    for (const auto& c : cases) {
        // Dynamic viscosity over density is in m2/s, and 1e6 turns it into mm2/s. For 5W-30 the
        // target is (9.3 + 12.5) / 2 = 10.9 mm2/s, or about 8.8e-3 Pa s, within 0.032 mm2/s.
        const double kinematic = viscosity(c.grade, 373.15) / kDensityAt100C * 1e6;
        EXPECT_NEAR(kinematic, (c.low + c.high) / 2.0, 0.01 * (c.high - c.low)) << c.grade;
    }
    // std::pair turns the literals into const char pointers, so the list has a single element type
    // although the strings differ in length.
    for (const auto& [thin, thick] : {std::pair{"0W-20", "5W-20"}, std::pair{"5W-30", "10W-30"},
                                      std::pair{"5W-40", "10W-40"}, std::pair{"10W-40", "15W-40"},
                                      std::pair{"15W-50", "20W-50"}}) {
        // Both grades must agree at 100 C, so the difference at 40 C comes from the winter number
        // alone.
        EXPECT_NEAR(viscosity(thin, 373.15), viscosity(thick, 373.15), 1e-9) << thin << " " << thick;
        EXPECT_LT(viscosity(thin, 313.15), viscosity(thick, 313.15)) << thin << " " << thick;
    }
}

TEST(FrictionModel, ViscosityFollowsVogelAndRefusesTemperatureAtOffset) {
    mech::FrictionModel model;  // 10W-40 defaults
    const auto oil = mech::OilGradeLibrary::defaultOil();
    EXPECT_NEAR(model.calculateViscosity(363.15), oil.A * std::exp(oil.B / (363.15 - oil.C)), 1e-15);
    try {
        // The viscosity is A exp(B / (T - C)), so a temperature equal to C would divide by zero.
        // The limit itself is therefore refused, not just values below it.
        model.calculateViscosity(161.0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Oil temperature must be above Vogel offset C_v = 161.000000 K, got 161.000000");
    }
}

TEST(OilGradeLibrary, GradeTextIsNormalised) {
    struct Case { const char* in; const char* out; };
    // Spaces are trimmed, the w is raised to upper case and a hyphen is put between W and a
    // following digit. Text after the digits is kept, 15W has nothing to separate, and an existing
    // hyphen is not doubled.
    for (const Case c : {Case{" 5w30 ", "5W-30"}, Case{"10w40", "10W-40"}, Case{"5W30X", "5W-30X"},
                         Case{"SAE30", "SAE30"}, Case{"15W", "15W"}, Case{"0w-20", "0W-20"}}) {
        EXPECT_EQ(mech::OilGradeLibrary::normaliseGrade(c.in), c.out) << c.in;
    }
}

namespace {
Config configFrom(const char* text) { return Config(nlohmann::json::parse(text)); }
}  // namespace

TEST(BuildFrictionSetup, DefaultsHoldOilAt363KWithoutDetailedFriction) {
    const auto s = thermo::buildFrictionSetup(configFrom(R"({"geometry": {}})"));
    EXPECT_FALSE(s.detailedEnabled);
    EXPECT_FALSE(s.oilSystemEnabled);
    EXPECT_DOUBLE_EQ(s.oilTemperature, 363.15);
    // Without detailed friction the oil stays at 363.15 K, which is 90 C.
    EXPECT_TRUE(s.oilTemperatureHeld);
    EXPECT_DOUBLE_EQ(s.pump.displacementCc, 12.0);
}

TEST(BuildFrictionSetup, GradeSetsVogelConstantsAndExplicitConstantsWinOnlyWithOilSystem) {
    auto s = thermo::buildFrictionSetup(configFrom(R"({"mechanical": {"detailed_friction": {
        "enabled": true, "oil_grade": "5w30", "oil": {"A_v": 9e-5}}}, "thermal": {"oil_temperature_K": 380}})"));
    EXPECT_TRUE(s.oilThermalFeedback);
    EXPECT_FALSE(s.oilTemperatureHeld);
    EXPECT_DOUBLE_EQ(s.oilTemperature, 380.0);
    // The grade is stored as it was written; normalising serves the lookup, as the next check
    // shows by finding 5W-30.
    EXPECT_EQ(s.oilGrade, "5w30");
    EXPECT_DOUBLE_EQ(s.vogelA, mech::OilGradeLibrary::grades().at("5W-30").A);  // the grade replaced the explicit value

    // The oil system is switched on without the detailed friction switch, and here the explicit
    // A_v survives while B still comes from the grade lookup.
    s = thermo::buildFrictionSetup(configFrom(R"({"mechanical": {"detailed_friction": {
        "oil_grade": "unknown", "oil": {"A_v": 9e-5},
        "oil_system": {"enabled": true, "sump_type": "dry",
                       "pump": {"relief_crack_pressure_psi": 50, "displacement_cc": 20},
                       "cooler_thermostat": {"enabled": true, "open_temp_C": 100}}}}})"));
    EXPECT_DOUBLE_EQ(s.vogelA, 9e-5);
    EXPECT_DOUBLE_EQ(s.vogelB, mech::OilGradeLibrary::grades().at("10W-40").B);  // unknown grade took the 10W-40 values
    EXPECT_TRUE(s.oilPumpModelOn);
    EXPECT_EQ(s.drySump, 1);
    // Pounds per square inch become pascals: 50 * 6894.76 = 344738 Pa. The thermostat's 100 C
    // likewise becomes 373.15 K.
    EXPECT_DOUBLE_EQ(s.pump.reliefCrackPressure, 50 * 6894.76);
    EXPECT_DOUBLE_EQ(s.pump.displacementCc, 20.0);
    EXPECT_DOUBLE_EQ(s.thermostatOpenTemp, 373.15);
}

namespace {
// Switches on the oil system and its pump model and leaves the other settings at their defaults,
// on which the constants in the tests below depend.
thermo::FrictionSetup oilSystemOn() {
    thermo::FrictionSetup s;
    s.oilSystemEnabled = true;
    s.oilPumpModelOn = true;
    return s;
}
}  // namespace

TEST(OilSystemPower, BelowCrackPressureMatchesClosedFormWorkingPoint) {
    const auto setup = oilSystemOn();
    const double mu = 0.0104;
    const double rpm = 1000.0;
    const auto r = mech::calculateOilSystemPower(setup, mu, rpm);
    // Without relief flow p = R Q_th (eta0 - k p / mu), linear in p.
    const double qth = 0.5 * rpm / 60.0 * 12e-6;
    const double R = 1.5e9;
    // Collecting p on one side gives this form. Here Q_th is 1e-4 m3/s and R Q_th is 1.5e5 Pa, so
    // p = 138000 / 1.03606, about 133200 Pa.
    const double p = R * qth * 0.92 / (1.0 + R * qth * 2.5e-9 / mu);
    // The closed form leaves out relief flow, so it holds just below the crack pressure. The test
    // stops here if changed inputs break that condition.
    ASSERT_LT(p, 4.14e5);
    EXPECT_NEAR(r.pressure, p, 1e-3);
    EXPECT_DOUBLE_EQ(r.reliefFlow, 0.0);
    // Hydraulic power p Q over an efficiency of 0.85, about 13.9 W here.
    EXPECT_NEAR(r.pumpPower, p * r.pumpFlow / 0.85, 1e-6);
    EXPECT_NEAR(r.windagePower, 2.3e-9 * std::pow(2 * M_PI * rpm / 60, 3), 1e-12);
}

TEST(OilSystemPower, ReliefValveOpensAtHighSpeedAndWorkingPointIsConsistent) {
    const auto setup = oilSystemOn();
    const double mu = 0.0104;
    // At 4000 rpm the closed form without relief would give about 4.82e5 Pa, already above the
    // crack pressure of 4.14e5 Pa, so the valve must be open at these speeds.
    for (double rpm : {4000.0, 6000.0, 8000.0}) {
        const auto r = mech::calculateOilSystemPower(setup, mu, rpm);
        EXPECT_GT(r.pressure, 4.14e5) << rpm;
        EXPECT_LT(r.pressure, 5.52e5) << rpm;
        EXPECT_GT(r.reliefFlow, 0.0) << rpm;
        // Gallery pressure equals the net flow through the system resistance.
        EXPECT_NEAR(r.pressure, (r.pumpFlow - r.reliefFlow) * 1.5e9, 1e-3 * r.pressure) << rpm;
    }
    auto dry = setup;
    // A dry sump removes the windage loss altogether, even at 6000 rpm.
    dry.drySump = 1;
    EXPECT_DOUBLE_EQ(mech::calculateOilSystemPower(dry, mu, 6000).windagePower, 0.0);
    EXPECT_DOUBLE_EQ(mech::calculateOilSystemPower(setup, mu, 0.0).pumpPower, 0.0);
}
