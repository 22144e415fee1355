/*
 * Holds the inputs of a dyno run, checks them and converts them into a DynoConfig. Values start at
 * their defaults and may be replaced by edits, by a configuration's air in takeAirFrom() or by an
 * engine's redline in presetFromRedline(). checkInputs() returns the first reason to refuse them
 * as a message, while buildDynoConfig() converts to the run's units and throws on bad values. The
 * two are independent: building does not run the checks, so a caller that wants the plausibility
 * limits must check first. The correction standard is kept as an index into one fixed list of
 * names.
 */
#include "app/simulation_setup.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

#include "core/engine/config/engine_config.hpp"
#include "dyno/correction_standards.hpp"
#include "utils/environment/environmental_correction.hpp"
#include "utils/text/visible_text.hpp"

namespace velmok::app {

// The position is the stored choice: dynoType 1 is the entry that buildDynoConfig() turns into a
// brake run, so the order must not change alone.
const char* const SimulationSetup::kDynoTypes[2] = {"Inertia Dyno (free acceleration)",
                                                    "Brake Dyno (controlled sweep)"};
const char* const SimulationSetup::kSimulationModes[2] = {"Time-Based (Realistic)", "Static (Validation)"};

const std::vector<std::string>& SimulationSetup::correctionStandardNames() {
    // correctionStandardIndex refers to these positions, and its default of 1 must stay on "SAE
    // J1349". That text is also compared in correctsToSaeJ1349(), so renaming the entry would
    // switch off the SAE checks.
    static const std::vector<std::string> names = {"None",    "SAE J1349", "DIN 70020",        "JIS B 8002",
                                                   "ECE R85", "ISO 1585",  "STD (Uncorrected)"};
    return names;
}

std::string SimulationSetup::getCorrectionStandard() const {
    const auto& names = correctionStandardNames();
    if (correctionStandardIndex < 0 || correctionStandardIndex >= static_cast<int>(names.size())) {
        return "None";
    }
    return names[static_cast<std::size_t>(correctionStandardIndex)];
}

// The match is exact, including case, and an unknown name leaves the current selection as it was.
// Short names have to go through standardNamed() first.
bool SimulationSetup::selectCorrectionStandard(const std::string& name) {
    const auto& names = correctionStandardNames();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return false;
    }
    correctionStandardIndex = static_cast<int>(it - names.begin());
    return true;
}

std::optional<std::string> SimulationSetup::standardNamed(const std::string& name) {
    // "None" is settled before the lookup, because a NONE result from fromString() is read below
    // as an unknown name.
    if (name == "None" || name == "NONE" || name == "none") return std::string("None");
    const auto standard = dyno::CorrectionStandards::fromString(name);
    if (standard == dyno::CorrectionStandard::NONE) return std::nullopt;
    return dyno::CorrectionStandards::canonicalName(standard);
}

