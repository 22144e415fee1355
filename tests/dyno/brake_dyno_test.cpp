#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dyno/brake_dyno.hpp"
#include "fixtures/dyno_run_fixtures.hpp"
#include "fixtures/test_engine_source.hpp"
#include "fixtures/thrown_message.hpp"

using velmok::dyno::BrakeDyno;
using velmok::dyno::DynoConfig;
using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::testing::brakeSweepConfig;
using velmok::testing::TestEngineSource;
using velmok::testing::thrownMessage;
using Outcome = velmok::testing::RecordedRun;

namespace {

Outcome sweep(const DynoConfig& c, const std::shared_ptr<TestEngineSource>& source, std::atomic<bool>* cancel = nullptr) {
    std::atomic<bool> localCancel{false};
    BrakeDyno dyno(c);
    dyno.setEngineSource(source);
    Outcome run;
    run.result = dyno.runSweepSimulation(c.startRPM, c.endRPM, run.progressRecorder(), run.pointRecorder(),
                                         cancel ? cancel : &localCancel);
    return run;
}

// Every warning on its own line, for a failure message that cannot read past an empty list.
std::string listed(const std::vector<std::string>& warnings) {
    std::string text = warnings.empty() ? "(no warning)" : "";
    for (const std::string& w : warnings) text += "\n  " + w;
    return text;
}

}  // namespace

// The absorber torque plus the inertia torque of the rotating parts is what the
// engine delivered: it must equal the source's torque at the speed the point is
// labelled with, which is the speed that torque was asked for.
TEST(BrakeDyno, RecordedTorqueIsTheEngineTorqueAtThePointsSpeed) {
    auto source = std::make_shared<TestEngineSource>();
    source->recordQueries = true;
    const Outcome run = sweep(brakeSweepConfig(), source);
    const auto& points = run.result.dataPoints;
    // 6000 rpm at 1 rpm per 10 ms sample, less or more the controller's lag at the end.
    ASSERT_NEAR(static_cast<double>(points.size()), 6000.0, 20.0);
    EXPECT_GT(points.back().rpm, 6995.0);
    ASSERT_EQ(source->torqueQueryRpm.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(points[i].rpm, source->torqueQueryRpm[i]) << "point " << i;
        const double engine = source->curveTorque(points[i].rpm);
        ASSERT_NEAR(points[i].torque_Nm, engine, 1e-9 * engine) << "point " << i;
        ASSERT_NEAR(points[i].power_W, points[i].torque_Nm * points[i].omega_rad_s, 1e-9 * points[i].power_W);
        ASSERT_NEAR(points[i].rpm, points[i].omega_rad_s * 30.0 / std::numbers::pi, 1e-9 * points[i].rpm);
        ASSERT_NEAR(points[i].time_s, 0.01 * static_cast<double>(i), 1e-9);
        // State that moves with time has been told the time simulated before each query.
        ASSERT_NEAR(source->torqueQueryTime[i], points[i].time_s, 1e-9) << "point " << i;
        ASSERT_EQ(points[i].correctedTorque_Nm, points[i].torque_Nm);
    }
    for (double throttle : source->torqueQueryThrottle) ASSERT_EQ(throttle, 1.0);
    ASSERT_EQ(run.delivered.size(), points.size());
    EXPECT_EQ(run.delivered.back().rpm, points.back().rpm);
    // The curve peaks at 200 N·m at 4500 rpm. Between 6000 rpm (190 N·m) and
    // 7500 rpm (150 N·m) ω·T is largest at 6562.5 rpm, 175 N·m: 120.26 kW. The
    // controller's speed ripple moves the recorded figures by a few tenths of a percent.
    EXPECT_NEAR(run.result.peakTorque_Nm, 200.0, 0.5);
    EXPECT_NEAR(run.result.peakTorqueRPM, 4500.0, 20.0);
    EXPECT_NEAR(run.result.peakPower_W, 6562.5 * 175.0 * std::numbers::pi / 30.0, 0.005 * 120264.0);
    EXPECT_NEAR(run.result.peakPowerRPM, 6562.5, 60.0);
}

