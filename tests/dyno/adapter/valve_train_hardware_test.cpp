// A valve train fills the cylinder only through the cams it runs; the exhaust
// valve's size, lift and timing act on the exhaust flow and the residual.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;

using velmok::testing::dataFile;

using velmok::testing::fullThrottleTorques;

std::vector<double> staticSpeeds(double from, double to) {
    std::vector<double> s;
    for (double rpm = from; rpm <= to + 1e-9; rpm += 250.0) s.push_back(rpm);
    return s;
}

void holdPhasers(EngineConfig& e) {
    for (const char* key : {"vvt.intake.max_advance_deg", "vvt.intake.max_retard_deg", "vvt.exhaust.max_advance_deg",
                            "vvt.exhaust.max_retard_deg"})
        e.set(key, 0.0);
}

// A label with its phasers held at zero, and a variable-lift train at full
// load (valves opening to the file's lift), run the fixed cams' curve.
TEST(ValveTrainHardware, KindActsOnlyThroughTheCamsItRuns) {
    const std::string file = "examples/exhaust_tuned_inline4.json";
    const auto speeds = staticSpeeds(1000.0, 7200.0);
    const auto fixed = fullThrottleTorques(file, [](EngineConfig&) {}, speeds);
    const struct {
        const char* kind;
        bool phasersHeld;
    } cases[] = {{"DualVVTi", true}, {"Valvetronic", false}};
    for (const auto& c : cases) {
        const auto other = fullThrottleTorques(
            file,
            [&](EngineConfig& e) {
                e.set("valvetrain.vvt_type", std::string(c.kind));
                if (c.phasersHeld) holdPhasers(e);
            },
            speeds);
        for (std::size_t i = 0; i < speeds.size(); ++i)
            EXPECT_NEAR(other[i], fixed[i], 0.005 * fixed[i]) << c.kind << " at " << speeds[i] << " rpm";
    }
}

}  // namespace
