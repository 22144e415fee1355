// Boost held by variable-geometry vanes, the ECU's boost figures on one scale,
// and an engine whose fuel the ECU cuts: each alike in the static calculation,
// the brake sweep and the pull, run as the program runs them.
#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/ecu_runtime.hpp"
#include "dyno/i_engine_source.hpp"
#include "dyno/i_transient_control.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_progress.hpp"
#include "dyno/simulation_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

const fs::path kTurbo = fs::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json";
const fs::path kK20a = fs::path(VELMOK_SOURCE_DIR) / "data/examples/honda_k20a.json";
constexpr double kStandardAtmosphere_Pa = 101325.0;

enum class Kind { Static, Brake, Pull };
const char* name(Kind t) { return t == Kind::Static ? "static" : t == Kind::Brake ? "brake" : "pull"; }

EngineConfig load(const fs::path& file) { return velmok::core::engine::loadEngineConfigFile(file.string()); }

// One test over a band, in the engine's own air (or at `pressure_kPa`), as the program runs it;
// `failed` receives whether the run failed (the program then exits 1), else a failure is one of the test's.
DynoResults run(const EngineConfig& engine, Kind test, double start, double end, double pressure_kPa = 0.0,
                bool* failed = nullptr) {
    velmok::app::SimulationSetup setup;
    setup.takeAirFrom(engine);
    if (pressure_kPa > 0.0) setup.pressureKPa = pressure_kPa;
    setup.startRpm = static_cast<float>(start);
    setup.endRpm = static_cast<float>(end);
    setup.simulationMode = test == Kind::Static ? 1 : 0;
    setup.dynoType = test == Kind::Brake ? 1 : 0;
    auto results = std::make_shared<DynoResults>();
    auto progress = std::make_shared<SimulationProgress>();
    progress->running = true;
    runSimulationWorker(results, engine, setup.buildDynoConfig(), {}, {}, progress, kTurbo.parent_path());
    if (failed != nullptr) {
        *failed = progress->hasError;
    } else {
        EXPECT_FALSE(progress->hasError) << name(test) << ": " << progress->errorMessage;
    }
    return *results;
}

std::vector<std::string> startingWith(const DynoResults& r, const std::string& lead) {
    std::vector<std::string> found;
    for (const std::string& w : r.warnings) {
        if (w.rfind(lead, 0) == 0) found.push_back(w);
    }
    return found;
}

double lastSpeed(const DynoResults& r) { return r.dataPoints.empty() ? 0.0 : r.dataPoints.back().rpm; }

// The band's end is reached: no early ending, the last point at the end (the
// pull's last sample starts within one sample's rise of it).
void expectReachesEnd(const DynoResults& r, double end, const std::string& what) {
    EXPECT_TRUE(startingWith(r, "Sweep ended").empty() && startingWith(r, "Pull ended").empty())
        << what << ": " << (r.warnings.empty() ? "" : r.warnings.front());
    EXPECT_GT(lastSpeed(r), end - 30.0) << what;
}

// "... from A to B rpm ..." of a warning: its first and last speed.
std::pair<double, double> spanOf(const std::string& warning) {
    std::vector<double> speeds;
    for (std::size_t i = 0; i < warning.size();) {
        if (std::isdigit(static_cast<unsigned char>(warning[i]))) {
            std::size_t used = 0;
            const double v = std::stod(warning.substr(i), &used);
            if (warning.compare(i + used, 4, " rpm") == 0 || warning.compare(i + used, 4, " to ") == 0) {
                speeds.push_back(v);
            }
            i += used;
        } else {
            ++i;
        }
    }
    if (speeds.empty()) return {0.0, 0.0};
    // The last speed named is where the largest excess occurred, after the spans.
    speeds.pop_back();
    return {*std::min_element(speeds.begin(), speeds.end()), *std::max_element(speeds.begin(), speeds.end())};
}

EngineConfig vanes(double largestAr) {
    EngineConfig e = load(kTurbo);
    e.set("forced_induction.turbo.vgt", true);
    e.set("forced_induction.turbo.vgt_max_ar", largestAr);
    return e;
}

