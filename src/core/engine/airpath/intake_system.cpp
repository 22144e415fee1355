/*
 * Simulates one cylinder filling through its intake valves and derives the volumetric efficiency.
 * The constructor validates the configuration, finds the cam's intake event and precomputes lift,
 * flow area and cylinder volumes for each open crank step; the simulations then walk those lists.
 * simulateStatic holds the manifold pressure fixed, while simulateDynamic starts from its result,
 * uses its flow trace for the other cylinders and lets the plenum pressure move. A new cam needs
 * the event window, the step lists and the areas again, in that order; a new Cd model needs just
 * the areas.
 */
#include "core/engine/airpath/intake_system.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace velmok::core::engine::airpath {

namespace {

constexpr double kGasConstant = IntakeSystem::kAirGasConstant;
constexpr double kGammaSonic = 1.4;
// Lifts below one micrometre count as a closed valve, both when the event window is found and when
// the step lists are built.
constexpr double kLiftThreshold_m = 1e-6;
constexpr double kResidualTemperature_K = 550.0;
constexpr double kPi = std::numbers::pi;
// Ratio of the runner-plus-cylinder Helmholtz frequency to the crank
// frequency at which ram tuning peaks (the classic empirical value).
constexpr double kHelmholtzTuningRatio = 2.0;

// Folds a step index into the trace. The C++ remainder keeps the sign of its left side, so with
// 720 points -10 stays -10 and needs the addition to become 710.
double fmod720(long long j) {
    const long long r = j % IntakeSystem::kTracePoints;
    return static_cast<double>(r < 0 ? r + IntakeSystem::kTracePoints : r);
}

}  // namespace

IntakeSystem::IntakeSystem(const IntakeSystemConfig& config, const CamProfile& camProfile)
    : config_(config), cam_(camProfile) {
    if (config_.throttleDiameter_mm <= 0.0) throw std::invalid_argument("Throttle diameter must be positive");
    if (config_.bladeWidth_mm <= 0.0) throw std::invalid_argument("Blade width must be positive");
    if (config_.maxThrottleAngle_deg <= 0.0 || config_.maxThrottleAngle_deg > 90.0)
        throw std::invalid_argument("Max angle must be between 0 and 90 degrees");
    double previousAngle = 0.0;
    // previousAngle starts at 0, so without this flag a table whose first angle is 0 would fail
    // the strictly increasing test.
    bool first = true;
    for (const auto& [angle, area] : config_.throttleCdATable) {
        if (area < 0.0) throw std::invalid_argument("CdA table entries must be non-negative");
        if (angle < 0.0 || angle > config_.maxThrottleAngle_deg)
            throw std::invalid_argument("CdA table angle out of range [0, maxAngle_deg]");
        if (!first && !(angle > previousAngle))
            throw std::invalid_argument("CdA table angles must be strictly increasing");
        previousAngle = angle;
        first = false;
    }
    const double p = config_.ambientPressure_Pa;
    const double T = config_.ambientTemperature_K;
    // Pressure and temperature can each be in range and still not fit together: 500000 Pa at 223 K
    // is about 7.8 kg/m3, which the density limit refuses.
    const double rho = p / (kGasConstant * T);
    if (!(p >= kMinAmbientPressure_Pa && p <= 500000.0) || !(T >= 223.0 && T <= 1573.0) ||
        !(rho >= kMinAmbientDensity_kg_m3 && rho <= 3.0))
        throw std::invalid_argument("Invalid gas state parameters");
    // The slider-crank volume needs a real cylinder: without these checks it
    // turns into divisions by zero and square roots of negative numbers.
    const double B = config_.bore_m;
    const double S = config_.stroke_m;
    const double l = config_.rodLength_m;
    const double CR = config_.compressionRatio;
    // A rod longer than half the stroke keeps the square root in cylinderVolume real, and a ratio
    // above 1 keeps the clearance volume finite and positive.
    if (!(B > 0.0 && S > 0.0 && l > S / 2.0 && CR > 1.0) || !std::isfinite(B) || !std::isfinite(S) ||
        !std::isfinite(l) || !std::isfinite(CR))
        throw std::invalid_argument("Invalid cylinder geometry parameters");
    // getCd divides by the valve diameter, so zero has to be refused here.
    if (!(config_.intakeValveDiameter_m > 0.0) || !std::isfinite(config_.intakeValveDiameter_m) ||
        config_.intakeValvesPerCylinder < 1)
        throw std::invalid_argument("Invalid intake valve parameters");
    // Keeps the crank step between 0.1 and 720 degrees and the step lists bounded.
    if (config_.crankPointsPerCycle < 1 || config_.crankPointsPerCycle > 7200)
        throw std::invalid_argument("Crank points per cycle must be between 1 and 7200");

    ambientTemperature_C_ = T - 273.15;
    // Used for runner tuning; the valve flow limit takes sonicSpeed_mps_ below.
    soundSpeed_mps_ = 331.3 * std::sqrt(T / 273.15);
    ambientPressure_Pa_ = p;
    ambientTemperature_K_ = T;
    ambientDensity_ = rho;
    sonicSpeed_mps_ = std::sqrt(kGammaSonic * kGasConstant * T);
    pistonArea_m2_ = kPi / 4.0 * B * B;
    // The compression ratio is (swept + clearance) / clearance, so a swept volume of 500 cm3 at 11
    // leaves 50 cm3.
    clearanceVolume_m3_ = S * pistonArea_m2_ / (CR - 1.0);
    airFilter_.coefficient = config_.airFilterCoefficient;
    airFilter_.table = config_.airFilterTable;

    // Must precede buildCrankTables, which ends by computing the valve areas through cdModel_; its
    // volumes likewise need the piston area and clearance set above.
    cdModel_ = std::make_unique<EmpiricalCdModel>(0.62);
    findEventWindow();
    buildCrankTables();
}

