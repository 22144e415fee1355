#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/thermodynamics/burn_rate_provider.hpp"
#include "core/engine/thermodynamics/detailed_cycle_config.hpp"
#include "core/engine/thermodynamics/detailed_cycle_result.hpp"
#include "utils/physics/dry_air.hpp"
#include "systems/fuel/fuel_properties.hpp"

namespace velmok::core::engine::thermodynamics {

// Per-degree geometry of one cylinder on the fixed crank grid k = 0..720.
struct CylinderGeometryCache {
    static constexpr int kPoints = 721;
    std::vector<double> volume;          // V[k], m^3
    std::vector<double> area;            // heat-transfer area A[k], m^2
    std::vector<double> volumeDelta;     // V[k+1] - V[k], 720 values
    std::vector<double> motoredPressure; // isentropic pressure from valve closing, written on burning steps
    std::vector<double> logVolume;       // ln V[k], for the motored pressure
    std::vector<double> inverseVolume;   // 1 / V[k]
    std::vector<double> volumePowMinus08; // V[k]^-0.8, for the wall heat-transfer coefficient
    double clearanceVolume = 0.0;
    double sweptVolume = 0.0;
    double bore = 0.0;
};

// The knock-limited spark timing of the last search that ran cycles; the next search
// starts from its grid position (valid is cleared when a search found the base clean).
struct SparkCache {
    double timing = 0.0;     // degrees before firing top dead centre
    bool hasTiming = false;
    bool valid = false;
    int gridIndex = 0;       // position on the search grid between base - retard and base
    double baseTiming = 0.0;
    double maxRetard = 0.0;
};

// Everything besides the spark timing and the given mixture that fixes one cycle: the
// operating point and the values the cycle model wrote or the callbacks returned for it.
struct CycleInputs {
    double rpm = 0.0;
    double load = 0.0;
    double intakePressure = 0.0;
    double intakeTemperature = 0.0;
    double volumetricEfficiency = 0.0;
    double residualFraction = 0.0;     // callback value as returned (0 without a callback)
    double residualTemperature = 0.0;  // callback value as returned (0 without a callback)
    bool hasResidualTemperature = false;
    double clearanceVolume = 0.0;      // stands for the geometry, which only the ratio changes
    bool operator==(const CycleInputs&) const = default;
};

// One four-stroke cycle of one cylinder, crank degree by crank degree, with a
// knock-limited spark search on top. Not thread-safe: calls write scratch state.
//
// A cycle is a pure function of its inputs unless the wall thermal network carries
// temperatures from cycle to cycle, so without the network the last cycles and searches
// are remembered and an identical request is answered from memory, bit for bit the same.
class DetailedCycleSimulation {
public:
    using SpeedFunction = std::function<double(double)>;

    // Lengths in m. Throws std::invalid_argument for a non-positive or non-finite bore
    // or stroke, a rod not longer than half the stroke, or a compression ratio not above 1.
    DetailedCycleSimulation(double bore, double stroke, double rodLength, double compressionRatio,
                            const systems::fuel::FuelProperties& fuel,
                            const DetailedCycleConfig& config);

    // Changes the clearance volume for a new ratio (> 1) and rebuilds the geometry.
    void setCompressionRatio(double compressionRatio);

    // One cycle at the given spark timing (deg before firing top dead centre). Load 0..1,
    // intake pressure Pa (>= 0), intake temperature K (> 0); an equivalence ratio <= 0 lets
    // the mixture follow load and engine type. Throws std::invalid_argument for rpm <= 0 or
    // non-finite inputs.
    DetailedCycleResult simulateAtTiming(double rpm, double load, double sparkTimingBTDC,
                                         double intakePressure, double intakeTemperature,
                                         double equivalenceRatio = 0.0) const {
        return simulateAtTimingInPlace(rpm, load, sparkTimingBTDC, intakePressure,
                                       intakeTemperature, equivalenceRatio);
    }
    // The same cycle without a copy: the result stays with the simulation and is valid
    // until the simulation's next cycle request.
    const DetailedCycleResult& simulateAtTimingInPlace(double rpm, double load,
                                                       double sparkTimingBTDC,
                                                       double intakePressure,
                                                       double intakeTemperature,
                                                       double equivalenceRatio = 0.0) const;

    // Whether the cycle simulateAtTiming would run knocks. Where cycles are remembered the
    // cycle stops at knock onset (a knocking cycle is then remembered for this question only);
    // with the wall network every cycle runs whole, as it moves the wall temperatures.
    bool knocksAtTiming(double rpm, double load, double sparkTimingBTDC, double intakePressure,
                        double intakeTemperature, double equivalenceRatio = 0.0) const;

