/*
 * Declares the supercharger part, its type enumeration and the text conversions for that type.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The numbers index the key table, so a new type belongs before Unknown, and the table and the
// limits of both conversions must grow with it.
enum class SuperchargerType : int { Roots = 0, TwinScrew, Centrifugal, Unknown };

std::string superchargerTypeToString(SuperchargerType value);
SuperchargerType stringToSuperchargerType(const std::string& text);

class Supercharger : public Part {
public:
    Supercharger() : Part(PartCategory::Supercharger) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    std::string part_number;
    // Starts as Unknown, which validate rejects until a real type has been read or set.
    SuperchargerType type = SuperchargerType::Unknown;
    std::optional<double> displacement_ci;  // cubic inches per revolution
    std::optional<double> max_cfm_at_10psi;
    std::optional<double> pulley_ratio_min;
    std::optional<double> pulley_ratio_max;
    std::optional<double> parasitic_drag_hp_at_redline;
};

}  // namespace velmok::database
