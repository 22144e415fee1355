#pragma once

#include "core/engine/airpath/discharge_coefficient_model.hpp"
#include "core/engine/config/engine_config.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velmok::dyno {

// Messages about measured data that the set-up refused and replaced by its
// synthesised figures; the adapter shows them with the run's results.
using SetupNotes = std::vector<std::string>;

// Readers of measured valve-train data. Each appends to two caller-owned,
// empty vectors and answers whether the key held acceptable data; on a false
// answer both vectors are empty. Refused data is logged at WARN (tag "dyno")
// and, when `notes` is given, recorded there too.

// Lift against angle from the lobe centre: [[angle_deg, lift_mm], ...].
bool readLiftProfile(const utils::config::Config& config, const std::string& key, std::vector<double>& angles_deg,
                     std::vector<double>& lifts_mm, SetupNotes* notes = nullptr);

// Discharge coefficient against lift over diameter: [{"ld": .., "cd": ..}, ...],
// sorted by L/D, with (0, 0) put in front when the table starts above 0.02.
// An entry whose "ld" or "cd" is present but not a number throws the JSON
// library's type error.
bool readCdTable(const utils::config::Config& config, const std::string& key, std::vector<double>& liftOverDiameter,
                 std::vector<double>& cd, SetupNotes* notes = nullptr);

// Flow-bench results of one side ("intake" or "exhaust") of the head:
// [[lift_mm, cfm], ...] at "test_pressure_inH2O" (28 when absent), turned into
// Cd over the curtain area of all valves of that side.
bool readHeadFlowData(const utils::config::Config& config, const std::string& side, double valveDiameter_m,
                      int valvesPerCylinder, std::vector<double>& liftOverDiameter, std::vector<double>& cd,
                      SetupNotes* notes = nullptr);

// Cylinder-head type of the intake side ("valvetrain.head_type") and of the
// exhaust side ("valvetrain.exhaust_head_type", the intake type when absent).
core::engine::airpath::HeadType intakeHeadType(const core::engine::EngineConfig& engine);
core::engine::airpath::HeadType exhaustHeadType(const core::engine::EngineConfig& engine,
                                                core::engine::airpath::HeadType intakeType);

// Exhaust-valve Cd table of a head type: exhaust valves flow less than intake
// valves of the same head.
std::unique_ptr<core::engine::airpath::InterpolatedCdModel> exhaustCdModelForHeadType(
    core::engine::airpath::HeadType type);

// What the measured Cd data of one engine gives the set-up.
struct MeasuredCdModels {
    core::engine::airpath::HeadType intakeHeadType = core::engine::airpath::HeadType::economy_2v;
    core::engine::airpath::HeadType exhaustHeadType = core::engine::airpath::HeadType::economy_2v;
    bool intakeTableAccepted = false;
    bool intakeHeadFlowAccepted = false;
    // Measured intake model (table or head-flow data), or empty.
    std::unique_ptr<core::engine::airpath::InterpolatedCdModel> intake;
    // Exhaust valve Cd at L/D 0.15 of the chosen exhaust model.
    double exhaustValveCd = 0.45;
    // The chosen exhaust model's curtain Cd, sampled against L/D (0 to 0.5).
    std::vector<double> exhaustCdLiftOverDiameter;
    std::vector<double> exhaustCd;
};

// Reads the Cd tables and head-flow data and chooses the intake and exhaust
// models: measured exhaust data first, then the intake data with 0.88 of its
// Cd, then the exhaust table of the head type.
MeasuredCdModels chooseCdModels(const core::engine::EngineConfig& engine, SetupNotes* notes = nullptr);

}  // namespace velmok::dyno
