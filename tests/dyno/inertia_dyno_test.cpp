#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dyno/inertia_dyno.hpp"
#include "fixtures/dyno_run_fixtures.hpp"
#include "fixtures/test_engine_source.hpp"
#include "fixtures/thrown_message.hpp"

using velmok::dyno::DrumProperties;
using velmok::dyno::DynoConfig;
using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::dyno::InertiaDyno;
using velmok::dyno::SimulationMode;
using velmok::testing::inertiaPullConfig;
using velmok::testing::TestEngineSource;
using velmok::testing::thrownMessage;
using Outcome = velmok::testing::RecordedRun;

namespace {

constexpr double kPi = std::numbers::pi;


DynoConfig staticConfig(double start = 1000, double end = 7000) {
    DynoConfig c = inertiaPullConfig();
    c.simulationMode = SimulationMode::STATIC;
    c.startRPM = start;
    c.endRPM = end;
    return c;
}

Outcome pull(const DynoConfig& c, const std::shared_ptr<TestEngineSource>& source,
         const InertiaDyno::ThrottleProfile& profile = nullptr) {
    std::atomic<bool> cancel{false};
    InertiaDyno dyno(c);
    dyno.setEngineSource(source);
    Outcome run;
    const auto onProgress = run.progressRecorder();
    const auto onPoint = run.pointRecorder();
    run.result = profile ? dyno.runTimeBasedSimulation(profile, onProgress, onPoint, &cancel)
                         : dyno.runPull(onProgress, onPoint, &cancel);
    return run;
}

}  // namespace

// Energy conservation: the drum's kinetic-energy gain equals the work the net
// torque did over each sample at the sample's mean speed, and every point's power
// is its torque times the speed it is labelled with (the sample's start).
TEST(InertiaDyno, DrumEnergyGainEqualsWorkDone) {
    const DynoConfig c = inertiaPullConfig();
    const Outcome run = pull(c, std::make_shared<TestEngineSource>());
    const auto& points = run.result.dataPoints;
    ASSERT_GT(points.size(), 50u);
    const double dt = 1.0 / c.samplingRate_Hz;
    double work = 0.0;
    for (const DynoDataPoint& p : points) {
        work += p.torque_Nm * (p.omega_rad_s + 0.5 * p.alpha_rad_s2 * dt) * dt;
        ASSERT_NEAR(p.power_W, p.torque_Nm * p.omega_rad_s, 1e-9 * std::abs(p.power_W));
        ASSERT_NEAR(p.rpm, p.omega_rad_s * 30.0 / kPi, 1e-9 * p.rpm);
    }
    const double J = c.drum.inertia;
    const double w0 = c.startRPM * kPi / 30.0;
    const double w1 = points.back().omega_rad_s + points.back().alpha_rad_s2 * dt;
    EXPECT_EQ(points.front().rpm, c.startRPM);
    EXPECT_LT(points.back().rpm, c.endRPM);
    EXPECT_NEAR(work, 0.5 * J * (w1 * w1 - w0 * w0), 1e-9 * work);
    EXPECT_GE(w1 * 30.0 / kPi, c.endRPM);
    EXPECT_EQ(run.delivered.size(), points.size());
}

// A constant net torque T on a drum of inertia J covers Δω in J·Δω/T seconds.
TEST(InertiaDyno, ConstantTorquePullTakesTheTimeNewtonGives) {
    DynoConfig c = inertiaPullConfig(2000.0, 0.5);  // J = 250 kg·m²
    c.startRPM = 2000;
    c.endRPM = 3000;
    c.recordFromRPM = 0;
    auto source = std::make_shared<TestEngineSource>(std::vector<TestEngineSource::CurvePoint>{{0, 300}, {9000, 300}});
    const Outcome run = pull(c, source);
    const double expected_s = 250.0 * (1000.0 * kPi / 30.0) / 300.0;  // ≈ 87.27 s
    const double dt = 0.01;
    EXPECT_NEAR(run.result.dataPoints.back().time_s + dt, expected_s, dt);
    for (const DynoDataPoint& p : run.result.dataPoints) ASSERT_NEAR(p.torque_Nm, 300.0, 1e-9);
    EXPECT_NEAR(run.result.peakTorque_Nm, 300.0, 1e-9);
}