// The target takes (end - start) / ramp seconds; the sweep runs on until the
// engine's speed comes within 1 rpm of the end, which it does well within 2 s.
TEST(BrakeDyno, SampleCountFollowsFromRampRateAndSamplingRate) {
    struct Case {
        double rate_Hz, ramp, start, end;
        std::size_t points;  // samples of the target's ramp
    };
    const Case cases[] = {
        {100, 100, 1000, 7000, 6000},  // 1 rpm per sample
        {50, 200, 1000, 3000, 500},    // 4 rpm per sample
        {1000, 250, 1000, 2000, 4000}, // 0.25 rpm per sample, one controller step each
        {64, 32, 2000, 2500, 1000},    // 0.5 rpm per sample, 16 controller steps each
    };

    for (const Case& k : cases) {
        DynoConfig c = brakeSweepConfig();
        c.samplingRate_Hz = k.rate_Hz;
        c.rampRate_RPMPerS = k.ramp;
        c.startRPM = k.start;
        c.endRPM = k.end;
        c.recordFromRPM = 0;
        auto source = std::make_shared<TestEngineSource>();
        const Outcome run = sweep(c, source);
        const auto& points = run.result.dataPoints;
        ASSERT_FALSE(points.empty());
        // The proportional term holds the engine ahead of the target by up to its
        // largest torque over kp · T_max (200 / 150 rpm), so it may get within 1 rpm
        // of the end that much before the target does.
        const double early = std::ceil((1.0 + 200.0 / 150.0) * k.rate_Hz / k.ramp);
        EXPECT_GE(static_cast<double>(points.size()) + early + 1.0, static_cast<double>(k.points))
            << k.rate_Hz << " Hz, " << k.ramp << " rpm/s";
        EXPECT_LE(points.size(), k.points + static_cast<std::size_t>(2.0 * k.rate_Hz)) << k.rate_Hz << " Hz";
        EXPECT_EQ(source->torqueCalls, static_cast<long long>(points.size()));
        for (const DynoDataPoint& p : points) ASSERT_LT(p.rpm, k.end - 1.0) << k.rate_Hz << " Hz";
        const DynoDataPoint& last = points.back();
        EXPECT_GE((last.omega_rad_s + last.alpha_rad_s2 / k.rate_Hz) * 30.0 / std::numbers::pi, k.end - 1.0)
            << k.rate_Hz << " Hz";
        EXPECT_TRUE(run.result.warnings.empty()) << k.rate_Hz << " Hz: " << listed(run.result.warnings);
        EXPECT_EQ(run.result.metadata.notes, "Controlled sweep " + std::to_string(int(k.start)) + "-" +
                                                 std::to_string(int(k.end)) + " RPM at " +
                                                 std::to_string(int(k.ramp)) + " RPM/s");
    }
}

// With the default gains the controller cannot hold the speed on the target
// exactly, but the error must stay small and never grow over the sweep.
TEST(BrakeDyno, TrackingErrorStaysBounded) {
    const DynoConfig c = brakeSweepConfig();
    const Outcome run = sweep(c, std::make_shared<TestEngineSource>());
    const double dt = 1.0 / c.samplingRate_Hz;
    double worst = 0.0;
    for (std::size_t i = 0; i < run.result.dataPoints.size(); ++i) {
        const DynoDataPoint& p = run.result.dataPoints[i];
        const double target = std::min(c.endRPM, c.startRPM + c.rampRate_RPMPerS * dt * double(i + 1));
        const double rpmEnd = (p.omega_rad_s + p.alpha_rad_s2 * dt) * 30.0 / std::numbers::pi;
        worst = std::max(worst, std::abs(rpmEnd - target));
    }
    EXPECT_LT(worst, 25.0);
}

TEST(BrakeDyno, StopsAtTheEnginesMaximumSpeed) {
    auto source = std::make_shared<TestEngineSource>(TestEngineSource::defaultCurve(), 5000.0);
    source->recordQueries = true;
    const Outcome run = sweep(brakeSweepConfig(), source);
    ASSERT_FALSE(source->torqueQueryRpm.empty());
    for (double rpm : source->torqueQueryRpm) EXPECT_LT(rpm, 5000.0);
    const DynoDataPoint& last = run.result.dataPoints.back();
    EXPECT_GE((last.omega_rad_s + 0.01 * last.alpha_rad_s2) * 30.0 / std::numbers::pi, 5000.0);
    EXPECT_LT(run.result.dataPoints.size(), 6000u);

    // A redline below the start speed: no sample at all.
    auto low = std::make_shared<TestEngineSource>(TestEngineSource::defaultCurve(), 900.0);
    EXPECT_TRUE(sweep(brakeSweepConfig(), low).result.dataPoints.empty());
    EXPECT_EQ(low->torqueCalls, 0);
}

