/*
 * Builds the boost hardware a configuration asks for: a turbocharger or a supercharger model, each
 * paired with a charge cooler. setUpForcedInduction picks the branch, and the builders convert
 * configured units to SI and fill in fallbacks. Failures while building mostly become inactive
 * hardware carrying a failure text, but a turbo count below one and errors that mention a required
 * compressor map reach the caller. Compressor maps come through loadCompressorMap, which reuses a
 * map already read from the same unchanged file as long as a CompressorMapRunScope is alive. The
 * list of kept maps is shared by the whole process and guarded by one mutex.
 */
#include "dyno/forced_induction_setup.hpp"

#include "core/engine/config/engine_config.hpp"
#include "dyno/compressor_map_reader.hpp"
#include "dyno/displacement_blower.hpp"
#include "utils/logging/logging.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmok::dyno {

namespace {

using forced_induction::CompressorMap;
using forced_induction::IntercoolerModel;
using forced_induction::SuperchargerModel;
using forced_induction::Turbocharger;
using utils::config::Config;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kTag = "dyno";
constexpr double kPaPerPsi = 6894.76;
constexpr double kKgPerLb = 0.45359237;
constexpr double kCubicMetresPerCubicFoot = 0.028316846592;

// A speed line's speed as the map file gives it.
std::string speedText(double speed) {
    char buf[48];
    // Six significant digits at most: 120000 prints as "120000", 1234567 as "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", speed);
    return buf;
}

// A file as a run meets it: where it really is and what its inode says of
// its content. Any write changes the size or the change time.
struct FileIdentity {
    // Canonical, so symbolic links and relative spellings of one file compare equal.
    std::string realPath;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // Every field must match. Because the path counts too, two hard links to one inode are read as
    // separate files.
    bool operator==(const FileIdentity& o) const {
        return realPath == o.realPath && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Empty when the path does not resolve, cannot be examined or is not a regular file;
// loadCompressorMap then reads it without keeping the result.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(file, ec);
    struct stat info {};
    // The order matters: the path is only examined once it has resolved, and the mode is only
    // looked at once stat has filled it in.
    if (ec || ::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{real.string(), info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The maps read while a CompressorMapRunScope lives.
struct RunMaps {
    std::mutex mutex;
    // Number of live scopes. Maps are added only while it is above zero.
    int depth = 0;
    // Searched from the front. A file rewritten during a run gets a further entry, and the older
    // one stays until the last scope ends.
    std::vector<std::pair<FileIdentity, std::shared_ptr<const CompressorMap>>> kept;
};

RunMaps& runMaps() {
    static RunMaps maps;
    return maps;
}

// Hands out shared ownership while the lock is held, so the caller's map outlives a release of the
// list by another thread.
std::shared_ptr<const CompressorMap> keptMap(const FileIdentity& identity) {
    RunMaps& maps = runMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    for (const auto& [kept, map] : maps.kept) {
        if (kept == identity) return map;
    }
    return nullptr;
}

// Does nothing outside a scope. Two threads that miss the same file at once may both add it;
// keptMap then returns the earlier entry, and the other one costs only memory.
void keepMap(const FileIdentity& identity, const std::shared_ptr<const CompressorMap>& map) {
    RunMaps& maps = runMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    if (maps.depth > 0) maps.kept.emplace_back(identity, map);
}

double number(const Config& doc, const std::string& key, double fallback) {
    return doc.get<double>(key, fallback);
}

std::unique_ptr<Turbocharger> buildTurbocharger(const Config& doc, const std::string& type) {
    auto tc = std::make_unique<Turbocharger>();
    const std::string k = "forced_induction.turbo.";
    tc->baseArRatio = number(doc, k + "a_r_ratio", 0.63);
    // Configured in millimetres, stored in metres: 50 becomes 0.05. The fallback 0.045 is already
    // in metres.
    tc->turbineWheelDiameter_m = doc.getOptional<double>(k + "turbine_wheel_diameter_mm")
                                     ? *doc.getOptional<double>(k + "turbine_wheel_diameter_mm") / 1000.0
                                     : 0.045;
    tc->rotorInertia_kgm2 = number(doc, k + "rotor_inertia_kgm2", 1e-5);
    tc->maxSpeed_rpm = number(doc, k + "max_speed_rpm", core::engine::EngineConfig::kDefaultTurboSpeedLimit_rpm);
    tc->maxPressureRatio = number(doc, k + "max_pressure_ratio", 3.5);
    tc->nominalSpeed_rpm = number(doc, k + "nominal_speed_rpm", 150000.0);
    // Corrected lb/min, as compressor ratings are quoted.
    tc->maxCorrectedFlow_kgps = number(doc, k + "max_corrected_flow_lb_per_min", 0.0) * kKgPerLb / 60.0;
    // Without the key the model's own default stays in place. A spring of 14.5 psi becomes
    // 99974.02 Pa.
    if (auto psi = doc.getOptional<double>(k + "wastegate_spring_psi")) {
        tc->wastegateSpring_Pa = *psi * kPaPerPsi;
    }
    if (auto mm2 = doc.getOptional<double>(k + "wastegate_area_mm2")) {
        tc->wastegateArea_m2 = *mm2 / 1e6;
    }
    const bool twin = type == "twin_turbo";
    int count = twin ? 2 : 1;
    if (auto configured = doc.getOptional<int>(k + "num_turbos")) {
        // A twin setup never drops below two: a configured 1 becomes 2, while 3 stays 3. Other
        // types take the count as given; setUpForcedInduction has already turned away values below
        // one.
        count = twin ? std::max(*configured, 2) : *configured;
    }
    tc->numTurbos = count;
    tc->turbinePeakEfficiency = number(doc, k + "turbine_peak_efficiency", 0.78);
    tc->turbineOptimalVelocityRatio = number(doc, k + "turbine_optimal_velocity_ratio", 0.7);
    tc->turbineTrim = number(doc, k + "turbine_trim", 0.75);
    tc->turbineDischargeCoefficient = number(doc, k + "turbine_discharge_coefficient", 0.85);
    tc->bearingViscousCoefficient = number(doc, k + "bearing_friction_viscous", 1e-6);
    tc->bearingWindageCoefficient = number(doc, k + "bearing_friction_windage", 1e-10);
    tc->intercoolerEffectiveness = number(doc, "forced_induction.intercooler.effectiveness", 0.75);
    tc->twinScroll = doc.get<bool>(k + "twin_scroll", false);
    if (tc->twinScroll) {
        tc->twinScrollPulseFactor = number(doc, k + "twin_scroll_pulse_factor", 0.1);
    }
    const std::string turbineType = doc.get<std::string>(k + "turbine_type", "");
    // One of the two settings is enough, so turbine_type "vnt" selects variable geometry even when
    // vgt is false.
    tc->variableGeometry = doc.get<bool>(k + "vgt", false) || turbineType == "vgt" || turbineType == "vnt";
    tc->fixedGeometry = !tc->variableGeometry;
    if (tc->variableGeometry) {
        tc->vgtMinAR = number(doc, k + "vgt_min_ar", 0.4);
        tc->vgtMaxAR = number(doc, k + "vgt_max_ar", 0.9);
        tc->vgtTimeConstant_s = number(doc, k + "vgt_actuator_time_constant", 0.15);
    }
    tc->antiLag = doc.get<bool>(k + "anti_lag", false);
    if (tc->antiLag) {
        tc->alsExhaustTempIncrease_K = number(doc, k + "als_exhaust_temp_increase_k", 100.0);
        tc->alsThrottleThreshold = number(doc, k + "als_throttle_threshold", 0.3);
        tc->alsFuelMultiplier = number(doc, k + "als_fuel_multiplier", 1.15);
    }
    // Variable vanes start at the smaller of the two limits, even if the configuration gives them
    // in swapped order: 0.4 and 0.9 start at 0.4. A fixed housing starts at its base ratio.
    tc->currentArRatio = tc->variableGeometry ? std::min(tc->vgtMinAR, tc->vgtMaxAR) : tc->baseArRatio;
    // The nested turbine model gets its own copies, so this block has to come after the fields
    // above have their final values.
    tc->turbine.arRatio = tc->currentArRatio;
    tc->turbine.wheelDiameter_m = tc->turbineWheelDiameter_m;
    tc->turbine.trim = tc->turbineTrim;
    tc->turbine.peakEfficiency = tc->turbinePeakEfficiency;
    tc->turbine.optimalVelocityRatio = tc->turbineOptimalVelocityRatio;
    tc->turbine.curvature = tc->turbineCurvature;
    tc->turbine.dischargeCoefficient = tc->turbineDischargeCoefficient;

    // Written as a negated range so that NaN, which fails every comparison, is rejected as well.
    // The two checks below work the same way.
    if (!(tc->rotorInertia_kgm2 > 0.0 && tc->rotorInertia_kgm2 <= 0.01)) {
        throw std::invalid_argument("Invalid rotor inertia");
    }
    if (!(tc->maxSpeed_rpm > 0.0 && tc->maxSpeed_rpm <= 500000.0)) {
        throw std::invalid_argument("Invalid maximum speed");
    }
    if (!(tc->maxPressureRatio > 1.0 && tc->maxPressureRatio <= 10.0)) {
        throw std::invalid_argument("Invalid maximum pressure ratio");
    }
    return tc;
}

// The charge cooler sits between any compressor and the engine: its core loses
// pressure with the flow through it whether a turbine or the crank drives the wheel.
std::unique_ptr<IntercoolerModel> buildIntercooler(const Config& doc) {
    auto ic = std::make_unique<IntercoolerModel>();
    // Same key and fallback as the turbocharger's intercoolerEffectiveness; change both together
    // or the two will disagree.
    ic->effectiveness = number(doc, "forced_induction.intercooler.effectiveness", 0.75);
    ic->pressureDropCoefficient = number(doc, "forced_induction.intercooler.pressure_drop_coeff", 100.0);
    ic->flowArea_m2 = 0.04;
    return ic;
}

// A missing key and a value that does not convert to a list of numbers both give an empty result,
// so the caller carries on without the list.
std::optional<std::vector<double>> numberList(const Config& doc, const std::string& key) {
    try {
        if (doc.has(key)) {
            return doc.get<std::vector<double>>(key);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Fills hw step by step and may throw partway, for instance on a bad map after the turbocharger is
// stored; the caller then resets hw. The active flag is set only once turbocharger, map and cooler
// are in place.
void setUpTurbocharger(const Config& doc, const std::string& type, const std::filesystem::path& folder,
                       ForcedInductionHardware& hw) {
    hw.turbocharger = buildTurbocharger(doc, type);
    if (auto path = doc.getOptional<std::string>("forced_induction.turbo.compressor_map")) {
        hw.turbocharger->compressorMap = loadCompressorMap(*path, folder);
    }
    hw.intercooler = buildIntercooler(doc);
    hw.active = true;
    logMsg(Level::Debug, kTag,
           std::string("Turbocharger initialized") +
               (hw.turbocharger->numTurbos > 1 ? " (twin-turbo, modeled as equivalent single)" : ""));
}

void setUpSupercharger(const Config& doc, ForcedInductionHardware& hw) {
    auto sc = std::make_unique<SuperchargerModel>();
    const std::string k = "forced_induction.supercharger.";
    const std::string kind = doc.get<std::string>(k + "type", "roots");
    // 0 is the lobe type and also catches every unrecognised name. The codes index kNames below.
    sc->kind = kind == "twin_screw" ? 1 : kind == "centrifugal" ? 2 : 0;
    // Cubic centimetres to cubic metres: 2300 becomes 0.0023.
    if (auto cc = doc.getOptional<double>(k + "displacement_cc")) {
        sc->displacement_m3 = *cc / 1e6;
    }
    sc->driveRatio = number(doc, k + "drive_ratio", 1.5);
    sc->adiabaticEfficiency =
        number(doc, k + "adiabatic_efficiency", sc->kind == 2 ? 0.6 : displacementBlowerEfficiency(sc->kind));
    sc->volumetricEfficiency = number(doc, k + "volumetric_efficiency", 0.9);
    const auto prAxis = numberList(doc, k + "efficiency_map.pressure_ratio");
    const auto effValues = numberList(doc, k + "efficiency_map.efficiency");
    // A centrifugal unit's rating: inlet cubic feet per minute at a boost.
    sc->ratedFlow_m3ps = number(doc, k + "rated_flow_cfm", 0.0) * kCubicMetresPerCubicFoot / 60.0;
    sc->ratedBoost_Pa = number(doc, k + "rated_boost_psi", 0.0) * kPaPerPsi;
    // The key's presence enables the bypass, so a target of 0 psi still turns it on.
    if (auto psi = doc.getOptional<double>(k + "bypass_target_psi")) {
        sc->bypassEnabled = true;
        sc->bypassTarget_Pa = *psi * kPaPerPsi;
    }
    // The map is used only if both lists are present, equally long and not empty; otherwise the
    // single adiabatic efficiency set above is all this function provides.
    if (prAxis && effValues && prAxis->size() == effValues->size() && !prAxis->empty()) {
        sc->efficiencyMap = core::engine::ecu::CalibrationMap1D(*prAxis, *effValues);
        logMsg(Level::Debug, kTag, "SC efficiency map loaded (" + std::to_string(prAxis->size()) + " points)");
    }
    // Copied before the move below, which leaves sc null while the log line still needs the kind.
    const int scKind = sc->kind;
    hw.supercharger = std::move(sc);
    hw.intercooler = buildIntercooler(doc);
    hw.active = true;
    static const char* const kNames[] = {"Roots", "Twin-Screw", "Centrifugal"};
    logMsg(Level::Debug, kTag, std::string("Supercharger initialized (") + kNames[scKind] + ")");
}

}  // namespace

// Returns nothing for a usable map, otherwise a phrase that loadCompressorMap places after the
// file's name. A single line of four points at speed 120000 gives "holds one speed line (speed
// 120000)" followed by the requirement.
std::optional<std::string> compressorMapShortfall(const CompressorMap& map) {
    // The operating point blends between two speed lines and reads each
    // between its surge and choke points; with fewer it would extrapolate one
    // point into a whole map.
    constexpr const char* kNeed = "; a map used for a run needs at least two speed lines of at least two points each";
    const auto& lines = map.lines();
    if (lines.size() < 2) {
        if (lines.empty()) return std::string("holds no speed line") + kNeed;
        const auto& only = lines.begin()->second;
        return (only.points.size() < 2 ? std::string("holds one data row") : "holds one speed line (speed " +
                                                                               speedText(only.speed) + ")") +
               kNeed;
    }
    // Only the first short line is reported, even if several fall below two points.
    for (const auto& [speed, line] : lines) {
        if (line.points.size() < 2) return "its speed line " + speedText(speed) + " holds one point" + kNeed;
    }
    return std::nullopt;
}

// Scopes may nest or overlap across threads; the count keeps the maps until the last one ends.
CompressorMapRunScope::CompressorMapRunScope() {
    RunMaps& maps = runMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    ++maps.depth;
}

CompressorMapRunScope::~CompressorMapRunScope() {
    RunMaps& maps = runMaps();
    // Declared outside the locked block so that the maps are destroyed after the mutex is released
    // and other threads need not wait for it.
    std::vector<std::pair<FileIdentity, std::shared_ptr<const CompressorMap>>> released;
    {
        std::lock_guard<std::mutex> lock(maps.mutex);
        // Going from 2 to 1 keeps everything; going from 1 to 0 empties the list.
        if (--maps.depth == 0) released.swap(maps.kept);
    }
}

std::shared_ptr<const CompressorMap> loadCompressorMap(const std::string& configuredPath,
                                                       const std::filesystem::path& configurationFolder) {
    const auto file = resolveCompressorMapPath(configuredPath, configurationFolder);
    // Taken before reading: a write during the read leaves a later look
    // finding another identity, so the file is read again.
    const std::optional<FileIdentity> identity = identityOf(file);
    if (identity) {
        if (auto kept = keptMap(*identity)) return kept;
    }
    // Reached on a miss and also when the file has no identity, so the reader is the one to deal
    // with a path that cannot be opened.
    const auto rows = readCompressorMapRows(file, configuredPath);
    std::vector<forced_induction::CompressorMapPoint> points;
    points.reserve(rows.size());
    // The braces fill the point by position: flow, pressure ratio, efficiency, speed. Reordering
    // that struct's members would mix them up without an error.
    for (const CompressorMapRow& r : rows) points.push_back({r.flow, r.pressureRatio, r.efficiency, r.speed});
    auto map = std::make_shared<const CompressorMap>(CompressorMap::fromPoints(std::move(points)));
    // Checked before the map is kept, so an unusable one never enters the shared list and is
    // judged again on the next load.
    if (auto shortfall = compressorMapShortfall(*map)) {
        throw CompressorMapError(
            std::string(kCompressorMapErrorPrefix) + shownCompressorMapPath(file, configuredPath) + ": " + *shortfall,
            *shortfall);
    }
    if (identity) keepMap(*identity, map);
    return map;
}

ForcedInductionHardware setUpForcedInduction(const Config& doc, const std::filesystem::path& folder) {
    ForcedInductionHardware hw;
    const std::string type = doc.get<std::string>("forced_induction.type", "none");
    const bool turbo = type == "turbo" || type == "turbocharger" || type == "twin_turbo";
    const bool supercharged = type == "supercharger" || type == "sc";
    // An unknown type is treated like "none": inactive hardware and no failure text.
    if (!turbo && !supercharged) {
        return hw;
    }
    if (turbo) {
        // The exhaust and air flows are shared between the turbochargers: a
        // count below one would divide by zero and is a configuration error.
        if (auto configured = doc.getOptional<int>("forced_induction.turbo.num_turbos"); configured && *configured < 1) {
            // Thrown outside the try block below, so it reaches the caller instead of becoming a
            // failure text.
            throw std::invalid_argument(
                "DynoEngineAdapter: forced_induction.turbo.num_turbos must be at least 1 (got " +
                std::to_string(*configured) + ")");
        }
    }
    try {
        if (turbo) {
            setUpTurbocharger(doc, type, folder, hw);
        } else {
            setUpSupercharger(doc, hw);
        }
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // The decision rests on the message text, so rewording that phrase where it is produced
        // would turn a fatal error into a logged warning.
        if (what.find("Required compressor map") != std::string::npos) {
            throw;
        }
        // Drops whatever was half built, such as a turbocharger whose map failed to load. The
        // failure text has to be set after this, or the reset would erase it.
        hw = ForcedInductionHardware{};
        hw.failure = kForcedInductionFailedPrefix + what;
        logMsg(Level::Warn, kTag, hw.failure);
    }
    return hw;
}

}  // namespace velmok::dyno