// The drum sees the engine torque less the parasitic losses; all three
// coefficients at zero leave the engine torque unchanged.
TEST(InertiaDyno, RecordedTorqueIsEngineTorqueLessLosses) {
    struct Case {
        double constant, viscous, aero;
    };
    const Case cases[] = {{0, 0, 0}, {15, 0, 0}, {0, 0.05, 0}, {0, 0, 1e-4}, {5, 0.02, 5e-5}};
    for (const Case& k : cases) {
        DynoConfig c = inertiaPullConfig();
        c.constantLoss_Nm = k.constant;
        c.viscousLoss_NmPerRadPerS = k.viscous;
        c.aeroLoss_NmPerRadPerS2 = k.aero;
        auto source = std::make_shared<TestEngineSource>();
        source->recordQueries = true;
        const Outcome run = pull(c, source);
        const auto& points = run.result.dataPoints;
        ASSERT_EQ(points.size(), source->torqueQueryRpm.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double rpm = source->torqueQueryRpm[i];
            const double w = rpm * kPi / 30.0;
            const double expected = source->curveTorque(rpm) - (k.constant + k.viscous * w + k.aero * w * w);
            ASSERT_NEAR(points[i].torque_Nm, expected, 1e-9 * std::abs(expected)) << k.constant << " " << k.viscous;
            // State that moves with time has been told the time simulated before each query.
            ASSERT_NEAR(source->torqueQueryTime[i], points[i].time_s, 1e-9) << i;
        }
    }
}

TEST(InertiaDyno, ProgressRisesMonotonicallyToOneHundred) {
    DynoConfig c = inertiaPullConfig(2000.0, 0.3);  // slow enough for many reports
    const Outcome run = pull(c, std::make_shared<TestEngineSource>());
    ASSERT_GE(run.reports.size(), 60u);
    double previous = 0.0;
    for (const auto& [pct, text] : run.reports) {
        EXPECT_GE(pct, previous) << text;
        EXPECT_LE(pct, 100.0);
        previous = pct;
    }
    EXPECT_EQ(run.reports.front(), std::make_pair(0.0, std::string("Simulating RPM 1000/7000")));
    EXPECT_EQ(run.reports.back(), std::make_pair(100.0, std::string("Simulation complete")));
}

TEST(InertiaDyno, ResultMetadataCaveatsAndCorrection) {
    DynoConfig c = inertiaPullConfig();
    c.setEnvironment(98000, 303, 0.0);
    c.setCorrectionStandard("DIN 70020");
    auto source = std::make_shared<TestEngineSource>();
    source->caveats = {"caveat A", "caveat B"};
    const DynoResults r = pull(c, source).result;
    EXPECT_EQ(r.metadata.testName, "Time-Based Dyno Pull");
    EXPECT_EQ(r.metadata.notes, "");
    ASSERT_GE(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "caveat A");
    EXPECT_EQ(r.warnings[1], "caveat B");
    EXPECT_EQ(r.correctionStandard, "DIN 70020");
    EXPECT_NEAR(r.correctionFactor, 1.0511649557647609, 1e-12);  // (1013/980) · √(303/293)
    EXPECT_DOUBLE_EQ(r.peakCorrectedPower_W, r.peakPower_W * r.correctionFactor);
    EXPECT_EQ(r.ambientPressure_Pa, 98000);
}

