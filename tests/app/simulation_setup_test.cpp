#include "app/simulation_setup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "app/dyno_cli.hpp"
#include "app/result_export.hpp"
#include "fixtures/scratch_folder.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "fixtures/test_engine_source.hpp"
#include "utils/units/conversions.hpp"

using velmok::app::SimulationSetup;

TEST(SimulationSetup, DefaultsBuildTheDialogsConfiguration) {
    const auto c = SimulationSetup{}.buildDynoConfig();
    EXPECT_NEAR(c.drum.mass, 50.0, 1e-9);
    EXPECT_NEAR(c.drum.radius, 0.3, 1e-6);
    EXPECT_NEAR(c.drum.inertia, 2.25, 1e-5);
    EXPECT_EQ(c.samplingRate_Hz, 100.0);
    EXPECT_EQ(c.startRPM, 1000.0);
    EXPECT_EQ(c.endRPM, 7000.0);
    EXPECT_EQ(c.recordFromRPM, 500.0);
    EXPECT_NEAR(c.ambientPressure_Pa, 101300.0, 0.01);
    EXPECT_NEAR(c.ambientTemperature_K, 298.15, 1e-9);
    EXPECT_EQ(c.correctionStandard, "SAE J1349");
    EXPECT_FALSE(c.brakeDynoEnabled);
    EXPECT_EQ(c.constantLoss_Nm, 0.0);
}

TEST(SimulationSetup, ChecksInOrder) {
    struct Case {
        void (*change)(SimulationSetup&);
        std::string message;
    };
    const Case cases[] = {
        {[](SimulationSetup& s) { s.startRpm = 0; }, "Start RPM must be greater than 0"},
        {[](SimulationSetup& s) { s.startRpm = 499; }, "Start speed must be at least 500 rpm"},
        {[](SimulationSetup& s) { s.startRpm = 7000; }, "End RPM must be greater than Start RPM"},
        {[](SimulationSetup& s) { s.endRpm = 20000; }, "End RPM exceeds reasonable limit (15000 RPM)"},
        {[](SimulationSetup& s) { s.samplingRateHz = 0.5f; }, "Sampling rate must be between 1 and 10000 Hz"},
        {[](SimulationSetup& s) { s.humidityPercent = 101; }, "Humidity must be between 0 and 100%"},
        {[](SimulationSetup& s) { s.drumRadiusM = 0; }, "Drum radius must be greater than 0"},
        {[](SimulationSetup& s) { s.lossesEnabled = true; s.linearLoss = -1; }, "Loss coefficients cannot be negative"},
        {[](SimulationSetup& s) { s.temperatureC = 60; },
         "Temperature (60\xC2\xB0" "C) is above typical dyno range (-10\xC2\xB0" "C to 50\xC2\xB0" "C). Corrections may be inaccurate." +
             std::string(SimulationSetup::kAirRefusalTail)},
        {[](SimulationSetup& s) { s.pressureKPa = 65; },
         "Pressure (65 kPa) is below typical dyno range (70-110 kPa). This corresponds to altitude > 3000m. "
         "Corrections may be inaccurate." + std::string(SimulationSetup::kAirRefusalTail)},
    };
    for (const auto& c : cases) {
        SimulationSetup s;
        c.change(s);
        EXPECT_EQ(s.checkInputs().value_or("(passed)"), c.message);
    }
    SimulationSetup negativeButOff;
    negativeButOff.linearLoss = -1;
    EXPECT_FALSE(negativeButOff.checkInputs());
    EXPECT_EQ(negativeButOff.buildDynoConfig().viscousLoss_NmPerRadPerS, 0.0);
}

// Air inside every range whose water vapour leaves too little dry air to run
// on is an input error for the window and the command line alike, under any
// standard, with the message the run itself would refuse it with.
TEST(SimulationSetup, AirWithTooLittleDryAirIsRefusedWhateverTheStandard) {
    struct Case {
        double kPa;
        float celsius, humidity;
        bool refused;
    };
    // Saturated air at 80 °C holds about 47.5 kPa of vapour, at 70 °C about 31 kPa.
    const Case cases[] = {{50.0, 80.0f, 100.0f, true},
                          {50.0, 70.0f, 100.0f, true},
                          {60.0, 70.0f, 100.0f, false},
                          {50.0, 80.0f, 0.0f, false}};
    for (const Case& k : cases) {
        for (const char* standard : {"SAE J1349", "None"}) {
            SimulationSetup s;
            s.pressureKPa = k.kPa;
            s.temperatureC = k.celsius;
            s.humidityPercent = k.humidity;
            ASSERT_TRUE(s.selectCorrectionStandard(standard));
            const auto problem = s.checkRequiredInputs();
            ASSERT_EQ(problem.has_value(), k.refused) << k.kPa << " kPa " << k.celsius << " C " << standard;
            if (!k.refused) continue;
            EXPECT_EQ(problem->rfind("Ambient air is invalid: dry-air pressure ", 0), 0u) << *problem;
            EXPECT_NE(problem->find("minimum of "), std::string::npos) << *problem;
            EXPECT_EQ(s.checkInputs(), problem);
            EXPECT_EQ(s.buildDynoConfig().getValidationError(), *problem);
        }
    }
}

