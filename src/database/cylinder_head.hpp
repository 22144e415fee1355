/*
 * Declares a cylinder head as a part with public data members, plus the two enums that classify
 * its valve layout and chamber shape. Callers fill it from a row or from JSON, may ask validate()
 * for problems, and save it with the SQL and binding methods. Nothing is checked on assignment.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The numbers index a key table in the source file, so the order matters and Unknown has to stay
// last, just past the final key.
enum class ValveConfiguration : int { Sohc2v = 0, Sohc3v, Sohc4v, Dohc2v, Dohc4v, Dohc5v, Ohv2v, Unknown };

enum class CombustionChamberType : int { Hemi = 0, Wedge, PentRoof, Bathtub, Squish, Unknown };

std::string valveConfigurationToString(ValveConfiguration value);
ValveConfiguration stringToValveConfiguration(const std::string& text);
std::string combustionChamberTypeToString(CombustionChamberType value);
CombustionChamberType stringToCombustionChamberType(const std::string& text);

class CylinderHead : public Part {
public:
    CylinderHead() : Part(PartCategory::CylinderHead) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    int intakeValvesPerCylinder() const;
    int exhaustValvesPerCylinder() const;
    double totalValveArea() const;  // mm²
    std::string valveConfigString() const;

    ValveConfiguration valve_configuration = ValveConfiguration::Unknown;
    // Stays 0 until loaded; validate() accepts 1 to 6.
    int valves_per_cylinder = 0;
    double combustion_chamber_volume = 0.0;  // cc
    CombustionChamberType chamber_type = CombustionChamberType::Unknown;
    // An unset optional means the measurement is not known, which is different from zero.
    std::optional<double> intake_valve_diameter;   // mm
    std::optional<double> exhaust_valve_diameter;  // mm
    std::optional<double> valve_angle;             // degrees included
    std::optional<double> intake_port_volume;
    std::optional<double> exhaust_port_volume;
    std::optional<double> max_lift;
    std::string flow_data_json;
    std::optional<double> compatible_bore;
    std::optional<double> compatible_spacing;
};

}  // namespace velmok::database