void IntakeSystem::setCamProfile(CamProfile camProfile) {
    // findEventWindow reads cam_, so the new cam has to be in place before it can be judged; the
    // old one is kept for the way back.
    CamProfile previous = std::exchange(cam_, std::move(camProfile));
    try {
        findEventWindow();
    } catch (...) {
        // A refused cam leaves the system as it was.
        cam_ = std::move(previous);
        // The refused cam has already overwritten the window, so it is worked out again from the
        // old cam, which passed the same test earlier. The step lists were not touched yet.
        findEventWindow();
        throw;
    }
    buildCrankTables();
}

// Finds where the lift crosses the threshold and expresses the event as one rising range of crank
// angles. For a lobe centred at 110 that opens at 330 and closes at 250 in the table, P is 110 -
// 330 + 360 = 140 and D is 250 - 330 + 360 = 280, so the event runs from 330 to 610.
void IntakeSystem::findEventWindow() {
    const auto& a = cam_.angles();
    const auto& L = cam_.lifts();
    // The table's ends serve as opening and closing when no crossing is found, as with a lobe that
    // is open across the whole table.
    double u = a.front();
    double t = a.back();
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (L[i - 1] <= kLiftThreshold_m && L[i] > kLiftThreshold_m) {
            // The two lifts lie on different sides of the threshold, so the divisor is positive.
            u = a[i - 1] + (kLiftThreshold_m - L[i - 1]) / (L[i] - L[i - 1]) * (a[i] - a[i - 1]);
            break;
        }
    }
    // Searches from the end for the last fall. Stopping at 1 keeps the unsigned index from
    // wrapping, and a single-point table skips the loop.
    for (std::size_t i = a.size() - 1; i >= 1; --i) {
        if (L[i - 1] > kLiftThreshold_m && L[i] <= kLiftThreshold_m) {
            t = a[i - 1] + (L[i - 1] - kLiftThreshold_m) / (L[i - 1] - L[i]) * (a[i] - a[i - 1]);
            break;
        }
    }
    const auto maxIt = std::max_element(L.begin(), L.end());
    const double m = a[static_cast<std::size_t>(maxIt - L.begin())];
    double P = m - u;
    if (P < 0.0) P += 360.0;
    double D = t - u;
    if (D < 0.0) D += 360.0;
    // This comes to u + 360 when the lobe opens before its peak in the table, and to u when it
    // runs across the table's end.
    eventOpening_deg_ = 360.0 + m - P;
    eventClosing_deg_ = eventOpening_deg_ + D;
    // The crank loops count steps across the window in integers.
    if (!(std::abs(eventOpening_deg_) < 1e9 && std::abs(eventClosing_deg_) < 1e9))
        throw std::invalid_argument("Cam profile angles put the intake event out of range");
}