TEST(InertiaDyno, KnockWarningsOncePerHundredRpmBand) {
    EXPECT_EQ(velmok::dyno::detail::formatKnockWarning(5449.5, 0.856), "Knock risk at 5450 RPM (P=0.86)");
    DynoConfig c = inertiaPullConfig(2000.0, 0.3);  // J = 90: a few rpm per sample
    c.endRPM = 4000;
    auto source = std::make_shared<TestEngineSource>();
    source->knock = [](double rpm, double) { return rpm >= 3000 && rpm < 3300 ? 0.9 : 0.1; };
    const DynoResults r = pull(c, source).result;
    ASSERT_EQ(r.warnings.size(), 3u);
    EXPECT_EQ(r.warnings[0].rfind("Knock risk at 30", 0), 0u) << r.warnings[0];
    EXPECT_EQ(r.warnings[1].rfind("Knock risk at 31", 0), 0u) << r.warnings[1];
    EXPECT_EQ(r.warnings[2].rfind("Knock risk at 32", 0), 0u) << r.warnings[2];
    EXPECT_NE(r.warnings[0].find("(P=0.90)"), std::string::npos);

    // Samples below the record-from speed are neither recorded nor tested for knock.
    c.recordFromRPM = 3150;
    auto late = std::make_shared<TestEngineSource>();
    late->knock = source->knock;
    const DynoResults lr = pull(c, late).result;
    EXPECT_EQ(late->knockCalls, static_cast<long long>(lr.dataPoints.size()));
    ASSERT_EQ(lr.warnings.size(), 2u);
    EXPECT_EQ(lr.warnings[0].rfind("Knock risk at 31", 0), 0u) << lr.warnings[0];
    EXPECT_EQ(lr.warnings[1].rfind("Knock risk at 32", 0), 0u) << lr.warnings[1];
}

TEST(InertiaDyno, TransientModeLastsExactlyOnePull) {
    const DynoConfig c = inertiaPullConfig();
    auto source = std::make_shared<TestEngineSource>();
    double stepDuringPull = 0.0;
    source->onTorqueQuery = [&](long long) { stepDuringPull = source->transientMode ? source->transientStep : -1; };
    pull(c, source);
    EXPECT_EQ(stepDuringPull, 0.01);
    EXPECT_FALSE(source->transientMode);
    EXPECT_EQ(source->transientStep, 0.001);
    EXPECT_EQ(source->transientBegins, 1);
    EXPECT_EQ(source->transientEnds, 1);

    // Also without a single sample (the engine's redline is below the start).
    auto low = std::make_shared<TestEngineSource>(TestEngineSource::defaultCurve(), 900.0);
    const Outcome run = pull(c, low);
    EXPECT_TRUE(run.result.dataPoints.empty());
    EXPECT_EQ(low->transientEnds, 1);
    EXPECT_FALSE(low->transientMode);
    EXPECT_EQ(run.reports.back(), std::make_pair(100.0, std::string("Simulation complete")));

    // The static calculation answers in steady state.
    auto steady = std::make_shared<TestEngineSource>();
    pull(staticConfig(), steady);
    EXPECT_EQ(steady->transientBegins, 0);
}

TEST(InertiaDyno, ThrottleProfileIsClampedToZeroToOne) {
    DynoConfig c = inertiaPullConfig();
    auto source = std::make_shared<TestEngineSource>();
    source->recordQueries = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, double>> profile = {{2.0, 1.0}, {nan, 1.0}, {-0.5, 0.0}, {0.5, 0.5}};
    pull(c, source, [&](double t) {
        const auto i = static_cast<std::size_t>(std::llround(t / 0.01));
        return i < profile.size() ? profile[i].first : 1.0;
    });
    ASSERT_GE(source->torqueQueryThrottle.size(), profile.size());
    for (std::size_t i = 0; i < profile.size(); ++i) EXPECT_EQ(source->torqueQueryThrottle[i], profile[i].second) << i;
}

