// A compressor at the end of what it can give (its rated flow, or the top of
// its map) answers the same in the pull, the static calculation and the sweep,
// continuously in the engine speed, and never better than without the limit.
#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/result_caveats.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

const std::filesystem::path kExample = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json";
constexpr const char* kRatedFlow = "forced_induction.turbo.max_corrected_flow_lb_per_min";

// The turbocharged example on the simplified compressor law, rated at `lbPerMin`
// (0: no rating).
EngineConfig ratedExample(double lbPerMin) {
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(kExample.string());
    e.remove("forced_induction.turbo.compressor_map");
    if (lbPerMin > 0.0) e.createNestedKey(kRatedFlow, lbPerMin);
    return e;
}

std::shared_ptr<DynoEngineAdapter> adapterOf(const EngineConfig& e) {
    return std::make_shared<DynoEngineAdapter>(e, true, kExample.parent_path());
}

// Steady torque at each speed of [from, to] in 1 rpm steps.
std::vector<double> oneRpmScan(DynoEngineAdapter& a, double from, double to) {
    std::vector<double> t;
    for (double rpm = from; rpm <= to; rpm += 1.0) t.push_back(a.getTorqueAtRPM(rpm, 1.0));
    return t;
}

void expectNoStep(const std::vector<double>& t, double from, double largest, const std::string& what) {
    for (std::size_t i = 1; i < t.size(); ++i) {
        EXPECT_LT(std::abs(t[i] / t[i - 1] - 1.0), largest)
            << what << ": " << from + i - 1 << " -> " << from + i << " rpm: " << t[i - 1] << " -> " << t[i];
    }
}

// Engine speed (to 1 rpm) at which the steady boost of a rated compressor falls
// through zero between `lo` (boosted) and `hi` (throttled).
double zeroBoostSpeed(DynoEngineAdapter& a, double lo, double hi) {
    auto boostAt = [&](double rpm) {
        a.clearTurboLimitSpans();
        a.getTorqueAtRPM(rpm, 1.0);
        return a.turboLimitSpans().boost.largest;
    };
    EXPECT_GT(boostAt(lo), 0.0);
    EXPECT_LT(boostAt(hi), 0.0);
    while (hi - lo > 1.0) {
        const double mid = std::round(0.5 * (lo + hi));
        (boostAt(mid) > 0.0 ? lo : hi) = mid;
    }
    return lo;
}

// Where the choked boost falls through zero the steady torque is continuous
// (the turbine's back pressure stays on the engine however small the boost),
// and a static point there gives the one warning that is true: the compressor
// is at its rated flow; not that the turbocharger builds no boost.
TEST(CompressorAtItsLimit, SteadyTorqueIsContinuousWhereTheChokedBoostPassesZero) {
    for (const double rating : {12.0, 15.0}) {
        auto a = adapterOf(ratedExample(rating));
        const double zero = zeroBoostSpeed(*a, 3000.0, 7000.0);
        const std::string what = std::to_string(static_cast<int>(rating)) + " lb/min";
        expectNoStep(oneRpmScan(*a, zero - 12.0, zero + 12.0), zero - 12.0, 0.003, what);

        a->clearTurboLimitSpans();
        a->getTorqueAtRPM(zero + 0.5, 1.0);
        const auto caveats = turboLimitCaveats(a->turboLimitSpans());
        ASSERT_EQ(caveats.size(), 1u) << what << ": " << (caveats.empty() ? "" : caveats.front());
        EXPECT_EQ(caveats.front().rfind("Compressor at its rated flow of " + std::to_string(static_cast<int>(rating)) +
                                            ".0 lb/min at ",
                                        0),
                  0u)
            << caveats.front();
    }
}

// The pull on a compressor rated at 15 lb/min reads what the static
// calculation reads at each point's own speed to the band's end, also where
// the boost the gate can hold lies at or below ambient (the last 40 rpm or so).
TEST(CompressorAtItsLimit, PullEqualsStaticWhereTheCompressorIsChoked) {
    EngineConfig engine = ratedExample(15.0);
    velmok::app::SimulationSetup setup;
    setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
    const DynoConfig config = setup.buildDynoConfig();
    applyRunAmbient(engine, config);
    InertiaDyno pull(config);
    pull.setEngineSource(adapterOf(engine));
    std::atomic<bool> cancel{false};
    const DynoResults pulled = pull.runPull({}, {}, &cancel);
    auto steady = adapterOf(engine);
    int compared = 0;
    double highest = 0.0;
    for (const DynoDataPoint& p : pulled.dataPoints) {
        if (p.rpm < 5500.0) continue;
        const double expected = steady->getTorqueAtRPM(p.rpm, 1.0);
        EXPECT_NEAR(p.torque_Nm, expected, 0.01 * expected) << p.rpm << " rpm";
        ++compared;
        highest = std::max(highest, p.rpm);
    }
    EXPECT_GT(compared, 10);
    EXPECT_GT(highest, config.endRPM - 10.0);
}

// A rating only takes air away: at no speed does a rated compressor give more
// torque than the same turbocharger unrated, single or twin.
TEST(CompressorAtItsLimit, ARatingNeverRaisesTheTorque) {
    for (const bool twin : {false, true}) {
        for (const double rating : twin ? std::vector<double>{12.0, 10.0} : std::vector<double>{24.0, 20.0}) {
            EngineConfig rated = ratedExample(rating);
            EngineConfig free = ratedExample(0.0);
            if (twin) {
                for (EngineConfig* e : {&rated, &free}) e->set("forced_induction.type", std::string("twin_turbo"));
            }
            auto a = adapterOf(rated);
            auto b = adapterOf(free);
            bool lower = false;
            for (double rpm = 1500.0; rpm <= 7000.0; rpm += 250.0) {
                const double withRating = a->getTorqueAtRPM(rpm, 1.0);
                const double without = b->getTorqueAtRPM(rpm, 1.0);
                EXPECT_LE(withRating, without * (1.0 + 1e-9)) << rating << " lb/min, twin " << twin << ", " << rpm;
                lower = lower || withRating < 0.999 * without;
            }
            EXPECT_TRUE(lower) << rating << " lb/min, twin " << twin;
        }
    }
}

// With its map, a small turbine on a stiff spring: the boost aim reaches the
// top of the map near 4100 rpm. The steady rotor rests at the least speed that
// gives the boost the map can give, so it does not leap to its speed limit.
TEST(CompressorAtItsLimit, NoLeapWhereTheAimMeetsTheTopOfTheMap) {
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(kExample.string());
    e.set("forced_induction.turbo.turbine_wheel_diameter_mm", 30.0);
    e.set("forced_induction.turbo.wastegate_spring_psi", 20.0);
    e.set("forced_induction.turbo.a_r_ratio", 0.45);
    auto a = adapterOf(e);
    expectNoStep(oneRpmScan(*a, 4085.0, 4125.0), 4085.0, 0.003, "map top");
    EXPECT_TRUE(a->turboLimitSpans().atSpeedLimit.heldAt.empty());
}

}  // namespace