// Everything here is evaluated with the very expressions the crank loops used
// to evaluate at each step, so the solutions stay the same to the last bit.
void IntakeSystem::buildCrankTables() {
    // The opening volume sets the residual gas at the start of a simulation, and the closing
    // volume gives the pressure at the end of the event.
    openingVolume_m3_ = cylinderVolume(eventOpening_deg_);
    closingVolume_m3_ = cylinderVolume(eventClosing_deg_);

    const double step = 720.0 / config_.crankPointsPerCycle;
    // Rounding inwards keeps the steps inside the window: 330.4 to 609.7 at 1 degree gives 331 to
    // 609. A window that falls between two grid angles gives j0 > j1 and no steps.
    const auto j0 = static_cast<long long>(std::ceil(eventOpening_deg_ / step));
    const auto j1 = static_cast<long long>(std::floor(eventClosing_deg_ / step));
    staticEventEmpty_ = j0 > j1;
    staticSteps_.clear();
    for (long long j = j0; j <= j1; ++j) {
        const double theta = static_cast<double>(j) * step;
        // The event may lie beyond 360 degrees, while the cam table covers a single turn.
        const double lift = cam_.liftAt(std::fmod(theta, 360.0));
        if (lift < kLiftThreshold_m) continue;
        const VolumePair& v = volumesAt(staticVolumes_, j, theta, step);
        // The area is a placeholder until updateValveAreas runs at the end. The index is stored
        // because closed steps are skipped, so position in the list does not tell the crank step.
        staticSteps_.push_back({j, lift, 0.0, v.at, v.next});
    }

    // These steps are one degree apart whatever crankPointsPerCycle says, and their rising indices
    // are what simulateDynamic's cursor relies on.
    dynamicSteps_.clear();
    for (int j = 0; j < kTracePoints; ++j) {
        const double theta = static_cast<double>(j);
        if (!(theta >= eventOpening_deg_ && theta <= eventClosing_deg_)) continue;
        const double lift = cam_.liftAt(std::fmod(theta, 360.0));
        if (!(lift > kLiftThreshold_m)) continue;
        const VolumePair& v = volumesAt(dynamicVolumes_, j, theta, 1.0);
        dynamicSteps_.push_back({j, lift, 0.0, v.at, v.next});
    }
    updateValveAreas();
}

// Cylinder volumes depend on the crank step alone, so a new cam (a phaser
// moving the lobe) reuses those already worked out for earlier cams.
const IntakeSystem::VolumePair& IntakeSystem::volumesAt(VolumeGrid& grid, long long j, double theta, double step) {
    // Returns the volumes at step j and at the step after it, computing them on first use. The
    // reference lasts until the next call on the same grid, which may reallocate, so callers copy
    // the values at once.
    const auto size = static_cast<long long>(grid.volumes.size());
    // The grid spans at most a few cycles; an event far from it starts it afresh.
    const long long limit = 4LL * (static_cast<long long>(720.0 / step) + 2);
    // At a 1 degree step the limit is 4 * 722 = 2888 steps. Restarting beyond it avoids filling a
    // long gap with unused slots.
    if (size == 0 || j < grid.first - limit || j >= grid.first + limit) {
        grid.first = j;
        grid.volumes.assign(1, VolumePair{});
    } else if (j < grid.first) {
        // Inserting at the front shifts the known volumes along with first, so slot j - first
        // still belongs to step j.
        grid.volumes.insert(grid.volumes.begin(), static_cast<std::size_t>(grid.first - j), VolumePair{});
        grid.first = j;
    } else if (j >= grid.first + size) {
        grid.volumes.resize(static_cast<std::size_t>(j - grid.first + 1));
    }
    VolumePair& v = grid.volumes[static_cast<std::size_t>(j - grid.first)];
    if (!v.known) v = {true, cylinderVolume(theta), cylinderVolume(theta + step)};
    return v;
}

