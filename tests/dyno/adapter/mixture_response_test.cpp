// One mixture law, whether an ECU's lambda map or the cycle's own full-load
// enrichment sets the mixture: best power on the rich side of stoichiometric.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "utils/config/config.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;

using velmok::testing::dataFile;

// Full-throttle torque summed over a few speeds about the torque and power
// peaks, with a flat lambda map (or none when lambda is 0).
double torqueSum(const std::string& file, double lambda, std::initializer_list<double> speeds) {
    nlohmann::json j = nlohmann::json::parse(std::ifstream(dataFile(file)));
    if (lambda > 0.0) {
        j["ecu"]["fuel"]["lambda_map"] = {{"rpm_axis", {500.0, 10000.0}},
                                          {"map_axis_kPa", {20.0, 300.0}},
                                          {"values", {{lambda, lambda}, {lambda, lambda}}}};
    }
    DynoEngineAdapter adapter(EngineConfig(velmok::utils::config::Config(j)), true, dataFile(file).parent_path());
    double sum = 0.0;
    for (const double rpm : speeds) sum += adapter.getTorqueAtRPM(rpm, 1.0);
    return sum;
}

TEST(MixtureResponse, BestPowerIsRichAndTheEnrichmentIsThatOfAnEqualMap) {
    const struct {
        const char* file;
        std::initializer_list<double> speeds;
    } engines[] = {{"engines/ls3_stock.json", {3800.0, 6000.0}}, {"examples/honda_k20a.json", {6700.0, 8200.0}}};
    for (const auto& engine : engines) {
        std::map<double, double> byLambda;
        for (const double lambda : {0.75, 0.8, 0.85, 0.88, 0.92, 0.95, 1.0, 1.05, 1.1})
            byLambda[lambda] = torqueSum(engine.file, lambda, engine.speeds);
        double best = 0.0;
        for (const auto& [lambda, torque] : byLambda) {
            if (torque > byLambda[best]) best = lambda;
        }
        EXPECT_GE(best, 0.85) << engine.file;
        EXPECT_LE(best, 0.92) << engine.file;
        // A few percent down at stoichiometric, more when leaner.
        EXPECT_LT(byLambda[1.0], 0.99 * byLambda[best]) << engine.file;
        EXPECT_GT(byLambda[1.0], 0.93 * byLambda[best]) << engine.file;
        EXPECT_LT(byLambda[1.1], byLambda[1.0]) << engine.file;
        EXPECT_NEAR(byLambda[0.88], torqueSum(engine.file, 0.0, engine.speeds), 0.002 * byLambda[0.88])
            << engine.file;
    }
}

}  // namespace
