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

// The shipped examples' default brake sweeps, as the Run Simulation dialog sets them
// up: run once for every test below.
struct ExampleSweep {
    ExampleSweep(const char* f, std::uint64_t recorded) : file(f), recordedHash(recorded) {}
    const char* file;
    std::uint64_t recordedHash;
    std::uint64_t hash = 0;
    long queries = 0;
    double endRpm = 0.0;
    double dt = 0.0;
    velmok::dyno::DynoResults results;
};

std::vector<ExampleSweep>& exampleSweeps() {
    static std::vector<ExampleSweep> sweeps = [] {
        std::vector<ExampleSweep> all = {
            {"data/engines/ls3_stock.json", 0x9c4fe9f8ac3162d3ull},
            {"data/examples/e85_fuel_file_inline4.json", 0x09dd8b11c8186ef4ull},
            {"data/examples/exhaust_tuned_inline4.json", 0x5bc4f12cd78d2afcull},
            {"data/examples/honda_k20a.json", 0xb24f93fbbf109d2full},
            {"data/examples/knock_limited_regular_fuel.json", 0xfe972a402f5fab56ull},
            {"data/examples/na_diesel_inline4.json", 0xb2c02c9da3af445eull},
            {"data/examples/supercharged_inline4.json", 0xb350f453af960dccull},
            {"data/examples/turbo_inline4_ecu.json", 0x4011039ca97637eeull},
        };
        for (ExampleSweep& s : all) {
            const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + s.file;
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
            s.results = bench.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
            s.hash = source->hash();
            s.queries = source->queries();
            s.endRpm = config.endRPM;
            s.dt = 1.0 / config.samplingRate_Hz;
        }
        return all;
    }();
    return sweeps;
}

TEST(TorqueQueryIdentity, EveryExampleSweepAnswersAsRecorded) {
#ifdef VELMOK_SANITIZED
    GTEST_SKIP() << "bit identity is a property of the optimised build; the sanitizer build "
                    "runs the same sweeps in the end-to-end and example-run tests";
#endif
    for (const ExampleSweep& s : exampleSweeps()) {
        ASSERT_FALSE(s.results.dataPoints.empty()) << s.file;
        ASSERT_GT(s.queries, 0) << s.file;
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(s.hash));
        EXPECT_EQ(s.hash, s.recordedHash) << s.file << " hashes to " << text;
    }
}

// Each example's sweep gets to its end speed (the last sample ends within 1 rpm of
// it) and says nothing of ending early: the absorber's controller settles on the
// target instead of ringing about it.
TEST(TorqueQueryIdentity, EveryExampleSweepReachesItsEndSpeed) {
#ifdef VELMOK_SANITIZED
    GTEST_SKIP() << "eight whole sweeps are too slow under the sanitizers; the optimised build runs them";
#endif
    for (const ExampleSweep& s : exampleSweeps()) {
        ASSERT_FALSE(s.results.dataPoints.empty()) << s.file;
        const velmok::dyno::DynoDataPoint& last = s.results.dataPoints.back();
        const double reached = (last.omega_rad_s + last.alpha_rad_s2 * s.dt) * 30.0 / 3.14159265358979323846;
        EXPECT_GE(reached, s.endRpm - 1.0) << s.file;
        EXPECT_LE(last.rpm, s.endRpm) << s.file;
        for (const std::string& w : s.results.warnings) {
            EXPECT_EQ(w.find("ended at"), std::string::npos) << s.file << ": " << w;
        }
    }
}

}  // namespace
