/*
 * Validates the settings of a dyno test, either one group at a time through setters that throw, or
 * all at once through getValidationError, which returns the first problem as text. Both ways share
 * the same small predicates, so a drum, DAQ or air value is judged alike on either path. Ambient
 * air gets a second test in dryAirProblem, which combines pressure, temperature and humidity,
 * since three values that are each in range can still leave too little dry air. The setters check
 * everything before they assign, so a refused call leaves the configuration as it was.
 */
#include "dyno/dyno_config.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/engine/airpath/intake_system.hpp"
#include "dyno/correction_standards.hpp"

namespace velmok::dyno {

namespace {

// Returned by getValidationError for a whole group of fields; the setters throw their own wording
// with a DynoConfig prefix.
constexpr const char* kDrumInvalid = "Drum properties are invalid (mass, radius, or inertia ≤ 0)";
constexpr const char* kDaqInvalid = "DAQ configuration is invalid (check sampling rate and RPM range)";
constexpr const char* kBrakeInvalid =
    "Brake dyno properties are invalid (check max torque, power, response time, bandwidth, ramp rate)";
constexpr const char* kPidInvalid = "PID tuning is invalid (check integral and output limits)";

// Default stream formatting: six significant digits, no trailing zeros.
std::string num(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The finite test also refuses infinity, which a plain comparison with zero would let through.
bool positiveFinite(double v) { return std::isfinite(v) && v > 0.0; }

// Inertia is checked apart from mass and radius because it is a public field that can be set to
// something other than the solid-cylinder value.
bool drumUsable(const DrumProperties& d) {
    return positiveFinite(d.mass) && positiveFinite(d.radius) && positiveFinite(d.inertia);
}

// Every bound must be finite: an infinite sampling rate or end speed would
// give a test that never advances or never ends.
bool daqUsable(double rate, double start, double end, double recordFrom) {
    // The start may be 0 but the end must lie strictly above it. recordFrom is not compared with
    // either: the defaults record from 800 rpm in a test that starts at 1000.
    return positiveFinite(rate) && std::isfinite(start) && start >= 0.0 && std::isfinite(end) &&
           end > start && std::isfinite(recordFrom) && recordFrom >= 0.0;
}

bool humidityUsable(double h) { return h >= 0.0 && h <= 1.0; }

// Both limits are included, and NaN fails the comparisons, so no separate finite test is needed.
bool pressureUsable(double p) {
    return p >= DynoConfig::kMinAmbientPressure_Pa && p <= DynoConfig::kMaxAmbientPressure_Pa;
}

bool temperatureUsable(double t) {
    return t >= DynoConfig::kMinAmbientTemperature_K && t <= DynoConfig::kMaxAmbientTemperature_K;
}

std::string pressureRange() {
    return "[" + num(DynoConfig::kMinAmbientPressure_Pa) + ", " + num(DynoConfig::kMaxAmbientPressure_Pa) + "]";
}

std::string temperatureRange() {
    return "[" + num(DynoConfig::kMinAmbientTemperature_K) + ", " + num(DynoConfig::kMaxAmbientTemperature_K) +
           "]";
}

}  // namespace

// Splits the ambient pressure into water vapour and dry air and tests the dry part against the
// stricter of two limits.
std::string dryAirProblem(double pressure_Pa, double temperature_K, double humidity) {
    using core::engine::airpath::IntakeSystem;
    // Zero humidity skips the vapour formula, so dry air keeps its full pressure.
    const double pv = humidity > 0.0 ? detail::waterVapourPressure_Pa(temperature_K, humidity) : 0.0;
    // Written as a negation so that a NaN vapour pressure is also reported.
    if (!(pv < pressure_Pa)) {
        return "water-vapour pressure " + num(pv) + " Pa is not below the ambient pressure " + num(pressure_Pa) +
               " Pa";
    }
    // The intake model takes the dry part alone as its ambient air and gives
    // up below these limits; the run would then fall back to models that make
    // no torque from such air.
    const double dry = pressure_Pa - pv;
    // Ideal gas law, pressure = density * gas constant * temperature: the pressure at which air of
    // this temperature just has the minimum density. It grows with temperature, so air at 330 K
    // needs a tenth more pressure than air at 300 K.
    const double forDensity = IntakeSystem::kMinAmbientDensity_kg_m3 * IntakeSystem::kAirGasConstant * temperature_K;
    const double limit = std::max(IntakeSystem::kMinAmbientPressure_Pa, forDensity);
    // Air exactly at the limit is accepted.
    if (!(dry < limit)) return {};
    std::string text = "dry-air pressure " + num(dry) + " Pa";
    if (pv > 0.0) text += " (" + num(pressure_Pa) + " Pa less " + num(pv) + " Pa of water vapour)";
    text += " is below the engine model's minimum of " + num(limit) + " Pa";
    // The density is named only when it set the limit; otherwise the fixed pressure minimum did.
    if (forDensity > IntakeSystem::kMinAmbientPressure_Pa) {
        text += " (a density of " + num(IntakeSystem::kMinAmbientDensity_kg_m3) + " kg/m\xC2\xB3 at " +
                num(temperature_K) + " K)";
    }
    return text;
}

DrumProperties::DrumProperties(double mass_kg, double radius_m) {
    if (!positiveFinite(mass_kg)) throw std::invalid_argument("DrumProperties: mass must be > 0");
    if (!positiveFinite(radius_m)) throw std::invalid_argument("DrumProperties: radius must be > 0");
    mass = mass_kg;
    radius = radius_m;
    // For example, 1000 kg at a radius of 0.6 m gives 0.5 * 1000 * 0.36 = 180 kg·m².
    inertia = 0.5 * mass_kg * radius_m * radius_m;  // solid cylinder
}

void DynoConfig::setDrumProperties(const DrumProperties& drumProperties) {
    if (!drumUsable(drumProperties)) {
        throw std::invalid_argument("DynoConfig: drum properties are invalid (mass, radius, or inertia ≤ 0)");
    }
    drum = drumProperties;
}

void DynoConfig::setDAQ(double samplingRate, double start, double end, double recordFrom) {
    if (!daqUsable(samplingRate, start, end, recordFrom)) {
        throw std::invalid_argument("DynoConfig: DAQ configuration is invalid (check sampling rate and RPM range)");
    }
    samplingRate_Hz = samplingRate;
    startRPM = start;
    endRPM = end;
    recordFromRPM = recordFrom;
}

void DynoConfig::setEnvironment(double pressure_Pa, double temperature_K, double humidity) {
    if (!pressureUsable(pressure_Pa)) {
        throw std::invalid_argument("DynoConfig: ambientPressure_Pa must be in " + pressureRange() + ", got " +
                                    num(pressure_Pa));
    }
    if (!temperatureUsable(temperature_K)) {
        throw std::invalid_argument("DynoConfig: ambientTemperature_K must be in " + temperatureRange() +
                                    ", got " + num(temperature_K));
    }
    if (!humidityUsable(humidity)) {
        throw std::invalid_argument("DynoConfig: relativeHumidity must be in [0, 1], got " + num(humidity));
    }
    // Runs after the range checks, so the vapour formula sees only a temperature and a humidity
    // within their limits.
    const std::string dry = dryAirProblem(pressure_Pa, temperature_K, humidity);
    if (!dry.empty()) throw std::invalid_argument("DynoConfig: " + dry);
    ambientPressure_Pa = pressure_Pa;
    ambientTemperature_K = temperature_K;
    relativeHumidity = humidity;
}

// Stores the canonical spelling rather than the caller's, so later lookups by name meet one form
// per standard.
void DynoConfig::setCorrectionStandard(const std::string& name) {
    const CorrectionStandard standard = CorrectionStandards::fromString(name);
    if (standard != CorrectionStandard::NONE) {
        correctionStandard = CorrectionStandards::canonicalName(standard);
        return;
    }
    // NONE from the lookup does not tell a request for no correction from an unknown name, so
    // these two spellings are matched here and the rest is refused.
    if (name == "None" || name == "NONE") {
        correctionStandard = "None";
        return;
    }
    throw std::invalid_argument("DynoConfig: invalid correction standard '" + name +
                                "'. Must be one of: 'None', 'SAE J1349', 'DIN 70020', 'JIS B 8002', 'ECE R85', "
                                "'ISO 1585', 'STD (Uncorrected)'");
}

void DynoConfig::setBrakeDynoEnabled(bool enabled) { brakeDynoEnabled = enabled; }

bool DynoConfig::isValid() const { return getValidationError().empty(); }

// Rules run in a fixed order and stop at the first failure, so mending one field can bring up the
// next message.
std::string DynoConfig::getValidationError() const {
    // The drum counts only on the inertia bench; a brake test passes with the default all-zero
    // drum.
    if (!brakeDynoEnabled && !drumUsable(drum)) return kDrumInvalid;
    if (!daqUsable(samplingRate_Hz, startRPM, endRPM, recordFromRPM)) return kDaqInvalid;
    if (!humidityUsable(relativeHumidity)) {
        return "Relative humidity must be in [0, 1], got " + num(relativeHumidity);
    }
    if (!pressureUsable(ambientPressure_Pa)) {
        return "Ambient pressure must be in " + pressureRange() + " Pa, got " + num(ambientPressure_Pa);
    }
    if (!temperatureUsable(ambientTemperature_K)) {
        return "Ambient temperature must be in " + temperatureRange() + " K, got " + num(ambientTemperature_K);
    }
    const std::string dry = dryAirProblem(ambientPressure_Pa, ambientTemperature_K, relativeHumidity);
    if (!dry.empty()) return "Ambient air is invalid: " + dry;
    if (!detail::isKnownCorrectionStandard(correctionStandard)) {
        return "Invalid correction standard: " + correctionStandard;
    }
    if (brakeDynoEnabled) {
        // Negated comparisons make NaN fail too. These fields and the controller limits below have
        // no setter here, so this is where they are checked.
        if (!(maxTorque_Nm > 0.0) || !(maxPower > 0.0) || !(responseTime_s > 0.0) || !(bandwidth_Hz > 0.0) ||
            !(rampRate_RPMPerS > 0.0)) {
            return kBrakeInvalid;
        }
        // Equal limits are refused as well, since they would leave the controller no range to move
        // in.
        if (!(integralMax > integralMin) || !(outputMax > outputMin)) return kPidInvalid;
        if (targetRPM <= 0.0) return "Target RPM must be > 0, got " + num(targetRPM);
        if (holdDuration_s <= 0.0) return "Hold duration must be > 0, got " + num(holdDuration_s);
        if (rpmTolerance <= 0.0) return "RPM tolerance must be > 0, got " + num(rpmTolerance);
    }
    return {};
}

}  // namespace velmok::dyno
