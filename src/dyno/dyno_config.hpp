#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmok::dyno {

// Solid-cylinder inertia drum of the time-based pull.
struct DrumProperties {
    double mass = 0.0;     // kg
    double radius = 0.0;   // m
    double inertia = 0.0;  // kg·m²

    DrumProperties() = default;
    // Throws std::invalid_argument for a mass or radius not above 0.
    DrumProperties(double mass_kg, double radius_m);
};

// Any value other than TIME_BASED selects the static calculation.
enum class SimulationMode : std::int32_t { TIME_BASED = 0, STATIC = 1 };
// Carried for the user interface; brakeDynoEnabled alone chooses the bench.
enum class DynoType : std::int32_t { INERTIA = 0, BRAKE = 1 };

// Settings of one dyno test. A plain value: the setters validate and throw,
// getValidationError checks a whole configuration and never throws.
struct DynoConfig {
    DrumProperties drum;
    double samplingRate_Hz = 100.0;
    double startRPM = 1000.0;
    double endRPM = 7000.0;
    double recordFromRPM = 800.0;
    double ambientPressure_Pa = 101300.0;
    double ambientTemperature_K = 298.15;
    double relativeHumidity = 0.0;
    std::string correctionStandard = "None";
    SimulationMode simulationMode = SimulationMode::TIME_BASED;
    double constantLoss_Nm = 0.0;
    double viscousLoss_NmPerRadPerS = 0.0;
    double aeroLoss_NmPerRadPerS2 = 0.0;
    bool brakeDynoEnabled = false;
    DynoType dynoType = DynoType::INERTIA;
    double maxTorque_Nm = 1000.0;
    double maxPower = 750.0;
    double responseTime_s = 0.05;
    double bandwidth_Hz = 20.0;
    double rampRate_RPMPerS = 100.0;
    double kp = 0.15;
    double ki = 0.02;
    double kd = 0.0007;
    double integralMin = -1000.0;
    double integralMax = 1000.0;
    double outputMin = -1.0;
    double outputMax = 1.0;
    double targetRPM = 3000.0;
    double holdDuration_s = 5.0;
    double rpmTolerance = 2.0;
    // Sentences about the run's air (outside the usual dyno range) that the
    // set-up let through; the run's results carry them ahead of their own.
    std::vector<std::string> airWarnings;

    void setDrumProperties(const DrumProperties& drumProperties);
    void setDAQ(double samplingRate, double start, double end, double recordFrom);
    // Refuses non-finite or implausible ambient air (see the limits below) and
    // air whose dry part (what is left beside the water vapour) is too thin
    // for the engine's intake model.
    void setEnvironment(double pressure_Pa, double temperature_K, double humidity);
    // Stores the canonical name of a known standard; throws for an unknown one.
    void setCorrectionStandard(const std::string& name);
    void setBrakeDynoEnabled(bool enabled);

    bool isValid() const;
    // Message of the first failing rule, or empty when the configuration is usable.
    std::string getValidationError() const;

    // Ambient air a dyno cell can have: beyond these the numbers are unit
    // mistakes (kPa typed as Pa, °C typed as K), not weather.
    static constexpr double kMinAmbientPressure_Pa = 10000.0;
    static constexpr double kMaxAmbientPressure_Pa = 200000.0;
    static constexpr double kMinAmbientTemperature_K = 173.15;
    static constexpr double kMaxAmbientTemperature_K = 373.15;
};

// Why air of this pressure (Pa), temperature (K) and relative humidity (0..1)
// cannot feed an engine, or empty when it can: the engine breathes only the
// dry part, which must reach the intake model's minimum pressure and density.
std::string dryAirProblem(double pressure_Pa, double temperature_K, double humidity);

}  // namespace velmok::dyno