// A rev-limiter cut below the end speed: the speed stops rising, the pull ends
// by itself and says why, keeping the points it made.
TEST(InertiaDyno, PullBelowItsEndSpeedEndsWithAWarning) {
    DynoConfig c = inertiaPullConfig();
    auto source = std::make_shared<TestEngineSource>();
    source->fuelCutRpm = 5000;
    const Outcome run = pull(c, source);
    const DynoResults& r = run.result;
    ASSERT_FALSE(r.dataPoints.empty());
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front().rfind("Pull ended at 50", 0), 0u) << r.warnings.front();
    EXPECT_NE(r.warnings.front().find("before reaching 7000 RPM"), std::string::npos);
    EXPECT_NEAR(r.peakTorqueRPM, 4500, 50);
    // The stall is noticed within the stall window of simulated time.
    const double timeAtCut = r.dataPoints.back().time_s;
    std::size_t pointsAfterCut = 0;
    for (const DynoDataPoint& p : r.dataPoints) pointsAfterCut += p.torque_Nm == 0.0;
    EXPECT_LE(pointsAfterCut * 0.01, InertiaDyno::kStallWindow_s + 0.011) << timeAtCut;
    EXPECT_EQ(run.reports.back().second, "Simulation complete");
}

// Losses at least as large as the engine torque: nothing usable is measured,
// so the run fails clearly instead of looping.
TEST(InertiaDyno, PullWithoutUsablePointFails) {
    struct Case {
        const char* name;
        double constantLoss;
        double recordFrom;
    };
    const Case cases[] = {{"losses above torque", 500.0, 500.0}, {"losses equal torque", 120.0, 500.0},
                          {"stall below record-from", 10000.0, 900.0}};
    for (const Case& k : cases) {
        DynoConfig c = inertiaPullConfig();
        c.constantLoss_Nm = k.constantLoss;
        c.recordFromRPM = k.recordFrom;
        auto source = std::make_shared<TestEngineSource>(std::vector<TestEngineSource::CurvePoint>{{0, 120}, {9000, 120}});
        const std::string m = thrownMessage([&] { pull(c, source); });
        EXPECT_EQ(m.rfind("InertiaDyno: pull stopped at ", 0), 0u) << k.name << ": " << m;
        EXPECT_NE(m.find("no usable data point"), std::string::npos) << k.name;
        EXPECT_LT(source->torqueCalls, 1000) << k.name;
        EXPECT_FALSE(source->transientMode) << k.name;
    }
}

// A pull that creeps upward too slowly to be a dyno run is stopped by the
// simulated-time limit derived from the speed range.
TEST(InertiaDyno, PullThatCreepsStopsAtTheTimeLimit) {
    DynoConfig c = inertiaPullConfig();  // J = 1 kg·m²
    c.startRPM = 1000;
    c.endRPM = 1100;
    c.recordFromRPM = 0;
    // 0.08 rad/s² ≈ 0.76 rpm/s: rises 1 rpm in about 1.3 s, never stalls, needs 131 s.
    auto source = std::make_shared<TestEngineSource>(std::vector<TestEngineSource::CurvePoint>{{0, 0.08}, {9000, 0.08}});
    const DynoResults r = pull(c, source).result;
    const double limit = (c.endRPM - c.startRPM) / InertiaDyno::kSlowestMeanRate_RPMPerS;
    EXPECT_NEAR(r.dataPoints.back().time_s, limit, 0.02);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_NE(r.warnings.front().find("simulated time limit of 100 s reached"), std::string::npos) << r.warnings.front();
}

TEST(InertiaDyno, CancellationEndsPullAndStaticCalculation) {
    for (const DynoConfig& c : {inertiaPullConfig(2000.0, 0.3), staticConfig()}) {
        auto source = std::make_shared<TestEngineSource>();
        std::atomic<bool> cancel{false};
        source->onTorqueQuery = [&](long long n) {
            if (n == 20) cancel = true;
        };
        InertiaDyno dyno(c);
        dyno.setEngineSource(source);
        EXPECT_EQ(thrownMessage([&] { dyno.runPull(nullptr, nullptr, &cancel); }), "Simulation cancelled by user");
        EXPECT_EQ(source->torqueCalls, 20);
        EXPECT_FALSE(source->transientMode);
    }
}

