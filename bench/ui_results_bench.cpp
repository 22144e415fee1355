// Frame time of the results panel under a real OpenGL window (run the
// benchmark program under xvfb-run; without a display this skips).
#include <benchmark/benchmark.h>

#include "../tests/fixtures/gui_window.hpp"
#include "ui/panels/results_panel.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// A smooth run of `points` samples from 1000 to 7000 rpm; each run a little
// stronger than the one before, corrected 4 % above raw.
velmok::dyno::DynoResults syntheticRun(int index, int points) {
    velmok::dyno::DynoResults r;
    for (int i = 0; i < points; ++i) {
        velmok::dyno::DynoDataPoint p;
        p.rpm = 1000.0 + 6000.0 * i / (points - 1);
        const double u = (p.rpm - 4500.0) / 3000.0;
        p.torque_Nm = (1.0 + 0.03 * index) * (560.0 - 150.0 * u * u);
        p.power_W = p.torque_Nm * p.rpm * 0.104719755;
        p.correctedTorque_Nm = 1.04 * p.torque_Nm;
        p.correctedPower_W = 1.04 * p.power_W;
        p.time_s = 0.01 * i;
        r.dataPoints.push_back(p);
    }
    r.calculatePeakMetrics();
    r.correctionFactor = 1.04;
    r.correctionStandard = "SAE J1349";
    return r;
}

// One frame of the Results window with the current run and ten comparison
// runs of 6000 points each, all four curve toggles on.
void BM_ResultsPanelFrame_11Runs6000Points(benchmark::State& state) {
    velmok::test::GuiWindow window(1600, 900);
    if (!window.ready()) {
        state.SkipWithError("no window could be opened (run under xvfb-run)");
        return;
    }
    const velmok::dyno::DynoResults current = syntheticRun(0, 6000);
    std::vector<velmok::dyno::DynoResults> history;
    for (int i = 1; i <= 10; ++i) history.push_back(syntheticRun(i, 6000));
    velmok::ui::panels::ResultsPanel panel(&current);
    for (std::size_t i = 0; i < history.size(); ++i) {
        const std::string name = "Run #" + std::to_string(i + 1);
        panel.comparisonConfigs[name] = {name, &history[i]};
    }
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
        panel.render();
    };
    window.frames(3, draw);
    for (auto _ : state) {
        window.application().drawFrame(draw);
        window.application().presentFrame();
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_ResultsPanelFrame_11Runs6000Points)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
