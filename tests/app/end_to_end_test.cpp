// Real runs of the shipped example engines through the same road the window
// uses: run controller -> worker -> engine adapter -> cycle physics.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "app/dyno_cli.hpp"
#include "app/result_export.hpp"
#include "app/simulation_run_controller.hpp"
#include "app/simulation_setup.hpp"
#include "dyno/result_caveats.hpp"
#include "utils/config/config.hpp"
#include "utils/units/conversions.hpp"

namespace fs = std::filesystem;
using velmok::app::RunOutcome;
using velmok::app::SimulationRunController;
using velmok::app::SimulationSetup;
using velmok::core::engine::EngineConfig;

namespace {

std::vector<std::string> exampleConfigs() {
    std::vector<std::string> paths;
    for (const char* folder : {"data/examples", "data/engines"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(VELMOK_SOURCE_DIR) / folder)) {
            if (entry.path().extension() == ".json") {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

EngineConfig load(const std::string& path) { return velmok::core::engine::loadEngineConfigFile(path); }

double redlineRpm(const EngineConfig& engine) {
    return engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm;
}

SimulationSetup setupFor(const EngineConfig& engine, const std::string& test) {
    SimulationSetup s;
    s.presetFromRedline(redlineRpm(engine));
#ifdef VELMOK_SANITIZED
    // Memory checking needs the code paths, not the whole band.
    s.startRpm = 2500.0f;
    s.endRpm = std::min(s.endRpm, 3500.0f);
#endif
    s.dynoType = test == "brake" ? 1 : 0;
    s.simulationMode = test == "static" ? 1 : 0;
    return s;
}

RunOutcome run(const std::string& path, const velmok::dyno::DynoConfig& config) {
    SimulationRunController controller;
    EXPECT_TRUE(controller.start(load(path), config));
    auto outcome = controller.waitFinished();
    return outcome ? *outcome : RunOutcome{};
}

// One run of an edited engine over a band of the given test.
std::optional<RunOutcome> runBand(const EngineConfig& engine, const std::string& test, float startRpm, float endRpm) {
    auto setup = setupFor(engine, test);
    setup.startRpm = startRpm;
    setup.endRpm = endRpm;
    SimulationRunController controller;
    EXPECT_TRUE(controller.start(engine, setup.buildDynoConfig()));
    return controller.waitFinished();
}

class EveryExample : public ::testing::TestWithParam<std::string> {};

// The speeds in words ("from 963 to 1561 rpm and at 2000 rpm") as numbers.
std::vector<double> spanSpeeds(const std::string& text) {
    std::vector<double> speeds;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) speeds.push_back(std::stod(word));
    }
    return speeds;
}

// docs/physics/limitations.md lists where each shipped engine's brake sweep
// over its whole band warns of knock at the retard limit, as
// tools/knock_limit_spans.sh prints it from velmok-dyno: the list must be this
// run's, within the few rpm by which the program's default air moves a sweep.
// (Not called where the sanitizers shorten the bands.)
[[maybe_unused]] void expectKnockLimitListed(const std::string& config, const std::vector<std::string>& warnings) {
    constexpr double kAirSlack_rpm = 40.0;
    std::ifstream in(fs::path(VELMOK_SOURCE_DIR) / "docs/physics/limitations.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string item = "- `" + fs::relative(config, VELMOK_SOURCE_DIR).generic_string() + "`";
    const auto at = doc.find(item);
    ASSERT_NE(at, std::string::npos) << item << " missing: remake the list with bash tools/knock_limit_spans.sh";
    const auto from = doc.find(": ", at) + 2;
    const std::string listed = doc.substr(from, doc.find('\n', from) - from);
    const std::string lead = "Knock at the spark retard limit ";
    std::string spans = "none";
    for (const auto& w : warnings) {
        if (w.rfind(lead, 0) == 0) spans = w.substr(lead.size(), w.find(':') - lead.size());
    }
    const std::vector<double> a = spanSpeeds(listed), b = spanSpeeds(spans);
    ASSERT_EQ(a.size(), b.size()) << item << " lists " << listed << ", the run gives " << spans
                                  << ": remake the list with bash tools/knock_limit_spans.sh";
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], kAirSlack_rpm) << item << " lists " << listed << ", the run gives " << spans
                                               << ": remake the list with bash tools/knock_limit_spans.sh";
    }
}

// How far below its end speed a run may record its last point: the static
// calculation's grid step, and the pull's and sweep's last sample interval.
constexpr double kEndSpeedSlack_rpm = 100.0;

}  // namespace

