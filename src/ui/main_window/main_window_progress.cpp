// The live progress window of a running simulation and its cancel question.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "ui/layout/layout.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/run_progress_text.hpp"
#include "ui/panels/modal_slot.hpp"
#include "ui/plot/plot.hpp"

namespace velmok::ui {

namespace {

constexpr double kWattsPerHp = 745.69987;
constexpr double kNmPerLbFt = 1.3558179;
const ImVec2 kButton(120.0f, 0.0f);
constexpr float kWindowWidth = 500.0f;
constexpr float kPlotHeight = 300.0f;
// On a screen too short for the whole curve the plot gives way first, down to this.
constexpr float kMinimumPlotHeight = 120.0f;

// A text that wraps at the window's edge.
void wrapped(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
}

// `text` on the line of the item before it, behind `joiner`, where both fit;
// otherwise whole on a line of its own, without the joiner.
void continueLine(const char* joiner, const std::string& text) {
    const std::string joined = joiner + text;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::CalcTextSize(joined.c_str()).x <= right) {
        ImGui::SameLine(0.0f, 0.0f);
        wrapped(joined);
    } else {
        wrapped(text);
    }
}

std::string printed(const char* format, double value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The buttons of a row alike: as wide as the longest label needs, at least the usual width.
ImVec2 buttonSize(std::initializer_list<const char*> labels) {
    float text = 0.0f;
    for (const char* label : labels) text = std::max(text, ImGui::CalcTextSize(label).x);
    return ImVec2(std::max(kButton.x, text + 2.0f * ImGui::GetStyle().FramePadding.x), 0.0f);
}

}  // namespace

void MainWindow::renderSimulationProgress() {
    const auto progress = run.progress();
    if (!progress) return;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width follows the text size; the height what the window holds, so
    // the whole live curve and "Cancel" show at every interface scale.
    const float width =
        layout::sizeForText(ImVec2(kWindowWidth, 0.0f), ImGui::GetFontSize(), viewport->WorkSize, ImGui::GetStyle()).x;
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    // A window that takes the focus as it appears, in the frame a modal opens,
    // trips the GUI library's modal bookkeeping: let the modal keep it.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    }
    if (ImGui::Begin("##SimulationProgress", nullptr, flags)) {
        // While paused the window says so; the clocks below stand still.
        ImGui::TextUnformatted(simulationPaused ? "Paused" : "Running Simulation");
        ImGui::Separator();
        ImGui::Spacing();

        std::string status;
        double peakPowerW = 0.0;
        double peakPowerRpm = 0.0;
        double peakTorqueNm = 0.0;
        double peakTorqueRpm = 0.0;
        {
            std::lock_guard<std::mutex> lock(progress->mutex);
            status = progress->statusText;
            // Held, the run stands at its latest point, which the dyno's last
            // report may not have reached.
            if (simulationPaused && progress->dataPointCount.load() > 0) {
                status = run_progress_text::pausedStatus(progress->lastDataPoint.rpm, liveBandToRpm);
            }
            peakPowerW = progress->livePeakPower_W;
            peakPowerRpm = progress->livePeakPowerRPM;
            peakTorqueNm = progress->livePeakTorque_Nm;
            peakTorqueRpm = progress->livePeakTorqueRPM;
        }
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(status.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();

        const double percent = progress->progressPercent.load();
        const std::string overlay = run_progress_text::percentOverlay(percent);
        ImGui::ProgressBar(static_cast<float>(percent / 100.0), ImVec2(-1.0f, 0.0f), overlay.c_str());
        ImGui::Spacing();

        const double elapsed = run.runningSeconds();
        wrapped(printed("Elapsed: %.1f seconds", elapsed));
        // A paused run has no pace to estimate from.
        const auto remaining = run_progress_text::remainingSeconds(percent, elapsed);
        if (remaining && !simulationPaused) {
            continueLine(" | ", printed("Remaining: ~%.1f seconds", *remaining));
        }

        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        // Each line joins the one before where it fits, so on a short screen
        // the plot below keeps its height for the curves.
        ImGui::TextUnformatted("Live Dyno Curve");
        continueLine(" | ", "Data points collected: " + std::to_string(progress->dataPointCount.load()));
        bool peakShown = false;
        if (peakPowerW > 0.0) {
            wrapped(printed("Current Peak: %.1f HP", peakPowerW / kWattsPerHp));
            continueLine(" ", printed("@ %.0f RPM", peakPowerRpm));
            peakShown = true;
        }
        if (peakTorqueNm > 0.0) {
            const std::string torque = printed("%.1f lb-ft", peakTorqueNm / kNmPerLbFt);
            if (peakShown) {
                continueLine(" | ", torque);
            } else {
                wrapped("Current Peak: " + torque);
            }
            continueLine(" ", printed("@ %.0f RPM", peakTorqueRpm));
        }
        ImGui::Spacing();

        // Below the plot: spacing, separator, spacing, "Cancel" and the padding.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float below = layout::heightOfRowsBelow(style, {0.0f, 1.0f, 0.0f, ImGui::GetFrameHeight()}) +
                            style.WindowPadding.y;
        const float room =
            viewport->WorkSize.y - 2.0f * style.DisplaySafeAreaPadding.y - ImGui::GetCursorPosY() - below;
        const float plotHeight = std::clamp(room, kMinimumPlotHeight, kPlotHeight);
        // The plot follows the run: its band across, its values as they come,
        // the legend above the curves rather than over them.
        if (plot::beginPlot("##LiveDynoCurve", ImVec2(-1.0f, plotHeight), plot::PlotFlags_NoInputs)) {
            // A copy taken under the live curves' lock; the worker keeps appending.
            const app::LiveCurves live = run.liveCurvesSnapshot();
            const run_progress_text::LivePlotLimits limits = run_progress_text::livePlotLimits(
                live.rpm, live.power_hp, live.torque_lbft, liveBandFromRpm, liveBandToRpm);
            plot::setupAxis(plot::Axis_X1, "RPM");
            plot::setupAxis(plot::Axis_Y1, "Power (HP)");
            plot::setupAxis(plot::Axis_Y2, "Torque (lb-ft)", plot::AxisFlags_NoGridLines);
            plot::setupAxisLimits(plot::Axis_X1, limits.rpmMin, limits.rpmMax, plot::Cond_Always);
            plot::setupAxisLimits(plot::Axis_Y1, limits.powerMin, limits.powerMax, plot::Cond_Always);
            plot::setupAxisLimits(plot::Axis_Y2, limits.torqueMin, limits.torqueMax, plot::Cond_Always);
            plot::setupLegend(plot::Location_NorthWest, plot::LegendFlags_Outside);
            if (!live.rpm.empty()) {
                const int count = static_cast<int>(live.rpm.size());
                plot::setAxis(plot::Axis_Y1);
                plot::setNextLineStyle(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), 2.0f);
                plot::plotLine("Power", live.rpm.data(), live.power_hp.data(), count);
                plot::setAxis(plot::Axis_Y2);
                plot::setNextLineStyle(ImVec4(0.3f, 0.8f, 1.0f, 1.0f), 2.0f);
                plot::plotLine("Torque", live.rpm.data(), live.torque_lbft.data(), count);
            }
            plot::endPlot();
        }

        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (ImGui::Button("Cancel", buttonSize({"Cancel"}))) cancelConfirmRequested = true;
    }
    ImGui::End();

    if (cancelConfirmRequested) {
        ImGui::OpenPopup("Cancel Simulation?");
        cancelConfirmRequested = false;
    }
    if (ImGui::BeginPopupModal("Cancel Simulation?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Are you sure you want to cancel the simulation?");
        ImGui::TextUnformatted("Progress will be lost.");
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        const ImVec2 answer = buttonSize({"Yes, Cancel", "No, Continue"});
        if (ImGui::Button("Yes, Cancel", answer)) {
            cancelSimulation();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("No, Continue", answer) || panels::escapePressedInDialog()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace velmok::ui
