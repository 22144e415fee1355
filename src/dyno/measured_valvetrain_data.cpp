/*
 * Reads measured valve data from an engine definition, namely lift curves, discharge-coefficient
 * tables and flow-bench figures, and settles which coefficients the intake and exhaust valves get.
 * The readers append to the caller's vectors, which must be empty on entry, and clear them again
 * when they refuse the data, so a false result leaves nothing behind. chooseCdModels relies on
 * this when it tries a table first and then bench flow with the same vectors. If both fail, the
 * exhaust falls back to scaled intake data or to a curve for the head type, while the intake model
 * stays null.
 */
#include "dyno/measured_valvetrain_data.hpp"
#include "core/engine/config/named_choices.hpp"

#include "utils/logging/logging.hpp"
#include "utils/text/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace velmok::dyno {

namespace {

using core::engine::airpath::HeadType;
using core::engine::airpath::InterpolatedCdModel;
using nlohmann::json;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kTag = "dyno";
constexpr double kPi = 3.14159265358979323846;
// The largest discharge coefficient the table model accepts.
constexpr double kMaxModelCd = 0.9;
// One cubic foot per minute in m3/s: 0.0283168 m3 divided by 60 s.
constexpr double kCfmToM3PerS = 0.0004719474;
constexpr double kPaPerInH2O = 249.089;
constexpr double kTestAirDensity = 1.204;
// Air speed through the valve at the customary 28 inH2O test depression.
constexpr double kDefaultTestAirSpeed = 107.63612257843987;
// A separate, higher limit than kMaxModelCd. Both refuse the data, but a value beyond this one is
// reported as a likely mistake in lift scale or reference area.
constexpr double kHeadFlowMaxCd = 1.05;

// A lookup that throws counts as a missing key, so callers have just the null pointer to test.
const json* findValue(const utils::config::Config& config, const std::string& key) {
    try {
        return config.findKey(key);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool isNumberPair(const json& entry) {
    // The size is tested before the elements are indexed, and an entry with a third number is not
    // a pair.
    return entry.is_array() && entry.size() == 2 && entry[0].is_number() && entry[1].is_number();
}

// Builds one line for both the log and the notes, for example "valvetrain.intake_lift_profile
// ignored (angles must be strictly ascending); falling back to synthesised lift".
void refuse(const std::string& what, const std::string& reason, const char* fallback, SetupNotes* notes) {
    const std::string line = what + " ignored (" + reason + "); " + fallback;
    logMsg(Level::Warn, kTag, line);
    if (notes) notes->push_back(line);
}

// Sorts (L/D, Cd) pairs by L/D, keeping each pair's original entry number.
struct CdPoint {
    double ld;
    double cd;
    std::size_t entry;
};

void sortPoints(std::vector<CdPoint>& points) {
    // The sort is stable, so points at the same L/D keep their order in the document. The readers
    // refuse entries that are not finite beforehand, since a NaN would break the ordering.
    std::stable_sort(points.begin(), points.end(), [](const CdPoint& a, const CdPoint& b) { return a.ld < b.ld; });
}

// Two points at the same L/D would give the table two values at one lift.
const CdPoint* firstRepeat(const std::vector<CdPoint>& sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // In a sorted list "not greater" means equal. The earlier point of the pair is returned,
        // so the next element exists and callers may read it as first + 1.
        if (!(sorted[i].ld > sorted[i - 1].ld)) return &sorted[i - 1];
    }
    return nullptr;
}

void emitPoints(const std::vector<CdPoint>& points, std::vector<double>& ld, std::vector<double>& cd) {
    // The list must not be empty. A curve whose first point lies above L/D 0.02 is given a
    // closed-valve point with no flow: one starting at 0.05 gains (0, 0), one starting at 0.01 is
    // left as it is.
    if (points.front().ld > 0.02) {
        ld.push_back(0.0);
        cd.push_back(0.0);
    }
    for (const CdPoint& p : points) {
        ld.push_back(p.ld);
        cd.push_back(p.cd);
    }
}

// The loader refuses any other name; a document built in code without the
// rules still gets the four-valve default.
HeadType headTypeFromText(const std::string& text) {
    // The position in the name list becomes the enum value, so the order of kHeadTypes must match
    // that of HeadType.
    for (std::size_t i = 0; i < core::engine::names::kHeadTypes.size(); ++i) {
        if (text == core::engine::names::kHeadTypes[i]) return static_cast<HeadType>(i);
    }
    return HeadType::economy_4v;
}

}  // namespace

// Takes [angle, lift] pairs in the order written and does not sort them. The shape is checked
// entry by entry, then order, range and peak over the whole curve.
bool readLiftProfile(const utils::config::Config& config, const std::string& key, std::vector<double>& angles,
                     std::vector<double>& lifts, SetupNotes* notes) {
    const json* value = findValue(config, key);
    // An absent profile is ordinary and passes without a warning; data that is present but
    // unusable goes through reject.
    if (value == nullptr) return false;
    auto reject = [&](const std::string& reason) {
        // Pairs ahead of the faulty one have already been appended, so both vectors are emptied
        // before the refusal is reported.
        angles.clear();
        lifts.clear();
        refuse(key, reason, "falling back to synthesised lift", notes);
        return false;
    };
    if (!value->is_array() || value->size() < 5) return reject("need >= 5 [angle, lift] pairs");
    std::size_t index = 0;
    for (const json& entry : *value) {
        if (!isNumberPair(entry)) return reject("entries must be [angle_deg, lift_mm] number pairs");
        const double a = entry[0].get<double>();
        const double l = entry[1].get<double>();
        // The sign check further down would let a NaN lift through, since comparisons with NaN are
        // false.
        if (!std::isfinite(a) || !std::isfinite(l)) {
            return reject("entry " + std::to_string(index) + " holds a number that is not finite");
        }
        angles.push_back(a);
        lifts.push_back(l);
        ++index;
    }
    for (std::size_t i = 1; i < angles.size(); ++i) {
        // Equal angles are refused as well, because they would give one angle two lifts.
        if (!(angles[i] > angles[i - 1])) return reject("angles must be strictly ascending");
    }
    // The angles are known to ascend by now, so the first and the last bound the whole curve.
    if (angles.front() < -180.0 || angles.back() > 180.0) {
        return reject("angles must be lobe-relative, within [-180, 180]");
    }
    for (double l : lifts) {
        if (l < 0.0) return reject("lifts must be non-negative");
    }
    // The lower limit also catches a curve written in inches: a peak of 0.45 is far below 4.
    const double peak = *std::max_element(lifts.begin(), lifts.end());
    if (peak < 4.0 || peak > 25.0) return reject("peak lift outside the physical 4-25 mm range");
    return true;
}

// Reads {ld, cd} objects in whatever order they are written, since they are sorted afterwards.
// There are three outcomes other than success: a silent false for a missing or too short table, a
// reported refusal for impossible values, and an exception for a value of the wrong type.
bool readCdTable(const utils::config::Config& config, const std::string& key, std::vector<double>& ld,
                 std::vector<double>& cd, SetupNotes* notes) {
    const json* value = findValue(config, key);
    if (value == nullptr || !value->is_array()) return false;
    auto reject = [&](const std::string& reason) {
        ld.clear();
        cd.clear();
        refuse(key, reason, "falling back to the head-type Cd model", notes);
        return false;
    };
    std::vector<CdPoint> points;
    std::size_t index = 0;
    for (const json& entry : *value) {
        // Counted before entries are skipped, so the number in a message is the entry's position
        // in the document, starting from 0.
        const std::size_t entryIndex = index++;
        // An entry without both members is passed over and does not make the table unusable.
        if (!entry.is_object() || !entry.contains("ld") || !entry.contains("cd")) continue;
        double x = 0.0;
        double c = 0.0;
        try {
            x = utils::config::detail::toDouble(entry["ld"]);
            c = utils::config::detail::toDouble(entry["cd"]);
        } catch (const std::exception& e) {
            // A text or truth value where a number belongs is a typing error the
            // user must see, not data to guess at.
            throw std::runtime_error(std::string(e.what()) + " (" + key + " entry " + std::to_string(entryIndex) +
                                     ")");
        }
        const std::string where = "entry " + std::to_string(entryIndex);
        if (!std::isfinite(x) || !std::isfinite(c)) return reject(where + " holds a number that is not finite");
        if (x < 0.0) return reject(where + " has a negative L/D " + utils::sixDecimalText(x));
        if (c > kMaxModelCd) {
            return reject(where + " has Cd " + utils::sixDecimalText(c) + ", above the 0.9 a valve's discharge coefficient reaches");
        }
        // The coefficient is at most 0.9 here, so just the lower bound of the clamp can act: -0.02
        // is stored as 0.
        points.push_back({x, std::clamp(c, 0.0, 1.0), entryIndex});
    }
    // Nothing has been written to the outputs yet, so there is nothing to clear.
    if (points.size() < 2) return false;
    sortPoints(points);
    if (const CdPoint* first = firstRepeat(points)) {
        const CdPoint& second = *(first + 1);
        return reject("entries " + std::to_string(std::min(first->entry, second.entry)) + " and " +
                      std::to_string(std::max(first->entry, second.entry)) + " repeat L/D " + utils::sixDecimalText(first->ld));
    }
    emitPoints(points, ld, cd);
    return true;
}

// Converts bench flow to a discharge coefficient: the measured volume flow divided by curtain area
// times air speed. The side names the member of "valvetrain.head_flow" to read, and the diameter
// and valve count must belong to that same side or the area is wrong.
bool readHeadFlowData(const utils::config::Config& config, const std::string& side, double valveDiameter_m,
                      int valvesPerCylinder, std::vector<double>& ld, std::vector<double>& cd, SetupNotes* notes) {
    const json* value = findValue(config, "valvetrain.head_flow");
    if (value == nullptr || !value->is_object()) return false;
    const auto member = value->find(side);
    if (member == value->end() || !member->is_array()) return false;
    auto reject = [&](const std::string& reason) {
        ld.clear();
        cd.clear();
        refuse("valvetrain.head_flow." + side, reason, "falling back to head-type Cd model", notes);
        return false;
    };

    double airSpeed = kDefaultTestAirSpeed;
    const auto pressure = value->find("test_pressure_inH2O");
    if (pressure != value->end() && pressure->is_number()) {
        const double p = pressure->get<double>();
        // Written as a negated range so that a NaN fails it too. A pressure that is absent or not
        // a number skips this block and keeps the 28 inH2O speed.
        if (!(p > 0.0 && p <= 100.0)) return reject("test pressure outside (0, 100] inH2O");
        // Speed from the pressure drop, sqrt(2 * dp / rho). 28 inH2O gives the default 107.6 m/s
        // and 10 gives 64.3, so the same flow measured at 10 converts to a coefficient about 1.67
        // times as large.
        airSpeed = std::sqrt(2.0 * p * kPaPerInH2O / kTestAirDensity);
    }

    std::vector<CdPoint> points;
    std::size_t index = 0;
    for (const json& entry : *member) {
        const std::size_t entryIndex = index++;
        if (!isNumberPair(entry)) return reject("entries must be [lift_mm, cfm] number pairs");
        const double lift = entry[0].get<double>();
        const double flow = entry[1].get<double>();
        if (!std::isfinite(lift) || !std::isfinite(flow)) {
            return reject("entry " + std::to_string(entryIndex) + " holds a number that is not finite");
        }
        // The curtain area shrinks to nothing with the lift, and the division below would magnify
        // small errors or divide by zero. Such points are skipped, not refused.
        if (lift <= 0.5 || flow < 0.0) continue;
        // Curtain area of the cylinder's valves on this side. Two 35 mm valves at 10 mm lift give
        // 0.0022 m2; 250 cfm is 0.118 m3/s, which at 107.6 m/s makes a coefficient of about 0.50,
        // stored at L/D 0.286.
        const double curtain = kPi * valveDiameter_m * (lift / 1000.0) * valvesPerCylinder;
        const double c = flow * kCfmToM3PerS / (curtain * airSpeed);
        // The higher limit is tested first; in the other order its more specific message could not
        // be reached. A result of 0.95 passes here and is refused by the next test.
        if (c > kHeadFlowMaxCd) {
            return reject("point at " + utils::sixDecimalText(lift) + " mm converts to Cd " + utils::sixDecimalText(c) +
                          " > 1.05 -- lift scale or reference area mismatch");
        }
        if (c > kMaxModelCd) {
            return reject("point at " + utils::sixDecimalText(lift) + " mm converts to Cd " + utils::sixDecimalText(c) +
                          ", above the 0.9 a valve's discharge coefficient reaches");
        }
        points.push_back({(lift / 1000.0) / valveDiameter_m, std::clamp(c, 0.0, 1.0), entryIndex});
    }
    // Counts the points left after skipping. Here a shortage is reported, whereas readCdTable
    // returns false without a word.
    if (points.size() < 2) return reject("fewer than 2 usable points");
    sortPoints(points);
    if (const CdPoint* first = firstRepeat(points)) {
        const CdPoint& second = *(first + 1);
        return reject("entries " + std::to_string(std::min(first->entry, second.entry)) + " and " +
                      std::to_string(std::max(first->entry, second.entry)) + " repeat the lift " +
                      utils::sixDecimalText(first->ld * valveDiameter_m * 1000.0) + " mm");
    }
    emitPoints(points, ld, cd);
    return true;
}

HeadType intakeHeadType(const core::engine::EngineConfig& engine) {
    if (const auto text = engine.getOptional<std::string>("valvetrain.head_type")) {
        return headTypeFromText(*text);
    }
    // Intake and exhaust valves are counted together: one of each gives the two-valve type, three
    // or more valves the four-valve type. The performance and high-port types are reached through
    // the key alone.
    const int valves = engine.getIntakeValvesPerCylinder() + engine.getExhaustValvesPerCylinder();
    return valves > 2 ? HeadType::economy_4v : HeadType::economy_2v;
}

HeadType exhaustHeadType(const core::engine::EngineConfig& engine, HeadType intakeType) {
    if (const auto text = engine.getOptional<std::string>("valvetrain.exhaust_head_type")) {
        return headTypeFromText(*text);
    }
    // Without its own key the exhaust side follows the intake's type, whether that was written or
    // derived from the valve count.
    return intakeType;
}

// The rows are indexed by the numeric value of HeadType and must stay in its order, with one value
// for each L/D in kLd. Row 3, for example, peaks at 0.46 at L/D 0.20.
std::unique_ptr<InterpolatedCdModel> exhaustCdModelForHeadType(HeadType type) {
    static const std::vector<double> kLd{0.0, 0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
    static const std::vector<std::vector<double>> kCd{
        {0.0, 0.16, 0.28, 0.35, 0.38, 0.37, 0.34},  // economy_2v
        {0.0, 0.19, 0.33, 0.40, 0.44, 0.43, 0.40},  // performance_2v
        {0.0, 0.18, 0.31, 0.38, 0.42, 0.41, 0.39},  // economy_4v
        {0.0, 0.20, 0.34, 0.42, 0.46, 0.45, 0.42},  // performance_4v
        {0.0, 0.22, 0.37, 0.46, 0.50, 0.49, 0.46},  // high_port_4v
    };
    // Keeps a type outside the table on its first or last row, where a bare index would read past
    // the end.
    const auto index = static_cast<std::size_t>(std::clamp(static_cast<int>(type), 0, 4));
    return std::make_unique<InterpolatedCdModel>(kLd, kCd[index]);
}

MeasuredCdModels chooseCdModels(const core::engine::EngineConfig& engine, SetupNotes* notes) {
    MeasuredCdModels out;
    out.intakeHeadType = intakeHeadType(engine);
    out.exhaustHeadType = exhaustHeadType(engine, out.intakeHeadType);

    std::vector<double> inLd, inCd, exLd, exCd;
    out.intakeTableAccepted = readCdTable(engine, "valvetrain.intake_cd_table", inLd, inCd, notes);
    const bool exhaustTable = readCdTable(engine, "valvetrain.exhaust_cd_table", exLd, exCd, notes);
    // Bench flow is tried when the table was missing or refused. The failed table read left inLd
    // and inCd empty, so the points cannot mix.
    if (!out.intakeTableAccepted) {
        out.intakeHeadFlowAccepted = readHeadFlowData(engine, "intake", engine.getIntakeValveDiameter(),
                                                      engine.getIntakeValvesPerCylinder(), inLd, inCd, notes);
    }
    bool exhaustHeadFlow = false;
    if (!exhaustTable) {
        exhaustHeadFlow = readHeadFlowData(engine, "exhaust", engine.getExhaustValveDiameter(),
                                           engine.getExhaustValvesPerCylinder(), exLd, exCd, notes);
    }
    if (out.intakeTableAccepted || out.intakeHeadFlowAccepted) {
        // The vectors are not moved from, because the exhaust branch below may still need them.
        out.intake = std::make_unique<InterpolatedCdModel>(inLd, inCd);
    }

    std::unique_ptr<InterpolatedCdModel> exhaustModel;
    if (exhaustTable || exhaustHeadFlow) {
        exhaustModel = std::make_unique<InterpolatedCdModel>(std::move(exLd), std::move(exCd));
    } else if (out.intake) {
        // Exhaust valves of a head flow somewhat less than its intake valves.
        std::vector<double> scaled = inCd;
        // Scales the coefficients and keeps the L/D points: an intake value of 0.50 becomes 0.44.
        for (double& c : scaled) c *= 0.88;
        exhaustModel = std::make_unique<InterpolatedCdModel>(inLd, std::move(scaled));
    } else {
        exhaustModel = exhaustCdModelForHeadType(out.exhaustHeadType);
    }
    // One representative coefficient, taken at L/D 0.15, for users that need a single number
    // instead of the curve.
    out.exhaustValveCd = exhaustModel->calculate(0.15);
    // Samples the model at 21 points from L/D 0 to 0.5. The exhaust model itself ends with this
    // function, so these samples and the single value above are what the caller receives of it.
    for (int i = 0; i <= 20; ++i) {
        const double ld = 0.025 * i;
        out.exhaustCdLiftOverDiameter.push_back(ld);
        out.exhaustCd.push_back(exhaustModel->calculate(ld));
    }
    return out;
}

}  // namespace velmok::dyno