// Boost on the ECU's scale (manifold less the standard atmosphere) and the
// ECU's target, as a source records them query by query.
struct BoostSample {
    double rpm, boost_Pa, target_Pa, torque_Nm;
};

class RecordingSource : public IEngineSource, public ITransientControl {
public:
    explicit RecordingSource(std::shared_ptr<DynoEngineAdapter> a) : a_(std::move(a)) {}
    double getTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getTorqueAtRPM(rpm, throttle);
        samples.push_back({rpm, a_->lastIntakePressure() - kStandardAtmosphere_Pa,
                           ecuBoostTarget(*a_->ecuState(), rpm).value_or(0.0), torque});
        return torque;
    }
    double getSettledTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getSettledTorqueAtRPM(rpm, throttle);
        samples.push_back({rpm, a_->lastIntakePressure() - kStandardAtmosphere_Pa,
                           ecuBoostTarget(*a_->ecuState(), rpm).value_or(0.0), torque});
        return torque;
    }
    double getMaxRPM() const override { return a_->getMaxRPM(); }
    double getMinRPM() const override { return a_->getMinRPM(); }
    double getKnockProbability(double rpm, double throttle) override { return a_->getKnockProbability(rpm, throttle); }
    std::vector<std::string> getResultCaveats() const override { return a_->getResultCaveats(); }
    void beginTransientRun(double step_s) override { a_->beginTransientRun(step_s); }
    void endTransientRun() override { a_->endTransientRun(); }

    std::vector<BoostSample> samples;

private:
    std::shared_ptr<DynoEngineAdapter> a_;
};

std::vector<BoostSample> boostOf(const EngineConfig& engine, Kind test, double start, double end) {
    velmok::app::SimulationSetup setup;
    setup.takeAirFrom(engine);
    setup.startRpm = static_cast<float>(start);
    setup.endRpm = static_cast<float>(end);
    setup.simulationMode = test == Kind::Static ? 1 : 0;
    const DynoConfig config = setup.buildDynoConfig();
    EngineConfig aired = engine;
    applyRunAmbient(aired, config);
    auto source = std::make_shared<RecordingSource>(std::make_shared<DynoEngineAdapter>(aired, true, kTurbo.parent_path()));
    std::atomic<bool> cancel{false};
    if (test == Kind::Brake) {
        DynoConfig sweep = config;
        sweep.setBrakeDynoEnabled(true);
        BrakeDyno brake(sweep);
        brake.setEngineSource(source);
        brake.runSweepSimulation(start, end, {}, {}, &cancel);
    } else {
        InertiaDyno dyno(config);
        dyno.setEngineSource(source);
        dyno.runPull({}, {}, &cancel);
    }
    return source->samples;
}

// The pull's samples from the end of its spool-up: from where its boost, having
// reached its target at or above `fromRpm`, first comes back to it. The vanes
// open after the boost reaches the target, at their actuator's pace, and the
// boost overshoots it once.
std::vector<BoostSample> afterSpoolUp(const std::vector<BoostSample>& samples, double fromRpm) {
    std::vector<BoostSample> kept;
    int stage = 0;  // 0 before the target, 1 over it, 2 back on it
    for (const BoostSample& s : samples) {
        if (s.rpm < fromRpm) continue;
        if (stage == 0 && s.boost_Pa >= s.target_Pa) stage = 1;
        if (stage == 1 && s.boost_Pa <= s.target_Pa) stage = 2;
        if (stage == 2) kept.push_back(s);
    }
    return kept;
}