TEST_P(EveryExample, RunsBrakePullAndStaticToTheEnd) {
    const EngineConfig engine = load(GetParam());
    for (const std::string test : {"brake", "pull", "static"}) {
        const auto setup = setupFor(engine, test);
        const auto outcome = run(GetParam(), setup.buildDynoConfig());
        ASSERT_TRUE(outcome.succeeded) << test << ": " << outcome.error;
        const auto& r = outcome.results;
        ASSERT_FALSE(r.dataPoints.empty()) << test;
        for (const auto& p : r.dataPoints) {
            ASSERT_TRUE(std::isfinite(p.torque_Nm) && std::isfinite(p.power_W) && std::isfinite(p.correctedPower_W))
                << test << " at " << p.rpm;
        }
        EXPECT_GT(r.peakPower_W, 0.0) << test;
        EXPECT_GT(r.peakTorque_Nm, 0.0) << test;
        const double lo = setup.startRpm - 600.0, hi = setup.endRpm + 100.0;
        EXPECT_GE(r.peakTorqueRPM, lo) << test;
        EXPECT_LE(r.peakTorqueRPM, hi) << test;
        EXPECT_GE(r.peakPowerRPM, lo) << test;
        EXPECT_LE(r.peakPowerRPM, hi) << test;
        // The run went to the end of its band (which ends at the redline),
        // not merely produced some points on the way.
        double reached = 0.0;
        for (const auto& p : r.dataPoints) reached = std::max(reached, p.rpm);
        EXPECT_GE(reached, setup.endRpm - kEndSpeedSlack_rpm) << test;
        // A band that ends at the redline is no run the limiter cut short.
        for (const auto& w : r.warnings) EXPECT_NE(w.rfind("Rev limiter: ", 0), 0u) << test << ": " << w;
#ifndef VELMOK_SANITIZED
        if (test == "brake") expectKnockLimitListed(GetParam(), r.warnings);
#endif
        // A shipped calibration is one a user starts from: its turbocharger
        // stays within its spring, its speed limit and its wastegate.
        for (const auto& w : r.warnings) {
            for (const char* lead : {"ECU boost target below the wastegate spring", "Turbocharger held at its speed limit",
                                     "Boost above its target with the wastegate fully open", "Overboost cut "}) {
                EXPECT_NE(w.rfind(lead, 0), 0u) << test << ": " << w;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, ::testing::ValuesIn(exampleConfigs()),
                         [](const auto& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// The engine built to run knock-limited says so in every test and in its
// exports: one caveat naming the speeds where the spark was held back and the
// largest retard. (The band stays short and low, where this engine knocks.)
TEST(EndToEnd, KnockLimitedRunsCarryOneSparkRetardCaveat) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/knock_limited_regular_fuel.json";
    const std::string lead = "Spark retarded for knock from ";
    for (const std::string test : {"brake", "pull", "static"}) {
        auto setup = setupFor(load(path), test);
        setup.startRpm = 1200.0f;
        setup.endRpm = 2000.0f;
        const auto outcome = run(path, setup.buildDynoConfig());
        ASSERT_TRUE(outcome.succeeded) << test << ": " << outcome.error;
        const auto& warnings = outcome.results.warnings;
        const auto caveat = std::find_if(warnings.begin(), warnings.end(),
                                         [&](const std::string& w) { return w.rfind(lead, 0) == 0; });
        ASSERT_NE(caveat, warnings.end()) << test;
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.rfind(lead, 0) == 0; }),
                  1)
            << test;
        // "from A to B rpm, up to R° at S rpm", with A <= S <= B inside the band and R > 0.
        double from = 0, to = 0, retard = 0, at = 0;
        ASSERT_EQ(std::sscanf(caveat->c_str() + lead.size(), "%lf to %lf rpm, up to %lf\xC2\xB0 at %lf rpm", &from,
                              &to, &retard, &at),
                  4)
            << *caveat;
        EXPECT_LE(from, at) << *caveat;
        EXPECT_LE(at, to) << *caveat;
        EXPECT_GE(from, 1000.0) << *caveat;
        EXPECT_LE(to, 2100.0) << *caveat;
        EXPECT_GT(retard, 0.0) << *caveat;
        std::ostringstream csv, json;
        velmok::app::writeResultsCsv(csv, outcome.results);
        velmok::app::writeResultsJson(json, outcome.results);
        EXPECT_NE(csv.str().find("# " + *caveat), std::string::npos) << test;
        EXPECT_NE(json.str().find(lead), std::string::npos) << test;
    }
}

// Knock that the whole retard range cannot stop is a warning of its own, apart from the
// retard caveat, in the summary and both exports. At 18:1 on pump fuel both searches meet
// it at every speed of a short band: the ECU's below its mapped advance (turbo engine, 8
// degrees) and the base-timing search (the engine without ECU timing, 15 degrees). With
// the knock model off nothing knocks, so nothing is reported.
TEST(EndToEnd, KnockAtTheRetardLimitIsAWarningOfItsOwn) {
    struct Case {
        const char* file;
        bool knockEnabled;
        double limit_deg;  // 0: no warning expected
    };
    const Case cases[] = {
        {"data/examples/turbo_inline4_ecu.json", true, 8.0},
        {"data/examples/turbo_inline4_ecu.json", false, 0.0},
        {"data/examples/knock_limited_regular_fuel.json", true, 15.0},
        {"data/examples/knock_limited_regular_fuel.json", false, 0.0},
    };
    const std::string lead = "Knock at the spark retard limit from ";
    for (const Case& c : cases) {
        const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + c.file;
        EngineConfig engine = load(path);
        engine.set("geometry.compression_ratio", 18.0);
        engine.set("knock.enabled", c.knockEnabled);
        auto setup = setupFor(engine, "static");
        setup.startRpm = 2500.0f;
        setup.endRpm = 3000.0f;
        SimulationRunController controller;
        ASSERT_TRUE(controller.start(engine, setup.buildDynoConfig()));
        const auto outcome = controller.waitFinished();
        ASSERT_TRUE(outcome && outcome->succeeded) << c.file << ": " << (outcome ? outcome->error : "");
        const auto& r = outcome->results;
        ASSERT_FALSE(r.dataPoints.empty());
        const std::string label = std::string(c.file) + (c.knockEnabled ? "" : " knock off");
        const auto count = std::count_if(r.warnings.begin(), r.warnings.end(),
                                         [&](const std::string& w) { return w.rfind(lead, 0) == 0; });
        if (c.limit_deg == 0.0) {
            EXPECT_EQ(count, 0) << label;
            continue;
        }
        ASSERT_EQ(count, 1) << label;
        const std::string warning = *std::find_if(r.warnings.begin(), r.warnings.end(),
                                                  [&](const std::string& w) { return w.rfind(lead, 0) == 0; });
        double from = 0, to = 0, limit = 0, at = 0, intensity = 0;
        ASSERT_EQ(std::sscanf(warning.c_str() + lead.size(),
                              "%lf to %lf rpm: the knock model still predicts knock with %lf\xC2\xB0 of retard, "
                              "strongest at %lf rpm (knock intensity %lf)",
                              &from, &to, &limit, &at, &intensity),
                  5)
            << warning;
        // Every speed of the band knocks at the limit: the span is the band's.
        EXPECT_EQ(from, r.dataPoints.front().rpm) << warning;
        EXPECT_EQ(to, r.dataPoints.back().rpm) << warning;
        EXPECT_NEAR(limit, c.limit_deg, 0.05) << warning;
        EXPECT_GE(at, from) << warning;
        EXPECT_LE(at, to) << warning;
        EXPECT_GT(intensity, 0.0) << warning;
        EXPECT_NE(warning.find("; treat these points' figures as out of reach on this fuel."),
                  std::string::npos)
            << warning;
        // The retard caveat stays, as a line of its own.
        EXPECT_EQ(std::count_if(r.warnings.begin(), r.warnings.end(),
                                [](const std::string& w) { return w.rfind("Spark retarded for knock from ", 0) == 0; }),
                  1)
            << label;
        std::ostringstream summary, csv, json;
        velmok::app::printRunSummary(summary, r);
        velmok::app::writeResultsCsv(csv, r);
        velmok::app::writeResultsJson(json, r);
        EXPECT_NE(summary.str().find("Warning: " + warning), std::string::npos) << label;
        EXPECT_NE(csv.str().find("# " + warning), std::string::npos) << label;
        EXPECT_NE(json.str().find(lead), std::string::npos) << label;
    }
}

// The turbocharged example set up beyond its turbocharger: an ECU asking 40 kPa
// at 2000 rpm under a 10 psi (68.9 kPa) spring, 110 kPa to 6000 rpm, beyond
// the compressor at its speed limit from about 5400 rpm, and a 450 mm2 gate
// that cannot bypass enough there. Each of the three shows as one warning, in
// the results and in both exports.
TEST(EndToEnd, TurbochargerOutsideItsCalibrationCarriesOneWarningEach) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/turbo_inline4_ecu.json";
    EngineConfig engine = load(path);
    engine.set("forced_induction.turbo.wastegate_spring_psi", 10.0);
    engine.set("forced_induction.turbo.wastegate_area_mm2", 450.0);
    engine.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({40, 90, 110, 110, 95}));
    auto setup = setupFor(engine, "static");
    setup.startRpm = 2400.0f;
    setup.endRpm = 5800.0f;
    SimulationRunController controller;
    ASSERT_TRUE(controller.start(engine, setup.buildDynoConfig()));
    const auto outcome = controller.waitFinished();
    ASSERT_TRUE(outcome && outcome->succeeded);
    struct Expected {
        const char* lead;
        const char* rest;  // sscanf format of what follows
        double from, to, value;
    };
    // The static calculation's grid: spring above the target to 2500 rpm
    // (the target rises from 40 kPa at 2000 rpm), the open gate short from
    // 5200 rpm and the rotor at its limit over the band's top few hundred rpm.
    const std::vector<Expected> cases = {
        {"ECU boost target below the wastegate spring from ", "%lf to %lf rpm, down to %lf kPa", 2400, 2500, 60.0},
        {"Turbocharger held at its speed limit of ", "%lf rpm from %lf to %lf rpm", 190000, 5700, 5800},
        {"Boost above its target with the wastegate fully open from ", "%lf to %lf rpm, up to %lf kPa", 5200, 5800,
         0.0},
    };
    const auto& warnings = outcome->results.warnings;
    std::ostringstream csv, json;
    velmok::app::writeResultsCsv(csv, outcome->results);
    velmok::app::writeResultsJson(json, outcome->results);
    for (const Expected& k : cases) {
        auto starts = [&](const std::string& w) { return w.rfind(k.lead, 0) == 0; };
        ASSERT_EQ(std::count_if(warnings.begin(), warnings.end(), starts), 1) << k.lead;
        const std::string& w = *std::find_if(warnings.begin(), warnings.end(), starts);
        double a = 0, b = 0, c = 0;
        ASSERT_EQ(std::sscanf(w.c_str() + std::string(k.lead).size(), k.rest, &a, &b, &c), 3) << w;
        if (std::string(k.lead).rfind("Turbocharger", 0) == 0) {
            EXPECT_EQ(a, k.from) << w;  // the limit
            // Where the rotor reaches it follows the engine's breathing: in
            // the band's top few hundred rpm, held to the band's end.
            EXPECT_GE(b, 5200.0) << w;
            EXPECT_LE(b, k.to) << w;
            EXPECT_EQ(c, k.value) << w;
        } else if (std::string(k.lead).rfind("ECU", 0) == 0) {
            EXPECT_EQ(a, k.from) << w;
            EXPECT_EQ(b, k.to) << w;
            // Linear between 40 kPa at 2000 rpm and 90 at 3000: 60 at 2400.
            EXPECT_NEAR(c, k.value, 0.05) << w;
            EXPECT_NE(w.find("against the spring's 68.9 kPa"), std::string::npos) << w;
        } else {
            // The open gate falls short from about 5200 rpm (a grid point or
            // two earlier at this test's air).
            EXPECT_GE(a, k.from - 200.0) << w;
            EXPECT_LE(a, k.from) << w;
            EXPECT_EQ(b, k.to) << w;
            EXPECT_GT(c, 0.0) << w;
        }
        EXPECT_NE(csv.str().find("# " + w), std::string::npos) << w;
        EXPECT_NE(json.str().find(k.lead), std::string::npos) << w;
    }
}