TEST(InertiaDyno, StaticCalculationStepsOneHundredRpm) {
    struct Case {
        double start, end;
        std::size_t count;
        double last;
    };
    // The band's end is a point whatever the start: from 1050 the last step is 50 rpm.
    const Case cases[] = {{1000, 7000, 61, 7000}, {1050, 7000, 61, 7000}, {0, 50, 2, 50}, {3000, 3001, 2, 3001}};
    for (const Case& k : cases) {
        auto source = std::make_shared<TestEngineSource>();
        source->knock = [](double rpm, double) { return rpm == 3000 || rpm == 3100 ? 0.95 : 0.0; };
        const Outcome run = pull(staticConfig(k.start, k.end), source);
        const DynoResults& r = run.result;
        ASSERT_EQ(r.dataPoints.size(), k.count) << k.start;
        EXPECT_EQ(r.dataPoints.back().rpm, k.last);
        EXPECT_TRUE(run.delivered.empty());
        EXPECT_TRUE(run.reports.empty());
        EXPECT_EQ(r.metadata.testName, "Static Dyno Calculation");
        for (const DynoDataPoint& p : r.dataPoints) {
            ASSERT_EQ(p.time_s, 0.0);
            ASSERT_EQ(p.alpha_rad_s2, 0.0);
            ASSERT_DOUBLE_EQ(p.torque_Nm, source->curveTorque(p.rpm));
            ASSERT_DOUBLE_EQ(p.power_W, p.torque_Nm * p.rpm * kPi / 30.0);
        }
    }
    const DynoResults r = pull(staticConfig(), [] {
                              auto s = std::make_shared<TestEngineSource>();
                              s->knock = [](double rpm, double) { return rpm == 3000 || rpm == 3100 ? 0.95 : 0.0; };
                              return s;
                          }())
                              .result;
    // One warning per speed, with no band rule.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"Knock risk at 3000 RPM (P=0.95)", "Knock risk at 3100 RPM (P=0.95)"}));
    EXPECT_EQ(r.peakTorque_Nm, 200.0);
    EXPECT_EQ(r.peakTorqueRPM, 4500.0);
}

// Like the sweep and the pull, the static calculation runs no speed above the
// engine's redline and says so when that cuts the requested band short. A
// redline that is another conversion of the band's end leaves the band whole.
TEST(InertiaDyno, StaticCalculationStopsAtTheRedline) {
    struct Case {
        double redline, end;
        double last;
        std::string warning;
    };
    const Case cases[] = {
        {5000.0, 7000.0, 5000.0,
         "Rev limiter: the test ended at 5000 rpm, at the engine's redline of 5000 rpm, below the requested end "
         "speed of 7000 rpm"},
        {5050.0, 7000.0, 5050.0,
         "Rev limiter: the test ended at 5050 rpm, at the engine's redline of 5050 rpm, below the requested end "
         "speed of 7000 rpm"},
        {6999.999999999, 7000.0, 7000.0, ""},
        {7500.0, 7000.0, 7000.0, ""},
    };
    for (const Case& k : cases) {
        auto source = std::make_shared<TestEngineSource>(TestEngineSource::defaultCurve(), k.redline);
        source->recordQueries = true;
        const DynoResults r = pull(staticConfig(1000.0, k.end), source).result;
        ASSERT_FALSE(r.dataPoints.empty()) << k.redline;
        EXPECT_EQ(r.dataPoints.back().rpm, k.last) << k.redline;
        for (double rpm : source->torqueQueryRpm) EXPECT_LE(rpm, k.last) << k.redline;
        const std::vector<std::string> expected =
            k.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.warning};
        EXPECT_EQ(r.warnings, expected) << k.redline;
        EXPECT_LE(r.peakPowerRPM, k.last) << k.redline;
    }
}

