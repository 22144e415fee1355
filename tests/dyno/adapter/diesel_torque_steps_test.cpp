// The diesel's full-load torque has no steps over speed: the start of combustion and the
// end of the burn fall inside a crank-angle step, and at 1-rpm spacing they must move
// the torque no more than the speed does.
#include "dyno/dyno_engine_adapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using velmok::dyno::DynoEngineAdapter;

TEST(DieselTorqueCurve, OneRpmStepsHaveNoJumps) {
    const fs::path file = fs::path(VELMOK_SOURCE_DIR) / "data/examples/na_diesel_inline4.json";
    const auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    auto adapter = std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path());
    // Spans around the speeds where the burn's start (1337, 2117, 2819 rpm) or end (1303 rpm)
    // passes a whole crank degree: a burn timed in whole steps makes the torque jump there.
    const struct {
        int from, to;
    } spans[] = {{1296, 1310}, {1330, 1344}, {2110, 2124}, {2812, 2826}};
    for (const auto& span : spans) {
        double previous = adapter->getTorqueAtRPM(span.from, 1.0);
        double previousStep = 0.0;
        for (int rpm = span.from + 1; rpm <= span.to; ++rpm) {
            const double torque = adapter->getTorqueAtRPM(rpm, 1.0);
            const double step = torque / previous - 1.0;
            EXPECT_LT(std::abs(step), 0.005) << rpm - 1 << " -> " << rpm << " rpm: " << previous
                                             << " -> " << torque << " N·m";
            // A smooth curve's 1-rpm steps change slowly; a switch shows as one odd step.
            if (rpm > span.from + 1) {
                EXPECT_LT(std::abs(step - previousStep), 0.001) << "at " << rpm << " rpm";
            }
            previous = torque;
            previousStep = step;
        }
    }
}

}  // namespace
