#include "ui/panels/simulation_config_dialog.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/imgui_headless.hpp"
#include "fixtures/imgui_probe.hpp"
#include "popup_probe.hpp"

using velmok::app::SimulationSetup;
using velmok::test::HeadlessImGui;
using velmok::ui::dialogs::SimulationConfigDialog;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::string kDegC = "\xC2\xB0" "C";

struct RunOutcome {
    bool called = false;
    velmok::dyno::DynoConfig config;
};

// A dialog whose run callback records what it was handed.
SimulationConfigDialog openDialog(RunOutcome& outcome) {
    SimulationConfigDialog d;
    d.open = true;
    d.onRun = [&outcome](const velmok::dyno::DynoConfig& c) {
        outcome.called = true;
        outcome.config = c;
    };
    return d;
}

}  // namespace

// Every refusal: its text, the dialog left open and the callback not called.
// The first failing check wins, so each case breaks exactly one field.
TEST(SimulationConfigDialog, RunRefusesWithTheFirstFailingChecksText) {
    struct Case {
        const char* what;
        void (*change)(SimulationSetup&);
        std::string message;
    };
    const std::string envTail = ") is above typical dyno range (-10" + kDegC + " to 50" + kDegC +
                                "). Corrections may be inaccurate." + std::string(SimulationSetup::kAirRefusalTail);
    const std::string refused = SimulationSetup::kAirRefusalTail;
    const Case cases[] = {
        {"start 0", [](SimulationSetup& s) { s.startRpm = 0; }, "Start RPM must be greater than 0"},
        {"start NaN", [](SimulationSetup& s) { s.startRpm = kNaN; }, "Start RPM must be greater than 0"},
        {"start = end", [](SimulationSetup& s) { s.startRpm = 7000; }, "End RPM must be greater than Start RPM"},
        {"start +inf", [](SimulationSetup& s) { s.startRpm = kInf; }, "End RPM must be greater than Start RPM"},
        {"end NaN", [](SimulationSetup& s) { s.endRpm = kNaN; }, "End RPM must be greater than Start RPM"},
        {"end 20000", [](SimulationSetup& s) { s.endRpm = 20000; }, "End RPM exceeds reasonable limit (15000 RPM)"},
        {"end +inf", [](SimulationSetup& s) { s.endRpm = kInf; }, "End RPM exceeds reasonable limit (15000 RPM)"},
        {"rate 0.5", [](SimulationSetup& s) { s.samplingRateHz = 0.5f; }, "Sampling rate must be between 1 and 10000 Hz"},
        {"rate NaN", [](SimulationSetup& s) { s.samplingRateHz = kNaN; }, "Sampling rate must be between 1 and 10000 Hz"},
        {"temperature -51", [](SimulationSetup& s) { s.temperatureC = -51; },
         "Temperature is outside reasonable range (-50 to 80" + kDegC + ")"},
        {"temperature NaN", [](SimulationSetup& s) { s.temperatureC = kNaN; },
         "Temperature is outside reasonable range (-50 to 80" + kDegC + ")"},
        {"pressure +inf", [](SimulationSetup& s) { s.pressureKPa = kInf; },
         "Pressure is outside reasonable range (50 to 150 kPa)"},
        {"pressure NaN", [](SimulationSetup& s) { s.pressureKPa = kNaN; },
         "Pressure is outside reasonable range (50 to 150 kPa)"},
        {"humidity 101", [](SimulationSetup& s) { s.humidityPercent = 101; }, "Humidity must be between 0 and 100%"},
        {"humidity NaN", [](SimulationSetup& s) { s.humidityPercent = kNaN; }, "Humidity must be between 0 and 100%"},
        {"drum mass 0", [](SimulationSetup& s) { s.drumMassKg = 0; }, "Drum mass must be greater than 0"},
        {"drum mass NaN", [](SimulationSetup& s) { s.drumMassKg = kNaN; }, "Drum mass must be greater than 0"},
        {"drum mass in grams", [](SimulationSetup& s) { s.drumMassKg = 50000; }, SimulationSetup::kDrumMassTooLarge},
        {"drum mass +inf", [](SimulationSetup& s) { s.drumMassKg = kInf; }, SimulationSetup::kDrumMassTooLarge},
        {"drum radius 0", [](SimulationSetup& s) { s.drumRadiusM = 0; }, "Drum radius must be greater than 0"},
        {"drum radius NaN", [](SimulationSetup& s) { s.drumRadiusM = kNaN; }, "Drum radius must be greater than 0"},
        {"drum radius in mm", [](SimulationSetup& s) { s.drumRadiusM = 300; }, SimulationSetup::kDrumRadiusTooLarge},
        {"negative loss", [](SimulationSetup& s) { s.lossesEnabled = true; s.linearLoss = -1; },
         "Loss coefficients cannot be negative"},
        {"NaN loss", [](SimulationSetup& s) { s.lossesEnabled = true; s.quadraticLoss = kNaN; },
         "Loss coefficients cannot be negative"},
        {"huge loss", [](SimulationSetup& s) { s.lossesEnabled = true; s.constantLoss = 1e6f; },
         SimulationSetup::kLossesTooLarge},
        {"infinite loss", [](SimulationSetup& s) { s.lossesEnabled = true; s.quadraticLoss = kInf; },
         SimulationSetup::kLossesTooLarge},
        // The drum is checked whatever the dyno type.
        {"brake, drum 0", [](SimulationSetup& s) { s.dynoType = 1; s.drumMassKg = 0; },
         "Drum mass must be greater than 0"},
        // The environment checks, in the stream's default number format.
        {"60 C", [](SimulationSetup& s) { s.temperatureC = 60; }, "Temperature (60" + kDegC + envTail},
        {"-15 C", [](SimulationSetup& s) { s.temperatureC = -15; },
         "Temperature (-15" + kDegC + ") is below typical dyno range (-10" + kDegC + " to 50" + kDegC +
             "). Corrections may be inaccurate." + refused},
        {"65 kPa", [](SimulationSetup& s) { s.pressureKPa = 65; },
         "Pressure (65 kPa) is below typical dyno range (70-110 kPa). This corresponds to altitude > 3000m. "
         "Corrections may be inaccurate." + refused},
        {"115 kPa", [](SimulationSetup& s) { s.pressureKPa = 115; },
         "Pressure (115 kPa) is above typical dyno range (70-110 kPa). Corrections may be inaccurate." + refused},
        // Recording starts 500 rpm below the start: the message names the limit.
        {"start 300", [](SimulationSetup& s) { s.startRpm = 300; }, "Start speed must be at least 500 rpm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOutcome outcome;
        SimulationConfigDialog d = openDialog(outcome);
        c.change(d.setup);
        d.pressRun();
        EXPECT_TRUE(d.hasError);
        EXPECT_EQ(d.errorText, c.message);
        EXPECT_TRUE(d.open);
        EXPECT_FALSE(outcome.called);
    }
}

TEST(SimulationConfigDialog, TheSaeFactorCheckStopsExtremeAir) {
    // Inside the temperature and pressure bands, but the air is so thin and
    // warm (72 kPa, 45 °C) or so dense and cold (110 kPa, -5 °C) that the SAE
    // factor leaves 0.85..1.15 (about 1.50 and 0.83 by hand).
    struct Case {
        float kPa;
        float celsius;
        const char* tail;
    };
    const Case cases[] = {
        {72, 45, ") is above 1.15. Extreme conditions detected - results may be unreliable."},
        {110, -5, ") is below 0.85. Extreme conditions detected - results may be unreliable."},
    };
    for (const Case& c : cases) {
        RunOutcome outcome;
        SimulationConfigDialog d = openDialog(outcome);
        d.setup.pressureKPa = c.kPa;
        d.setup.temperatureC = c.celsius;
        d.pressRun();
        EXPECT_EQ(d.errorText.rfind("SAE correction factor (", 0), 0u) << d.errorText;
        EXPECT_NE(d.errorText.find(c.tail), std::string::npos) << d.errorText;
        // The refusal says the run does not start, and how it can.
        EXPECT_NE(d.errorText.find("The run will not start"), std::string::npos) << d.errorText;
        EXPECT_FALSE(outcome.called);
        // Choosing SAE J1349 again keeps it; another standard takes it away,
        // and the run under SAE J1349 is refused again.
        d.chooseCorrectionStandard(1);
        EXPECT_TRUE(d.hasError);
        d.chooseCorrectionStandard(2);
        EXPECT_FALSE(d.hasError);
        EXPECT_TRUE(d.errorText.empty());
        d.chooseCorrectionStandard(1);
        d.pressRun();
        EXPECT_NE(d.errorText.find("SAE correction factor ("), std::string::npos) << d.errorText;
        EXPECT_FALSE(outcome.called);
        d.chooseCorrectionStandard(0);
        d.pressRun();
        EXPECT_TRUE(outcome.called);
        EXPECT_FALSE(d.open);
    }
}

// A test cell at 1,200 m and 25 °C (about 87.7 kPa; SAE factor about 1.15)
// is refused only when the SAE correction is asked for; under any other
// choice it runs, and air outside the usual dyno range rides along with the
// run as warnings.
TEST(SimulationConfigDialog, OnlyTheSaeChoiceRefusesAirForItsFactor) {
    struct Case {
        const char* standard;
        float kPa, celsius;
        bool refused;
        std::vector<std::string> warningStarts;
    };
    const Case cases[] = {
        {"SAE J1349", 87.7f, 25, true, {}},
        {"None", 87.7f, 25, false, {}},
        {"DIN 70020", 87.7f, 25, false, {}},
        {"STD (Uncorrected)", 72, 45, false, {}},
        {"None", 65, 55, false, {"Temperature (55", "Pressure (65 kPa) is below"}},
        {"JIS B 8002", 112, -20, false, {"Temperature (-20", "Pressure (112 kPa) is above"}},
        {"SAE J1349", 65, 25, true, {}},
        // The dialog's own ranges still refuse whatever the standard.
        {"None", 45, 25, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + std::to_string(c.kPa));
        RunOutcome outcome;
        SimulationConfigDialog d = openDialog(outcome);
        ASSERT_TRUE(d.setup.selectCorrectionStandard(c.standard));
        d.setup.pressureKPa = c.kPa;
        d.setup.temperatureC = c.celsius;
        d.pressRun();
        EXPECT_EQ(d.hasError, c.refused) << d.errorText;
        EXPECT_EQ(outcome.called, !c.refused);
        if (c.refused) continue;
        const auto& w = outcome.config.airWarnings;
        ASSERT_EQ(w.size(), c.warningStarts.size());
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].rfind(c.warningStarts[i], 0), 0u) << w[i];
    }
}