// An engine that cannot follow the target ends the sweep by the pull's rule:
// no rise of 1 rpm in 2 s of simulated time. It says where, keeps its points
// and records no more than those 2 s at the speed where it stood. Lagging
// the target while still rising is no reason to end.
TEST(BrakeDyno, SweepThatStopsRisingEndsWithAWarning) {
    const DynoConfig c = brakeSweepConfig();  // 1000 -> 7000 rpm at 100 rpm/s, 100 Hz
    auto cut = std::make_shared<TestEngineSource>();
    cut->fuelCutRpm = 5000;
    const Outcome run = sweep(c, cut);
    const DynoResults& r = run.result;
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front().rfind("Sweep ended at 50", 0), 0u) << r.warnings.front();
    EXPECT_NE(r.warnings.front().find("before reaching 7000 RPM: engine speed stopped rising for 2 s"),
              std::string::npos)
        << r.warnings.front();
    std::size_t parked = 0;
    for (const DynoDataPoint& p : r.dataPoints) parked += p.rpm >= 4999.0;
    EXPECT_LE(parked, static_cast<std::size_t>(c.samplingRate_Hz * 2.0) + 10);
    EXPECT_NEAR(r.peakTorqueRPM, 4500, 50);
    EXPECT_EQ(run.reports.back().second, "Controlled sweep complete");

    // 2 N·m lifts the 0.5 kg·m² by about 38 rpm/s against the target's 100: it
    // lags further and further but rises, so the sweep runs on until 2 s after
    // the target reached its end, and then says where its data end (about
    // 1000 + 38.2 · 62 rpm).
    auto weak = std::make_shared<TestEngineSource>(std::vector<TestEngineSource::CurvePoint>{{0, 2.0}, {9000, 2.0}});
    const DynoResults slow = sweep(c, weak).result;
    EXPECT_EQ(slow.dataPoints.size(), 6200u);
    ASSERT_EQ(slow.warnings.size(), 1u);
    EXPECT_TRUE(std::regex_match(slow.warnings.front(),
                                 std::regex("Sweep ended at 33[67][0-9] RPM before reaching 7000 RPM: engine speed "
                                            "still 3[67][0-9][0-9] rpm below the target 2 s after the target "
                                            "reached the end speed")))
        << slow.warnings.front();

    // A target rising 0.3 rpm/s, slower than the stall rule's 1 rpm in 2 s: the
    // absorber holds the engine on it, and speed held by a braking absorber is no
    // stall, ahead of the target or behind it.
    DynoConfig creep = brakeSweepConfig();
    creep.rampRate_RPMPerS = 0.3;
    creep.startRPM = 3000.0;
    creep.endRPM = 3003.0;
    creep.recordFromRPM = 2500.0;
    const DynoResults held = sweep(creep, std::make_shared<TestEngineSource>()).result;
    EXPECT_TRUE(held.warnings.empty()) << listed(held.warnings);
    ASSERT_FALSE(held.dataPoints.empty());
    const DynoDataPoint& top = held.dataPoints.back();
    EXPECT_GE((top.omega_rad_s + 0.01 * top.alpha_rad_s2) * 30.0 / std::numbers::pi, 3002.0);

    // Nothing positive to show: the sweep fails as the pull does.
    auto dead = std::make_shared<TestEngineSource>(std::vector<TestEngineSource::CurvePoint>{{0, 0.0}, {9000, 0.0}});
    const std::string m = thrownMessage([&] { sweep(c, dead); });
    EXPECT_EQ(m.rfind("BrakeDyno: sweep stopped at 1000 RPM before reaching 7000 RPM with no usable data point: ", 0),
              0u)
        << m;
    EXPECT_LT(dead->torqueCalls, 300);
}

// A source whose fuel is cut for its first queries, as an overboost cut at the
// sweep's start speed does: it motors down below the start, where the sweep still
// records (500 rpm down), then climbs back through the band. Its torque below the
// start is the larger; those points lead in to the band and are no peak of it.
class CutAtTheStartSource : public TestEngineSource {
public:
    CutAtTheStartSource()
        : TestEngineSource({{0, 300.0}, {3500, 300.0}, {4000, 100.0}, {9000, 100.0}}) {}
    double getTorqueAtRPM(double rpm, double throttle) override {
        if (torqueCalls < 20) {
            ++torqueCalls;
            return -100.0;
        }
        return TestEngineSource::getTorqueAtRPM(rpm, throttle);
    }
};