// Where a fixed housing of the vanes' closed A/R, without a gate, makes at least
// the ECU's target, the vanes (their range able to hold it at every speed) hold
// the target within 5 kPa, in every test from where that housing reaches it in
// the same test: in the pull too, from the end of its spool-up, while the
// target climbs steeply (to 3000 rpm), more gently (to 4000) and falls again.
TEST(VariableGeometry, VanesHoldTheEcuTargetInEveryTest) {
    constexpr double kStart = 1000.0, kEnd = 5000.0;
    EngineConfig housing = load(kTurbo);
    housing.set("forced_induction.turbo.a_r_ratio", 0.4);  // the vanes' closed A/R
    housing.set("forced_induction.turbo.wastegate_area_mm2", 0.0);
    const EngineConfig engine = vanes(2.2);
    for (const Kind test : {Kind::Static, Kind::Brake, Kind::Pull}) {
        double reachedFrom = -1.0;
        for (const BoostSample& s : boostOf(housing, test, kStart, kEnd)) {
            if (s.boost_Pa >= s.target_Pa) {
                reachedFrom = s.rpm;
                break;
            }
        }
        ASSERT_GT(reachedFrom, kStart) << name(test);
        ASSERT_LT(reachedFrom, 3000.0) << name(test);
        int judged = 0;
        double worst = 0.0, worstAt = 0.0;
        std::vector<BoostSample> samples = boostOf(engine, test, kStart, kEnd);
        if (test == Kind::Pull) samples = afterSpoolUp(samples, reachedFrom);
        for (const BoostSample& s : samples) {
            if (s.rpm < reachedFrom) continue;
            if (std::abs(s.boost_Pa - s.target_Pa) > std::abs(worst)) {
                worst = s.boost_Pa - s.target_Pa;
                worstAt = s.rpm;
            }
            ++judged;
        }
        EXPECT_LE(std::abs(worst), 5000.0) << name(test) << ": " << worst << " Pa at " << worstAt << " rpm, judged from "
                                            << reachedFrom;
        EXPECT_GT(judged, 10) << name(test);
    }
}

// Without a boost block in the ECU the vanes aim at the spring's boost, as a
// wastegate would: in the static calculation and in the pull, from 3000 rpm
// (past the pull's spool-up) to 5000 (below where even their largest A/R, 2.2,
// holds more).
TEST(VariableGeometry, VanesWithoutAnEcuTargetHoldTheSpringsBoost) {
    EngineConfig engine = vanes(2.2);
    engine.remove("ecu.boost");
    const double spring_Pa = 5.0 * 6894.757;
    for (const Kind test : {Kind::Static, Kind::Pull}) {
        int judged = 0;
        for (const BoostSample& s : boostOf(engine, test, 2000.0, 5000.0)) {
            if (s.rpm < 3000.0) continue;
            EXPECT_NEAR(s.boost_Pa, spring_Pa, 5000.0) << name(test) << " at " << s.rpm << " rpm";
            ++judged;
        }
        EXPECT_GT(judged, 10) << name(test);
    }
}

// While the ECU's target climbs (90 to 150 kPa from 3000 to 4000 rpm) the
// pull's rotor has to gain speed as fast as the target's speed rises: the
// gate gives the turbine the power of that spin-up as well as the compressor's,
// and the boost keeps to the climbing target.
TEST(Wastegate, PullBoostKeepsToAClimbingTarget) {
    EngineConfig engine = load(kTurbo);
    engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({40.0, 90.0, 150.0, 150.0, 150.0}));
    engine.set("ecu.boost.max_boost_kPa", 160.0);
    engine.set("ecu.boost.overboost_cut_kPa", 250.0);
    engine.set("ecu.boost.overboost_resume_kPa", 230.0);
    double worst = 0.0, worstAt = 0.0;
    for (const BoostSample& s : boostOf(engine, Kind::Pull, 1000.0, 7000.0)) {
        if (s.rpm < 3000.0 || s.rpm > 4000.0) continue;
        if (std::abs(s.boost_Pa - s.target_Pa) > std::abs(worst)) {
            worst = s.boost_Pa - s.target_Pa;
            worstAt = s.rpm;
        }
    }
    EXPECT_LE(std::abs(worst), 3000.0) << worst << " Pa at " << worstAt << " rpm";
}

