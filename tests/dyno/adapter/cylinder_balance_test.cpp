/*
 * Checks how per-cylinder multipliers are derived from a JSON configuration. A document passes
 * through readCylinderBalanceSettings, and its settings then go with a cylinder count and layout
 * name to computeCylinderBalance. The expected numbers are rebuilt by hand as 1 plus profile plus
 * noise, then divided by their mean, so the multipliers average 1 and sum to the cylinder count.
 * The tests share no state and can run in any order.
 */
#include "dyno/dyno_engine_adapter_balance.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using velmok::dyno::computeCylinderBalance;
using velmok::dyno::CylinderBalanceSettings;
using velmok::dyno::readCylinderBalanceSettings;
using velmok::dyno::toleranceNoise;
using velmok::utils::config::Config;

// The 0.0 start value keeps the sum in double; an integer 0 would truncate each partial sum. The
// vector must not be empty, since 0.0 / 0 gives NaN.
double mean(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Pins the noise for seed 42 to fixed values, so a changed hash shows up here directly. The
// production test below calls toleranceNoise itself and would follow such a change unnoticed.
TEST(CylinderBalance, ToleranceNoiseIsTheDocumentedHashSequence) {
    const double expected[] = {0.4325152573717095, -0.9276673914696247, 0.19533714773024835,
                               -0.7403808095819272};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(toleranceNoise(42, i), expected[i], 1e-15) << "cylinder " << i;
    }
}

TEST(CylinderBalance, NoSettingsGiveUniformMultipliers) {
    const auto b = computeCylinderBalance(readCylinderBalanceSettings(Config(nlohmann::json::object())),
                                          6, "inline");
    EXPECT_TRUE(b.uniform);
    EXPECT_EQ(b.sum, 6.0);
    EXPECT_EQ(b.multipliers, std::vector<double>(6, 1.0));
}

TEST(CylinderBalance, ProductionInlineFourProfileAndNormalisation) {
    Config doc(nlohmann::json::parse(R"({"cylinder_balance":{"quality_preset":"production"}})"));
    const auto s = readCylinderBalanceSettings(doc);
    EXPECT_EQ(s.runnerVariation, 0.015);
    EXPECT_EQ(s.thermalVariation, 0.008);
    EXPECT_EQ(s.manufacturingTolerance, 0.01);
    const auto b = computeCylinderBalance(s, 4, "inline");
    // Unnormalised: ends get only noise, middle cylinders lose 8/9 of runner + thermal.
    std::vector<double> raw(4);
    for (int i = 0; i < 4; ++i) {
        // Four cylinders sit at -1, -1/3, 1/3 and 1 along the bank, and the loss follows 1 - x²:
        // nothing at the ends, 8/9 in the middle. Cylinder 1 gets 1 - 0.02044 - 0.00928 = 0.97028
        // before normalising.
        const double profile = (i == 1 || i == 2) ? -(1.0 - 1.0 / 9.0) * (0.015 + 0.008) : 0.0;
        raw[i] = 1.0 + profile + toleranceNoise(42, i) * 0.01;
    }
    const double m = mean(raw);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(b.multipliers[i], raw[i] / m, 1e-12);
    }
    EXPECT_NEAR(mean(b.multipliers), 1.0, 1e-12);
    // The adapter scales torque by this sum, so a sum equal to the cylinder count leaves the
    // engine's total unchanged.
    EXPECT_NEAR(b.sum, 4.0, 1e-12);
    EXPECT_FALSE(b.uniform);
}

TEST(CylinderBalance, VeeEightRunnerVariationSplitsBanks) {
    CylinderBalanceSettings s;
    s.runnerVariation = 0.02;
    const auto b = computeCylinderBalance(s, 8, "v");
    // Bank A (even indices) +0.006, bank B (odd) -0.006; parabola over 4 cylinders
    // is 0 at the bank ends and -(1 - 1/9) r in the middle.
    const double mid = -(1.0 - 1.0 / 9.0) * 0.02;
    // Neighbouring entries are the same position in bank A and bank B. The mean is 0.99111, so
    // cylinder 0 ends at 1.006 / 0.99111 = 1.0150.
    const double raw[8] = {1.006, 0.994, 1.006 + mid, 0.994 + mid,
                           1.006 + mid, 0.994 + mid, 1.006, 0.994};
    const double m = mean(std::vector<double>(raw, raw + 8));
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(b.multipliers[i], raw[i] / m, 1e-12) << "cylinder " << i;
    }
}

TEST(CylinderBalance, ExplicitListsAndSeeds) {
    struct Case {
        const char* json;
        int cylinders;
        std::vector<double> expected;  // empty: only the noted property is checked
    };
    const Case cases[] = {
        // Right length: normalised by its mean.
        {R"({"cylinder_ve_variation":[1.1,0.9,1.0,1.2]})", 4, {1.1 / 1.05, 0.9 / 1.05, 1.0 / 1.05, 1.2 / 1.05}},
        // The top-level list wins over the block's list.
        {R"({"cylinder_ve_variation":[2,2],"cylinder_balance":{"custom_multipliers":[1,3]}})", 2, {1.0, 1.0}},
        // Wrong length is ignored; no variation left: uniform.
        {R"({"cylinder_balance":{"custom_multipliers":[1.2,0.8]}})", 4, {1.0, 1.0, 1.0, 1.0}},
        // A single cylinder is always its own mean.
        {R"({"cylinder_balance":{"quality_preset":"worn","tolerance_seed":9}})", 1, {1.0}},
    };
    for (const Case& c : cases) {
        const auto b = computeCylinderBalance(
            readCylinderBalanceSettings(Config(nlohmann::json::parse(c.json))), c.cylinders, "inline");
        // A size mismatch has to end the test here, because the loop below indexes both vectors by
        // the expected size.
        ASSERT_EQ(b.multipliers.size(), c.expected.size()) << c.json;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(b.multipliers[i], c.expected[i], 1e-12) << c.json;
        }
    }
    auto seedOf = [](const char* json) {
        return readCylinderBalanceSettings(Config(nlohmann::json::parse(json))).seed;
    };
    // A seed of the wrong type falls back to 42 instead of throwing, unlike a multiplier list of
    // the wrong type. A fractional seed must match its whole part, so rounding 7.9 up to 8 would
    // fail.
    EXPECT_EQ(seedOf(R"({"cylinder_balance":{"tolerance_seed":"seven"}})"), 42u);
    EXPECT_EQ(seedOf(R"({"cylinder_balance":{"tolerance_seed":7.9}})"),
              seedOf(R"({"cylinder_balance":{"tolerance_seed":7}})"));
}

// Normalising cannot expose a negative entry: [1, -3] has mean -1 and would become [-1, 3], which
// again averages 1.
TEST(CylinderBalance, NonPositiveOrUnreadableMultipliersAreRefused) {
    EXPECT_THROW(computeCylinderBalance(
                     readCylinderBalanceSettings(
                         Config(nlohmann::json::parse(R"({"cylinder_ve_variation":[1.0,-3.0]})"))),
                     2, "inline"),
                 std::invalid_argument);
    EXPECT_THROW(readCylinderBalanceSettings(
                     Config(nlohmann::json::parse(R"({"cylinder_ve_variation":"uneven"})"))),
                 velmok::utils::config::ConfigException);
}

}  // namespace