TEST(SimulationSetup, BrakeAndStaticSelectionAndStandards) {
    SimulationSetup s;
    s.dynoType = 1;
    s.simulationMode = 1;
    ASSERT_TRUE(s.selectCorrectionStandard("DIN 70020"));
    EXPECT_FALSE(s.selectCorrectionStandard("din"));
    const auto c = s.buildDynoConfig();
    EXPECT_TRUE(c.brakeDynoEnabled);
    EXPECT_EQ(c.simulationMode, velmok::dyno::SimulationMode::STATIC);
    EXPECT_EQ(c.correctionStandard, "DIN 70020");

    s.startRpm = 500;  // the lowest start: recording begins at 0 rpm
    EXPECT_FALSE(s.checkInputs());
    EXPECT_EQ(s.buildDynoConfig().recordFromRPM, 0.0);
    s.startRpm = 300;
    EXPECT_THROW(s.buildDynoConfig(), std::invalid_argument);
}

TEST(SimulationSetup, RedlinePresetsTheBand) {
    SimulationSetup s;
    s.presetFromRedline(6600);
    EXPECT_EQ(s.endRpm, 6600.0f);
    EXPECT_EQ(s.maxRpm, 6600.0f);
    EXPECT_EQ(s.startRpm, 1000.0f);
    s.presetFromRedline(1200);
    EXPECT_EQ(s.startRpm, 700.0f);
}

// The band preset from the redline and the engine's own limit are two
// conversions of one rpm figure. A sweep, a pull and a static calculation over
// the default band of every shipped engine end without a rev-limiter warning;
// asked to go past the redline, each says the limiter cut it short. The
// engine's limits come from its adapter, its torque from a stand-in curve, so
// the runs stay cheap.
TEST(SimulationSetup, RedlineBandEndsWithoutLimiterWarningUnlessItAsksForMore) {
    namespace fs = std::filesystem;
    std::vector<fs::path> engines;
    for (const char* folder : {"data/examples", "data/engines"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(VELMOK_SOURCE_DIR) / folder)) {
            if (entry.path().extension() == ".json") engines.push_back(entry.path());
        }
    }
    ASSERT_GE(engines.size(), 8u);
    const auto previous = fs::current_path();
    fs::current_path(VELMOK_SOURCE_DIR);  // compressor maps are named from the project folder
    std::atomic<bool> cancel{false};
    for (const fs::path& file : engines) {
        const auto engine = velmok::core::engine::loadEngineConfigFile(file.string());
        const velmok::dyno::DynoEngineAdapter limits(engine, false, file.parent_path());
        for (const double beyond : {0.0, 400.0}) {
            for (const char* test : {"sweep", "pull", "static"}) {
                const std::string kind = test;
                SimulationSetup setup;
                setup.presetFromRedline(engine.getRedlineSpeed() / velmok::utils::units::kRadPerSecondPerRpm);
                setup.endRpm += static_cast<float>(beyond);
                setup.dynoType = kind == "sweep" ? 1 : 0;
                setup.simulationMode = kind == "static" ? 1 : 0;
                const auto config = setup.buildDynoConfig();
                auto source = std::make_shared<velmok::testing::TestEngineSource>(
                    velmok::testing::TestEngineSource::defaultCurve(), limits.getMaxRPM(), limits.getMinRPM());
                velmok::dyno::DynoResults r;
                if (kind == "sweep") {
                    velmok::dyno::BrakeDyno bench(config);
                    bench.setEngineSource(source);
                    r = bench.runSweepSimulation(config.startRPM, config.endRPM, {}, {}, &cancel);
                } else {
                    velmok::dyno::InertiaDyno bench(config);
                    bench.setEngineSource(source);
                    r = bench.runPull({}, {}, &cancel);
                }
                const auto cut = std::count_if(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
                    return w.rfind("Rev limiter: the test ended at ", 0) == 0;
                });
                EXPECT_EQ(cut, beyond > 0.0 ? 1 : 0)
                    << file.filename() << " " << kind << " to " << config.endRPM << " rpm";
                // The static band ends on its last 100 rpm step at or below
                // the redline, never beyond it.
                if (kind == "static") {
                    ASSERT_FALSE(r.dataPoints.empty()) << file.filename();
                    const double last = r.dataPoints.back().rpm;
                    EXPECT_LE(last, limits.getMaxRPM() + 1.0) << file.filename() << " to " << config.endRPM;
                    EXPECT_GT(last, limits.getMaxRPM() - 100.0) << file.filename() << " to " << config.endRPM;
                }
            }
        }
    }
    fs::current_path(previous);
}

