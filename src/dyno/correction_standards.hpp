#pragma once

#include <optional>
#include <string>

#include "utils/units/quantity.hpp"

namespace velmok::dyno {

enum class CorrectionStandard : int {
    NONE = 0,
    SAE_J1349 = 1,
    DIN_70020 = 2,
    JIS_B8002 = 3,
    ECE_R85 = 4,
    ISO_1585 = 5,
    STD = 6,
};

// Atmospheric correction standards: names and the factor that scales a run's
// torque and power to each standard's reference air.
class CorrectionStandards {
public:
    CorrectionStandards() = delete;

    // Exact, case-sensitive match of the whole name; unknown names, "None"
    // and "NONE" give NONE.
    static CorrectionStandard fromString(const std::string& name);

    // The name a configuration stores for a standard ("None" for NONE).
    static std::string canonicalName(CorrectionStandard standard);

    // NONE and STD give 1 whatever the air. The others throw
    // std::invalid_argument for a pressure or temperature that is not finite
    // and positive, a humidity outside [0, 1], or humid air whose water-vapour
    // pressure leaves no dry air.
    static double calculateCorrectionFactor(CorrectionStandard standard, utils::units::Pressure pressure,
                                            utils::units::Temperature temperature, double relativeHumidity);

    // The factor of a compression-ignition engine under a standard that corrects
    // such engines apart (ISO 1585 and ECE R85: alpha_d = fa^fm), from the air as
    // above, whether a turbocharger feeds the engine, the fuel it was delivered per
    // cycle per litre of swept volume (mg) and its charge pressure ratio. Empty for
    // a standard with no such formula. Throws as calculateCorrectionFactor does.
    static std::optional<double> compressionIgnitionFactor(CorrectionStandard standard, utils::units::Pressure pressure,
                                                           utils::units::Temperature temperature,
                                                           double relativeHumidity, bool turbocharged,
                                                           double fuelPerLitreCycle_mg, double pressureRatio);

    // The engine factor fm of ISO 1585 / ECE R85 for a fuel delivery q/r (mg per
    // litre of swept volume per cycle): 0.036 q/r - 1.14 between 40 and 65, held
    // at its ends outside them.
    static double engineFactor(double fuelPerLitreCycleOverPressureRatio_mg);

    // The range of factors a standard states its correction holds for, for the
    // engine kind; empty where this program knows none.
    struct Range {
        double low;
        double high;
    };
    static std::optional<Range> validRange(CorrectionStandard standard, bool compressionIgnition);
};

namespace detail {
// True for "None", "NONE" and every name fromString knows.
bool isKnownCorrectionStandard(const std::string& name);
// Water-vapour partial pressure (Pa) of air at a temperature (K) and relative humidity.
double waterVapourPressure_Pa(double temperature_K, double relativeHumidity);
}  // namespace detail

}  // namespace velmok::dyno
