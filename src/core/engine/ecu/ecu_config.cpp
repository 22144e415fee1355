#include "core/engine/ecu/ecu_config.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/text/number_text.hpp"

namespace velmok::core::engine::ecu {

namespace {

using utils::sixDecimalText;

// Arrays of numbers only: booleans and other kinds raise the library's type error.
std::vector<double> numberList(const nlohmann::json& j) {
    if (!j.is_array()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be array, but is ") + j.type_name(), &j);
    }
    std::vector<double> out;
    out.reserve(j.size());
    for (const auto& e : j) {
        if (!e.is_number()) {
            throw nlohmann::json::type_error::create(
                302, std::string("type must be number, but is ") + e.type_name(), &e);
        }
        out.push_back(e.get<double>());
    }
    return out;
}

const nlohmann::json& member(const nlohmann::json& obj, const char* key, const char* what) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        throw std::invalid_argument(std::string("ECU: ") + what + " map is missing '" + key + "'");
    }
    return *it;
}

void requireObject(const nlohmann::json& obj, const char* what) {
    if (!obj.is_object()) {
        throw nlohmann::json::type_error::create(
            305, std::string("cannot use operator[] with a string argument with ") +
                     obj.type_name() + " (" + what + ")",
            &obj);
    }
}

CalibrationMap1D parseMap1D(const nlohmann::json& obj, const char* axisKey, const char* valuesKey,
                            const char* what) {
    requireObject(obj, what);
    auto axis = numberList(member(obj, axisKey, what));
    auto values = numberList(member(obj, valuesKey, what));
    return CalibrationMap1D(std::move(axis), std::move(values));
}

CalibrationMap2D parseMap2D(const nlohmann::json& obj, const char* rpmKey, const char* secondKey,
                            const char* what) {
    requireObject(obj, what);
    auto rpm = numberList(member(obj, rpmKey, what));
    auto second = numberList(member(obj, secondKey, what));
    const auto& vals = member(obj, "values", what);
    if (!vals.is_array()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be array, but is ") + vals.type_name(), &vals);
    }
    std::vector<std::vector<double>> rows;
    rows.reserve(vals.size());
    for (const auto& row : vals) rows.push_back(numberList(row));
    return CalibrationMap2D(std::move(rpm), std::move(second), std::move(rows));
}

double number(const nlohmann::json& j) {
    if (!j.is_number()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + j.type_name(), &j);
    }
    return j.get<double>();
}

// Integer conversion as the JSON library does it (fractions truncate, booleans are 1
// and 0), but a value that does not fit an int is refused instead of overflowing.
int integer(const nlohmann::json& j, const char* key) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    const double v = number(j);
    if (!std::isfinite(v) || v <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
        v >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0) {
        throw std::invalid_argument(std::string("ECU: ") + key +
                                    " must be a whole number that fits a 32-bit integer, got " +
                                    sixDecimalText(v));
    }
    if (j.is_number_integer()) return static_cast<int>(j.get<long long>());
    return static_cast<int>(v);
}

// Range test that also refuses NaN and infinities.
bool outside(double v, double lo, double hi) { return !(v >= lo && v <= hi); }

}  // namespace