// The ECU's overboost cut is a warning of its own in every test, in the
// summary and both exports: where it cut, the highest boost, the cut and resume
// pressures and what held the boost above the cut. A static calculation's cut
// points are its points without torque; a sweep that the cut stops ends
// there and says so first, while the pull surges on through the cut.
TEST(EndToEnd, OverboostCutIsAWarningOfItsOwn) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/turbo_inline4_ecu.json";
    struct Case {
        const char* name;
        std::function<void(EngineConfig&)> edit;
        const char* holder;
        std::vector<std::string> tests;
    };
    const Case cases[] = {
        {"spring 25 psi", [](EngineConfig& e) { e.set("forced_induction.turbo.wastegate_spring_psi", 25.0); },
         "; the wastegate spring holds 172.4 kPa, above the cut", {"static", "brake", "pull"}},
        {"target 150 kPa",
         [](EngineConfig& e) {
             e.createNestedKey("ecu.boost.target_map.boost_kPa", nlohmann::json::array({40, 90, 150, 150, 150}));
             e.set("ecu.boost.max_boost_kPa", 250.0);
         },
         "; the ECU's boost target asks for up to ", {"static", "brake"}},
    };
    const std::string lead = "Overboost cut ";
    for (const Case& c : cases) {
        EngineConfig engine = load(path);
        c.edit(engine);
        for (const std::string& test : c.tests) {
            const std::string label = std::string(c.name) + ", " + test;
            const auto outcome = runBand(engine, test, 2000.0f, test == "static" ? 5000.0f : 7000.0f);
            ASSERT_TRUE(outcome && outcome->succeeded) << label << ": " << (outcome ? outcome->error : "");
            const auto& r = outcome->results;
            auto starts = [&](const std::string& w) { return w.rfind(lead, 0) == 0; };
            ASSERT_EQ(std::count_if(r.warnings.begin(), r.warnings.end(), starts), 1) << label;
            const std::string w = *std::find_if(r.warnings.begin(), r.warnings.end(), starts);
            EXPECT_NE(w.find(" kPa against the ECU's cut at 140.0 kPa (resuming below 120.0 kPa), so the fuel was "
                             "cut there"),
                      std::string::npos)
                << w;
            EXPECT_NE(w.find(c.holder), std::string::npos) << w;
            double highest = 0.0;
            ASSERT_EQ(std::sscanf(w.c_str() + w.find("boost reached "), "boost reached %lf kPa", &highest), 1) << w;
            EXPECT_GE(highest, 140.0) << w;
            std::vector<double> cut, fired;
            for (const auto& p : r.dataPoints) (p.torque_Nm > 0.0 ? fired : cut).push_back(p.rpm);
            ASSERT_FALSE(cut.empty()) << label;
            // First, where the window shows it, after only a note that the run ended early.
            if (test == "static") {
                const std::string spans = velmok::dyno::speedSpansText(velmok::dyno::speedSpans(cut, fired));
                EXPECT_EQ(w.rfind(lead + spans + ":", 0), 0u) << w;
                EXPECT_EQ(r.warnings.front(), w) << label;
            } else {
                // The turbine of the pull and of the sweep loses the fuel's energy during
                // the cut: the boost falls, the fuel returns, and the engine surges on to
                // the band's end.
                EXPECT_EQ(r.warnings.front(), w) << label;
                EXPECT_GT(r.dataPoints.back().rpm, 7000.0 - 30.0) << label;
            }
            std::ostringstream summary, csv, json;
            velmok::app::printRunSummary(summary, r);
            velmok::app::writeResultsCsv(csv, r);
            velmok::app::writeResultsJson(json, r);
            EXPECT_NE(summary.str().find("Warning: " + w), std::string::npos) << label;
            EXPECT_NE(csv.str().find("# " + w), std::string::npos) << label;
            EXPECT_NE(json.str().find(velmok::dyno::jsonEscape(w)), std::string::npos) << label;
        }
    }
    // Where every point is cut, the failure names the cut.
    EngineConfig engine = load(path);
    cases[0].edit(engine);
    const auto failed = runBand(engine, "static", 3000.0f, 3100.0f);
    ASSERT_TRUE(failed && !failed->succeeded);
    EXPECT_NE(failed->error.find("No point of this run shows positive torque: the ECU's overboost cut stopped the "
                                 "fuel. Overboost cut from 3000 to 3100 rpm: boost reached "),
              std::string::npos)
        << failed->error;
}

