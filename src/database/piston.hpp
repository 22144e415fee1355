/*
 * Holds one piston's measurements and declares how they travel to and from database rows and JSON
 * through the Part interface.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The plain numbers start at 0.0, so a new piston has no usable sizes until fromRow, fromJson or
// the caller fills them; an empty optional means that no value was given.
class Piston : public Part {
public:
    Piston() : Part(PartCategory::Piston) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    // Worked out from dish_dome_cc on each call and not stored, so the two cannot fall out of
    // step.
    std::string pistonTypeString() const;

    double bore_size = 0.0;           // mm
    double compression_height = 0.0;  // mm
    double pin_diameter = 0.0;        // mm
    std::optional<double> pin_length;
    double dish_dome_cc = 0.0;  // cc; positive a dish, negative a dome
    std::optional<double> dome_height;
    std::optional<double> valve_relief_intake_depth;
    std::optional<double> valve_relief_intake_diameter;
    std::optional<double> valve_relief_exhaust_depth;
    std::optional<double> valve_relief_exhaust_diameter;
    std::string ring_pack;
    std::optional<double> top_ring_thickness;
    std::optional<double> second_ring_thickness;
    std::optional<double> oil_ring_thickness;
    std::string coating;
    std::string skirt_coating;
    std::optional<int> max_rpm;
    std::optional<double> max_boost;
};

}  // namespace velmok::database
