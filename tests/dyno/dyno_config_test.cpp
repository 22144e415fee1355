/*
 * Pins down which dyno settings are accepted and the exact wording of the refusals, by two routes:
 * writing fields directly and asking getValidationError() or isValid(), and calling setters that
 * throw std::invalid_argument. The table tests start from a default config that has been given a
 * drum, so the change under test decides the outcome. Message text is compared, so rewording an
 * error in the config code breaks these tests. The thin-air test also builds the intake model from
 * the same air, tying the config's limit to the one that model enforces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/engine/airpath/intake_system.hpp"
#include "dyno/correction_standards.hpp"
#include "dyno/dyno_config.hpp"
#include "fixtures/airpath_fixtures.hpp"
#include "fixtures/thrown_message.hpp"

using velmok::dyno::DrumProperties;
using velmok::dyno::DynoConfig;

namespace {

// NaN makes every ordered comparison false, so a check written as "reject if x <= 0" would let it
// through. The NaN cases below hold the checks to the form "reject unless x is in range".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default config lacks just a usable drum, so adding one makes it valid. Its inertia is 0.5 ·
// 50 · 0.2² = 1.0, the value a later test looks for to show that a refused drum was not stored.
DynoConfig withDrum() {
    DynoConfig c;
    c.setDrumProperties(DrumProperties(50.0, 0.2));
    return c;
}

// Runs the callable and yields the text of the std::invalid_argument it throws, or "<no
// exception>" when it returns normally. The thin-air test compares against that marker.
constexpr auto badArgumentMessage = velmok::testing::thrownMessage<std::invalid_argument>;

}  // namespace

TEST(DrumProperties, InertiaIsThatOfASolidCylinder) {
    const DrumProperties d(50.0, 0.2);
    EXPECT_DOUBLE_EQ(d.inertia, 1.0);  // 0.5 · 50 · 0.2²
    EXPECT_EQ(badArgumentMessage([] { DrumProperties(0.0, 0.2); }), "DrumProperties: mass must be > 0");
    // Both arguments are bad here and the mass is the one reported, which fixes the order of the
    // checks.
    EXPECT_EQ(badArgumentMessage([] { DrumProperties(-1.0, -1.0); }), "DrumProperties: mass must be > 0");
    EXPECT_EQ(badArgumentMessage([] { DrumProperties(50.0, 0.0); }), "DrumProperties: radius must be > 0");
    EXPECT_EQ(badArgumentMessage([] { DrumProperties(kNaN, 0.2); }), "DrumProperties: mass must be > 0");
}

TEST(DynoConfig, DefaultNeedsADrumUnlessBrakeDyno) {
    DynoConfig c;
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.getValidationError(), "Drum properties are invalid (mass, radius, or inertia ≤ 0)");
    // With the brake on, the missing drum no longer matters, and the default brake and PID
    // settings pass as they are.
    c.setBrakeDynoEnabled(true);
    EXPECT_TRUE(c.isValid()) << c.getValidationError();
    EXPECT_TRUE(withDrum().isValid());
}

TEST(DynoConfig, ValidationRulesInOrder) {
    struct Case {
        const char* name;
        // Writes the public fields directly, so no setter check runs and the bad value reaches
        // getValidationError().
        std::function<void(DynoConfig&)> change;
        std::string expected;  // empty: valid
    };
    const std::string daq = "DAQ configuration is invalid (check sampling rate and RPM range)";
    const std::string brake =
        "Brake dyno properties are invalid (check max torque, power, response time, bandwidth, ramp rate)";
    const std::string pid = "PID tuning is invalid (check integral and output limits)";
    // Brake, PID, target, hold and tolerance settings are judged only while the brake is on, so
    // their cases must switch it on first. The last case leaves it off and shows that a zero
    // tolerance then passes.
    const auto brakeOn = [](DynoConfig& c) { c.brakeDynoEnabled = true; };
    const Case cases[] = {
        {"start equals end", [](DynoConfig& c) { c.startRPM = c.endRPM = 3000; }, daq},
        {"start 0 passes", [](DynoConfig& c) { c.startRPM = 0; }, ""},
        {"rate 0", [](DynoConfig& c) { c.samplingRate_Hz = 0; }, daq},
        {"rate NaN", [](DynoConfig& c) { c.samplingRate_Hz = kNaN; }, daq},
        {"rate infinite never advances", [](DynoConfig& c) { c.samplingRate_Hz = kInf; }, daq},
        {"end infinite never ends", [](DynoConfig& c) { c.endRPM = kInf; }, daq},
        {"record-from negative", [](DynoConfig& c) { c.recordFromRPM = -1; }, daq},
        {"humidity 0", [](DynoConfig& c) { c.relativeHumidity = 0; }, ""},
        {"humidity 1", [](DynoConfig& c) { c.relativeHumidity = 1; }, ""},
        {"humidity 1.5", [](DynoConfig& c) { c.relativeHumidity = 1.5; },
         "Relative humidity must be in [0, 1], got 1.5"},
        {"humidity NaN", [](DynoConfig& c) { c.relativeHumidity = kNaN; },
         "Relative humidity must be in [0, 1], got nan"},
        {"pressure 0", [](DynoConfig& c) { c.ambientPressure_Pa = 0; },
         "Ambient pressure must be in [10000, 200000] Pa, got 0"},
        {"pressure in kPa by mistake", [](DynoConfig& c) { c.ambientPressure_Pa = 101.3; },
         "Ambient pressure must be in [10000, 200000] Pa, got 101.3"},
        {"pressure infinite", [](DynoConfig& c) { c.ambientPressure_Pa = kInf; },
         "Ambient pressure must be in [10000, 200000] Pa, got inf"},
        {"pressure NaN", [](DynoConfig& c) { c.ambientPressure_Pa = kNaN; },
         "Ambient pressure must be in [10000, 200000] Pa, got nan"},
        {"temperature in Celsius by mistake", [](DynoConfig& c) { c.ambientTemperature_K = 25; },
         "Ambient temperature must be in [173.15, 373.15] K, got 25"},
        {"temperature negative", [](DynoConfig& c) { c.ambientTemperature_K = -5; },
         "Ambient temperature must be in [173.15, 373.15] K, got -5"},
        {"temperature NaN", [](DynoConfig& c) { c.ambientTemperature_K = kNaN; },
         "Ambient temperature must be in [173.15, 373.15] K, got nan"},
        {"saturated air hotter than boiling at this pressure",
         [](DynoConfig& c) {
             // Pressure and temperature each lie inside their own range, so only the combined
             // check can refuse them. At 373 K saturated vapour alone has about 101 kPa, more than
             // the 50 kPa total, which leaves no dry air.
             c.ambientPressure_Pa = 50000;
             c.ambientTemperature_K = 373;
             c.relativeHumidity = 1.0;
         },
         "Ambient air is invalid: water-vapour pressure"},
        {"NONE passes", [](DynoConfig& c) { c.correctionStandard = "NONE"; }, ""},
        {"lower case fails", [](DynoConfig& c) { c.correctionStandard = "sae j1349"; },
         "Invalid correction standard: sae j1349"},
        {"hyphen fails", [](DynoConfig& c) { c.correctionStandard = "SAE-J1349"; },
         "Invalid correction standard: SAE-J1349"},
        {"brake ramp 0",
         [&](DynoConfig& c) {
             brakeOn(c);
             c.rampRate_RPMPerS = 0;
         },
         brake},
        {"brake output limits equal",
         [&](DynoConfig& c) {
             brakeOn(c);
             // Equal limits leave the output no span, so they already fail. The PID message is
             // expected rather than the brake one, although both checks depend on the brake being
             // on.
             c.outputMax = c.outputMin;
         },
         pid},
        {"brake target 0",
         [&](DynoConfig& c) {
             brakeOn(c);
             c.targetRPM = 0;
         },
         "Target RPM must be > 0, got 0"},
        {"brake hold -1.5",
         [&](DynoConfig& c) {
             brakeOn(c);
             c.holdDuration_s = -1.5;
         },
         "Hold duration must be > 0, got -1.5"},
        {"brake tolerance 0",
         [&](DynoConfig& c) {
             brakeOn(c);
             c.rpmTolerance = 0;
         },
         "RPM tolerance must be > 0, got 0"},
        {"brake fields ignored without brake", [](DynoConfig& c) { c.rpmTolerance = 0; }, ""},
    };
    for (const Case& k : cases) {
        // A fresh config for every case keeps one case's bad field from deciding the next.
        DynoConfig c = withDrum();
        k.change(c);
        const std::string error = c.getValidationError();
        // The empty string needs its own branch: every message starts with it, so the prefix test
        // below would pass whatever the error was.
        if (k.expected.empty()) {
            EXPECT_EQ(error, "") << k.name;
            EXPECT_TRUE(c.isValid()) << k.name;
        } else {
            // rfind with position 0 can match only at the start, so this is a prefix test. It lets
            // a case give the fixed opening of a message and leave out computed figures that
            // follow.
            EXPECT_EQ(error.rfind(k.expected, 0), 0u) << k.name << ": " << error;
            EXPECT_FALSE(c.isValid()) << k.name;
        }
    }
}

TEST(DynoConfig, SettersValidateAndKeepOldValuesOnFailure) {
    DynoConfig c = withDrum();
    EXPECT_EQ(badArgumentMessage([&] { c.setDrumProperties(DrumProperties()); }),
              "DynoConfig: drum properties are invalid (mass, radius, or inertia ≤ 0)");
    EXPECT_DOUBLE_EQ(c.drum.inertia, 1.0);

    EXPECT_EQ(badArgumentMessage([&] { c.setDAQ(100, 3000, 3000, 0); }),
              "DynoConfig: DAQ configuration is invalid (check sampling rate and RPM range)");
    // The record-from speed, 1500, may lie below the start speed, 2000.
    c.setDAQ(200, 2000, 6000, 1500);
    EXPECT_DOUBLE_EQ(c.samplingRate_Hz, 200);
    EXPECT_DOUBLE_EQ(c.recordFromRPM, 1500);

    // Pressure and temperature are good here and differ from the defaults. A setter that stored
    // them before checking the humidity would leave 100000 and 290 behind, which the checks after
    // these refusals would catch.
    EXPECT_EQ(badArgumentMessage([&] { c.setEnvironment(100000, 290, 1.5); }),
              "DynoConfig: relativeHumidity must be in [0, 1], got 1.5");
    EXPECT_EQ(badArgumentMessage([&] { c.setEnvironment(0, 290, 0.2); }),
              "DynoConfig: ambientPressure_Pa must be in [10000, 200000], got 0");
    EXPECT_EQ(badArgumentMessage([&] { c.setEnvironment(100000, kInf, 0.2); }),
              "DynoConfig: ambientTemperature_K must be in [173.15, 373.15], got inf");
    EXPECT_EQ(badArgumentMessage([&] { c.setEnvironment(100000, 290, kNaN); }),
              "DynoConfig: relativeHumidity must be in [0, 1], got nan");
    EXPECT_DOUBLE_EQ(c.ambientPressure_Pa, 101300);
    EXPECT_DOUBLE_EQ(c.ambientTemperature_K, 298.15);
    EXPECT_DOUBLE_EQ(c.relativeHumidity, 0);

    c.setEnvironment(95000, 305, 0.4);
    EXPECT_DOUBLE_EQ(c.ambientPressure_Pa, 95000);
    EXPECT_DOUBLE_EQ(c.ambientTemperature_K, 305);
    EXPECT_DOUBLE_EQ(c.relativeHumidity, 0.4);
    EXPECT_TRUE(c.isValid());
}

// The engine breathes only the dry part of humid air. Air whose dry part is
// thinner than the intake model accepts is refused up front, with the dry-air
// pressure and the limit, exactly where the intake model itself would refuse
// the dry air it is handed (which would leave a run without torque).
TEST(DynoConfig, AirTooThinForTheIntakeModelIsRefused) {
    // The limit is the higher of 20000 Pa and the pressure at which dry air has 0.2 kg/m³. At
    // 343.15 K that density needs about 19701 Pa, so 20000 applies; at 353.15 K it needs 20274.9
    // Pa, so the density decides and 20200 Pa is refused.
    struct Case {
        const char* name;
        double pressure_Pa, temperature_K, humidity;
        std::string fragment;  // empty: accepted
    };
    // 0.2 kg/m³ of dry air at 353.15 K: 0.2 × 287.058 × 353.15 = 20274.9 Pa.
    const Case cases[] = {
        {"saturated hot thin air leaves about 2.5 kPa", 50000, 353.15, 1.0,
         "dry-air pressure 24"},  // 50 kPa less about 47.5 kPa of vapour at 80 °C
        {"saturated at 70 °C leaves under 20 kPa", 50000, 343.15, 1.0, "minimum of 20000 Pa"},
        {"the same air at 60 kPa runs", 60000, 343.15, 1.0, ""},
        {"dry air just under 20 kPa", 19999, 298.15, 0.0, "dry-air pressure 19999 Pa is below the engine model's "
                                                           "minimum of 20000 Pa"},
        {"dry air at 20 kPa runs", 20000, 298.15, 0.0, ""},
        {"hot dry air above 20 kPa but below 0.2 kg/m³", 20200, 353.15, 0.0,
         "dry-air pressure 20200 Pa is below the engine model's minimum of 20274.9 Pa (a density of 0.2 "
         "kg/m\xC2\xB3 at 353.15 K)"},
        {"the same air at 20.3 kPa runs", 20300, 353.15, 0.0, ""},
        {"cold saturated air at sea level runs", 101325, 273.15, 1.0, ""},
    };
    using velmok::core::engine::airpath::IntakeSystem;
    const auto cam = velmok::core::engine::airpath::CamProfile::fromParameters(140.0, 0.010, 0.00127, 90.0, 40.0);
    for (const Case& k : cases) {
        DynoConfig c = withDrum();
        c.ambientPressure_Pa = k.pressure_Pa;
        c.ambientTemperature_K = k.temperature_K;
        c.relativeHumidity = k.humidity;
        const std::string error = c.getValidationError();
        // A second config takes the same air through the setter, so both routes are compared on
        // identical input.
        DynoConfig set = withDrum();
        const std::string thrown =
            badArgumentMessage([&] { set.setEnvironment(k.pressure_Pa, k.temperature_K, k.humidity); });
        if (k.fragment.empty()) {
            EXPECT_EQ(error, "") << k.name;
            EXPECT_EQ(thrown, "<no exception>") << k.name;
        } else {
            EXPECT_EQ(error.rfind("Ambient air is invalid: dry-air pressure ", 0), 0u) << k.name << ": " << error;
            EXPECT_NE(error.find(k.fragment), std::string::npos) << k.name << ": " << error;
            // Both routes must give the same explanation after their own prefix: "Ambient air is
            // invalid: dry-air pressure 19999 Pa ..." becomes "DynoConfig: dry-air pressure 19999
            // Pa ...".
            EXPECT_EQ(thrown, "DynoConfig: " + error.substr(std::string("Ambient air is invalid: ").size())) << k.name;
        }
        // The intake model as the engine set-up builds it: ambient air is the dry part.
        auto intake = velmok::testing::fourCylinderIntake();
        // Saturated air at 70 °C holds about 31 kPa of vapour, so 50 kPa leaves about 19 kPa and
        // is refused, while 60 kPa leaves about 29 kPa and runs.
        intake.ambientPressure_Pa =
            k.pressure_Pa - velmok::dyno::detail::waterVapourPressure_Pa(k.temperature_K, k.humidity);
        intake.ambientTemperature_K = k.temperature_K;
        const std::string intakeError = badArgumentMessage([&] { IntakeSystem(intake, cam); });
        // Comparing the two booleans checks both directions: the intake model must refuse what the
        // config refuses and accept what it accepts. Moving the limit on one side alone past any
        // of these cases fails here.
        EXPECT_EQ(intakeError == "<no exception>", k.fragment.empty()) << k.name << ": " << intakeError;
    }
}

TEST(DynoConfig, CorrectionStandardIsStoredByItsCanonicalName) {
    const std::pair<const char*, const char*> cases[] = {
        {"SAE", "SAE J1349"},  {"SAE_J1349", "SAE J1349"},     {"DIN", "DIN 70020"},
        {"JIS", "JIS B 8002"}, {"ECE", "ECE R85"},             {"ISO_1585", "ISO 1585"},
        {"ISO", "ISO 1585"},   {"Standard", "STD (Uncorrected)"}, {"None", "None"},
        {"NONE", "None"},
    };
    for (const auto& [input, stored] : cases) {
        DynoConfig c = withDrum();
        c.setCorrectionStandard(input);
        EXPECT_EQ(c.correctionStandard, stored) << input;
        // The stored name must itself pass validation, since getValidationError() reads the
        // rewritten string and not the alias that was given.
        EXPECT_TRUE(c.isValid()) << input;
    }
    DynoConfig c = withDrum();
    c.setCorrectionStandard("DIN");
    // Names are case-sensitive. CorrectionStandards::fromString() returns NONE for an unknown name
    // as well as for "None", so without this refusal a typo could pass for a request for no
    // correction.
    EXPECT_EQ(badArgumentMessage([&] { c.setCorrectionStandard("din"); }),
              "DynoConfig: invalid correction standard 'din'. Must be one of: 'None', 'SAE J1349', 'DIN 70020', "
              "'JIS B 8002', 'ECE R85', 'ISO 1585', 'STD (Uncorrected)'");
    // The earlier valid choice survives the refused one.
    EXPECT_EQ(c.correctionStandard, "DIN 70020");
}
