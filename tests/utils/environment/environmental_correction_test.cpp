/*
 * Checks the two static functions of EnvironmentalCorrection, first by value and then by refusal.
 * Vapour pressure is compared with steam-table figures. The correction factor is compared with its
 * formula, which works on dry-air pressure, that is, total pressure less vapour pressure. The last
 * test feeds one table of bad inputs to both functions and matches the start of each exception
 * text. Pressures are in pascals and temperatures in kelvin throughout, so table values in kPa and
 * Celsius are converted first.
 */
#include "utils/environment/environmental_correction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using velmok::utils::EnvironmentalCorrection;
using velmok::utils::units::Pressure;
using velmok::utils::units::Temperature;

namespace {

TEST(VaporPressure, MatchesPublishedSaturationPressures) {
    // Saturation pressure of water from steam tables: 20 C 2.339 kPa, 25 C 3.169 kPa,
    // 40 C 7.385 kPa, 0 C 0.6113 kPa. The Tetens form stays within 0.3 %.
    struct Case {
        double celsius, kPa;
    };
    for (const Case c : {Case{0.0, 0.6113}, Case{20.0, 2.339}, Case{25.0, 3.169},
                         Case{40.0, 7.385}}) {
        // Humidity 1.0 makes the partial pressure equal the saturation pressure, which is what the
        // table lists.
        const double p = EnvironmentalCorrection::calculateVaporPressure(
            Temperature(c.celsius + 273.15), 1.0);
        EXPECT_NEAR(p / (c.kPa * 1000.0), 1.0, 0.003) << c.celsius;
    }
    // Partial pressure is proportional to the humidity.
    EXPECT_NEAR(EnvironmentalCorrection::calculateVaporPressure(Temperature(298.15), 0.5),
                1583.74, 0.05);
    EXPECT_EQ(EnvironmentalCorrection::calculateVaporPressure(Temperature(298.15), 0.0), 0.0);
}

TEST(SaeCorrection, IsOneAtReferenceAndFollowsTheFormula) {
    // At 99000 Pa, 298 K and no humidity both ratios are 1, leaving 1.18 - 0.18 = 1.
    EXPECT_DOUBLE_EQ(
        EnvironmentalCorrection::calculateSAEJ1349Correction(Pressure(99000), Temperature(298), 0.0),
        1.0);
    const double cf = EnvironmentalCorrection::calculateSAEJ1349Correction(
        Pressure(101325), Temperature(298.15), 0.5);
    // Hand calculation: dry air 101.325 - 1.58374 = 99.741 kPa.
    const double expected = 99.0 / 99.74126 * std::sqrt(298.15 / 298.0) * 1.18 - 0.18;
    EXPECT_NEAR(cf, expected, 1e-6);
    // The literal pins the number itself: 0.99257 * 1.00025 * 1.18 - 0.18 is about 0.99153.
    EXPECT_NEAR(cf, 0.99153, 5e-5);
    // Thin hot air needs a factor above one, dense cold air below one.
    EXPECT_GT(EnvironmentalCorrection::calculateSAEJ1349Correction(Pressure(85000),
                                                                   Temperature(308), 0.3),
              1.1);
    EXPECT_LT(EnvironmentalCorrection::calculateSAEJ1349Correction(Pressure(103000),
                                                                   Temperature(283), 0.0),
              1.0);
}

TEST(EnvironmentalInputs, BadValuesAreRefusedWithTheFunctionName) {
    struct Case {
        double pressure, temperature, rh;
        const char* vaporPrefix;  // nullptr when the vapour pressure is fine
        const char* saePrefix;
    };
    // Prefixes end at "got 1" for 1.0000001, so they match however many digits are printed. In the
    // last two rows the vapour pressure is valid but the dry-air pressure is not: 0 - 0 is not
    // positive, and at 320 K saturated vapour is roughly 10.5 kPa, far above the 1 kPa total.
    const Case cases[] = {
        {101325, 298, 1.0000001, "calculateVaporPressure: relativeHumidity must be in [0, 1], got 1",
         "calculateSAEJ1349Correction: relativeHumidity must be in [0, 1], got 1"},
        {101325, 298, -0.01, "calculateVaporPressure: relativeHumidity must be in [0, 1], got -0.01",
         "calculateSAEJ1349Correction: relativeHumidity must be in [0, 1], got -0.01"},
        {101325, 298, 55, "calculateVaporPressure: relativeHumidity must be in [0, 1], got 55",
         "calculateSAEJ1349Correction: relativeHumidity must be in [0, 1], got 55"},
        {101325, 298, std::nan(""), "calculateVaporPressure: relativeHumidity",
         "calculateSAEJ1349Correction: relativeHumidity"},
        {101325, -5, 0.5, "calculateVaporPressure: temperature must be a positive",
         "calculateSAEJ1349Correction: temperature must be a positive"},
        {0, 298, 0.0, nullptr, "calculateSAEJ1349Correction: dry-air pressure must be positive"},
        {1000, 320, 1.0, nullptr, "calculateSAEJ1349Correction: dry-air pressure must be positive"},
    };
    for (const auto& c : cases) {
        // Turns the outcome into text; an exception of another type is not caught here and fails
        // the test.
        auto message = [](auto&& f) -> std::string {
            try {
                f();
            } catch (const std::invalid_argument& e) {
                return e.what();
            }
            return "accepted";
        };
        const std::string vapor = message([&] {
            EnvironmentalCorrection::calculateVaporPressure(Temperature(c.temperature), c.rh);
        });
        const std::string sae = message([&] {
            EnvironmentalCorrection::calculateSAEJ1349Correction(Pressure(c.pressure),
                                                                 Temperature(c.temperature), c.rh);
        });
        if (c.vaporPrefix) {
            // With start position 0, rfind can match only at the beginning, so 0 means the message
            // starts with the prefix.
            EXPECT_EQ(vapor.rfind(c.vaporPrefix, 0), 0u) << vapor;
        } else {
            EXPECT_EQ(vapor, "accepted");
        }
        EXPECT_EQ(sae.rfind(c.saePrefix, 0), 0u) << sae;
    }
    // The upper humidity bound is inclusive.
    EXPECT_NO_THROW(EnvironmentalCorrection::calculateVaporPressure(Temperature(298), 1.0));
}

}  // namespace