    // One cycle at the knock-limited spark timing: the latest grid timing between base -
    // maximum retard and base whose next grid timing knocks (taking knock to grow with
    // advance, which the predictive flame's short burn does not always do).
    DetailedCycleResult simulate(double rpm, double load, double intakePressure,
                                 double intakeTemperature) const {
        return simulateInPlace(rpm, load, intakePressure, intakeTemperature);
    }
    // The same search without a copy; valid until the simulation's next cycle request.
    const DetailedCycleResult& simulateInPlace(double rpm, double load, double intakePressure,
                                               double intakeTemperature) const;

    // Woschni gas-to-wall heat-transfer coefficient, W/(m^2 K).
    double woschniHTC(double pressure, double temperature, double meanPistonSpeed,
                      double motoredPressure, double ivcPressure, double ivcTemperature,
                      double ivcVolume, bool combusting) const;

    void setResidualGasFractionCallback(SpeedFunction callback) {
        residualFraction_ = std::move(callback);
        forgetCycles();
    }
    void setResidualGasTemperatureCallback(SpeedFunction callback) {
        residualTemperature_ = std::move(callback);
        forgetCycles();
    }
    void setBurnRateProvider(std::shared_ptr<BurnRateProvider> provider) {
        burnRate_ = std::move(provider);
        forgetCycles();
    }
    const std::shared_ptr<BurnRateProvider>& getBurnRateProvider() const { return burnRate_; }
    void setVolumetricEfficiency(double ve) { volumetricEfficiency_ = ve; }  // part of the remembered inputs
    double getVolumetricEfficiency() const { return volumetricEfficiency_; }

    const DetailedCycleConfig& getConfig() const { return config_; }
    const systems::fuel::FuelProperties& getFuel() const { return fuel_; }
    const CylinderGeometryCache& getGeometry() const { return geometry_; }
    double getCompressionRatio() const { return compressionRatio_; }
    double getSweptVolume() const { return sweptVolume_; }
    double getClearanceVolume() const { return clearanceVolume_; }
    const std::string& getInjectionType() const { return injectionType_; }
    const SparkCache& getSparkCache() const { return sparkCache_; }
    // Head, piston and liner wall-node temperatures (K). Cycles run with them as they
    // stand; only settling (below) and advanceWallNodes move them.
    std::array<double, 3> getWallNodeTemperatures() const { return wallNodes_; }
    // Puts the walls back as they stood, after a cycle run only for comparison.
    void restoreWallNodeTemperatures(const std::array<double, 3>& walls) const { wallNodes_ = walls; }
    // Moves the walls by `seconds` of running with this mean gas temperature (K) on them,
    // each node towards its steady state by its own time constant.
    void advanceWallNodes(double gasTemperature, double seconds) const;
    // Cycles simulated since construction (every probe of a spark search that was not
    // answered from memory counts).
    std::uint64_t getCycleCount() const { return cycleCount_; }
    // Drops the remembered cycles and searches (the next requests simulate again).
    void forgetCycles() const;
    // Drops the remembered searches and the last search's limit: the next search
    // brackets the whole grid, as the first of a run does.
    void forgetSearches() const;
    // Cycles of an engine held at their operating point: each cycle runs with its
    // walls at the network's steady state for that cycle (the fixed point of the
    // wall update, reached from the walls a new simulation starts with), so no
    // cycle depends on the ones before it.
    void setSettledWalls(bool settled) const { settledWalls_ = settled; }

    static constexpr double kGasConstant = utils::physics::dry_air::kGasConstant;
    // Gasoline without an asked mixture runs this rich at full load: best power.
    static constexpr double kFullLoadLambda = 0.88;
    static constexpr int kSearchGridSteps = 512;    // resolution of the spark search: retard / 512

private:
    // Enough for the probes of one search plus the few points every query asks again (the
    // reference point, the knock estimate); the least recently used entry makes way.
    static constexpr std::size_t kRememberedCycles = 24;
    static constexpr std::size_t kRememberedSearches = 8;
    static constexpr std::size_t kZoneSnapshots = 400;  // burned-zone states kept per cycle
    struct RememberedCycle {
        CycleInputs inputs;
        double timing = 0.0;
        double phi = 0.0;
        bool used = false;
        bool complete = true;  // false: stopped at knock onset, it only tells that it knocks
        std::uint64_t lastUse = 0;
        DetailedCycleResult result;
    };
    struct RememberedSearch {
        CycleInputs inputs;
        bool used = false;
        std::uint64_t lastUse = 0;
        int gridIndex = -1;  // grid position of the limit found; -1 when the base was clean
        DetailedCycleResult result;
    };

