#include "dyno/simulation_worker.hpp"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <iostream>
#include <initializer_list>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include "core/engine/config/key_schema.hpp"
#include "dyno/brake_dyno.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/dyno_run_support.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "dyno/inertia_dyno.hpp"

namespace velmok::dyno {

namespace {

void setStatus(SimulationProgress& progress, const std::string& text) {
    std::lock_guard<std::mutex> lock(progress.mutex);
    progress.statusText = text;
}

void report(const ProgressCallback& onProgress, double percent, const std::string& text) {
    if (onProgress) {
        onProgress(percent, text);
    }
}

constexpr const char* kNoPoints =
    "No data point was recorded: the engine never ran inside the speed band; check the band against the "
    "engine's rev limit";
const std::string kNoTorque =
    "No point of this run shows positive torque: check the speed band against the engine's rev limit and "
    "its friction and accessory settings";

const std::string kNoTorqueUnburned =
    "No point of this run shows positive torque: the charge never burned (combustion never started, or released "
    "less than half the fuel's heat); check the combustion settings against the run's air: compression ratio, "
    "fuel, injection or spark timing and the combustion model";

// Where no point shows torque, the numbers this file sets among those that
// could be the cause: the keys to look at.
std::string keysSet(const core::engine::EngineConfig& engine, std::initializer_list<const char*> prefixes) {
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> leaves;
    core::engine::schema::collectLeaves(engine.root(), "", leaves);
    std::string list;
    std::size_t count = 0;
    for (const std::string& key : leaves) {
        const bool loss = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&](const char* p) { return key.rfind(p, 0) == 0; });
        const auto* value = loss ? engine.findKey(key) : nullptr;
        if (value == nullptr || !value->is_number()) continue;
        if (count++ < kNamed) list += (list.empty() ? "" : ", ") + key;
    }
    if (count > kNamed) list += " and " + std::to_string(count - kNamed) + " more";
    return list.empty() ? list : "; this file sets " + list;
}

// A run that ends without points is no result, and neither is one whose every
// point is zero or negative: no curve to read a peak from. Some points without
// torque (a fuel cut) leave a result that says so. `overboost` is the run's
// overboost warning, which names the cause of such a failure when it acted;
// `unburned` where the charge did not burn, which names it when it covers every point.
// Only the points of the band count: those recorded below its start lead in to it.
void checkOutcome(DynoResults& result, const std::optional<std::string>& overboost, const RpmSpan& unburned,
                  double bandStartRpm, const core::engine::EngineConfig& engine) {
    if (result.dataPoints.empty()) throw std::runtime_error(kNoPoints);
    const bool usable = std::any_of(result.dataPoints.begin(), result.dataPoints.end(), [&](const DynoDataPoint& p) {
        return p.torque_Nm > 0.0 && !(p.rpm < bandStartRpm);
    });
    if (!usable) {
        if (overboost) {
            throw std::runtime_error("No point of this run shows positive torque: the ECU's overboost cut "
                                     "stopped the fuel. " + *overboost +
                                     keysSet(engine, {"forced_induction.turbo.wastegate", "ecu.boost."}));
        }
        std::vector<double> speeds;
        for (const DynoDataPoint& p : result.dataPoints) speeds.push_back(p.rpm);
        if (speedsWhereUnburned(speeds, unburned).size() == speeds.size()) {
            throw std::runtime_error(kNoTorqueUnburned + keysSet(engine, {"combustion.", "injection."}));
        }
        // Friction, accessories, a blower's drive, the intercooler and the
        // exhaust take work from the crank or air from the cylinders.
        throw std::runtime_error(kNoTorque + keysSet(engine, {"mechanical.fmep_coefficient", "mechanical.accessories.",
                                                              "mechanical.detailed_friction.",
                                                              "forced_induction.supercharger.",
                                                              "forced_induction.intercooler.", "exhaust."}));
    }
    if (auto without = pointsWithoutTorqueWarning(result.dataPoints, unburned)) {
        result.warnings.push_back(std::move(*without));
    }
}

// The engine's name and the local date and time the run ended, in ISO 8601
// (date, and time with its offset from UTC).
void describeRun(TestMetadata& metadata, const core::engine::EngineConfig& engine) {
    metadata.engineDescription = engine.getName();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return;
    char date[16], time[16], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm
    const std::string z = zone;
    metadata.testDate = date;
    metadata.testTime = std::string(time) + (z.size() == 5 ? z.substr(0, 3) + ":" + z.substr(3) : z);
}

}  // namespace

void applyRunAmbient(core::engine::EngineConfig& engine, const DynoConfig& config) {
    engine.ambient_pressure_Pa = config.ambientPressure_Pa;
    engine.ambient_temperature_K = config.ambientTemperature_K;
    engine.relative_humidity = config.relativeHumidity;
    engine.set("environment.ambient_pressure_Pa", config.ambientPressure_Pa);
    engine.set("environment.ambient_temperature_K", config.ambientTemperature_K);
    engine.set("environment.relative_humidity", config.relativeHumidity);
}

