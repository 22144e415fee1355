// An engine name of any length the loader accepts: the window loads it, runs
// a pull, keeps the run in the comparison under the name it proposes, and
// goes on drawing with the name cut where it is shown.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fixtures/drawn_text.hpp"
#include "fixtures/gui_window.hpp"
#include "fixtures/main_window_home.hpp"
#include "ui/main_window/comparison_window.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"
#include "ui/panels/walkthrough_tutorial.hpp"
#include "ui/plot/plot.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::MainWindow;

TEST(LongEngineNameGui, LoadsRunsIsComparedAndDrawnCut) {
    velmok::test::MainWindowHome home("velmok_long_name_gui");
    velmok::test::GuiWindow window(1366, 768);
    VELMOK_REQUIRE_GUI(window);
    nlohmann::json engine;
    std::ifstream(fs::path(VELMOK_SOURCE_DIR) / "data" / "examples" / "honda_k20a.json") >> engine;

    // Each length gets a window of its own, while the engine read above is reused with only its
    // name and file changed.
    for (const std::size_t length : {std::size_t{20000}, std::size_t{2000000}}) {
        SCOPED_TRACE(length);
        // A name with no blank to wrap at, and one with blanks.
        std::string name = "Long" + std::string(length - 4, length == 20000 ? 'W' : ' ');
        // Puts an x at index 5, 12, 19 and so on. The short name then begins "LongWxWWWWWWx" and
        // the long one "Long x      x", with the total length unchanged.
        for (std::size_t i = 5; i < name.size(); i += 7) name[i] = 'x';
        engine["name"] = name;
        const fs::path file = home.root() / ("long_" + std::to_string(length) + ".json");
        std::ofstream(file) << engine.dump();

        MainWindow main(velmok::test::noCatalogue());
        const auto draw = [&] { main.render(); };
        main.walkthroughTutorial->active = false;
        main.onboardingChecked = true;
        main.loadConfigFromPath(file.string());
        // The path is compared because it shows that the file was taken as the current one; if
        // not, the window's message is printed.
        ASSERT_EQ(main.currentFilePath, file.string()) << main.messageBody;
        window.frames(3, draw);

        // The editor's fields follow the name's first lines, unscrolled.
        ImGuiWindow* editor = ImGui::FindWindowByName("Engine Configuration");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Scroll.y, 0.0f);
        EXPECT_GE(velmok::test::findDrawnText("Engine Configuration", "Geometry", true).visible, 1);
        EXPECT_GE(velmok::test::findDrawnText("Engine Configuration", "Bore", false).visible, 1);

        auto& setup = main.simulationConfigDialog->setup;
        setup.simulationMode = 0;
        setup.dynoType = 0;
        setup.startRpm = 3000.0f;
        setup.endRpm = 4000.0f;
        // The configuration is built from the setup, so the mode, dyno type and speed range must
        // be set before this call.
        main.runDynoSimulation(main.simulationConfigDialog->buildDynoConfig());
        // Frames go on being drawn during the pull, and the five-minute limit keeps a stuck run
        // from hanging the test. The frames after the loop let the window take over the finished
        // results before they are checked.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (main.run.isRunning() && std::chrono::steady_clock::now() < limit) window.frames(1, draw);
        window.frames(2, draw);
        ASSERT_FALSE(main.currentResults.dataPoints.empty()) << main.messageBody;
        // The results carry the name at full length; it is cut only for the proposal and on
        // screen.
        EXPECT_EQ(main.currentResults.metadata.engineDescription.size(), length);

        // Add to Comparison with the proposal as it stands: accepted.
        main.resultsPanel->onAddToComparison();
        // No frame has been drawn since the request, so the dialog may be either asked for or
        // already open.
        ASSERT_TRUE(main.comparisonNameDialog->openRequested || main.comparisonNameDialog->isOpen);
        const std::string proposed = main.history.proposedName(&main.currentResults);
        // The proposal has to fit the dialog's limit, or confirming it unchanged would be refused.
        EXPECT_LE(proposed.size(), velmok::ui::dialogs::ComparisonNameDialog::kMaxNameLength) << proposed;
        EXPECT_EQ(std::string(main.comparisonNameDialog->nameBuffer.data()), proposed);
        EXPECT_TRUE(main.comparisonNameDialog->confirm()) << main.comparisonNameDialog->errorText;
        EXPECT_EQ(main.history.getHistoricalResultName(0), proposed);
        ASSERT_EQ(main.history.size(), 1u);
        window.frames(4, draw);

        // Each pass can draw only one of the two beginnings, "LongWx" for the short name or "Long
        // x" for the long one, so the counts are added.
        EXPECT_GE(velmok::test::findDrawnText("Results", "LongWx", false).visible +
                      velmok::test::findDrawnText("Results", "Long x", false).visible,
                  1)
            << "the heading";
        EXPECT_GE(velmok::test::findDrawnText(velmok::ui::ComparisonWindow::kTitle, "Run #1", false).visible, 1);
        velmok::ui::plot::LegendView legend;
        ASSERT_TRUE(velmok::ui::plot::findLegend("Power Curve", &legend));
        EXPECT_GE(legend.rows, 2) << "the current run and the kept one";
        EXPECT_TRUE(window.screenshot("long_engine_name_" + std::to_string(length)));
    }
}

}  // namespace