// Hot, saturated, thin air passes each field's range but leaves about 2.5 kPa
// of dry air: the dialog refuses it under any standard with the text the
// command line gives, naming the dry-air pressure and the limit.
TEST(SimulationConfigDialog, AirWithTooLittleDryAirIsRefused) {
    for (const char* standard : {"None", "SAE J1349"}) {
        SCOPED_TRACE(standard);
        RunOutcome outcome;
        SimulationConfigDialog d = openDialog(outcome);
        ASSERT_TRUE(d.setup.selectCorrectionStandard(standard));
        d.setup.pressureKPa = 50;
        d.setup.temperatureC = 80;
        d.setup.humidityPercent = 100;
        d.pressRun();
        EXPECT_TRUE(d.hasError);
        EXPECT_EQ(d.errorText.rfind("Ambient air is invalid: dry-air pressure ", 0), 0u) << d.errorText;
        // At 80 °C the density limit holds: 0.2 kg/m³ × 287.058 J/(kg K) × 353.15 K.
        EXPECT_NE(d.errorText.find(" is below the engine model's minimum of 20274.9 Pa"), std::string::npos)
            << d.errorText;
        EXPECT_TRUE(d.open);
        EXPECT_FALSE(outcome.called);
        // Drier air of the same pressure and heat runs (the SAE choice
        // refuses it for its factor instead).
        if (std::string(standard) != "None") continue;
        d.setup.humidityPercent = 0;
        d.pressRun();
        EXPECT_FALSE(d.hasError) << d.errorText;
        EXPECT_TRUE(outcome.called);
    }
}

