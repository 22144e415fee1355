/*
 * Turns the ECU configuration into switch states that live across queries, then decides fuel cut,
 * cam profile and phasing, mixture and spark for one operating point at a time. buildEcuState
 * comes first, and resetEcuSwitches readies the same state for another run. A runEcuControl call
 * can move the hysteresis switches, so its result depends on earlier calls as well as on its
 * arguments. applyCamCommands copies the cam part of a decision into the valve train, while the
 * boost target functions only read the state.
 */
#include "dyno/ecu_runtime.hpp"

#include "core/engine/airpath/valve_train_system.hpp"

#include <algorithm>

namespace velmok::dyno {

namespace {
using core::engine::ecu::HysteresisSwitch;
constexpr double kStandardAtmosphere_kPa = kEcuBoostReference_Pa / 1000.0;
}  // namespace

EcuState buildEcuState(const core::engine::ecu::ECUConfig& config) {
    EcuState state;
    state.config = config;
    if (config.cam) {
        CamRuntime cam{*config.cam, std::nullopt};
        if (config.cam->vtec) {
            cam.vtecSwitch.emplace(config.cam->vtec->engage_rpm, config.cam->vtec->disengage_rpm, false);
        }
        state.cam = std::move(cam);
    }
    if (config.ignition) {
        state.ignition = *config.ignition;
    }
    if (config.fuel) {
        state.fuel = *config.fuel;
    }
    if (config.boost) {
        state.boost.emplace(BoostRuntime{
            *config.boost,
            HysteresisSwitch(config.boost->overboost_cut_kPa, config.boost->overboost_resume_kPa, false)});
    }
    if (config.rev_limiter) {
        // The limiter cuts at hard_cut_rpm and lets go hysteresis_rpm lower: 7000 with 200 resumes
        // below 6800. A hysteresis of zero or less makes no valid switch and throws.
        state.revLimiter.emplace(config.rev_limiter->hard_cut_rpm,
                                 config.rev_limiter->hard_cut_rpm - config.rev_limiter->hysteresis_rpm,
                                 false);
    }
    return state;
}

void resetEcuSwitches(EcuState& state) {
    // A switch is turned off by rebuilding it from its own thresholds, so the configuration is not
    // needed here.
    auto off = [](HysteresisSwitch& s) { s = HysteresisSwitch(s.engageThreshold(), s.disengageThreshold(), false); };
    if (state.cam && state.cam->vtecSwitch) off(*state.cam->vtecSwitch);
    if (state.boost) off(state.boost->overboostSwitch);
    if (state.revLimiter) off(*state.revLimiter);
}

EcuDecision runEcuControl(EcuState& state, double rpm, double throttle, double chargePressure_Pa) {
    EcuDecision d;
    // A rev cut returns before the cam and overboost switches are updated, so both keep their last
    // state, and the decision carries no cam, lambda or spark values.
    if (state.revLimiter && state.revLimiter->update(rpm)) {
        d.cut = true;
        d.cutBy = FuelCut::RevLimiter;
        return d;
    }
    const double load = chargePressure_Pa / 1000.0;

    if (state.cam) {
        d.hasCam = true;
        d.highCam = state.cam->vtecSwitch ? state.cam->vtecSwitch->update(rpm) : false;
        if (state.cam->config.vvt_intake_advance) {
            d.hasIntakeAdvance = true;
            d.intakeAdvance_deg = state.cam->config.vvt_intake_advance->lookup(rpm, load);
        }
        if (state.cam->config.vvt_exhaust_retard) {
            d.hasExhaustRetard = true;
            d.exhaustRetard_deg = state.cam->config.vvt_exhaust_retard->lookup(rpm, load);
        }
    }

    if (state.fuel) {
        const auto& fuel = *state.fuel;
        double lambda = (d.highCam && fuel.lambda_map_hi_cam) ? fuel.lambda_map_hi_cam->lookup(rpm, load)
                                                              : fuel.lambda_map.lookup(rpm, load);
        // Near full throttle the speed-only curve replaces the value of either map, the high-cam
        // one included.
        if (throttle > 0.95 && fuel.wot_lambda) {
            lambda = fuel.wot_lambda->lookup(rpm);
        }
        d.hasLambda = true;
        d.lambda = std::clamp(lambda, 0.7, 1.3);
    }

    if (state.ignition) {
        const auto& ign = *state.ignition;
        double advance = (d.highCam && ign.timing_map_hi_cam) ? ign.timing_map_hi_cam->lookup(rpm, load)
                                                              : ign.timing_map.lookup(rpm, load);
        if (ign.boost_retard) {
            // Only a retard (negative entry) acts; the map cannot add advance.
            advance += std::min(ign.boost_retard->lookup(load), 0.0);
        }
        d.hasIgnition = true;
        d.sparkAdvance_deg = std::clamp(advance, -10.0, 60.0);
    }

    if (state.boost) {
        // Charge pressure below the standard atmosphere counts as no boost: 150 kPa gives 48.675,
        // 80 kPa gives 0.
        const double boost_kPa = std::max(load - kStandardAtmosphere_kPa, 0.0);
        d.boostOverStandardAtmosphere_kPa = boost_kPa;
        // Checked last, so an overboost cut still carries the cam, lambda and spark values worked
        // out above.
        if (state.boost->overboostSwitch.update(boost_kPa)) {
            d.cut = true;
            d.cutBy = FuelCut::Overboost;
            return d;
        }
    }
    return d;
}

void applyCamCommands(core::engine::airpath::ValveTrainSystem& vt, const EcuDecision& d) {
    vt.externalSwitchControl = true;
    vt.highCamEngaged = d.highCam;
    // Without a map the valve train keeps the offset it already has.
    if (d.hasIntakeAdvance) {
        vt.intakePhaseOffset_deg = d.intakeAdvance_deg;
    }
    if (d.hasExhaustRetard) {
        // The valve train counts phase as advance: a retard is a negative advance.
        vt.exhaustPhaseOffset_deg = -d.exhaustRetard_deg;
    }
}

std::optional<double> ecuBoostTarget(const EcuState& state, double rpm) {
    if (!state.config || !state.boost) {
        return std::nullopt;
    }
    // The block in state.config takes precedence over the copy made at build.
    const auto& b = state.config->boost ? *state.config->boost : state.boost->config;
    return std::min(b.target_map.lookup(rpm), b.max_boost_kPa) * 1000.0;
}

std::optional<double> ecuBoostOverAir(const EcuState& state, double rpm, double ambient_Pa) {
    const auto target = ecuBoostTarget(state, rpm);
    if (!target) return std::nullopt;
    // A target of 50000 Pa means 151325 Pa absolute; in air of 90000 Pa that is 61325 Pa of boost.
    return *target + kEcuBoostReference_Pa - ambient_Pa;
}

}  // namespace velmok::dyno
