// A compressor at the end of what it can give (its rated flow, or the top of
// its map) answers the same in the pull, the static calculation and the sweep,
// continuously in the engine speed, and never better than without the limit.
#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/result_caveats.hpp"
#include "dyno/simulation_progress.hpp"
#include "dyno/i_engine_source.hpp"
#include "dyno/i_transient_control.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/units/conversions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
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

// A pull's source that keeps the rotor speed of each query.
class RotorRecorder : public IEngineSource, public ITransientControl {
public:
    explicit RotorRecorder(std::shared_ptr<DynoEngineAdapter> a) : a_(std::move(a)) {}
    double getTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getTorqueAtRPM(rpm, throttle);
        rotor_.emplace_back(rpm, a_->lastTurboReading()->shaftSpeed_rpm);
        return torque;
    }
    void passTime(double seconds) override { a_->passTime(seconds); }
    double getMaxRPM() const override { return a_->getMaxRPM(); }
    double getMinRPM() const override { return a_->getMinRPM(); }
    double getKnockProbability(double rpm, double throttle) override { return a_->getKnockProbability(rpm, throttle); }
    std::vector<std::string> getResultCaveats() const override { return a_->getResultCaveats(); }
    void beginTransientRun(double step_s) override { a_->beginTransientRun(step_s); }
    void endTransientRun() override { a_->endTransientRun(); }
    std::shared_ptr<RotorRecorder> shared() { return {std::shared_ptr<RotorRecorder>{}, this}; }
    // The rotor speed of the query nearest `rpm`.
    double rotorNear(double rpm) const {
        double best = -1.0, gap = 1e9;
        for (const auto& [at, rotor] : rotor_) {
            if (std::abs(at - rpm) < gap) {
                gap = std::abs(at - rpm);
                best = rotor;
            }
        }
        return best;
    }

private:
    std::shared_ptr<DynoEngineAdapter> a_;
    std::vector<std::pair<double, double>> rotor_;
};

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
        const double zero = zeroBoostSpeed(*a, 3000.0, 8000.0);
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

// With its map, a small turbine on a stiff spring: the boost aim grows beyond
// what the compressor gives at its speed limit near 4650 rpm. Up to there the
// rotor turns as fast as the map needs for the aim; from there it is held at
// its limit, and the torque passes that speed without a step.
TEST(CompressorAtItsLimit, NoLeapWhereTheAimMeetsTheSpeedLimit) {
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(kExample.string());
    e.set("forced_induction.turbo.turbine_wheel_diameter_mm", 30.0);
    e.set("forced_induction.turbo.wastegate_spring_psi", 20.0);
    e.set("forced_induction.turbo.a_r_ratio", 0.45);
    auto a = adapterOf(e);
    const double limit = a->turbocharger()->maxSpeed_rpm;
    auto atLimit = [&](double rpm) {
        a->getTorqueAtRPM(rpm, 1.0);
        return a->lastTurboReading()->shaftSpeed_rpm >= limit;
    };
    double below = 4000.0, held = 5500.0;
    ASSERT_FALSE(atLimit(below));
    ASSERT_TRUE(atLimit(held));
    while (held - below > 1.0) {
        const double mid = std::round(0.5 * (below + held));
        (atLimit(mid) ? held : below) = mid;
    }
    a->getTorqueAtRPM(below, 1.0);
    EXPECT_GT(a->lastTurboReading()->shaftSpeed_rpm, 0.99 * limit) << "rotor just below the limit at " << below;
    expectNoStep(oneRpmScan(*a, held - 15.0, held + 15.0), held - 15.0, 0.003, "speed limit");
}

// Regular fuel with knock on, an ECU target of 130 kPa from 4000 rpm and its cut
// moved out of the way: from about 4900 rpm the compressor cannot deliver the
// target even at its speed limit. The rotor speed at a boost and flow is the
// map's in every test (above the map's highest line its similarity laws), so the
// pull's rotor turns as fast as the steady match's, and every test says where it
// is held at its limit, over the same speeds.
TEST(CompressorAtItsLimit, EveryTestHoldsTheRotorAtItsLimitOverTheSameSpeeds) {
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(kExample.string());
    e.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({60.0, 120.0, 130.0, 130.0, 130.0}));
    e.set("ecu.boost.max_boost_kPa", 140.0);
    e.set("ecu.boost.overboost_cut_kPa", 200.0);
    e.set("ecu.boost.overboost_resume_kPa", 180.0);
    e.set("fuel.octane_ron", 91.0);
    e.createNestedKey("knock.enabled", true);
    // The pull starts with its rotor at rest: its band starts well below the speeds judged.
    constexpr double kStart = 3000.0, kEnd = 6500.0;
    velmok::app::SimulationSetup setup;
    setup.takeAirFrom(e);
    setup.startRpm = static_cast<float>(kStart);
    setup.endRpm = static_cast<float>(kEnd);
    const DynoConfig config = setup.buildDynoConfig();
    applyRunAmbient(e, config);

    auto steady = adapterOf(e);
    steady->getTorqueAtRPM(6000.0, 1.0);
    const double steadyRotor = steady->lastTurboReading()->shaftSpeed_rpm;
    RotorRecorder pulled(adapterOf(e));
    InertiaDyno pull(config);
    pull.setEngineSource(pulled.shared());
    std::atomic<bool> cancel{false};
    pull.runPull({}, {}, &cancel);
    EXPECT_NEAR(pulled.rotorNear(6000.0), steadyRotor, 0.01 * steadyRotor);

    std::vector<std::pair<double, double>> spans;
    for (const int test : {0, 1, 2}) {  // static, brake, pull
        DynoConfig run = config;
        run.setBrakeDynoEnabled(test == 1);
        velmok::app::SimulationSetup mode = setup;
        mode.simulationMode = test == 0 ? 1 : 0;
        mode.dynoType = test == 1 ? 1 : 0;
        auto results = std::make_shared<DynoResults>();
        auto progress = std::make_shared<SimulationProgress>();
        progress->running = true;
        runSimulationWorker(results, e, mode.buildDynoConfig(), {}, {}, progress, kExample.parent_path());
        ASSERT_FALSE(progress->hasError) << progress->errorMessage;
        std::vector<std::string> held;
        for (const std::string& w : results->warnings) {
            if (w.rfind("Turbocharger held at its speed limit of 190000 rpm from ", 0) == 0) held.push_back(w);
        }
        ASSERT_EQ(held.size(), 1u) << "test " << test;
        double from = 0.0, to = 0.0;
        ASSERT_EQ(std::sscanf(held.front().c_str(), "Turbocharger held at its speed limit of 190000 rpm from %lf to %lf",
                              &from, &to),
                  2)
            << held.front();
        spans.emplace_back(from, to);
    }
    // Within one and a half of the static calculation's 100 rpm steps: the
    // pull and the sweep find the onset between its grid points.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].first, spans[0].first, 150.0) << "test " << i;
        EXPECT_NEAR(spans[i].second, spans[0].second, 150.0) << "test " << i;
    }
    EXPECT_GT(spans[0].first, kStart);
}

}  // namespace
