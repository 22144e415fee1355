// A catalogue turbocharger's rated flow, written by the apply, bounds the air its
// compressor passes on the engine it is fitted to.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;

constexpr const char* kFlowKey = "forced_induction.turbo.max_corrected_flow_lb_per_min";

EngineConfig withTurbo(int id) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    EngineConfig engine = testing::loadEngine("data/engines/ls3_stock.json");
    BuildSelection build;
    build.turbocharger = parts.getTurbocharger(id);
    const ApplyResult applied = applyBuild(engine, build, ApplyOptions{});
    EXPECT_TRUE(applied.ok) << applied.message;
    return engine;
}

// Torque (N m) every 500 rpm from 1500 to 6500 rpm.
std::vector<double> torqueCurve(const EngineConfig& engine) {
    auto adapter = std::make_shared<dyno::DynoEngineAdapter>(engine, true);
    std::vector<double> torque;
    for (double rpm = 1500.0; rpm <= 6500.0; rpm += 500.0) torque.push_back(adapter->getTorqueAtRPM(rpm, 1.0));
    return torque;
}

// The micro turbo (17 lb/min) on a 6.2 L V8: where the unrated wheel fed the engine more air
// than it breathes unaided, the rated one gives less torque; from 3000 rpm on the engine
// alone swallows more than 17 lb/min, so the choked wheel throttles it below the torque it
// makes without a turbocharger.
TEST(TurboRatedFlow, MicroTurboOnAV8ChokesAndTheTorqueFalls) {
    // A spring at the unit's 20 psi rating, so that its wheel, not the gate, sets the boost.
    EngineConfig fitted = withTurbo(10);
    fitted.createNestedKey("forced_induction.turbo.wastegate_spring_psi", 20.0);
    ASSERT_NE(fitted.findKey(kFlowKey), nullptr);
    EXPECT_DOUBLE_EQ(fitted.get<double>(kFlowKey, 0.0), 17.0);
    EngineConfig unrated = fitted;
    unrated.remove(kFlowKey);
    const auto choked = torqueCurve(fitted);
    const auto free = torqueCurve(unrated);
    const auto aspirated = torqueCurve(testing::loadEngine("data/engines/ls3_stock.json"));
    int boosted = 0;
    for (std::size_t i = 0; i < choked.size(); ++i) {
        const double rpm = 1500.0 + 500.0 * static_cast<double>(i);
        if (free[i] > aspirated[i]) {
            EXPECT_LT(choked[i], free[i]) << rpm << " rpm";
            ++boosted;
        }
        if (rpm >= 3000.0) {
            EXPECT_LT(choked[i], aspirated[i]) << rpm << " rpm";
        }
    }
    EXPECT_GT(boosted, 3);
}

// More rated flow never costs power: only the key changes.
TEST(TurboRatedFlow, RaisingTheRatedFlowNeverLowersPeakPower) {
    EngineConfig engine = withTurbo(5);  // 38 lb/min
    double previous = 0.0;
    for (const double flow : {17.0, 25.0, 38.0, 50.0, 66.0, 80.0}) {
        engine.createNestedKey(kFlowKey, flow);
        const auto torque = torqueCurve(engine);
        double peak = 0.0;
        for (std::size_t i = 0; i < torque.size(); ++i) peak = std::max(peak, torque[i] * (1500.0 + 500.0 * i));
        EXPECT_GE(peak, previous * (1.0 - 1e-9)) << flow << " lb/min";
        previous = peak;
    }
}

// The OT-3852 (24 lb/min) on the turbocharged example: its spring is 5 psi, but
// the ECU aims up to 110 kPa, and the gate holds that. The apply judges the unit
// against that boost, and names the speed from which its compressor passes no
// more air near where the static run first reaches the rated flow.
TEST(TurboRatedFlow, ShortfallIsJudgedAtTheBoostTheEngineRuns) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    EngineConfig engine = testing::loadEngine("data/examples/turbo_inline4_ecu.json");
    BuildSelection build;
    build.turbocharger = parts.getTurbocharger(9);
    const ApplyResult applied = applyBuild(engine, build, ApplyOptions{});
    ASSERT_TRUE(applied.ok) << applied.message;
    const std::string lead = "This turbocharger's rated flow of 24 lb/min is below the ";
    const auto finding = std::find_if(applied.notes.begin(), applied.notes.end(),
                                      [&](const std::string& n) { return n.rfind(lead, 0) == 0; });
    ASSERT_NE(finding, applied.notes.end());
    EXPECT_NE(finding->find("at the ECU's highest boost target"), std::string::npos) << *finding;
    const double stated = std::stod(finding->substr(finding->find("from about ") + 11));

    dyno::DynoEngineAdapter adapter(engine, true);
    double first = 0.0;
    for (double rpm = 1000.0; rpm <= 7000.0 && first == 0.0; rpm += 100.0) {
        adapter.getTorqueAtRPM(rpm, 1.0);
        if (adapter.lastTurboReading() && adapter.lastTurboReading()->atRatedFlow) first = rpm;
    }
    ASSERT_GT(first, 0.0) << "the static run never reaches the rated flow";
    EXPECT_NEAR(stated, first, 500.0) << *finding;
}

}  // namespace
}  // namespace velmok::database