// A turbocharger whose 15 psi (103.4 kPa) spring lies above the ECU's target
// except around the target's 110 kPa plateau: two stretches, not one.
TEST(EndToEnd, SpringAboveTheTargetNamesEachStretch) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/turbo_inline4_ecu.json";
    EngineConfig engine = load(path);
    engine.set("forced_induction.turbo.wastegate_spring_psi", 15.0);
    const auto outcome = runBand(engine, "static", 3000.0f, 5500.0f);
    ASSERT_TRUE(outcome && outcome->succeeded);
    // The target (90 kPa at 3000 rpm, 110 at 4000, 95 at 6000) crosses 103.4 kPa
    // at about 3670 and 4880 rpm: on the 100 rpm grid, below to 3600 and from 4900.
    const std::string expected = "ECU boost target below the wastegate spring from 3000 to 3600 rpm and from 4900 to "
                                 "5500 rpm, down to ";
    const auto& w = outcome->results.warnings;
    EXPECT_NE(std::find_if(w.begin(), w.end(), [&](const std::string& t) { return t.rfind(expected, 0) == 0; }),
              w.end());
}

TEST(EndToEnd, IdenticalRunsGiveBitIdenticalResults) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/turbo_inline4_ecu.json";
    const auto config = setupFor(load(path), "pull").buildDynoConfig();
    const auto a = run(path, config), b = run(path, config);
    ASSERT_TRUE(a.succeeded && b.succeeded) << a.error << b.error;
    ASSERT_EQ(a.results.dataPoints.size(), b.results.dataPoints.size());
    EXPECT_EQ(std::memcmp(a.results.dataPoints.data(), b.results.dataPoints.data(),
                          a.results.dataPoints.size() * sizeof(velmok::dyno::DynoDataPoint)),
              0);
    EXPECT_EQ(a.results.warnings, b.results.warnings);
}

