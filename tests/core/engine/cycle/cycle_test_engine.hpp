/*
 * Supplies the cycle tests with one baseline engine, first as a JSON document and then as the
 * EngineConfig built from it. A test edits the document before building the configuration, so its
 * changes pass the same loading rules as a user's file. The text is parsed anew on each call, so
 * edits made by one test do not reach another.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "core/engine/config/engine_config.hpp"
#include "utils/config/config.hpp"

namespace velmok::test {

// A 2.0 L four-cylinder, 86 x 86 mm, naturally aspirated, four valves per
// cylinder, compression 11:1, on 95 RON gasoline; edit the JSON for variants.
inline nlohmann::json cycleTestEngineJson() {
    return nlohmann::json::parse(R"({
        "name": "Cycle test engine",
        "geometry": {"cylinders": 4, "bore_mm": 86.0, "stroke_mm": 86.0, "compression_ratio": 11.0,
                     "connecting_rod_length_mm": 139.0, "firing_order": [1, 3, 4, 2], "layout": "inline"},
        "valvetrain": {"intake_valve_diameter_mm": 35.0, "exhaust_valve_diameter_mm": 30.0,
                       "intake_cam_duration_deg": 240.0, "exhaust_cam_duration_deg": 236.0,
                       "lobe_separation_angle_deg": 112.0, "intake_centerline_deg": 108.0,
                       "intake_valves_per_cylinder": 2, "exhaust_valves_per_cylinder": 2},
        "fuel": {"type": "gasoline", "stoichiometric_ratio": 14.7,
                 "lower_heating_value_J_per_kg": 44000000.0, "density_kg_per_L": 0.745,
                 "octane_aki": 91.0, "octane_ron": 95.0},
        "combustion": {"ignition_timing_btdc": 20.0},
        "operating_limits": {"idle_rpm": 800.0, "redline_rpm": 8000.0}
    })");
}

inline core::engine::EngineConfig cycleTestEngine(const nlohmann::json& doc = cycleTestEngineJson()) {
    // A document that breaks the loading rules makes this throw, for example one with an exhaust
    // variation factor of 0.8.
    return core::engine::EngineConfig(utils::config::Config(doc));
}

}  // namespace velmok::test