TEST(SimulationConfigDialog, AGoodRunHandsOverTheConfigurationAndCloses) {
    RunOutcome outcome;
    SimulationConfigDialog d = openDialog(outcome);
    d.hasError = true;
    d.errorText = "left from before";
    d.pressRun();
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.hasError);
    EXPECT_TRUE(d.errorText.empty());
    EXPECT_NEAR(outcome.config.drum.inertia, 50.0 * 0.5 * 0.3 * 0.3, 1e-5);
    EXPECT_EQ(outcome.config.recordFromRPM, 500.0);
    EXPECT_EQ(outcome.config.correctionStandard, "SAE J1349");

    // Without a callback a good run still closes.
    SimulationConfigDialog bare;
    bare.open = true;
    bare.pressRun();
    EXPECT_FALSE(bare.open);
}

TEST(SimulationConfigDialog, ARunStartThatThrowsIsShownAndKeepsTheDialog) {
    SimulationConfigDialog d;
    d.open = true;
    d.onRun = [](const velmok::dyno::DynoConfig&) { throw std::runtime_error("worker could not start"); };
    d.pressRun();
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(d.hasError);
    EXPECT_EQ(d.errorText, "worker could not start");
}

TEST(SimulationConfigDialog, BuildsEachDynoTypeModeAndLossChoice) {
    struct Case {
        int dynoType;
        int mode;
        bool losses;
        bool brake;
        velmok::dyno::SimulationMode expectedMode;
        double constant;
    };
    const Case cases[] = {
        {0, 0, false, false, velmok::dyno::SimulationMode::TIME_BASED, 0.0},
        {0, 1, false, false, velmok::dyno::SimulationMode::STATIC, 0.0},
        // A static mode left from before stays with the brake dyno.
        {1, 1, false, true, velmok::dyno::SimulationMode::STATIC, 0.0},
        {1, 0, true, true, velmok::dyno::SimulationMode::TIME_BASED, 12.5},
    };
    for (const Case& c : cases) {
        SimulationConfigDialog d;
        d.setup.dynoType = c.dynoType;
        d.setup.simulationMode = c.mode;
        d.setup.lossesEnabled = c.losses;
        d.setup.constantLoss = 12.5f;
        d.setup.linearLoss = 0.25f;
        d.setup.quadraticLoss = 0.0625f;
        const auto config = d.buildDynoConfig();
        EXPECT_EQ(config.brakeDynoEnabled, c.brake);
        EXPECT_EQ(config.dynoType, c.brake ? velmok::dyno::DynoType::BRAKE : velmok::dyno::DynoType::INERTIA);
        EXPECT_EQ(config.simulationMode, c.expectedMode);
        EXPECT_EQ(config.constantLoss_Nm, c.constant);
        EXPECT_EQ(config.viscousLoss_NmPerRadPerS, c.losses ? 0.25 : 0.0);
        EXPECT_EQ(config.aeroLoss_NmPerRadPerS2, c.losses ? 0.0625 : 0.0);
    }

    // Losses switched off with negative numbers typed in: no error, no losses.
    RunOutcome outcome;
    SimulationConfigDialog d = openDialog(outcome);
    d.setup.constantLoss = -5;
    d.pressRun();
    ASSERT_TRUE(outcome.called);
    EXPECT_EQ(outcome.config.constantLoss_Nm, 0.0);
}