// With the vanes' largest A/R 0.9 (a fixed housing of 0.9 without a gate
// overboosts from about 2800 rpm) every test says the vanes stand fully open,
// over the same speeds; the overboost cut is moved out of the way so each runs
// its whole band.
TEST(VariableGeometry, EveryTestSaysWhereFullyOpenVanesCannotHoldTheBoost) {
    EngineConfig engine = vanes(0.9);
    engine.set("ecu.boost.overboost_cut_kPa", 300.0);
    engine.set("ecu.boost.overboost_resume_kPa", 280.0);
    constexpr double kStart = 2000.0, kEnd = 4500.0;
    std::vector<std::pair<double, double>> spans;
    for (const Kind test : {Kind::Static, Kind::Brake, Kind::Pull}) {
        const DynoResults r = run(engine, test, kStart, kEnd);
        expectReachesEnd(r, kEnd, name(test));
        const auto open = startingWith(r, "Boost above its target with the turbine's vanes fully open ");
        ASSERT_EQ(open.size(), 1u) << name(test);
        spans.push_back(spanOf(open.front()));
        EXPECT_NEAR(spans.back().second, kEnd, 100.0) << name(test) << ": " << open.front();
    }
    for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].first, spans[0].first, 100.0) << name(Kind(i)) << " against static";
        EXPECT_NEAR(spans[i].second, spans[0].second, 100.0) << name(Kind(i)) << " against static";
    }
}

// With the vanes' largest A/R raised to 2.2 (a fixed housing without a gate
// stays at or below the targets at every speed from 2.15), nothing overboosts
// and every test reaches its band's end.
TEST(VariableGeometry, VanesWideEnoughNeverOverboost) {
    const EngineConfig engine = vanes(2.2);
    for (const Kind test : {Kind::Static, Kind::Brake, Kind::Pull}) {
        const DynoResults r = run(engine, test, 1000.0, 7000.0);
        EXPECT_TRUE(startingWith(r, "Overboost cut").empty()) << name(test);
        EXPECT_TRUE(startingWith(r, "Boost above its target").empty()) << name(test);
        expectReachesEnd(r, 7000.0, name(test));
    }
}

// The vanes' actuator lags its command by its time constant, whatever the
// controller asks: at a held engine speed, after a step of the ECU's target
// (30 to 110 kPa), the vanes are the command passed through a first-order lag
// of that time constant, and where the command stands at its limit until then
// they cover 1 - 1/e of the way to it in one time constant.
TEST(VariableGeometry, VanesLagTheirCommandByTheActuatorsTimeConstant) {
    constexpr double kStep = 0.01;
    for (const double tau : {0.2, 1.0}) {
        EngineConfig engine = vanes(2.2);
        engine.set("forced_induction.turbo.vgt_actuator_time_constant", tau);
        engine.createNestedKey("ecu.boost.target_map.rpm_axis", nlohmann::json::array({2000.0, 2999.0, 3000.0, 7000.0}));
        engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({30.0, 30.0, 110.0, 110.0}));
        velmok::app::SimulationSetup setup;
        setup.takeAirFrom(engine);
        applyRunAmbient(engine, setup.buildDynoConfig());
        DynoEngineAdapter adapter(engine, true, kTurbo.parent_path());
        adapter.beginTransientRun(kStep);
        struct Sample {
            double command, vanes;
        };
        auto over = [&](double rpm, double seconds) {
            std::vector<Sample> samples;
            for (int i = 0; i * kStep < seconds; ++i) {
                adapter.passTime(kStep);
                adapter.getTorqueAtRPM(rpm, 1.0);
                const auto* tc = adapter.turbocharger();
                samples.push_back({tc->wastegateController.lastOutput, tc->vanePosition});
            }
            return samples;
        };
        const Sample before = over(2990.0, 3.0 + 8.0 * tau).back();
        const std::vector<Sample> after = over(3010.0, 3.0 * tau);
        const std::string what = "tau " + std::to_string(tau);
        ASSERT_GT(std::abs(after.back().vanes - before.vanes), 0.05) << what;
        // The command sampled at the end of each sample, taken as held through it:
        // the vanes of a first-order lag, to within what a command moving inside a
        // sample leaves open.
        double lagged = before.vanes, held = 0.0, worst = 0.0;
        for (const Sample& s : after) {
            held = s.command;
            lagged += (held - lagged) * -std::expm1(-kStep / tau);
            worst = std::max(worst, std::abs(s.vanes - lagged));
        }
        EXPECT_LT(worst, 0.02) << what;
        // The command goes to its shut end and stays there while the rotor spools.
        const double end = after.front().command;
        ASSERT_TRUE(end == 0.0 || end == 1.0) << what << ": " << end;
        std::size_t i = 0;
        while (i < after.size() && after[i].command == end &&
               std::abs(after[i].vanes - before.vanes) < (1.0 - std::exp(-1.0)) * std::abs(end - before.vanes)) {
            ++i;
        }
        ASSERT_LT(i, after.size()) << what;
        // At 1 s the rotor spools faster than the vanes move, and the command leaves
        // its limit first: the comparison above covers that.
        if (after[i].command != end) continue;
        EXPECT_NEAR(static_cast<double>(i + 1) * kStep, tau, 0.3 * tau) << what;
    }
}