TEST(EndToEnd, PauseHoldsTheRunAndCancelEndsIt) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    const auto config = setupFor(load(path), "brake").buildDynoConfig();
    SimulationRunController controller;
    controller.setPaused(true);
    ASSERT_TRUE(controller.start(load(path), config));
    EXPECT_FALSE(controller.start(load(path), config));  // one run at a time
    auto progress = controller.progress();
    // Paused: the worker reaches its first point and holds there before the
    // point counts. Waiting for the hold itself, not for a fixed time, keeps a
    // slow start from passing for a pause that works.
    const auto holdBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!controller.isHeldByPause() && controller.isRunning() && std::chrono::steady_clock::now() < holdBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(controller.isHeldByPause());
    EXPECT_EQ(progress->dataPointCount.load(), 0u);
    EXPECT_TRUE(controller.liveCurvesSnapshot().rpm.empty());
    EXPECT_TRUE(controller.isRunning());

    controller.setPaused(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (progress->dataPointCount.load() < 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(progress->dataPointCount.load(), 3u);

    controller.cancel();
    const auto outcome = controller.waitFinished();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->succeeded);
    EXPECT_EQ(outcome->error, "Simulation failed: Simulation cancelled by user");
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_FALSE(progress->running.load());
    EXPECT_EQ(controller.liveCurvesSnapshot().rpm.size(), progress->dataPointCount.load());
}

TEST(EndToEnd, ExportOfARealRunReadsBack) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
    const auto outcome = run(path, setupFor(load(path), "static").buildDynoConfig());
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    const auto& r = outcome.results;

    std::ostringstream csv;
    velmok::app::writeResultsCsv(csv, r);
    std::istringstream lines(csv.str());
    std::string line;
    std::size_t rows = 0;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("#", 0) != 0) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << line;
        ++rows;
    }
    EXPECT_EQ(rows, r.dataPoints.size());

    std::ostringstream json;
    velmok::app::writeResultsJson(json, r);
    const auto doc = nlohmann::json::parse(json.str());
    ASSERT_EQ(doc["dataPoints"].size(), r.dataPoints.size());
    EXPECT_NEAR(doc["peakMetrics"]["peakPower_W"].get<double>(), r.peakPower_W, 1e-6);
    EXPECT_NEAR(doc["dataPoints"][0]["torque_Nm"].get<double>(), r.dataPoints[0].torque_Nm, 1e-6);
    EXPECT_EQ(doc["warnings"].size(), r.warnings.size());
}