TEST(BrakeDyno, PeaksComeFromTheSweepsOwnBand) {
    DynoConfig c = brakeSweepConfig();
    c.startRPM = 4000.0;
    c.endRPM = 4500.0;
    c.recordFromRPM = 3500.0;
    const DynoResults r = sweep(c, std::make_shared<CutAtTheStartSource>()).result;
    double lowest = c.startRPM;
    for (const DynoDataPoint& p : r.dataPoints) lowest = std::min(lowest, p.rpm);
    ASSERT_LT(lowest, 3800.0) << "the engine never fell below the start";
    EXPECT_GT(r.dataPoints.back().rpm, 4490.0);
    for (const double at : {r.peakPowerRPM, r.peakTorqueRPM, r.peakCorrectedPowerRPM, r.peakCorrectedTorqueRPM}) {
        EXPECT_GE(at, c.startRPM);
    }
    EXPECT_NEAR(r.peakTorque_Nm, 100.0, 1.0);
}

// An engine whose torque exceeds the absorber's runs ahead of the target until
// its torque falls to the absorber's limit, and stands there until the target
// catches up: that is no stall. The warning names where the absorber was at its
// limit; every point is still the engine's torque at its own speed.
TEST(BrakeDyno, EngineThatOutPullsTheAbsorberRunsOnAndIsNamed) {
    using Curve = std::vector<TestEngineSource::CurvePoint>;
    struct Case {
        const char* name;
        Curve curve;
        const char* warning;
    };
    const Case cases[] = {
        // 1000 N·m at 1566.7 rpm: the target needs 5.7 s to get there.
        {"above the limit below 1567 rpm", Curve{{0, 1200}, {1500, 1200}, {1600, 900}, {9000, 900}},
         "Absorber at its 1000 N·m limit from 10[0-9][0-9] to 156[6-7] rpm: the engine ran ahead of the target"},
        // Above the limit for 50 s of target: a controller integrating all that time
        // winds to its clamp and keeps braking long after the target has passed the
        // engine, which then ends short of the end speed.
        {"above the limit below 6200 rpm", Curve{{0, 1200}, {6000, 1200}, {6300, 900}, {9000, 900}},
         "Absorber at its 1000 N·m limit from 10[0-9][0-9] to 6(1[89][0-9]|200) rpm: the engine ran ahead of the target"},
        // Never below the limit: an uncontrolled run to the end.
        {"above the limit everywhere", Curve{{0, 2179}, {9000, 2179}},
         "Absorber at its 1000 N·m limit from 1[0-9]{3} to 6[89][0-9]{2} rpm: the engine ran ahead of the target"},
    };
    for (const Case& k : cases) {
        auto source = std::make_shared<TestEngineSource>(k.curve, 7500.0);
        const DynoResults r = sweep(brakeSweepConfig(), source).result;
        ASSERT_FALSE(r.dataPoints.empty()) << k.name;
        const DynoDataPoint& last = r.dataPoints.back();
        EXPECT_GE((last.omega_rad_s + 0.01 * last.alpha_rad_s2) * 30.0 / std::numbers::pi, 6999.0) << k.name;
        ASSERT_EQ(r.warnings.size(), 1u) << k.name << ": " << listed(r.warnings);
        EXPECT_TRUE(std::regex_match(r.warnings.front(), std::regex(k.warning))) << k.name << ": " << listed(r.warnings);
        for (const DynoDataPoint& p : r.dataPoints) {
            ASSERT_NEAR(p.torque_Nm, source->curveTorque(p.rpm), 1e-9 * p.torque_Nm) << k.name << " at " << p.rpm;
        }
    }
}

TEST(BrakeDyno, ProgressRisesMonotonicallyToOneHundred) {
    const Outcome run = sweep(brakeSweepConfig(), std::make_shared<TestEngineSource>());
    ASSERT_GE(run.reports.size(), 60u);  // at least one report per 100 rpm
    double previous = 0.0;
    for (const auto& [pct, text] : run.reports) {
        EXPECT_GE(pct, previous) << text;
        EXPECT_LE(pct, 100.0);
        previous = pct;
    }
    for (std::size_t i = 0; i + 1 < run.reports.size(); ++i) {
        EXPECT_TRUE(std::regex_match(run.reports[i].second, std::regex("Sweeping: [0-9]+/7000 RPM")))
            << run.reports[i].second;
    }
    EXPECT_EQ(run.reports.back(), std::make_pair(100.0, std::string("Controlled sweep complete")));
}

