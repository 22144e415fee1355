#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dyno/dyno_config.hpp"

namespace velmok::core::engine {
class EngineConfig;
}

namespace velmok::app {

// The choices of the "Run Simulation" set-up, kept apart from any window: the
// values the user edits, their checks, and the conversion into a dyno
// configuration. The dialog draws it; the command-line program fills it from
// its options. Fields are single precision as the dialog's sliders are, save
// the pressure: a configuration's 101325 Pa must reach the run (and its
// export) as 101.325 kPa, which no float holds.
struct SimulationSetup {
    float startRpm = 1000.0f;
    float endRpm = 7000.0f;
    float samplingRateHz = 100.0f;
    float temperatureC = 25.0f;
    double pressureKPa = 101.3;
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

    // Upper bounds of the drum and loss fields. Beyond them a number is a
    // slip of units (grams typed for kilograms, millimetres for metres) or a
    // loss larger than any engine's torque, never a real test bench.
    // Lowest start speed: recording begins 500 rpm below it.
    static constexpr float kMinStartRpm = 500.0f;
    static constexpr const char* kStartRpmTooLow = "Start speed must be at least 500 rpm";
    static constexpr float kMaxDrumMassKg = 5000.0f;
    static constexpr float kMaxDrumRadiusM = 2.0f;
    static constexpr float kMaxConstantLossNm = 1000.0f;
    static constexpr float kMaxLinearLoss = 10.0f;     // N·m·s/rad
    static constexpr float kMaxQuadraticLoss = 1.0f;   // N·m·s²/rad²
    static constexpr const char* kDrumMassTooLarge = "Drum mass must be at most 5000 kg";
    static constexpr const char* kDrumRadiusTooLarge = "Drum radius must be at most 2 m";
    // Said after the air refusal that only the SAE correction makes.
    static constexpr const char* kAirRefusalTail =
        " The run will not start with SAE J1349 correction: choose another standard to run in this air, "
        "with the concern kept as a warning.";
    static constexpr const char* kLossesTooLarge =
        "Loss coefficients exceed reasonable limits (constant 1000 N\xC2\xB7m, linear 10 N\xC2\xB7m\xC2\xB7s/rad, "
        "quadratic 1 N\xC2\xB7m\xC2\xB7s\xC2\xB2/rad\xC2\xB2)";

    // The seven names the standard is chosen from, in display order.
    static const std::vector<std::string>& correctionStandardNames();
    static const char* const kDynoTypes[2];
    static const char* const kSimulationModes[2];

    // The selected standard's name, or "None" for an index out of range.
    std::string getCorrectionStandard() const;
    // Selects a standard by its exact name; false when the name is unknown.
    bool selectCorrectionStandard(const std::string& name);

    // Takes the air from a configuration's environment keys: the pressure
    // (else the standard atmosphere at the stated altitude), temperature,
    // humidity and correction standard. A figure the configuration does not
    // state goes back to the set-up's default. `stated` says whether any key
    // was there; `problem` names a correction standard no one knows (the
    // standard then stays at its default).
    struct ConfiguredAir {
        bool stated = false;
        std::string problem;
    };
    ConfiguredAir takeAirFrom(const core::engine::EngineConfig& engine);
    // The canonical name of a standard given by its full or short name
    // ("DIN" or "DIN 70020", "None"), or empty when no standard has that name.
    static std::optional<std::string> standardNamed(const std::string& name);

    // Presets the speed band from the engine's redline (rpm), as the dialog
    // does when it opens: the band ends at the redline.
    void presetFromRedline(double redlineRpm);

    // The message of the first failing input check, or empty when the run
    // may start. With SAE J1349 chosen the environment checks refuse too;
    // with any other standard they are warnings the run's results keep.
    std::optional<std::string> checkInputs() const;
    // The message of the first failing input check (speeds, sampling, the
    // plausible ranges of the air, drum and losses), or empty.
    std::optional<std::string> checkRequiredInputs() const;
    // The speed band's and the air's checks of checkRequiredInputs, on figures
    // of full precision: the command line checks its options as given, before
    // they become the dialog's single-precision fields.
    static std::optional<std::string> checkBand(double startRpm, double endRpm);
    static std::optional<std::string> checkAir(double temperatureC, double pressureKPa, double humidityPercent);
    // The environment checks (temperature and pressure outside the usual dyno
    // range and, with SAE J1349 chosen, its factor outside 0.85 to 1.15), each
    // a sentence. A test cell at altitude is a normal place to run, so a
    // headless run prints these and keeps them in its results instead of
    // refusing.
    std::vector<std::string> environmentWarnings() const;
    // SAE J1349 is the chosen standard.
    bool correctsToSaeJ1349() const;

    // The dyno configuration of these choices; throws std::invalid_argument.
    dyno::DynoConfig buildDynoConfig() const;
};

}  // namespace velmok::app