TEST(InertiaDyno, RefusesBadSetUps) {
    DynoConfig c;  // no drum
    EXPECT_EQ(thrownMessage([&] { InertiaDyno d(c); }),
              "InertiaDyno: invalid configuration - Drum properties are invalid (mass, radius, or inertia ≤ 0)");
    InertiaDyno dyno(inertiaPullConfig());
    std::atomic<bool> cancel{false};
    EXPECT_EQ(thrownMessage([&] { dyno.runPull(nullptr, nullptr, &cancel); }),
              "InertiaDyno: no engine source set. Call setEngineSource() first.");
    dyno.setEngineSource(std::make_shared<TestEngineSource>());
    EXPECT_THROW(dyno.runPull(nullptr, nullptr, nullptr), std::invalid_argument);
    EXPECT_THROW(dyno.runTimeBasedSimulation(nullptr, nullptr, nullptr, &cancel), std::bad_function_call);

    // A brake-dyno configuration needs no drum, but a pull does.
    DynoConfig brake;
    brake.setBrakeDynoEnabled(true);
    InertiaDyno noDrum(brake);
    noDrum.setEngineSource(std::make_shared<TestEngineSource>());
    EXPECT_EQ(thrownMessage([&] { noDrum.runPull(nullptr, nullptr, &cancel); }),
              "InertiaDyno: a time-based pull needs a drum with inertia > 0");
}

// The drum first slows the engine below the start (the lead-in the pull
// records), where it then pulls hard; inside the band it pulls weakly. The
// lead-in holds the run's highest power and torque, and the pull's peaks,
// corrected or not, are still the band's own.
TEST(InertiaDyno, PeaksAndCorrectedPeaksComeOnlyFromTheBand) {
    class DipThenPull : public TestEngineSource {
    public:
        using TestEngineSource::TestEngineSource;
        double getTorqueAtRPM(double rpm, double throttle) override {
            const double curve = TestEngineSource::getTorqueAtRPM(rpm, throttle);
            return torqueCalls <= 10 ? -300.0 : curve;  // ten samples that lose speed
        }
    };
    DynoConfig c = inertiaPullConfig();
    c.startRPM = 3000;
    c.endRPM = 4000;
    c.recordFromRPM = 2500;
    c.correctionStandard = "SAE J1349";
    c.ambientPressure_Pa = 90000.0;  // a correction factor well away from 1
    auto source = std::make_shared<DipThenPull>(
        std::vector<TestEngineSource::CurvePoint>{{0, 600}, {2999, 600}, {3000, 150}, {9000, 150}});
    const DynoResults r = pull(c, source).result;

    struct Peak {
        double value = -1e300, rpm = 0.0;
    };
    Peak leadIn, band, bandTorque, bandCorrected, bandCorrectedTorque;
    auto note = [](Peak& peak, double value, double rpm) {
        if (value > peak.value) peak = {value, rpm};
    };
    for (const DynoDataPoint& p : r.dataPoints) {
        if (p.rpm < c.startRPM) {
            note(leadIn, p.power_W, p.rpm);
            continue;
        }
        note(band, p.power_W, p.rpm);
        note(bandTorque, p.torque_Nm, p.rpm);
        note(bandCorrected, p.correctedPower_W, p.rpm);
        note(bandCorrectedTorque, p.correctedTorque_Nm, p.rpm);
    }
    // The set-up does what it says: a recorded lead-in with more power than the band.
    ASSERT_GT(leadIn.value, 1.5 * band.value);
    ASSERT_GT(r.correctionFactor, 1.05);

    EXPECT_EQ(r.peakPower_W, band.value);
    EXPECT_EQ(r.peakPowerRPM, band.rpm);
    EXPECT_EQ(r.peakTorque_Nm, bandTorque.value);
    EXPECT_EQ(r.peakTorqueRPM, bandTorque.rpm);
    EXPECT_EQ(r.peakCorrectedPower_W, bandCorrected.value);
    EXPECT_EQ(r.peakCorrectedPowerRPM, bandCorrected.rpm);
    EXPECT_EQ(r.peakCorrectedTorque_Nm, bandCorrectedTorque.value);
    EXPECT_EQ(r.peakCorrectedTorqueRPM, bandCorrectedTorque.rpm);
}
