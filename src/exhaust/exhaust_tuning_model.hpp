#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace velmok::core::engine::airpath {
struct ValveTrainSystem;
}

namespace velmok::exhaust {

struct PrimaryTubeConfig {
    double length_mm = 800.0;
    double diameter_mm = 44.5;
};

struct CollectorConfig {
    std::int32_t collectorKind = 0;  // 1 and 3 scavenge better than the rest
    double diameter_mm = 76.0;
    std::int32_t primariesPerCollector = 4;
};

struct RestrictionConfig {
    double primaryLossCoefficient = 400000.0;    // Pa per (kg/s)^2
    double secondaryLossCoefficient = 250000.0;  // Pa per (kg/s)^2
    double tailpipeDiameter_mm = 63.5;
    double tailpipeLength_mm = 2500.0;
};

struct SteppedHeaderConfig {
    std::vector<double> stepLengths_mm;
    std::vector<double> stepDiameters_mm;
};

struct ExhaustTuningConfig {
    bool tuningEnabled = false;
    double mufflerExpansionRatio = 4.0;
    std::int32_t mufflerChambers = 2;
    double mufflerInletDiameter_m = 0.0635;
    double secondaryRestrictionArea_m2 = 0.002;
    double secondaryRestrictionLossFactor = 2.0;
    bool hasSecondaryRestriction = false;
    SteppedHeaderConfig steppedHeader;
};

struct ExhaustTuningResult {
    double backPressure_Pa = 0.0;
    double peakPressure_Pa = 0.0;
    double veMultiplier = 1.0;
    double scavengeTerm = 0.0;
    double trappingFactor = 1.0;
    double residualFraction = 0.05;
    double waveScavenging = 0.0;
    double mufflerPressureDrop_Pa = 0.0;
    double secondaryPressureDrop_Pa = 0.0;
    double backPressureFraction = 0.0;
    double tunedRpm = 0.0;
    double tuningQuality = 0.0;
    double pumpingBackPressure_Pa = 0.0;
    double collectorEfficiency = 0.0;
    std::vector<double> peakPressurePerCylinder;
    // Time-mean pressure (Pa) at each primary's valve end over the second
    // cycle, and over that cylinder's blow-down and valve overlap within it.
    std::vector<double> valveMeanPressurePerCylinder;
    std::vector<double> valveBlowdownPressurePerCylinder;
    std::vector<double> valveOverlapPressurePerCylinder;
};

// One-dimensional acoustic model of a header's primary pipes over two engine
// cycles: each exhaust valve injects a blow-down pulse in firing order, the
// pipes end in a collector whose impedance mismatch reflects the waves. The
// summary gives residual-gas fraction, back pressure and scavenging figures.
//
// The analysis is a pure function of its arguments, so analyze() memoises it
// per operating point; analyzeUncached() always simulates. When the waves
// cannot be simulated to a finite answer the untuned estimate (quiet pipes)
// is returned and a warning is logged.
class ExhaustTuningModel {
public:
    ExhaustTuningModel() = default;
    ExhaustTuningModel(const ExhaustTuningModel&) {}
    ExhaustTuningModel& operator=(const ExhaustTuningModel&) { return *this; }

    // rpm; exhaust mass flow of all cylinders (kg/s); exhaust temperature (K).
    // The valve train and the last two numbers are carried and not used.
    // Throws std::invalid_argument for a firing order that is not numCylinders
    // long or names a cylinder outside 1..numCylinders, and for primary pipes
    // without a positive, finite length and diameter.
    ExhaustTuningResult analyze(double rpm, double exhaustMassFlow_kgps, double exhaustTemperature_K,
                                int numCylinders, const PrimaryTubeConfig& primary, const CollectorConfig& collector,
                                const RestrictionConfig& restriction, const std::vector<std::int32_t>& firingOrder,
                                const ExhaustTuningConfig& tuning,
                                const core::engine::airpath::ValveTrainSystem* valveTrain = nullptr,
                                double reservedA = 0.0, double reservedB = 0.0) const;

    static ExhaustTuningResult analyzeUncached(double rpm, double exhaustMassFlow_kgps, double exhaustTemperature_K,
                                               int numCylinders, const PrimaryTubeConfig& primary,
                                               const CollectorConfig& collector, const RestrictionConfig& restriction,
                                               const std::vector<std::int32_t>& firingOrder,
                                               const ExhaustTuningConfig& tuning);

    // Pressure reflection coefficient of n primaries meeting the collector,
    // from their acoustic impedances: -1 open, 0 matched, +1 closed.
    static double junctionReflection(int numCylinders, double primaryDiameter_mm, double collectorDiameter_mm,
                                     double exhaustTemperature_K);

    // Engine speed (rpm) at which primaries of length_mm, n of which feed one
    // collector, are a quarter wavelength long at the collector's pulse
    // frequency n rpm / 120, in exhaust gas at temperature_K: 30 a / (n L).
    static double quarterWaveTunedRpm(int primariesPerCollector, double length_mm, double temperature_K);

    std::size_t memoSize() const;
    void clearMemo();
    // Analyses analyze() actually simulated (memo misses) since construction.
    long analysesSimulated() const;

private:
    static constexpr std::size_t kMaxMemoEntries = 4096;
    mutable std::mutex memoMutex_;
    mutable std::map<std::vector<std::uint64_t>, ExhaustTuningResult> memo_;
    mutable long analysesSimulated_ = 0;  // guarded by memoMutex_
};

}  // namespace velmok::exhaust