// The pull of an engine whose vanes open fully over part of the band: its
// figures do not hang on the step its turbocharger is integrated with (the
// sample, 2.5 ms and 1.25 ms here, below the rotor's own sub-step).
TEST(VariableGeometry, PullFiguresDoNotHangOnTheIntegrationStep) {
    EngineConfig engine = vanes(0.9);
    engine.set("forced_induction.turbo.vgt_actuator_time_constant", 0.6);
    engine.set("ecu.boost.overboost_cut_kPa", 300.0);
    engine.set("ecu.boost.overboost_resume_kPa", 280.0);
    std::vector<DynoResults> pulls;
    for (const float hz : {400.0f, 800.0f}) {
        velmok::app::SimulationSetup setup;
        setup.takeAirFrom(engine);
        setup.startRpm = 2000.0f;
        setup.endRpm = 5000.0f;
        setup.samplingRateHz = hz;
        auto results = std::make_shared<DynoResults>();
        auto progress = std::make_shared<SimulationProgress>();
        progress->running = true;
        runSimulationWorker(results, engine, setup.buildDynoConfig(), {}, {}, progress, kTurbo.parent_path());
        ASSERT_FALSE(progress->hasError) << progress->errorMessage;
        pulls.push_back(*results);
    }
    EXPECT_NEAR(pulls[1].peakPower_W, pulls[0].peakPower_W, 0.005 * pulls[0].peakPower_W);
    EXPECT_NEAR(pulls[1].peakTorque_Nm, pulls[0].peakTorque_Nm, 0.005 * pulls[0].peakTorque_Nm);
}

// The target and the cut are on one scale: a target of 135 kPa under a cut of
// 140 kPa never cuts, whatever the air.
TEST(EcuBoostScale, ATargetBelowTheCutNeverCutsAtAnyAir) {
    EngineConfig engine = load(kTurbo);
    engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({60.0, 135.0, 135.0, 135.0, 135.0}));
    engine.set("ecu.boost.max_boost_kPa", 150.0);
    constexpr double kStart = 2500.0, kEnd = 5000.0;
    for (const double air : {90.0, 101.325, 110.0}) {
        for (const Kind test : {Kind::Static, Kind::Brake, Kind::Pull}) {
            const std::string what = std::string(name(test)) + " at " + std::to_string(air) + " kPa";
            const DynoResults r = run(engine, test, kStart, kEnd, air);
            EXPECT_TRUE(startingWith(r, "Overboost cut").empty()) << what;
            expectReachesEnd(r, kEnd, what);
        }
    }
}

// A boost target above the overboost cut: the static boost is the steady match
// of each speed, so the cut holds there; in the pull and the brake sweep the
// turbine loses the fuel's energy during the cut, the boost falls, the fuel
// returns, and the run surges on to its end. Every static cut point and every
// pull sample of a cut motors the engine.
TEST(FuelCut, PullAndSweepSurgeThroughAnOverboostCutAndEveryCutPointMotors) {
    EngineConfig engine = load(kTurbo);
    engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({60.0, 150.0, 160.0, 150.0, 140.0}));
    engine.set("ecu.boost.max_boost_kPa", 170.0);
    const DynoResults pulled = run(engine, Kind::Pull, 1000.0, 7000.0);
    expectReachesEnd(pulled, 7000.0, "pull");
    EXPECT_EQ(startingWith(pulled, "Overboost cut").size(), 1u);
    const DynoResults swept = run(engine, Kind::Brake, 2500.0, 4000.0);
    expectReachesEnd(swept, 4000.0, "brake");
    const auto sweptCuts = startingWith(swept, "Overboost cut");
    ASSERT_EQ(sweptCuts.size(), 1u);
    EXPECT_NE(sweptCuts.front().find("the average of a surge through the cut, not a steady point"), std::string::npos)
        << sweptCuts.front();
    const DynoResults still = run(engine, Kind::Static, 2500.0, 4000.0);
    int cut = 0;
    for (const DynoResults* r : {&pulled, &still}) {
        for (const DynoDataPoint& p : r->dataPoints) {
            if (p.torque_Nm > 0.0) continue;
            EXPECT_LT(p.torque_Nm, 0.0) << p.rpm;
            ++cut;
        }
    }
    EXPECT_GT(cut, 10);
}

