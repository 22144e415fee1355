/*
 * Declares the intake manifold record, its two enumerations and their text conversions. The record
 * extends Part with plain public members, which fromRow or fromJson fill and toJson and the bind
 * methods read; nothing is checked on assignment, so validate has to be called for that.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The numeric values index the key table in the source file. A new layout goes before Unknown, at
// the same position as its key in the table.
enum class ManifoldConfiguration : int { SinglePlane = 0, DualPlane, TunnelRam, Itb, LogStyle, SheetMetal, Unknown };

// Indexes its own key table in the same way, with Unknown last and without a key.
enum class InjectorLocation : int { Port = 0, ThrottleBody, Direct, Unknown };

std::string manifoldConfigurationToString(ManifoldConfiguration value);
ManifoldConfiguration stringToManifoldConfiguration(const std::string& text);
std::string injectorLocationToString(InjectorLocation value);
InjectorLocation stringToInjectorLocation(const std::string& text);

class IntakeManifold : public Part {
public:
    IntakeManifold() : Part(PartCategory::IntakeManifold) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    // Circular runner area in cm² from the diameter in mm; 0 without a diameter.
    double calculateRunnerArea() const;
    // One-line summary made of the configuration key and whichever figures are set.
    std::string manifoldTypeDescription() const;

    ManifoldConfiguration configuration = ManifoldConfiguration::Unknown;
    std::optional<double> runner_length;         // mm
    std::optional<double> runner_diameter;       // mm
    // Stored independently of runner_diameter, and never filled in from calculateRunnerArea.
    std::optional<double> runner_cross_section;  // cm²
    std::string runner_taper;
    std::optional<double> plenum_volume;  // L
    std::string plenum_shape;
    std::optional<double> throttle_body_size;  // mm
    // Starts at 1, so a record whose source gives no count passes the 1 to 12 check in validate.
    int throttle_body_count = 1;
    std::string injector_bung_size;
    InjectorLocation injector_location = InjectorLocation::Unknown;
};

}  // namespace velmok::database