TEST(BrakeDyno, EqualStartAndEndMakesNoPoints) {
    DynoConfig c = brakeSweepConfig();
    BrakeDyno dyno(c);
    dyno.setEngineSource(std::make_shared<TestEngineSource>());
    std::atomic<bool> cancel{false};
    std::vector<std::pair<double, std::string>> reports;
    const DynoResults r = dyno.runSweepSimulation(
        3000, 3000, [&](double pct, const std::string& t) { reports.emplace_back(pct, t); }, nullptr, &cancel);
    EXPECT_TRUE(r.dataPoints.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(100.0, std::string("Controlled sweep complete")));
    EXPECT_EQ(r.peakPower_W, 0.0);
    EXPECT_EQ(r.peakTorqueRPM, 0.0);
    // A start above the end must not ask for a negative amount of memory.
    EXPECT_TRUE(dyno.runSweepSimulation(5000, 3000, nullptr, nullptr, &cancel).dataPoints.empty());
}

// Knock of the engine reaches the sweep's warnings as it reaches the pull's: after the
// caveats, once per 100-rpm band, asked at the speed of the torque query just made.
TEST(BrakeDyno, KnockWarningsOncePerHundredRpmBand) {
    auto source = std::make_shared<TestEngineSource>();
    source->caveats = {"caveat"};
    source->recordQueries = true;
    std::vector<double> knockRpm;
    source->knock = [&](double rpm, double) {
        knockRpm.push_back(rpm);
        return rpm >= 3000 && rpm < 3300 ? 0.9 : 0.1;
    };
    const DynoResults r = sweep(brakeSweepConfig(), source).result;
    ASSERT_EQ(r.warnings.size(), 4u);
    EXPECT_EQ(r.warnings[0], "caveat");
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(r.warnings[i].rfind("Knock risk at 3" + std::to_string(i - 1), 0), 0u) << r.warnings[i];
        EXPECT_NE(r.warnings[i].find("(P=0.90)"), std::string::npos) << r.warnings[i];
    }
    ASSERT_EQ(knockRpm.size(), r.dataPoints.size());
    for (double rpm : knockRpm) {
        EXPECT_NE(std::find(source->torqueQueryRpm.begin(), source->torqueQueryRpm.end(), rpm),
                  source->torqueQueryRpm.end());
    }
}

TEST(BrakeDyno, ResultCarriesMetadataCaveatsAndAmbient) {
    DynoConfig c = brakeSweepConfig();
    c.setEnvironment(95000, 303, 0.4);
    auto source = std::make_shared<TestEngineSource>();
    source->caveats = {"first caveat", "second caveat"};
    const Outcome run = sweep(c, source);
    const DynoResults& r = run.result;
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"first caveat", "second caveat"}));
    EXPECT_EQ(r.metadata.testName, "Brake Dyno - Controlled Sweep");
    EXPECT_EQ(r.metadata.testDate, "N/A");
    EXPECT_EQ(r.metadata.testTime, "N/A");
    EXPECT_EQ(r.metadata.operatorName, "VELMOK Simulator");
    EXPECT_EQ(r.metadata.engineDescription, "Engine via IEngineSource");
    EXPECT_EQ(r.metadata.notes, "Controlled sweep 1000-7000 RPM at 100 RPM/s");
    EXPECT_EQ(r.ambientPressure_Pa, 95000);
    EXPECT_EQ(r.ambientTemperature_K, 303);
    EXPECT_EQ(r.relativeHumidity, 0.4);
    EXPECT_EQ(r.correctionStandard, "None");
    EXPECT_EQ(r.correctionFactor, 1.0);
}

