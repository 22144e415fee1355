/*
 * Runs each engine file found in three data folders through a brake sweep, an inertia pull and a
 * static calculation. A single adapter built from the file is shared by the three runs, so each
 * one must leave it usable for the next. The results go through a common check, and the pull and
 * static peaks are then compared. The file list is gathered from disk, so a new JSON file in those
 * folders becomes a test case without any change here.
 */
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;

// Every shipped engine, naturally aspirated or boosted, with or without ECU
// maps, runs each test to the end with finite points and the adapter's
// caveats first among the warnings.
class ExampleDynoRuns : public ::testing::TestWithParam<std::string> {
protected:
    // The working folder belongs to the whole process, so the old one is saved before the change
    // and put back in TearDown; otherwise later tests would resolve relative paths from the
    // project folder.
    void SetUp() override {
        // Example configurations name their compressor maps relative to the project folder.
        previous_ = fs::current_path();
        fs::current_path(VELMOK_SOURCE_DIR);
    }
    void TearDown() override { fs::current_path(previous_); }

    // A failed ASSERT here leaves this helper but not the calling test, so the remaining runs
    // still execute. The test name in each message tells which run failed.
    static void expectUsable(const DynoResults& r, const std::vector<std::string>& caveats, const char* test) {
        ASSERT_FALSE(r.dataPoints.empty()) << test;
        for (const DynoDataPoint& p : r.dataPoints) {
            ASSERT_TRUE(std::isfinite(p.torque_Nm) && std::isfinite(p.power_W)) << test << " at " << p.rpm;
        }
        // Guards the loop below, which would read past the end of the warnings if there were fewer
        // of them than caveats.
        ASSERT_GE(r.warnings.size(), caveats.size()) << test;
        for (std::size_t i = 0; i < caveats.size(); ++i) {
            EXPECT_EQ(r.warnings[i], caveats[i]) << test;
        }
        EXPECT_GT(r.peakTorque_Nm, 0.0) << test;
    }

    fs::path previous_;
};

TEST_P(ExampleDynoRuns, SweepPullAndStaticCalculationFinish) {
    const fs::path file = fs::path(VELMOK_SOURCE_DIR) / GetParam();
    const EngineConfig engine = velmok::core::engine::loadEngineConfigFile(file.string());
    auto adapter = std::make_shared<DynoEngineAdapter>(engine, true, file.parent_path());
    // Every shipped engine runs on the integrated physics, without set-up warnings.
    EXPECT_TRUE(adapter->integratedPhysicsReady());
    const auto caveats = adapter->getResultCaveats();
    EXPECT_LE(caveats.size(), 1u);
    // Rounds inward to whole hundreds and then adds a margin, keeping the runs off the engine's
    // speed limits. A range of 850 to 7250 rpm gives a start of 900 + 300 = 1200 and an end of
    // 7200 - 200 = 7000.
    const double start = std::ceil(adapter->getMinRPM() / 100.0) * 100.0 + 300.0;
    const double end = std::floor(adapter->getMaxRPM() / 100.0) * 100.0 - 200.0;
    // Stays false throughout, so no run is cancelled through it.
    std::atomic<bool> cancel{false};

    DynoConfig sweepConfig;
    sweepConfig.setDAQ(20.0, start, end, start);
    sweepConfig.rampRate_RPMPerS = 2000.0;
    sweepConfig.setBrakeDynoEnabled(true);
    BrakeDyno brake(sweepConfig);
    brake.setEngineSource(adapter);
    expectUsable(brake.runSweepSimulation(start, end, {}, {}, &cancel), caveats, "sweep");

    DynoConfig pullConfig;
    pullConfig.setDAQ(20.0, start, end, start);
    pullConfig.setDrumProperties(DrumProperties(60.0, 0.3));
    InertiaDyno pull(pullConfig);
    pull.setEngineSource(adapter);
    const DynoResults pulled = pull.runPull({}, {}, &cancel);
    expectUsable(pulled, caveats, "pull");
    // The static calculation below reuses this adapter and needs steady answers, so the pull must
    // have switched transient mode off again.
    EXPECT_FALSE(adapter->transientMode());

    // Copies the pull's speed range and drum and changes just the mode, which makes the two peaks
    // comparable. They may differ by 5 percent of the static value: 95 to 105 kW for a static peak
    // of 100 kW.
    DynoConfig staticConfig = pullConfig;
    staticConfig.simulationMode = SimulationMode::STATIC;
    InertiaDyno calc(staticConfig);
    calc.setEngineSource(adapter);
    const DynoResults calculated = calc.runPull({}, {}, &cancel);
    expectUsable(calculated, caveats, "static");
    // A pull and the steady answers of one engine agree at the peak.
    EXPECT_NEAR(pulled.peakPower_W, calculated.peakPower_W, 0.05 * calculated.peakPower_W);
}

// The validation engines too: each carries its engine's published cam.
std::vector<std::string> exampleFiles() {
    // The list is built before any SetUp has run, so folders are located from VELMOK_SOURCE_DIR
    // and not the working folder. A missing folder throws.
    std::vector<std::string> out;
    for (const char* folder : {"data/examples", "data/engines", "data/validation"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(VELMOK_SOURCE_DIR) / folder)) {
            if (entry.path().extension() == ".json") {
                out.push_back((fs::path(folder) / entry.path().filename()).string());
            }
        }
    }
    // Directory iteration has no guaranteed order; sorting keeps the test order stable between
    // machines.
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllExamples, ExampleDynoRuns, ::testing::ValuesIn(exampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names must be unique and may hold just letters, digits and
                             // underscores. The folder is dropped, so file stems must differ
                             // across all three folders even after replacement: "a-b" and "a_b"
                             // would clash.
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
