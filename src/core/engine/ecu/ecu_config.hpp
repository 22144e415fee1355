#pragma once

#include "core/engine/ecu/calibration_map.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>

namespace velmok::core::engine::ecu {

struct VtecConfig {
    std::string type = "intake_and_exhaust";
    double engage_rpm = 5800.0;
    double disengage_rpm = 5400.0;
};

struct CamConfig {
    std::optional<VtecConfig> vtec;
    std::optional<CalibrationMap2D> vvt_intake_advance;  // rpm x load
    std::optional<CalibrationMap2D> vvt_exhaust_retard;  // rpm x load
};

struct KnockRetardConfig {
    double retard_per_event_deg = 2.0;
    double max_retard_deg = 10.0;
    int max_iterations_per_point = 5;
};

struct IgnitionConfig {
    CalibrationMap2D timing_map;                        // rpm x manifold pressure (kPa)
    std::optional<CalibrationMap2D> timing_map_hi_cam;  // rpm x manifold pressure (kPa)
    std::optional<KnockRetardConfig> knock_retard;
    std::optional<CalibrationMap1D> boost_retard;  // over manifold pressure (kPa)
    std::array<double, 12> cylinder_trim_deg{};
};

struct FuelConfig {
    CalibrationMap2D lambda_map;                        // rpm x manifold pressure (kPa)
    std::optional<CalibrationMap2D> lambda_map_hi_cam;  // rpm x manifold pressure (kPa)
    std::optional<CalibrationMap1D> wot_lambda;         // over rpm
};

struct BoostController {
    CalibrationMap1D target_map;  // rpm -> boost (kPa)
    double max_boost_kPa = 200.0;
    CalibrationMap1D open_loop_duty;  // rpm -> duty; empty when not given
    double kP = 0.005;
    double overboost_cut_kPa = 220.0;
    double overboost_resume_kPa = 200.0;
};

struct RevLimiterConfig {
    double hard_cut_rpm = 9000.0;
    double hysteresis_rpm = 200.0;
};

// The parsed "ecu" section of an engine configuration.
// The farthest a cam is phased either way of where its centreline puts it, in
// crank degrees: the widest vane phasers sweep about 35 cam degrees, and a cam
// is installed within a few degrees of its nominal timing. Further out the
// intake would close in the second half of the compression stroke or open in
// the middle of the exhaust stroke, where the valve meets the piston.
inline constexpr double kCamPhaseLimit_deg = 70.0;

struct ECUConfig {
    double ve_1d_blend = 0.5;
    bool ve_1d_blend_set = false;
    double phi_peak = 0.95;
    std::optional<CamConfig> cam;
    std::optional<IgnitionConfig> ignition;
    std::optional<FuelConfig> fuel;
    std::optional<BoostController> boost;
    std::optional<RevLimiterConfig> rev_limiter;
};

// Reads the "ecu" member of a configuration root. Empty when the root is not an
// object or has no "ecu". Throws std::invalid_argument for a bad value or a
// value of the wrong kind, its message starting with the value's key path
// ("ecu.fuel.lambda_map.values[1][2]: ...").
std::optional<ECUConfig> parseECUConfig(const nlohmann::json& root);

}  // namespace velmok::core::engine::ecu
