// The whole main window in a real window: screenshots with a real run of the
// LS3 in each theme, and without a catalogue.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <stdlib.h>

#include "database/database_probe.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/program_entry.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::MainWindow;

class MainWindowScreens : public ::testing::Test {
protected:
    velmok::test::MainWindowHome home_{"velmok_main_gui"};
};

using velmok::test::demoCatalogue;

TEST_F(MainWindowScreens, AfterARunOfTheLs3InEachTheme) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    MainWindow main(demoCatalogue());
    ASSERT_TRUE(main.partsSelectionPanel);
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.loadConfigFromPath("data/engines/ls3_stock.json");
    ASSERT_TRUE(main.configValid) << main.validationMessage;
    main.actionRunSimulation();
    main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (main.run.isRunning() && std::chrono::steady_clock::now() < limit) window.frames(1, draw);
    window.frames(3, draw);
    ASSERT_FALSE(main.simulationRunning);
    ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.statusText;

    const char* names[] = {"main_window_dark", "main_window_light", "main_window_high_contrast"};
    for (int theme = 0; theme < 3; ++theme) {
        velmok::ui::program_entry::applyThemeIndex(theme, velmok::ui::Theme::currentTypography_);
        window.frames(3, draw);
        EXPECT_TRUE(window.screenshot(names[theme]));
    }
    velmok::ui::program_entry::applyThemeIndex(0, velmok::ui::Theme::currentTypography_);

    // The largest font size the settings draw at, for a look beside the 14 px one.
    velmok::ui::Theme::currentTypography_.fontSize = 20.0f;
    window.frames(3, draw);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 20.0f);
    EXPECT_TRUE(window.screenshot("main_window_font_20px"));
    velmok::ui::Theme::currentTypography_.fontSize = 14.0f;
    window.frames(1, draw);
}

TEST_F(MainWindowScreens, WithoutACatalogue) {
    velmok::test::GuiWindow window(1920, 1080);
    VELMOK_REQUIRE_GUI(window);
    velmok::database::DatabaseProbe probe;
    probe.status = velmok::database::kProbeNotFound;
    probe.message = "Parts database not found (looked in: build/velmok.db, data/database/velmok.db)";
    MainWindow main(probe);
    const auto draw = [&] { main.render(); };
    window.frames(2, draw);
    main.walkthroughTutorial->active = false;
    main.showPartsDatabaseUnavailable();
    window.frames(4, draw);
    EXPECT_TRUE(window.screenshot("main_window_no_catalogue"));
}

}  // namespace