TEST(SimulationConfigDialog, CorrectionNoteForNoneStdAndAFactorStandard) {
    SimulationConfigDialog d;
    for (const char* name : {"None", "STD (Uncorrected)"}) {
        ASSERT_TRUE(d.setup.selectCorrectionStandard(name));
        EXPECT_EQ(d.correctionNote().text, "No correction will be applied");
        EXPECT_FALSE(d.correctionNote().isError);
    }
    // At the standard's own reference air (1013 hPa, 293 K) the factor is one.
    ASSERT_TRUE(d.setup.selectCorrectionStandard("DIN 70020"));
    d.setup.pressureKPa = 101.3f;
    d.setup.temperatureC = 19.85f;
    EXPECT_EQ(d.correctionNote().text, "DIN 70020 correction factor: 1.0000");
    // Thinner air needs a factor above one.
    d.setup.pressureKPa = 90.0f;
    EXPECT_GT(std::stod(d.correctionNote().text.substr(d.correctionNote().text.rfind(' '))), 1.05);

    // Air the factor cannot be computed for: the note turns into the error.
    d.setup.selectCorrectionStandard("SAE J1349");
    d.setup.humidityPercent = 150;
    const auto note = d.correctionNote();
    EXPECT_TRUE(note.isError);
    EXPECT_EQ(note.text.rfind("Error calculating correction: ", 0), 0u) << note.text;
}

