#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "dyno/correction_standards.hpp"

using velmok::dyno::CorrectionStandard;
using velmok::dyno::CorrectionStandards;

namespace {

double factor(CorrectionStandard s, double pressure_Pa, double temperature_K, double humidity) {
    return CorrectionStandards::calculateCorrectionFactor(s, velmok::utils::units::Pressure(pressure_Pa),
                                                          velmok::utils::units::Temperature(temperature_K),
                                                          humidity);
}

// Tetens form of the saturation pressure, written out independently (Pa).
double vapourPressure(double T, double rh) {
    const double t = T - 273.15;
    return rh * 610.78 * std::pow(10.0, 7.5 * t / (t + 237.3));
}

}  // namespace

TEST(CorrectionStandards, FromStringMatchesWholeNamesExactly) {
    const std::pair<const char*, CorrectionStandard> cases[] = {
        {"SAE", CorrectionStandard::SAE_J1349},      {"SAE J1349", CorrectionStandard::SAE_J1349},
        {"SAE_J1349", CorrectionStandard::SAE_J1349}, {"DIN", CorrectionStandard::DIN_70020},
        {"DIN 70020", CorrectionStandard::DIN_70020}, {"DIN_70020", CorrectionStandard::DIN_70020},
        {"JIS", CorrectionStandard::JIS_B8002},      {"JIS B 8002", CorrectionStandard::JIS_B8002},
        {"ECE", CorrectionStandard::ECE_R85},        {"ECE R85", CorrectionStandard::ECE_R85},
        {"ISO", CorrectionStandard::ISO_1585},       {"ISO 1585", CorrectionStandard::ISO_1585},
        {"ISO_1585", CorrectionStandard::ISO_1585},  {"STD", CorrectionStandard::STD},
        {"Standard", CorrectionStandard::STD},       {"STD (Uncorrected)", CorrectionStandard::STD},
        {"None", CorrectionStandard::NONE},          {"NONE", CorrectionStandard::NONE},
        {"", CorrectionStandard::NONE},              {"sae", CorrectionStandard::NONE},
        {"DIN70020", CorrectionStandard::NONE},      {"JIS_B_8002", CorrectionStandard::NONE},
        {"SAE J1349 ", CorrectionStandard::NONE},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(CorrectionStandards::fromString(name), expected) << "'" << name << "'";
    }
    EXPECT_TRUE(velmok::dyno::detail::isKnownCorrectionStandard("None"));
    EXPECT_TRUE(velmok::dyno::detail::isKnownCorrectionStandard("NONE"));
    EXPECT_TRUE(velmok::dyno::detail::isKnownCorrectionStandard("ECE"));
    EXPECT_FALSE(velmok::dyno::detail::isKnownCorrectionStandard("none"));
}

// Each standard's factor is exactly 1 at its own reference air.
TEST(CorrectionStandards, UnityAtEachReferenceCondition) {
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::SAE_J1349, 99000, 298, 0), 1.0);
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::ISO_1585, 99000, 298, 0), 1.0);
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::ECE_R85, 99000, 298, 0), 1.0);
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::JIS_B8002, 99000, 298, 0), 1.0);
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::DIN_70020, 101300, 293, 0), 1.0);
    // Humid air at the dry reference pressure plus its vapour pressure is the
    // same dry air, so the dry-air standards still give 1.
    const double pv = vapourPressure(298, 0.5);
    EXPECT_NEAR(factor(CorrectionStandard::ISO_1585, 99000 + pv, 298, 0.5), 1.0, 1e-4);
    EXPECT_NEAR(factor(CorrectionStandard::SAE_J1349, 99000 + pv, 298, 0.5), 1.0, 1e-4);
    EXPECT_NEAR(factor(CorrectionStandard::JIS_B8002, 99000 + pv, 298, 0.5), 1.0, 1e-4);
}

// Hand-computed values of each standard's formula.
TEST(CorrectionStandards, WorkedValues) {
    struct Case {
        CorrectionStandard standard;
        double p, T, rh, expected, tol;
    };
    const Case cases[] = {
        // (99/97)^1.2 · (303/298)^0.6
        {CorrectionStandard::ISO_1585, 97000, 303, 0, 1.035075361758518, 1e-12},
        {CorrectionStandard::ECE_R85, 97000, 303, 0, 1.035075361758518, 1e-12},
        // 100 kPa with RH 0.6 at 30 °C: vapour 2545.58 Pa, dry 97.454 kPa
        {CorrectionStandard::ISO_1585, 100000, 303.15, 0.6, 1.0295920344736, 1e-6},
        // DIN on total pressure: (1013/980) · √(303/293); humidity plays no part
        {CorrectionStandard::DIN_70020, 98000, 303, 0, 1.0511649557647609, 1e-12},
        {CorrectionStandard::DIN_70020, 98000, 303, 0.9, 1.0511649557647609, 1e-12},
        // JIS: 99/101.3 at 298 K
        {CorrectionStandard::JIS_B8002, 101300, 298, 0, 0.9772951628825272, 1e-12},
        // SAE J1349: (99/99.741)·√(298.15/298)·1.18 − 0.18
        {CorrectionStandard::SAE_J1349, 101325, 298.15, 0.5, 0.99153, 1e-5},
        {CorrectionStandard::STD, 50000, 350, 1.0, 1.0, 0},
        {CorrectionStandard::NONE, 80000, 250, 0.3, 1.0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(factor(k.standard, k.p, k.T, k.rh), k.expected, k.tol)
            << static_cast<int>(k.standard) << " at " << k.p << " Pa, " << k.T << " K, RH " << k.rh;
    }
}

TEST(CorrectionStandards, HumidityRaisesDryAirFactorsOnly) {
    for (auto s : {CorrectionStandard::JIS_B8002, CorrectionStandard::ECE_R85, CorrectionStandard::ISO_1585,
                   CorrectionStandard::SAE_J1349}) {
        EXPECT_GT(factor(s, 101300, 300, 0.7), factor(s, 101300, 300, 0.0)) << static_cast<int>(s);
    }
    EXPECT_DOUBLE_EQ(factor(CorrectionStandard::DIN_70020, 101300, 300, 0.7),
                     factor(CorrectionStandard::DIN_70020, 101300, 300, 0.0));
}

TEST(CorrectionStandards, UnusableAirIsRefusedNotTurnedIntoInfinity) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double p, T, rh;
    };
    const Case cases[] = {{0, 298, 0},     {-1000, 298, 0}, {kNaN, 298, 0}, {kInf, 298, 0}, {101300, 0, 0},
                          {101300, -3, 0}, {101300, kNaN, 0}, {101300, 298, 1.2}, {101300, 298, -0.1},
                          {101300, 298, kNaN},
                          // saturated air above the boiling point at this pressure leaves no dry air
                          {50000, 373, 1.0}};
    for (auto s : {CorrectionStandard::SAE_J1349, CorrectionStandard::DIN_70020, CorrectionStandard::JIS_B8002,
                   CorrectionStandard::ECE_R85, CorrectionStandard::ISO_1585}) {
        for (const Case& k : cases) {
            EXPECT_THROW(factor(s, k.p, k.T, k.rh), std::invalid_argument)
                << static_cast<int>(s) << " at " << k.p << " Pa, " << k.T << " K, RH " << k.rh;
        }
    }
    // No correction is 1 whatever the air.
    EXPECT_EQ(factor(CorrectionStandard::NONE, 0, kNaN, 5), 1.0);
    EXPECT_EQ(factor(CorrectionStandard::STD, kInf, -1, kNaN), 1.0);
}
