#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"

// The fixtures of the main window's tests, shared by the files that split them
// by subject: in a named namespace, so that every file of a batched build
// sees one and the same fixture class.
namespace velmok::test::main_window {

namespace fs = std::filesystem;
using velmok::test::HeadlessImGui;
using velmok::test::noCatalogue;
using velmok::ui::ExportKind;
using velmok::ui::MainWindow;

inline const fs::path kSource = VELMOK_SOURCE_DIR;
inline const std::string kLs3 = (kSource / "data" / "engines" / "ls3_stock.json").string();

// Each test runs in the source tree (so the data folder is found as the
// program finds it) with its own configuration folder.
class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
    }
    // Runs a whole run to its end and lets the frame take it over.
    static void finishRun(MainWindow& window) {
        auto outcome = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (window.run.isRunning() && std::chrono::steady_clock::now() < outcome) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(window.takeOverFinishedRun());
    }
    // Loads the LS3 and starts a brake sweep, which lasts long enough to be
    // paused, cancelled or drawn while it goes.
    static void startBrakeSweep(MainWindow& window) {
        window.loadConfigFromPath(kLs3);
        window.simulationConfigDialog->setup.dynoType = 1;
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
    }
    static velmok::dyno::DynoConfig staticRun(MainWindow& window) {
        window.simulationConfigDialog->setup.simulationMode = 1;
        window.simulationConfigDialog->setup.startRpm = 2000.0f;
        window.simulationConfigDialog->setup.endRpm = 3000.0f;
        return window.simulationConfigDialog->buildDynoConfig();
    }
    velmok::test::MainWindowHome home_{"velmok_main_window"};
    const fs::path& root_ = home_.root();
};

// A window without a catalogue, drawn on a screen of `Width` x `Height`
// without a display, with the first start's walkthrough put away.
template <int Width, int Height>
class DrawnWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        gui.frames(2, draw);
        window.walkthroughTutorial->active = false;
    }
    HeadlessImGui gui{ImVec2(Width, Height)};
    MainWindow window{noCatalogue()};
    const std::function<void()> draw = [this] { window.render(); };
};
using DrawnMainWindowTest = DrawnWindowTest<1920, 1080>;
// The smallest screen the window is made for.
using SmallScreenWindowTest = DrawnWindowTest<1366, 768>;

}  // namespace velmok::test::main_window