// Each air field is first put back to its default, so nothing from a previously loaded
// configuration lingers where this one is silent.
SimulationSetup::ConfiguredAir SimulationSetup::takeAirFrom(const core::engine::EngineConfig& engine) {
    const SimulationSetup defaults;
    ConfiguredAir air;
    auto number = [&engine](const char* key) -> std::optional<double> {
        const auto* v = engine.findKey(key);
        // A key with a value that is not a number counts as absent: the default stays and the key
        // does not mark the air as stated.
        if (v == nullptr || !v->is_number()) return std::nullopt;
        return v->get<double>();
    };
    // The same conversions as the command-line program's, so one file runs
    // in the same air in both.
    pressureKPa = defaults.pressureKPa;
    if (engine.ambient_pressure_Pa || engine.altitude_m) {
        // The stated pressure, else the standard atmosphere at the stated altitude.
        pressureKPa = engine.getAmbientPressure() / 1000.0;
        air.stated = true;
    }
    temperatureC = defaults.temperatureC;
    if (const auto kelvin = number("environment.ambient_temperature_K")) {
        // Kelvin to Celsius, so 298.15 becomes 25. The narrowing to float is made good by
        // typedFigure() when the configuration is built.
        temperatureC = static_cast<float>(*kelvin - 273.15);
        air.stated = true;
    }
    humidityPercent = defaults.humidityPercent;
    if (const auto fraction = number("environment.relative_humidity")) {
        humidityPercent = static_cast<float>(*fraction * 100.0);
        air.stated = true;
    }
    correctionStandardIndex = defaults.correctionStandardIndex;
    if (const auto* configured = engine.findKey("environment.correction_standard");
        configured != nullptr && configured->is_string()) {
        // Set before the name is looked up, so even an unknown standard counts as stated air.
        air.stated = true;
        const auto name = standardNamed(configured->get<std::string>());
        if (name) {
            selectCorrectionStandard(*name);
        } else {
            // The index was reset above, so the standard named here as applying is the default
            // one.
            air.problem = "Unknown correction standard '" + utils::text::quotedText(configured->get<std::string>()) +
                          "' in environment.correction_standard; " + getCorrectionStandard() + " applies";
        }
    }
    return air;
}

void SimulationSetup::presetFromRedline(double redlineRpm) {
    // A zero, negative or NaN redline fails this test and leaves the speed band alone.
    if (redlineRpm > 0.0) {
        const float r = static_cast<float>(redlineRpm);
        maxRpm = r;
        endRpm = r;
        // The start speed is only ever lowered, to stay at least 500 rpm under the redline: 6500
        // keeps the default 1000, while 1200 gives 700. A redline of 900 gives 400, which
        // checkBand() then refuses.
        startRpm = std::min(r - 500.0f, startRpm);
    }
}

namespace {

std::string plain(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The figure a float field holds, as the decimal it was typed as: the shortest
// decimal that names the float. Widened as it stands, a typed 30.3 is
// 30.299999237 and reaches the run and its export so.
double typedFigure(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // The plainly widened value is the fallback if the text conversion fails.
    double figure = static_cast<double>(value);
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, figure);
    return figure;
}

}  // namespace

bool SimulationSetup::correctsToSaeJ1349() const { return getCorrectionStandard() == "SAE J1349"; }

std::optional<std::string> SimulationSetup::checkInputs() const {
    // The hard limits come first, so an impossible value gets its own message instead of a remark
    // about the typical range.
    if (auto problem = checkRequiredInputs()) return problem;
    // Only the SAE correction needs air near its reference to be trusted;
    // with any other choice the air is a warning the results keep.
    if (!correctsToSaeJ1349()) return std::nullopt;
    const auto warnings = environmentWarnings();
    // Only the first warning is shown. An exception in the SAE calculation also arrives as a
    // warning, so it refuses the run too.
    if (!warnings.empty()) return warnings.front() + kAirRefusalTail;
    return std::nullopt;
}

std::optional<std::string> SimulationSetup::checkBand(double startRpm, double endRpm) {
    // Kept apart from the minimum below so that zero, negative and NaN speeds get their own
    // message; 300 passes here and is refused by the next check.
    if (!(startRpm > 0)) return "Start RPM must be greater than 0";
    // Recording starts 500 rpm below the start speed, so it needs that much.
    if (!(startRpm >= kMinStartRpm)) return kStartRpmTooLow;
    if (!(startRpm < endRpm)) return "End RPM must be greater than Start RPM";
    if (!(endRpm <= 15000)) return "End RPM exceeds reasonable limit (15000 RPM)";
    return std::nullopt;
}

