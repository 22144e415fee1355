/*
 * Turns the air a run was made in into the factor that scales its torque and power to a standard's
 * reference air. A configured name is mapped to an enum value, which then selects the formula.
 * Both factor functions pass pressure, temperature and humidity through one shared check that also
 * yields the dry-air pressure, so they refuse the same bad air with std::invalid_argument.
 * Compression-ignition engines have their own path, which gives a result only for ISO 1585 and ECE
 * R85. Nothing here keeps state between calls.
 */
#include "dyno/correction_standards.hpp"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "utils/environment/environmental_correction.hpp"
#include "utils/text/number_text.hpp"

namespace velmok::dyno {

namespace {

using utils::EnvironmentalCorrection;

// Reference air of SAE J1349, JIS B 8002, ECE R85 and ISO 1585.
constexpr double kReferenceDryPressure_kPa = EnvironmentalCorrection::kReferenceDryPressure_kPa;
constexpr double kReferenceTemperature_K = EnvironmentalCorrection::kReferenceTemperature_K;
// Held in hPa, unlike the kPa references above, so the DIN formula divides pascals by 100 before
// comparing.
constexpr double kDinReferencePressure_hPa = 1013.0;  // DIN 70020 works on total pressure
constexpr double kDinReferenceTemperature_K = 293.0;
// ECE R85 and ISO 1585 weight pressure and temperature for spark-ignition engines.
constexpr double kPressureExponent = 1.2;
constexpr double kTemperatureExponent = 0.6;
// ISO 1585:1992 and ECE R85 (Annex 5) for compression-ignition engines: the
// atmospheric factor fa, naturally aspirated or mechanically supercharged
// (99/ps)(T/298)^0.7, turbocharged with or without charge-air cooling
// (99/ps)^0.7 (T/298)^1.5, raised to the engine factor fm = 0.036 q/r - 1.14 for
// 40 <= q/r <= 65 mg per litre per cycle, 0.3 below and 1.2 above.
constexpr double kAspiratedTemperatureExponent = 0.7;
constexpr double kTurboPressureExponent = 0.7;
constexpr double kTurboTemperatureExponent = 1.5;
constexpr double kEngineFactorSlope = 0.036;
constexpr double kEngineFactorOffset = 1.14;
constexpr double kEngineFactorLowQ = 40.0;
constexpr double kEngineFactorHighQ = 65.0;
// The factors the same standards state their corrections hold for.
constexpr CorrectionStandards::Range kIsoSparkIgnitionRange{0.93, 1.07};
constexpr CorrectionStandards::Range kIsoCompressionIgnitionRange{0.9, 1.1};

using utils::streamText;

[[noreturn]] void refuse(const std::string& what) {
    throw std::invalid_argument("CorrectionStandards: " + what);
}

}  // namespace

// Scans a small table of accepted spellings. An unmatched name comes back as NONE, exactly like a
// deliberate "None", and so ends in a factor of 1; isKnownCorrectionStandard is what tells the two
// apart.
CorrectionStandard CorrectionStandards::fromString(const std::string& name) {
    struct Entry {
        std::string_view name;
        CorrectionStandard standard;
    };
    static constexpr Entry kNames[] = {
        {"SAE", CorrectionStandard::SAE_J1349},      {"SAE J1349", CorrectionStandard::SAE_J1349},
        {"SAE_J1349", CorrectionStandard::SAE_J1349}, {"DIN", CorrectionStandard::DIN_70020},
        {"DIN 70020", CorrectionStandard::DIN_70020}, {"DIN_70020", CorrectionStandard::DIN_70020},
        {"JIS", CorrectionStandard::JIS_B8002},      {"JIS B 8002", CorrectionStandard::JIS_B8002},
        {"ECE", CorrectionStandard::ECE_R85},        {"ECE R85", CorrectionStandard::ECE_R85},
        {"ISO", CorrectionStandard::ISO_1585},       {"ISO 1585", CorrectionStandard::ISO_1585},
        {"ISO_1585", CorrectionStandard::ISO_1585},  {"STD", CorrectionStandard::STD},
        {"Standard", CorrectionStandard::STD},       {"STD (Uncorrected)", CorrectionStandard::STD},
    };
    for (const Entry& e : kNames) {
        if (e.name == name) return e.standard;
    }
    return CorrectionStandard::NONE;
}

// Each name returned here, given to fromString, yields the same standard again, so a stored
// configuration survives a round trip. Keep the table there in step when changing a string. A
// value outside the enum also falls through to "None".
std::string CorrectionStandards::canonicalName(CorrectionStandard standard) {
    switch (standard) {
        case CorrectionStandard::SAE_J1349: return "SAE J1349";
        case CorrectionStandard::DIN_70020: return "DIN 70020";
        case CorrectionStandard::JIS_B8002: return "JIS B 8002";
        case CorrectionStandard::ECE_R85: return "ECE R85";
        case CorrectionStandard::ISO_1585: return "ISO 1585";
        case CorrectionStandard::STD: return "STD (Uncorrected)";
        case CorrectionStandard::NONE: break;
    }
    return "None";
}

namespace {

// Dry-air pressure (kPa) of checked air; refuses what calculateCorrectionFactor refuses.
double checkedDryPressure_kPa(double p_Pa, double T, double relativeHumidity) {
    // The tests are written as negated "is good" conditions so that NaN, for which every ordered
    // comparison is false, is refused as well.
    if (!(std::isfinite(p_Pa) && p_Pa > 0.0)) refuse("pressure must be finite and > 0 Pa, got " + streamText(p_Pa));
    if (!(std::isfinite(T) && T > 0.0)) refuse("temperature must be finite and > 0 K, got " + streamText(T));
    if (!(relativeHumidity >= 0.0 && relativeHumidity <= 1.0)) {
        refuse("relativeHumidity must be in [0, 1], got " + streamText(relativeHumidity));
    }
    // Dry air skips the vapour calculation altogether. With 100000 Pa total and 2000 Pa of vapour,
    // the result below is 98 kPa.
    const double vapour_Pa = relativeHumidity > 0.0 ? detail::waterVapourPressure_Pa(T, relativeHumidity) : 0.0;
    const double dry_kPa = (p_Pa - vapour_Pa) / 1000.0;
    // Keeps the callers from dividing by zero or raising a negative ratio to a fractional power.
    if (!(dry_kPa > 0.0)) {
        refuse("water-vapour pressure " + streamText(vapour_Pa) + " Pa is not below the pressure " +
               streamText(p_Pa) + " Pa");
    }
    return dry_kPa;
}

bool isIsoFamily(CorrectionStandard standard) {
    return standard == CorrectionStandard::ISO_1585 || standard == CorrectionStandard::ECE_R85;
}

}  // namespace

// Beyond either limit the line is evaluated at the limit itself, so the factor has no jump there:
// 0.036 * 40 - 1.14 = 0.3 and 0.036 * 65 - 1.14 = 1.2, while q = 50 gives 0.66. The negated first
// test also sends NaN to the lower end.
double CorrectionStandards::engineFactor(double q) {
    if (!(q > kEngineFactorLowQ)) return kEngineFactorSlope * kEngineFactorLowQ - kEngineFactorOffset;
    if (!(q < kEngineFactorHighQ)) return kEngineFactorSlope * kEngineFactorHighQ - kEngineFactorOffset;
    return kEngineFactorSlope * q - kEngineFactorOffset;
}

std::optional<double> CorrectionStandards::compressionIgnitionFactor(CorrectionStandard standard,
                                                                     utils::units::Pressure pressure,
                                                                     utils::units::Temperature temperature,
                                                                     double relativeHumidity, bool turbocharged,
                                                                     double fuelPerLitreCycle_mg,
                                                                     double pressureRatio) {
    // Comes before the air is checked, so a standard without this formula gives an empty result
    // even for air that would otherwise throw.
    if (!isIsoFamily(standard)) return std::nullopt;
    const double T = temperature.value();
    const double dry_kPa = checkedDryPressure_kPa(pressure.value(), T, relativeHumidity);
    const double pressureTerm = kReferenceDryPressure_kPa / dry_kPa;
    const double temperatureTerm = T / kReferenceTemperature_K;
    // At reference dry pressure and temperature both terms are 1, so fa is 1 and the final factor
    // is 1 whatever the fuel delivery.
    const double fa = turbocharged ? std::pow(pressureTerm, kTurboPressureExponent) *
                                         std::pow(temperatureTerm, kTurboTemperatureExponent)
                                   : pressureTerm * std::pow(temperatureTerm, kAspiratedTemperatureExponent);
    // A ratio that is zero, negative or not finite counts as 1, meaning no charging, which keeps
    // the division below defined. For example, 100 mg at a ratio of 2 gives q/r = 50 and an
    // exponent of 0.66.
    const double r = pressureRatio > 0.0 && std::isfinite(pressureRatio) ? pressureRatio : 1.0;
    return std::pow(fa, engineFactor(fuelPerLitreCycle_mg / r));
}

std::optional<CorrectionStandards::Range> CorrectionStandards::validRange(CorrectionStandard standard,
                                                                          bool compressionIgnition) {
    if (!isIsoFamily(standard)) return std::nullopt;
    return compressionIgnition ? kIsoCompressionIgnitionRange : kIsoSparkIgnitionRange;
}

double CorrectionStandards::calculateCorrectionFactor(CorrectionStandard standard, utils::units::Pressure pressure,
                                                      utils::units::Temperature temperature,
                                                      double relativeHumidity) {
    // Sorts out the standards that need no correction before the air is looked at, so NONE, STD
    // and unlisted values return 1 even for invalid air.
    switch (standard) {
        case CorrectionStandard::SAE_J1349:
        case CorrectionStandard::DIN_70020:
        case CorrectionStandard::JIS_B8002:
        case CorrectionStandard::ECE_R85:
        case CorrectionStandard::ISO_1585: break;
        default: return 1.0;
    }
    const double p_Pa = pressure.value();
    const double T = temperature.value();
    // Runs for every remaining standard, including SAE and DIN, whose branches don't use the
    // result: they still rely on it to refuse bad air.
    const double dry_kPa = checkedDryPressure_kPa(p_Pa, T, relativeHumidity);

    switch (standard) {
        case CorrectionStandard::SAE_J1349:
            return EnvironmentalCorrection::calculateSAEJ1349Correction(pressure, temperature, relativeHumidity);
        case CorrectionStandard::DIN_70020:
            // Uses total pressure, so humidity affects this branch only through the check above.
            // At 100000 Pa and 293 K the factor is 1013 / 1000 = 1.013.
            return (kDinReferencePressure_hPa / (p_Pa / 100.0)) * std::sqrt(T / kDinReferenceTemperature_K);
        case CorrectionStandard::JIS_B8002:
            return (kReferenceDryPressure_kPa / dry_kPa) * std::sqrt(T / kReferenceTemperature_K);
        // Stands for just these two because the first switch has already returned for the rest. A
        // standard added there also needs its own case here, or it would silently get this
        // formula.
        default:  // ECE R85, ISO 1585
            return std::pow(kReferenceDryPressure_kPa / dry_kPa, kPressureExponent) *
                   std::pow(T / kReferenceTemperature_K, kTemperatureExponent);
    }
}

namespace detail {

// The two spellings of none are tested separately because fromString returns NONE for them and for
// unknown names alike.
bool isKnownCorrectionStandard(const std::string& name) {
    return name == "None" || name == "NONE" || CorrectionStandards::fromString(name) != CorrectionStandard::NONE;
}

double waterVapourPressure_Pa(double temperature_K, double relativeHumidity) {
    return EnvironmentalCorrection::calculateVaporPressure(utils::units::Temperature(temperature_K),
                                                           relativeHumidity);
}

}  // namespace detail

}  // namespace velmok::dyno