std::optional<ECUConfig> parseECUConfig(const nlohmann::json& root) {
    if (!root.is_object()) return std::nullopt;
    auto ecuIt = root.find("ecu");
    if (ecuIt == root.end()) return std::nullopt;

    ECUConfig cfg;
    const nlohmann::json& ecu = *ecuIt;
    if (!ecu.is_object()) return cfg;

    if (auto it = ecu.find("ve_1d_blend"); it != ecu.end()) {
        cfg.ve_1d_blend = number(*it);
        cfg.ve_1d_blend_set = true;
        if (outside(cfg.ve_1d_blend, 0.0, 0.85)) {
            throw std::invalid_argument("ECU: ve_1d_blend must be in [0.0, 0.85], got " +
                                        sixDecimalText(cfg.ve_1d_blend));
        }
    }
    if (auto it = ecu.find("phi_peak"); it != ecu.end()) {
        cfg.phi_peak = number(*it);
        if (outside(cfg.phi_peak, 0.85, 1.05)) {
            throw std::invalid_argument("ECU: phi_peak must be in [0.85, 1.05], got " +
                                        sixDecimalText(cfg.phi_peak));
        }
    }
    if (auto it = ecu.find("cam"); it != ecu.end()) {
        CamConfig cam;
        const auto& c = *it;
        if (c.is_object()) {
            if (auto v = c.find("vtec"); v != c.end()) {
                VtecConfig vtec;
                if (v->is_object()) {
                    if (auto t = v->find("type"); t != v->end()) vtec.type = t->get<std::string>();
                    if (auto e = v->find("engage_rpm"); e != v->end()) vtec.engage_rpm = number(*e);
                    if (auto d = v->find("disengage_rpm"); d != v->end()) {
                        vtec.disengage_rpm = number(*d);
                    }
                    if (!(vtec.disengage_rpm < vtec.engage_rpm)) {
                        throw std::invalid_argument("ECU: VTEC disengage_rpm must be < engage_rpm");
                    }
                }
                cam.vtec = vtec;
            }
            if (auto m = c.find("vvt_intake_advance"); m != c.end()) {
                cam.vvt_intake_advance =
                    parseMap2D(*m, "rpm_axis", "load_axis", "cam.vvt_intake_advance");
            }
            if (auto m = c.find("vvt_exhaust_retard"); m != c.end()) {
                cam.vvt_exhaust_retard =
                    parseMap2D(*m, "rpm_axis", "load_axis", "cam.vvt_exhaust_retard");
            }
        }
        cfg.cam = std::move(cam);
    }
    if (auto it = ecu.find("ignition"); it != ecu.end()) {
        const auto& ig = *it;
        if (!ig.is_object() || !ig.contains("timing_map")) {
            throw std::invalid_argument("ECU: ignition section requires timing_map");
        }
        IgnitionConfig ign;
        ign.timing_map =
            parseMap2D(ig.at("timing_map"), "rpm_axis", "map_axis_kPa", "ignition.timing_map");
        if (auto m = ig.find("timing_map_hi_cam"); m != ig.end()) {
            ign.timing_map_hi_cam =
                parseMap2D(*m, "rpm_axis", "map_axis_kPa", "ignition.timing_map_hi_cam");
        }
        if (auto k = ig.find("knock_retard"); k != ig.end()) {
            KnockRetardConfig kr;
            if (k->is_object()) {
                if (auto v = k->find("retard_per_event_deg"); v != k->end()) {
                    kr.retard_per_event_deg = number(*v);
                }
                if (auto v = k->find("max_retard_deg"); v != k->end()) kr.max_retard_deg = number(*v);
                if (auto v = k->find("max_iterations_per_point"); v != k->end()) {
                    kr.max_iterations_per_point =
                        integer(*v, "ignition.knock_retard.max_iterations_per_point");
                }
            }
            ign.knock_retard = kr;
        }
        if (auto m = ig.find("boost_retard"); m != ig.end()) {
            ign.boost_retard = parseMap1D(*m, "map_axis_kPa", "retard_deg", "ignition.boost_retard");
        }
        if (auto t = ig.find("cylinder_trim_deg"); t != ig.end()) {
            const auto trims = numberList(*t);
            for (std::size_t i = 0; i < trims.size() && i < ign.cylinder_trim_deg.size(); ++i) {
                ign.cylinder_trim_deg[i] = trims[i];
            }
        }
        cfg.ignition = std::move(ign);
    }
    if (auto it = ecu.find("fuel"); it != ecu.end()) {
        const auto& f = *it;
        if (!f.is_object() || !f.contains("lambda_map")) {
            throw std::invalid_argument("ECU: fuel section requires lambda_map");
        }
        FuelConfig fuel;
        fuel.lambda_map = parseMap2D(f.at("lambda_map"), "rpm_axis", "map_axis_kPa", "fuel.lambda_map");
        if (auto m = f.find("lambda_map_hi_cam"); m != f.end()) {
            fuel.lambda_map_hi_cam =
                parseMap2D(*m, "rpm_axis", "map_axis_kPa", "fuel.lambda_map_hi_cam");
        }
        if (auto m = f.find("wot_lambda"); m != f.end()) {
            fuel.wot_lambda = parseMap1D(*m, "rpm_axis", "lambda", "fuel.wot_lambda");
        }
        cfg.fuel = std::move(fuel);
    }
    if (auto it = ecu.find("boost"); it != ecu.end()) {
        const auto& b = *it;
        if (!b.is_object() || !b.contains("target_map")) {
            throw std::invalid_argument("ECU: boost section requires target_map");
        }
        BoostController bc;
        bc.target_map = parseMap1D(b.at("target_map"), "rpm_axis", "boost_kPa", "boost.target_map");
        if (auto v = b.find("max_boost_kPa"); v != b.end()) bc.max_boost_kPa = number(*v);
        if (auto v = b.find("overboost_cut_kPa"); v != b.end()) bc.overboost_cut_kPa = number(*v);
        if (auto v = b.find("overboost_resume_kPa"); v != b.end()) {
            bc.overboost_resume_kPa = number(*v);
        }
        if (auto v = b.find("kP"); v != b.end()) bc.kP = number(*v);
        if (auto m = b.find("open_loop_duty"); m != b.end()) {
            bc.open_loop_duty = parseMap1D(*m, "rpm_axis", "duty", "boost.open_loop_duty");
        }
        if (!(bc.overboost_resume_kPa < bc.overboost_cut_kPa)) {
            throw std::invalid_argument("ECU: overboost_resume_kPa must be < overboost_cut_kPa");
        }
        cfg.boost = std::move(bc);
    }
    if (auto it = ecu.find("rev_limiter"); it != ecu.end()) {
        RevLimiterConfig rl;
        const auto& r = *it;
        if (r.is_object()) {
            if (auto v = r.find("hard_cut_rpm"); v != r.end()) rl.hard_cut_rpm = number(*v);
            if (auto v = r.find("hysteresis_rpm"); v != r.end()) rl.hysteresis_rpm = number(*v);
            if (!(rl.hard_cut_rpm > rl.hysteresis_rpm)) {
                throw std::invalid_argument(
                    "ECU: rev_limiter hysteresis_rpm must be < hard_cut_rpm");
            }
        }
        cfg.rev_limiter = rl;
    }
    return cfg;
}

}  // namespace velmok::core::engine::ecu