EngineConfig cutAt100kPa() {
    EngineConfig engine = load(kTurbo);
    engine.set("ecu.boost.overboost_cut_kPa", 100.0);
    engine.set("ecu.boost.overboost_resume_kPa", 85.0);
    return engine;
}

// An overboost cut at 100 kPa under a target of up to 110 kPa: the pull surges
// through the cut while the target stands above it (to about 5500 rpm). The
// spool-up after each cut is no offset of the gate for the controller to work off:
// once the target has fallen below the cut, the pull holds it and makes the
// steady torque of each speed, with no cut left.
TEST(FuelCut, BoostHoldsItsTargetOnceThePullLeavesAnOverboostCutBehind) {
    const EngineConfig engine = cutAt100kPa();
    const DynoResults pulled = run(engine, Kind::Pull, 1000.0, 7000.0);
    expectReachesEnd(pulled, 7000.0, "pull");
    const auto cuts = startingWith(pulled, "Overboost cut");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_LT(spanOf(cuts.front()).second, 5600.0) << cuts.front();

    const std::vector<BoostSample> samples = boostOf(engine, Kind::Pull, 1000.0, 7000.0);
    velmok::app::SimulationSetup setup;
    setup.takeAirFrom(engine);
    EngineConfig aired = engine;
    applyRunAmbient(aired, setup.buildDynoConfig());
    DynoEngineAdapter steady(aired, true, kTurbo.parent_path());
    int judged = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const BoostSample& s = samples[i];
        if (s.rpm < 6200.0) continue;
        EXPECT_NEAR(s.boost_Pa, s.target_Pa, 3000.0) << "at " << s.rpm << " rpm";
        if (i % 5 != 0) continue;
        const double settled = steady.getSettledTorqueAtRPM(s.rpm, 1.0);
        EXPECT_NEAR(s.torque_Nm, settled, 0.005 * settled) << "at " << s.rpm << " rpm";
        ++judged;
    }
    EXPECT_GT(judged, 5);
}

// Under the same cut the brake sweep surges through the span where the target
// stands above the cut and runs on to its end, where it makes the static power.
TEST(FuelCut, BrakeSweepRunsOnThroughAnOverboostCutToTheStaticPeak) {
    const EngineConfig engine = cutAt100kPa();
    const DynoResults swept = run(engine, Kind::Brake, 1000.0, 7000.0);
    expectReachesEnd(swept, 7000.0, "brake");
    const DynoResults still = run(engine, Kind::Static, 1000.0, 7000.0);
    EXPECT_NEAR(swept.peakPower_W, still.peakPower_W, 0.01 * still.peakPower_W);
}

// Started where the boost stands above the cut, a test either reports peaks
// inside the band it was asked for or fails as a run without a figure does;
// the points a run records below its start are no part of its peaks.
TEST(FuelCut, ARunStartedInsideTheCutReportsPeaksOnlyInsideItsBand) {
    const EngineConfig engine = cutAt100kPa();
    constexpr double kStart = 4000.0, kEnd = 4500.0;
    for (const Kind test : {Kind::Static, Kind::Brake, Kind::Pull}) {
        bool failed = false;
        const DynoResults r = run(engine, test, kStart, kEnd, 0.0, &failed);
        if (failed) continue;
        for (const double at : {r.peakPowerRPM, r.peakTorqueRPM, r.peakCorrectedPowerRPM, r.peakCorrectedTorqueRPM}) {
            EXPECT_GE(at, kStart) << name(test);
            EXPECT_LE(at, kEnd) << name(test);
        }
        EXPECT_GT(r.peakPower_W, 0.0) << name(test);
    }
}

