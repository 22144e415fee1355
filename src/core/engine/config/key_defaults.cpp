/*
 * Keeps one table of fallback values for dotted config keys and looks single keys up in it. Every
 * value but the correction standard is read from a default-constructed ECU struct or a named
 * constant, so a default changed there reaches the table without an edit here.
 */
#include "core/engine/config/key_defaults.hpp"

#include "core/engine/airpath/ve_strategy.hpp"
#include "core/engine/config/engine_config.hpp"
#include "core/engine/ecu/ecu_config.hpp"

namespace velmok::core::engine::schema {

const std::vector<KeyDefault>& keyDefaults() {
    // Built by the lambda on the first call and kept until the program ends, so the returned
    // reference stays valid and concurrent first calls are serialised by the language. The keys
    // are views of string literals; a new row needs a key that lives as long.
    static const std::vector<KeyDefault> table = [] {
        const ecu::ECUConfig ecu;
        const ecu::BoostController boost;
        const ecu::VtecConfig vtec;
        const ecu::KnockRetardConfig knock;
        const ecu::RevLimiterConfig limiter;
        return std::vector<KeyDefault>{
            {"ecu.boost.kP", boost.kP},
            {"ecu.boost.max_boost_kPa", boost.max_boost_kPa},
            {"ecu.boost.overboost_cut_kPa", boost.overboost_cut_kPa},
            {"ecu.boost.overboost_resume_kPa", boost.overboost_resume_kPa},
            {"ecu.cam.vtec.disengage_rpm", vtec.disengage_rpm},
            {"ecu.cam.vtec.engage_rpm", vtec.engage_rpm},
            {"ecu.cam.vtec.type", vtec.type},
            {"ecu.ignition.knock_retard.max_iterations_per_point", knock.max_iterations_per_point},
            {"ecu.ignition.knock_retard.max_retard_deg", knock.max_retard_deg},
            {"ecu.ignition.knock_retard.retard_per_event_deg", knock.retard_per_event_deg},
            {"ecu.phi_peak", ecu.phi_peak},
            {"ecu.rev_limiter.hard_cut_rpm", limiter.hard_cut_rpm},
            {"ecu.rev_limiter.hysteresis_rpm", limiter.hysteresis_rpm},
            // Without the key the calibrated strategy keeps its own blend.
            {"ecu.ve_1d_blend", airpath::VVTAwareVEStrategy::kDefaultDeviationBlend},
            {"environment.ambient_temperature_K", EngineConfig::kDefaultAmbientTemperature_K},
            {"environment.relative_humidity", EngineConfig::kDefaultRelativeHumidity},
            // The standard of a headless run without the key (the set-up's
            // first choice); the tests hold the run to it.
            {"environment.correction_standard", "SAE J1349"},
        };
    }();
    return table;
}

std::optional<nlohmann::json> defaultOf(std::string_view key) {
    for (const KeyDefault& d : keyDefaults()) {
        // Hands out a copy, so a caller may change it without touching the table.
        if (d.key == key) return d.value;
    }
    return std::nullopt;
}

}  // namespace velmok::core::engine::schema
