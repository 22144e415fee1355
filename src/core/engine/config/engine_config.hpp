#pragma once

#include "core/engine/config/vcr_config.hpp"
#include "systems/fuel/fuel_properties.hpp"
#include "utils/config/config.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmok::core::engine {

// The engine definition: a configuration document that has passed the engine
// rules, the ambient settings read after them, and typed getters in SI units.
class EngineConfig : public utils::config::Config {
public:
    // Multiplier from rpm to rad/s used at every interface of the definition.
    static constexpr double kRadPerSecPerRpm = 0.104719755;

    // The default definition: null document, default ambient settings, not validated.
    EngineConfig() = default;
    // Copies the document, validates it (throwing the first broken rule as
    // ConfigException) and then reads the ambient settings.
    explicit EngineConfig(const utils::config::Config& document);

    // Ambient settings, read once by the converting constructor.
    std::optional<double> altitude_m;
    std::optional<double> ambient_pressure_Pa;
    static constexpr double kDefaultAmbientTemperature_K = 298.15;
    static constexpr double kDefaultRelativeHumidity = 0.0;
    static constexpr const char* kDefaultName = "Unnamed Engine";
    // Turbocharger shaft speed limit (rpm) when `forced_induction.turbo.max_speed_rpm` is not given.
    static constexpr double kDefaultTurboSpeedLimit_rpm = 200000.0;
    double ambient_temperature_K = kDefaultAmbientTemperature_K;
    double relative_humidity = kDefaultRelativeHumidity;  // fraction 0..1

    // Barometric pressure of the test cell (Pa): stated, else the standard atmosphere
    // at the stated altitude, else 101325 Pa. This is the pressure a run reports and
    // corrects from.
    double getAmbientPressure() const;
    // Pressure of the standard atmosphere at an altitude (Pa), 0 above its reach.
    static double standardAtmospherePressure(double altitude_m);
    // Pressure of the dry air the engine breathes (Pa): the ambient pressure less the partial pressure of the water vapour the
    // humid air holds at the ambient temperature. The vapour does not burn: it only
    // displaces oxygen-carrying air. Never below 0.
    double getDryAirPressure() const;
    std::string correction_standard = "NONE";

    // Folder of the file the definition was loaded from (empty when unknown).
    // Relative file names inside the configuration are looked up there first,
    // then in the working directory, so an engine and its files move together.
    std::filesystem::path configurationFolder;
    std::string resolveConfiguredPath(const std::string& configured) const;

    std::string getName() const;
    double getBore() const;    // m
    double getStroke() const;  // m
    int getCylinderCount() const;
    double getConnectingRodLength() const;    // m
    double getIntakeValveDiameter() const;    // m
    double getExhaustValveDiameter() const;   // m
    double getIntakeCamDuration() const;      // rad
    int getIntakeValvesPerCylinder() const;
    int getExhaustValvesPerCylinder() const;
    std::string getFuelType() const;
    bool isDiesel() const;
    double getCombustionEfficiency() const;
    double getIgnitionTimingBTDC() const;  // crank degrees before top dead centre
    bool isEgrEnabled() const;
    double getEgrRate() const;
    double getIdleSpeed() const;     // rad/s
    double getRedlineSpeed() const;  // rad/s
    // "single", "inline", "v" or "flat".
    std::string getLayoutString() const;
    std::vector<int> getFiringOrder() const;

    // Geometric compression ratio, stated or computed from the parts block.
    double getCompressionRatio() const;
    VcrConfig getVcrConfig() const;

    // Built anew on every call: from the fuel file, the built-in diesel or the fuel keys.
    systems::fuel::FuelProperties getFuelProperties() const;
    // Research octane number the knock model uses.
    double getKnockFuelRON() const;

    // The engine rules; throws ConfigException with the first broken rule.
    void validate() const;
    void validateKeys() const;
    void validateGeometry() const;
    void validateValvetrain() const;
    void validateCombustion() const;
    void validateOperatingLimits() const;

private:
    void validateIntegerKeys() const;
    void validateEnvironment() const;
    void validateVcr() const;
    void validateEcu() const;
    // Values of the right kind whose meaning no engine can have: valve heads
    // wider than the bore, a fuel that releases more heat than its air can
    // burn, angles beyond a cycle, sizes outside the air path's reach.
    void validatePhysicalBounds() const;
    // Settings the models would refuse only once a run had started, checked
    // after every rule above so those keep their order.
    void validateModelSettings() const;
    void validateSuperchargerRating() const;
};

// Reads, validates and returns the engine definition in a file, remembering
// the file's folder. Throws ConfigException.
EngineConfig loadEngineConfigFile(const std::string& path);

}  // namespace velmok::core::engine