std::optional<std::string> SimulationSetup::checkAir(double temperatureC, double pressureKPa, double humidityPercent) {
    if (!(temperatureC >= -50 && temperatureC <= 80)) return "Temperature is outside reasonable range (-50 to 80\xC2\xB0" "C)";
    if (!(pressureKPa >= 50 && pressureKPa <= 150)) return "Pressure is outside reasonable range (50 to 150 kPa)";
    if (!(humidityPercent >= 0 && humidityPercent <= 100)) return "Humidity must be between 0 and 100%";
    // Hot, humid, thin air can pass each range and still leave too little dry
    // air to run on; the same rule refuses such a configuration in the run.
    const std::string dry = dyno::dryAirProblem(pressureKPa * 1000.0, temperatureC + 273.15, humidityPercent / 100.0);
    if (!dry.empty()) return "Ambient air is invalid: " + dry;
    return std::nullopt;
}

std::optional<std::string> SimulationSetup::checkRequiredInputs() const {
    // Each check is written "reject unless inside the range", so a NaN (which
    // compares false with everything) is refused with that field's message,
    // and an infinity (a typed "1e999") falls outside every upper bound.
    if (auto problem = checkBand(startRpm, endRpm)) return problem;
    if (!(samplingRateHz >= 1 && samplingRateHz <= 10000)) return "Sampling rate must be between 1 and 10000 Hz";
    if (auto problem = checkAir(temperatureC, pressureKPa, humidityPercent)) return problem;
    if (!(drumMassKg > 0)) return "Drum mass must be greater than 0";
    if (!(drumMassKg <= kMaxDrumMassKg)) return kDrumMassTooLarge;
    if (!(drumRadiusM > 0)) return "Drum radius must be greater than 0";
    if (!(drumRadiusM <= kMaxDrumRadiusM)) return kDrumRadiusTooLarge;
    // With losses off the coefficients go unchecked, which matches buildDynoConfig(): it copies
    // them only when they are enabled.
    if (lossesEnabled) {
        if (!(constantLoss >= 0 && linearLoss >= 0 && quadraticLoss >= 0)) {
            return "Loss coefficients cannot be negative";
        }
        if (!(constantLoss <= kMaxConstantLossNm && linearLoss <= kMaxLinearLoss && quadraticLoss <= kMaxQuadraticLoss)) {
            return kLossesTooLarge;
        }
    }
    return std::nullopt;
}

std::vector<std::string> SimulationSetup::environmentWarnings() const {
    std::vector<std::string> out;
    try {
        const double t = static_cast<double>(temperatureC);
        const double p = static_cast<double>(pressureKPa);
        // The limits themselves are acceptable: exactly -10 or 50 degrees, or 70 or 110 kPa, gives
        // no warning.
        if (t < -10) {
            out.push_back("Temperature (" + plain(t) + "\xC2\xB0" "C) is below typical dyno range (-10\xC2\xB0" "C to 50\xC2\xB0" "C). "
                          "Corrections may be inaccurate.");
        } else if (t > 50) {
            out.push_back("Temperature (" + plain(t) + "\xC2\xB0" "C) is above typical dyno range (-10\xC2\xB0" "C to 50\xC2\xB0" "C). "
                          "Corrections may be inaccurate.");
        }
        if (p < 70) {
            out.push_back("Pressure (" + plain(p) + " kPa) is below typical dyno range (70-110 kPa). "
                          "This corresponds to altitude > 3000m. Corrections may be inaccurate.");
        } else if (p > 110) {
            out.push_back("Pressure (" + plain(p) + " kPa) is above typical dyno range (70-110 kPa). "
                          "Corrections may be inaccurate.");
        }
        // The factor matters only to SAE J1349; other standards keep just the temperature and
        // pressure warnings.
        if (!correctsToSaeJ1349()) return out;
        const double c = utils::EnvironmentalCorrection::calculateSAEJ1349Correction(
            utils::units::Pressure(p * 1000.0), utils::units::Temperature(t + 273.15),
            static_cast<double>(humidityPercent) / 100.0);
        if (c < 0.85) {
            out.push_back("SAE correction factor (" + plain(c) + ") is below 0.85. "
                          "Extreme conditions detected - results may be unreliable.");
        } else if (c > 1.15) {
            out.push_back("SAE correction factor (" + plain(c) + ") is above 1.15. "
                          "Extreme conditions detected - results may be unreliable.");
        }
    } catch (const std::exception& e) {
        // Turned into a warning so that callers need no handler of their own, and warnings already
        // collected are kept.
        out.push_back(std::string("Environmental validation error: ") + e.what());
    }
    return out;
}

