/*
 * Turns the "ecu" member of a JSON configuration into an ECUConfig and throws
 * std::invalid_argument at the first value it refuses. parseECUConfig walks the sections and hands
 * tables to parseMap1D or parseMap2D, which read the lists, check axes and cells and then build
 * the map. The key path is passed down as text alongside the JSON value, so that a message can
 * name the exact place. Optional keys that are absent keep the struct's default, and paired
 * thresholds are compared only after both are settled, defaults included.
 */
#include "core/engine/ecu/ecu_config.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/config/bound_check.hpp"
#include "utils/text/number_text.hpp"

namespace velmok::core::engine::ecu {

namespace {

using utils::exactText;

// Every refusal starts with the key path of the value that failed.
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
    throw std::invalid_argument(path + ": " + what);
}

// A bound set by another key, worded as every bound is: "KEY must be below OTHER, V (got W)".
[[noreturn]] void refuseBound(const std::string& path, const std::string& what) {
    throw std::invalid_argument(path + " " + what);
}

// Calls nest for tables: at(at("values", 1), 2) gives "values[1][2]".
std::string at(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Booleans are not numbers to the JSON library, so true is refused here instead of becoming 1.
// Integers are accepted and converted to double.
double number(const nlohmann::json& j, const std::string& path) {
    if (!j.is_number()) refuse(path, std::string("must be a number, but is ") + j.type_name());
    return j.get<double>();
}

// A value outside its bound, worded as every bound of the configuration is.
void requireWithin(const std::string& path, double v, double low, bool lowIncluded, double high,
                   const char* unit = "") {
    const rules::Bound b{path.c_str(), low, lowIncluded, high, true, unit};
    // The finiteness test stands beside the bound test because a range with no upper limit must
    // still refuse infinity.
    if (!rules::withinBound(b, v) || !std::isfinite(v)) throw std::invalid_argument(rules::boundRefusal(b, v));
}

// A gain, a pressure limit or a retard below zero turns the controller round.
double notNegative(const nlohmann::json& j, const std::string& path, const char* unit) {
    const double v = number(j, path);
    requireWithin(path, v, 0.0, true, rules::kUnbounded, unit);
    return v;
}

// Arrays of numbers only: booleans and other kinds are refused with their place.
std::vector<double> numberList(const nlohmann::json& j, const std::string& path) {
    if (!j.is_array()) refuse(path, std::string("must be a list of numbers, but is ") + j.type_name());
    std::vector<double> out;
    out.reserve(j.size());
    // Each element carries its own indexed path, so one bad entry is reported by position and not
    // as a fault of the whole list.
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(number(j[i], at(path, i)));
    return out;
}

// Returns a reference into obj, so obj must outlive its use. Callers run requireObject first;
// otherwise a value of the wrong kind would be reported as a missing key.
const nlohmann::json& member(const nlohmann::json& obj, const std::string& path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) refuse(path + "." + key, "missing: the table needs it");
    return *it;
}

// Kept apart from member so that a table of the wrong kind is reported as such, under the path of
// the table itself.
void requireObject(const nlohmann::json& obj, const std::string& path) {
    if (!obj.is_object()) refuse(path, std::string("must be an object, but is ") + obj.type_name());
}

// An axis the tables interpolate along: two finite points or more, each above the one before.
void checkAxis(const std::vector<double>& axis, const std::string& path) {
    // Two points are the least that form an interval to interpolate in.
    if (axis.size() < 2) refuse(path, "needs at least 2 points (got " + std::to_string(axis.size()) + ")");
    for (std::size_t i = 0; i < axis.size(); ++i) {
        // Finiteness is tested before order, so a NaN is reported as not finite and not as out of
        // order.
        if (!std::isfinite(axis[i])) refuse(at(path, i), "must be a finite number (got " + exactText(axis[i]) + ")");
        // Names the later point of the pair: for 1000, 3000, 2000 the refusal points at index 2,
        // "got 2000 after 3000".
        if (i > 0 && !(axis[i - 1] < axis[i])) {
            refuse(at(path, i), "the axis must be strictly ascending (got " + exactText(axis[i]) + " after " +
                                    exactText(axis[i - 1]) + ")");
        }
    }
}

// What a table's cells may hold.
struct CellRange {
    bool bounded = false;  // else any finite number
    double low = 0.0;
    bool lowIncluded = true;
    double high = 0.0;
    const char* unit = "";
};

void checkCell(double v, const std::string& path, const CellRange& range) {
    // Applies to unbounded ranges as well, because the map constructors accept finite values only.
    if (!std::isfinite(v)) refuse(path, "must be a finite number (got " + exactText(v) + ")");
    if (range.bounded) requireWithin(path, v, range.low, range.lowIncluded, range.high, range.unit);
}

// Lambda is the air over the air a stoichiometric mixture needs: at or below 0
// there is no air. 5 is leaner than any spark or compression flame burns.
constexpr CellRange kLambda{true, 0.0, false, 5.0};
// Spark from 90 degrees before top dead centre, where the longest burn still
// ends by top dead centre, to 30 degrees after it, where the whole burn falls
// in the expansion stroke.
constexpr CellRange kSparkAdvance{true, -30.0, true, 90.0, " crank degrees"};
// The lower limit is negative, so a map may also phase the cam the opposite way from what its key
// says.
constexpr CellRange kCamPhase{true, -kCamPhaseLimit_deg, true, kCamPhaseLimit_deg, " crank degrees"};
// With bounded left false, checkCell tests for finite values and nothing else.
constexpr CellRange kAnyNumber{};

// Repeats the conditions the CalibrationMap1D constructor enforces, but earlier, so that a refusal
// carries the key path. The key names are parameters because the 1D tables name their axis and
// values differently, such as "rpm_axis" with "lambda" or "map_axis_kPa" with "retard_deg".
CalibrationMap1D parseMap1D(const nlohmann::json& obj, const std::string& path, const char* axisKey,
                            const char* valuesKey, const CellRange& cells = kAnyNumber) {
    requireObject(obj, path);
    const std::string axisPath = path + "." + axisKey;
    const std::string valuesPath = path + "." + valuesKey;
    auto axis = numberList(member(obj, path, axisKey), axisPath);
    auto values = numberList(member(obj, path, valuesKey), valuesPath);
    checkAxis(axis, axisPath);
    // Lengths are compared after the axis has been accepted, so the count asked for in the message
    // comes from a valid axis.
    if (values.size() != axis.size()) {
        refuse(valuesPath, "needs one value per " + std::string(axisKey) + " point, " + std::to_string(axis.size()) +
                               " (got " + std::to_string(values.size()) + ")");
    }
    for (std::size_t i = 0; i < values.size(); ++i) checkCell(values[i], at(valuesPath, i), cells);
    return CalibrationMap1D(std::move(axis), std::move(values));
}

// The outer index of "values" is always speed, and secondKey names the column axis, "load_axis" or
// "map_axis_kPa". As in parseMap1D, the checks run before the constructor so that messages carry
// the key path.
CalibrationMap2D parseMap2D(const nlohmann::json& obj, const std::string& path, const char* secondKey,
                            const CellRange& cells = kAnyNumber) {
    requireObject(obj, path);
    const std::string rpmPath = path + ".rpm_axis";
    const std::string secondPath = path + "." + secondKey;
    const std::string valuesPath = path + ".values";
    auto rpm = numberList(member(obj, path, "rpm_axis"), rpmPath);
    auto second = numberList(member(obj, path, secondKey), secondPath);
    const auto& vals = member(obj, path, "values");
    if (!vals.is_array()) refuse(valuesPath, std::string("must be a list of rows, but is ") + vals.type_name());
    std::vector<std::vector<double>> rows;
    rows.reserve(vals.size());
    // Rows are read before any size is compared, so an entry of the wrong kind is reported ahead
    // of a wrong row count.
    for (std::size_t i = 0; i < vals.size(); ++i) rows.push_back(numberList(vals[i], at(valuesPath, i)));
    checkAxis(rpm, rpmPath);
    checkAxis(second, secondPath);
    if (rows.size() != rpm.size()) {
        refuse(valuesPath, "needs one row per rpm_axis point, " + std::to_string(rpm.size()) + " (got " +
                               std::to_string(rows.size()) + ")");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The width is checked before the cells of the same row. With 3 rpm points and 4 load
        // points, "values" must hold 3 rows of 4 numbers.
        if (rows[i].size() != second.size()) {
            refuse(at(valuesPath, i), "needs one value per " + std::string(secondKey) + " point, " +
                                          std::to_string(second.size()) + " (got " + std::to_string(rows[i].size()) + ")");
        }
        for (std::size_t j = 0; j < rows[i].size(); ++j) checkCell(rows[i][j], at(at(valuesPath, i), j), cells);
    }
    return CalibrationMap2D(std::move(rpm), std::move(second), std::move(rows));
}

// Integer conversion as the JSON library does it (fractions truncate, booleans are 1
// and 0), but a value that does not fit an int is refused instead of overflowing.
int integer(const nlohmann::json& j, const std::string& path) {
    // Must come before number, which refuses booleans.
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    const double v = number(j, path);
    // The limits lie one beyond the int range because the cast truncates towards zero: with a
    // 32-bit int, 2147483647.9 passes and becomes 2147483647, while 2147483648 is refused. The
    // test has to precede the casts, since converting an out-of-range double to int is undefined
    // behaviour.
    if (!std::isfinite(v) || v <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
        v >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0) {
        refuse(path, "must be a whole number that fits a 32-bit integer (got " + exactText(v) + ")");
    }
    // The range was already tested on the double, so narrowing from long long keeps the value.
    if (j.is_number_integer()) return static_cast<int>(j.get<long long>());
    return static_cast<int>(v);
}

}  // namespace