void runSimulationWorker(std::shared_ptr<DynoResults> results, core::engine::EngineConfig engine, DynoConfig config,
                         ProgressCallback onProgress, DataPointCallback onDataPoint,
                         std::shared_ptr<SimulationProgress> progress, std::filesystem::path configurationFolder) {
    try {
        {
            std::lock_guard<std::mutex> lock(progress->mutex);
            progress->startTime = std::chrono::steady_clock::now();
        }
        setStatus(*progress, "Creating engine adapter...");
        report(onProgress, 5, "Creating engine adapter...");
        applyRunAmbient(engine, config);
        if (configurationFolder.empty()) {
            configurationFolder = engine.configurationFolder;
        }
        // The adapter checks the compressor map and then builds the charger
        // from it: one read of the file serves both.
        CompressorMapRunScope mapReads;
        auto adapter = std::make_shared<DynoEngineAdapter>(engine, true, configurationFolder);

        setStatus(*progress, "Initializing dyno...");
        report(onProgress, 10, "Initializing dyno...");

        DynoResults result;
        // The set-up's own queries are not the run's.
        adapter->clearKnockRetardSpan();
        adapter->clearTurboLimitSpans();
        adapter->clearBlowerFlowLimitSpan();
        adapter->clearOverboostSpan();
        adapter->clearUnburnedSpan();
        adapter->clearSparkPastBestSpan();
        adapter->clearChargeCoolingLimitSpan();
        adapter->clearExhaustPumpingFloorSpan();
        if (config.brakeDynoEnabled) {
            BrakeDyno bench(config);
            bench.setEngineSource(adapter);
            setStatus(*progress, "Running brake-dyno sweep...");
            report(onProgress, 15, "Starting brake-dyno controlled sweep...");
            result = bench.runSweepSimulation(config.startRPM, config.endRPM, onProgress, onDataPoint,
                                              &progress->cancelRequested);
        } else {
            InertiaDyno bench(config);
            bench.setEngineSource(adapter);
            setStatus(*progress, "Running simulation...");
            report(onProgress, 15, "Starting simulation run...");
            result = bench.runPull(onProgress, onDataPoint, &progress->cancelRequested);
        }

        // After the test's own warnings, knock the retard could not stop leads the
        // engine's: it says the figures are out of reach.
        if (auto unreachable = knockAtRetardLimitWarning(adapter->knockAtRetardLimitSpan())) {
            result.warnings.push_back(std::move(*unreachable));
        }
        if (auto knockLimited = knockRetardCaveat(adapter->knockRetardSpan())) {
            result.warnings.push_back(std::move(*knockLimited));
        }
        if (auto pastBest = sparkPastBestTorqueWarning(adapter->sparkPastBestSpan())) {
            result.warnings.push_back(std::move(*pastBest));
        }
        if (auto cooling = chargeCoolingLimitNote(adapter->chargeCoolingLimitSpan(), adapter->chargeCoolingAsked_K(),
                                                  adapter->fuelVapourSource())) {
            result.warnings.push_back(std::move(*cooling));
        }
        if (auto floor = chargeCoolingFloorNote(adapter->chargeCoolingFloorSpan())) {
            result.warnings.push_back(std::move(*floor));
        }
        if (auto held = exhaustPumpingFloorNote(adapter->exhaustPumpingFloorSpan())) {
            result.warnings.push_back(std::move(*held));
        }
        for (std::string& caveat : turboLimitCaveats(adapter->turboLimitSpans())) {
            result.warnings.push_back(std::move(caveat));
        }
        if (auto choked = blowerFlowLimitWarning(adapter->blowerFlowLimitSpan(),
                                                 adapter->supercharger() ? adapter->supercharger()->ratedBoost_Pa : 0.0)) {
            result.warnings.push_back(std::move(*choked));
        }
        std::optional<std::string> overboost = overboostCutWarning(adapter->overboostSpan());
        if (overboost && config.brakeDynoEnabled) {
            // The sweep's boost falls while the fuel is cut and the fuel returns:
            // the engine surges through the span, and the absorber averages it.
            *overboost += "; the sweep's figures inside that span are the average of a surge through the cut, not a "
                          "steady point";
        }
        if (overboost) {
            // Cut points have no figures at all: the warning goes first, where the
            // window shows it, after only the note that the run ended early.
            const auto at = result.warnings.begin() + (detail::endedEarly(result) ? 1 : 0);
            result.warnings.insert(at, *overboost);
        }
        checkOutcome(result, overboost, adapter->unburnedSpan(), config.startRPM, engine);
        // A knock-risk line names one speed of a span that the run's own warnings
        // above already name whole: those lines follow every other warning, so
        // the first warning the window shows is the run's, not one point's.
        std::stable_partition(result.warnings.begin(), result.warnings.end(), [](const std::string& w) {
            return w.rfind(detail::kKnockRiskPrefix, 0) != 0;
        });

        describeRun(result.metadata, engine);

        setStatus(*progress, "Simulation complete!");
        report(onProgress, 100, "Complete!");
        *results = std::move(result);
        // Console lines come before the flag is cleared: once it is clear the
        // main thread may join and reuse the streams.
        std::cout << "[Worker Thread] Simulation completed successfully" << std::endl;
        progress->running.exchange(false);
    } catch (const std::exception& e) {
        const std::string message = std::string("Simulation failed: ") + e.what();
        std::cerr << "[Worker Thread] ERROR: " << message << std::endl;
        progress->setError(message);
    } catch (...) {
        std::cerr << "[Worker Thread] ERROR: Unknown exception" << std::endl;
        progress->setError("Unknown error occurred during simulation");
    }
}

}  // namespace velmok::dyno