TEST(SimulationConfigDialog, OpeningForARunClearsTheMessageAndPresetsTheBand) {
    SimulationConfigDialog d;
    d.hasError = true;
    d.errorText = "old";
    d.setup.startRpm = 2000;
    d.openForRun(6600);
    EXPECT_TRUE(d.open);
    EXPECT_FALSE(d.hasError);
    EXPECT_TRUE(d.errorText.empty());
    EXPECT_EQ(d.setup.maxRpm, 6600.0f);
    EXPECT_EQ(d.setup.endRpm, 6600.0f);
    EXPECT_EQ(d.setup.startRpm, 2000.0f);
    d.openForRun(0);  // no redline known: the band stays
    EXPECT_EQ(d.setup.endRpm, 6600.0f);
}

TEST(SimulationConfigDialog, DensityNoteIsTheIdealGasDensity) {
    SimulationConfigDialog d;
    d.setup.pressureKPa = 101.325f;
    d.setup.temperatureC = 15.0f;
    EXPECT_NEAR(d.estimatedAirDensity(), 1.225, 0.001);  // the standard atmosphere at sea level

    // Humid air is lighter: at 25 C and 101.3 kPa, with water vapour's
    // saturation pressure of 3.17 kPa there, by hand (dry air's and vapour's
    // partial densities): 1.184 dry, 1.179 at 30 %, 1.178 at 40 %.
    d.setup.pressureKPa = 101.3;
    d.setup.temperatureC = 25.0f;
    const std::pair<float, double> cases[] = {{0.0f, 1.184}, {30.0f, 1.179}, {40.0f, 1.178}};
    for (const auto& [humidity, density] : cases) {
        d.setup.humidityPercent = humidity;
        EXPECT_NEAR(d.estimatedAirDensity(), density, 0.0005) << humidity << " %";
    }
}

// ---- drawing, without a window ----

namespace {

// Every frame as the main window would: the dialog's own render.
struct DialogFrame {
    SimulationConfigDialog& d;
    void operator()() const { d.render(); }
};

}  // namespace

