// What a failed run leaves on standard error once the frame takes it over.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "core/engine/config/engine_config.hpp"
#include "fixtures/scratch_folder.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/simulation_config_dialog.hpp"

namespace {

using velmok::ui::MainWindow;

// Standard error, caught for as long as the object lives.
class CaughtStandardError {
public:
    CaughtStandardError() : saved_(std::cerr.rdbuf(caught_.rdbuf())) {}
    ~CaughtStandardError() { std::cerr.rdbuf(saved_); }
    std::string text() const { return caught_.str(); }

private:
    std::ostringstream caught_;
    std::streambuf* saved_;
};

// A cancel is not reported as a failure in the window, but the console keeps
// its one line, as a headless run prints it.
TEST(RunFailureLine, ACancelledRunKeepsItsConsoleLineOnceAndSaysRunCancelled) {
    velmok::testing::ScratchFolder config("velmok_run_failure");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    {
        velmok::database::DatabaseProbe probe;
        probe.status = velmok::database::kProbeNotFound;
        MainWindow window(probe);
        window.engineConfig = velmok::core::engine::loadEngineConfigFile(std::string(VELMOK_SOURCE_DIR) +
                                                                          "/data/engines/ls3_stock.json");
        // Cancelled before the pull's first step.
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
        window.cancelSimulation();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (window.run.isRunning() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::string lines;
        {
            CaughtStandardError err;
            ASSERT_TRUE(window.takeOverFinishedRun());
            lines = err.text();
        }
        EXPECT_EQ(lines, "Simulation failed: Simulation cancelled by user\n");
        EXPECT_EQ(window.messageTitle, "Run cancelled");
    }
    if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
