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

// One test over a band, in the engine's own air (or at `pressure_kPa`), as the program runs it.
DynoResults run(const EngineConfig& engine, Kind test, double start, double end, double pressure_kPa = 0.0) {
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
    EXPECT_FALSE(progress->hasError) << name(test) << ": " << progress->errorMessage;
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
    double rpm, boost_Pa, target_Pa;
};

class RecordingSource : public IEngineSource, public ITransientControl {
public:
    explicit RecordingSource(std::shared_ptr<DynoEngineAdapter> a) : a_(std::move(a)) {}
    double getTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getTorqueAtRPM(rpm, throttle);
        samples.push_back({rpm, a_->lastIntakePressure() - kStandardAtmosphere_Pa,
                           ecuBoostTarget(*a_->ecuState(), rpm).value_or(0.0)});
        return torque;
    }
    double getSettledTorqueAtRPM(double rpm, double throttle) override {
        const double torque = a_->getSettledTorqueAtRPM(rpm, throttle);
        samples.push_back({rpm, a_->lastIntakePressure() - kStandardAtmosphere_Pa,
                           ecuBoostTarget(*a_->ecuState(), rpm).value_or(0.0)});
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
        for (const BoostSample& s : boostOf(engine, test, kStart, kEnd)) {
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

// A boost target above the overboost cut: the static and brake boost is the
// steady match of each speed, so the cut holds there; in the pull the turbine
// loses the fuel's energy during the cut, the boost falls, the fuel returns,
// and the pull surges on to its end. Every cut point motors the engine.
TEST(FuelCut, PullSurgesThroughAnOverboostCutAndEveryCutPointMotors) {
    EngineConfig engine = load(kTurbo);
    engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({60.0, 150.0, 160.0, 150.0, 140.0}));
    engine.set("ecu.boost.max_boost_kPa", 170.0);
    const DynoResults pulled = run(engine, Kind::Pull, 1000.0, 7000.0);
    expectReachesEnd(pulled, 7000.0, "pull");
    EXPECT_EQ(startingWith(pulled, "Overboost cut").size(), 1u);
    const DynoResults swept = run(engine, Kind::Brake, 2500.0, 4000.0);
    ASSERT_FALSE(swept.warnings.empty());
    EXPECT_EQ(swept.warnings.front().rfind("Sweep ended at ", 0), 0u) << swept.warnings.front();
    EXPECT_NE(swept.warnings.front().find("overboost cut"), std::string::npos) << swept.warnings.front();
    const DynoResults still = run(engine, Kind::Static, 2500.0, 4000.0);
    int cut = 0;
    for (const DynoResults* r : {&pulled, &swept, &still}) {
        for (const DynoDataPoint& p : r->dataPoints) {
            if (p.torque_Nm > 0.0) continue;
            EXPECT_LT(p.torque_Nm, 0.0) << p.rpm;
            ++cut;
        }
    }
    EXPECT_GT(cut, 10);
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

}  // namespace
