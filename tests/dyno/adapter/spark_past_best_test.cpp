#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/result_caveats.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The warning that a base spark timing lies past best torque: its figure is the gain
// in delivered torque, it is found whatever the heat-transfer options, and finding it
// changes nothing the run computes.
namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;
using velmok::core::engine::thermodynamics::OttoCycle;

EngineConfig example(const char* name, bool wallNetwork) {
    EngineConfig engine = velmok::core::engine::loadEngineConfigFile(
        (fs::path(VELMOK_SOURCE_DIR) / "data/examples" / name).string());
    if (wallNetwork) {
        engine.set("heat_transfer.enhanced", true);
        engine.set("heat_transfer.thermal_network", true);
    }
    return engine;
}

// Against the same engine with knock off, which runs the asked timing: the noted gain
// is the brake torque's, to the warning's 0.1 % and above its threshold.
TEST(SparkPastBest, GainIsTheDeliveredTorquesWhateverTheHeatTransfer) {
    const struct {
        const char* file;
        bool wallNetwork;
        double rpm;
    } cases[] = {
        {"knock_limited_regular_fuel.json", false, 2000.0},
        {"knock_limited_regular_fuel.json", false, 5000.0},
        {"honda_k20a.json", false, 6000.0},
        {"honda_k20a.json", true, 1500.0},
        {"honda_k20a.json", true, 7000.0},
    };
    for (const auto& k : cases) {
        const std::string what = std::string(k.file) + (k.wallNetwork ? " with the wall network" : "") + " at " +
                                 std::to_string(static_cast<int>(k.rpm)) + " rpm";
        EngineConfig engine = example(k.file, k.wallNetwork);
        const fs::path folder = fs::path(VELMOK_SOURCE_DIR) / "data/examples";
        DynoEngineAdapter retarded(engine, true, folder);
        const double asRun = retarded.getSettledTorqueAtRPM(k.rpm, 1.0);
        engine.set("knock.enabled", false);
        DynoEngineAdapter asked(engine, true, folder);
        const double atAskedTiming = asked.getSettledTorqueAtRPM(k.rpm, 1.0);
        const double gain = 100.0 * (asRun - atAskedTiming) / atAskedTiming;
        ASSERT_GT(gain, kSparkPastBestShownGain_percent) << what;
        const RpmSpan& span = retarded.sparkPastBestSpan();
        ASSERT_TRUE(span.any) << what;
        EXPECT_NEAR(span.largest, gain, 0.01) << what;
    }
}

// A retard that gains 0.1 % or less is not worth a warning; one that gains more is.
// The base timings straddle that mark closely (gains from 0.06 to 0.13 % at 6000 rpm,
// each against the knock-off engine at the same timing).
TEST(SparkPastBest, ShownOnlyAboveATenthOfAPercent) {
    const fs::path folder = fs::path(VELMOK_SOURCE_DIR) / "data/examples";
    constexpr double kRpm = 6000.0;
    for (const double base : {22.75, 23.0, 23.25}) {
        EngineConfig engine = example("honda_k20a.json", false);
        engine.set("combustion.ignition_timing_btdc", base);
        DynoEngineAdapter retarded(engine, true, folder);
        const double asRun = retarded.getSettledTorqueAtRPM(kRpm, 1.0);
        engine.set("knock.enabled", false);
        DynoEngineAdapter asked(engine, true, folder);
        const double gain = 100.0 * (asRun / asked.getSettledTorqueAtRPM(kRpm, 1.0) - 1.0);
        ASSERT_GT(gain, 0.05) << base;
        ASSERT_LT(gain, 0.15) << base;
        const RpmSpan& span = retarded.sparkPastBestSpan();
        EXPECT_EQ(span.any, gain > 0.1) << "base " << base << " deg, gain " << gain << " %";
        if (span.any) {
            EXPECT_NEAR(span.largest, gain, 0.001) << base;
        }
    }
}

// With the wall network on, a first sample sets the walls at their steady state and
// the next samples start from them: the cycle run at the asked timing for the
// comparison must leave them, and the oil, as it found them.
TEST(SparkPastBest, ComparisonLeavesTheWallsAndOilAlone) {
    const EngineConfig engine = example("honda_k20a.json", true);
    OttoCycle compared(engine, true);
    OttoCycle plain(engine, true);
    OperatingState timed = plain.ambientState();
    timed.elapsed_s = 0.5;
    OperatingState comparing = timed;
    comparing.compareRetardWithBase = true;
    int comparisons = 0;
    for (double rpm = 3000.0; rpm <= 3600.0; rpm += 100.0) {
        const double withComparison = compared.calculateBrakeTorqueAtRPM(rpm, 1.0, comparing);
        const double without = plain.calculateBrakeTorqueAtRPM(rpm, 1.0, timed);
        comparisons += compared.retardTorqueGainOfLastRun(rpm, 1.0).has_value();
        ASSERT_EQ(withComparison, without) << rpm << " rpm";
        ASSERT_EQ(compared.getFrictionSetup().oilTemperature, plain.getFrictionSetup().oilTemperature) << rpm;
    }
    EXPECT_EQ(comparisons, 7);
}

}  // namespace