// Sections are independent of one another and read in a fixed order, so with several bad values
// the first in that order is reported. An optional section of the result stays empty when its key
// is absent.
std::optional<ECUConfig> parseECUConfig(const nlohmann::json& root) {
    if (!root.is_object()) return std::nullopt;
    auto ecuIt = root.find("ecu");
    if (ecuIt == root.end()) return std::nullopt;

    ECUConfig cfg;
    const nlohmann::json& ecu = *ecuIt;
    // An "ecu" of another kind gives a config holding only defaults, which differs from the
    // nullopt returned when there is no "ecu" at all.
    if (!ecu.is_object()) return cfg;

    if (auto it = ecu.find("ve_1d_blend"); it != ecu.end()) {
        cfg.ve_1d_blend = number(*it, "ecu.ve_1d_blend");
        // Lets a reader of the config tell an explicit 0.5 from the default 0.5.
        cfg.ve_1d_blend_set = true;
        // The value is stored before it is checked, which does no harm: a refusal throws and cfg
        // is never returned.
        requireWithin("ecu.ve_1d_blend", cfg.ve_1d_blend, 0.0, true, 0.85);
    }
    if (auto it = ecu.find("phi_peak"); it != ecu.end()) {
        cfg.phi_peak = number(*it, "ecu.phi_peak");
        requireWithin("ecu.phi_peak", cfg.phi_peak, 0.85, true, 1.05);
    }
    if (auto it = ecu.find("cam"); it != ecu.end()) {
        CamConfig cam;
        const auto& c = *it;
        if (c.is_object()) {
            // The presence of "vtec" is enough to fill cam.vtec. A value that is not an object, or
            // an object with no keys, gives the default type and speeds.
            if (auto v = c.find("vtec"); v != c.end()) {
                VtecConfig vtec;
                if (v->is_object()) {
                    if (auto t = v->find("type"); t != v->end()) {
                        if (!t->is_string()) refuse("ecu.cam.vtec.type", std::string("must be text, but is ") + t->type_name());
                        vtec.type = t->get<std::string>();
                    }
                    if (auto e = v->find("engage_rpm"); e != v->end()) vtec.engage_rpm = number(*e, "ecu.cam.vtec.engage_rpm");
                    if (auto d = v->find("disengage_rpm"); d != v->end()) {
                        vtec.disengage_rpm = number(*d, "ecu.cam.vtec.disengage_rpm");
                    }
                    // A speed below zero is no speed the crank turns at.
                    for (const auto& [key, rpm] : {std::pair<const char*, double>{"ecu.cam.vtec.engage_rpm", vtec.engage_rpm},
                                                   {"ecu.cam.vtec.disengage_rpm", vtec.disengage_rpm}}) {
                        requireWithin(key, rpm, 0.0, true, rules::kUnbounded, " rpm");
                    }
                    // Runs even when just one speed was given, so the other default takes part:
                    // engage_rpm 5000 alone is refused, as the default disengage speed of 5400 is
                    // not below it. Equal speeds are refused too.
                    if (!(vtec.disengage_rpm < vtec.engage_rpm)) {
                        refuseBound("ecu.cam.vtec.disengage_rpm", "must be below ecu.cam.vtec.engage_rpm, " +
                                                                 exactText(vtec.engage_rpm) + " (got " +
                                                                 exactText(vtec.disengage_rpm) + ")");
                    }
                }
                cam.vtec = vtec;
            }
            if (auto m = c.find("vvt_intake_advance"); m != c.end()) {
                cam.vvt_intake_advance = parseMap2D(*m, "ecu.cam.vvt_intake_advance", "load_axis", kCamPhase);
            }
            if (auto m = c.find("vvt_exhaust_retard"); m != c.end()) {
                cam.vvt_exhaust_retard = parseMap2D(*m, "ecu.cam.vvt_exhaust_retard", "load_axis", kCamPhase);
            }
        }
        // Set for a "cam" of any kind; when it is not an object, the three members inside stay
        // empty.
        cfg.cam = std::move(cam);
    }
    if (auto it = ecu.find("ignition"); it != ecu.end()) {
        const auto& ig = *it;
        // contains is false for a value that is not an object, so both cases end in the same
        // refusal, and at("timing_map") below is sure to find its key.
        if (!ig.is_object() || !ig.contains("timing_map")) {
            refuse("ecu.ignition.timing_map", "missing: an ecu.ignition section needs it");
        }
        IgnitionConfig ign;
        ign.timing_map = parseMap2D(ig.at("timing_map"), "ecu.ignition.timing_map", "map_axis_kPa", kSparkAdvance);
        // The second map has axes of its own and need not share the points of timing_map.
        if (auto m = ig.find("timing_map_hi_cam"); m != ig.end()) {
            ign.timing_map_hi_cam = parseMap2D(*m, "ecu.ignition.timing_map_hi_cam", "map_axis_kPa", kSparkAdvance);
        }
        if (auto k = ig.find("knock_retard"); k != ig.end()) {
            KnockRetardConfig kr;
            if (k->is_object()) {
                if (auto v = k->find("retard_per_event_deg"); v != k->end()) {
                    kr.retard_per_event_deg =
                        notNegative(*v, "ecu.ignition.knock_retard.retard_per_event_deg", " crank degrees");
                }
                if (auto v = k->find("max_retard_deg"); v != k->end()) {
                    kr.max_retard_deg = notNegative(*v, "ecu.ignition.knock_retard.max_retard_deg", " crank degrees");
                }
                if (auto v = k->find("max_iterations_per_point"); v != k->end()) {
                    // A fractional count is truncated, so 5.9 becomes 5, before the lower bound is
                    // applied to the result.
                    kr.max_iterations_per_point = integer(*v, "ecu.ignition.knock_retard.max_iterations_per_point");
                    requireWithin("ecu.ignition.knock_retard.max_iterations_per_point", kr.max_iterations_per_point,
                                  0.0, true, rules::kUnbounded);
                }
            }
            // Stored whenever the key is present, so an empty object turns on the defaults of 2
            // degrees per event, at most 10 degrees and 5 iterations.
            ign.knock_retard = kr;
        }
        if (auto m = ig.find("boost_retard"); m != ig.end()) {
            // No cell range is passed, so any finite retard is accepted, including a negative one.
            ign.boost_retard = parseMap1D(*m, "ecu.ignition.boost_retard", "map_axis_kPa", "retard_deg");
        }
        if (auto t = ig.find("cylinder_trim_deg"); t != ig.end()) {
            const auto trims = numberList(*t, "ecu.ignition.cylinder_trim_deg");
            // A short list leaves the remaining trims at 0, and entries beyond the twelfth are
            // dropped. Those extra entries must still be numbers, because numberList has read the
            // whole list by then.
            for (std::size_t i = 0; i < trims.size() && i < ign.cylinder_trim_deg.size(); ++i) {
                ign.cylinder_trim_deg[i] = trims[i];
            }
        }
        cfg.ignition = std::move(ign);
    }
    if (auto it = ecu.find("fuel"); it != ecu.end()) {
        const auto& f = *it;
        if (!f.is_object() || !f.contains("lambda_map")) {
            refuse("ecu.fuel.lambda_map", "missing: an ecu.fuel section needs it");
        }
        FuelConfig fuel;
        fuel.lambda_map = parseMap2D(f.at("lambda_map"), "ecu.fuel.lambda_map", "map_axis_kPa", kLambda);
        if (auto m = f.find("lambda_map_hi_cam"); m != f.end()) {
            fuel.lambda_map_hi_cam = parseMap2D(*m, "ecu.fuel.lambda_map_hi_cam", "map_axis_kPa", kLambda);
        }
        if (auto m = f.find("wot_lambda"); m != f.end()) {
            // Keyed by speed alone, but its values must fit the same lambda range as the two maps.
            fuel.wot_lambda = parseMap1D(*m, "ecu.fuel.wot_lambda", "rpm_axis", "lambda", kLambda);
        }
        cfg.fuel = std::move(fuel);
    }
    if (auto it = ecu.find("boost"); it != ecu.end()) {
        const auto& b = *it;
        if (!b.is_object() || !b.contains("target_map")) {
            refuse("ecu.boost.target_map", "missing: an ecu.boost section needs it");
        }
        BoostController bc;
        // Targets may be any finite number, negative ones included; max_boost_kPa is not compared
        // with them here.
        bc.target_map = parseMap1D(b.at("target_map"), "ecu.boost.target_map", "rpm_axis", "boost_kPa");
        if (auto v = b.find("max_boost_kPa"); v != b.end()) bc.max_boost_kPa = notNegative(*v, "ecu.boost.max_boost_kPa", " kPa");
        if (auto v = b.find("overboost_cut_kPa"); v != b.end()) {
            // Needs no lower bound of its own: the resume pressure is at least 0 and must lie
            // below the cut, so a cut of 0 or less fails in that comparison.
            bc.overboost_cut_kPa = number(*v, "ecu.boost.overboost_cut_kPa");
        }
        if (auto v = b.find("overboost_resume_kPa"); v != b.end()) {
            bc.overboost_resume_kPa = notNegative(*v, "ecu.boost.overboost_resume_kPa", " kPa");
        }
        if (auto v = b.find("kP"); v != b.end()) bc.kP = notNegative(*v, "ecu.boost.kP", "");
        if (auto m = b.find("open_loop_duty"); m != b.end()) {
            bc.open_loop_duty = parseMap1D(*m, "ecu.boost.open_loop_duty", "rpm_axis", "duty");
        }
        // Compared after both keys are read, whatever their order in the file. A cut of 180 given
        // alone is refused, because the default resume pressure of 200 is not below it.
        if (!(bc.overboost_resume_kPa < bc.overboost_cut_kPa)) {
            refuseBound("ecu.boost.overboost_resume_kPa", "must be below ecu.boost.overboost_cut_kPa, " +
                                                         exactText(bc.overboost_cut_kPa) + " (got " +
                                                         exactText(bc.overboost_resume_kPa) + ")");
        }
        cfg.boost = std::move(bc);
    }
    if (auto it = ecu.find("rev_limiter"); it != ecu.end()) {
        RevLimiterConfig rl;
        const auto& r = *it;
        if (r.is_object()) {
            if (auto v = r.find("hard_cut_rpm"); v != r.end()) rl.hard_cut_rpm = number(*v, "ecu.rev_limiter.hard_cut_rpm");
            if (auto v = r.find("hysteresis_rpm"); v != r.end()) {
                rl.hysteresis_rpm = number(*v, "ecu.rev_limiter.hysteresis_rpm");
            }
            // The cut releases below the speed where it engaged: without a
            // band between the two the limiter cannot switch.
            requireWithin("ecu.rev_limiter.hysteresis_rpm", rl.hysteresis_rpm, 0.0, false, rules::kUnbounded, " rpm");
            // As the hysteresis is already known to be above 0, this also forces the hard cut
            // above 0, which is why that value was read without a bound. A cut of 150 with the
            // default hysteresis of 200 is refused.
            if (!(rl.hard_cut_rpm > rl.hysteresis_rpm)) {
                refuseBound("ecu.rev_limiter.hysteresis_rpm", "must be below ecu.rev_limiter.hard_cut_rpm, " +
                                                             exactText(rl.hard_cut_rpm) + " (got " +
                                                             exactText(rl.hysteresis_rpm) + ")");
            }
        }
        // A "rev_limiter" that is not an object still stores a limiter, with the defaults of 9000
        // and 200 rpm.
        cfg.rev_limiter = rl;
    }
    return cfg;
}

}  // namespace velmok::core::engine::ecu
