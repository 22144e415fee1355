/*
 * Builds complete engine definitions in memory, so a test needs no file on disk. The diesel starts
 * from the petrol engine and overwrites three dotted keys, which means a change to the base
 * geometry or valvetrain reaches both. Each call returns a fresh Config by value.
 */
#pragma once

#include "utils/config/config.hpp"

#include <nlohmann/json.hpp>

// A small valid spark-ignition engine that tests change one key at a time.
inline velmok::utils::config::Config validEngineDocument() {
    return velmok::utils::config::Config(nlohmann::json::parse(R"({
        "name": "Test Four",
        "geometry": {"cylinders": 4, "bore_mm": 86.0, "stroke_mm": 86.0,
                     "compression_ratio": 10.0, "connecting_rod_length_mm": 140.0,
                     "firing_order": [1, 3, 4, 2]},
        "valvetrain": {"intake_valve_diameter_mm": 34.0, "exhaust_valve_diameter_mm": 29.0,
                       "intake_cam_duration_deg": 250.0, "exhaust_cam_duration_deg": 246.0,
                       "lobe_separation_angle_deg": 110.0, "intake_centerline_deg": 108.0},
        "fuel": {"type": "gasoline", "stoichiometric_ratio": 14.7,
                 "lower_heating_value_J_per_kg": 43.5e6, "density_kg_per_L": 0.74},
        "operating_limits": {"idle_rpm": 800, "redline_rpm": 7000}
    })"));
}

// The same engine as a diesel within the diesel ranges.
inline velmok::utils::config::Config validDieselDocument() {
    // The base's ratio of 10 and redline of 7000 rpm go together with the fuel type, giving 20 and
    // 4500 rpm.
    auto doc = validEngineDocument();
    doc.set("fuel.type", std::string("diesel"));
    doc.set("geometry.compression_ratio", 20.0);
    doc.set("operating_limits.redline_rpm", 4500.0);
    return doc;
}