TEST(EndToEnd, TheEngineBreathesTheTestCellsAir) {
    // Raw power falls in thin hot air; corrected to the standard's reference
    // air it lands near the run made in that reference air.
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    const EngineConfig engine = load(path);
    // Through the set-up's own checks, as a run is started: the thin air
    // passes the input checks and draws the environment warning.
    auto at = [&](float kPa, float celsius, std::size_t environmentWarnings) {
        auto s = setupFor(engine, "static");
        s.pressureKPa = kPa;
        s.temperatureC = celsius;
        EXPECT_EQ(s.checkRequiredInputs(), std::nullopt);
        EXPECT_EQ(s.environmentWarnings().size(), environmentWarnings) << kPa << " kPa";
        const auto outcome = run(path, s.buildDynoConfig());
        EXPECT_TRUE(outcome.succeeded) << outcome.error;
        return outcome.results;
    };
    const auto reference = at(99.0f, 25.0f, 0);
    const auto thin = at(85.0f, 35.0f, 1);
    EXPECT_LT(thin.peakPower_W, 0.9 * reference.peakPower_W);
    EXPECT_GT(thin.correctionFactor, 1.1);
    EXPECT_NEAR(thin.peakCorrectedPower_W / reference.peakCorrectedPower_W, 1.0, 0.06);
}

// Water vapour displaces air: in humid air the engine breathes only the dry part,
// so raw power falls with humidity, and the correction, which works from the
// dry-air pressure, brings every run back to about the same figure.
TEST(EndToEnd, HumidAirLowersRawPowerAndCorrectsBackToTheDryFigure) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    const EngineConfig engine = load(path);
    std::vector<velmok::dyno::DynoResults> runs;
    for (const float humidity : {0.0f, 50.0f, 100.0f}) {
        auto s = setupFor(engine, "static");
        s.temperatureC = 40.0f;
        s.humidityPercent = humidity;
        const auto outcome = run(path, s.buildDynoConfig());
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        runs.push_back(outcome.results);
    }
    // At 40 C saturated air holds about 7.4 kPa of vapour: some 7 % of the air.
    EXPECT_LT(runs[1].peakPower_W, 0.985 * runs[0].peakPower_W);
    EXPECT_LT(runs[2].peakPower_W, 0.97 * runs[0].peakPower_W);
    for (const auto& r : runs) {
        EXPECT_NEAR(r.peakCorrectedPower_W / runs[0].peakCorrectedPower_W, 1.0, 0.02) << r.relativeHumidity;
    }
}

// The peak figures of each example's default static calculation, as recorded
// when the models last changed on purpose. A speed-up must leave them alone;
// a deliberate model change updates this table in the same commit.
TEST(EndToEnd, StaticFiguresStayAsRecorded) {
    const struct {
        const char* file;
        double peakPower_W, peakTorque_Nm;
    } recorded[] = {
        {"data/engines/ls3_stock.json", 357467.40803991444, 616.99427921022959},
        {"data/examples/e85_fuel_file_inline4.json", 137075.76744629038, 196.64512416745802},
        {"data/examples/exhaust_tuned_inline4.json", 104266.13133315378, 168.71725964929024},
        {"data/examples/honda_k20a.json", 170561.60004462197, 207.69090422509979},
        {"data/examples/knock_limited_regular_fuel.json", 109784.94866783361, 207.18268395023782},
        {"data/examples/na_diesel_inline4.json", 66419.059055335456, 218.13592559646824},
        {"data/examples/supercharged_inline4.json", 175656.27668158119, 312.4173847984606},
        {"data/examples/turbo_inline4_ecu.json", 205142.41370569431, 353.9937894347068},
    };
    for (const auto& r : recorded) {
        const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + r.file;
        SimulationSetup s;
        s.presetFromRedline(redlineRpm(load(path)));
        s.simulationMode = 1;
        const auto outcome = run(path, s.buildDynoConfig());
        ASSERT_TRUE(outcome.succeeded) << r.file << ": " << outcome.error;
        EXPECT_NEAR(outcome.results.peakPower_W, r.peakPower_W, 1e-9 * r.peakPower_W) << r.file;
        EXPECT_NEAR(outcome.results.peakTorque_Nm, r.peakTorque_Nm, 1e-9 * r.peakTorque_Nm) << r.file;
    }
}