// The air checks refuse a run in the dialog but are warnings for a headless
// run: thin air at altitude passes every input check.
TEST(SimulationSetup, EnvironmentChecksAreWarningsBesideTheInputChecks) {
    struct Case {
        float kPa, celsius;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {101.3f, 25.0f, {}},
        {85.0f, 25.0f, {"SAE correction factor ("}},  // about 1,500 m
        {65.0f, 55.0f, {"Temperature (55", "Pressure (65 kPa) is below", "SAE correction factor ("}},
        {112.0f, -20.0f, {"Temperature (-20", "Pressure (112 kPa) is above", "SAE correction factor ("}},
    };
    for (const auto& c : cases) {
        SimulationSetup s;
        s.pressureKPa = c.kPa;
        s.temperatureC = c.celsius;
        EXPECT_FALSE(s.checkRequiredInputs()) << c.kPa;
        const auto warnings = s.environmentWarnings();
        ASSERT_EQ(warnings.size(), c.starts.size()) << c.kPa;
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].rfind(c.starts[i], 0), 0u) << warnings[i];
        }
        // With SAE J1349 chosen the dialog refuses on the first of them.
        EXPECT_EQ(s.checkInputs(), warnings.empty() ? std::nullopt
                                                    : std::optional<std::string>(warnings.front() +
                                                                                 SimulationSetup::kAirRefusalTail));
        // Under another standard the SAE factor is no concern and nothing refuses.
        ASSERT_TRUE(s.selectCorrectionStandard("None"));
        EXPECT_FALSE(s.checkInputs());
        const auto other = s.environmentWarnings();
        EXPECT_EQ(other.size(), static_cast<std::size_t>(std::count_if(c.starts.begin(), c.starts.end(), [](const std::string& w) {
                                    return w.rfind("SAE", 0) != 0;
                                })));
    }
}

// The temperature and humidity fields are floats, as the dialog's sliders are: a
// typed 30.3 °C reaches the run and its export as typed, not as the float's
// 30.299999.
TEST(SimulationSetup, TheAirFiguresReachTheExportAsTyped) {
    velmok::app::DynoCliRequest request;
    request.configPath = std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json";
    request.temperatureC = 30.3;
    request.humidityPercent = 33.3;
    request.pressureKPa = 98.7;
    velmok::app::PreparedRun run;
    ASSERT_FALSE(velmok::app::prepareDynoRun(request, run));
    velmok::dyno::DynoResults results;
    results.ambientPressure_Pa = run.dynoConfig.ambientPressure_Pa;
    results.ambientTemperature_K = run.dynoConfig.ambientTemperature_K;
    results.relativeHumidity = run.dynoConfig.relativeHumidity;
    std::ostringstream json;
    velmok::app::writeResultsJson(json, results);
    const std::string text = json.str();
    EXPECT_NE(text.find("\"temperature_C\": 30.300000,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"pressure_kPa\": 98.700000,"), std::string::npos) << text;
}

// A configuration's 101325 Pa, or a typed 101.325 kPa, reaches the run and its
// export to the last digit.
TEST(SimulationSetup, ThePressureKeepsEveryDigitOnItsWayToTheExport) {
    velmok::testing::ScratchFolder scratch("velmok_setup_pressure");
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/data/examples/honda_k20a.json");
    auto doc = nlohmann::json::parse(in);
    doc["environment"] = {{"ambient_pressure_Pa", 101325.0}};
    const std::string config = scratch.write("engine.json", doc.dump(4));

    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "--pressure-kpa 101.325" : "environment.ambient_pressure_Pa 101325");
        velmok::app::DynoCliRequest request;
        request.configPath = config;
        if (typed) request.pressureKPa = 101.325;
        velmok::app::PreparedRun run;
        ASSERT_FALSE(velmok::app::prepareDynoRun(request, run));
        EXPECT_EQ(run.dynoConfig.ambientPressure_Pa, 101325.0);

        velmok::dyno::DynoResults results;
        results.ambientPressure_Pa = run.dynoConfig.ambientPressure_Pa;
        std::ostringstream json;
        velmok::app::writeResultsJson(json, results);
        EXPECT_EQ(nlohmann::json::parse(json.str())["environmentalConditions"]["pressure_kPa"].get<double>(), 101.325);
    }
}
