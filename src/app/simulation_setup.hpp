#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dyno/dyno_config.hpp"

namespace velmok::app {

// The choices of the "Run Simulation" set-up, kept apart from any window: the
// values the user edits, their checks, and the conversion into a dyno
// configuration. The dialog draws it; the command-line program fills it from
// its options. Fields are single precision as the dialog's sliders are.
struct SimulationSetup {
    float startRpm = 1000.0f;
    float endRpm = 7000.0f;
    float samplingRateHz = 100.0f;
    float temperatureC = 25.0f;
    float pressureKPa = 101.3f;
    float humidityPercent = 0.0f;
    int correctionStandardIndex = 1;  // "SAE J1349"
    float maxRpm = 8000.0f;
    int simulationMode = 0;  // 0 time-based, 1 static
    int dynoType = 0;        // 0 inertia, 1 brake
    float drumMassKg = 50.0f;
    float drumRadiusM = 0.3f;
    bool lossesEnabled = false;
    float constantLoss = 0.0f;
    float linearLoss = 0.0f;
    float quadraticLoss = 0.0f;

    // The seven names the standard is chosen from, in display order.
    static const std::vector<std::string>& correctionStandardNames();
    static const char* const kDynoTypes[2];
    static const char* const kSimulationModes[2];

    // The selected standard's name, or "None" for an index out of range.
    std::string getCorrectionStandard() const;
    // Selects a standard by its exact name; false when the name is unknown.
    bool selectCorrectionStandard(const std::string& name);

    // Presets the speed band from the engine's redline (rpm), as the dialog
    // does when it opens: the band ends at the redline.
    void presetFromRedline(double redlineRpm);

    // The message of the first failing input or environment check, or empty
    // when the run may start.
    std::optional<std::string> checkInputs() const;

    // The dyno configuration of these choices; throws std::invalid_argument.
    dyno::DynoConfig buildDynoConfig() const;

    // Estimated run time shown beside the buttons (s).
    double estimatedDurationSeconds() const;
};

}  // namespace velmok::app
