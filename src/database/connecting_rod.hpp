/*
 * Declares the connecting rod as a kind of Part, together with the enum for its beam shape and the
 * converters between that enum and text.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The values 0 to 4 index the key table in the source file. A new shape needs a key at the same
// position and a higher loop bound there, with Unknown kept after the real shapes.
enum class BeamType : int { IBeam = 0, HBeam, ABeam, Billet, PowderMetal, Unknown };

std::string beamTypeToString(BeamType value);
BeamType stringToBeamType(const std::string& text);

class ConnectingRod : public Part {
public:
    ConnectingRod() : Part(PartCategory::ConnectingRod) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    // Returns the index after the last bound value, so a caller can go on binding from there.
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    double center_to_center_length = 0.0;  // mm, the rod length
    // Stored in the column big_end_diameter, as small_end_bore is in small_end_diameter.
    double big_end_bore = 0.0;             // mm
    std::optional<double> big_end_width;
    double small_end_bore = 0.0;  // mm
    std::optional<double> small_end_width;
    BeamType beam_type = BeamType::Unknown;
    std::optional<double> beam_width;
    std::optional<double> beam_thickness;
    std::string bolt_type;
    std::optional<double> bolt_diameter;
    std::optional<int> max_rpm_rating;
    std::optional<double> max_horsepower_rating;
};

}  // namespace velmok::database