// The flow area is the curtain around the valve head times the valve count and Cd. Two 35 mm
// valves at 10 mm lift with a Cd of 0.6 give about 0.00132 m2. It has to run after each change of
// the step lists or of the model.
void IntakeSystem::updateValveAreas() {
    auto area = [this](double lift_m) {
        return kPi * config_.intakeValveDiameter_m * lift_m * config_.intakeValvesPerCylinder * getCd(lift_m);
    };
    for (CrankStep& s : staticSteps_) s.area_m2 = area(s.lift_m);
    for (CrankStep& s : dynamicSteps_) s.area_m2 = area(s.lift_m);
}

// Takes ownership of the model. A null pointer is accepted, and getCd then falls back on its own
// steps. Lifts and volumes do not depend on the model, so the step lists stay.
void IntakeSystem::setCdModel(std::unique_ptr<DischargeCoefficientModel> model) {
    cdModel_ = std::move(model);
    updateValveAreas();
}

// Written out because the Cd model sits behind a unique pointer and has to be cloned. A field
// added to the class must be added here too, or copies will miss it.
IntakeSystem::IntakeSystem(const IntakeSystem& other)
    : config_(other.config_),
      cam_(other.cam_),
      ambientTemperature_C_(other.ambientTemperature_C_),
      soundSpeed_mps_(other.soundSpeed_mps_),
      ambientPressure_Pa_(other.ambientPressure_Pa_),
      ambientTemperature_K_(other.ambientTemperature_K_),
      ambientDensity_(other.ambientDensity_),
      sonicSpeed_mps_(other.sonicSpeed_mps_),
      pistonArea_m2_(other.pistonArea_m2_),
      clearanceVolume_m3_(other.clearanceVolume_m3_),
      eventOpening_deg_(other.eventOpening_deg_),
      eventClosing_deg_(other.eventClosing_deg_),
      airFilter_(other.airFilter_),
      cdModel_(other.cdModel_ ? other.cdModel_->clone() : nullptr),
      staticSteps_(other.staticSteps_),
      dynamicSteps_(other.dynamicSteps_),
      staticVolumes_(other.staticVolumes_),
      dynamicVolumes_(other.dynamicVolumes_),
      staticEventEmpty_(other.staticEventEmpty_),
      openingVolume_m3_(other.openingVolume_m3_),
      closingVolume_m3_(other.closingVolume_m3_) {}

