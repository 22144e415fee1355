/*
 * Builds the engine-cycle model from a configuration and throws when its geometry lies outside
 * fixed limits. The constructor runs the private builders in a set order because they read members
 * that earlier steps fill: the filling curve needs the bore, stroke and diesel flag, and the
 * exhaust variation needs the cylinder count. Variable compression, the detailed simulation and
 * the crank-train model are created only when asked for. The residual-gas calculator and the
 * part-load manager are attached after construction through setters.
 */
#include "core/engine/cycle/otto_cycle.hpp"

#include "utils/text/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/engine/geometry/engine_geometry.hpp"
#include "core/engine/mechanical/build_accessory_config.hpp"
#include "core/engine/mechanical/friction_setup.hpp"
#include "core/engine/thermodynamics/diesel_combustion_strategy.hpp"
#include "core/engine/thermodynamics/predictive_combustion_strategy.hpp"
#include "utils/logging/logging.hpp"

namespace velmok::core::engine::thermodynamics {
namespace {

namespace units = utils::units;
using utils::logging::Level;
using utils::logging::logMsg;

constexpr const char* kLogTag = "ottocycle";
constexpr const char* kOptionalFieldMessage = "optional engine-config field not set; using default";
constexpr double kRadPerSecToRpm = 60.0 / (2.0 * std::numbers::pi);

using utils::sixDecimalText;
using utils::streamText;

// Reads a key that may be missing; a failed read keeps the default and logs at debug.
template <typename T, typename Read>
void guardedRead(T& field, Read read) {
    try {
        // The assignment happens only after read() returns, so a throw leaves the earlier value in
        // place. Any std::exception ends this way, not just one for a missing key.
        field = read();
    } catch (const std::exception&) {
        logMsg(Level::Debug, kLogTag, kOptionalFieldMessage);
    }
}

}  // namespace

OttoCycle::OttoCycle(const EngineConfig& engine, bool useDetailed)
    : fuel_(engine.getFuelProperties()), useDetailed_(useDetailed) {
    // 1. Geometry and fixed constants of the simple cycle.
    bore_ = engine.getBore();
    stroke_ = engine.getStroke();
    rodLength_ = engine.getConnectingRodLength();
    compressionRatio_ = engine.getCompressionRatio();

    // 2. Default friction class.
    coefficients_ = mechanical::ChenFlynnFrictionModel::getTypicalCoefficients("gasoline_performance");
    mechanical::ChenFlynnFrictionModel::validateCoefficients(coefficients_);

    // 3. Ambient state: the engine breathes the dry part of humid air.
    ambientPressure_ = engine.getDryAirPressure();
    ambientTemperature_ = engine.ambient_temperature_K;
    query_ = ambientState();

    // 4. Swept and clearance volume.
    sweptVolume_ =
        EngineGeometry::calculateSweptVolume(units::Length(bore_), units::Length(stroke_)).value();
    octaneNumber_ = engine.getKnockFuelRON();
    // Written as a negation so that NaN is refused along with zero and negative volumes; the
    // checks below do the same.
    if (!(sweptVolume_ > 0.0)) {
        throw std::invalid_argument("calculateClearanceVolume: sweptVolume must be positive, got " +
                                    streamText(sweptVolume_) + " m³");
    }
    // Must precede the division below, which would divide by zero at a ratio of exactly 1.
    if (!(compressionRatio_ > 1.0)) {
        throw std::invalid_argument("calculateClearanceVolume: compressionRatio must be > 1.0, got " +
                                    streamText(compressionRatio_));
    }
    // Follows from ratio = (swept + clearance) / clearance: 0.5 litres at 11:1 leaves 0.05 litres,
    // and 0.55 / 0.05 is 11 again.
    clearanceVolume_ = sweptVolume_ / (compressionRatio_ - 1.0);

    // 5. Geometry limits.
    if (!(bore_ > 0.0) || bore_ > 0.2) {
        throw std::invalid_argument("Bore must be positive and reasonable (got " +
                                    sixDecimalText(bore_ * 1000.0) + " mm)");
    }
    // Lengths are held in metres, so the limit is 300 mm; the messages convert to millimetres for
    // the reader.
    if (!(stroke_ > 0.0) || stroke_ > 0.3) {
        throw std::invalid_argument("Stroke must be positive and reasonable (got " +
                                    sixDecimalText(stroke_ * 1000.0) + " mm)");
    }
    // A 90 mm stroke accepts rods longer than 90 mm and up to 450 mm.
    if (!(rodLength_ > stroke_) || rodLength_ > 5.0 * stroke_) {
        throw std::invalid_argument("Rod length must be greater than stroke and reasonable (got " +
                                    sixDecimalText(rodLength_ * 1000.0) + " mm, stroke " +
                                    sixDecimalText(stroke_ * 1000.0) + " mm)");
    }
    // Set before the curve and the detailed simulation are built, since both branch on it.
    diesel_ = engine.isDiesel();
    const double crLimit = diesel_ ? 24.0 : 18.0;
    // Ratios above 1 but below 6 pass the earlier check, which only protects the division, and are
    // refused here.
    if (compressionRatio_ < 6.0 || compressionRatio_ > crLimit) {
        throw std::invalid_argument("Compression ratio must be between 6:1 and " +
                                    sixDecimalText(crLimit) + ":1 (got " +
                                    sixDecimalText(compressionRatio_) + ":1)");
    }

    // 6. Volumetric-efficiency curve.
    buildVolumetricEfficiencyCurve(engine);

    // 7. Friction.
    fmepCoefficient_ = engine.get<double>("mechanical.fmep_coefficient", 1.0);
    // Without this key the class loaded in step 2 stands.
    if (auto cls = engine.getOptional<std::string>("mechanical.friction_class")) {
        const auto chosen = mechanical::ChenFlynnFrictionModel::getTypicalCoefficients(*cls);
        mechanical::ChenFlynnFrictionModel::validateCoefficients(chosen);
        coefficients_ = chosen;
    }
    // Filled after the optional class has been applied; done earlier, the model would keep the
    // default coefficients.
    frictionModel_.coefficients = mechanical::ChenFlynnFrictionModel(coefficients_).coefficients();
    frictionModel_.setup = buildFrictionSetup(engine);

    // 8. Cylinder count.
    try {
        // The count is at least 1 whether it was read, read as zero or failed to read, so later
        // steps can size arrays by it.
        cylinderCount_ = std::max(engine.getCylinderCount(), 1);
    } catch (const std::exception&) {
        cylinderCount_ = 1;
    }

    // 9. Accessories.
    accessories_ = mechanical::AccessoryLoadModel(buildAccessoryConfig(engine));

    // 10. Per-cylinder exhaust variation.
    readExhaustVariation(engine);

    // 11. Variable compression.
    const VcrConfig vcrConfig = engine.getVcrConfig();
    // The controller receives the configured fixed ratio alongside its own settings.
    if (vcrConfig.enabled) {
        vcr_ = std::make_unique<vcr::VcrController>(vcrConfig, compressionRatio_);
    }

    // 12. Detailed simulation.
    if (useDetailed_) buildDetailedSimulation(engine);

    // 13. Crank-train dynamics.
    buildCranktrain(engine);
}

OttoCycle::~OttoCycle() = default;

// Places the peak and width of the filling curve from the intake valves' flow area, or from the
// idle-to-redline span when no usable Mach index results. The diesel values are applied last, over
// either outcome.
void OttoCycle::buildVolumetricEfficiencyCurve(const EngineConfig& engine) {
    ve_.peakVE = 0.85;
    ve_.peakRpm = 4000.0;
    ve_.floorVE = 0.7;
    ve_.widthRpm = 3000.0;

    double dIn = 0.0;
    int nIn = 1;
    int nEx = 1;
    bool intakeCountRead = false;
    try {
        dIn = engine.getIntakeValveDiameter();
        // Read for its check alone: without it the fallback sizes hold.
        static_cast<void>(engine.getExhaustValveDiameter());
        nIn = engine.getIntakeValvesPerCylinder();
        intakeCountRead = true;
        nEx = engine.getExhaustValvesPerCylinder();
    } catch (const std::exception&) {
        // Any failed read above lands here and replaces the intake diameter, even one already
        // read: an 86 mm bore gives 37.8 mm.
        dIn = 0.44 * bore_;
        nEx = 1;
        // The flag tells a failed exhaust count from an earlier failure: in the first case the
        // intake count read from the configuration is kept.
        if (!intakeCountRead) nIn = 1;
    }
    const double redlineRpm = engine.getRedlineSpeed() * kRadPerSecToRpm;
    const double idleRpm = engine.getIdleSpeed() * kRadPerSecToRpm;
    const double span = redlineRpm - idleRpm;

    // Total area of all intake valves, not of one: two 33 mm valves give about 1711 mm².
    const double areaIn = nIn * std::numbers::pi * (dIn / 2.0) * (dIn / 2.0);

    // Three valves in total are enough to count as multi-valve, so 2 + 1 qualifies and 1 + 1 does
    // not.
    ve_.peakVE = airpath::breathingPeakFilling(nIn + nEx >= 3);

    // The speeds come from the valves' flow (a typical mean flow coefficient
    // of 0.35 over their area), never from the idle or the rev limit. This
    // curve stands in only when the calibrated strategy could not be built,
    // without the run's air: it takes the air the filling relations describe,
    // 298.15 K, which is what the calibrated strategy's wall-warmed charge is
    // in that air.
    const bool multiValve = nIn + nEx >= 3;
    const double perRpm = airpath::inletMachIndexPerRpm(bore_, stroke_, 0.35 * areaIn, 298.15);
    if (perRpm > 0.0) {
        ve_.peakRpm = airpath::breathingPeakRpm(perRpm);
        // Uses the peak speed just stored, so the two assignments cannot be swapped.
        ve_.widthRpm = airpath::breathingWidthRpm(ve_.peakRpm, multiValve);
    } else {
        // As the calibrated strategy without a Mach index: placed for the
        // reference lobe, not the file's.
        ve_.peakRpm = idleRpm + airpath::spanPeakFraction(multiValve) * span;
        // The width is a share of the span alone, while the peak is also shifted by idle. Between
        // 800 and 6800 rpm, a peak fraction of 0.6 would give 800 + 0.6 * 6000 = 4400 rpm.
        ve_.widthRpm = airpath::spanWidthFraction(multiValve) * span;
    }
    ve_.floorVE = airpath::kBreathingFloorFilling;
    // Keeps the peak speed found above and replaces the other three figures; it has to follow the
    // branches because the width is scaled from that speed.
    if (diesel_) {
        ve_.peakVE = 0.88;
        ve_.floorVE = 0.8;
        // Nearly flat: the correlations' width of 0.8 over a peak at half the span.
        ve_.widthRpm = 1.6 * ve_.peakRpm;
    }
    // Leaves the curve described by its numbers alone, with no strategy attached.
    ve_.strategy.reset();
}

void OttoCycle::readExhaustVariation(const EngineConfig& engine) {
    const auto values = engine.getOptional<std::vector<double>>("cylinder_exhaust_variation");
    // An absent or empty list leaves exhaustVariation_ as it was.
    if (!values || values->empty()) return;
    // Every entry is checked, including those beyond the cylinder count that the resize later
    // drops, so a bad surplus value still throws.
    for (std::size_t i = 0; i < values->size(); ++i) {
        const double value = (*values)[i];
        if (value < 0.85 || value > 1.15) {
            throw std::invalid_argument("cylinder_exhaust_variation[" + std::to_string(i) +
                                        "] = " + sixDecimalText(value) +
                                        " outside valid range [0.85, 1.15]");
        }
    }
    exhaustVariation_ = *values;
    // Depends on cylinderCount_ from step 8. With four cylinders, {1.05, 0.95} becomes {1.05,
    // 0.95, 1.0, 1.0}, and a list of six is cut to its first four.
    exhaustVariation_.resize(static_cast<std::size_t>(cylinderCount_), 1.0);
}

// Fills the configuration first, then builds the simulation from it, then attaches a burn-rate
// strategy if one applies. Guarded reads keep the value a field already holds when a key cannot be
// read.
void OttoCycle::buildDetailedSimulation(const EngineConfig& engine) {
    DetailedCycleConfig cfg;
    guardedRead(cfg.wiebeEfficiency, [&] { return engine.get<double>("combustion.wiebe_efficiency"); });
    guardedRead(cfg.wiebeFormFactor, [&] { return engine.get<double>("combustion.wiebe_form_factor"); });
    // Set before the guarded read so that a failed read leaves 60 degrees instead of the struct's
    // own default.
    cfg.burnDuration = 60.0;
    guardedRead(cfg.burnDuration, [&] { return engine.get<double>("combustion.burn_duration_deg"); });
    guardedRead(cfg.combustionEfficiency, [&] { return engine.getCombustionEfficiency(); });
    double wall = 450.0;
    guardedRead(wall, [&] { return engine.get<double>("thermal.wall_temperature_K"); });
    // Order is head, piston, liner, as the heat-transfer block below reads them; the default 450 K
    // gives 450, 500 and 425 K.
    cfg.wallTemperatures = {wall, wall + 50.0, wall - 25.0};
    guardedRead(cfg.sparkTiming, [&] { return engine.getIgnitionTimingBTDC(); });
    guardedRead(cfg.knockEnabled, [&] { return engine.get<bool>("knock.enabled"); });
    guardedRead(cfg.knockOctaneNumber, [&] { return engine.getKnockFuelRON(); });
    // Keeps the octane number used outside the detailed simulation equal to the one inside it.
    octaneNumber_ = cfg.knockOctaneNumber;
    guardedRead(cfg.inductionTimeMultiplier,
                [&] { return engine.get<double>("knock.induction_time_multiplier"); });
    if (engine.isEgrEnabled()) {
        double egr = std::clamp(engine.getEgrRate(), 0.0, 0.3);
        // The configured maximum can lower the rate but not lift it past 0.3: a rate of 0.4 is
        // clamped to 0.3, and a maximum of 0.25 then brings it to 0.25.
        if (auto maxRate = engine.getOptional<double>("egr.max_rate")) egr = std::min(egr, *maxRate);
        cfg.egrFraction = egr;
    }
    // Port heat transfer and the thermal network are looked at only inside this block, so their
    // own switches do nothing while the enhanced model is off.
    if (engine.get<bool>("heat_transfer.enhanced", false)) {
        auto& ht = cfg.enhancedHeatTransfer;
        ht.model.enabled = true;
        ht.model.coefficientC = engine.get<double>("heat_transfer.woschni_C1", 70.0);
        ht.model.headWallTemperature = cfg.wallTemperatures[0];
        ht.model.pistonWallTemperature = cfg.wallTemperatures[1];
        ht.model.linerWallTemperature = cfg.wallTemperatures[2];
        if (engine.get<bool>("heat_transfer.port_heat_transfer", false)) {
            ht.port.enabled = true;
            ht.port.wallTemperature = engine.get<double>("heat_transfer.intake_wall_temp", 340.0);
        }
        if (engine.get<bool>("heat_transfer.thermal_network", false)) {
            ht.network.enabled = true;
            ht.network.coolantTemperature = engine.get<double>("heat_transfer.coolant_temp", 363.15);
            // The last argument is the swept volume of one cylinder, from bore area times stroke.
            setWallHeatCapacities(ht.network, bore_, std::numbers::pi / 4.0 * bore_ * bore_ * stroke_);
        }
    }
    if (diesel_) {
        cfg.diesel = true;
        // Comes after knock.enabled has been read, so it overrides a true from the configuration.
        cfg.knockEnabled = false;
    }

    detailed_ = std::make_unique<DetailedCycleSimulation>(bore_, stroke_, rodLength_,
                                                          compressionRatio_, fuel_, cfg);

    // For a diesel this key has no influence. Otherwise "predictive" always selects the predictive
    // strategy, with a tumble ratio of 1.5 if none is given, while "auto" selects it only when
    // combustion.tumble_ratio is present; any other text attaches no strategy.
    const std::string model = engine.get<std::string>("combustion.model", std::string("wiebe"));
    std::shared_ptr<BurnRateProvider> strategy;
    if (diesel_) {
        strategy = std::make_shared<diesel::DieselCombustionStrategy>(
            bore_, stroke_, compressionRatio_, engine.get<double>("fuel.cetane_number", 50.0),
            engine.getRedlineSpeed() * kRadPerSecToRpm,
            engine.get<double>("injection.soi_btdc_deg", 12.0), cfg.combustionEfficiency,
            engine.isEgrEnabled() ? engine.getEgrRate() : 0.0,
            engine.get<double>("combustion.watson.premixed_a", 0.926),
            engine.get<double>("combustion.watson.premixed_b", 0.37),
            engine.get<double>("combustion.watson.premixed_c", 0.26),
            engine.get<double>("combustion.watson.m_p", 4.0),
            engine.get<double>("combustion.watson.m_d", 0.3));
    } else if (model == "predictive" ||
               (model == "auto" && engine.getOptional<double>("combustion.tumble_ratio"))) {
        // The divisions by 1000 turn millijoules into joules and millimetres into metres: the
        // default 40 mJ becomes 0.04 J and the 2 mm depth 0.002 m.
        strategy = std::make_shared<predictive::PredictiveCombustionStrategy>(
            bore_, stroke_, engine.get<double>("combustion.tumble_ratio", 1.5),
            engine.get<double>("combustion.swirl_ratio", 0.0),
            engine.get<double>("combustion.spark_energy_mJ", 40.0) / 1000.0,
            engine.get<double>("combustion.chamber.spark_offset_x_mm", 0.0) / 1000.0,
            engine.get<double>("combustion.chamber.spark_depth_mm", 2.0) / 1000.0,
            engine.get<double>("combustion.A_zimont", 0.52), engine.get<double>("combustion.C_K", 0.5),
            cfg.egrFraction, cfg.sparkTiming);
    }
    if (strategy) detailed_->setBurnRateProvider(strategy);
}

void OttoCycle::buildCranktrain(const EngineConfig& engine) {
    if (!engine.has("cranktrain_dynamics.enabled")) return;
    // The key must be both present and true; otherwise cranktrain_ stays unset and the limits
    // below are not checked.
    if (!engine.get<bool>("cranktrain_dynamics.enabled", false)) return;
    CranktrainDynamicsConfig cfg;
    cfg.enabled = true;
    cfg.totalRotatingInertia = engine.get<double>("cranktrain_dynamics.total_rotating_inertia_kgm2", -1.0);
    cfg.angularResolutionDeg = engine.get<double>("cranktrain_dynamics.angular_resolution_deg", 1.0);
    // The negated test refuses NaN and zero, while exactly 10 degrees is accepted.
    if (!(cfg.angularResolutionDeg > 0.0) || cfg.angularResolutionDeg > 10.0) {
        throw std::invalid_argument("angular_resolution_deg must be (0, 10]");
    }
    // The lower bound lets through -1, the default, which stands for automatic inertia.
    if (cfg.totalRotatingInertia < -1.0 || cfg.totalRotatingInertia > 2.0) {
        throw std::invalid_argument("total_rotating_inertia_kgm2 must be [-1, 2] or -1 for auto");
    }
    cranktrain_ = std::make_unique<mechanical::CranktrainDynamics>(engine, cfg);
}

void OttoCycle::setResidualGasFractionCalculator(StateFunction calculator) {
    residualGasFraction_ = std::move(calculator);
    // The detailed cycle asks by speed inside a query: it gets that query's air.
    if (detailed_ && residualGasFraction_) {
        // The lambda holds this and looks up the calculator and query_ at each call, so it sees
        // the current query's air without being installed again. The object must therefore stay at
        // the same address while detailed_ keeps the callback.
        detailed_->setResidualGasFractionCallback([this](double rpm) { return residualGasFraction_(rpm, query_); });
    }
}

void OttoCycle::setPartLoadManager(std::unique_ptr<PartLoadManager> manager) {
    // Takes ownership; a manager set earlier is destroyed, and a null pointer removes it.
    partLoad_ = std::move(manager);
}

}  // namespace velmok::core::engine::thermodynamics
