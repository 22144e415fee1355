// Charges that burn slowly still burn: a head without organised charge motion keeps the
// turbulence of its intake flow, and a low-compression diesel ignites late but ignites.
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using velmok::dyno::DynoEngineAdapter;

// The example `file` (relative to data/) with the dotted keys of `keys` set on it.
std::shared_ptr<DynoEngineAdapter> makeAdapter(const velmok::testing::ScratchFolder& scratch, const char* file,
                                               const json& keys) {
    return velmok::testing::editedExampleAdapter(scratch, fs::path(VELMOK_SOURCE_DIR) / "data" / file, keys);
}

// Less tumble burns slower, never not at all: positive torque at every speed, and peak power
// grows with the tumble.
TEST(SlowCombustion, HeadWithoutTumbleStillMakesPower) {
    const velmok::testing::ScratchFolder scratch;
    double previousPeak = 0.0;
    for (const double tumble : {0.0, 0.3, 1.0}) {
        auto adapter = makeAdapter(scratch, "examples/honda_k20a.json",
                                   {{"combustion.model", "predictive"}, {"combustion.tumble_ratio", tumble}});
        double peak = 0.0;
        for (int rpm = 1000; rpm <= 8400; rpm += 200) {
            const double torque = adapter->getTorqueAtRPM(rpm, 1.0);
            EXPECT_GT(torque, 0.0) << "tumble " << tumble << " at " << rpm << " rpm";
            peak = std::max(peak, torque * rpm);
        }
        EXPECT_GT(peak, previousPeak) << "tumble " << tumble;
        previousPeak = peak;
    }
}

// At the lowest accepted compression ratios the ignition delay grows long at high speed,
// where the charge is expanding before it ignites, but combustion still starts.
TEST(SlowCombustion, LowCompressionDieselIgnitesToItsRedline) {
    const velmok::testing::ScratchFolder scratch;
    for (const double ratio : {14.0, 14.5, 15.0}) {
        auto adapter =
            makeAdapter(scratch, "examples/na_diesel_inline4.json", {{"geometry.compression_ratio", ratio}});
        for (int rpm = 1000; rpm <= 4400; rpm += 100) {
            EXPECT_GT(adapter->getTorqueAtRPM(rpm, 1.0), 0.0) << "ratio " << ratio << " at " << rpm << " rpm";
        }
    }
}

}  // namespace
