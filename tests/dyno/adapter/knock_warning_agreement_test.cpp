// The knock-risk lines of a run and the spark search's own verdict on knock are one
// judgement: a point is named exactly where the cycle it settled on knocks.
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;

std::vector<std::string> knockRiskLines(velmok::core::engine::EngineConfig engine, const fs::path& folder,
                                        double start, double end) {
    DynoConfig config;
    config.setDAQ(20.0, start, end, start);
    config.setDrumProperties(DrumProperties(60.0, 0.3));
    config.simulationMode = SimulationMode::STATIC;
    InertiaDyno calc(config);
    calc.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, folder));
    std::atomic<bool> cancel{false};
    std::vector<std::string> lines;
    for (const std::string& w : calc.runPull({}, {}, &cancel).warnings) {
        if (w.rfind("Knock risk", 0) == 0) lines.push_back(w);
    }
    return lines;
}

// E85 with the predictive flame runs clean at its base timing from 1700 to 2200 rpm:
// no line may call those points a knock risk.
TEST(KnockWarnings, CleanPointsGetNoKnockRiskLine) {
    const fs::path file = fs::path(VELMOK_SOURCE_DIR) / "data/examples/e85_fuel_file_inline4.json";
    auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    engine.set("combustion.model", std::string("predictive"));
    EXPECT_EQ(knockRiskLines(engine, file.parent_path(), 1700.0, 2200.0), std::vector<std::string>{});
}

// The knock-limited example still knocks at 2000 rpm with its full 15 deg of retard: that
// point is named.
TEST(KnockWarnings, PointKnockingAtFullRetardGetsAKnockRiskLine) {
    const fs::path file = fs::path(VELMOK_SOURCE_DIR) / "data/examples/knock_limited_regular_fuel.json";
    const auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
    const auto lines = knockRiskLines(engine, file.parent_path(), 2000.0, 2100.0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Knock risk at 2000 RPM (P=", 0), 0U) << lines.front();
}

}  // namespace