IntakeSystem& IntakeSystem::operator=(const IntakeSystem& other) {
    if (this != &other) {
        // Copying first means that a failed clone or allocation leaves this object unchanged. The
        // assignment that follows needs the class's move assignment; without one it would call
        // this operator again.
        IntakeSystem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void IntakeSystem::intakeEventWindow(double& opening_deg, double& closing_deg) const {
    opening_deg = eventOpening_deg_;
    closing_deg = eventClosing_deg_;
}

// Clearance volume plus piston travel from top dead centre: at 0 degrees the travel is zero, at
// 180 it is the full stroke. The angle may exceed a full turn, since it enters only through sine
// and cosine.
double IntakeSystem::cylinderVolume(double crankAngle_deg) const {
    const double r = config_.stroke_m / 2.0;
    const double l = config_.rodLength_m;
    const double theta = crankAngle_deg * kPi / 180.0;
    const double s = std::sin(theta);
    const double ratio = r / l;
    return pistonArea_m2_ * ((1.0 - std::sqrt(1.0 - ratio * ratio * s * s)) * l + r * (1.0 - std::cos(theta))) +
           clearanceVolume_m3_;
}

// Coefficient at a lift, from the model when there is one and otherwise from a coarse built-in
// fallback.
double IntakeSystem::getCd(double lift_m) const {
    const double x = lift_m / config_.intakeValveDiameter_m;
    double cd;
    if (cdModel_) {
        cd = cdModel_->calculate(x);
    } else {
        cd = x < 0.05 ? 5.0 * x + 0.35 : (x < 0.25 ? 0.6 : 0.55);
    }
    // Scales only when both values are positive: a base of 0.5 and a target of 0.6 multiply by
    // 1.2. The clamp keeps a mistyped pair from changing the flow by more than a factor of 4.
    if (config_.cdScaleBase > 0.0 && config_.cdScaleTarget > 0.0)
        cd *= std::clamp(std::abs(config_.cdScaleTarget / config_.cdScaleBase), 0.25, 4.0);
    return cd;
}

double IntakeSystem::runnerTunedRpm() const {
    // The runner's air column is the neck and the cylinder at mid-stroke the
    // volume of a Helmholtz resonator: f = a / (2 pi) sqrt(A / (L_eff V)).
    // Ram tuning peaks when f is about twice the crank frequency. The other
    // cylinders only matter through the plenum, so the count does not enter.
    const double L_eff = config_.runnerLength_m + 0.3 * config_.runnerDiameter_m;
    // L_eff above adds 0.3 diameters because the air just outside the pipe's ends moves with the
    // column.
    const double area = kPi / 4.0 * config_.runnerDiameter_m * config_.runnerDiameter_m;
    const double midStrokeVolume = pistonArea_m2_ * config_.stroke_m / 2.0 + clearanceVolume_m3_;
    // Zero tells runnerWaveCorrection that there is no tuned speed, and it then returns a neutral
    // factor of 1.
    if (!(L_eff > 0.0) || !(area > 0.0)) return 0.0;
    const double helmholtz_Hz = soundSpeed_mps_ / (2.0 * kPi) * std::sqrt(area / (L_eff * midStrokeVolume));
    // A resonance of 100 Hz puts the peak at 60 * 100 / 2 = 3000 rpm.
    return 60.0 * helmholtz_Hz / kHelmholtzTuningRatio;
}

// Factor on the port pressure, a bell curve around the tuned speed. With a plenum it is 1.1 at the
// tuned speed and about 1.037 at 600 rpm to either side; manifold type 1 gets a lower and wider
// bell. It throws on bad geometry, so both simulations depend on it for that check.
double IntakeSystem::runnerWaveCorrection(double rpm) const {
    const bool itb = config_.manifoldType == 1;
    if (!itb) {
        // The loader's bounds in its own units; the conversion to metres and
        // back may land a rounding step outside an end the file wrote exactly.
        auto within = [](double v, double lo, double hi) { return v >= lo * (1.0 - 1e-12) && v <= hi * (1.0 + 1e-12); };
        if (!within(config_.runnerLength_m * 1000.0, 50.0, 1000.0) ||
            !within(config_.runnerDiameter_m * 1000.0, 10.0, 150.0) ||
            !within(config_.plenumVolume_m3 * 1000.0, 0.1, 20.0))
            throw std::invalid_argument("Invalid runner geometry parameters");
    }
    // The upper limit also protects simulateDynamic, whose array of firing shifts has 16 entries.
    if (config_.numCylinders < 1 || config_.numCylinders > 16)
        throw std::invalid_argument("Number of cylinders must be between 1 and 16");
    if (config_.strokesPerCycle != 2 && config_.strokesPerCycle != 4)
        throw std::invalid_argument("Strokes per cycle must be 2 or 4");
    const double tuned = runnerTunedRpm();
    if (!(tuned > 0.0)) return 1.0;
    if (itb) {
        const double x = (rpm - tuned) / 800.0;
        return 1.0 + 0.06 * std::exp(-x * x);
    }
    const double x = (rpm - tuned) / 600.0;
    return 1.0 + 0.1 * std::exp(-x * x);
}

void IntakeSystem::checkThrottleAngle() const {
    if (!(config_.throttleAngle_deg >= 0.0 && config_.throttleAngle_deg <= config_.maxThrottleAngle_deg))
        throw std::invalid_argument("Throttle angle out of valid range");
}

// Gas left in the cylinder when the valve opens: ideal-gas mass at 5 percent above ambient
// pressure and a fixed temperature, with nothing inducted yet.
IntakeSystem::FillingState IntakeSystem::residualState() const {
    const double V = std::max(openingVolume_m3_, 1e-10);
    return {1.05 * ambientPressure_Pa_ * V / (kGasConstant * kResidualTemperature_K), kResidualTemperature_K, 0.0};
}

// Advances the cylinder by one crank step and updates s in place. The returned flow is positive
// into the cylinder and negative for backflow. Steps must be passed in crank order, since each
// starts from the state the last one left.
double IntakeSystem::valveStep(const CrankStep& step, double dt_s, double portPressure_Pa, FillingState& s) const {
    const double R = kGasConstant;
    const double V1 = step.volume_m3;
    const double pc = R * s.mass_kg * s.temperature_K / std::max(V1, 1e-10);
    const double area = step.area_m2;
    const double dp = portPressure_Pa - pc;
    // The density is that of the side the gas comes from: the port when filling, the cylinder when
    // flowing back.
    const double rho = dp >= 0.0 ? portPressure_Pa / (R * ambientTemperature_K_) : pc / (R * s.temperature_K);
    const double sonic = sonicSpeed_mps_;
    // Takes the smaller of sonic flow and the orifice law. With rho 1 and dp 5000 the orifice law
    // gives 100 kg/s per m2, below the sonic limit of about 340 at 288 K.
    double mdot = std::min(rho * sonic * area, std::sqrt(2.0 * rho * std::abs(dp)) * area);
    if (dp < 0.0) mdot = -mdot;

    const double dm = mdot * dt_s;
    // The floor keeps a strong backflow from emptying the cylinder and leaving a zero divisor
    // below.
    const double mNew = std::max(s.mass_kg + dm, 1e-12);
    // Backflow takes away from the inducted mass but never makes it negative.
    s.inducted_kg = std::max(s.inducted_kg + dm, 0.0);
    double T = s.temperature_K;
    // Fresh charge enters 15 K above ambient; its enthalpy heats the mixture.
    if (dm > 0.0) T = (dm * 1.35 * (ambientTemperature_K_ + 15.0) + s.mass_kg * T) / mNew;
    const double V2 = step.volumeNext_m3;
    // Cooling by expansion work, p dV / (m cv), with cv = R / 0.35. The mass cancels, so a volume
    // growth of 1 percent lowers 550 K by 0.35 percent, to about 548.1 K.
    T = T - (V2 - V1) * (R * mNew * T / V1) / (mNew * R / 0.35);
    s.temperature_K = std::max(T, ambientTemperature_K_);
    // Stored last because the mixing above still needs the mass from before the step.
    s.mass_kg = mNew;
    return mdot;
}

// Fills the cylinder once from a manifold held at constant pressure. The trace pointer may be
// null; otherwise it must have room for kTracePoints values, zeroed by the caller, because steps
// with a closed valve are not written.
IntakeSimulationResult IntakeSystem::simulateStatic(double rpm, double* massFlowTrace) const {
    checkThrottleAngle();
    if (!(rpm > 0.0) || !std::isfinite(rpm)) throw std::invalid_argument("Engine speed must be positive");
    IntakeSimulationResult res;
    res.rpm = rpm;
    const double pManifold = 0.65 * ambientPressure_Pa_;
    const double w = runnerWaveCorrection(rpm);
    const double pPort = w * pManifold;
    const double step = 720.0 / config_.crankPointsPerCycle;
    // Step angle over angular speed: 1 degree at 6000 rpm lasts about 27.8 microseconds.
    const double dt = (step * kPi / 180.0) / (2.0 * kPi * rpm / 60.0);

    FillingState s = residualState();
    double peak = 0.0;
    double portSum = 0.0;
    long long active = 0;
    for (const CrankStep& crankStep : staticSteps_) {
        const double mdot = valveStep(crankStep, dt, pPort, s);
        // Backflow is recorded as zero, so the trace holds only what is drawn from the manifold.
        if (massFlowTrace) massFlowTrace[static_cast<std::size_t>(fmod720(crankStep.index))] = std::max(mdot, 0.0);
        peak = std::max(peak, std::abs(mdot));
        portSum += pPort;
        ++active;
    }

    res.inductedMass_kg = s.inducted_kg;
    res.referenceMass_kg = pistonArea_m2_ * config_.stroke_m * ambientDensity_;
    res.peakValveMassFlow_kgps = peak;
    // With no open step there is no port average to take, and the manifold pressure stands in.
    res.meanPortPressure_Pa = active > 0 ? portSum / static_cast<double>(active) : pManifold;
    res.throttleDrop_Pa = ambientPressure_Pa_ - pManifold;
    res.waveCorrection = w;
    res.portPressure_Pa = pPort;
    if (staticEventEmpty_) {
        res.temperatureAtIVC_K = kResidualTemperature_K;
        res.freshFraction = 0.0;
    }
    const double Vc = closingVolume_m3_;
    if (Vc > 0.0 && s.mass_kg > 0.0) {
        res.pressureAtIVC_Pa = kGasConstant * s.mass_kg * s.temperature_K / Vc;
        res.temperatureAtIVC_K = s.temperature_K;
        res.freshFraction = s.inducted_kg / s.mass_kg;
    }
    const double ve = res.referenceMass_kg > 0.0 ? s.inducted_kg / res.referenceMass_kg : 0.0;
    // The clamp applies to the reported efficiency alone; inductedMass_kg above keeps the
    // unclamped sum.
    res.volumetricEfficiency = std::clamp(ve, 0.1, 1.2);
    return res;
}

// Corrects the static result for a plenum whose pressure moves. One cylinder is simulated degree
// by degree, and the others draw its static trace shifted by the firing spacing. The plenum
// pressure follows from throttle inflow minus all draws, and its swing lowers the efficiency.
IntakeSimulationResult IntakeSystem::simulateDynamic(double rpm) const {
    std::array<double, kTracePoints> trace{};
    const IntakeSimulationResult stat = simulateStatic(rpm, trace.data());
    if (stat.meanPortPressure_Pa < 1.0) return stat;
    // The runner check skips plenum volume for manifold type 1, yet K divides by it for all types.
    if (!(config_.plenumVolume_m3 > 0.0)) throw std::invalid_argument("Invalid runner geometry parameters");

    const int z = config_.numCylinders;
    const double phi = 720.0 / z;
    const double tau = (kPi / 180.0) / (2.0 * kPi * rpm / 60.0);
    // Converts net mass flow into the rate of pressure change in the plenum.
    const double K = kGasConstant * config_.plenumPolytropicExponent * ambientTemperature_K_ / config_.plenumVolume_m3;
    const double w = runnerWaveCorrection(rpm);
    double traceSum = 0.0;
    for (double f : trace) traceSum += f;
    // Mean flow of the whole engine: one cylinder's cycle average times the cylinder count. It
    // also sets the filter loss once for the whole cycle.
    const double q = z * traceSum / kTracePoints;
    const bool hasFilter = config_.airFilterCoefficient > 0.0 || !config_.airFilterTable.empty();
    const double pFiltered = hasFilter ? ambientPressure_Pa_ - airFilter_.pressureDrop(q, ambientPressure_Pa_)
                                       : ambientPressure_Pa_;
    const double Ps = stat.meanPortPressure_Pa;
    const double ds = pFiltered - Ps;

    // Draw of the other cylinders at each degree, their traces shifted by
    // the firing spacing; only its scale with plenum pressure varies.
    std::array<long long, 16> shift{};
    // Seven cylinders are 102.857 degrees apart, so the second shift is 205.71, cut to 205.
    for (int k = 1; k < z && k < static_cast<int>(shift.size()); ++k)
        shift[static_cast<std::size_t>(k)] = static_cast<long long>(std::trunc(k * phi));
    std::array<double, kTracePoints> othersDraw{};
    for (int j = 0; j < kTracePoints; ++j) {
        double sum = 0.0;
        for (int k = 1; k < z; ++k) {
            // Shifts lie in [0, 720), so one wrap is the whole modulo.
            long long index = j - shift[static_cast<std::size_t>(k)];
            if (index < 0) index += kTracePoints;
            sum += trace[static_cast<std::size_t>(index)];
        }
        othersDraw[static_cast<std::size_t>(j)] = sum;
    }
    auto throttleInflow = [&](double P) {
        const double N = pFiltered - P;
        // Scaled so that the inflow equals the mean flow q at the static pressure Ps: with ds
        // 30000 Pa, a remaining drop of 7500 Pa passes half of q. At 1 Pa or less the ratio would
        // blow up, so the flow is held at q.
        if (ds > 1.0) return N > 0.0 ? q * std::sqrt(N / ds) : 0.0;
        return N > 0.0 ? q : 0.0;
    };
    auto draw = [&](double P, int j) {
        // The other cylinders' draw follows the square root of plenum pressure: at 81 percent of
        // Ps they take 90 percent of their trace.
        const double G = Ps > 0.0 ? std::sqrt(std::max(P, 0.0) / Ps) : 1.0;
        return othersDraw[static_cast<std::size_t>(j)] * G;
    };
    // Besides bounding the pressure, the lower limit keeps P positive for the relative step test
    // below.
    auto limit = [&](double P) { return std::min(ambientPressure_Pa_, std::max(0.1 * ambientPressure_Pa_, P)); };

    double P = Ps;
    double maxP = 0.0, minP = 0.0, sumP = 0.0, peak = 0.0, portSum = 0.0;
    long long active = 0;
    // Always two passes: the second starts from where the first ended. Stopping
    // after one when the first happened to close on itself would make the
    // result jump at the speed where that test flips.
    for (int pass = 0; pass < 2; ++pass) {
        // The cylinder starts afresh in each pass while P carries over. The statistics are reset
        // as well, so the results describe the second pass.
        FillingState s = residualState();
        maxP = -INFINITY;
        minP = INFINITY;
        sumP = 0.0;
        peak = 0.0;
        portSum = 0.0;
        active = 0;
        std::size_t next = 0;
        for (int j = 0; j < kTracePoints; ++j) {
            const double c = throttleInflow(P);
            double f = 0.0;
            // The cursor moves on only when its step matches, which works because both the degrees
            // and the stored indices rise.
            if (next < dynamicSteps_.size() && dynamicSteps_[next].index == j) {
                const double mdot = valveStep(dynamicSteps_[next], tau, w * P, s);
                ++next;
                f = std::max(mdot, 0.0);
                peak = std::max(peak, std::abs(mdot));
                portSum += w * P;
                ++active;
            }
            // Inflow minus this cylinder's draw f and that of the others, over one degree.
            const double dP = (c - f - draw(P, j)) * K * tau;
            if (std::abs(dP) > 0.05 * P) {
                // A change above 5 percent of P is split into 3 or 4 parts: 5.5 percent gives
                // trunc(2.75) + 1 = 3, and 7 percent gives 4. Inflow and the others' draw are
                // worked out again for each part, while f stays fixed.
                const int n = std::min(static_cast<int>(std::trunc(std::abs(dP) / (0.02 * P))) + 1, 4);
                for (int sub = 0; sub < n; ++sub)
                    P = limit(P + (throttleInflow(P) - f - draw(P, j)) * K * tau / n);
            } else {
                P = limit(P + dP);
            }
            maxP = std::max(maxP, P);
            minP = std::min(minP, P);
            sumP += P;
        }
    }

    const double meanP = sumP / kTracePoints;
    const double pulsation = meanP > 0.0 ? (maxP - minP) / meanP : 0.0;
    // A swing of 8 percent of the mean lowers the efficiency by 0.01; swings up to 0.1 percent are
    // ignored.
    const double correction = pulsation > 0.001 ? -0.125 * pulsation : 0.0;
    // Values not overwritten below, such as the state at valve closing, remain those of the static
    // run.
    IntakeSimulationResult res = stat;
    res.volumetricEfficiency = std::clamp(stat.volumetricEfficiency + correction, 0.1, 1.2);
    // Derived from the clamped efficiency so that the two agree, unlike the summed mass of the
    // static run.
    res.inductedMass_kg = res.referenceMass_kg * res.volumetricEfficiency;
    res.peakValveMassFlow_kgps = peak;
    res.meanPortPressure_Pa = active > 0 ? portSum / static_cast<double>(active) : meanP;
    res.throttleDrop_Pa = ambientPressure_Pa_ - meanP;
    res.waveCorrection = w;
    res.minPlenumPressure_Pa = minP;
    res.maxPlenumPressure_Pa = maxP;
    res.pulsation = pulsation;
    return res;
}

}  // namespace velmok::core::engine::airpath