// A corrected figure is meant not to depend on the day: the standard takes
// the air's temperature to the power 0.5 as real engines' filling follows it
// (the intake's walls heat cold air more than warm), so the SAE-corrected peak
// of an unblown engine stays within 1.5 % from 0 to 40 C. A charge that
// followed the air's density, with the Mach index at the cold air's speed of
// sound, would lose about 3 % at 0 C.
TEST(EndToEnd, CorrectedPeakPowerHoldsFromColdToHotAir) {
    for (const char* file : {"data/examples/honda_k20a.json", "data/engines/ls3_stock.json"}) {
        const std::string path = std::string(VELMOK_SOURCE_DIR) + "/" + file;
        auto correctedPeak = [&](float celsius) {
            SimulationSetup s;
            s.presetFromRedline(redlineRpm(load(path)));
            s.startRpm = std::round(0.7f * s.endRpm / 100.0f) * 100.0f;
            s.simulationMode = 1;
            s.pressureKPa = 99.0;
            s.temperatureC = celsius;
            s.humidityPercent = 0.0f;
            EXPECT_TRUE(s.selectCorrectionStandard("SAE J1349"));
            const auto outcome = run(path, s.buildDynoConfig());
            EXPECT_TRUE(outcome.succeeded) << file << ": " << outcome.error;
            return outcome.results.peakCorrectedPower_W;
        };
        const double atReference = correctedPeak(25.0f);
        ASSERT_GT(atReference, 0.0) << file;
        for (const float celsius : {0.0f, 10.0f, 40.0f}) {
            EXPECT_NEAR(correctedPeak(celsius) / atReference, 1.0, 0.015) << file << " at " << celsius << " C";
        }
    }
}

// The worker writes its console line before it clears the running flag, so
// once the flag is clear the main thread owns the stream (velmok-dyno swaps
// the stream's buffer back at that moment).
TEST(EndToEnd, WorkerConsoleLineComesBeforeTheRunEnds) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
    std::ostringstream captured;
    std::streambuf* const previous = std::cout.rdbuf(captured.rdbuf());
    SimulationRunController controller;
    const bool started = controller.start(load(path), setupFor(load(path), "static").buildDynoConfig());
    while (started && controller.isRunning()) {
        std::this_thread::yield();
    }
    const std::string seen = captured.str();
    const auto outcome = controller.waitFinished();
    std::cout.rdbuf(previous);
    ASSERT_TRUE(started);
    ASSERT_TRUE(outcome && outcome->succeeded) << (outcome ? outcome->error : "");
    EXPECT_NE(seen.find("[Worker Thread] Simulation completed successfully"), std::string::npos) << seen;
}

// A caller waiting with a timeout learns of the end of the run when it happens: a
// paused run is not finished however often it is asked, and once resumed the wait
// returns the outcome long before its timeout (only a missed wake-up could reach it).
TEST(EndToEnd, WaitingForTheRunWakesAtItsEnd) {
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    // A pull, whose points the pause holds (a static calculation is not held),
    // over a short band.
    auto setup = setupFor(load(path), "pull");
    setup.startRpm = 2500.0f;
    setup.endRpm = 3000.0f;
    SimulationRunController controller;
    controller.setPaused(true);
    ASSERT_TRUE(controller.start(load(path), setup.buildDynoConfig()));
    const auto holdBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!controller.isHeldByPause() && controller.isRunning() && std::chrono::steady_clock::now() < holdBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(controller.isHeldByPause());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(controller.waitFinishedFor(std::chrono::milliseconds(1)));
    controller.setPaused(false);
    const auto timeout = std::chrono::minutes(5);
    const auto begin = std::chrono::steady_clock::now();
    const auto outcome = controller.waitFinishedFor(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->succeeded) << outcome->error;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, timeout);
    EXPECT_FALSE(controller.hasWorker());
}

namespace {

// A run's samples along its rising speed in which the engine fired (was
// given fuel): (rpm, hp, lb-ft).
struct RisingSample {
    double rpm, hp, lbft;
};

std::vector<RisingSample> risingSamples(const velmok::dyno::DynoResults& r) {
    std::vector<RisingSample> out;
    for (const auto& p : r.dataPoints) {
        if (p.fuelPerCycle_mg > 0.0 && (out.empty() || p.rpm > out.back().rpm)) {
            out.push_back({p.rpm, p.power_W / velmok::utils::units::kWattsPerHorsepower,
                           p.torque_Nm / velmok::utils::units::kNewtonMetersPerPoundFoot});
        }
    }
    return out;
}

std::vector<std::string> csvCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

}  // namespace

