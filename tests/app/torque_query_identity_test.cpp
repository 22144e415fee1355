// Every torque and knock query of each example's default brake sweep, hashed bit
// for bit: work that only makes a query cheaper must leave every answer alone. A
// deliberate model change records the new hashes (printed on failure) in the same
// commit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/simulation_setup.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/i_engine_source.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"

namespace {

using velmok::dyno::IEngineSource;

// Forwards to the engine and folds every question and answer into an FNV-1a hash.
class HashingSource : public IEngineSource {
public:
    explicit HashingSource(std::shared_ptr<IEngineSource> engine) : engine_(std::move(engine)) {}

    double getTorqueAtRPM(double rpm, double throttle) override {
        const double t = engine_->getTorqueAtRPM(rpm, throttle);
        mix(1.0, rpm, throttle, t);
        return t;
    }
    double getKnockProbability(double rpm, double throttle) override {
        const double k = engine_->getKnockProbability(rpm, throttle);
        mix(2.0, rpm, throttle, k);
        return k;
    }
    double getMaxRPM() const override { return engine_->getMaxRPM(); }
    double getMinRPM() const override { return engine_->getMinRPM(); }
    std::vector<std::string> getResultCaveats() const override { return engine_->getResultCaveats(); }

    std::uint64_t hash() const { return hash_; }
    long queries() const { return queries_; }

private:
    void mix(double kind, double a, double b, double c) {
        for (double v : {kind, a, b, c}) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            for (int i = 0; i < 8; ++i) {
                hash_ ^= (bits >> (8 * i)) & 0xffu;
                hash_ *= 1099511628211ull;
            }
        }
        ++queries_;
    }

    std::shared_ptr<IEngineSource> engine_;
    std::uint64_t hash_ = 14695981039346656037ull;
    long queries_ = 0;
};

TEST(TorqueQueryIdentity, EveryExampleSweepAnswersAsRecorded) {
#ifdef VELMOK_SANITIZED
    GTEST_SKIP() << "bit identity is a property of the optimised build; the sanitizer build "
                    "runs the same sweeps in the end-to-end and example-run tests";
#endif
    const struct {
        const char* file;
        std::uint64_t hash;
    } recorded[] = {
        {"data/engines/ls3_stock.json", 0xe3e50d54ca659bd8ull},
        {"data/examples/e85_fuel_file_inline4.json", 0xbd8bd72de15c242eull},
        {"data/examples/exhaust_tuned_inline4.json", 0x49b1099184e3be7bull},
        {"data/examples/honda_k20a.json", 0x65de7d26ff8431a3ull},
        {"data/examples/knock_limited_regular_fuel.json", 0x0b797a86d41d2cacull},
        {"data/examples/na_diesel_inline4.json", 0x75134355f4a122e1ull},
        {"data/examples/supercharged_inline4.json", 0xb775f822355bdb09ull},
        {"data/examples/turbo_inline4_ecu.json", 0xc512d0c34ae05711ull},
    };
    for (const auto& r : recorded) {
        const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + r.file;
        auto engine = velmok::core::engine::loadEngineConfigFile(path);
        velmok::app::SimulationSetup setup;
        setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
        setup.dynoType = 1;
        setup.simulationMode = 0;
        const auto config = setup.buildDynoConfig();
        velmok::dyno::applyRunAmbient(engine, config);
        auto adapter =
            std::make_shared<velmok::dyno::DynoEngineAdapter>(engine, true, engine.configurationFolder);
        auto source = std::make_shared<HashingSource>(adapter);
        velmok::dyno::BrakeDyno bench(config);
        bench.setEngineSource(source);
        std::atomic<bool> cancel{false};
        const auto results = bench.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
        ASSERT_FALSE(results.dataPoints.empty()) << r.file;
        ASSERT_GT(source->queries(), 0) << r.file;
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(source->hash()));
        EXPECT_EQ(source->hash(), r.hash) << r.file << " hashes to " << text;
    }
}

}  // namespace
