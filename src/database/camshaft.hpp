/*
 * Models one catalogue camshaft as a Part that loads from a row or JSON and supplies the SQL and
 * parameters to store itself. Required figures are plain doubles starting at 0, while
 * std::optional marks those the source may leave out.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

// The values index the table of text keys in the source file, so they must stay consecutive from 0
// with Unknown last.
enum class CamProfileType : int {
    HydraulicFlat = 0,
    HydraulicRoller,
    MechanicalFlat,
    MechanicalRoller,
    SolidRoller,
    DirectActing,
    OverheadCam,
    Dohc,
    DohcVtec,
    DohcIvtec,
    DohcMivec,
    DohcTivct,
    Unknown
};

std::string camProfileTypeToString(CamProfileType value);
CamProfileType stringToCamProfileType(const std::string& text);

class Camshaft : public Part {
public:
    Camshaft() : Part(PartCategory::Camshaft) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    // Binds the INSERT's values first and then the id that the UPDATE's WHERE clause needs.
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    // Valve overlap in crank degrees.
    double calculateOverlap() const;
    std::string camDescriptionString() const;

    double intake_duration_050 = 0.0;   // degrees at 0.050 in lift
    double exhaust_duration_050 = 0.0;  // degrees at 0.050 in lift
    // Used for the overlap only when the exhaust seat duration is set too.
    std::optional<double> intake_duration_seat;
    std::optional<double> exhaust_duration_seat;
    double intake_lift = 0.0;   // mm at the valve
    double exhaust_lift = 0.0;  // mm at the valve
    std::optional<double> intake_lobe_lift;
    std::optional<double> exhaust_lobe_lift;
    double lsa = 0.0;  // lobe separation angle, degrees
    std::optional<double> intake_centerline;
    std::optional<double> exhaust_centerline;
    // When set, calculateOverlap returns this instead of deriving one.
    std::optional<double> overlap;
    std::optional<double> advance_built_in;
    CamProfileType profile_type = CamProfileType::Unknown;
    std::string lift_curve_data_json;
    std::optional<double> rocker_ratio;
    std::optional<int> max_rpm_safe;
};

}  // namespace velmok::database
