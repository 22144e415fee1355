#pragma once

#include <filesystem>
#include <memory>

#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_callbacks.hpp"
#include "dyno/dyno_config.hpp"
#include "dyno/dyno_results.hpp"
#include "dyno/simulation_progress.hpp"

namespace velmok::dyno {

// Puts the test cell's air (pressure, temperature, humidity of the dyno
// configuration) into an engine definition, so the engine breathes the air its
// raw figures are corrected from.
void applyRunAmbient(core::engine::EngineConfig& engine, const DynoConfig& config);

// Body of the one background thread of a dyno run: builds the engine adapter,
// runs the test the configuration selects, reports through the progress record
// and callbacks, and moves the result into `results`. Never throws: a failure,
// cancellation included, becomes the progress record's error. `configurationFolder`
// is the folder of the engine configuration file, where relative file names
// of the configuration are looked up first.
void runSimulationWorker(std::shared_ptr<DynoResults> results, core::engine::EngineConfig engine, DynoConfig config,
                         ProgressCallback onProgress, DataPointCallback onDataPoint,
                         std::shared_ptr<SimulationProgress> progress,
                         std::filesystem::path configurationFolder = {});

}  // namespace velmok::dyno