dyno::DynoConfig SimulationSetup::buildDynoConfig() const {
    dyno::DynoConfig config;
    const double mass = drumMassKg;
    const double radius = drumRadiusM;
    if (mass <= 0) throw std::invalid_argument("DrumProperties: mass must be > 0");
    if (radius <= 0) throw std::invalid_argument("DrumProperties: radius must be > 0");
    // Inertia of a solid cylinder, half the mass times the radius squared: the default 50 kg and
    // 0.3 m give about 2.25 kg·m².
    const double inertia = mass * 0.5 * radius * radius;
    // Written as a positive test because NaN slips through the two comparisons above but fails
    // this one.
    if (!(mass > 0 && radius > 0 && inertia > 0)) {
        throw std::invalid_argument("DynoConfig: drum properties are invalid (mass, radius, or inertia \xE2\x89\xA4 0)");
    }
    config.drum.mass = mass;
    config.drum.radius = radius;
    config.drum.inertia = inertia;

    const double rate = samplingRateHz;
    const double start = startRpm;
    const double end = endRpm;
    // The last term keeps recordFromRPM from going below zero: a start of 1000 records from 500,
    // and a start of 500 records from 0.
    if (!(rate > 0 && start >= 0 && start < end && start - 500.0 >= 0)) {
        throw std::invalid_argument("DynoConfig: DAQ configuration is invalid (check sampling rate and RPM range)");
    }
    config.samplingRate_Hz = rate;
    config.startRPM = start;
    config.endRPM = end;
    config.recordFromRPM = start - 500.0;

    // Goes through typedFigure() so that a typed 30.3 is divided as 30.3 and not as the float's
    // 30.299999237. The pressure below is already a double and needs no such step.
    const double h = typedFigure(humidityPercent) / 100.0;
    if (h < 0 || h > 1) {
        throw std::invalid_argument("DynoConfig: relativeHumidity must be in [0, 1], got " + plain(h));
    }
    config.relativeHumidity = h;
    config.ambientPressure_Pa = static_cast<double>(pressureKPa) * 1000.0;
    config.ambientTemperature_K = typedFigure(temperatureC) + 273.15;

    const std::string name = getCorrectionStandard();
    const auto standard = dyno::CorrectionStandards::fromString(name);
    // fromString() gives NONE for the choice "None" as well as for a name it does not know, so the
    // name itself decides between accepting and throwing.
    if (standard == dyno::CorrectionStandard::NONE) {
        if (name != "None" && name != "NONE") {
            std::string all;
            for (const auto& n : correctionStandardNames()) {
                all += (all.empty() ? "'" : ", '") + n + "'";
            }
            throw std::invalid_argument("DynoConfig: invalid correction standard '" + name +
                                        "'. Must be one of: " + all);
        }
        config.correctionStandard = "None";
    } else {
        config.correctionStandard = dyno::CorrectionStandards::canonicalName(standard);
    }

    // Any nonzero mode is static, whereas only dynoType 1 selects the brake; other values leave
    // the type that DynoConfig starts with.
    config.simulationMode = simulationMode != 0 ? dyno::SimulationMode::STATIC : dyno::SimulationMode::TIME_BASED;
    if (dynoType == 1) {
        config.setBrakeDynoEnabled(true);
        config.dynoType = dyno::DynoType::BRAKE;
    }
    // With losses off the three fields keep DynoConfig's own initial values, whatever coefficients
    // are still entered.
    if (lossesEnabled) {
        config.constantLoss_Nm = constantLoss;
        config.viscousLoss_NmPerRadPerS = linearLoss;
        config.aeroLoss_NmPerRadPerS2 = quadraticLoss;
    }
    return config;
}

}  // namespace velmok::app