// A hard cut at 7600 rpm, resuming at 7400: the motoring engine slows toward
// the resume speed and surges between the two; the run ends 2 s after its last
// new speed high (by 1 rpm), naming the rev limiter.
TEST(FuelCut, RevLimiterSurgeEndsTwoSecondsAfterTheLastNewHigh) {
    EngineConfig engine = load(kK20a);
    engine.set("ecu.rev_limiter.hard_cut_rpm", 7600.0);
    for (const Kind test : {Kind::Pull, Kind::Brake}) {
        const DynoResults r = run(engine, test, 6500.0, 8400.0);
        ASSERT_GT(r.dataPoints.size(), 2u) << name(test);
        ASSERT_FALSE(r.warnings.empty()) << name(test);
        EXPECT_NE(r.warnings.front().find("fuel cut by the ECU's rev limiter"), std::string::npos)
            << name(test) << ": " << r.warnings.front();
        const auto& points = r.dataPoints;
        double top = 0.0;
        for (const DynoDataPoint& p : points) top = std::max(top, p.rpm);
        EXPECT_GE(top, 7600.0) << name(test);
        EXPECT_LT(top, 7650.0) << name(test);
        const auto firstCut =
            std::find_if(points.begin(), points.end(), [](const DynoDataPoint& p) { return p.torque_Nm <= 0.0; });
        ASSERT_NE(firstCut, points.end()) << name(test);
        double lowest = firstCut->rpm;
        for (auto p = firstCut; p != points.end(); ++p) {
            lowest = std::min(lowest, p->rpm);
            if (p->torque_Nm <= 0.0) {
                EXPECT_LT(p->torque_Nm, 0.0) << name(test) << " at " << p->rpm;
            }
        }
        EXPECT_LT(lowest, 7450.0) << name(test);
        // No new high by 1 rpm over the run's last 2 s, and one just before them.
        const double dt = points[1].time_s - points[0].time_s;
        const double windowStart = points.back().time_s - 2.0 + 1.5 * dt;
        double before = 0.0, within = 0.0;
        for (const DynoDataPoint& p : points) {
            double& side = p.time_s < windowStart ? before : within;
            side = std::max(side, p.rpm);
        }
        EXPECT_LT(within, before + 1.0) << name(test);
        double lastWindow = 0.0;
        for (const DynoDataPoint& p : points) {
            if (p.time_s < windowStart - 3.0 * dt) lastWindow = std::max(lastWindow, p.rpm);
        }
        EXPECT_LT(lastWindow, before) << name(test) << ": the high that started the last 2 s";
    }
}

// A short band across the cut (8600 rpm, the redline raised above it): the
// sweep's target reaches the end long before the engine's surge stops setting
// new highs, so the sweep ends by the target rule; the engine stands below the
// target because the ECU cuts its fuel, and both tests say so.
TEST(FuelCut, AShortBandHeldByTheRevLimiterNamesIt) {
    EngineConfig engine = load(kK20a);
    engine.set("operating_limits.redline_rpm", 9000.0);
    for (const auto& [start, end] : {std::pair{8400.0, 8700.0}, std::pair{8550.0, 8650.0}}) {
        for (const Kind test : {Kind::Brake, Kind::Pull}) {
            const DynoResults r = run(engine, test, start, end);
            const std::string what = std::string(name(test)) + " " + std::to_string(start) + "-" + std::to_string(end);
            ASSERT_FALSE(r.warnings.empty()) << what;
            const std::string ended = test == Kind::Brake ? "Sweep ended at " : "Pull ended at ";
            EXPECT_EQ(r.warnings.front().rfind(ended, 0), 0u) << what << ": " << r.warnings.front();
            EXPECT_NE(r.warnings.front().find("(fuel cut by the ECU's rev limiter)"), std::string::npos)
                << what << ": " << r.warnings.front();
        }
    }
}

}  // namespace
