// Screenshots of the run set-up dialog, the dashboard, the compatibility
// report and the comparison naming dialog in a real window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include <cmath>

#include "fixtures/gui_window.hpp"
#include "ui/panels/comparison_name_dialog.hpp"
#include "ui/panels/compatibility_report_dialog.hpp"
#include "ui/panels/dashboard_panel.hpp"
#include "ui/panels/simulation_config_dialog.hpp"

using velmok::test::GuiWindow;

// One dialog object serves both pictures, first refused with its message, then with the advanced
// part open. The fields are set directly instead of being typed.
TEST(RunDialogsScreenshots, SetUpDialogWithAnError) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::dialogs::SimulationConfigDialog d;
    d.open = true;
    d.setup.startRpm = 300;
    d.pressRun();  // refused: its message is shown
    ASSERT_TRUE(d.hasError);
    window.frames(4, [&] { d.render(); });
    EXPECT_TRUE(window.screenshot("simulation_config_dialog_error"));

    // Cleared by hand, since the refused start speed of 300 stays in the set-up and pressRun is
    // not called again.
    d.hasError = false;
    d.setup.lossesEnabled = true;
    d.setup.dynoType = 1;
    d.setup.selectCorrectionStandard("DIN 70020");
    // Press "Advanced Options..." as a click would, inside the body's child window.
    int frame = 0;
    window.frames(6, [&] {
        d.render();
        // The press is made after the second of the six frames, once the child window has been
        // drawn and is in the window list. The remaining four let the advanced part open before
        // the picture.
        if (frame++ == 1) {
            for (ImGuiWindow* w : GImGui->Windows) {
                // ImGui ends a child window's name with its id, so just the start of the name can
                // be matched.
                if (std::string(w->Name).rfind("Run Simulation/ConfigContent", 0) == 0) {
                    // A widget's id is its label hashed with its window's id as the seed.
                    // ActivateItem queues the press, which takes effect in the next frame's
                    // render.
                    ImGui::ActivateItem(ImHashStr("Advanced Options...", 0, w->ID));
                }
            }
        }
    });
    EXPECT_TRUE(d.showAdvanced);
    EXPECT_TRUE(window.screenshot("simulation_config_dialog_advanced"));
}

TEST(RunDialogsScreenshots, DashboardDuringAFedRun) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::panels::DashboardPanel panel;
    panel.runState = 1;
    for (int i = 0; i < 120; ++i) {
        const float rpm = 3000.0f + 40.0f * static_cast<float>(i);  // ends at 7760: critical
        panel.UpdateMetric(0, rpm);
        // Rises from 200 towards 557 with a ripple of 10 either way, so the values are not a
        // straight line.
        panel.UpdateMetric(1, 200.0f + 3.0f * static_cast<float>(i) + 10.0f * std::sin(0.3f * static_cast<float>(i)));
        panel.UpdateMetric(2, 320.0f + 20.0f * std::sin(0.1f * static_cast<float>(i)));
    }
    window.frames(20, [&] {
        ImGui::SetNextWindowPos(ImVec2(20, 700), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1200, 140), ImGuiCond_Always);  // room for the whole strip
        ImGui::Begin("Dashboard");
        panel.render();
        ImGui::End();
    });
    EXPECT_TRUE(window.screenshot("dashboard_running"));
}

TEST(RunDialogsScreenshots, ReportWithEverySeverity) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::dialogs::CompatibilityReportDialog d;
    // Severities 0, 1 and 2 in turn. The second has empty advice and a percent sign in its text,
    // so both get into the picture.
    d.setIssues({{0, "Rod Ratio", "Rod ratio 1.38 is below 1.45: high piston side load and wear.",
                  "Use a longer connecting rod or a shorter stroke."},
                 {1, "Compression", "Compression ratio 12.4:1 is high for 91 octane fuel (100% load).", ""},
                 {2, "Quench", "Quench clearance 0.95 mm is within the usual 0.9-1.1 mm band.",
                  "No change needed."}});
    window.frames(4, [&] { d.render(); });
    EXPECT_TRUE(window.screenshot("compatibility_report"));
}

TEST(RunDialogsScreenshots, NamingDialogWithItsMessage) {
    GuiWindow window;
    VELMOK_REQUIRE_GUI(window);
    velmok::ui::dialogs::ComparisonNameDialog d;
    // Three spaces are a non-empty string but still a blank name.
    d.open("   ");
    d.confirm();  // blank: refused with its message
    window.frames(4, [&] { d.render(); });
    EXPECT_TRUE(window.screenshot("comparison_name_dialog"));
}
