// The main window during a brake sweep of the LS3, in a real window (run the
// benchmark program under xvfb-run; without a display it skips), against the
// same sweep with no window at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../tests/fixtures/gui_window.hpp"
#include "app/simulation_run_controller.hpp"
#include "app/simulation_setup.hpp"
#include "core/engine/config/engine_config.hpp"
#include "database/database_probe.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"

namespace {

const std::string kLs3 = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";

velmok::dyno::DynoConfig brakeSweep(double redlineRpm) {
    velmok::app::SimulationSetup setup;
    setup.dynoType = 1;
    setup.presetFromRedline(redlineRpm);
    return setup.buildDynoConfig();
}

velmok::database::DatabaseProbe noCatalogue() {
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeNotFound;
    probe.message = "no catalogue in this benchmark";
    return probe;
}

// The window's whole frame loop while the sweep runs on its worker: counts the
// frames and times the sweep from start to take-over.
void BM_MainWindowDuringLs3BrakeSweep(benchmark::State& state) {
    velmok::test::GuiWindow window(1920, 1080);
    if (!window.ready()) {
        state.SkipWithError("no window could be opened (run under xvfb-run)");
        return;
    }
    velmok::ui::MainWindow main(noCatalogue());
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath(kLs3);
    const double redline = main.engineConfig.getRedlineSpeed() / velmok::core::engine::EngineConfig::kRadPerSecPerRpm;
    double frames = 0.0;
    for (auto _ : state) {
        main.runDynoSimulation(brakeSweep(redline));
        while (main.simulationRunning) {
            window.application().drawFrame(draw);
            window.application().presentFrame();
            frames += 1.0;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MainWindowDuringLs3BrakeSweep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same sweep through the same run controller, with nobody drawing.
void BM_Ls3BrakeSweepWithoutAWindow(benchmark::State& state) {
    velmok::core::engine::EngineConfig engine(velmok::utils::config::Config::fromFile(kLs3));
    engine.configurationFolder = std::filesystem::path(kLs3).parent_path();
    const double redline = engine.getRedlineSpeed() / velmok::core::engine::EngineConfig::kRadPerSecPerRpm;
    velmok::app::SimulationRunController run;
    for (auto _ : state) {
        run.start(engine, brakeSweep(redline), engine.configurationFolder);
        run.waitFinished();
    }
}
BENCHMARK(BM_Ls3BrakeSweepWithoutAWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
