#pragma once

#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/simulation_setup.hpp"
#include "dyno/dyno_config.hpp"

#include "ui/panels/modal_slot.hpp"

namespace velmok::core::engine {
class EngineConfig;
}

namespace velmok::ui::dialogs {

// The modal "Run Simulation": draws the window-free set-up (its fields, checks
// and conversion live in app::SimulationSetup, shared with velmok-dyno) and
// hands the finished dyno configuration to `onRun`. The owner opens it by
// setting `open` (or through openForRun) and calls render() every frame.
class SimulationConfigDialog {
public:
    static constexpr const char* kTitle = "Run Simulation";
    static constexpr const char* kAirFromConfiguration = "Air from the configuration";

    // The "Run Simulation" button's own blue fills, and a label colour that
    // reads on all three of them under the theme's text colour.
    struct RunButtonColours {
        ImVec4 normal, hovered, active, label;
    };
    static RunButtonColours runButtonColours(const ImVec4& themeText);

    bool open = false;
    bool showAdvanced = false;
    // startRpm, endRpm, samplingRateHz, the air, the standard, maxRpm, the
    // mode, the dyno type, the drum and the losses.
    app::SimulationSetup setup;
    std::string errorText;
    bool hasError = false;
    std::function<void(const dyno::DynoConfig&)> onRun;

    // What an owner does when the user asks for a run: open the dialog with
    // no message and end the speed band at the engine's redline (rpm; a
    // redline of 0 or less leaves the band as it was).
    void openForRun(double redlineRpm);

    // On a load or New: the air fields take the configuration's environment
    // keys, else the defaults. The user's edits then last until the next
    // load; nothing is written back to the configuration.
    void takeAirFrom(const core::engine::EngineConfig& engine);
    // The air fields still hold the air the configuration stated.
    bool airFromConfiguration() const;

    void render();
    void renderActionButtons();

    // The "Run Simulation" button: checks, converts and calls `onRun`; on any
    // refusal or failure the message is shown and the dialog stays open.
    void pressRun();
    // "Cancel" and the title-bar close button: close without calling back.
    void cancel();
    // The standard's combo: a refusal shown stays only while it still holds
    // for the newly chosen standard.
    void chooseCorrectionStandard(int index);

    dyno::DynoConfig buildDynoConfig() const { return setup.buildDynoConfig(); }
    std::string getCorrectionStandard() const { return setup.getCorrectionStandard(); }

    // The grey note under the standard's combo, or a red one when the factor
    // cannot be computed for the chosen air.
    struct CorrectionNote {
        std::string text;
        bool isError = false;
    };
    CorrectionNote correctionNote() const;
    // Dry-air density of the chosen air (kg/m³), the ideal-gas estimate shown
    // under the environment sliders.
    double estimatedAirDensity() const;

private:
    struct AirFields {
        float temperatureC;
        double pressureKPa;
        float humidityPercent;
        int standard;
        bool operator==(const AirFields&) const = default;
    };
    AirFields airFields() const;
    std::optional<AirFields> configurationAir_;
    std::string configurationAirProblem_;
    panels::ModalSlot modal_;
    void renderBody();
    // `widgetX`: where the rows' widgets begin.
    void renderAdvanced(float widgetX);
    void setError(std::string message);
};

}  // namespace velmok::ui::dialogs