TEST(SimulationConfigDialogRender, DrawsNothingClosedAndEveryStateOpen) {
    HeadlessImGui gui;
    SimulationConfigDialog d;
    const DialogFrame draw{d};
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(SimulationConfigDialog::kTitle));

    struct State {
        const char* what;
        void (*set)(SimulationConfigDialog&);
    };
    const State states[] = {
        {"no error", [](SimulationConfigDialog&) {}},
        {"an error", [](SimulationConfigDialog& x) { x.hasError = true; x.errorText = "100% %s %n broken"; }},
        {"brake dyno", [](SimulationConfigDialog& x) { x.setup.dynoType = 1; }},
        {"dyno type out of range", [](SimulationConfigDialog& x) { x.setup.dynoType = 7; }},
        {"static mode", [](SimulationConfigDialog& x) { x.setup.simulationMode = 1; }},
        {"standard out of range", [](SimulationConfigDialog& x) { x.setup.correctionStandardIndex = 42; }},
        {"factor error", [](SimulationConfigDialog& x) { x.setup.humidityPercent = 500; }},
        {"advanced with losses", [](SimulationConfigDialog& x) { x.showAdvanced = true; x.setup.lossesEnabled = true; }},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        d = SimulationConfigDialog{};
        d.open = true;
        s.set(d);
        EXPECT_GT(gui.frames(2, draw), 0);
        EXPECT_TRUE(HeadlessImGui::windowShown(SimulationConfigDialog::kTitle));
        // No run time is promised: the dialog cannot know the machine's pace.
        const std::string shown = velmok::test::renderedText(gui, draw);
        EXPECT_NE(shown.find("Run Simulation"), std::string::npos);
        EXPECT_EQ(shown.find("Estimated duration"), std::string::npos);
    }
    // Closed from outside: the modal leaves the popup stack.
    d.open = false;
    gui.frames(2, draw);
    EXPECT_FALSE(velmok::test::popupOnStack(SimulationConfigDialog::kTitle));
}

TEST(SimulationConfigDialogRender, RunAndCancelButtons) {
    HeadlessImGui gui;
    RunOutcome outcome;
    SimulationConfigDialog d = openDialog(outcome);
    const DialogFrame draw{d};
    gui.frames(2, draw);
    const ImGuiID run = HeadlessImGui::itemId(SimulationConfigDialog::kTitle, {"Run Simulation"});
    const ImGuiID cancel = HeadlessImGui::itemId(SimulationConfigDialog::kTitle, {"Cancel"});

    // A refused Run: the message appears, the dialog stays.
    d.setup.startRpm = 300;
    ASSERT_TRUE(gui.click(run, draw));
    EXPECT_TRUE(d.hasError);
    EXPECT_FALSE(outcome.called);
    EXPECT_TRUE(HeadlessImGui::windowShown(SimulationConfigDialog::kTitle));

    // A good Run: the callback, and the modal goes away.
    d.setup.startRpm = 1000;
    ASSERT_TRUE(gui.click(run, draw));
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(d.open);
    gui.frame(draw);
    EXPECT_FALSE(velmok::test::popupOnStack(SimulationConfigDialog::kTitle));

    // Cancel closes without calling back.
    outcome.called = false;
    d.open = true;
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(cancel, draw));
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(outcome.called);
    gui.frame(draw);
    EXPECT_FALSE(velmok::test::popupOnStack(SimulationConfigDialog::kTitle));
}

TEST(SimulationConfigDialogRender, AdvancedOptionsToggleShowsTheDrumAndLosses) {
    HeadlessImGui gui;
    SimulationConfigDialog d;
    d.open = true;
    const DialogFrame draw{d};
    gui.frames(2, draw);
    // The body is a child window of the modal; its name carries the child's ID.
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).rfind(std::string(SimulationConfigDialog::kTitle) + "/ConfigContent", 0) == 0) body = w;
    }
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(body->Name, {"Advanced Options..."}), draw));
    EXPECT_TRUE(d.showAdvanced);
    gui.frame(draw);
    // Expanded at once: the losses' checkbox inside it can be pressed.
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(body->Name, {"Enable friction/windage losses"}), draw));
    EXPECT_TRUE(d.setup.lossesEnabled);
}
