/*
 * Loads the JSON files lying directly in two data directories and holds each to ranges real
 * engines keep, then checks chosen files against exact figures. The fixture moves the process into
 * the source directory for the length of a test, because names such as
 * "data/examples/honda_k20a.json" resolve against the working directory, and moves it back
 * afterwards. The getters give lengths in metres, so volumes are multiplied by 1000 to compare in
 * litres.
 */
#include "core/engine/config/engine_config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> exampleFiles() {
    std::vector<fs::path> files;
    for (const char* dir : {"data/examples", "data/engines"}) {
        // Not recursive, and it throws if the directory is missing. The order of entries is
        // unspecified, so nothing may depend on it.
        for (const auto& entry : fs::directory_iterator(fs::path(VELMOK_SOURCE_DIR) / dir)) {
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        }
    }
    return files;
}

// The tests name example files relative to the repository root.
class InSourceDir : public ::testing::Test {
protected:
    // Initialised when the fixture is constructed, before SetUp changes directory, so TearDown can
    // restore the directory the process started the test in.
    fs::path previous_ = fs::current_path();
    void SetUp() override { fs::current_path(VELMOK_SOURCE_DIR); }
    void TearDown() override { fs::current_path(previous_); }
};

TEST_F(InSourceDir, EveryExampleLoadsAndItsGeometryIsConsistent) {
    const auto files = exampleFiles();
    // Without this floor an empty listing would let the loop below pass having checked nothing.
    ASSERT_GE(files.size(), 7u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        const EngineConfig e = velmok::core::engine::loadEngineConfigFile(f.string());
        EXPECT_NE(e.getName(), "Unnamed Engine");
        // Rod ratio of real engines lies between about 1.4 and 2.2.
        const double rodRatio = e.getConnectingRodLength() / (e.getStroke() / 2.0) / 2.0;
        // Half the stroke and then the 2 cancel to rod length over stroke: 139 mm over 86 mm gives
        // 1.62.
        EXPECT_GT(rodRatio, 1.4);
        EXPECT_LT(rodRatio, 2.2);
        // Mean piston speed at the redline stays below what production engines reach (~26 m/s).
        const double rpm = e.getRedlineSpeed() / EngineConfig::kRadPerSecPerRpm;
        EXPECT_LT(2.0 * e.getStroke() * rpm / 60.0, 26.0);
        const auto fuel = e.getFuelProperties();
        EXPECT_GT(fuel.lower_heating_value_J_per_kg, 2e7);
        // The map is optional: findKey gives a null pointer when the key is absent, and the check
        // is skipped.
        if (const auto* map = e.findKey("forced_induction.turbo.compressor_map")) {
            EXPECT_TRUE(fs::exists(e.resolveConfiguredPath(map->get<std::string>()))) << map->get<std::string>();
        }
    }
}

TEST_F(InSourceDir, PublishedFiguresOfNamedEngines) {
    const EngineConfig k20 = velmok::core::engine::loadEngineConfigFile("data/examples/honda_k20a.json");
    const double k20Litres = M_PI / 4 * std::pow(k20.getBore(), 2) * k20.getStroke() * 4 * 1000;
    EXPECT_NEAR(k20Litres, 1.998, 0.001);
    EXPECT_DOUBLE_EQ(k20.getCompressionRatio(), 11.5);
    EXPECT_TRUE(k20.findKey("ecu.cam.vtec"));

    const EngineConfig ls3 = velmok::core::engine::loadEngineConfigFile("data/engines/ls3_stock.json");
    const double ls3Litres = M_PI / 4 * std::pow(ls3.getBore(), 2) * ls3.getStroke() * 8 * 1000;
    EXPECT_NEAR(ls3Litres, 6.162, 0.001);
    EXPECT_EQ(ls3.getLayoutString(), "v");
    EXPECT_FALSE(ls3.findKey("fuel.properties_file"));
    EXPECT_FALSE(ls3.findKey("forced_induction.turbo.compressor_map"));

    const EngineConfig diesel = velmok::core::engine::loadEngineConfigFile("data/examples/na_diesel_inline4.json");
    EXPECT_TRUE(diesel.isDiesel());

    const EngineConfig e85 = velmok::core::engine::loadEngineConfigFile("data/examples/e85_fuel_file_inline4.json");
    const auto fuel = e85.getFuelProperties();
    EXPECT_EQ(fuel.name, "E85 blend (fuel file)");
    EXPECT_DOUBLE_EQ(fuel.lower_heating_value_J_per_kg, 29.2e6);
    EXPECT_DOUBLE_EQ(e85.getKnockFuelRON(), 107.0);

    // High compression on regular fuel: the knock octane is that of 87 AKI pump fuel.
    const EngineConfig knock = velmok::core::engine::loadEngineConfigFile("data/examples/knock_limited_regular_fuel.json");
    EXPECT_GE(knock.getCompressionRatio(), 12.5);
    EXPECT_DOUBLE_EQ(knock.getKnockFuelRON(), 91.0);

    const EngineConfig tuned = velmok::core::engine::loadEngineConfigFile("data/examples/exhaust_tuned_inline4.json");
    EXPECT_TRUE(tuned.get<bool>("exhaust.use_exhaust_tuning", false));
}

}  // namespace
