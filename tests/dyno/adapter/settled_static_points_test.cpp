// A static point is the engine settled at its speed alone: the ECU's switches
// start off as in a new run and the variable-compression actuator stands at
// its target, so a band's rows do not depend on where the band starts.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

// Torque of every static point from `start` to `end`, by speed.
std::map<long, double> staticRows(const EngineConfig& engine, const std::filesystem::path& folder, double start,
                                  double end) {
    DynoConfig config;
    config.simulationMode = SimulationMode::STATIC;
    config.setDAQ(20.0, start, end, start);
    config.setDrumProperties(DrumProperties(60.0, 0.3));
    InertiaDyno calc(config);
    calc.setEngineSource(std::make_shared<DynoEngineAdapter>(engine, true, folder));
    std::atomic<bool> cancel{false};
    std::map<long, double> rows;
    for (const auto& p : calc.runPull({}, {}, &cancel).dataPoints) rows[std::lround(p.rpm)] = p.torque_Nm;
    return rows;
}

void setVcr(EngineConfig& e, const char* strategy) {
    e.set("vcr.enabled", true);
    e.set("vcr.strategy", std::string(strategy));
    e.set("vcr.min_cr", 9.0);
    e.set("vcr.max_cr", 14.0);
}

TEST(SettledStaticPoints, RowsDoNotDependOnWhereTheBandStarts) {
    struct Case {
        const char* name;
        const char* example;
        std::function<void(EngineConfig&)> edit;
        std::vector<double> starts;
        double end;
        long positiveAt;  // a speed that must give torque from every start (0: none)
    };
    const std::vector<Case> cases = {
        // A boost target above the overboost cut (140 kPa, resume 120 kPa) from
        // 3900 rpm, where the compressor still reaches it; above 4000 rpm it
        // cannot, and those points run.
        {"overboost cut",
         "turbo_inline4_ecu",
         [](EngineConfig& e) {
             e.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({40, 90, 150, 150, 150}));
             e.set("ecu.boost.max_boost_kPa", 250.0);
         },
         {1000.0, 3000.0, 4000.0},
         5000.0,
         4400},
        {"compression on a load map", "knock_limited_regular_fuel", [](EngineConfig& e) { setVcr(e, "load_map"); },
         {2450.0, 3950.0, 5450.0}, 6500.0, 6450},
        {"knock-reactive compression", "knock_limited_regular_fuel",
         [](EngineConfig& e) { setVcr(e, "knock_reactive"); }, {2450.0, 3950.0, 5450.0}, 6500.0, 6450},
        {"multi-link compression",
         "knock_limited_regular_fuel",
         [](EngineConfig& e) {
             setVcr(e, "load_map");
             e.set("vcr.mechanism", std::string("multi_link"));
             e.set("vcr.min_stroke_mm", 86.0);
             e.set("vcr.max_stroke_mm", 96.0);
         },
         {2450.0, 3950.0, 5450.0},
         6500.0,
         6450},
        // The cam switch engages at 5800 rpm and releases at 5400 rpm.
        {"cam switch", "honda_k20a", [](EngineConfig&) {}, {5000.0, 5600.0, 6000.0}, 6500.0, 6000},
    };
    for (const Case& c : cases) {
        const auto file = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples" / (std::string(c.example) + ".json");
        auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
        c.edit(engine);
        const auto first = staticRows(engine, file.parent_path(), c.starts.front(), c.end);
        if (c.positiveAt != 0) {
            ASSERT_TRUE(first.count(c.positiveAt)) << c.name;
            EXPECT_GT(first.at(c.positiveAt), 0.0) << c.name;
        }
        for (std::size_t i = 1; i < c.starts.size(); ++i) {
            const auto rows = staticRows(engine, file.parent_path(), c.starts[i], c.end);
            ASSERT_FALSE(rows.empty()) << c.name;
            for (const auto& [rpm, torque] : rows) {
                ASSERT_TRUE(first.count(rpm)) << c.name << " at " << rpm;
                EXPECT_EQ(torque, first.at(rpm)) << c.name << " from " << c.starts[i] << " rpm, at " << rpm << " rpm";
            }
        }
    }
}

}  // namespace
