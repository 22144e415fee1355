#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dyno/correction_standards.hpp"
#include "dyno/dyno_run_support.hpp"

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

// Each standard, air and engine kind against factors worked by hand from the
// standards' formulas: ISO 1585 and ECE R85 correct a compression-ignition
// engine with alpha_d = fa^fm (fa by aspiration, fm = 0.036 q/r - 1.14 held at
// 0.3 below q/r = 40 and 1.2 above 65 mg per litre per cycle), each point by its
// own fuel; a factor outside the range the standard states (0.93-1.07 spark
// ignition, 0.9-1.1 compression ignition) is said; a standard with no formula of
// its own for compression ignition says so.
TEST(CorrectionStandards, EachStandardCorrectsEachEngineKindByItsOwnFormula) {
    using velmok::dyno::DynoConfig;
    using velmok::dyno::DynoDataPoint;
    using velmok::dyno::DynoResults;
    using velmok::dyno::EngineKind;
    struct Point {
        double fuel_mg;  // per engine cycle, 2 litres swept
        double pressureRatio;
        double expected;
    };
    struct Case {
        const char* standard;
        double pressure_Pa, temperature_K, humidity;
        EngineKind kind;
        std::vector<Point> points;  // the last has the highest power
        std::vector<std::string> warningStarts;
    };
    const EngineKind si{false, false, 2.0};
    const EngineKind ciAspirated{true, false, 2.0};
    const EngineKind ciTurbo{true, true, 2.0};
    const std::string ciNote = " corrects this compression-ignition engine with its own formula (ISO 1585:1992)";
    const std::string noCi = " has no correction of its own for compression-ignition engines";
    const Case cases[] = {
        {"ISO 1585", 75000, 313.15, 0.9, si, {{100, 1, 1.606573090341298}},
         {"ISO 1585 correction factor 1.6066 lies outside the 0.93 to 1.07 that ISO 1585 states for spark-ignition"}},
        {"ECE R85", 98000, 300.15, 0.3, si, {{100, 1, 1.030108429576398}}, {}},
        // 1500 m, 30 °C, 50 %: fa = 1.21544; the spark-ignition form would give 1.2586.
        {"ISO 1585", 84556, 303.15, 0.5, ciAspirated, {{60, 1, 1.0602792009712003}, {110, 1, 1.178085139969582}},
         {"ISO 1585" + ciNote, "ISO 1585 correction factors 1.0603 to 1.1781 lie outside the 0.90 to 1.10"}},
        // q/r 75, above 65: fm held at 1.2, fa^1.2 (0.036 x 75 - 1.14 = 1.56 would give 1.3558).
        {"ISO 1585", 84556, 303.15, 0.5, ciAspirated, {{150, 1, 1.2638076169171224}},
         {"ISO 1585" + ciNote, "ISO 1585 correction factor 1.2638 lies outside the 0.90 to 1.10"}},
        // q/r 60 and 30 behind a 1.5 pressure ratio: fa = 1.10063, fm 1.02 and 0.3.
        {"ECE R85", 95000, 308.15, 0.4, ciTurbo, {{90, 1.5, 1.029181493657286}, {180, 1.5, 1.1027388930599171}},
         {"ECE R85" + ciNote, "ECE R85 correction factors 1.0292 to 1.1027 lie outside the 0.90 to 1.10"}},
        {"DIN 70020", 84556, 303.15, 0.5, ciAspirated, {{110, 1, 1.218596682267648}}, {"DIN 70020" + noCi}},
        {"JIS B 8002", 84556, 303.15, 0.5, ciAspirated, {{110, 1, 1.2112837158394483}}, {"JIS B 8002" + noCi}},
        {"STD (Uncorrected)", 84556, 303.15, 0.5, ciAspirated, {{110, 1, 1.0}}, {}},
    };
    for (const Case& k : cases) {
        const std::string what = std::string(k.standard) + (k.kind.compressionIgnition ? " CI" : " SI") + " at " +
                                 std::to_string(k.pressure_Pa) + " Pa";
        DynoConfig config;
        config.setEnvironment(k.pressure_Pa, k.temperature_K, k.humidity);
        config.setCorrectionStandard(k.standard);
        DynoResults r;
        double power = 1000.0;
        for (const Point& p : k.points) {
            DynoDataPoint d;
            d.rpm = 2000.0;
            d.torque_Nm = 100.0;
            d.power_W = power;
            power += 1000.0;
            d.fuelPerCycle_mg = p.fuel_mg;
            d.chargePressureRatio = p.pressureRatio;
            r.dataPoints.push_back(d);
        }
        velmok::dyno::detail::applyCorrection(r, config, k.kind);
        for (std::size_t i = 0; i < k.points.size(); ++i) {
            EXPECT_NEAR(r.dataPoints[i].correctedTorque_Nm / r.dataPoints[i].torque_Nm, k.points[i].expected, 1e-9)
                << what << " point " << i;
        }
        EXPECT_NEAR(r.correctionFactor, k.points.back().expected, 1e-9) << what;
        ASSERT_EQ(r.warnings.size(), k.warningStarts.size()) << what;
        for (std::size_t i = 0; i < r.warnings.size(); ++i) {
            EXPECT_EQ(r.warnings[i].rfind(k.warningStarts[i], 0), 0u) << what << ": " << r.warnings[i];
        }
    }
}

// A pull records a lead-in below its start; the compression-ignition factor
// shown and the span of factors its warning names come from the band alone,
// as the peaks do, even where the lead-in made more power on other fuel.
TEST(CorrectionStandards, CompressionIgnitionFactorComesFromTheBandOnly) {
    using velmok::dyno::DynoConfig;
    using velmok::dyno::DynoDataPoint;
    using velmok::dyno::DynoResults;
    DynoConfig config;
    config.setEnvironment(84556, 303.15, 0.5);
    config.setCorrectionStandard("ISO 1585");
    DynoResults r;
    // rpm, power, fuel per cycle (2 litres swept, no boost)
    const double points[][3] = {{1500, 90000, 150}, {2000, 40000, 60}, {2500, 50000, 60}};
    for (const auto& p : points) {
        DynoDataPoint d;
        d.rpm = p[0];
        d.torque_Nm = 100.0;
        d.power_W = p[1];
        d.fuelPerCycle_mg = p[2];
        d.chargePressureRatio = 1.0;
        r.dataPoints.push_back(d);
    }
    velmok::dyno::detail::applyCorrection(r, config, {true, false, 2.0}, 2000.0);
    // q/r 30 in the band, as the table's 60 mg case above; the lead-in's 75 would give 1.2638.
    EXPECT_NEAR(r.correctionFactor, 1.0602792009712003, 1e-9);
    // The lead-in point keeps its own corrected figures.
    EXPECT_NEAR(r.dataPoints[0].correctedTorque_Nm / r.dataPoints[0].torque_Nm, 1.2638076169171224, 1e-9);
    EXPECT_EQ(r.peakCorrectedPowerRPM, 2500.0);
    for (const std::string& w : r.warnings) {
        EXPECT_EQ(w.find("1.2638"), std::string::npos) << w;
        EXPECT_EQ(w.find("75.0"), std::string::npos) << w;
    }
}