TEST(BrakeDyno, CorrectionScalesTheCorrectedColumnsAndPeaks) {
    DynoConfig c = brakeSweepConfig();
    c.setEnvironment(97000, 303, 0.0);
    c.setCorrectionStandard("ISO");
    const Outcome run = sweep(c, std::make_shared<TestEngineSource>());
    const DynoResults& r = run.result;
    const double expected = 1.035075361758518;  // (99/97)^1.2 · (303/298)^0.6
    EXPECT_NEAR(r.correctionFactor, expected, 1e-12);
    EXPECT_EQ(r.correctionStandard, "ISO 1585");
    for (const DynoDataPoint& p : r.dataPoints) {
        ASSERT_DOUBLE_EQ(p.correctedTorque_Nm, p.torque_Nm * r.correctionFactor);
        ASSERT_DOUBLE_EQ(p.correctedPower_W, p.power_W * r.correctionFactor);
    }
    EXPECT_DOUBLE_EQ(r.peakCorrectedTorque_Nm, r.peakTorque_Nm * expected);
    EXPECT_DOUBLE_EQ(r.peakCorrectedPower_W, r.peakPower_W * expected);
    EXPECT_EQ(r.peakCorrectedTorqueRPM, r.peakTorqueRPM);

    DynoConfig none = brakeSweepConfig();
    none.correctionStandard = "NONE";
    const DynoResults n = sweep(none, std::make_shared<TestEngineSource>()).result;
    EXPECT_EQ(n.correctionStandard, "NONE");
    EXPECT_EQ(n.correctionFactor, 1.0);
    EXPECT_EQ(n.peakCorrectedPower_W, n.peakPower_W);
}

TEST(BrakeDyno, ASecondSweepStartsFromAFreshController) {
    const DynoConfig c = brakeSweepConfig();
    BrakeDyno dyno(c);
    dyno.setEngineSource(std::make_shared<TestEngineSource>());
    std::atomic<bool> cancel{false};
    const DynoResults a = dyno.runSweepSimulation(1000, 3000, nullptr, nullptr, &cancel);
    const DynoResults b = dyno.runSweepSimulation(1000, 3000, nullptr, nullptr, &cancel);
    ASSERT_EQ(a.dataPoints.size(), b.dataPoints.size());
    for (std::size_t i = 0; i < a.dataPoints.size(); ++i) ASSERT_EQ(a.dataPoints[i].torque_Nm, b.dataPoints[i].torque_Nm);
}

TEST(BrakeDyno, RefusesBadSetUps) {
    DynoConfig noBrake;
    noBrake.setDrumProperties(velmok::dyno::DrumProperties(50, 0.2));
    EXPECT_EQ(thrownMessage([&] { BrakeDyno d(noBrake); }),
              "BrakeDyno: Brake dyno mode not enabled in configuration. Call config.setBrakeDynoEnabled(true) "
              "before creating BrakeDyno.");
    DynoConfig bad = brakeSweepConfig();
    bad.rampRate_RPMPerS = 0;
    EXPECT_EQ(thrownMessage([&] { BrakeDyno d(bad); }),
              "BrakeDyno: Invalid configuration: Brake dyno properties are invalid (check max torque, power, "
              "response time, bandwidth, ramp rate)");
    EXPECT_THROW(BrakeDyno{bad}, std::invalid_argument);

    BrakeDyno dyno(brakeSweepConfig());
    std::atomic<bool> cancel{false};
    EXPECT_EQ(thrownMessage([&] { dyno.runSweepSimulation(1000, 2000, nullptr, nullptr, &cancel); }),
              "BrakeDyno: No engine source set. Call setEngineSource() before running tests.");
    dyno.setEngineSource(std::make_shared<TestEngineSource>());
    EXPECT_THROW(dyno.runSweepSimulation(1000, 2000, nullptr, nullptr, nullptr), std::invalid_argument);
}

TEST(BrakeDyno, CancellationAndSourceErrorsEndTheSweep) {
    auto source = std::make_shared<TestEngineSource>();
    std::atomic<bool> cancel{false};
    source->onTorqueQuery = [&](long long n) {
        if (n == 250) cancel = true;
    };
    std::size_t delivered = 0;
    BrakeDyno dyno(brakeSweepConfig());
    dyno.setEngineSource(source);
    EXPECT_EQ(thrownMessage([&] {
                  dyno.runSweepSimulation(1000, 7000, nullptr, [&](const DynoDataPoint&) { ++delivered; }, &cancel);
              }),
              "Simulation cancelled by user");
    EXPECT_EQ(delivered, 250u);  // the sample in progress finishes, the next one throws
    EXPECT_EQ(source->torqueCalls, 250);

    auto failing = std::make_shared<TestEngineSource>();
    failing->onTorqueQuery = [](long long n) {
        if (n == 3) throw std::domain_error("engine model failed");
    };
    cancel = false;
    dyno.setEngineSource(failing);
    EXPECT_THROW(dyno.runSweepSimulation(1000, 7000, nullptr, nullptr, &cancel), std::domain_error);
}
