/*
 * Holds one turbocharger's geometry, cooling, bearing and limits as a part that converts to and
 * from database rows and JSON. The fields are public, so assignments go unchecked until a caller
 * runs validate(). Optional fields tell an absent value from a real zero.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// Values count up from Journal = 0 to Unknown = 3; inserting one earlier renumbers those after it.
enum class BearingType : int { Journal = 0, BallBearing, CeramicBall, Unknown };

std::string bearingTypeToString(BearingType value);
BearingType stringToBearingType(const std::string& text);

// Catalogue record of a turbocharger (not the simulation's turbo state).
class Turbocharger : public Part {
public:
    Turbocharger() : Part(PartCategory::Turbocharger) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    // Values bound from firstIndex on must match getInsertSQL()'s placeholders in order.
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    // Trim = smaller wheel diameter squared over larger squared x 100.
    double calculateCompressorTrim() const;
    double calculateTurbineTrim() const;
    std::string coolingConfigString() const;

    double compressor_inducer = 0.0;  // mm
    double compressor_exducer = 0.0;  // mm
    // Stored apart from calculateCompressorTrim(): changing a diameter leaves it as it was, and an
    // int cannot hold a computed 51.02 (50 mm over 70 mm).
    std::optional<int> compressor_trim;
    std::optional<double> compressor_housing_ar;
    double turbine_inducer = 0.0;  // mm
    double turbine_exducer = 0.0;  // mm
    std::optional<int> turbine_trim;
    std::optional<double> turbine_housing_ar;
    std::string compressor_map_data_json;
    std::string turbine_map_data_json;
    BearingType bearing_type = BearingType::Unknown;
    bool oil_cooled = true;
    bool water_cooled = false;
    std::optional<int> max_rpm;      // shaft speed
    std::optional<double> max_boost; // psi
    std::optional<double> max_flow;
};

}  // namespace velmok::database