// Four real runs of different kinds in one comparison file: a pull into the
// rev limiter, a static run on its 100 rpm grid, a turbo pull cut by
// overboost and a long pull. Each column holds only what its run made while
// firing: blank outside the band it covered, and within it between the run's
// own two neighbouring firing samples (rows are printed to whole rpm, values
// to 0.1). The samples under a fuel cut (motoring, below zero) are not the
// engine's output at their speed.
TEST(EndToEnd, AllRunsExportHoldsEachRunWithinItsOwnBandAndValues) {
    const std::string examples = std::string(VELMOK_SOURCE_DIR) + "/data/";
    EngineConfig k20a = load(examples + "examples/honda_k20a.json");
    k20a.set("operating_limits.redline_rpm", 9000.0);
    EngineConfig turbo = load(examples + "examples/turbo_inline4_ecu.json");
    turbo.set("ecu.boost.overboost_cut_kPa", 80.0);
    turbo.set("ecu.boost.overboost_resume_kPa", 60.0);
    const EngineConfig supercharged = load(examples + "examples/supercharged_inline4.json");
    const EngineConfig ls3 = load(examples + "engines/ls3_stock.json");
    struct Run {
        const char* name;
        const EngineConfig& engine;
        const char* test;
        float from, to;
    };
    const Run plan[] = {{"K20A pull", k20a, "pull", 6000.0f, 9000.0f},
                        {"Supercharged static", supercharged, "static", 2000.0f, 6000.0f},
                        {"Turbo overboost cut", turbo, "pull", 3000.0f, 7000.0f},
                        {"LS3 pull", ls3, "pull", 2000.0f, 6000.0f}};
    std::vector<velmok::app::ExportRun> runs;
    for (const Run& r : plan) {
        const auto outcome = runBand(r.engine, r.test, r.from, r.to);
        ASSERT_TRUE(outcome && outcome->succeeded) << r.name << ": " << (outcome ? outcome->error : "");
        runs.push_back({r.name, outcome->results});
    }
    std::ostringstream out;
    velmok::app::writeAllRunsCsv(out, runs);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(csvCells(line).size(), 1 + 2 * runs.size()) << line;

    std::vector<std::vector<RisingSample>> rising;
    for (const auto& r : runs) rising.push_back(risingSamples(r.results));
    std::vector<int> filled(runs.size(), 0);
    std::vector<std::pair<double, double>> lastFilled(runs.size(), {0.0, 0.0});
    while (std::getline(lines, line)) {
        const auto cells = csvCells(line);
        ASSERT_EQ(cells.size(), 1 + 2 * runs.size()) << line;
        const double rpm = std::stod(cells[0]);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const auto& s = rising[k];
            const std::string& hpCell = cells[1 + 2 * k];
            const std::string& lbftCell = cells[2 + 2 * k];
            const std::string label = std::string(runs[k].name) + " at " + cells[0];
            EXPECT_EQ(hpCell.empty(), lbftCell.empty()) << label;
            if (hpCell.empty()) {
                EXPECT_TRUE(rpm < s.front().rpm + 0.5 || rpm > s.back().rpm - 0.5) << label << " left blank in its band";
                continue;
            }
            ++filled[k];
            ASSERT_TRUE(rpm >= s.front().rpm - 0.5 && rpm <= s.back().rpm + 0.5) << label << " outside its band";
            auto hi = std::lower_bound(s.begin(), s.end(), rpm - 0.5,
                                       [](const RisingSample& a, double v) { return a.rpm < v; });
            if (hi == s.end()) hi = std::prev(s.end());
            const auto lo = hi == s.begin() ? hi : std::prev(hi);
            const auto nextHi = std::next(hi) == s.end() ? hi : std::next(hi);
            // The row's printed speed is within half an rpm of its own: allow the sample beyond.
            const auto within = [](double v, double a, double b, double c) {
                return v >= std::min({a, b, c}) - 0.051 && v <= std::max({a, b, c}) + 0.051;
            };
            const double hp = std::stod(hpCell), lbft = std::stod(lbftCell);
            if (k == 0 || k == 2) {
                EXPECT_GE(hp, 0.0) << label << ": a cut's motoring is no output";
                lastFilled[k] = {rpm, hp};
            }
            EXPECT_TRUE(within(hp, lo->hp, hi->hp, nextHi->hp)) << label << ": " << hp << " hp";
            EXPECT_TRUE(within(lbft, lo->lbft, hi->lbft, nextHi->lbft)) << label << ": " << lbft << " lb-ft";
            if (std::string(plan[k].test) == "static" && hi != s.begin() && hi->rpm - lo->rpm > 1.0) {
                // The static run's grid points are whole rpm, so its row speeds are exact.
                const double f = (rpm - lo->rpm) / (hi->rpm - lo->rpm);
                EXPECT_NEAR(hp, lo->hp + f * (hi->hp - lo->hp), 0.1) << label << " not linear between its points";
            }
        }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_GT(filled[k], 10) << runs[k].name;
    // The K20A's column ends on a sample it fired in, not on the first of its
    // rev limiter's cuts.
    const auto& k20aPoints = runs[0].results.dataPoints;
    const bool cutReached = std::any_of(k20aPoints.begin(), k20aPoints.end(),
                                        [](const auto& p) { return p.rpm > 8600.0 && p.fuelPerCycle_mg <= 0.0; });
    ASSERT_TRUE(cutReached) << "the pull reached its rev limiter";
    // Named copies, not a structured binding: clang 14 cannot capture a binding in a lambda.
    const double lastRpm = lastFilled[0].first;
    const double lastHp = lastFilled[0].second;
    EXPECT_TRUE(std::any_of(k20aPoints.begin(), k20aPoints.end(), [&](const auto& p) {
        return p.fuelPerCycle_mg > 0.0 && std::abs(p.rpm - lastRpm) <= 0.5 &&
               std::abs(p.power_W / velmok::utils::units::kWattsPerHorsepower - lastHp) <= 0.051;
    })) << "the K20A's last row, " << lastRpm << " rpm " << lastHp << " hp, is no firing sample";
}