    void buildGeometry();
    double sparkGridTiming(int index) const;
    DetailedCycleResult& finishSearch(DetailedCycleResult& result, int index) const;
    bool remembers() const;
    // Validates the request and reads the callbacks once.
    CycleInputs gatherInputs(double rpm, double load, double intakePressure,
                             double intakeTemperature) const;
    // One whole cycle, from memory when an identical one was run lately.
    const DetailedCycleResult& cycleAt(const CycleInputs& in, double timing, double phi) const;
    // Whether a cycle knocks: from memory, else by a cycle that may stop at knock onset
    // (remembered as knocking only).
    bool knocksAt(const CycleInputs& in, double timing, double phi) const;
    // Where a cycle not yet remembered goes: the remembered slot of these very inputs (only
    // its knock known) or the least recently used one.
    RememberedCycle& cycleSlot(const CycleInputs& in, double timing, double phi) const;
    // One cycle, always simulated, written into out. With stopAtKnock a knocking cycle ends
    // at knock onset, leaves out alone and returns false; else true.
    bool runCycle(const CycleInputs& in, double timing, double phi, bool stopAtKnock,
                  DetailedCycleResult& out) const;
    // The three nodes after `seconds` with this gas temperature on them.
    void stepWallNodes(double gas, double seconds) const;
    // One pass of the cycle with the walls as they stand (runCycle settles them around it).
    bool runCycleOnce(const CycleInputs& in, double timing, double phi, bool stopAtKnock,
                      DetailedCycleResult& out) const;
    // The result takes the step traces of the cycle just run and out's old trace storage
    // becomes the next cycle's: no allocation once every result has its own.
    void handOverTraces(DetailedCycleResult& res, DetailedCycleResult& out) const;
    // A spark-search probe: whether the timing knocks. whole: the cycle may be the answer
    // whatever it shows, so it must not stop at knock onset.
    bool searchProbeKnocks(const CycleInputs& in, double timing, bool whole) const;
    // The whole cycle of the answer's timing, knocking or not.
    const DetailedCycleResult& searchAnswer(const CycleInputs& in, double timing, bool knocked) const;
    DetailedCycleResult& search(const CycleInputs& in, DetailedCycleResult& out) const;
    // Where a search of these inputs starts: the limit of the nearest remembered search
    // (speed, load and intake state), else the last search's; -1 for a full search.
    // nearest, when given, receives that search's distance (negative when none is remembered).
    int searchStart(const CycleInputs& in, double* nearest = nullptr) const;

    double bore_;
    double stroke_;
    double rodLength_;
    double compressionRatio_;
    double clearanceVolume_ = 0.0;
    double sweptVolume_ = 0.0;
    systems::fuel::FuelProperties fuel_;
    DetailedCycleConfig config_;
    SpeedFunction residualFraction_;
    SpeedFunction residualTemperature_;
    std::shared_ptr<BurnRateProvider> burnRate_;
    std::string injectionType_ = "pfi";
    mutable CylinderGeometryCache geometry_;
    double pistonArea_ = 0.0;
    mutable SparkCache sparkCache_;
    mutable std::array<double, 3> wallNodes_{500.0, 500.0, 500.0};
    mutable bool settledWalls_ = false;
    double volumetricEfficiency_ = 1.0;
    mutable double woschniBoreFactor_ = 0.0;
    mutable std::vector<double> pressure_;
    mutable std::vector<double> temperature_;
    mutable std::vector<double> volume_;
    mutable std::vector<double> unburnedTemperature_;
    mutable std::vector<double> burnedTemperature_;
    mutable std::vector<BurnedZoneSnapshot> snapshots_;
    // Without memory (the wall network on): the cycle just run, the last knock-free cycle
    // of a search and the search's answer.
    mutable DetailedCycleResult current_;
    mutable DetailedCycleResult lastClean_;
    mutable DetailedCycleResult searchResult_;
    mutable std::uint64_t cycleCount_ = 0;
    mutable std::array<RememberedCycle, kRememberedCycles> cycleMemory_{};
    mutable std::array<RememberedSearch, kRememberedSearches> searchMemory_{};
    mutable std::uint64_t memoryClock_ = 0;
};

}  // namespace velmok::core::engine::thermodynamics
